#pragma once
// A PostgreSQL cluster of the test program's own, in a temporary folder, reached on a unix socket
// there: never the machine's own server. Started at first use, by an unprivileged user when the
// tests run as root, and gone with the test program (the server follows its parent's end).
//
// ORVALIS_TEST_SERVER=1 in the environment runs the program's record tests against it: TestFolder
// then makes each fixture's office a fresh database on the cluster instead of files.

#include <QByteArray>
#include <QString>

class Database;

// A trigger that makes a write fail, in the dialect of the database's engine: `timing` as
// "BEFORE DELETE ON users", `condition` (may be empty) as "NEW.field_id = 3".
void CreateRefusingTrigger(Database& db, const QString& name, const QString& timing, const QString& condition = {});
// Drops such a trigger of `table` again.
void DropRefusingTrigger(Database& db, const QString& name, const QString& table);

class ServerCluster
{
public:
    // Whether the tests of this run store their records on the server.
    static bool Selected();
    // The cluster of this test program, started at the first call; raises std::runtime_error when
    // it can not start.
    static ServerCluster& Shared();

    // An address of a database of the cluster.
    QString address(const QString& database) const;
    // A fresh, empty database; its address.
    QString emptyDatabase();
    // A fresh database with the program's whole schema, as the setup step makes it; its address.
    QString officeDatabase();
    // A fresh database holding what the database at `address` holds (a fixture made once, copied
    // for each case); nobody may be connected to that one. Its address.
    QString copyOf(const QString& address);
    // Drops a database made here; its connections are ended first.
    void drop(const QString& address);
    // Stops and starts the server, its databases kept (a restart while stations work). With a
    // file-size limit the server can write no file past it, as on a full disk, until the next restart.
    void restart(qint64 fileSizeLimit = 0);
    // Stops the server: its fast shutdown, or, immediately, as `pg_ctl -m immediate` does (no
    // session told, the next start recovers); start() brings it back with its databases.
    void stop(bool immediately = false);
    void start();
    // The folder of the server's socket: a test's proxy connects there.
    QString socketFolder() const;
    // What the server wrote to its log so far.
    QByteArray serverLog() const;
    // A role that logs in with a password only (a superuser of the cluster), or its new password.
    void setPasswordRole(const QString& role, const QString& password);

    // Restarts the server with TLS on, its certificate and key as given (PEM files, copied), and
    // listening on the loopback's "localhost" too; the port it listens on.
    int listenWithTls(const QString& certificate, const QString& key);

    ~ServerCluster();

private:
    ServerCluster();
    struct Private;
    Private* d;
};
