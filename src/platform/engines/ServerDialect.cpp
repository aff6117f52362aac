#include "platform/engines/ServerDialect.h"
#include "platform/engines/Database.h"
#include "platform/engines/SqlFunctions.h"

#include <QRegularExpression>

namespace {

bool isCounter(const QString& type)
{
    return type.contains(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
}

// A declared type as the server spells it: whole numbers are 64-bit there as on the files, and the
// collation is the one the server's functions made. A text without one orders and compares by code
// point as on the files, whatever locale the database was made with ("C"; a server installed in
// Greek makes its databases el_GR.UTF-8, where "10:00" comes before "1/2/2026").
QString serverType(const QString& type)
{
    QString t = type;
    t.replace(QStringLiteral("AUTOINCREMENT"), QString(), Qt::CaseInsensitive);
    t.replace(QRegularExpression(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("bigint"));
    t.replace(QRegularExpression(QStringLiteral("\\bREAL\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("double precision"));
    t.replace(QRegularExpression(QStringLiteral("\\bCOLLATE\\s+GREEKCI\\b"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("COLLATE main.greekci"));
    if (!t.contains(QStringLiteral("COLLATE"), Qt::CaseInsensitive))
        t.replace(QRegularExpression(QStringLiteral("\\bTEXT\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("text COLLATE \"C\""));
    return t.simplified();
}

// A counted key's next number, given as a row is added.
QString counterTrigger(const QString& table)
{
    return table.toLower() + QStringLiteral("_counter");
}

// A counted key keeps its highest number given when the highest row is deleted.
QString counterGoneTrigger(const QString& table)
{
    return table.toLower() + QStringLiteral("_counter_gone");
}

} // namespace

// Names on a server are in lower case, so that the statements' unquoted names find them.
QString ServerDialect::StoredName(const QString& name) const
{
    return name.toLower();
}

void ServerDialect::PrepareSchema(Database& db) const
{
    // The other schemas' columns and views reach them through the search path.
    if (db.Schema() == QStringLiteral("main"))
        InstallServerFunctions(db);
}

// The server keeps a name in lower case; where the files spell it with capitals, the column's
// comment keeps their spelling, by which the layer names the column as the files do.
void ServerDialect::keepSpelling(Database& db, const QString& table, const QString& column) const
{
    if (column == StoredName(column))
        return;
    db.Execute(QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'")
                   .arg(db.Qualified(StoredName(table)), quoted(StoredName(column)), QString(column).replace(u'\'', QStringLiteral("''"))));
}

void ServerDialect::CreateTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const
{
    QStringList cols;
    QString counted;
    for (const auto& c : columns) {
        cols << quoted(StoredName(c.name)) + QLatin1Char(' ') + serverType(c.type);
        if (isCounter(c.type))
            counted = StoredName(c.name);
    }
    // Where the files have their rowid: a key of every row, hidden from SELECT *, that orders the
    // rows as they were added and finds a row again. In a table with a counted key the files'
    // rowid is that key, and so it is here.
    cols << (counted.isEmpty() ? QStringLiteral("rowid bigserial NOT NULL UNIQUE")
                               : QStringLiteral("rowid bigint GENERATED ALWAYS AS (%1) STORED UNIQUE").arg(quoted(counted)));
    db.Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.Qualified(StoredName(table)), cols.join(QStringLiteral(", "))));
    for (const auto& c : columns) {
        if (isCounter(c.type))
            createCounter(db, table, c.name);
        keepSpelling(db, table, c.name);
    }
}

// A server made by an earlier version numbers its rows again as this one does.
void ServerDialect::RenewTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const
{
    for (const auto& c : columns)
        if (isCounter(c.type))
            createCounter(db, table, c.name);
}

// A counted key numbered as the files' AUTOINCREMENT numbers it: the next number after the highest
// ever given or stored. The highest row is read from the key's index; the counter table's row keeps
// only what no row shows any more (a highest row deleted, or a counter set ahead by a copy). Writing
// that row for every added row would make a transaction that adds many rows slow down with each one
// (its own row versions pile up under one key), so an add only locks it, and a delete writes it
// only where the highest row goes. The lock is held to the commit: a second writer, the program or
// any other, waits for the first (numbers become visible in order, no two alike) and a rollback
// gives its numbers back (no holes).
// The highest row is read as the last entry of the key's index, and planned without whole-table
// scans nor reads of the whole index: a session plans the trigger's look-up once, at its first row,
// and where the table's statistics said it was empty (a table emptied and vacuumed, as the change
// notices are once they expire) the plan read the whole table, or every entry of its key, for each
// row added, a receive of thousands of records slowing down with each one.
void ServerDialect::createCounter(Database& db, const QString& declared, const QString& column) const
{
    const QString table = StoredName(declared);
    const QString col = quoted(StoredName(column));
    const QString counters = db.Qualified(QStringLiteral("orvalis_counters"));
    const QString fn = db.Qualified(counterTrigger(table));
    const QString gone = db.Qualified(counterGoneTrigger(table));
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name text PRIMARY KEY, last bigint NOT NULL)").arg(counters));
    db.Execute(QStringLiteral("INSERT INTO %1 (name, last) SELECT ?, COALESCE(max(%2), 0) FROM %3 ON CONFLICT (name) DO NOTHING")
                   .arg(counters, col, db.Qualified(table)),
               {table});
    db.Execute(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET enable_seqscan = off SET enable_bitmapscan = off AS $f$ BEGIN "
                   "PERFORM 1 FROM %3 WHERE name = '%4' FOR UPDATE; "
                   "IF NEW.%2 IS NULL THEN "
                   "SELECT greatest(c.last, (SELECT %2 FROM %5 WHERE %2 IS NOT NULL ORDER BY %2 DESC LIMIT 1)) + 1 "
                   "INTO NEW.%2 FROM %3 c WHERE c.name = '%4'; "
                   "END IF; RETURN NEW; END $f$")
                   .arg(fn, col, counters, table, db.Qualified(table)));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(quoted(counterTrigger(table)), db.Qualified(table), fn));
    db.Execute(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                   "UPDATE %3 c SET last = g.top FROM (SELECT max(%2) AS top FROM gone) g WHERE c.name = '%4' "
                   "AND g.top > c.last AND g.top > COALESCE((SELECT max(%2) FROM %5), 0); "
                   "RETURN NULL; END $f$")
                   .arg(gone, col, counters, table, db.Qualified(table)));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER DELETE ON %2 REFERENCING OLD TABLE AS gone "
                              "FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quoted(counterGoneTrigger(table)), db.Qualified(table), gone));
}

void ServerDialect::AddColumn(Database& db, const QString& table, const ColumnDecl& column) const
{
    db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(db.Qualified(StoredName(table)), quoted(StoredName(column.name)), serverType(addableType(column.type))));
    keepSpelling(db, table, column.name);
}

void ServerDialect::CreateIndex(Database& db, const QString& index, const QString& table, const QString& column) const
{
    db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                   .arg(quoted(StoredName(index)), db.Qualified(StoredName(table)), quoted(StoredName(column))));
}

void ServerDialect::TableFilled(Database& db, const QString& table) const
{
    // A station that does not own the table is only warned, and its looks stay as they were.
    db.Execute(QStringLiteral("ANALYZE %1").arg(db.Qualified(StoredName(table))));
}

// An office made before its text columns were declared "C" has them in the database's own
// collation. A view that reads the schema's tables, and a trigger that watches a column, hold its
// type: each is made again from its own definition once the columns are altered, in one run on
// the server (nothing of it is read back by the program, which would take it for its own text).
void ServerDialect::OrderTextAsFiles(Database& db) const
{
    QString schema = db.Schema();
    schema.replace(u'\'', QStringLiteral("''"));
    db.Execute(QStringLiteral(R"sql(DO $f$
DECLARE
    s oid := (SELECT oid FROM pg_namespace WHERE nspname = '%1');
    made text[] := '{}';
    dropped text[] := '{}';
    r record;
    i integer;
    one text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
                   WHERE c.relnamespace = s AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped
                   AND a.attcollation = 'pg_catalog.default'::regcollation) THEN
        RETURN;
    END IF;
    FOR r IN WITH RECURSIVE reads(oid) AS (
                 SELECT w.ev_class FROM pg_depend d JOIN pg_rewrite w ON w.oid = d.objid JOIN pg_class t ON t.oid = d.refobjid
                 WHERE d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass
                 AND t.relnamespace = s AND t.relkind = 'r' AND w.ev_class <> d.refobjid
                 UNION
                 SELECT w.ev_class FROM reads JOIN pg_depend d ON d.refobjid = reads.oid AND d.refclassid = 'pg_class'::regclass
                 JOIN pg_rewrite w ON w.oid = d.objid
                 WHERE d.classid = 'pg_rewrite'::regclass AND w.ev_class <> reads.oid)
             SELECT DISTINCT c.oid, format('%I.%I', n.nspname, c.relname) AS name, pg_get_viewdef(c.oid) AS def
             FROM reads JOIN pg_class c ON c.oid = reads.oid JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE c.relkind = 'v' ORDER BY c.oid LOOP
        dropped := dropped || r.name::text;
        made := made || format('CREATE VIEW %s AS %s', r.name, r.def);
    END LOOP;
    FOR r IN SELECT DISTINCT t.oid, format('DROP TRIGGER %I ON %I.%I', t.tgname, n.nspname, c.relname) AS dropping,
                    pg_get_triggerdef(t.oid) AS def
             FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace
             JOIN pg_depend d ON d.classid = 'pg_trigger'::regclass AND d.objid = t.oid AND d.refobjid = t.tgrelid
             AND d.refobjsubid > 0
             WHERE c.relnamespace = s AND NOT t.tgisinternal ORDER BY t.oid LOOP
        EXECUTE r.dropping;
        made := made || r.def;
    END LOOP;
    FOR i IN REVERSE coalesce(array_length(dropped, 1), 0)..1 LOOP
        EXECUTE 'DROP VIEW ' || dropped[i];
    END LOOP;
    FOR r IN SELECT format('ALTER TABLE %I.%I %s', n.nspname, c.relname,
                           string_agg(format('ALTER COLUMN %I TYPE %s COLLATE "C"', a.attname,
                                             format_type(a.atttypid, a.atttypmod)), ', ' ORDER BY a.attnum)) AS altering
             FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE c.relnamespace = s AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped
             AND a.attcollation = 'pg_catalog.default'::regcollation
             GROUP BY n.nspname, c.relname LOOP
        EXECUTE r.altering;
    END LOOP;
    FOREACH one IN ARRAY made LOOP
        EXECUTE one;
    END LOOP;
END $f$)sql").arg(schema));
}

void ServerDialect::CreateViews(Database& db, const std::vector<std::pair<QString, QString>>& views) const
{
    // The server makes no view "if not exists"; one that is there keeps the columns it was made with.
    if (views.empty())
        return;
    const QHash<QString, QString> present = db.SchemaObjects();
    for (const auto& [name, select] : views)
        if (!present.contains(name.toLower()))
            db.Execute(QStringLiteral("CREATE VIEW %1 AS %2").arg(db.Qualified(StoredName(name)), select));
}

void ServerDialect::CreateVersionTriggers(Database& db, const QString& declared, const QString& column, const QStringList& watched,
                                          const QString& added, const QString& changed) const
{
    const QString table = StoredName(declared);
    QStringList cols;
    for (const QString& w : watched)
        cols << quoted(StoredName(w));
    const QString fn = db.Qualified(table + QStringLiteral("_row_version"));
    // Random over the whole 64-bit range, as the files' random() gives it.
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                              "NEW.%2 := floor((random() - 0.5) * 18446744073709551615.0)::bigint; RETURN NEW; END $f$")
                   .arg(fn, quoted(StoredName(column))));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(quoted(StoredName(added)), db.Qualified(table), fn));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %4()")
                   .arg(quoted(StoredName(changed)), cols.join(QLatin1Char(',')), db.Qualified(table), fn));
}

void ServerDialect::DropTrigger(Database& db, const QString& trigger, const QString& table) const
{
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quoted(StoredName(trigger)), db.Qualified(StoredName(table))));
}

QString ServerDialect::noticeTrigger(const QString& table) const
{
    return StoredName(table) + QStringLiteral("_notify");
}

// Once per statement that writes notices, sent when its transaction commits: a station reads
// every notice since its mark anyway, so the message carries nothing.
void ServerDialect::CreateNoticeTrigger(Database& db, const QString& table, const QString& channel) const
{
    const QString fn = db.Qualified(noticeTrigger(table));
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM pg_notify('%2', ''); RETURN NULL; END $f$")
                   .arg(fn, channel));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quoted(noticeTrigger(table)), db.Qualified(StoredName(table)), fn));
}

std::vector<SchemaObjectName> ServerDialect::ObjectsBeside(const QString& table, const std::vector<ColumnDecl>& columns) const
{
    std::vector<SchemaObjectName> objects;
    for (const auto& c : columns)
        if (isCounter(c.type)) {
            objects.push_back({QStringLiteral("trigger"), counterTrigger(table)});
            objects.push_back({QStringLiteral("trigger"), counterGoneTrigger(table)});
        }
    return objects;
}

std::vector<SchemaObjectName> ServerDialect::NoticeObjects(const QString& table) const
{
    return {{QStringLiteral("trigger"), noticeTrigger(table)}};
}
