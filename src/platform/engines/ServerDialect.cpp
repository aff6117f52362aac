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
// collation is the one the server's functions made.
QString serverType(const QString& type)
{
    QString t = type;
    t.replace(QStringLiteral("AUTOINCREMENT"), QString(), Qt::CaseInsensitive);
    t.replace(QRegularExpression(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("bigint"));
    t.replace(QRegularExpression(QStringLiteral("\\bREAL\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("double precision"));
    t.replace(QRegularExpression(QStringLiteral("\\bCOLLATE\\s+GREEKCI\\b"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("COLLATE main.greekci"));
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
