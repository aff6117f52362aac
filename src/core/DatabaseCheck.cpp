#include "core/DatabaseCheck.h"
#include "platform/Database.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <sqlite3.h>

namespace {

// Every file of the program has had these from its first version on (the upgrade of an old main
// file reads them); whatever else is missing, opening the file adds.
QStringList requiredTables(DbFile file)
{
    switch (file) {
    case DbFile::Main:
        return {QStringLiteral("users"), QStringLiteral("estates"), QStringLiteral("requests"),
                QStringLiteral("est_advertise"), QStringLiteral("req_advertise")};
    case DbFile::User:
        return {QStringLiteral("coworkers")};
    case DbFile::Appointments:
        return {QStringLiteral("appointments")};
    }
    return {};
}

QString pragma(Database& db, const char* name)
{
    const QString schema = QLatin1Char('"') + db.Schema().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return QStringLiteral("PRAGMA %1.%2").arg(schema, QLatin1String(name));
}

// The first declared table or column the file lacks. Opening a file of the current version adds
// nothing, so what it lacks would only show at first use, as the engine's "no such column".
// Tables and columns of the file's own beyond the declared ones are no fault.
QString missingDeclared(Database& db, DbFile file)
{
    QHash<QString, QSet<QString>> have;   // the file's columns by table, in lower case
    const auto rs = db.OpenRecordset(QStringLiteral("SELECT m.name, c.name FROM %1 AS m, pragma_table_info(m.name, ?) AS c "
                                                    "WHERE m.type = 'table'")
                                         .arg(db.Qualified(QStringLiteral("sqlite_master"))),
                                     {db.Schema()});
    for (const QVariantList& row : rs->rows())
        have[row.at(0).toString().toLower()].insert(row.at(1).toString().toLower());
    for (const TableDecl& t : DeclaredSchema().tables()) {
        if (t.file != file)
            continue;
        const auto table = have.constFind(t.name.toLower());
        if (table == have.constEnd())
            return QStringLiteral("no table %1").arg(t.name);
        for (const ColumnDecl& c : t.columns)
            if (!table->contains(c.name.toLower()))
                return QStringLiteral("no column %1.%2").arg(t.name, c.name);
    }
    return QString();
}

} // namespace

QString ProgramDatabaseFault(Database& db, DbFile file, DatabaseCheck depth)
{
    try {
        const QStringList tables = db.TableNames();
        for (const QString& required : requiredTables(file)) {
            if (!tables.contains(required, Qt::CaseInsensitive))
                return QStringLiteral("no table %1").arg(required);
        }
        const qint64 version = db.Scalar(pragma(db, "user_version")).toLongLong();
        if (version < 0 || version > SchemaVersion)
            return QStringLiteral("schema version %1 outside 0..%2").arg(version).arg(SchemaVersion);
        // An older file is brought up to date when it is opened; a current one must be whole.
        if (version == SchemaVersion) {
            const QString missing = missingDeclared(db, file);
            if (!missing.isEmpty())
                return missing;
        }
        if (depth == DatabaseCheck::Full) {
            const QString verdict = db.Scalar(pragma(db, "quick_check")).toString();
            if (verdict != QStringLiteral("ok"))
                return QStringLiteral("quick_check: ") + verdict;
        }
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

void RequireProgramDatabase(Database& db, DbFile file, DatabaseCheck depth)
{
    const QString fault = ProgramDatabaseFault(db, file, depth);
    if (!fault.isEmpty())
        throw DatabaseError(SQLITE_NOTADB, QStringLiteral("not a database of the program (%1): %2").arg(fault, db.Path()));
}
