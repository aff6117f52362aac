// What the server answers about a schema: its tables, views and columns, its schema's version,
// its counters and keys, and what others hang on its tables.
#include "platform/engines/ServerWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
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
                       "SELECT CASE c.relkind WHEN 'v' THEN 'view' WHEN 'i' THEN 'index' ELSE 'table' END, c.relname, NULL "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'i') AND c.relname <> 'schema_version' "
                       // A sequence a column takes its numbers from, with the question whether its
                       // next number is one a row of that column already holds (set back by hand,
                       // or a copy's rows given their numbers): where this session may read both.
                       "UNION ALL SELECT 'sequence', c.relname, CASE WHEN has_sequence_privilege(c.oid, 'SELECT') "
                       "AND has_column_privilege(d.refobjid, d.refobjsubid::smallint, 'SELECT') THEN "
                       "format('(SELECT max(%I) FROM ONLY %I.%I) > (SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END "
                       "FROM %I.%I)', a.attname, tn.nspname, t.relname, n.nspname, c.relname) END "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "LEFT JOIN pg_depend d ON d.classid = 'pg_class'::regclass AND d.objid = c.oid "
                       "AND d.refclassid = 'pg_class'::regclass AND d.refobjsubid > 0 AND d.deptype = 'a' "
                       "LEFT JOIN pg_class t ON t.oid = d.refobjid LEFT JOIN pg_namespace tn ON tn.oid = t.relnamespace "
                       "LEFT JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid "
                       "WHERE n.nspname = $1 AND c.relkind = 'S' "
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
                       "ELSE 'trigger' END, t.tgname, NULL "
                       "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND NOT t.tgisinternal",
                       {schema.toUtf8()});
    QHash<QString, QString> objects;
    QStringList probed, probes;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        const QString name = QString::fromUtf8(PQgetvalue(res.get(), i, 1)).toLower();
        objects.insert(name, QString::fromUtf8(PQgetvalue(res.get(), i, 0)));
        if (!PQgetisnull(res.get(), i, 2)) {
            probed << name;
            probes << QString::fromUtf8(PQgetvalue(res.get(), i, 2));
        }
    }
    // Every sequence in one question: each new row of its table would be refused as a second one.
    if (!probes.isEmpty()) {
        Result behind = plain(c, (QStringLiteral("SELECT ") + probes.join(QStringLiteral(", "))).toUtf8().constData());
        for (qsizetype i = 0; i < probed.size(); ++i)
            if (QByteArray(PQgetvalue(behind.get(), 0, int(i))) == "t")
                objects.insert(probed[i], QStringLiteral("sequence behind"));
    }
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
    // Every foreign key of the database; the restore empties the program's tables with one DELETE
    // each, and a row that goes takes with it the rows that point at it ON DELETE CASCADE, and
    // theirs in turn, however many keys lead to them.
    Result keys = plain(c, "SELECT pn.nspname, pc.relname, tn.nspname, tc.relname, con.confdeltype, "
                           "con.condeferred AND con.confdeltype = 'a', "
                           "(SELECT json_agg(a.attname ORDER BY k.n) FROM unnest(con.conkey) WITH ORDINALITY k(attnum, n) "
                           "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum), "
                           "(SELECT json_agg(a.attname ORDER BY k.n) FROM unnest(con.confkey) WITH ORDINALITY k(attnum, n) "
                           "JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.attnum), "
                           "con.conrelid::oid::text, con.confrelid::oid::text, con.conname, con.condeferred, "
                           "EXISTS (SELECT 1 FROM unnest(con.conkey) k JOIN pg_attrdef d ON d.adrelid = con.conrelid AND d.adnum = k "
                           "WHERE pg_get_expr(d.adbin, d.adrelid) !~* '^null(::.*)?$'), "
                           "(SELECT json_agg(pg_get_expr(d.adbin, d.adrelid) ORDER BY k.n) FROM unnest(con.conkey) WITH ORDINALITY k(attnum, n) "
                           "LEFT JOIN pg_attrdef d ON d.adrelid = con.conrelid AND d.adnum = k.attnum) "
                           "FROM pg_constraint con JOIN pg_class tc ON tc.oid = con.confrelid "
                           "JOIN pg_namespace tn ON tn.oid = tc.relnamespace JOIN pg_class pc ON pc.oid = con.conrelid "
                           "JOIN pg_namespace pn ON pn.oid = pc.relnamespace "
                           "WHERE con.contype = 'f' ORDER BY pn.nspname, pc.relname, con.conname");
    const auto namesOf = [](const char* json) {
        QStringList names;
        for (const QJsonValue& column : QJsonDocument::fromJson(json).array())
            names << column.toString();
        return names;
    };
    struct Key
    {
        QString pointing, target;    // "schema.table"
        QString pointingId, targetId;   // their oids
        QStringList mine, theirs;    // the key's columns and those it points at
        char action = 'a';
        bool deferredCheck = false;  // a NO ACTION key checked at the commit
        bool deferred = false;
        bool setsADefault = false;   // a column of it has a default that is not Null
        QString name;
        QStringList defaults;        // its columns' defaults as the server writes them; empty for none
    };
    std::vector<Key> all;
    const QString ownPrefix = schema + QLatin1Char('.');
    const auto isOwn = [&](const QString& qualified) {
        return qualified.startsWith(ownPrefix) && own.contains(qualified.mid(ownPrefix.size()).toLower());
    };
    for (int i = 0; i < PQntuples(keys.get()); ++i) {
        Key k{text(keys, i, 0) + QLatin1Char('.') + text(keys, i, 1), text(keys, i, 2) + QLatin1Char('.') + text(keys, i, 3),
              text(keys, i, 8), text(keys, i, 9), namesOf(PQgetvalue(keys.get(), i, 6)), namesOf(PQgetvalue(keys.get(), i, 7)),
              *PQgetvalue(keys.get(), i, 4), QByteArray(PQgetvalue(keys.get(), i, 5)) == "t",
              QByteArray(PQgetvalue(keys.get(), i, 11)) == "t", QByteArray(PQgetvalue(keys.get(), i, 12)) == "t", text(keys, i, 10),
              namesOf(PQgetvalue(keys.get(), i, 13))};
        // A key of the program's own tables among themselves goes with its rows.
        if (!isOwn(k.pointing))
            all.push_back(k);
    }
    // The tables whose rows go, in the order the cascade reaches them: the emptied ones, then every
    // table a cascading key leads to from one of them.
    QStringList reached;
    QStringList ownNames = own.keys();
    std::sort(ownNames.begin(), ownNames.end());
    for (const QString& table : ownNames)
        reached << ownPrefix + table;
    for (qsizetype r = 0; r < reached.size(); ++r)
        for (const Key& k : all)
            if (k.action == 'c' && k.target == reached[r] && !reached.contains(k.pointing))
                reached << k.pointing;
    const auto qualifiedName = [](const QString& schemaDotTable) {
        const qsizetype dot = schemaDotTable.indexOf(QLatin1Char('.'));
        return quoteId(schemaDotTable.left(dot)) + QLatin1Char('.') + quoteId(schemaDotTable.mid(dot + 1));
    };
    const auto literal = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    // A row `p` whose key holds the values of the row `g` that went.
    const auto sameAsGone = [&](const Key& k) {
        QStringList same;
        for (qsizetype i = 0; i < k.mine.size(); ++i)
            same << QStringLiteral("to_jsonb(p.%1) = g.r -> %2").arg(quoteId(k.mine[i]), literal(k.theirs[i]));
        return QStringLiteral("g.rel = %1::oid AND ").arg(k.targetId) + same.join(QStringLiteral(" AND "));
    };
    // The rows of `p` that point at a row that goes: every row of an emptied table goes, a row of
    // a table the cascade reached where the rows collected so far (`gone`) hold it.
    const auto pointsAtGone = [&](const Key& k) {
        if (!isOwn(k.target))
            return QStringLiteral("EXISTS (SELECT 1 FROM gone g WHERE %1)").arg(sameAsGone(k));
        QStringList same;
        for (qsizetype i = 0; i < k.mine.size(); ++i)
            same << QStringLiteral("t.%1 = p.%2").arg(quoteId(k.theirs[i]), quoteId(k.mine[i]));
        return QStringLiteral("EXISTS (SELECT 1 FROM ONLY %1 t WHERE %2)").arg(qualifiedName(k.target), same.join(QStringLiteral(" AND ")));
    };
    // Each row that goes, once however many ways reach it: its table, its place and its values
    // (by which the rows that point at it are found in turn).
    QStringList first, further;
    for (const Key& k : all) {
        if (k.action != 'c' || !reached.contains(k.target))
            continue;
        const QString rowOf = QStringLiteral("SELECT %1::oid AS rel, p.ctid AS id, to_jsonb(p) AS r FROM ONLY %2 p WHERE ")
                                  .arg(k.pointingId, qualifiedName(k.pointing));
        if (isOwn(k.target))
            first << rowOf + pointsAtGone(k);
        else
            further << rowOf + sameAsGone(k);
    }
    QString gone = QStringLiteral("WITH gone(rel, id, r) AS (SELECT 0::oid, NULL::tid, NULL::jsonb WHERE false) ");
    if (!first.isEmpty()) {
        gone = QStringLiteral("WITH RECURSIVE gone(rel, id, r) AS (") + first.join(QStringLiteral(" UNION "));
        if (!further.isEmpty())
            gone += QStringLiteral(" UNION SELECT x.rel, x.id, x.r FROM gone g CROSS JOIN LATERAL (") + further.join(QStringLiteral(" UNION ALL "))
                    + QStringLiteral(") x");
        gone += QStringLiteral(") ");
    }
    QHash<QString, qint64> goneRows;   // by the table's oid
    {
        Result n = plain(c, (gone + QStringLiteral("SELECT rel::text, count(DISTINCT id) FROM gone GROUP BY rel")).toUtf8().constData());
        for (int i = 0; i < PQntuples(n.get()); ++i)
            goneRows.insert(text(n, i, 0), QByteArray(PQgetvalue(n.get(), i, 1)).toLongLong());
    }
    // A table of the office's schema by its name, one the cascade reached as "schema.table".
    const auto named = [&](const QString& qualified) { return isOwn(qualified) ? qualified.mid(ownPrefix.size()).toLower() : qualified; };
    QSet<QString> touched;    // "schema.table" of others whose rows a cascade deletes or changes
    for (const QString& table : reached) {
        if (isOwn(table))
            continue;
        QStringList from;
        QString id;
        bool direct = false;
        for (const Key& k : all)
            if (k.action == 'c' && k.pointing == table && reached.contains(k.target)) {
                if (!from.contains(named(k.target)))
                    from << named(k.target);
                direct = direct || isOwn(k.target);
                id = k.pointingId;
            }
        const qint64 n = goneRows.value(id);
        if (n == 0 && !direct)
            continue;
        touched.insert(table);
        found.push_back({OthersObject::Kind::PointingTable, from.join(QStringLiteral(", ")), table, QStringLiteral("CASCADE"), n});
    }
    // Whether the row a key's default names stays, in a table the cascade reached: there only the
    // rows the cascade takes go. A default that is no constant is left to the question.
    const auto defaultStays = [&](const Key& k) {
        // A quoted text or a number, cast or not, as the server writes a default: its value is
        // bound, taking the column's type, never written into the statement.
        static const QRegularExpression constant(
            QStringLiteral("^\\(?(?:'((?:[^']|'')*)'|(-?[0-9]+(?:\\.[0-9]+)?))\\)?(?:::[a-z ]+)*$"));
        QStringList same;
        QList<QByteArray> values;
        for (qsizetype i = 0; i < k.mine.size(); ++i) {
            const QString value = k.defaults.value(i);
            const QRegularExpressionMatch literal = constant.match(value);
            // A part set to Null leaves the key unchecked.
            if (value.isEmpty() || value.startsWith(QLatin1String("NULL"), Qt::CaseInsensitive) || !literal.hasMatch())
                return true;
            values << (literal.capturedLength(2) > 0 ? literal.captured(2) : literal.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))).toUtf8();
            same << QStringLiteral("t.%1 = $%2").arg(quoteId(k.theirs[i]), QString::number(values.size()));
        }
        Result stays = plain(c,
                             (gone + QStringLiteral("SELECT EXISTS (SELECT 1 FROM ONLY %1 t WHERE %2 AND NOT EXISTS "
                                                    "(SELECT 1 FROM gone g WHERE g.rel = %3::oid AND g.id = t.ctid))")
                                         .arg(qualifiedName(k.target), same.join(QStringLiteral(" AND ")), k.targetId))
                                 .toUtf8()
                                 .constData(),
                             values);
        return QByteArray(PQgetvalue(stays.get(), 0, 0)) == "t";
    };
    // The keys that do not take the rows that point: they change them, or refuse the delete, unless
    // the cascade takes those rows too.
    for (const Key& k : all) {
        if (k.action == 'c' || !reached.contains(k.target))
            continue;
        const QString pointing = QStringLiteral("FROM ONLY %1 p WHERE %2 AND NOT EXISTS (SELECT 1 FROM gone g WHERE g.rel = %3::oid AND g.id = p.ctid)")
                                     .arg(qualifiedName(k.pointing), pointsAtGone(k), k.pointingId);
        Result counted = plain(c, (gone + QStringLiteral("SELECT count(*) ") + pointing).toUtf8().constData());
        const qint64 n = QByteArray(PQgetvalue(counted.get(), 0, 0)).toLongLong();
        const QString on = named(k.target);
        if (k.action == 'a' || k.action == 'r') {
            // Checked at the commit, every row deleted from an emptied table leaves a check waiting
            // on it, pointed at or not, and the server refuses the restore's schema step on a table
            // with such.
            const bool waits = k.deferredCheck && isOwn(k.target)
                               && QByteArray(PQgetvalue(plain(c, QStringLiteral("SELECT EXISTS (SELECT 1 FROM ONLY %1)")
                                                                     .arg(qualifiedName(k.target)).toUtf8().constData()).get(), 0, 0)) == "t";
            if (n == 0 && !waits)
                continue;
            OthersObject refusing{OthersObject::Kind::Refusing, on, k.pointing, {}, n};
            refusing.key = k.name;
            if (k.deferredCheck)
                refusing.onDelete = QStringLiteral("DEFERRED");
            found.push_back(std::move(refusing));
            continue;
        }
        // A default that names a row of an emptied table names one the delete removes, and one of a
        // table the cascade reached may: the server refuses the rows set to it, unless it waits for
        // the commit.
        if (k.action == 'd' && n > 0 && k.setsADefault && !k.deferred && (isOwn(k.target) || !defaultStays(k))) {
            OthersObject refusing{OthersObject::Kind::Refusing, on, k.pointing, QStringLiteral("SET DEFAULT"), n};
            refusing.key = k.name;
            found.push_back(std::move(refusing));
            continue;
        }
        touched.insert(k.pointing);
        found.push_back({OthersObject::Kind::PointingTable, on, k.pointing,
                         k.action == 'n' ? QStringLiteral("SET NULL") : QStringLiteral("SET DEFAULT"), n});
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
    Result rules = plain(c, "SELECT n.nspname, c.relname, r.rulename, r.ev_type, r.is_instead FROM pg_rewrite r "
                            "JOIN pg_class c ON c.oid = r.ev_class JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') "
                            "AND r.rulename <> '_RETURN' AND r.ev_enabled IN ('O', 'A') ORDER BY n.nspname, c.relname, r.rulename");
    for (int i = 0; i < PQntuples(rules.get()); ++i) {
        const QString table = placeOf(rules, i);
        if (table.isEmpty())
            continue;
        const char event = *PQgetvalue(rules.get(), i, 3);
        // A rule that runs in place of the restore's own delete or insert on an emptied table, or of
        // the delete or change a key makes on a table the cascade reached, leaves rows the restore
        // (or the key) counts on: the server or the restore's count after it stops it.
        const bool emptied = !table.contains(QLatin1Char('.'));
        const bool inPlace = QByteArray(PQgetvalue(rules.get(), i, 4)) == "t"
                             && (event == '4' || (emptied ? event == '3' : event == '2'));
        found.push_back({inPlace ? OthersObject::Kind::InsteadRule : OthersObject::Kind::Rule, table, text(rules, i, 2),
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
