#include "support/TestFolder.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "support/ServerCluster.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool copyMadeDatabases = false;

// The database file of that name as the schema makes it, made the first time it is asked for.
QString madeOfficeDatabase(const QString& name, DbFile kind)
{
    static QTemporaryDir made;
    const QString path = made.filePath(name);
    if (!QFileInfo::exists(path))
        CreateDatabaseFile(path, kind);
    return path;
}

void createOfficeDatabase(const QString& path, DbFile kind)
{
    if (!copyMadeDatabases) {
        CreateDatabaseFile(path, kind);
        return;
    }
    QFile::remove(path);
    if (!QFile::copy(madeOfficeDatabase(QFileInfo(path).fileName(), kind), path))
        throw DatabaseError(14, QStringLiteral("can not create ") + path);
}

} // namespace

void TestFolder::CopyMadeDatabases()
{
    copyMadeDatabases = true;
}

TestFolder::TestFolder(bool createDatabases)
{
    SetAppFolder(path());
    SetAppExeName(QStringLiteral("Orvalis"));
    settings().DBFolder = m_dir.path();
    settings().DBUnavailable = false;
    if (createDatabases && ServerCluster::Selected()) {
        m_address = ServerCluster::Shared().officeDatabase();
        settings().DBFolder = m_address;
    }
    if (createDatabases) {
        if (m_address.isEmpty()) {
            createOfficeDatabase(file(QStringLiteral("Orvalis.MDB")), DbFile::Main);
            createOfficeDatabase(file(QStringLiteral("User.MDB")), DbFile::User);
        }
        createOfficeDatabase(file(QStringLiteral("Apprem.MDB")), DbFile::Appointments);
        openDatabases();
    }
}

TestFolder::~TestFolder()
{
    closeDatabases();
    dbAppointments.reset();
    SetAppFolder(QString());
    if (!m_address.isEmpty())
        ServerCluster::Shared().drop(m_address);
}

QString TestFolder::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

void TestFolder::openDatabases()
{
    if (!m_address.isEmpty())
        OpenDatabasePair(m_address, m_address);
    else
        OpenDatabasePair(file(QStringLiteral("Orvalis.MDB")), file(QStringLiteral("User.MDB")));
    dbAppointments = Database::Open(file(QStringLiteral("Apprem.MDB")));
}

void TestFolder::closeDatabases()
{
    CloseDatabases();
}
