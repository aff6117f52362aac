#include "support/TestFolder.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "support/ServerCluster.h"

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
            CreateDatabaseFile(file(QStringLiteral("Orvalis.MDB")), DbFile::Main);
            CreateDatabaseFile(file(QStringLiteral("User.MDB")), DbFile::User);
        }
        CreateDatabaseFile(file(QStringLiteral("Apprem.MDB")), DbFile::Appointments);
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
