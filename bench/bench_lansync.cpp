// The LAN copy: replaying a journal of 10,000 rows (5,000 clients, 5,000 estates that name them)
// into empty office files, and copying the office files back over the laptop's. Each is measured
// against its floor, alternating, over several runs after one of each, and the medians of wall time
// compared (the work is the disk's as much as the CPU's). Budgets: the replay 10 x its floor, the
// copy-back 20 x; exits 1 when one is missed or the copy-back fails.
//   replay floor: the same rows read from the laptop and written to the office in one transaction.
//   copy-back floor: a plain copy of the two office files, each flushed to the disk with its folder,
//   as the program's copies are before it swaps them in.

#include "BenchRuns.h"
#include "core/Databases.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "lansync/CopyBack.h"
#include "lansync/LanReplay.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Clients = 5000, Estates = 5000, Runs = 5;
constexpr double ReplayBudget = 10.0, CopyBudget = 20.0;

void exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Every row of `table` in the laptop's file inserted into the office's, through prepared statements.
void copyRows(sqlite3* from, sqlite3* to, const char* table, const char* idColumn)
{
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(from, QByteArray("SELECT * FROM ").append(table).constData(), -1, &read, nullptr);
    const int columns = sqlite3_column_count(read);
    QByteArray names, marks;
    for (int c = 0; c < columns; ++c) {
        if (qstrcmp(sqlite3_column_name(read, c), idColumn) == 0)
            continue;
        names += QByteArray(names.isEmpty() ? "" : ",") + sqlite3_column_name(read, c);
        marks += marks.isEmpty() ? "?" : ",?";
    }
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(to, "INSERT INTO " + QByteArray(table) + " (" + names + ") VALUES (" + marks + ")", -1, &write, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0, p = 1; c < columns; ++c)
            if (qstrcmp(sqlite3_column_name(read, c), idColumn) != 0)
                sqlite3_bind_value(write, p++, sqlite3_column_value(read, c));
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_finalize(write);
    sqlite3_finalize(read);
}

void syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder laptop;
    QTemporaryDir officeDir, emptyDir, scratchDir;
    settings().LanDBFolder = officeDir.path();
    const QString office = officeDir.path() + QStringLiteral("/");
    const QString empty = emptyDir.path() + QStringLiteral("/");
    for (const QString& dir : {office, empty})
        QDir().mkpath(PhotosFolderOf(dir));
    CreateDatabaseFile(empty + QStringLiteral("Orvalis.MDB"), DbFile::Main);
    CreateDatabaseFile(empty + QStringLiteral("User.MDB"), DbFile::User);

    {
        Transaction tr(*dbMain);
        for (int i = 0; i < Clients; ++i) {
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname, cl_firstname, cl_phone1, cl_city, "
                                           "isseller, last_update) VALUES (?, ?, 'Γιώργος', '2101234567', 'Αθήνα', 1, 2401011200)"),
                            {NewUID(), QStringLiteral("Πελάτης %1").arg(i)});
            dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, "
                                           "obj_order) SELECT cl_id, cl_uid, 1, 8, 1, 2401011200, cl_id FROM clients WHERE cl_id=?"),
                            {dbMain->LastInsertId()});
        }
        for (int i = 0; i < Estates; ++i) {
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code, est_ownerid, est_sm, est_address, est_scopeprice, "
                                           "last_update) VALUES (?, ?, ?, 80, 'Οδός 1', 150000, 2401011200)"),
                            {NewUID(), QStringLiteral("Κ%1").arg(i), 1 + i % Clients});
            dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, "
                                           "obj_order) SELECT est_id, est_uid, 2, 12, 1, 2401011200, ? FROM estates WHERE est_id=?"),
                            {Clients + i, dbMain->LastInsertId()});
        }
        dbMain->Execute(QStringLiteral("CREATE TABLE bench_journal AS SELECT * FROM lan_sync"));
        tr.Commit();
    }

    auto freshOffice = [&] {
        for (const QString& name : {QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB")}) {
            QFile::remove(office + name);
            QFile::copy(empty + name, office + name);
        }
    };
    std::vector<double> replay, replayFloor;
    // The first pair only warms up.
    for (int run = -1; run < Runs; ++run) {
        freshOffice();
        dbMain->Execute(QStringLiteral("DELETE FROM lan_sync"));
        dbMain->Execute(QStringLiteral("INSERT INTO lan_sync SELECT * FROM bench_journal"));
        {
            auto officeMain = Database::Open(office + QStringLiteral("Orvalis.MDB"));
            auto officeUser = officeMain->Attach(office + QStringLiteral("User.MDB"), QStringLiteral("user"));
            LanReplay r(*dbMain, *dbUser, *officeMain, *officeUser, PhotosFolderOf(settings().DBFolder), PhotosFolderOf(settings().LanDBFolder));
            const double ms = Millis([&] { r.Run(); });
            if (run >= 0)
                replay.push_back(ms);
        }
        freshOffice();
        {
            auto officeMain = Database::Open(office + QStringLiteral("Orvalis.MDB"));
            const double ms = Millis([&] {
                exec(officeMain->handle(), "BEGIN IMMEDIATE");
                copyRows(dbMain->handle(), officeMain->handle(), "clients", "cl_id");
                copyRows(dbMain->handle(), officeMain->handle(), "estates", "est_id");
                exec(officeMain->handle(), "COMMIT");
            });
            if (run >= 0)
                replayFloor.push_back(ms);
        }
    }
    bool ok = ReportAgainstFloor("replay 10,000 rows", Median(replay), Median(replayFloor), ReplayBudget);

    // The office now holds the rows of the last run; the laptop's files are closed for the copy.
    laptop.closeDatabases();
    std::vector<double> copyBack, copyFloor;
    bool copied = true;
    // The first pair only warms up.
    for (int run = -1; run < Runs; ++run) {
        CopyBack copy(settings().LanDBFolder, settings().DBFolder);
        const double program = Millis([&] {
            if (!copy.CopyMainDatabase()) {
                std::printf("copy-back failed: %s\n", qPrintable(copy.Error()));
                copied = false;
            }
        });
        // The program's copies are on the disk before it swaps them in: so are the floor's.
        const double floor = Millis([&] {
            for (const QString& name : {QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB")}) {
                QFile::remove(scratchDir.filePath(name));
                QFile::copy(office + name, scratchDir.filePath(name));
                syncPath(scratchDir.filePath(name), O_RDWR);
            }
            syncPath(scratchDir.path(), O_RDONLY | O_DIRECTORY);
        });
        if (run >= 0) {
            copyBack.push_back(program);
            copyFloor.push_back(floor);
        }
    }
    ok &= ReportAgainstFloor("copy-back", Median(copyBack), Median(copyFloor), CopyBudget);
    return ok && copied ? 0 : 1;
}
