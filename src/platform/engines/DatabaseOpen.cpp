// Which engine a database opens on: a server's address on the office server's, anything else on
// the files'. Kept apart from Database.cpp so that the interface's own file knows no engine by name.

#include "platform/engines/Database.h"
#include "platform/engines/FileEngine.h"
#include "platform/engines/ServerEngine.h"

#include <sqlite3.h>
#include <QFileInfo>

std::unique_ptr<Database> Database::Open(const QString& path, int busyTimeoutMs)
{
    if (IsServerAddress(path))
        return ServerEngine::open(path, busyTimeoutMs);
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    FileEngine::requirePlainCompanions(path);
    return FileEngine::open(path, SQLITE_OPEN_READWRITE, busyTimeoutMs);
}

std::unique_ptr<Database> Database::OpenReadOnly(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    return FileEngine::open(path, SQLITE_OPEN_READONLY, 10000);
}

std::unique_ptr<Database> Database::Create(const QString& path)
{
    return FileEngine::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 10000);
}

void Database::CreateServerSchema(const QString& address, const QString& schema)
{
    ServerEngine::CreateSchema(address, schema);
}

void Database::CreateServerSchemas(const QString& address, const QStringList& schemas,
                                   const std::function<void(Database& first)>& within)
{
    ServerEngine::CreateSchemas(address, schemas, within);
}

QString Database::DisplayAddress(const QString& address)
{
    return server::DisplayAddress(address);
}

void Database::SetServerReplyMargin(int ms)
{
    server::SetReplyMargin(ms);
}
