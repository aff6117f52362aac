#include "core/DatabaseCheck.h"
#include "platform/Database.h"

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
