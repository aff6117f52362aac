#include "core/DatabaseCheck.h"
#include "platform/Database.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <sqlite3.h>

namespace {

QString pragma(Database& db, const char* name)
{
    const QString schema = QLatin1Char('"') + db.Schema().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return QStringLiteral("PRAGMA %1.%2").arg(schema, QLatin1String(name));
}

// The first table or column that a file of its version has always held and this one lacks. What
// the file's version did not have yet, opening the file adds; what it had and lost would only
// show at first use, as the engine's "no such column", or be "upgraded" into an empty table.
// Tables and columns of the file's own beyond the declared ones are no fault.
QString missingDeclared(Database& db, DbFile file, int version)
{
    QHash<QString, QSet<QString>> have;   // the file's columns by table, in lower case
    const QHash<QString, QStringList> columns = db.TableColumns();
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        have.insert(it.key(), QSet<QString>(it->cbegin(), it->cend()));
    for (const TableDecl& t : TablesAtVersion(file, version)) {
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
        const qint64 version = db.SchemaVersion();
        if (version < 0 || version > SchemaVersion)
            return QStringLiteral("schema version %1 outside 0..%2").arg(version).arg(SchemaVersion);
        QString fault = missingDeclared(db, file, int(version));
        if (fault.isEmpty())
            fault = MisusedSchemaName(db, file);
        if (!fault.isEmpty())
            return fault;
        // The quick check leaves out whether each index holds its table's rows: a copy with an index
        // out of step would answer wrong lookups from the day it is in place.
        // A server keeps its own pages whole; the check is of the files' pages.
        if (depth == DatabaseCheck::Full && !db.IsServer()) {
            const QString verdict = db.Scalar(pragma(db, "integrity_check")).toString();
            if (verdict != QStringLiteral("ok"))
                return QStringLiteral("integrity_check: ") + verdict;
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
