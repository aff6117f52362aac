#include "BackupFixture.h"
#include "core/Databases.h"
#include "platform/engines/Database.h"
#include "platform/engines/SqlFunctions.h"
#include "support/FileBytes.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QTest>

#include <mutex>
#include <sqlite3.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
const QDateTime T0(QDate(2024, 3, 4), QTime(10, 0, 0));

qint64 scalar(const QString& path, const QString& sql)
{
    return Database::OpenReadOnly(path)->Scalar(sql).toLongLong();
}
} // namespace

// How a backup copies the live databases while stations save: what the stations wait for, and that
// each copy is still the files' bytes at one moment.
class tst_BackupCopy : public BackupFixture
{
    Q_OBJECT

private slots:
    void init()
    {
        folder.emplace();
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c1', 'Παπαδόπουλος')"_s);
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('w1', 'Συνεργάτης')"_s);
    }
    void cleanup() { folder.reset(); }

    // The stations wait for the copy alone: a save while the files are copied is turned away at once
    // (it would wait), and saves while each copy is checked and packed go through at once; none of
    // them is in the backup.
    void checkedOutsideTheLock()
    {
        std::mutex mutex;
        std::vector<int> whileHeld, whileChecking;
        // One save at a time: the copies are checked side by side, and saves of their own would wait for one another.
        const auto save = [&](std::vector<int>& into) {
            std::lock_guard lock(mutex);
            sqlite3* db = nullptr;
            int rc = sqlite3_open_v2(QFile::encodeName(folder->file(u"Orvalis.MDB"_s)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK) {
                registerSqlFunctions(db);
                sqlite3_busy_timeout(db, 0);
                rc = sqlite3_exec(db, "INSERT INTO clients (cl_uid, cl_lastname) VALUES (hex(randomblob(8)), 'κατά τον έλεγχο')", nullptr,
                                  nullptr, nullptr);
            }
            sqlite3_close(db);
            into.push_back(rc);
        };
        const BackupResult r = take(T0, [&](BackupOptions& o) {
            o.packFrom = 0;
            o.whileHeld = [&] { save(whileHeld); };
            o.whileChecking = [&] { save(whileChecking); };
        });
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(whileHeld, std::vector<int>{SQLITE_BUSY});
        QCOMPARE(whileChecking, std::vector<int>(3, SQLITE_OK));
        QCOMPARE(scalar(folder->file(u"Orvalis.MDB"_s), u"SELECT count(*) FROM clients WHERE cl_lastname = 'κατά τον έλεγχο'"_s), 3);
        const BackupEntry e = ListBackups(backups()).front();
        QCOMPARE(e.manifest.clients, 1);
        QCOMPARE(scalar(readBack(e, u"main"_s), u"SELECT count(*) FROM clients"_s), 1);
    }

    // The bulk of a copy is made before the lock, each of its blocks hashed as written: what stations
    // change after that (a file grown, its pages rewritten, one page among unchanged ones, the file
    // shrunk) is mended under the lock, so each copy is the file's bytes at that moment exactly. The
    // file (about 2 MB) spans several of the pieces read at a time under the lock.
    void changesDuringTheCopyAheadMended_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("grown") << u"grown"_s;
        QTest::newRow("rewritten") << u"rewritten"_s;
        QTest::newRow("one page") << u"one page"_s;
        QTest::newRow("shrunk") << u"shrunk"_s;
    }
    void changesDuringTheCopyAheadMended()
    {
        QFETCH(QString, change);
        {
            Transaction tr(*dbMain);
            for (int i = 0; i < 4000; ++i)
                dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_notes) VALUES (?, 'Αρχικός', ?)"_s,
                                {u"a%1"_s.arg(i), QString(200, QChar(u'α' + i % 20))});
            tr.Commit();
        }
        const BackupResult r = take(T0, [&](BackupOptions& o) {
            o.aheadCopied = [&] {
                if (change == u"grown"_s)
                    dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_notes) SELECT 'b' || cl_uid, 'Νέος', cl_notes FROM clients"_s);
                else if (change == u"rewritten"_s)
                    dbMain->Execute(u"UPDATE clients SET cl_notes = upper(cl_notes), cl_lastname = 'Αλλαγμένος'"_s);
                else if (change == u"one page"_s)
                    dbMain->Execute(u"UPDATE clients SET cl_lastname = 'Αλλαγμένος' WHERE cl_uid = 'a3000'"_s);
                else
                    dbMain->Execute(u"DELETE FROM clients WHERE cl_uid LIKE 'a%'"_s), dbMain->Execute(u"VACUUM"_s);
                dbUser->Execute(u"UPDATE coworkers SET co_lname = 'Αλλαγμένος'"_s);
            };
        });
        QVERIFY2(r.ok, qPrintable(r.error));
        const BackupEntry e = ListBackups(backups()).front();
        QCOMPARE(FileBytes(readBack(e, u"main"_s)), FileBytes(folder->file(u"Orvalis.MDB"_s)));
        QCOMPARE(FileBytes(readBack(e, u"user"_s)), FileBytes(folder->file(u"User.MDB"_s)));
        QCOMPARE(e.manifest.clients, scalar(folder->file(u"Orvalis.MDB"_s), u"SELECT count(*) FROM clients"_s));
    }
};

QTEST_GUILESS_MAIN(tst_BackupCopy)
#include "tst_backupcopy.moc"
