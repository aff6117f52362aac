#include "support/TestFolder.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/OfficeIdentity.h"
#include "core/SystemHelpers.h"
#include "platform/engines/Database.h"
#include "support/ServerCluster.h"

#include <QFile>

namespace {
bool copyFresh = false;

// The three files as the setup makes them, built at the first use.
QString freshFile(const QString& name, DbFile kind)
{
    static QTemporaryDir made;
    const QString path = made.filePath(name);
    if (!QFile::exists(path))
        CreateDatabaseFile(path, kind);
    return path;
}

void createDatabase(const QString& path, DbFile kind)
{
    if (!copyFresh) {
        CreateDatabaseFile(path, kind);
        return;
    }
    const QString name = kind == DbFile::Main ? QStringLiteral("Orvalis.MDB") : kind == DbFile::User ? QStringLiteral("User.MDB")
                                                                                                      : QStringLiteral("Apprem.MDB");
    QFile::remove(path);
    if (!QFile::copy(freshFile(name, kind), path))
        throw DatabaseError(14, QStringLiteral("can not create ") + path);
    if (kind == DbFile::Main)
        SetOfficeIdentity(*Database::Open(path), NewUID());
}
} // namespace

void TestFolder::CopyFreshDatabases(bool on)
{
    copyFresh = on;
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
            createDatabase(file(QStringLiteral("Orvalis.MDB")), DbFile::Main);
            createDatabase(file(QStringLiteral("User.MDB")), DbFile::User);
        }
        createDatabase(file(QStringLiteral("Apprem.MDB")), DbFile::Appointments);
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
