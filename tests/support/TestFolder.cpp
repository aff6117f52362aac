/*
 * Points the program's folder and settings at a temporary folder, gives it fresh databases and
 * opens them, then takes it all down again. A non-empty m_address marks an office on the test
 * server: opening and teardown both go by it. The appointments are a file in the folder either
 * way.
 */
#include "support/TestFolder.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "platform/engines/Database.h"
#include "support/ServerCluster.h"

#include <QFile>

// The first call for a kind builds its file in a folder kept until the process ends; later calls
// copy that file. QFile::copy does not overwrite, so a path that already exists ends the program
// through qFatal.
void CopyFreshDatabase(const QString& path, DbFile kind)
{
    static QTemporaryDir made;
    const QString name = made.path() + QStringLiteral("/%1.MDB").arg(int(kind));
    if (!QFile::exists(name))
        CreateDatabaseFile(name, kind);
    if (!QFile::copy(name, path))
        qFatal("can not copy a fresh database to %s", qPrintable(path));
    // Every office made has an identity of its own, which copies of one file would share.
    if (kind == DbFile::Main)
        SetOfficeIdentity(*Database::Open(path), NewUID());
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
            CopyFreshDatabase(file(QStringLiteral("Orvalis.MDB")), DbFile::Main);
            CopyFreshDatabase(file(QStringLiteral("User.MDB")), DbFile::User);
            // The copy beside the main file that the office's first start would give it.
            DatabasePair pair(file(QStringLiteral("Orvalis.MDB")), file(QStringLiteral("User.MDB")));
            KeepIdentityCopy(*pair.main, *pair.user);
        }
        CopyFreshDatabase(file(QStringLiteral("Apprem.MDB")), DbFile::Appointments);
        openDatabases();
    }
}

TestFolder::~TestFolder()
{
    // The handles are let go first: the server's database is dropped below, and m_dir removes the
    // files once this body has run.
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
