/*
 * Keeps one declaration of the database's tables, views, triggers, starting rows and one-time
 * steps, and brings a database file or server schema into line with it. The declaration is built
 * once, and both the checks that list what is absent or wrong and the upgrade that makes it work
 * from that same copy. ApplySchema is the centre: it reads the stored version, adds what is
 * lacking, runs the steps the file has not had and stores the new version, in one transaction. The
 * creation functions at the end run it on an empty database. Names are built by shared helpers,
 * because a check finds an object only under the exact name the upgrade gave it.
 */
#include "core/Schema.h"
#include "core/OfficeIdentity.h"
#include "core/DbEvents.h"
#include "platform/engines/Database.h"
#include "platform/engines/StatementText.h"
#include "platform/basics/Dates.h"
#include "platform/basics/ProgramVersion.h"
#include "platform/engines/ProgramPresence.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <cstdio>

void SchemaBuilder::table(DbFile file, const QString& name, std::vector<ColumnDecl> columns, QStringList indexed)
{
    // The pattern allows any spacing and letter case between the two words, but needs them whole.
    static const QRegularExpression greek(QStringLiteral("\\bCOLLATE\\s+GREEKCI\\b"), QRegularExpression::CaseInsensitiveOption);
    // Runs before columns is moved into the declaration below, after which it could no longer be
    // read. Only the column's name is noted, without its table.
    for (const ColumnDecl& c : columns)
        if (greek.match(c.type).hasMatch())
            statement::NoteGreekColumn(c.name.toUtf8());
    m_tables.push_back(TableDecl{file, name, std::move(columns), std::move(indexed)});
}

void SchemaBuilder::view(DbFile file, const QString& name, const QString& select)
{
    m_views.push_back(ViewDecl{file, name, select});
    statement::NoteView(name.toUtf8(), select.toUtf8());
}

void SchemaBuilder::versioned(DbFile file, const QString& table)
{
    // The table must be declared before it is versioned: the loop adds the column to a declaration
    // already there, and with none it adds nothing. Both file and name have to match, and the name
    // is compared with its letter case.
    for (auto& t : m_tables)
        if (t.file == file && t.name == table)
            t.columns.push_back(ColumnDecl{RowVersionColumn, SqlInteger});
    m_versioned.push_back(VersionedDecl{file, table});
}

void SchemaBuilder::row(DbFile file, const QString& table, const QString& keyColumn, const QVariant& keyValue,
                        const QStringList& columns, const QVariantList& values)
{
    // Values are bound to columns by position. The key is given apart because it serves only the
    // lookup for an existing row; columns must hold it as well, or the inserted row would not be
    // found by it at the next upgrade.
    Q_ASSERT(columns.size() == values.size());
    m_rows.push_back(RowDecl{file, table, keyColumn, keyValue, columns, values});
}

void SchemaBuilder::step(DbFile file, int version, std::function<void(Database&)> run)
{
    // version is the first schema version that includes the step: a step of version 5 runs on a
    // file at 4 and not on one at 5.
    m_steps.push_back(StepDecl{file, version, std::move(run)});
}

const SchemaBuilder& DeclaredSchema()
{
    // Built at the first call and kept for the life of the program, so references to its lists
    // stay valid. The order of these calls is the order in which tables, rows and steps are later
    // applied.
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
    // Each entry names the first version that has the column; an empty column name stands for the
    // whole table. TablesAtVersion subtracts these from today's declaration, so a column or table
    // added to the schema later needs its entry here, or it would seem to have been there from the
    // start.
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
            {DbFile::User, QStringLiteral("office_identity"), QString(), IdentityCopyVersion},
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
    // Asked with an empty column, only a whole-table entry matches; asked with a name, either kind
    // does. At version 4, web_posted (5) is left out whole, appointments is kept without its
    // row_version (5), and dbupdates keeps src_run (2).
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
        // Starts with no columns and takes only those the version had, in their declared order.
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
    // A quote inside the name is doubled, as SQL asks: a"b becomes "a""b".
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString indexName(const TableDecl& t, const QString& column)
{
    // ApplySchema creates the index under this name and declaredObjects looks for it under the
    // same one; a change here would make each existing index count as missing.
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

// The table whose new rows are the change notices, which may wake the stations that listen.
const QString NoticeTable = QStringLiteral("dbupdates");

std::vector<SchemaObjectName> declaredObjects(const Database& db, DbFile file)
{
    // Lists what the file should hold besides the plain tables: notice objects, indexes, whatever
    // the dialect keeps beside a table, version triggers and views. Some of these depend on the
    // engine, so the list is made for the open database and not once for all.
    const SchemaDialect& dialect = db.Dialect();
    const SchemaBuilder& s = DeclaredSchema();
    std::vector<SchemaObjectName> objects;
    if (file == DbFile::Main)
        for (SchemaObjectName& o : dialect.NoticeObjects(NoticeTable))
            objects.push_back(std::move(o));
    for (const auto& t : s.tables())
        if (t.file == file) {
            for (const auto& col : t.indexed)
                objects.push_back({QStringLiteral("index"), indexName(t, col)});
            for (SchemaObjectName& o : dialect.ObjectsBeside(t.name, t.columns))
                objects.push_back(std::move(o));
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

// Made again at every upgrade, so that the columns a later version declares change the version too.
void createVersionTriggers(Database& db, const SchemaBuilder& s, const VersionedDecl& v)
{
    // row_version is left out because the triggers write it themselves. update_mode is left out
    // because it only marks whether a row was received, so a write of that mark alone is no change
    // to the record.
    QStringList watched;
    for (const auto& t : s.tables())
        if (t.file == v.file && t.name == v.table)
            for (const auto& c : t.columns)
                if (c.name != RowVersionColumn && c.name != QLatin1String("update_mode"))
                    watched << c.name;
    db.Dialect().CreateVersionTriggers(db, v.table, RowVersionColumn, watched, addedTrigger(v.table), changedTrigger(v.table));
}

} // namespace

QStringList MissingSchemaObjects(Database& db, DbFile file)
{
    const QHash<QString, QString> have = objectsIn(db);
    QStringList missing;
    // An absent name gives an empty string, which equals no type, so it counts as missing. So does
    // a name held in any other state, such as "disabled trigger" or "sequence behind": the
    // comparison is exact, and ApplySchema then does not take the file for up to date.
    for (const SchemaObjectName& o : declaredObjects(db, file))
        if (have.value(o.name.toLower()) != o.type)
            missing << o.name;
    return missing;
}

QStringList DeclaredTriggers(Database& db, DbFile file)
{
    // Lower-case, like the keys objectsIn returns, so the two can be compared directly.
    QStringList triggers;
    for (const SchemaObjectName& o : declaredObjects(db, file))
        if (o.type == QLatin1String("trigger"))
            triggers << o.name.toLower();
    return triggers;
}

namespace {

// A trigger there, whether it fires or not, and a sequence whatever number it is at: what holds
// the name is of its kind.
bool sameKind(const QString& found, const QString& declared)
{
    return found == declared
           || (declared == QLatin1String("trigger") && (found == QLatin1String("disabled trigger") || found == QLatin1String("earlier trigger")))
           || (declared == QLatin1String("sequence") && found == QLatin1String("sequence behind"));
}

QString kindNamed(const QString& type)
{
    if (type == QLatin1String("trigger"))
        return QStringLiteral("το έναυσμα (trigger)");
    if (type == QLatin1String("index"))
        return QStringLiteral("το ευρετήριο (index)");
    if (type == QLatin1String("sequence"))
        return QStringLiteral("η ακολουθία (sequence)");
    if (type == QLatin1String("view"))
        return QStringLiteral("η προβολή (view)");
    // Any type not named above is spoken of as a table. Each phrase carries its own article, since
    // the Greek nouns differ in gender.
    return QStringLiteral("ο πίνακας");
}

} // namespace

QStringList DifferingSchemaObjects(Database& db, DbFile file)
{
    const QHash<QString, QString> have = objectsIn(db);
    const SchemaDialect& dialect = db.Dialect();
    // The declared list may give one name more than once; seen keeps the first, so that the user
    // reads each trouble a single time.
    QStringList named, seen;
    for (const SchemaObjectName& o : declaredObjects(db, file)) {
        const QString key = o.name.toLower();
        if (seen.contains(key))
            continue;
        seen << key;
        const auto found = have.constFind(key);
        const QString where = QStringLiteral("\"%1.%2\"").arg(db.Schema(), dialect.StoredName(o.name));
        // Only three states are reported: absent, disabled, and a sequence that has fallen behind.
        // A name held by an object of another kind passes here unmentioned, as MisusedSchemaName
        // reports that.
        if (found == have.constEnd())
            named << QStringLiteral("λείπει %1 %2").arg(kindNamed(o.type), where);
        else if (*found == QLatin1String("disabled trigger") && o.type == QLatin1String("trigger"))
            named << QStringLiteral("%1 %2 είναι απενεργοποιημένο").arg(kindNamed(o.type), where);
        else if (*found == QLatin1String("sequence behind") && o.type == QLatin1String("sequence"))
            named << QStringLiteral("%1 %2 δίνει αριθμούς που έχουν ήδη εγγραφές του πίνακά της").arg(kindNamed(o.type), where);
    }
    return named;
}

QString MisusedSchemaName(Database& db, DbFile file)
{
    const QHash<QString, QString> have = objectsIn(db);
    // Stops at the first clash and returns an empty string when there is none. A name that is
    // absent is no clash, nor is a disabled trigger, which sameKind accepts.
    for (const SchemaObjectName& o : declaredObjects(db, file)) {
        const auto found = have.constFind(o.name.toLower());
        if (found != have.constEnd() && !sameKind(*found, o.type))
            return QStringLiteral("%1 is a %2, not a %3").arg(o.name, *found, o.type);
    }
    return QString();
}

int ApplySchema(Database& db, DbFile file, bool force)
{
    // A file at the current version that lacks nothing needs nothing: the open stays a read, and
    // takes no write lock (a read-only share opens too).
    const auto upToDate = [&db, file](int version) {
        // A file of a later version also passes when it has all that this program declares, and is
        // then opened unchanged.
        return version >= SchemaVersion && MissingSchemaObjects(db, file).isEmpty();
    };
    if (!force && upToDate(schemaVersionOf(db)))
        return 0;
    const SchemaBuilder& s = DeclaredSchema();
    const SchemaDialect& dialect = db.Dialect();
    Transaction tr(db);
    // Read again under the write lock: another station may have upgraded the file since, and its
    // one-time steps must not run twice.
    const int from = schemaVersionOf(db);
    if (!force && upToDate(from)) {
        // Nothing has been written; the commit just ends the transaction and gives up the lock.
        tr.Commit();
        return 0;
    }
    // A newer program's objects and steps are not this one's to make again.
    if (from > SchemaVersion)
        throw NewerOffice(db.Path(), from, SchemaVersion);
    // Only an upgrade delivers rows and runs steps: at the current version the user's deletions stay.
    const bool upgrade = force || from < SchemaVersion;
    dialect.PrepareSchema(db);
    const QStringList tables = db.TableNames();
    for (const auto& t : s.tables()) {
        if (t.file != file)
            continue;
        bool exists = false;
        // Letter case is ignored, so a table stored as Clients is not created a second time as
        // clients.
        for (const auto& name : tables)
            exists = exists || name.compare(t.name, Qt::CaseInsensitive) == 0;
        if (!exists) {
            dialect.CreateTable(db, t.name, t.columns);
        } else {
            dialect.RenewTable(db, t.name, t.columns);
            // Read after RenewTable, so the comparison is with the table as that call left it.
            // Columns are only added here: one that the file has and the declaration lacks is not
            // touched by this loop.
            const QStringList have = db.FieldNames(t.name);
            for (const auto& c : t.columns) {
                bool found = false;
                for (const auto& h : have)
                    found = found || h.compare(c.name, Qt::CaseInsensitive) == 0;
                if (!found)
                    dialect.AddColumn(db, t.name, c);
            }
        }
        // Comes after the columns, since an index may be on one that was added just now. It is
        // asked for on existing tables too, which brings back an index that was lost.
        for (const auto& col : t.indexed)
            dialect.CreateIndex(db, indexName(t, col), t.name, col);
    }
    // Waits until all tables are complete: the triggers watch columns by name, including those
    // added above.
    for (const auto& v : s.versionedTables())
        if (v.file == file)
            createVersionTriggers(db, s, v);
    if (file == DbFile::Main)
        dialect.CreateNoticeTrigger(db, NoticeTable, QLatin1String(ChangeNoticeChannel));
    // Handed over together and in declared order, once the tables they select from are in place.
    std::vector<std::pair<QString, QString>> views;
    for (const auto& v : s.views())
        if (v.file == file)
            views.emplace_back(v.name, v.select);
    dialect.CreateViews(db, views);
    for (const auto& r : s.rows()) {
        if (r.file != file || !upgrade)
            continue;
        // A row is looked up by its key alone. One that is there stays as it is, even if its other
        // values were changed since; only an absent one is inserted.
        bool found = false;
        db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(db.Qualified(r.table), quoted(dialect.StoredName(r.keyColumn))),
                  {r.keyValue}, &found);
        if (found)
            continue;
        // Table and column names cannot be bound as parameters, so they go into the text quoted,
        // while the values are bound to the marks in the same order.
        QStringList cols, marks;
        for (const auto& c : r.columns) {
            cols << quoted(dialect.StoredName(c));
            marks << QStringLiteral("?");
        }
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(db.Qualified(r.table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   r.values);
    }
    // The steps come last, so they can count on the tables, columns and rows of the new version. A
    // file at 3 gets the steps of 4 and 5 but not of 3, and a new file, at 0, gets them all from 1
    // up. force makes no difference here: only the stored version decides.
    for (const auto& step : s.steps())
        if (step.file == file && from < step.version)
            step.run(db);
    // Stored in the same transaction as the changes, so a failure leaves the old version and the
    // next open tries the whole upgrade again.
    db.SetSchemaVersion(qMax(from, SchemaVersion));
    // True only for a file that had a version and was behind. A new file (0) and a repair at the
    // current version both return 0, while an upgrade from 4 returns 4, which is what the caller
    // logs.
    const bool stepped = from > 0 && from < SchemaVersion;
    // Running stations hear of it rather than meet it: this version's reload what they hold, an
    // older one is told that its program must be upgraded.
    if (stepped && file == DbFile::Main)
        WriteChangeNotice(db, ObjectKind::Schema, SchemaVersion, ChangeAction::Changed);
    tr.Commit();
    return stepped ? from : 0;
}

namespace {

// The file's declared plain text columns and views, in the schema the server names it by.
OwnText ownText(const SchemaDialect& dialect, DbFile file, const QString& schema)
{
    OwnText own{schema, {}, {}};
    // The type must be exactly SqlText; a column declared with anything added to it, such as a
    // collation, is not listed. Table and column names are given in the form the dialect stores.
    for (const auto& t : DeclaredSchema().tables())
        if (t.file == file)
            for (const auto& c : t.columns)
                if (c.type == SqlText)
                    own.columns.emplace_back(dialect.StoredName(t.name), dialect.StoredName(c.name));
    for (const auto& v : DeclaredSchema().views())
        if (v.file == file)
            own.views.emplace_back(v.name, v.select);
    return own;
}

} // namespace

void OrderOwnTextAsFiles(Database& db, DbFile file)
{
    const SchemaDialect& dialect = db.Dialect();
    std::vector<OwnText> alsoChecked;
    // The user's schema is upgraded after the main one, in a transaction of its own: what would
    // stop it stops the main one's too, before either changed.
    if (file == DbFile::Main)
        alsoChecked.push_back(ownText(dialect, DbFile::User, QStringLiteral("user")));
    dialect.OrderTextAsFiles(db, ownText(dialect, file, db.Schema()), alsoChecked);
}

void DropVersionTriggers(Database& db, DbFile file)
{
    // Takes away what createVersionTriggers made, using the same name helpers.
    // MissingSchemaObjects lists the triggers from then on, so the next ApplySchema makes them
    // again.
    for (const auto& v : DeclaredSchema().versionedTables())
        if (v.file == file)
            for (const QString& name : {addedTrigger(v.table), changedTrigger(v.table)})
                db.Dialect().DropTrigger(db, name, v.table);
}

void CreateDatabaseFile(const QString& path, DbFile file)
{
    // Built under a temporary name and renamed, so a failed setup leaves no half-made database.
    const QString temp = path + QStringLiteral(".new");
    // A setup that was cut short may have left its temporary file behind; the new one must start
    // from nothing.
    QFile::remove(temp);
    {
        // The inner block closes the database before the rename, since Windows does not let an
        // open file be renamed.
        auto db = Database::Create(temp);
        ApplySchema(*db, file);
    }
    // QFile::rename does not replace an existing file, so the old one has to go first. It goes
    // only after the new database is complete.
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        throw DatabaseError(14, QStringLiteral("can not create ") + path);
}

void CreateServerDatabase(const QString& address)
{
    // Both schemas whole or none: a setup or a move cut on the way leaves no office half made,
    // which a station could only take for a damaged one.
    int from = 0;
    Database::CreateServerSchemas(address, {QStringLiteral("main"), QStringLiteral("user")}, [&address, &from](Database& main) {
        // The version is carried out of the callback through from, for the log entry below. Only
        // the main schema's is kept; the user schema is applied second, over a connection attached
        // to main.
        from = ApplySchema(main, DbFile::Main);
        auto user = main.Attach(address, QStringLiteral("user"));
        ApplySchema(*user, DbFile::User);
    });
    // Only now: a step taken back with the schemas is no step of the office's.
    if (from > 0)
        LogSchemaStep(*Database::Open(address), from);
}

bool LogSchemaStep(Database& main, int from)
{
    const QString line = QStringLiteral("Orvalis %1: ο σταθμός %2 ενημέρωσε τη βάση του γραφείου από την έκδοση βάσης %3 στην %4.")
                             .arg(ProgramVersion(), ThisStation())
                             .arg(from)
                             .arg(SchemaVersion);
    // Written here first, so that a trace remains even when the server's log refuses the line.
    std::fprintf(stderr, "%s\n", qPrintable(line));
    try {
        // The upgrade is already committed by now, so a database error while logging is reported
        // as false and not passed on, which would make a finished upgrade look failed.
        return main.Dialect().WriteToLog(main, line);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "the schema step not logged: %s\n", qPrintable(e.message()));
        return false;
    }
}

void RewriteMonthNameDates(Database& db, const QString& table, const QStringList& columns)
{
    // rowid is selected first, so that each row can be updated without knowing the table's own
    // key. It shifts the rest by one: with two columns, row 0 is the rowid and the texts are at 1
    // and 2.
    const auto rs = db.OpenRecordset(QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns.join(u", "), db.Qualified(table)));
    for (const QVariantList& row : rs->rows()) {
        for (int i = 0; i < columns.size(); ++i) {
            const QString text = row.at(i + 1).toString();
            // Only a text with a letter in it can hold a month's name. 12/03/2001 has none and is
            // passed over, as is a Null, which reads as an empty text; the pattern covers Greek
            // letters as well as Latin.
            if (!text.contains(QRegularExpression(QStringLiteral("\\p{L}"))))
                continue;
            const QDate day = ParseMonthNameDate(text);
            // A text that has letters but does not parse as a date is left as it stands, so
            // nothing the user wrote is lost.
            if (day.isValid())
                db.Execute(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(db.Qualified(table), columns.at(i)),
                           {StoredDateText(day), row.at(0)});
        }
    }
}
