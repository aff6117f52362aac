#include "core/Schema.h"
#include "platform/Database.h"
#include "platform/Dates.h"

#include <QFile>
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

namespace {

QString quoted(const QString& id)
{
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString createTableSql(const Database& db, const TableDecl& t)
{
    QStringList cols;
    for (const auto& c : t.columns)
        cols << quoted(c.name) + QLatin1Char(' ') + c.type;
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(db.Qualified(t.name), cols.join(QStringLiteral(", ")));
}

// ALTER TABLE can not add a primary key; a column added later is plain.
QString addableType(const QString& type)
{
    QString t = type;
    t.remove(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("NOT NULL"), Qt::CaseInsensitive);
    return t.simplified();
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
    const QString table = quoted(v.table);
    const QString body = QStringLiteral(" ON %1 BEGIN UPDATE %1 SET %2 = random() WHERE rowid = NEW.rowid; END")
                             .arg(table, quoted(RowVersionColumn));
    const QString added = db.Qualified(v.table + QStringLiteral("_row_version_added"));
    const QString changed = db.Qualified(v.table + QStringLiteral("_row_version_changed"));
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + added);
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + changed);
    db.Execute(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT").arg(added) + body);
    db.Execute(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2").arg(changed, watched.join(QLatin1Char(','))) + body);
}

} // namespace

void ApplySchema(Database& db, DbFile file, bool force)
{
    // A file at the current version needs nothing: the open stays a read.
    const int from = db.Scalar(QStringLiteral("PRAGMA %1.user_version").arg(quoted(db.Schema()))).toInt();
    if (!force && from >= SchemaVersion)
        return;
    const SchemaBuilder& s = DeclaredSchema();
    Transaction tr(db);
    const QStringList tables = db.TableNames();
    for (const auto& t : s.tables()) {
        if (t.file != file)
            continue;
        bool exists = false;
        for (const auto& name : tables)
            exists = exists || name.compare(t.name, Qt::CaseInsensitive) == 0;
        if (!exists) {
            db.Execute(createTableSql(db, t));
        } else {
            const QStringList have = db.FieldNames(t.name);
            for (const auto& c : t.columns) {
                bool found = false;
                for (const auto& h : have)
                    found = found || h.compare(c.name, Qt::CaseInsensitive) == 0;
                if (!found)
                    db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                   .arg(db.Qualified(t.name), quoted(c.name), addableType(c.type)));
            }
        }
        for (const auto& col : t.indexed)
            db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                           .arg(db.Qualified(QStringLiteral("ix_%1_%2").arg(t.name, col)), quoted(t.name), quoted(col)));
    }
    for (const auto& v : s.versionedTables())
        if (v.file == file)
            createVersionTriggers(db, s, v);
    for (const auto& v : s.views()) {
        if (v.file == file)
            db.Execute(QStringLiteral("CREATE VIEW IF NOT EXISTS %1 AS %2").arg(db.Qualified(v.name), v.select));
    }
    for (const auto& r : s.rows()) {
        if (r.file != file)
            continue;
        bool found = false;
        db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(db.Qualified(r.table), quoted(r.keyColumn)),
                  {r.keyValue}, &found);
        if (found)
            continue;
        QStringList cols, marks;
        for (const auto& c : r.columns) {
            cols << quoted(c);
            marks << QStringLiteral("?");
        }
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(db.Qualified(r.table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   r.values);
    }
    for (const auto& step : s.steps())
        if (step.file == file && from < step.version)
            step.run(db);
    db.Execute(QStringLiteral("PRAGMA %1.user_version = %2").arg(quoted(db.Schema())).arg(qMax(from, SchemaVersion)));
    tr.Commit();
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
