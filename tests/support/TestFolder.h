#pragma once
// A temporary program folder with fresh databases built from the real schema. The program's
// globals point into it for the life of the fixture.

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

private:
    QTemporaryDir m_dir;
};
