// Statements on the server: prepared once they run a second time, each id of an INSERT read back,
// the results named as the files name their columns.
#include "platform/engines/ServerWire.h"
#include "platform/engines/StoredValue.h"
#include <sqlite3.h>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <optional>

namespace server {

namespace {

// What an INSERT into the table returns (InsertKeys).
const InsertKeys& insertReturning(ServerConnection& c, const QByteArray& table)
{
    const auto found = c.insertKeys.constFind(table);
    if (found != c.insertKeys.constEnd())
        return *found;
    Result res = plain(c,
                       "SELECT (SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                       "AND a.attnum = i.indkey[0] WHERE i.indrelid = t.oid AND i.indisprimary AND i.indnatts = 1 "
                       "AND a.atttypid = 20), "
                       "(SELECT attname FROM pg_attribute WHERE attrelid = t.oid AND attname = 'rowid' AND NOT attisdropped), "
                       "(SELECT attname FROM pg_attribute WHERE attrelid = t.oid AND attname = 'row_version' "
                       "AND NOT attisdropped), t.oid "
                       "FROM (SELECT to_regclass($1)::oid AS oid) AS t",
                       {table});
    InsertKeys keys;
    if (PQntuples(res.get()) == 1) {
        for (int col : {0, 1})
            if (!PQgetisnull(res.get(), 0, col))
                keys.columns << quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, col))).toUtf8();
        if (!PQgetisnull(res.get(), 0, 0))
            keys.countedKey = PQgetvalue(res.get(), 0, 0);
        // Only with the keys: a version alone would be read as the new row's id.
        if (!keys.columns.isEmpty() && !PQgetisnull(res.get(), 0, 2)) {
            keys.columns << quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, 2))).toUtf8();
            keys.version = true;
        }
        if (!PQgetisnull(res.get(), 0, 3))
            keys.table = Oid(QByteArray(PQgetvalue(res.get(), 0, 3)).toUInt());
    }
    return *c.insertKeys.insert(table, keys);
}

// The server's number for a table as a statement names it; InvalidOid when there is none.
Oid tableOid(ServerConnection& c, const QByteArray& table)
{
    const auto found = c.tableOids.constFind(table);
    if (found != c.tableOids.constEnd())
        return *found;
    Result res = plain(c, "SELECT to_regclass($1)::oid", {table});
    const Oid oid = PQntuples(res.get()) == 1 && !PQgetisnull(res.get(), 0, 0)
        ? Oid(QByteArray(PQgetvalue(res.get(), 0, 0)).toUInt())
        : InvalidOid;
    c.tableOids.insert(table, oid);
    return oid;
}

// An INSERT's text with what it returns for the layer appended, as every INSERT is sent (and
// prepared); the keys, or null for another statement.
const InsertKeys* withKeys(ServerConnection& c, QByteArray& text, const statement::Shape& shape)
{
    if (shape.insertTable.isEmpty())
        return nullptr;
    const InsertKeys& keys = insertReturning(c, shape.insertTable);
    if (keys.columns.isEmpty())
        return nullptr;
    // An upsert's row that was updated is no new row: the files' last id stays.
    text.insert(shape.end, (shape.returning ? ", " : " RETURNING ") + keys.columns.join(", ")
                               + (shape.upsert ? ", xmax = 0" : ""));
    return &keys;
}

// The hidden row key's column among an INSERT's returned keys.
int rowidColumnOf(const InsertKeys& keys)
{
    return int(keys.columns.size()) - (keys.version ? 2 : 1);
}

QString tableName(ServerConnection& c, Oid table)
{
    const auto found = c.tableNames.constFind(table);
    if (found != c.tableNames.constEnd())
        return *found;
    Result res = plain(c, "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE c.oid = $1",
                       {QByteArray::number(table)});
    QString name;
    if (PQntuples(res.get()) == 1)
        name = quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, 0))) + QLatin1Char('.')
            + quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, 1)));
    c.tableNames.insert(table, name);
    return name;
}

// A table's columns by number, with the names the files give them: the server keeps the names in
// lower case and the spelling of the program's schema, where it has capitals, as the column's
// comment (which must spell the same name).
const QList<QPair<QString, QString>>& columnsOf(ServerConnection& c, Oid table, int column)
{
    auto found = c.columnNames.find(table);
    if (found != c.columnNames.end() && column < found->size())
        return *found;
    Result res = plain(c, "SELECT attnum, attname, col_description(attrelid, attnum) FROM pg_attribute "
                          "WHERE attrelid = $1 AND attnum > 0 ORDER BY attnum",
                       {QByteArray::number(table)});
    QList<QPair<QString, QString>> columns;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        const int number = QByteArray(PQgetvalue(res.get(), i, 0)).toInt();
        while (columns.size() < number)
            columns.append(QPair<QString, QString>());
        const QString name = QString::fromUtf8(PQgetvalue(res.get(), i, 1));
        const QString comment = QString::fromUtf8(PQgetvalue(res.get(), i, 2));
        columns.append(qMakePair(name, comment.compare(name, Qt::CaseInsensitive) == 0 ? comment : name));
    }
    return *c.columnNames.insert(table, columns);
}

} // namespace

std::vector<Oid> typesOf(const QVariantList& params)
{
    std::vector<Oid> types;
    for (const QVariant& v : params)
        types.push_back(typeOf(StoredValue::Of(v)));
    return types;
}

// A parameter whose type the statement does not tell: the statement is given the values' types
// from now on. A transaction the refusal ended is for the caller to undo first.
void needTypes(ServerConnection& c, const QByteArray& text)
{
    c.needsTypes.insert(text);
    if (PQtransactionStatus(c.conn) == PQTRANS_INERROR)
        throw Replan();
}

// The name of the statement prepared (once) for a translated text; typed: the parameters carry
// their types. key: what the cache keeps it under.
QByteArray preparedName(ServerConnection& c, const QByteArray& text, const QVariantList& params, bool& typed, QByteArray& key)
{
    settleAhead(c);
    constexpr qsizetype MaxPrepared = 500;
    typed = typed || c.needsTypes.contains(text);
    key = text;
    if (typed)
        key.prepend('\x01');
    QByteArray name = c.prepared.value(key);
    if (name.isEmpty()) {
        if (c.prepared.size() >= MaxPrepared) {
            Result gone = exec(c, "DEALLOCATE ALL");
            c.prepared.clear();
        }
        name = "orvalis_" + QByteArray::number(++c.nextName);
        const std::vector<Oid> types = typed ? typesOf(params) : std::vector<Oid>();
        Result prepared = reply(c, c.conn ? PQsendPrepare(c.conn, name.constData(), text.constData(), int(params.size()),
                                                          typed ? types.data() : nullptr)
                                          : 0);
        if (!prepared || !succeeded(prepared.get())) {
            const QByteArray state(prepared ? PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE) : nullptr);
            // A parameter whose type the statement does not tell: once more, with the values' types.
            if (!typed && state == "42P18") {
                needTypes(c, text);
                typed = true;
                return preparedName(c, text, params, typed, key);
            }
            raise(c.conn, prepared.get(), QString::fromUtf8(text));
        }
        c.prepared.insert(key, name);
    }
    return name;
}

BoundValues::BoundValues(const QVariantList& params)
{
    texts.reserve(size_t(params.size()));
    for (const QVariant& v : params) {
        texts.push_back(IsNull(v) ? QByteArray() : textOf(StoredValue::Of(v)));
        values.push_back(IsNull(v) ? nullptr : texts.back().constData());
    }
}

bool PlannedEachRun(const QByteArray& text)
{
    return text.contains("json_each(");
}

// Runs a translated statement, prepared once.
Result runPrepared(ServerConnection& c, const QByteArray& text, const QVariantList& params, bool typed)
{
    settleAhead(c);
    const BoundValues bound(params);
    const auto& values = bound.values;
    typed = typed || c.needsTypes.contains(text);
    const QByteArray first = typed ? '\x01' + text : text;
    // (A statement prepared is no list's: the text is searched only until it is.)
    if (!c.prepared.contains(first) && (!c.seen.contains(first) || PlannedEachRun(text))) {
        // Run unprepared the first time; prepared from the second.
        if (c.seen.size() >= 5000)
            c.seen.clear();
        c.seen.insert(first);
        const std::vector<Oid> types = typed ? typesOf(params) : std::vector<Oid>();
        Result res = reply(c, c.conn ? PQsendQueryParams(c.conn, text.constData(), int(values.size()),
                                                         typed ? types.data() : nullptr, values.data(), nullptr, nullptr, 0)
                                     : 0);
        if (!res || !succeeded(res.get())) {
            const QByteArray state(res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr);
            if (!typed && state == "42P18") {
                needTypes(c, text);
                return runPrepared(c, text, params, true);
            }
            raise(c.conn, res.get(), QString::fromUtf8(text));
        }
        return res;
    }
    QByteArray key;
    const QByteArray name = preparedName(c, text, params, typed, key);
    Result res = reply(c, c.conn ? PQsendQueryPrepared(c.conn, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0) : 0);
    if (!res || !succeeded(res.get())) {
        // A table changed since the statement was prepared: its plan gives other columns now.
        const QByteArray state(res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr);
        if (state == "0A000" && c.prepared.contains(key)) {
            c.prepared.remove(key);
            Result gone = exec(c, ("DEALLOCATE " + name).constData());
            throw Replan();
        }
        raise(c.conn, res.get(), QString::fromUtf8(text));
    }
    return res;
}

namespace {

ServerResult runStatement(ServerConnection& c, const QString& sql, const QVariantList& params, bool dynaset,
                          const Wrapping* wrap)
{
    int expected = 0;
    QByteArray text = Translate(sql, &expected);
    if (expected != params.size())
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("%1 parameters given, %2 expected (%3)")
                                              .arg(params.size()).arg(expected).arg(sql));
    // Decided on the statement's words: a comment or a value may say RETURNING or rowid.
    const statement::Shape shape = ShapeRead(text);
    if (shape.definition)
        c.forgetSchema();
    // Every INSERT reports its new row's key, as on the files: after the statement's own
    // RETURNING list, if it has one, as columns the result does not show.
    const InsertKeys* keys = withKeys(c, text, shape);
    const int added = shape.upsert ? 1 : 0;   // the upsert's "added" column, after the keys
    const int keyColumns = shape.returning && keys ? int(keys->columns.size()) + added : 0;
    Result res(nullptr, &PQclear);
    if (wrap || !c.deferred.empty()) {
        res = runWrapped(c, text, params, wrap ? *wrap : Wrapping{});
    } else {
        try {
            res = runPrepared(c, text, params, false);
        } catch (const Replan&) {
            // The failed statement ended a transaction of the caller's.
            if (PQtransactionStatus(c.conn) == PQTRANS_INERROR)
                throw;
            res = runPrepared(c, text, params, false);
        }
    }

    ServerResult out;
    const PGresult* r = res.get();
    out.changed = QByteArray(PQcmdTuples(res.get())).toInt();
    const int cols = PQnfields(r) - keyColumns;
    if (keys) {
        const int n = PQntuples(r);
        const int first = shape.returning ? cols : 0;
        int last = n - 1;   // the last row added
        if (shape.upsert)
            while (last >= 0 && *PQgetvalue(r, last, PQnfields(r) - 1) != 't')
                --last;
        if (last >= 0 && PQnfields(r) == first + keys->columns.size() + added) {
            c.lastInsertId = valueOf(r, last, first).toLongLong();
            c.lastInsertRowid = valueOf(r, last, first + rowidColumnOf(*keys)).toLongLong();
            // One row added: its version is the one a read of it would give now.
            if (keys->version && n == 1 && !keys->countedKey.isEmpty())
                c.writtenVersion = ServerConnection::WrittenVersion{keys->table, keys->countedKey, c.lastInsertId,
                                                                    valueOf(r, 0, PQnfields(r) - 1 - added).toLongLong()};
        }
        if (!shape.returning)
            return out;
    }
    // Every table on a server has a hidden row key where the files have their rowid; like the
    // rowid it shows only where a statement names it among its columns: a star's columns hide it.
    // (A dynaset's own hidden column comes first.)
    const int firstShown = dynaset ? 1 : 0;
    const QByteArray items = shape.items.mid(firstShown);
    const qsizetype firstStar = items.indexOf('*');
    int starFrom = firstShown, starTo = cols;   // the columns the statement's stars gave
    if (firstStar >= 0) {
        starFrom = firstShown + int(firstStar);
        starTo = cols - int(items.size() - 1 - items.lastIndexOf('*'));
    } else if (!items.isEmpty() || shape.rowidShownTimes > firstShown) {
        starFrom = starTo = 0;   // every column named
    }
    std::optional<Spellings> spellings;
    std::vector<int> shown;
    for (int i = firstShown; i < cols; ++i) {
        QString name = QString::fromUtf8(PQfname(r, i));
        const Oid table = PQftable(r, i);
        if (i >= starFrom && i < starTo && table != InvalidOid && name == QLatin1String("rowid"))
            continue;
        shown.push_back(i);
        // Named as the files name it: by its alias as the statement writes it, else a column by
        // the name the schema gives it.
        if (!spellings)
            spellings.emplace(sql);
        QString spelled = spellings->aliases.value(name);
        if (spelled.isEmpty() && table != InvalidOid && name == QLatin1String("rowid")) {
            // The files name a rowid by the counted key it is, where the table has one.
            const QByteArray key = insertReturning(c, tableName(c, table).toUtf8()).countedKey;
            for (const auto& column : columnsOf(c, table, 0))
                if (!key.isEmpty() && column.first == QLatin1String(key))
                    spelled = column.second;
        }
        if (spelled.isEmpty() && table != InvalidOid) {
            const int number = PQftablecol(r, i);
            const auto& columns = columnsOf(c, table, number);
            if (number > 0 && number < columns.size()) {
                if (columns.at(number).first == name)
                    spelled = columns.at(number).second;
                else
                    spelled = spellings->words.value(name);   // renamed without AS
            }
        }
        out.fields << (spelled.isEmpty() ? name : spelled);
    }
    if (dynaset) {
        const Oid table = PQftable(r, 0);
        out.table = table == InvalidOid ? QString() : tableName(c, table);
        if (out.table.isEmpty())
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset reads one table: ") + sql);
    }
    const int rows = PQntuples(r);
    out.rows.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(qsizetype(shown.size()));
        for (int i : shown)
            values << valueOf(r, row, i);
        out.rows.push_back(std::move(values));
        if (dynaset)
            out.rowids.push_back(valueOf(r, row, 0).toLongLong());
    }
    return out;
}

} // namespace

ServerResult Run(ServerConnection& c, const QString& sql, const QVariantList& params, bool dynaset,
                 bool statementSavepoint)
{
    // On the files a failed statement leaves the transaction going: here its savepoint is undone.
    static const Wrapping savepoint{{"SAVEPOINT orvalis_statement"}, {"RELEASE SAVEPOINT orvalis_statement"},
                                    "ROLLBACK TO SAVEPOINT orvalis_statement; RELEASE SAVEPOINT orvalis_statement"};
    // Right after a savepoint of the transaction's that waits to go with it, that savepoint serves:
    // nothing was done since it, and a rollback to it undoes the statement alone and keeps it.
    if (statementSavepoint && !c.deferred.empty() && c.deferred.back().name.isEmpty()
        && c.deferred.back().text.startsWith("SAVEPOINT ")) {
        const QByteArray undo = "ROLLBACK TO " + c.deferred.back().text;
        const Wrapping fresh{{}, {}, undo.constData()};
        return runStatement(c, sql, params, dynaset, &fresh);
    }
    return runStatement(c, sql, params, dynaset, statementSavepoint ? &savepoint : nullptr);
}

ServerResult RunLocked(ServerConnection& c, const QString& schema, const QString& sql, const QVariantList& params)
{
    // The transaction, its lock, the statement and the commit in one round trip.
    const Wrapping locked{{"BEGIN", "SELECT pg_advisory_xact_lock(1330795073, " + QByteArray::number(schemaLockKey(schema)) + ")"},
                          {"COMMIT"},
                          "ROLLBACK"};
    LockClaim claim(c);
    try {
        return runStatement(c, sql, params, false, &locked);
    } catch (const DatabaseError& e) {
        claim.rethrow(e);
    }
}

std::optional<std::pair<QByteArray, Oid>> CountedKeyOf(ServerConnection& c, const QString& table)
{
    const InsertKeys& keys = insertReturning(c, table.toUtf8());
    if (keys.countedKey.isEmpty() || keys.table == InvalidOid)
        return std::nullopt;
    return std::pair{keys.countedKey, keys.table};
}

void ForgetReservedKeys(ServerConnection& c, const QString& sql)
{
    if (c.reservedKeys.isEmpty() || !sql.contains(QLatin1String("INSERT"), Qt::CaseInsensitive))
        return;
    const statement::Shape shape = ShapeRead(Translate(sql));
    if (!shape.insertTable.isEmpty())
        c.reservedKeys.remove(tableOid(c, shape.insertTable));
}

namespace {

// The one-row INSERT whose row is its parameters in order, "INSERT INTO t (a, b) VALUES ($1, $2)",
// with what it returns: the text before its row, the row's width and the text after it; a width of
// 0 for any other statement.
RowInsert rowInsert(ServerConnection& c, const QByteArray& text, int params)
{
    const auto known = c.rowInserts.constFind(text);
    if (known != c.rowInserts.constEnd())
        return *known;
    RowInsert split;
    static const QRegularExpression row(
        QStringLiteral("^(INSERT INTO [^()]+ \\([^()]*\\) VALUES )\\(([^()]*)\\)((?: RETURNING [^()]*)?)$"));
    const QRegularExpressionMatch m = row.match(QString::fromUtf8(text));
    if (m.hasMatch() && params > 0) {
        const QStringList marks = m.captured(2).split(u',');
        bool ordered = marks.size() == params;
        for (qsizetype i = 0; ordered && i < marks.size(); ++i)
            ordered = marks.at(i).trimmed() == u'$' + QString::number(i + 1);
        if (ordered) {
            split.head = m.captured(1).toUtf8();
            split.width = params;
            split.tail = m.captured(3).toUtf8();
        }
    }
    if (c.rowInserts.size() >= 512)
        c.rowInserts.clear();
    c.rowInserts.insert(text, split);
    return split;
}

// The text of rows (1, 2, 4 ... 64) rows of the INSERT, made once.
const QByteArray& rowsText(RowInsert& insert, int rows)
{
    QByteArray& text = insert.texts.at(size_t(std::countr_zero(unsigned(rows))));
    if (!text.isEmpty())
        return text;
    text = insert.head;
    for (int r = 0, n = 0; r < rows; ++r) {
        text += r == 0 ? "(" : ", (";
        for (int k = 0; k < insert.width; ++k)
            text += (k == 0 ? "$" : ", $") + QByteArray::number(++n);
        text += ')';
    }
    text += insert.tail;
    return text;
}

// Two unsent INSERTs of the same rows, one after the other, become one of twice the rows, up to 64:
// the server runs one statement where it ran many, and what it stores is the same, in the same
// order. Only equal counts join, so a statement holds 1, 2, 4 ... 64 rows: seven texts a table.
void mergeRows(ServerConnection& c)
{
    constexpr int MostRows = 64;
    while (c.deferred.size() >= c.sentAhead + 2) {
        Deferred& last = c.deferred.back();
        Deferred& before = c.deferred.at(c.deferred.size() - 2);
        if (last.single.isEmpty() || before.single != last.single || before.rows != last.rows || before.rows * 2 > MostRows
            || before.reportsKeys != last.reportsKeys)
            return;
        const auto insert = c.rowInserts.find(last.single);
        if (insert == c.rowInserts.end() || insert->width == 0)
            return;
        before.rows *= 2;
        before.bytes += last.bytes;
        before.values.insert(before.values.end(), std::make_move_iterator(last.values.begin()),
                             std::make_move_iterator(last.values.end()));
        before.text = rowsText(*insert, before.rows);
        before.name = c.prepared.value(before.text);
        c.deferred.pop_back();
    }
}

} // namespace

bool DeferWrite(ServerConnection& c, const QString& sql, const QVariantList& params, bool keysKnown)
{
    // A long run of deferred writes goes at once: what waits is held in memory. A receive's record
    // defers 5 to 15 commands: some seventy records a round trip. The server's replies to them, about
    // a hundred bytes each, do not stall the sending: the client library reads them while a send
    // waits.
    constexpr size_t MostDeferred = 1024;
    if (!c.conn || c.deferred.size() >= MostDeferred)
        return false;
    int expected = 0;
    QByteArray text = Translate(sql, &expected);
    const statement::Shape shape = ShapeRead(text);
    if (expected != params.size() || !shape.write || shape.definition || shape.returning || shape.upsert)
        return false;
    // Sent as runStatement sends it, so that it finds the statement prepared there.
    const InsertKeys* keys = withKeys(c, text, shape);
    const QByteArray name = c.prepared.value(c.needsTypes.contains(text) ? '\x01' + text : text);
    if (name.isEmpty())
        return false;
    Deferred d;
    d.text = text;
    d.name = name;
    d.values.reserve(size_t(params.size()));
    for (const QVariant& v : params) {
        d.values.push_back(IsNull(v) ? std::nullopt : std::optional<QByteArray>(textOf(StoredValue::Of(v))));
        d.bytes += d.values.back() ? d.values.back()->size() : 0;
    }
    // A row whose key was given ahead reports nothing its writer does not know.
    d.reportsKeys = keys != nullptr && !keysKnown;
    if (!keysKnown && !c.reservedKeys.isEmpty() && !shape.insertTable.isEmpty())
        c.reservedKeys.remove(tableOid(c, shape.insertTable));
    d.rowidColumn = keys ? rowidColumnOf(*keys) : 0;
    d.write = true;
    d.shown = sql;
    d.item = c.batchItem;
    // The keys a merged INSERT reports are its last row's, as the last of its rows alone would.
    if (!c.needsTypes.contains(text) && rowInsert(c, text, int(params.size())).width > 0)
        d.single = text;
    c.deferred.push_back(std::move(d));
    mergeRows(c);
    return true;
}

bool DeferControl(ServerConnection& c, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const auto command = [&text](const char* verb) { return text.startsWith(verb) ? text.mid(qstrlen(verb)) : QByteArray(); };
    // The latest of that name, as the server takes it: the items of a batch reuse one name.
    const auto savepointOf = [&c](const QByteArray& savepoint) {
        const auto found = std::find_if(c.deferred.rbegin(), c.deferred.rend(),
                                        [&](const Deferred& d) { return d.name.isEmpty() && d.text == "SAVEPOINT " + savepoint; });
        return found == c.deferred.rend() ? c.deferred.end() : std::prev(found.base());
    };
    Deferred own;
    own.text = text;
    own.shown = sql;
    own.item = c.batchItem;
    if (!command("SAVEPOINT ").isEmpty()) {
        c.deferred.push_back(own);
        return true;
    }
    if (const QByteArray savepoint = command("RELEASE "); !savepoint.isEmpty()) {
        // A deferred write's failure shows before the commit of the transaction that wrote it,
        // unless that transaction is an item of a batch: its failure is then found at a later
        // item's statement, whose caller undoes the failed item alone (EarlierItemFailed).
        if (c.batchItem == 0 && std::any_of(c.deferred.begin(), c.deferred.end(), [](const Deferred& d) { return d.write; }))
            return false;
        // An inner transaction that wrote nothing: neither of its commands goes (unless the
        // savepoint went ahead already).
        if (c.deferred.size() > c.sentAhead && c.deferred.back().text == "SAVEPOINT " + savepoint)
            c.deferred.pop_back();
        else
            c.deferred.push_back(own);
        return true;
    }
    if (const QByteArray savepoint = command("ROLLBACK TO "); !savepoint.isEmpty()) {
        const auto at = savepointOf(savepoint);
        if (at != c.deferred.end() && size_t(at - c.deferred.begin()) >= c.sentAhead) {
            c.deferred.erase(at + 1, c.deferred.end());
            return true;
        }
        // The savepoint went already: the rollback takes back all that waits here, and goes.
        if (c.sentAhead > 0 && SettleAheadForRollback(c, at == c.deferred.end() ? -1 : qsizetype(at - c.deferred.begin())))
            return true;
        c.deferred.clear();
        return false;
    }
    if (text == "ROLLBACK") {
        // The transaction ends whatever the server answers: nothing of it stands after.
        if (c.sentAhead > 0)
            SettleAheadForRollback(c, -1);
        c.deferred.clear();
        c.deferredFailure = nullptr;
        return false;
    }
    return false;
}

void SendDeferred(ServerConnection& c, bool onlyForKeys)
{
    if (c.deferred.empty())
        return;
    if (onlyForKeys && std::none_of(c.deferred.begin(), c.deferred.end(), [](const Deferred& d) { return d.reportsKeys; }))
        return;
    runWrapped(c, QByteArray(), {}, Wrapping{});
}

void RaiseDeferredFailure(const ServerConnection& c)
{
    if (c.deferredFailure)
        std::rethrow_exception(c.deferredFailure);
}

void ForgetDeferredFailure(ServerConnection& c)
{
    c.deferredFailure = nullptr;
}

bool IsWrite(const QString& sql)
{
    return ShapeRead(sql.toUtf8()).write;
}

qint64 LastInsertId(const ServerConnection& c)
{
    return c.lastInsertId;
}

qint64 LastInsertRowid(const ServerConnection& c)
{
    return c.lastInsertRowid;
}

std::optional<qint64> WrittenRowVersion(ServerConnection& c, const QString& table, const QString& idColumn, qint64 id)
{
    const auto& written = c.writtenVersion;
    if (!written || written->id != id || written->keyColumn.compare(idColumn.toUtf8(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Looked up after the test above: most statements before a save's read are no INSERT of it.
    const Oid oid = tableOid(c, table.toUtf8());
    if (oid == InvalidOid || oid != written->table)
        return std::nullopt;
    return written->version;
}

} // namespace server
