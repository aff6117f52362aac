/*
 * Turns schema requests into SQLite statements and runs them on the Database passed in, keeping no
 * state of its own. Where the files need nothing beside the table, the method does nothing or
 * returns an empty list. Objects are created under their file's qualified name, so an attached
 * file gets its own.
 */
#include "platform/engines/FileDialect.h"
#include "platform/engines/Database.h"

QString FileDialect::StoredName(const QString& name) const
{
    return name;
}

void FileDialect::PrepareSchema(Database&) const
{
    // Every connection registers the collation and functions itself.
}

void FileDialect::CreateTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const
{
    QStringList cols;
    for (const auto& c : columns)
        cols << quoted(c.name) + QLatin1Char(' ') + c.type;
    // Without IF NOT EXISTS, a table already there makes the engine refuse the statement.
    db.Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.Qualified(table), cols.join(QStringLiteral(", "))));
}

void FileDialect::RenewTable(Database&, const QString&, const std::vector<ColumnDecl>&) const
{
    // AUTOINCREMENT is part of the table itself.
}

void FileDialect::AddColumn(Database& db, const QString& table, const ColumnDecl& column) const
{
    // The engine refuses some declarations here that CREATE TABLE accepts, such as PRIMARY KEY.
    db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(db.Qualified(table), quoted(column.name), addableType(column.type)));
}

void FileDialect::CreateIndex(Database& db, const QString& index, const QString& table, const QString& column) const
{
    // SQLite takes the schema on the index name only; the table after ON must stand bare.
    db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(db.Qualified(index), quoted(table), quoted(column)));
}

void FileDialect::CreateViews(Database& db, const std::vector<std::pair<QString, QString>>& views) const
{
    // An existing view stays as it is, even if its select differs.
    for (const auto& [name, select] : views)
        db.Execute(QStringLiteral("CREATE VIEW IF NOT EXISTS %1 AS %2").arg(db.Qualified(name), select));
}

void FileDialect::CreateVersionTriggers(Database& db, const QString& table, const QString& column, const QStringList& watched,
                                        const QString& added, const QString& changed) const
{
    QStringList cols;
    for (const QString& w : watched)
        cols << quoted(w);
    // The engine has no BEFORE trigger that sets NEW: the row is written again after it is stored.
    const QString body = QStringLiteral(" ON %1 BEGIN UPDATE %1 SET %2 = random() WHERE rowid = NEW.rowid; END")
                             .arg(quoted(table), quoted(column));
    const QString addedName = db.Qualified(added);
    const QString changedName = db.Qualified(changed);
    // Dropped first, so a changed watched list takes effect. FileEngine compiles only the first
    // statement of a text, hence separate calls.
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + addedName);
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + changedName);
    db.Execute(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT").arg(addedName) + body);
    // Watched A and B fire on updates naming either; an empty list would be a syntax error.
    db.Execute(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2").arg(changedName, cols.join(QLatin1Char(','))) + body);
}

void FileDialect::DropTrigger(Database& db, const QString& trigger, const QString&) const
{
    // Trigger names are unique within a file, so the table is not needed.
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + db.Qualified(trigger));
}

void FileDialect::CreateNoticeTrigger(Database&, const QString&, const QString&) const
{
}

std::vector<SchemaObjectName> FileDialect::ObjectsBeside(const QString&, const std::vector<ColumnDecl>&) const
{
    return {};
}

std::vector<SchemaObjectName> FileDialect::NoticeObjects(const QString&) const
{
    return {};
}
