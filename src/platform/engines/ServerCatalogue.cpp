// What the server answers about a schema: its tables, views and columns, its schema's version,
// its counters and keys, and what others hang on its tables.
#include "platform/engines/ServerWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace server {

QStringList RelationNames(ServerConnection& c, const QString& schema, bool views)
{
    Result res = plain(c, views
                           ? "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = $1 AND c.relkind = 'v' ORDER BY c.oid"
                           : "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') AND c.relname NOT IN ('schema_version', 'orvalis_counters') "
                             "ORDER BY c.oid",
                       {schema.toUtf8()});
    QStringList names;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        names << QString::fromUtf8(PQgetvalue(res.get(), i, 0));
    return names;
}

QHash<QString, QStringList> ColumnNames(ServerConnection& c, const QString& schema, const QStringList& tables)
{
    QJsonArray lower;
    for (const QString& t : tables)
        lower.append(t.toLower());
    Result res = plain(c, "SELECT c.relname, a.attname, col_description(a.attrelid, a.attnum) FROM pg_attribute a "
                          "JOIN pg_class c ON c.oid = a.attrelid "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 "
                          "AND c.relname IN (SELECT json_array_elements_text($2::json)) "
                          "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY c.oid, a.attnum",
                       {schema.toUtf8(), QJsonDocument(lower).toJson(QJsonDocument::Compact)});
    QHash<QString, QStringList> byRelation;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        // As the files spell it (see columnsOf).
        const QString name = QString::fromUtf8(PQgetvalue(res.get(), i, 1));
        const QString comment = QString::fromUtf8(PQgetvalue(res.get(), i, 2));
        byRelation[QString::fromUtf8(PQgetvalue(res.get(), i, 0))] << (comment.compare(name, Qt::CaseInsensitive) == 0 ? comment : name);
    }
    QHash<QString, QStringList> names;
    for (const QString& t : tables)
        names.insert(t, byRelation.value(t.toLower()));
    return names;
}

QHash<QString, QString> SchemaObjects(ServerConnection& c, const QString& schema)
{
    Result res = plain(c,
                       "SELECT CASE c.relkind WHEN 'v' THEN 'view' WHEN 'i' THEN 'index' WHEN 'S' THEN 'sequence' ELSE 'table' END, "
                       "c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'i', 'S') AND c.relname <> 'schema_version' "
                       // A trigger left off (as a bulk load leaves it), or one that fires only for
                       // a replica, is nothing a session of the program runs.
                       "UNION ALL SELECT CASE WHEN t.tgenabled NOT IN ('O', 'A') THEN 'disabled trigger' "
                       // An earlier version's counter, whose look-up could read the whole table for
                       // each row, is one to make again for a station that may (the owner of its
                       // table and function): the office's schema makes it again. A station of
                       // another user goes on with it as it is.
                       "WHEN t.tgname LIKE '%\\_counter' AND EXISTS (SELECT 1 FROM pg_proc p WHERE p.oid = t.tgfoid "
                       "AND pg_has_role(p.proowner, 'USAGE') AND pg_has_role(c.relowner, 'USAGE') "
                       "AND NOT coalesce(p.proconfig, '{}') @> '{enable_seqscan=off,enable_bitmapscan=off}') THEN 'earlier trigger' "
                       "ELSE 'trigger' END, t.tgname "
                       "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND NOT t.tgisinternal",
                       {schema.toUtf8()});
    QHash<QString, QString> objects;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        objects.insert(QString::fromUtf8(PQgetvalue(res.get(), i, 1)).toLower(), QString::fromUtf8(PQgetvalue(res.get(), i, 0)));
    return objects;
}

namespace {

// Every table's columns in the schema with their types, in the order the tables were made: the
// table's name, the column's and its type as the catalogue spells it, a row each.
Result columnsWithTypes(ServerConnection& c, const QString& schema)
{
    return plain(c, "SELECT c.relname, a.attname, format_type(a.atttypid, NULL) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') "
                    "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY c.oid, a.attnum",
                 {schema.toUtf8()});
}

} // namespace

QHash<QString, QStringList> TableColumns(ServerConnection& c, const QString& schema)
{
    Result res = columnsWithTypes(c, schema);
    QHash<QString, QStringList> columns;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        columns[QString::fromUtf8(PQgetvalue(res.get(), i, 0)).toLower()]
            << QString::fromUtf8(PQgetvalue(res.get(), i, 1)).toLower();
    return columns;
}

QHash<QString, QString> ColumnTypes(ServerConnection& c, const QString& schema)
{
    Result res = columnsWithTypes(c, schema);
    QHash<QString, QString> types;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        types.insert(QString::fromUtf8(PQgetvalue(res.get(), i, 0)).toLower() + QLatin1Char('.')
                         + QString::fromUtf8(PQgetvalue(res.get(), i, 1)).toLower(),
                     QString::fromUtf8(PQgetvalue(res.get(), i, 2)));
    return types;
}

qint64 CounterValue(ServerConnection& c, const QString& schema, const QString& table)
{
    const QByteArray counters = (quoteId(schema) + QStringLiteral(".orvalis_counters")).toUtf8();
    Result exists = plain(c, "SELECT to_regclass($1) IS NOT NULL", {counters});
    if (QByteArray(PQgetvalue(exists.get(), 0, 0)) != "t")
        return -1;
    // The counter's row keeps only what no row shows any more: the highest row is counted too, of
    // the table's own rows (a table of others that inherits it numbers its own).
    const QByteArray qualified = (quoteId(schema) + QLatin1Char('.') + quoteId(table.toLower())).toUtf8();
    Result key = plain(c, "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
                          "WHERE i.indrelid = to_regclass($1) AND i.indisprimary",
                       {qualified});
    const QByteArray highest = PQntuples(key.get()) == 1
                                   ? "(SELECT max(" + quoteId(QString::fromUtf8(PQgetvalue(key.get(), 0, 0))).toUtf8() + ") FROM ONLY " + qualified + ")"
                                   : QByteArray("NULL");
    Result res = plain(c, ("SELECT greatest(last, " + highest + ") FROM " + counters + " WHERE name = $1").constData(),
                       {table.toLower().toUtf8()});
    return PQntuples(res.get()) == 1 ? QByteArray(PQgetvalue(res.get(), 0, 0)).toLongLong() : -1;
}

bool IsKeyColumn(ServerConnection& c, const QString& schema, const QString& table, const QString& column)
{
    Result res = plain(c, "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                          "WHERE i.indrelid = to_regclass($1) AND i.indisprimary AND a.attname = $2",
                       {(quoteId(schema) + QLatin1Char('.') + quoteId(table.toLower())).toUtf8(), column.toLower().toUtf8()});
    return PQntuples(res.get()) > 0;
}

bool HasRowKey(ServerConnection& c, const QString& schema, const QString& table)
{
    Result res = plain(c, "SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass($1) AND attname = 'rowid' AND NOT attisdropped",
                       {(quoteId(schema) + QLatin1Char('.') + quoteId(table.toLower())).toUtf8()});
    return PQntuples(res.get()) > 0;
}

std::vector<OthersObject> OthersOn(ServerConnection& c, const QString& schema, const QHash<QString, QStringList>& own,
                                   const QStringList& ownTriggers)
{
    const auto text = [](const Result& r, int row, int column) { return QString::fromUtf8(PQgetvalue(r.get(), row, column)); };
    const auto count = [&c](const QString& sql) {
        Result n = plain(c, sql.toUtf8().constData());
        return QByteArray(PQgetvalue(n.get(), 0, 0)).toLongLong();
    };
    std::vector<OthersObject> found;
    Result columns = plain(c, "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                              "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') "
                              "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY c.relname, a.attnum",
                           {schema.toUtf8()});
    for (int i = 0; i < PQntuples(columns.get()); ++i) {
        const QString table = text(columns, i, 0), column = text(columns, i, 1);
        const auto theirs = own.constFind(table.toLower());
        if (theirs == own.constEnd() || theirs->contains(column.toLower()))
            continue;
        const qint64 values = count(QStringLiteral("SELECT count(%1) FROM %2.%3").arg(quoteId(column), quoteId(schema), quoteId(table)));
        found.push_back({OthersObject::Kind::Column, table.toLower(), column, {}, values});
    }
    // Every foreign key of the database, followed from the emptied tables to the end of the cascade:
    // a row that goes takes with it the rows that point at it ON DELETE CASCADE, and theirs in turn.
    Result keys = plain(c, "SELECT pn.nspname, pc.relname, tn.nspname, tc.relname, con.confdeltype, "
                           "(SELECT json_agg(a.attname ORDER BY k.n) FROM unnest(con.conkey) WITH ORDINALITY k(attnum, n) "
                           "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum), "
                           "(SELECT json_agg(a.attname ORDER BY k.n) FROM unnest(con.confkey) WITH ORDINALITY k(attnum, n) "
                           "JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.attnum), "
                           "EXISTS (SELECT 1 FROM pg_attrdef d WHERE d.adrelid = con.conrelid AND d.adnum = ANY(con.conkey)) "
                           "FROM pg_constraint con JOIN pg_class tc ON tc.oid = con.confrelid "
                           "JOIN pg_namespace tn ON tn.oid = tc.relnamespace JOIN pg_class pc ON pc.oid = con.conrelid "
                           "JOIN pg_namespace pn ON pn.oid = pc.relnamespace "
                           "WHERE con.contype = 'f' ORDER BY pn.nspname, pc.relname, con.conname");
    const auto columnsOf = [](const char* json) {
        QStringList names;
        for (const QJsonValue& column : QJsonDocument::fromJson(json).array())
            names << quoteId(column.toString());
        return names;
    };
    // A key's pointing rows, of the rows `gone` gives of the table it points at. A row with an empty
    // key column points nowhere, and stays as it is.
    const auto pointingAt = [&](int key, const QString& gone) {
        const QStringList mine = columnsOf(PQgetvalue(keys.get(), key, 5)), theirs = columnsOf(PQgetvalue(keys.get(), key, 6));
        QStringList targetColumns;
        for (const QString& column : theirs)
            targetColumns << QStringLiteral("gone.") + column;
        return QStringLiteral("(%1) IN (SELECT %2 FROM (%3) gone)")
            .arg(mine.join(QStringLiteral(", ")), targetColumns.join(QStringLiteral(", ")), gone);
    };
    const auto isOwn = [&](const QString& tableSchema, const QString& table) { return tableSchema == schema && own.contains(table.toLower()); };
    // The rows that go of each table reached, over every path that reaches it: the emptied tables'
    // own rows, and of a table of others each row a cascading key of it points at a row that goes,
    // whichever key and table it is (a table two keys reach loses the rows of both, and so do the
    // tables below it). Made again from those of the round before until none changes, ten tables
    // deep at most (a cycle of keys, or a table that points at itself, is followed that far).
    QHash<QString, QString> goes;   // "schema.table" → its rows that go
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        goes.insert(schema + QLatin1Char('.') + it.key(), QStringLiteral("SELECT * FROM ONLY %1.%2").arg(quoteId(schema), quoteId(it.key())));
    for (int round = 0; round < 10; ++round) {
        QHash<QString, QStringList> reachedBy;   // "schema.table" of others → the conditions that reach its rows
        for (int i = 0; i < PQntuples(keys.get()); ++i) {
            const QString target = text(keys, i, 2) + QLatin1Char('.') + text(keys, i, 3);
            if (*PQgetvalue(keys.get(), i, 4) != 'c' || !goes.contains(target) || isOwn(text(keys, i, 0), text(keys, i, 1)))
                continue;
            reachedBy[text(keys, i, 0) + QLatin1Char('.') + text(keys, i, 1)] << pointingAt(i, goes.value(target));
        }
        bool changed = false;
        for (auto it = reachedBy.cbegin(); it != reachedBy.cend(); ++it) {
            const QString table = it.key();
            const QString rows = QStringLiteral("SELECT * FROM %1.%2 WHERE %3")
                                     .arg(quoteId(table.section(u'.', 0, 0)), quoteId(table.section(u'.', 1)), it->join(QStringLiteral(" OR ")));
            if (goes.value(table) != rows) {
                goes.insert(table, rows);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // Each key that points at a table reached, told of the rows it points at: the emptied tables
    // first, then the tables of others in the order a cascade reaches them.
    QStringList reached;
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        reached << schema + QLatin1Char('.') + it.key();
    std::sort(reached.begin(), reached.end());
    QSet<QString> touched;   // "schema.table" of others whose rows a cascade deletes or changes
    for (qsizetype r = 0; r < reached.size(); ++r) {
        const QString from = reached.at(r);
        const QString fromSchema = from.section(u'.', 0, 0), fromTable = from.section(u'.', 1);
        for (int i = 0; i < PQntuples(keys.get()); ++i) {
            if (text(keys, i, 2) != fromSchema || text(keys, i, 3) != fromTable)
                continue;
            const QString pointingSchema = text(keys, i, 0), pointingTable = text(keys, i, 1);
            const QString pointing = pointingSchema + QLatin1Char('.') + pointingTable;
            // A key of the program's own tables among themselves goes with its rows.
            if (isOwn(pointingSchema, pointingTable))
                continue;
            const qint64 n = count(QStringLiteral("SELECT count(*) FROM %1.%2 WHERE %3")
                                       .arg(quoteId(pointingSchema), quoteId(pointingTable), pointingAt(i, goes.value(from))));
            const QString on = isOwn(fromSchema, fromTable) ? fromTable.toLower() : from;
            const char action = *PQgetvalue(keys.get(), i, 4);
            // Refused at once, or at the commit where a deferred key waits for it, or set to a
            // default that names a row the restore deletes too: named where some row points, before
            // anything is asked or written. A default of none is a SET NULL.
            const bool setDefault = action == 'd' && QByteArray(PQgetvalue(keys.get(), i, 7)) == "t";
            if (action == 'a' || action == 'r' || setDefault) {
                if (n > 0)
                    found.push_back({OthersObject::Kind::Refusing, on, pointing, {}, n});
                continue;
            }
            touched.insert(pointing);
            found.push_back({OthersObject::Kind::PointingTable, on, pointing,
                             action == 'c' ? QStringLiteral("CASCADE") : action == 'n' ? QStringLiteral("SET NULL") : QStringLiteral("SET DEFAULT"),
                             n});
            if (action == 'c' && n > 0 && goes.contains(pointing) && !reached.contains(pointing))
                reached << pointing;
        }
    }
    // The tables that inherit one of them: every plain statement on theirs reads and deletes their rows too.
    Result children = plain(c, "SELECT p.relname, cn.nspname, ch.relname FROM pg_inherits i JOIN pg_class p ON p.oid = i.inhparent "
                               "JOIN pg_namespace pn ON pn.oid = p.relnamespace JOIN pg_class ch ON ch.oid = i.inhrelid "
                               "JOIN pg_namespace cn ON cn.oid = ch.relnamespace WHERE pn.nspname = $1 ORDER BY p.relname, cn.nspname, ch.relname",
                            {schema.toUtf8()});
    for (int i = 0; i < PQntuples(children.get()); ++i) {
        const QString parent = text(children, i, 0).toLower();
        if (!own.contains(parent))
            continue;
        const qint64 n = count(QStringLiteral("SELECT count(*) FROM %1.%2").arg(quoteId(text(children, i, 1)), quoteId(text(children, i, 2))));
        found.push_back({OthersObject::Kind::Child, parent, text(children, i, 1) + QLatin1Char('.') + text(children, i, 2), {}, n});
    }
    // Rules and triggers act as the statement runs, whoever runs it, also the statements a key runs
    // on the rows that point: on the emptied tables and on every table the cascade reaches. The
    // table they are on: an emptied one by name, one the cascade reached as "schema.table".
    const auto placeOf = [&](const Result& r, int row) {
        const QString tableSchema = text(r, row, 0), table = text(r, row, 1);
        if (tableSchema == schema && own.contains(table.toLower()))
            return table.toLower();
        const QString reachedTable = tableSchema + QLatin1Char('.') + table;
        return touched.contains(reachedTable) ? reachedTable : QString();
    };
    // A view's own rule is what it is.
    Result rules = plain(c, "SELECT n.nspname, c.relname, r.rulename, r.ev_type FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class "
                            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') "
                            "AND r.rulename <> '_RETURN' AND r.ev_enabled IN ('O', 'A') ORDER BY n.nspname, c.relname, r.rulename");
    for (int i = 0; i < PQntuples(rules.get()); ++i) {
        const QString table = placeOf(rules, i);
        if (table.isEmpty())
            continue;
        const char event = *PQgetvalue(rules.get(), i, 3);
        found.push_back({OthersObject::Kind::Rule, table, text(rules, i, 2),
                         event == '4' ? QStringLiteral("DELETE") : event == '3' ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"), 0});
    }
    // Enabled as a session of the program runs them: always, or where the session is no replica.
    Result triggers = plain(c, "SELECT n.nspname, c.relname, t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                               "JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE NOT t.tgisinternal AND t.tgenabled IN ('O', 'A') ORDER BY n.nspname, c.relname, t.tgname");
    for (int i = 0; i < PQntuples(triggers.get()); ++i) {
        const QString table = placeOf(triggers, i), trigger = text(triggers, i, 2);
        // The program's own are on its own tables alone.
        if (!table.isEmpty() && (table.contains(QLatin1Char('.')) || !ownTriggers.contains(trigger.toLower())))
            found.push_back({OthersObject::Kind::Trigger, table, trigger, {}, 0});
    }
    return found;
}

bool SchemaExists(ServerConnection& c, const QString& schema)
{
    Result res = plain(c, "SELECT 1 FROM pg_namespace WHERE nspname = $1", {schema.toUtf8()});
    return PQntuples(res.get()) == 1;
}

int SchemaVersion(ServerConnection& c, const QString& schema)
{
    const QByteArray table = (quoteId(schema) + QStringLiteral(".schema_version")).toUtf8();
    Result exists = plain(c, "SELECT to_regclass($1) IS NOT NULL", {table});
    if (QByteArray(PQgetvalue(exists.get(), 0, 0)) != "t")
        return 0;
    Result res = plain(c, ("SELECT max(version) FROM " + table).constData());
    return QByteArray(PQgetvalue(res.get(), 0, 0)).toInt();
}

void SetSchemaVersion(ServerConnection& c, const QString& schema, int version)
{
    const QByteArray table = (quoteId(schema) + QStringLiteral(".schema_version")).toUtf8();
    plain(c, ("CREATE TABLE IF NOT EXISTS " + table + " (version bigint NOT NULL)").constData());
    plain(c, ("DELETE FROM " + table).constData());
    plain(c, ("INSERT INTO " + table + " (version) VALUES ($1)").constData(), {QByteArray::number(version)});
}

} // namespace server
