#include "core/Schema.h"
#include "core/DbEvents.h"
#include "platform/Database.h"
#include "platform/Dates.h"
#include "platform/SqlFunctions.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

void SchemaBuilder::table(DbFile file, const QString& name, std::vector<ColumnDecl> columns, QStringList indexed)
{
    m_tables.push_back(TableDecl{file, name, std::move(columns), std::move(indexed)});
}

void SchemaBuilder::view(DbFile file, const QString& name, const QString& select)
{
    m_views.push_back(ViewDecl{file, name, select});
}

void SchemaBuilder::versioned(DbFile file, const QString& table)
{
    for (auto& t : m_tables)
        if (t.file == file && t.name == table)
            t.columns.push_back(ColumnDecl{RowVersionColumn, SqlInteger});
    m_versioned.push_back(VersionedDecl{file, table});
}

void SchemaBuilder::row(DbFile file, const QString& table, const QString& keyColumn, const QVariant& keyValue,
                        const QStringList& columns, const QVariantList& values)
{
    Q_ASSERT(columns.size() == values.size());
    m_rows.push_back(RowDecl{file, table, keyColumn, keyValue, columns, values});
}

void SchemaBuilder::step(DbFile file, int version, std::function<void(Database&)> run)
{
    m_steps.push_back(StepDecl{file, version, std::move(run)});
}

const SchemaBuilder& DeclaredSchema()
{
    static const SchemaBuilder schema = [] {
        SchemaBuilder s;
        DeclareCoreSchema(s);
        DeclareCatalogueSchema(s);
        DeclareTypeSchema(s);
        DeclarePartySchema(s);
        DeclareAdvertSchema(s);
        DeclareImageSchema(s);
        DeclareEstateSchema(s);
        DeclareRequestSchema(s);
        DeclareDiarySchema(s);
        DeclareWebSchema(s);
        DeclareExchangeSchema(s);
        return s;
    }();
    return schema;
}

const std::vector<SchemaAddition>& SchemaAdditions()
{
    static const std::vector<SchemaAddition> additions = [] {
        std::vector<SchemaAddition> a = {
            // What the design's own upgrade adds to a file of its earlier format.
            {DbFile::Main, QStringLiteral("est_advertise"), QStringLiteral("adv_title"), 1},
            {DbFile::Main, QStringLiteral("users"), QStringLiteral("clients_view"), 1},
            {DbFile::Main, QStringLiteral("users"), QStringLiteral("history_view"), 1},
            {DbFile::Main, QStringLiteral("lan_sync"), QString(), 1},
            {DbFile::Main, QStringLiteral("est_advertise"), QStringLiteral("last_update"), 1},
            {DbFile::Main, QStringLiteral("req_advertise"), QStringLiteral("last_update"), 1},
            // The program's own columns and tables, from the version that brought each.
            {DbFile::Main, QStringLiteral("employees"), QStringLiteral("emp_id"), 1},
            {DbFile::Main, QStringLiteral("dbupdates"), QStringLiteral("seq"), 1},
            {DbFile::Main, QStringLiteral("dbupdates"), QStringLiteral("src_run"), 2},
            {DbFile::Appointments, QStringLiteral("appointments"), RowVersionColumn, 5},
            {DbFile::Main, QStringLiteral("web_posted"), QString(), 5},
            {DbFile::Main, QStringLiteral("info"), QStringLiteral("office_uid"), 6},
        };
        for (const char* table : {"clients", "estates", "requests", "est_history"})
            a.push_back({DbFile::Main, QString::fromLatin1(table), RowVersionColumn, 4});
        a.push_back({DbFile::User, QStringLiteral("coworkers"), RowVersionColumn, 4});
        return a;
    }();
    return additions;
}

std::vector<TableDecl> TablesAtVersion(DbFile file, int version)
{
    const auto addedLater = [file, version](const QString& table, const QString& column) {
        for (const SchemaAddition& a : SchemaAdditions())
            if (a.file == file && a.version > version && a.table.compare(table, Qt::CaseInsensitive) == 0
                && (a.column.isEmpty() || a.column.compare(column, Qt::CaseInsensitive) == 0))
                return true;
        return false;
    };
    std::vector<TableDecl> tables;
    for (const TableDecl& t : DeclaredSchema().tables()) {
        if (t.file != file || addedLater(t.name, QString()))
            continue;
        TableDecl held{t.file, t.name, {}, t.indexed};
        for (const ColumnDecl& c : t.columns)
            if (!addedLater(t.name, c.name))
                held.columns.push_back(c);
        tables.push_back(std::move(held));
    }
    return tables;
}

namespace {

QString quoted(const QString& id)
{
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString indexName(const TableDecl& t, const QString& column)
{
    return QStringLiteral("ix_%1_%2").arg(t.name, column);
}

QString addedTrigger(const QString& table)
{
    return table + QStringLiteral("_row_version_added");
}

QString changedTrigger(const QString& table)
{
    return table + QStringLiteral("_row_version_changed");
}

// On a server, a counted key keeps its highest number given when the highest row is deleted.
QString counterGoneTrigger(const QString& table)
{
    return table.toLower() + QStringLiteral("_counter_gone");
}

struct SchemaObject
{
    QString type;   // as sqlite_master names it
    QString name;
};

// On a server, a change notice also wakes the stations that listen (ChangeNoticeChannel).
const QString NoticeTrigger = QStringLiteral("dbupdates_notify");

bool isCounter(const QString& type)
{
    return type.contains(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
}

std::vector<SchemaObject> declaredObjects(const Database& db, DbFile file)
{
    const SchemaBuilder& s = DeclaredSchema();
    std::vector<SchemaObject> objects;
    if (db.IsServer() && file == DbFile::Main)
        objects.push_back({QStringLiteral("trigger"), NoticeTrigger});
    for (const auto& t : s.tables())
        if (t.file == file) {
            for (const auto& col : t.indexed)
                objects.push_back({QStringLiteral("index"), indexName(t, col)});
            if (db.IsServer())
                for (const auto& c : t.columns)
                    if (isCounter(c.type))
                        objects.push_back({QStringLiteral("trigger"), counterGoneTrigger(t.name)});
        }
    for (const auto& v : s.versionedTables())
        if (v.file == file)
            for (const QString& name : {addedTrigger(v.table), changedTrigger(v.table)})
                objects.push_back({QStringLiteral("trigger"), name});
    for (const auto& v : s.views())
        if (v.file == file)
            objects.push_back({QStringLiteral("view"), v.name});
    return objects;
}

// The file's objects: type by lower-case name.
QHash<QString, QString> objectsIn(Database& db)
{
    return db.SchemaObjects();
}

int schemaVersionOf(Database& db)
{
    return db.SchemaVersion();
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

// Names on a server are in lower case, so that the statements' unquoted names find them.
QString serverName(const QString& name)
{
    return name.toLower();
}

// The server keeps a name in lower case; where the files spell it with capitals, the column's
// comment keeps their spelling, by which the layer names the column as the files do.
void keepSpelling(Database& db, const QString& table, const QString& column)
{
    if (column == serverName(column))
        return;
    db.Execute(QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'")
                   .arg(db.Qualified(serverName(table)), quoted(serverName(column)), QString(column).replace(u'\'', QStringLiteral("''"))));
}

QString createTableSql(const Database& db, const TableDecl& t)
{
    QStringList cols;
    for (const auto& c : t.columns)
        cols << (db.IsServer() ? quoted(serverName(c.name)) + QLatin1Char(' ') + serverType(c.type)
                               : quoted(c.name) + QLatin1Char(' ') + c.type);
    // Where the files have their rowid: a key of every row, hidden from SELECT *, that orders the
    // rows as they were added and finds a row again. In a table with a counted key the files'
    // rowid is that key, and so it is here.
    if (db.IsServer()) {
        QString counted;
        for (const auto& c : t.columns)
            if (isCounter(c.type))
                counted = serverName(c.name);
        cols << (counted.isEmpty() ? QStringLiteral("rowid bigserial NOT NULL UNIQUE")
                                   : QStringLiteral("rowid bigint GENERATED ALWAYS AS (%1) STORED UNIQUE").arg(quoted(counted)));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(db.Qualified(db.IsServer() ? serverName(t.name) : t.name),
                                                      cols.join(QStringLiteral(", ")));
}

// A counted key on a server, numbered as the files' AUTOINCREMENT numbers it: the next number
// after the highest ever given or stored. The highest row is read from the key's index; the
// counter table's row keeps only what no row shows any more (a highest row deleted, or a counter
// set ahead by a copy). Writing that row for every added row would make a transaction that adds
// many rows slow down with each one (its own row versions pile up under one key), so an add only
// locks it, and a delete writes it only where the highest row goes. The lock is held to the
// commit: a second writer waits for the first (numbers become visible in order) and a rollback
// gives its numbers back (no holes).
void createCounter(Database& db, const TableDecl& t, const QString& column)
{
    const QString table = serverName(t.name);
    const QString col = quoted(serverName(column));
    const QString counters = db.Qualified(QStringLiteral("orvalis_counters"));
    const QString fn = db.Qualified(table + QStringLiteral("_counter"));
    const QString gone = db.Qualified(counterGoneTrigger(table));
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name text PRIMARY KEY, last bigint NOT NULL)").arg(counters));
    db.Execute(QStringLiteral("INSERT INTO %1 (name, last) SELECT ?, COALESCE(max(%2), 0) FROM %3 ON CONFLICT (name) DO NOTHING")
                   .arg(counters, col, db.Qualified(table)),
               {table});
    db.Execute(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                   "PERFORM 1 FROM %3 WHERE name = '%4' FOR UPDATE; "
                   "IF NEW.%2 IS NULL THEN "
                   "SELECT greatest(c.last, (SELECT max(%2) FROM %5)) + 1 INTO NEW.%2 FROM %3 c WHERE c.name = '%4'; "
                   "END IF; RETURN NEW; END $f$")
                   .arg(fn, col, counters, table, db.Qualified(table)));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(quoted(table + QStringLiteral("_counter")), db.Qualified(table), fn));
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

// ALTER TABLE can not add a primary key; a column added later is plain.
QString addableType(const Database& db, const QString& type)
{
    QString t = type;
    t.remove(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("NOT NULL"), Qt::CaseInsensitive);
    return db.IsServer() ? serverType(t) : t.simplified();
}

// Made again at every upgrade, so that the columns a later version declares change the version too.
void createVersionTriggers(Database& db, const SchemaBuilder& s, const VersionedDecl& v)
{
    QStringList watched;
    for (const auto& t : s.tables())
        if (t.file == v.file && t.name == v.table)
            for (const auto& c : t.columns)
                if (c.name != RowVersionColumn && c.name != QLatin1String("update_mode"))
                    watched << quoted(c.name);
    if (db.IsServer()) {
        const QString table = serverName(v.table);
        const QString fn = db.Qualified(table + QStringLiteral("_row_version"));
        db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                  "NEW.%2 := floor((random() - 0.5) * 18446744073709551615.0)::bigint; RETURN NEW; END $f$")
                       .arg(fn, quoted(RowVersionColumn)));
        db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                       .arg(quoted(addedTrigger(table)), db.Qualified(table), fn));
        db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %4()")
                       .arg(quoted(changedTrigger(table)), watched.join(QLatin1Char(',')).toLower(), db.Qualified(table), fn));
        return;
    }
    const QString table = quoted(v.table);
    const QString body = QStringLiteral(" ON %1 BEGIN UPDATE %1 SET %2 = random() WHERE rowid = NEW.rowid; END")
                             .arg(table, quoted(RowVersionColumn));
    const QString added = db.Qualified(addedTrigger(v.table));
    const QString changed = db.Qualified(changedTrigger(v.table));
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + added);
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + changed);
    db.Execute(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT").arg(added) + body);
    db.Execute(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2").arg(changed, watched.join(QLatin1Char(','))) + body);
}

// Once per statement that writes notices, sent when its transaction commits: a station reads
// every notice since its mark anyway, so the message carries nothing.
void createNoticeTrigger(Database& db)
{
    const QString fn = db.Qualified(NoticeTrigger);
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM pg_notify('%2', ''); RETURN NULL; END $f$")
                   .arg(fn, QLatin1String(ChangeNoticeChannel)));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quoted(NoticeTrigger), db.Qualified(QStringLiteral("dbupdates")), fn));
}

} // namespace

QStringList MissingSchemaObjects(Database& db, DbFile file)
{
    const QHash<QString, QString> have = objectsIn(db);
    QStringList missing;
    for (const SchemaObject& o : declaredObjects(db, file))
        if (have.value(o.name.toLower()) != o.type)
            missing << o.name;
    return missing;
}

QString MisusedSchemaName(Database& db, DbFile file)
{
    const QHash<QString, QString> have = objectsIn(db);
    for (const SchemaObject& o : declaredObjects(db, file)) {
        const auto found = have.constFind(o.name.toLower());
        if (found != have.constEnd() && *found != o.type)
            return QStringLiteral("%1 is a %2, not a %3").arg(o.name, *found, o.type);
    }
    return QString();
}

void ApplySchema(Database& db, DbFile file, bool force)
{
    // A file at the current version that lacks nothing needs nothing: the open stays a read, and
    // takes no write lock (a read-only share opens too).
    const auto upToDate = [&db, file](int version) {
        return version >= SchemaVersion && MissingSchemaObjects(db, file).isEmpty();
    };
    if (!force && upToDate(schemaVersionOf(db)))
        return;
    const SchemaBuilder& s = DeclaredSchema();
    Transaction tr(db);
    // Read again under the write lock: another station may have upgraded the file since, and its
    // one-time steps must not run twice.
    const int from = schemaVersionOf(db);
    if (!force && upToDate(from)) {
        tr.Commit();
        return;
    }
    // Only an upgrade delivers rows and runs steps: at the current version the user's deletions stay.
    const bool upgrade = force || from < SchemaVersion;
    if (db.IsServer() && db.Schema() == QStringLiteral("main"))
        InstallServerFunctions(db);
    const QStringList tables = db.TableNames();
    for (const auto& t : s.tables()) {
        if (t.file != file)
            continue;
        bool exists = false;
        for (const auto& name : tables)
            exists = exists || name.compare(t.name, Qt::CaseInsensitive) == 0;
        if (!exists) {
            db.Execute(createTableSql(db, t));
            if (db.IsServer())
                for (const auto& c : t.columns) {
                    if (isCounter(c.type))
                        createCounter(db, t, c.name);
                    keepSpelling(db, t.name, c.name);
                }
        } else {
            // A server made by an earlier version numbers its rows again as this one does.
            if (db.IsServer())
                for (const auto& c : t.columns)
                    if (isCounter(c.type))
                        createCounter(db, t, c.name);
            const QStringList have = db.FieldNames(t.name);
            for (const auto& c : t.columns) {
                bool found = false;
                for (const auto& h : have)
                    found = found || h.compare(c.name, Qt::CaseInsensitive) == 0;
                if (!found) {
                    db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                   .arg(db.Qualified(db.IsServer() ? serverName(t.name) : t.name),
                                        quoted(db.IsServer() ? serverName(c.name) : c.name), addableType(db, c.type)));
                    if (db.IsServer())
                        keepSpelling(db, t.name, c.name);
                }
            }
        }
        for (const auto& col : t.indexed) {
            if (db.IsServer())
                db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                               .arg(quoted(indexName(t, col).toLower()), db.Qualified(serverName(t.name)), quoted(serverName(col))));
            else
                db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                               .arg(db.Qualified(indexName(t, col)), quoted(t.name), quoted(col)));
        }
    }
    for (const auto& v : s.versionedTables())
        if (v.file == file)
            createVersionTriggers(db, s, v);
    if (db.IsServer() && file == DbFile::Main)
        createNoticeTrigger(db);
    const QHash<QString, QString> present = db.IsServer() ? db.SchemaObjects() : QHash<QString, QString>();
    for (const auto& v : s.views()) {
        if (v.file != file)
            continue;
        if (!db.IsServer())
            db.Execute(QStringLiteral("CREATE VIEW IF NOT EXISTS %1 AS %2").arg(db.Qualified(v.name), v.select));
        else if (!present.contains(v.name.toLower()))
            db.Execute(QStringLiteral("CREATE VIEW %1 AS %2").arg(db.Qualified(serverName(v.name)), v.select));
    }
    for (const auto& r : s.rows()) {
        if (r.file != file || !upgrade)
            continue;
        bool found = false;
        db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                      .arg(db.Qualified(r.table), quoted(db.IsServer() ? serverName(r.keyColumn) : r.keyColumn)),
                  {r.keyValue}, &found);
        if (found)
            continue;
        QStringList cols, marks;
        for (const auto& c : r.columns) {
            cols << quoted(db.IsServer() ? serverName(c) : c);
            marks << QStringLiteral("?");
        }
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(db.Qualified(r.table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   r.values);
    }
    for (const auto& step : s.steps())
        if (step.file == file && from < step.version)
            step.run(db);
    db.SetSchemaVersion(qMax(from, SchemaVersion));
    tr.Commit();
}

void DropVersionTriggers(Database& db, DbFile file)
{
    for (const auto& v : DeclaredSchema().versionedTables()) {
        if (v.file != file)
            continue;
        for (const QString& name : {addedTrigger(v.table), changedTrigger(v.table)}) {
            if (db.IsServer())
                db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quoted(serverName(name)), db.Qualified(serverName(v.table))));
            else
                db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + db.Qualified(name));
        }
    }
}

void CreateDatabaseFile(const QString& path, DbFile file)
{
    // Built under a temporary name and renamed, so a failed setup leaves no half-made database.
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    {
        auto db = Database::Create(temp);
        ApplySchema(*db, file);
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        throw DatabaseError(14, QStringLiteral("can not create ") + path);
}

void CreateServerDatabase(const QString& address)
{
    for (const QString& schema : {QStringLiteral("main"), QStringLiteral("user")})
        Database::CreateServerSchema(address, schema);
    auto main = Database::Open(address);
    ApplySchema(*main, DbFile::Main);
    auto user = main->Attach(address, QStringLiteral("user"));
    ApplySchema(*user, DbFile::User);
}

void RewriteMonthNameDates(Database& db, const QString& table, const QStringList& columns)
{
    const auto rs = db.OpenRecordset(QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns.join(u", "), db.Qualified(table)));
    for (const QVariantList& row : rs->rows()) {
        for (int i = 0; i < columns.size(); ++i) {
            const QString text = row.at(i + 1).toString();
            if (!text.contains(QRegularExpression(QStringLiteral("\\p{L}"))))
                continue;
            const QDate day = ParseMonthNameDate(text);
            if (day.isValid())
                db.Execute(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(db.Qualified(table), columns.at(i)),
                           {StoredDateText(day), row.at(0)});
        }
    }
}
