#include "support/TestFolder.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Databases.h"
#include "core/Settings.h"

TestFolder::TestFolder(bool createDatabases)
{
    SetAppFolder(path());
    SetAppExeName(QStringLiteral("Orvalis"));
    DBFolder = m_dir.path();
    DBUnavailable = false;
    if (createDatabases) {
        CreateDatabaseFile(file(QStringLiteral("Orvalis.MDB")), DbFile::Main);
        CreateDatabaseFile(file(QStringLiteral("User.MDB")), DbFile::User);
        CreateDatabaseFile(file(QStringLiteral("Apprem.MDB")), DbFile::Appointments);
        openDatabases();
    }
}

TestFolder::~TestFolder()
{
    closeDatabases();
    dbAppointments.reset();
    SetAppFolder(QString());
}

QString TestFolder::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

void TestFolder::openDatabases()
{
    OpenDatabasePair(file(QStringLiteral("Orvalis.MDB")), file(QStringLiteral("User.MDB")));
    dbAppointments = Database::Open(file(QStringLiteral("Apprem.MDB")));
}

void TestFolder::closeDatabases()
{
    CloseDatabases();
}
