#pragma once
// A temporary program folder with fresh databases built from the real schema. The program's
// globals point into it for the life of the fixture. With ORVALIS_TEST_SERVER=1 the office's two
// databases are a fresh database of the test server instead (support/ServerCluster.h), and the
// database folder setting holds its address; the appointments stay in the folder, as a station's.

#include <QString>
#include <QTemporaryDir>

class TestFolder
{
public:
    // createDatabases: the three files from the declared schema, opened as dbMain, dbUser, dbAppointments.
    explicit TestFolder(bool createDatabases = true);
    ~TestFolder();
    QString path() const;            // ends in "/"
    QString file(const QString& name) const { return path() + name; }
    void openDatabases();            // (re)opens the three handles
    void closeDatabases();
    // The office's address on the test server; empty when the office is files.
    QString serverAddress() const { return m_address; }
    // From now on in this process the database files are built once and each later folder gets copies,
    // each main file with an identity of its own, as a fresh office has: for tests that make many
    // folders and test neither the setup nor its writes reaching the disk. The schema is read when the
    // first copy is made: a test that changes it afterwards must not turn this on.
    static void CopyFreshDatabases(bool on);

private:
    QTemporaryDir m_dir;
    QString m_address;
};
