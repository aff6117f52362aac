#include "backup/Backup.h"
#include "backup/BackupCommand.h"
#include "backup/BackupRecheck.h"
#include "backup/BackupRestore.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "core/Databases.h"
#include "core/OfficeIdentity.h"
#include "core/PhotosFolder.h"
#include "BackupFixture.h"
#include "backup/BackupFiles.h"
#include "support/FileBytes.h"
#include "support/TestFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSet>
#include <QTextStream>
#include <QtEndian>
#include <QTest>

#include <atomic>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using backup::decayedPhotos;

namespace {
const QDateTime T0(QDate(2024, 3, 4), QTime(10, 0, 0));

qint64 scalar(const QString& path, const QString& sql)
{
    return Database::OpenReadOnly(path)->Scalar(sql).toLongLong();
}

ino_t inode(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

BackupEntry fakeEntry(const QDateTime& t)
{
    BackupEntry e;
    e.name = e.path = QStringLiteral("Orvalis_") + t.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    e.manifest.time = t;
    return e;
}
bool everyOne(const BackupEntry&)
{
    return true;
}
// The calling thread's share of the processors and of the disk.
std::pair<int, long> threadPriority()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    constexpr int IoprioWhoProcess = 1;
    return {nice, ::syscall(SYS_ioprio_get, IoprioWhoProcess, 0)};
}
} // namespace

// Backups taken from live database files and a photo folder, and what the folder they go to holds.
class tst_Backup : public BackupFixture
{
    Q_OBJECT

    QString mainCopy(const BackupEntry& e) { return readBack(e, u"main"_s); }
    // Enough rows for a main file of several parts, in one transaction: a sync each would take the
    // test's time on a busy disk.
    void fillClients()
    {
        Transaction tr(*dbMain);
        for (int i = 0; i < 300; ++i)
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, ?)"_s, {u"d%1"_s.arg(i), QString(1000, u'Δ')});
        tr.Commit();
    }
    QString userCopy(const BackupEntry& e) { return readBack(e, u"user"_s); }

private slots:
    void init()
    {
        folder.emplace();
        QVERIFY(QDir().mkpath(photos()));
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c1', 'Παπαδόπουλος')"_s);
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('w1', 'Συνεργάτης')"_s);
        dbAppointments->Execute(u"INSERT INTO appointments (app_date, app_time) VALUES ('2024-03-04', '10:00:00')"_s);
        for (int i = 0; i < 3; ++i)
            WriteFileBytes(photos() + u"/p%1.jpg"_s.arg(i), QByteArray(1000 + i, char('a' + i)));
    }
    void cleanup() { folder.reset(); }

    // A backup is named as the design names it, checked, and described by its manifest; the next
    // one shares the photos that did not change.
    void takesAVerifiedBackup()
    {
        const BackupResult first = take(T0);
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(QFileInfo(first.path).fileName(), u"Orvalis_2024-03-04_100000"_s);
        std::vector<BackupEntry> list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(1));
        const BackupManifest& m = list[0].manifest;
        QCOMPARE(m.file(u"main"_s)->name, u"QZ_04-03-24_100000.MDB"_s);
        QCOMPARE(m.file(u"user"_s)->name, u"QZUser_04-03-24_100000.MDB"_s);
        QCOMPARE(m.file(u"appointments"_s)->name, u"QZApprem_04-03-24_100000.MDB"_s);
        QCOMPARE(m.station, u"ΣΤΑΘΜΟΣ-1"_s);
        QCOMPARE(m.clients, 1);
        QCOMPARE(m.appointments, 1);
        QCOMPARE(m.photos.size(), size_t(3));
        QVERIFY(m.schema > 0);
        QCOMPARE(CheckBackup(list[0]), QString());
        QCOMPARE(scalar(userCopy(list[0]), u"SELECT count(*) FROM coworkers WHERE co_uid='w1'"_s), 1);

        WriteFileBytes(photos() + u"/p1.jpg"_s, QByteArray(5000, 'z'));
        WriteFileBytes(photos() + u"/p3.jpg"_s, QByteArray(10, 'n'));
        const BackupResult second = take(T0.addSecs(3600));
        QVERIFY2(second.ok, qPrintable(second.error));
        list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].path, second.path);
        QCOMPARE(inode(second.path + u"/PHOTOS/p0.jpg"_s), inode(first.path + u"/PHOTOS/p0.jpg"_s));
        QVERIFY(inode(second.path + u"/PHOTOS/p1.jpg"_s) != inode(first.path + u"/PHOTOS/p1.jpg"_s));
        QCOMPARE(FileBytes(second.path + u"/PHOTOS/p1.jpg"_s), QByteArray(5000, 'z'));
        QCOMPARE(FileBytes(first.path + u"/PHOTOS/p1.jpg"_s), QByteArray(1001, 'b'));
        QCOMPARE(CheckBackup(list[0]), QString());
        QCOMPARE(CheckBackup(list[1]), QString());
    }

    // A photos folder that carries another office's mark is not this office's: the backup reads
    // none of it, and says which folder and why.
    void aPhotosFolderOfAnotherOfficeIsNotRead()
    {
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, 'p0.jpg')"_s);
        QVERIFY(WritePhotosMark(photos(), u"{another office}"_s));
        const BackupResult taken = take(T0);
        QVERIFY2(taken.ok, qPrintable(taken.error));
        QVERIFY2(taken.leftOut.contains(u"\"%1\""_s.arg(photos())) && taken.leftOut.contains(u"άλλου γραφείου"_s),
                 qPrintable(taken.leftOut));
        const BackupEntry entry = ListBackups(backups()).front();
        QCOMPARE(entry.manifest.photos.size(), size_t(0));
        QCOMPARE(entry.manifest.photosMissing, 1);
        QVERIFY(!QFileInfo::exists(entry.path + u"/PHOTOS"_s));

        // With the office's own mark it is read as always.
        QVERIFY(WritePhotosMark(photos(), OfficeIdentity(*dbMain)));
        const BackupResult next = take(T0.addSecs(3600));
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.leftOut, QString());
        QCOMPARE(FileBytes(next.path + u"/PHOTOS/p0.jpg"_s), QByteArray(1000, 'a'));
    }

    // Five connections commit to both files all the while: every backup holds each of their
    // transactions in both files or in neither, and none of them was turned away busy.
    void consistentWhileStationsWrite()
    {
        std::atomic<bool> stop = false;
        std::atomic<int> errors = 0, commits = 0;
        std::vector<std::thread> writers;
        for (int w = 0; w < 5; ++w)
            writers.emplace_back([&, w] {
                try {
                    auto main = Database::Open(folder->file(u"Orvalis.MDB"_s));
                    auto user = main->Attach(folder->file(u"User.MDB"_s), u"user"_s);
                    for (int i = 0; !stop; ++i) {
                        const QString uid = u"s%1-%2"_s.arg(w).arg(i);
                        Transaction tr(*main);
                        main->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'x')"_s, {uid});
                        user->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES (?, 'x')"_s, {uid});
                        tr.Commit();
                        ++commits;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                } catch (const std::exception& e) {
                    qWarning("writer: %s", e.what());
                    ++errors;
                }
            });
        auto joinWriters = qScopeGuard([&] {
            stop = true;
            for (std::thread& t : writers)
                t.join();
        });
        while (commits < 20)
            QThread::msleep(5);
        for (int b = 0; b < 3; ++b) {
            const BackupResult r = take(T0.addSecs(b));
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        joinWriters.dismiss();
        stop = true;
        for (std::thread& t : writers)
            t.join();
        QCOMPARE(errors.load(), 0);
        for (const BackupEntry& e : ListBackups(backups())) {
            auto main = Database::OpenReadOnly(mainCopy(e));
            auto user = main->Attach(userCopy(e), u"user"_s);
            const qint64 clients = main->Scalar(u"SELECT count(*) FROM clients WHERE cl_uid LIKE 's%'"_s).toLongLong();
            QVERIFY(clients > 0);
            QCOMPARE(main->Scalar(u"SELECT count(*) FROM coworkers WHERE co_uid LIKE 's%'"_s).toLongLong(), clients);
            QCOMPARE(main->Scalar(u"SELECT count(*) FROM clients c JOIN coworkers w ON w.co_uid = c.cl_uid"_s).toLongLong(),
                     clients);
            QCOMPARE(e.manifest.clients, clients + 1);
        }
    }

    // A station that commits to both files while the backup copies them waits for the copy: its
    // change is in neither copy, though the main file was copied before it began and the user
    // file after.
    void copiesAreOfOneMoment()
    {
        folder->closeDatabases();
        dbAppointments.reset();
        std::thread writer;
        std::atomic<bool> committed = false;
        auto joinWriter = qScopeGuard([&] {
            if (writer.joinable())
                writer.join();
        });
        const BackupResult r = take(T0, [&](BackupOptions& o) {
            o.whileHeld = [&] {
                writer = std::thread([&] {
                    auto main = Database::Open(folder->file(u"Orvalis.MDB"_s));
                    auto user = main->Attach(folder->file(u"User.MDB"_s), u"user"_s);
                    Transaction tr(*main);
                    main->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('late', 'x')"_s);
                    user->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('late', 'x')"_s);
                    tr.Commit();
                    committed = true;
                });
                QThread::msleep(300);
            };
        });
        writer.join();
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(committed);
        const BackupEntry e = ListBackups(backups()).front();
        QCOMPARE(scalar(mainCopy(e), u"SELECT count(*) FROM clients WHERE cl_uid='late'"_s), 0);
        QCOMPARE(scalar(userCopy(e), u"SELECT count(*) FROM coworkers WHERE co_uid='late'"_s), 0);
        QCOMPARE(scalar(folder->file(u"User.MDB"_s), u"SELECT count(*) FROM coworkers WHERE co_uid='late'"_s), 1);
        folder->openDatabases();
    }

    // A station killed at any step of its backup leaves nothing that counts, and holds no lock:
    // the next backup is whole.
    void killedAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("whole");
        QTest::newRow("lock taken") << int(BackupStep::Locked) << 0;
        QTest::newRow("databases copied") << int(BackupStep::DatabasesCopied) << 0;
        QTest::newRow("photos copied") << int(BackupStep::PhotosCopied) << 0;
        QTest::newRow("verified") << int(BackupStep::Verified) << 0;
        QTest::newRow("manifest written") << int(BackupStep::ManifestWritten) << 0;
        QTest::newRow("renamed") << int(BackupStep::Renamed) << 1;
        // Past the steps: while the copies, made and let go, are checked and packed.
        QTest::newRow("checking and packing") << int(BackupStep::Count) << 0;
    }
    void killedAtEachStep()
    {
        QFETCH(int, step);
        QFETCH(int, whole);
        QVERIFY(take(T0).ok);
        // A change, so that the next backup has a copy to check and pack.
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c2', 'Νέος')"_s);
        // No connection is carried across the fork: the engine's locks belong to one process.
        folder->closeDatabases();
        dbAppointments.reset();
        const BackupSources from = sources();
        const QString to = backups();
        backup::endPoolThreads();
        int status = 0;
        // The child is a copy of this process with one thread: a lock another thread of the test
        // held at the fork (the sanitizer's, the toolkit's) is never let go there, and such a
        // child waits for ever before its backup begins. It is ended and the step tried again.
        for (int attempt = 1;; ++attempt) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                BackupOptions o;
                o.now = T0.addSecs(60);
                o.packFrom = 0;
                o.onStep = [step](BackupStep s) {
                    if (int(s) == step)
                        ::raise(SIGKILL);
                };
                o.whileChecking = [step] {
                    if (step == int(BackupStep::Count))
                        ::raise(SIGKILL);
                };
                TakeBackup(from, to, o);
                ::_exit(0);
            }
            // Its backup, of a few small files, takes well under a second.
            QDeadlineTimer stuck(60000);
            pid_t ended = 0;
            while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !stuck.hasExpired())
                QThread::msleep(10);
            if (ended == child)
                break;
            ::kill(child, SIGKILL);
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(attempt < 3, "the forked backup stood still three times");
            qWarning("a forked backup stood still for a minute: tried again");
        }
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(int(ListBackups(backups()).size()), 1 + whole);
        for (const BackupEntry& e : ListBackups(backups()))
            QCOMPARE(CheckBackup(e), QString());

        folder->openDatabases();
        const BackupResult next = take(T0.addSecs(120));
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(int(ListBackups(backups()).size()), 2 + whole);
        QCOMPARE(QDir(backups()).entryList({u"*.partial"_s}, QDir::Dirs | QDir::Hidden).size(), 0);
    }

    // A write that fails as a full disk fails would: the backup is gone, the earlier one and the
    // databases are untouched, and the user reads why.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("database copy") << u"QZUser_"_s;
        QTest::newRow("packed database") << u"QZ_04-03-24_110000.MDB.chunks"_s;
        QTest::newRow("photo") << u"p2.jpg"_s;
        QTest::newRow("manifest") << u"manifest.json"_s;
    }
    void fullDisk()
    {
        QFETCH(QString, failing);
        QVERIFY(take(T0).ok);
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c2', 'Νέος')"_s);
        const QByteArray live = FileBytes(folder->file(u"Orvalis.MDB"_s));
        const BackupResult r = take(T0.addSecs(3600), [&](BackupOptions& o) {
            o.packFrom = 0;
            o.failWrite = [&](const QString& path) { return QFileInfo(path).fileName().startsWith(failing); };
        });
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(u"απέτυχε"_s) && r.error.contains(backups()), qPrintable(r.error));
        const std::vector<BackupEntry> list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(CheckBackup(list[0]), QString());
        QCOMPARE(QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(FileBytes(folder->file(u"Orvalis.MDB"_s)), live);
    }

    // A database damaged where no station has read it yet: its copy fails the check, nothing of
    // the backup is left, the earlier backup stays, and the message names the office's file. Each damage is found by one part of the
    // engine's check alone: a page overwritten, a row its index lacks (the table's own check) and a
    // page nothing uses (the check of the whole file).
    void damagedDatabaseIsNoBackup_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("page overwritten") << u"page"_s;
        QTest::newRow("row missing from an index") << u"index"_s;
        QTest::newRow("page never used") << u"unused"_s;
    }
    void damagedDatabaseIsNoBackup()
    {
        QFETCH(QString, damage);
        QVERIFY(take(T0).ok);
        const qint64 page = dbMain->Scalar(u"PRAGMA page_size"_s).toLongLong();
        const qint64 root = dbMain->Scalar(u"SELECT rootpage FROM sqlite_master WHERE name='clients'"_s).toLongLong();
        if (damage == u"index") {
            // The index now claims to hold the names, and holds the codes.
            dbMain->Execute(u"PRAGMA writable_schema=ON"_s);
            dbMain->Execute(u"UPDATE sqlite_master SET sql='CREATE INDEX \"ix_clients_cl_uid\" ON \"clients\" (\"cl_lastname\")' "
                            "WHERE name='ix_clients_cl_uid'"_s);
            dbMain->Execute(u"PRAGMA writable_schema=OFF"_s);
        }
        folder->closeDatabases();
        dbAppointments.reset();
        if (damage != u"index") {
            QFile f(folder->file(u"Orvalis.MDB"_s));
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (damage == u"page") {
                QVERIFY(f.seek((root - 1) * page));
                f.write(QByteArray(int(page), '\x5a'));
            } else {
                // One more page, counted in the header, that no table, index or free list names.
                const qint64 pages = f.size() / page;
                QVERIFY(f.seek(28));
                const quint32 count = qToBigEndian(quint32(pages + 1));
                f.write(reinterpret_cast<const char*>(&count), 4);
                QVERIFY(f.seek(pages * page));
                f.write(QByteArray(int(page), '\0'));
            }
        }
        const BackupResult r = take(T0.addSecs(3600));
        QVERIFY(!r.ok);
        // The copy holds the bytes the office's file held: its damage is the office file's, named as such.
        QVERIFY(r.liveDamaged);
        QVERIFY2(r.error.contains(u"Το αρχείο \"%1\" της βάσης δεδομένων του γραφείου είναι κατεστραμμένο"_s.arg(folder->file(u"Orvalis.MDB"_s)))
                     && r.error.contains(u"Επαναφορά από αντίγραφο ασφαλείας"_s),
                 qPrintable(r.error));
        QCOMPARE(ListBackups(backups()).size(), size_t(1));
        QCOMPARE(QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    void unusableFolder()
    {
        WriteFileBytes(folder->file(u"NotAFolder"_s), "x");
        BackupOptions o;
        o.now = T0;
        BackupResult r = TakeBackup(sources(), folder->file(u"NotAFolder/Backup"_s), o);
        QVERIFY(!r.ok && !r.skipped);
        QVERIFY2(r.error.contains(u"δεν μπόρεσε να δημιουργηθεί"_s), qPrintable(r.error));
        if (::geteuid() != 0) {
            QVERIFY(QDir().mkpath(backups()));
            QFile::setPermissions(backups(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            r = take(T0);
            QFile::setPermissions(backups(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QVERIFY(!r.ok);
            QVERIFY2(r.error.contains(u"δεν επιτρέπει την εγγραφή"_s), qPrintable(r.error));
        }
    }

    // Two stations due at the same second: one takes the backup, the other finds it taken.
    void twoStationsAtOnce()
    {
        folder->closeDatabases();
        dbAppointments.reset();
        BackupResult results[2];
        std::thread a([&] { results[0] = take(T0, [](BackupOptions& o) { o.minAgeSecs = 3600; }); });
        std::thread b([&] { results[1] = take(T0, [](BackupOptions& o) { o.minAgeSecs = 3600; }); });
        a.join();
        b.join();
        QCOMPARE(int(results[0].ok) + int(results[1].ok), 1);
        QVERIFY(results[0].skipped || results[1].skipped);
        QCOMPARE(ListBackups(backups()).size(), size_t(1));
        folder->openDatabases();
    }

    // A backup every few hours for a year, the rules applied after each: what stays is every backup of the
    // last day, then one a day, one a week and one a month; a clock set back removes nothing.
    void keepingOverAYear()
    {
        const KeepRules rules;
        std::vector<BackupEntry> kept;
        QDateTime now = T0;
        // Every sixth hour: the rules look at days, weeks and months, and the test stays quick.
        for (int hour = 0; hour < 365 * 24; hour += 6, now = now.addSecs(6 * 3600)) {
            kept.insert(kept.begin(), fakeEntry(now));
            for (const BackupEntry& gone : BackupsToRemove(kept, now, rules, everyOne))
                std::erase_if(kept, [&](const BackupEntry& e) { return e.path == gone.path; });
        }
        now = now.addSecs(-6 * 3600);
        int lastDay = 0;
        QSet<qint64> days, months;
        for (const BackupEntry& e : kept) {
            const qint64 age = e.manifest.time.secsTo(now);
            lastDay += age <= 24 * 3600;
            days.insert(e.manifest.time.date().toJulianDay());
            months.insert(e.manifest.time.date().year() * 12 + e.manifest.time.date().month());
        }
        QCOMPARE(lastDay, 5);
        for (int d = 0; d < rules.days; ++d)
            QVERIFY2(days.contains(now.date().addDays(-d).toJulianDay()), qPrintable(now.date().addDays(-d).toString()));
        QVERIFY(months.size() >= rules.months);
        QVERIFY2(kept.size() <= size_t(25 + rules.days + rules.weeks + rules.months), qPrintable(QString::number(kept.size())));
        QVERIFY(kept.back().manifest.time < now.addMonths(-rules.months + 1));

        QVERIFY(BackupsToRemove(kept, now.addYears(-1), rules, everyOne).empty());
        // Backups taken after the clock went back: the earlier ones, dated later, all stay.
        std::vector<BackupEntry> mixed = kept;
        mixed.push_back(fakeEntry(now.addYears(-1)));
        mixed.push_back(fakeEntry(now.addYears(-1).addSecs(-3 * 24 * 3600)));
        const std::vector<BackupEntry> gone = BackupsToRemove(mixed, now.addYears(-1).addSecs(3600), rules, everyOne);
        QVERIFY(std::all_of(gone.begin(), gone.end(), [&](const BackupEntry& e) { return e.manifest.time < now.addYears(-1); }));
        // The newest is kept however old it is.
        QCOMPARE(BackupsToRemove({fakeEntry(T0)}, T0.addYears(5), rules, everyOne).size(), size_t(0));
    }

    // What lies in the backup folder and is not a whole backup of the program: listed only when it
    // has the program's name and manifest, never restored unchecked, never removed when not ours.
    void hostileEntries()
    {
        QVERIFY(take(T0).ok);
        const QString good = ListBackups(backups()).front().path;
        const QString b = backups() + u"/"_s;
        auto copyBackup = [&](const QString& name) {
            const int copied = QProcess::execute(u"cp"_s, {u"-r"_s, good, b + name});
            return copied == 0 ? BackupEntry{b + name, name, ListBackups(backups()).front().manifest} : BackupEntry{};
        };
        // Truncated.
        const QString truncated = storedFile(copyBackup(u"Orvalis_2024-01-01_000000"_s), u"main"_s);
        QFile(truncated).resize(QFileInfo(truncated).size() / 2);
        // Damaged in the middle, size kept.
        const QString damaged = storedFile(copyBackup(u"Orvalis_2024-01-02_000000"_s), u"user"_s);
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(std::min<qint64>(4096, f.size() / 2), '\x5a'));
        }
        QVERIFY(QDir().mkpath(b + u"Orvalis_2024-01-03_000000"_s));   // no manifest
        WriteFileBytes(b + u"Orvalis_2024-01-03_000000/QZ_x.MDB"_s, "foreign");
        QVERIFY(QDir().mkpath(b + u"Orvalis_2024-01-04_000000"_s));   // another program's manifest
        WriteFileBytes(b + u"Orvalis_2024-01-04_000000/manifest.json"_s, R"({"program":"Other","format":1})");
        QVERIFY(QDir().mkpath(b + u"Orvalis_2024-01-05_000000"_s));   // a manifest pointing out of its folder
        WriteFileBytes(b + u"Orvalis_2024-01-05_000000/manifest.json"_s,
              FileBytes(good + u"/manifest.json"_s).replace("QZ_04-03-24_100000.MDB", "../../Orvalis.MDB"));
        QVERIFY(QFile::link(good, b + u"Orvalis_2024-01-06_000000"_s));   // a link to a backup
        WriteFileBytes(b + u"Orvalis_2024-01-07_000000"_s, "a file");
        WriteFileBytes(b + u"Orvalis_2024-01-08_000000.partial"_s, "a file named as a run cut short");
        QVERIFY(QDir().mkpath(b + u"Family photos"_s));

        const std::vector<BackupEntry> list = ListBackups(backups());
        QStringList names;
        for (const BackupEntry& e : list)
            names << e.name;
        QCOMPARE(names, (QStringList{u"Orvalis_2024-03-04_100000"_s, u"Orvalis_2024-01-02_000000"_s, u"Orvalis_2024-01-01_000000"_s}));
        QCOMPARE(CheckBackup(list[0]), QString());
        QVERIFY(!CheckBackup(list[1]).isEmpty());
        QVERIFY(!CheckBackup(list[2]).isEmpty());

        // Two years on, the rules would let every old backup go but the newest; the copies whose
        // names and manifests disagree are not placed by either date: kept, and told. The foreign
        // entries stay as they are.
        const PruneReport report = PruneBackups(backups(), T0.addYears(2), KeepRules{}, office());
        QVERIFY(report.done);
        QCOMPARE(report.foreign, (QStringList{u"Orvalis_2024-01-02_000000"_s, u"Orvalis_2024-01-01_000000"_s}));
        QStringList left = QDir(backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
        left.removeAll(u"Orvalis.backup-lock"_s);
        QCOMPARE(left, (QStringList{u"Family photos"_s, u"Orvalis_2024-01-01_000000"_s, u"Orvalis_2024-01-02_000000"_s, u"Orvalis_2024-01-03_000000"_s, u"Orvalis_2024-01-04_000000"_s,
                                    u"Orvalis_2024-01-05_000000"_s, u"Orvalis_2024-01-06_000000"_s, u"Orvalis_2024-01-07_000000"_s,
                                    u"Orvalis_2024-01-08_000000.partial"_s, u"Orvalis_2024-03-04_100000"_s}));
        QVERIFY(QFileInfo(good + u"/manifest.json"_s).isFile());
    }

    // The newest backup that passes its check stays even when a newer damaged one is there.
    // The options keep a folder with blanks and Greek letters, and "never"; the command line takes
    // its backup into the folder they name and says where, or why not.
    void commandLine()
    {
        settings().BackupFolder = folder->file(u"Δίσκος 2/Αντίγραφα"_s);
        settings().BackupPeriod = 0;
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        settings().BackupFolder.clear();
        settings().BackupPeriod = 60;
        QString out, err;
        QTextStream o(&out), e(&err);
        // Its re-check runs at the lowest priority on a thread of its own: the caller's keeps its own.
        const auto priority = threadPriority();
        QCOMPARE(RunBackupCommand(o, e), 0);
        QCOMPARE(threadPriority(), priority);
        QVERIFY(!RecheckDue(settings().BackupFolder, Now()));
        QCOMPARE(settings().BackupFolder, folder->file(u"Δίσκος 2/Αντίγραφα"_s));
        QCOMPARE(settings().BackupPeriod, 0);
        const std::vector<BackupEntry> list = ListBackups(settings().BackupFolder);
        QCOMPARE(list.size(), size_t(1));
        QVERIFY2(out.contains(list[0].path) && err.isEmpty(), qPrintable(out + err));
        QCOMPARE(list[0].manifest.kind, u"command"_s);

        WriteFileBytes(folder->file(u"Δίσκος 2/Αντίγραφα"_s) + u"2"_s, "a file in the folder's place");
        settings().BackupFolder = folder->file(u"Δίσκος 2/Αντίγραφα2"_s);
        QVERIFY(SaveIniSettings(false));
        out.clear();
        QCOMPARE(RunBackupCommand(o, e), 1);
        QVERIFY2(err.contains(u"Αντίγραφα2"_s) && out.isEmpty(), qPrintable(err));
        settings().BackupFolder.clear();
        settings().BackupPeriod = 60;
    }

    // "Orvalis --backup" alone, once a simulated day for a week, as an office's timer runs it with
    // no station's schedule: each run re-checks the folder after its backup, once a day. A decayed
    // database of an older backup is found and marked by it, and from then on every run exits with 3
    // while it remains; a photo's stored copy decayed is mended from the office's file, every other
    // backup whole again.
    void commandRechecksWhereBackupsAreTaken()
    {
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const QString folder = CurrentBackupFolder();
        const QDateTime start(QDate(2024, 5, 6), QTime(13, 0, 0));
        auto restoreClock = qScopeGuard([] { SetClock({}); });
        // Seven re-checks at the lowest priority would wait for the rest of a loaded machine.
        SetRecheckPriorityKept(true);
        auto restorePriority = qScopeGuard([] { SetRecheckPriorityKept(false); });
        QString out, err;
        QTextStream o(&out), e(&err);
        for (int day = 0; day < 7; ++day) {
            SetClock([t = start.addDays(day)] { return t; });
            dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES (?)"_s, {u"w%1"_s.arg(day)});
            err.clear();
            // From the day it finds a copy it can not mend, the timer's unit hears of it by the exit code.
            QCOMPARE(RunBackupCommand(o, e), day >= 3 ? BackupDecayedExit : 0);
            QVERIFY(!RecheckDue(folder, start.addDays(day).addSecs(3600)));
            const std::vector<BackupEntry> list = ListBackups(folder);
            if (day == 2) {
                // After the third day's run: the first day's main file and the photo all share.
                QVERIFY(decay(storedFile(list.back(), u"main"_s)));
                QVERIFY(decay(list.back().path + u"/PHOTOS/p0.jpg"_s));
            }
            if (day == 3) {
                QVERIFY2(err.contains(list.back().name) && err.contains(u"αλλοιωμένα αντίγραφα"_s), qPrintable(err));
                QVERIFY2(err.contains(u"\"p0.jpg\""_s) && err.contains(u"γράφτηκε ξανά"_s), qPrintable(err));
                QVERIFY2(err.contains(u"(κωδικός εξόδου 3)"_s), qPrintable(err));
                QVERIFY(!backup::decayedMark(list.back().path).isEmpty());
            }
            // Found once: later runs only keep the marked backup out of the count.
            if (day > 3)
                QVERIFY2(!err.contains(u"p0.jpg"_s) && !err.contains(u"Ο έλεγχος"_s), qPrintable(err));
        }
        const std::vector<BackupEntry> list = ListBackups(folder);
        QCOMPARE(list.size(), size_t(7));
        for (size_t i = 0; i + 1 < list.size(); ++i)
            QCOMPARE(CheckBackup(list[i]), QString());
        QCOMPARE(backup::decayedPhotos(list.back().path), QStringList());
        QCOMPARE(FileBytes(list.back().path + u"/PHOTOS/p0.jpg"_s), QByteArray(1000, 'a'));
    }

    // A stored file of an older backup cut short, met only by the keeping rules on a day the re-check
    // already ran: the backup is marked at once, and "--backup" exits with 3 and says why.
    void commandExitsThreeWhenOnlyThePruningFindsDecay()
    {
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const QString folder = CurrentBackupFolder();
        const QDateTime day(QDate(2024, 5, 6), QTime(13, 0, 0));
        auto restoreClock = qScopeGuard([] { SetClock({}); });
        SetRecheckPriorityKept(true);
        auto restorePriority = qScopeGuard([] { SetRecheckPriorityKept(false); });
        QString out, err;
        QTextStream o(&out), e(&err);
        for (int hour = 0; hour < 2; ++hour) {
            SetClock([t = day.addSecs(3600 * hour)] { return t; });
            dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES (?)"_s, {u"h%1"_s.arg(hour)});
            QCOMPARE(RunBackupCommand(o, e), 0);
        }
        const std::vector<BackupEntry> list = ListBackups(folder);
        QCOMPARE(list.size(), size_t(2));
        QFile(storedFile(list.back(), u"main"_s)).resize(100);
        SetClock([t = day.addSecs(7200)] { return t; });
        QVERIFY(!RecheckDue(folder, day.addSecs(7200)));
        err.clear();
        QCOMPARE(RunBackupCommand(o, e), BackupDecayedExit);
        e.flush();
        QVERIFY(!backup::decayedMark(list.back().path).isEmpty());
        QVERIFY2(err.contains(list.back().name)
                     && err.contains(u"Το νέο αντίγραφο ασφαλείας πάρθηκε, αλλά ο έλεγχος βρήκε αλλοιωμένα αποθηκευμένα αντίγραφα "
                                     "που δεν μπόρεσαν να γραφτούν ξανά ακέραια (κωδικός εξόδου 3)."_s),
                 qPrintable(err));
    }

    void sharedCopiesWhereLinksFail();
    void restoreRoundTrip();
    void decayedCopyIsNeverSharedAgain_data();
    void decayedCopyIsNeverSharedAgain();
    void recheckFindsDecayBeforeARestore();
    void recheckMendsFromASoundCopy_data();
    void recheckMendsFromASoundCopy();
    void linkedFolderIsRefused_data();
    void linkedFolderIsRefused();

    void newestVerifiedKept()
    {
        QVERIFY(take(T0).ok);
        QVERIFY(take(T0.addDays(40)).ok);
        const BackupEntry newest = ListBackups(backups()).front();
        QFile(storedFile(newest, u"main"_s)).resize(100);
        QVERIFY(PruneBackups(backups(), T0.addYears(3), KeepRules{}, office()).done);
        QCOMPARE(ListBackups(backups()).size(), size_t(2));
    }
};

// Every row of every table of both main files, in their order.
static std::vector<std::vector<QVariantList>> everyRow()
{
    std::vector<std::vector<QVariantList>> all;
    for (Database* db : {dbMain.get(), dbUser.get()})
        for (const QString& table : db->TableNames())
            all.push_back(db->OpenRecordset(u"SELECT * FROM "_s + db->Qualified(table))->rows());
    return all;
}

void tst_Backup::restoreRoundTrip()
{
    dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
    for (int i = 0; i < 3; ++i)
        dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, ?)"_s, {u"p%1.jpg"_s.arg(i)});
    const auto rows = everyRow();
    const BackupResult taken = take(T0);
    QVERIFY(taken.ok);

    dbMain->Execute(u"DELETE FROM clients"_s);
    dbMain->Execute(u"DELETE FROM est_images WHERE img_name='p2.jpg'"_s);
    dbUser->Execute(u"UPDATE coworkers SET co_lname='Άλλος'"_s);
    dbAppointments->Execute(u"DELETE FROM appointments"_s);
    QFile::remove(photos() + u"/p0.jpg"_s);
    WriteFileBytes(photos() + u"/p1.jpg"_s, "changed");
    folder->closeDatabases();
    dbAppointments.reset();

    const BackupEntry entry = ListBackups(backups()).front();
    const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(3600));
    QVERIFY2(r.ok, qPrintable(r.text));
    // Each count agrees with its noun.
    QVERIFY2(r.text.contains(u"04/03/2024 10:00:00"_s) && r.text.contains(u": 1 ακίνητο, 0 ζητήσεις, 1 πελάτης, 1 ραντεβού, "_s),
             qPrintable(r.text));
    folder->openDatabases();
    QVERIFY(everyRow() == rows);
    QCOMPARE(dbAppointments->Scalar(u"SELECT count(*) FROM appointments"_s).toInt(), 1);
    QCOMPARE(FileBytes(photos() + u"/p0.jpg"_s), QByteArray(1000, 'a'));
    QCOMPARE(FileBytes(photos() + u"/p1.jpg"_s), QByteArray(1001, 'b'));
    // The folder the photos came back to carries the restored office's mark.
    QCOMPARE(FileBytes(photos() + u'/' + PhotosMarkName()), OfficeIdentity(*dbMain).toUtf8() + '\n');
    // What was there before is one more backup.
    const std::vector<BackupEntry> list = ListBackups(backups());
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(list[0].manifest.kind, u"before-restore"_s);
    QCOMPARE(list[0].manifest.clients, 0);
    QCOMPARE(CheckBackup(list[0]), QString());
}

void tst_Backup::decayedCopyIsNeverSharedAgain_data()
{
    QTest::addColumn<QString>("stored");   // what decays: the plain main file, a frame of the packed one, a photo
    QTest::addColumn<qint64>("packFrom");
    QTest::newRow("plain main copy") << u"main"_s << (qint64(1) << 40);
    QTest::newRow("packed frame") << u"main"_s << qint64(4096);
    QTest::newRow("photo") << u"photo"_s << (qint64(1) << 40);
    QTest::newRow("photo cut short") << u"cut photo"_s << (qint64(1) << 40);
}

// A stored copy changed in place (or cut short) after its check, shared by two backups, then backups
// of the unchanged office: the next one finds it, names the backup in Greek, writes a whole copy of
// its own, and mends the decayed copy from it (its bytes are the office's, proven by their hash) for
// both backups that share it, which are whole again. The one after shares again, with the sound copy.
void tst_Backup::decayedCopyIsNeverSharedAgain()
{
    QFETCH(QString, stored);
    QFETCH(qint64, packFrom);
    const bool photo = stored.contains(u"photo"_s);
    const auto options = [&](BackupOptions& o) { o.packFrom = packFrom; };
    dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
    dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, 'p0.jpg')"_s);
    fillClients();
    const auto rows = everyRow();
    QVERIFY(take(T0, options).ok);
    QVERIFY(take(T0.addSecs(1800), options).ok);
    const BackupEntry first = ListBackups(backups()).back();
    QCOMPARE(backup::isPacked(*first.manifest.file(u"main"_s)), packFrom == 4096);
    const auto storedIn = [&](const BackupEntry& e) {
        return photo ? e.path + u"/PHOTOS/p0.jpg"_s : storedFile(e, u"main"_s);
    };
    const ino_t decayed = inode(storedIn(first));
    QCOMPARE(inode(storedIn(ListBackups(backups()).front())), decayed);
    if (stored == u"cut photo"_s)
        QVERIFY(QFile(storedIn(first)).resize(10));
    else
        QVERIFY(decay(storedIn(first)));

    const BackupResult second = take(T0.addSecs(3600), options);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.decayed.size(), 1);
    QVERIFY2(second.decayed.front().contains(u"\"%1\""_s.arg(ListBackups(backups())[1].name))
                 && second.decayed.front().contains(photo ? u"αλλοιωμένη"_s : u"αλλοιωμένο"_s)
                 && second.decayed.front().contains(u"2 αντίγραφα"_s) && second.decayed.front().contains(u"πάλι ακέραια"_s),
             qPrintable(second.decayed.front()));
    const BackupResult third = take(T0.addSecs(7200), options);
    QVERIFY2(third.ok && third.decayed.isEmpty(), qPrintable(third.error + third.decayed.join(u' ')));

    const std::vector<BackupEntry> list = ListBackups(backups());
    QCOMPARE(list.size(), size_t(4));
    QVERIFY(inode(storedIn(list[3])) != decayed);
    QCOMPARE(inode(storedIn(list[2])), inode(storedIn(list[3])));
    QCOMPARE(inode(storedIn(list[0])), inode(storedIn(list[1])));
    for (const BackupEntry& e : list) {
        QCOMPARE(QuickBackupFault(e), QString());
        QCOMPARE(decayedPhotos(e.path), QStringList());
        QCOMPARE(CheckBackup(e), QString());
    }
    // The new backup and the mended one each bring the office back whole, its photo too.
    for (const BackupEntry& e : {list[1], list[3]}) {
        dbMain->Execute(u"DELETE FROM clients"_s);
        QFile::remove(photos() + u"/p0.jpg"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        const RestoreResult r = RestoreBackup(e, sources(), backups(), T0.addSecs(3 * 3600));
        QVERIFY2(r.ok, qPrintable(r.text));
        folder->openDatabases();
        QVERIFY(everyRow() == rows);
        QCOMPARE(FileBytes(photos() + u"/p0.jpg"_s), QByteArray(1000, 'a'));
    }
}

// The re-check finds a database's stored piece decayed in two backups that share it, and writes it
// anew from another stored copy of the same bytes that reads whole (a backup of another week keeps
// its own): both are whole again and lose their mark.
void tst_Backup::recheckMendsFromASoundCopy_data()
{
    QTest::addColumn<qint64>("packFrom");
    QTest::newRow("plain main copy") << (qint64(1) << 40);
    QTest::newRow("packed frame") << qint64(4096);
}

void tst_Backup::recheckMendsFromASoundCopy()
{
    QFETCH(qint64, packFrom);
    const auto options = [&](BackupOptions& o) { o.packFrom = packFrom; };
    fillClients();
    for (const qint64 secs : {qint64(0), qint64(3600), qint64(8 * 24 * 3600)})
        QVERIFY(take(T0.addSecs(secs), options).ok);
    std::vector<BackupEntry> list = ListBackups(backups());
    QCOMPARE(inode(storedFile(list[1], u"main"_s)), inode(storedFile(list[2], u"main"_s)));
    QVERIFY(inode(storedFile(list[0], u"main"_s)) != inode(storedFile(list[1], u"main"_s)));
    QVERIFY(decay(storedFile(list[2], u"main"_s)));

    const RecheckReport found = RecheckBackups(backups(), T0.addDays(9));
    QVERIFY(found.done);
    QCOMPARE(found.decayed, QStringList());
    QCOMPARE(found.mendedBackups.size(), 2);
    QVERIFY2(found.Text().contains(list[2].name) && found.Text().contains(u"πάλι ακέραια"_s), qPrintable(found.Text()));
    list = ListBackups(backups());
    for (const BackupEntry& e : list) {
        QCOMPARE(QuickBackupFault(e), QString());
        QCOMPARE(CheckBackup(e), QString());
    }
    QCOMPARE(inode(storedFile(list[1], u"main"_s)), inode(storedFile(list[2], u"main"_s)));
    QCOMPARE(mainCopy(list[2]).isEmpty(), false);
}

// The daily re-check reads every stored file once, however many backups share it, and marks each
// backup that holds a decayed one: with no sound copy of its bytes anywhere it stays marked, the
// keeping rules then count none of them and remove none, the restore lists refuse them, and the next
// backup shares nothing with them.
void tst_Backup::recheckFindsDecayBeforeARestore()
{
    const auto packed = [](BackupOptions& o) { o.packFrom = 4096; };
    fillClients();
    for (int h = 0; h < 3; ++h)
        QVERIFY(take(T0.addSecs(h * 3600), packed).ok);
    const QDateTime now = T0.addSecs(3 * 3600);
    QVERIFY(RecheckDue(backups(), now));
    // Told to stop (a station wants the disk): nothing noted as done.
    const RecheckReport stopped = RecheckBackups(backups(), now, [] { return true; });
    QVERIFY(stopped.stopped && !stopped.done);
    QVERIFY(RecheckDue(backups(), now));
    const RecheckReport sound = RecheckBackups(backups(), now);
    QVERIFY(sound.done && sound.decayed.isEmpty());
    QCOMPARE(sound.checked, 3);
    QVERIFY(!RecheckDue(backups(), now.addSecs(3600)));
    QVERIFY(RecheckDue(backups(), now.addDays(1)));

    // The middle one's frame, which all three share.
    std::vector<BackupEntry> list = ListBackups(backups());
    QCOMPARE(inode(storedFile(list[0], u"main"_s)), inode(storedFile(list[2], u"main"_s)));
    QVERIFY(decay(storedFile(list[1], u"main"_s)));
    QVERIFY(RecheckBackups(backups(), now).decayed.isEmpty());   // done today already
    const RecheckReport found = RecheckBackups(backups(), now.addDays(1));
    QVERIFY(found.done);
    QCOMPARE(found.decayed.size(), 3);
    QVERIFY2(found.Text().contains(list[1].name), qPrintable(found.Text()));
    for (const BackupEntry& e : list)
        QVERIFY2(QuickBackupFault(e).contains(u"αλλοιωμένο"_s), qPrintable(e.name));

    const PruneReport pruned = PruneBackups(backups(), now.addYears(2), KeepRules{}, office());
    QCOMPARE(pruned.removed, 0);
    QCOMPARE(pruned.damaged.size(), 3);
    const BackupResult next = take(now.addDays(1), packed);
    QVERIFY2(next.ok, qPrintable(next.error));
    list = ListBackups(backups());
    QCOMPARE(list.size(), size_t(4));
    QVERIFY(inode(storedFile(list[0], u"main"_s)) != inode(storedFile(list[1], u"main"_s)));
    QCOMPARE(CheckBackup(list[0]), QString());
}

void tst_Backup::linkedFolderIsRefused_data()
{
    QTest::addColumn<bool>("frames");
    QTest::newRow("PHOTOS a link") << false;
    QTest::newRow("a packed file's frames a link") << true;
}

// A folder of a backup that is a link would hand a restore whatever it points at: refused.
void tst_Backup::linkedFolderIsRefused()
{
    QFETCH(bool, frames);
    QVERIFY(take(T0, [](BackupOptions& o) { o.packFrom = 4096; }).ok);
    const BackupEntry e = ListBackups(backups()).front();
    const QString linked = frames ? e.path + u"/"_s + backup::chunkFolder(*e.manifest.file(u"main"_s)) : e.path + u"/PHOTOS"_s;
    const QString elsewhere = folder->file(u"elsewhere"_s);
    QVERIFY(QDir().rename(linked, elsewhere));
    QVERIFY(QFile::link(elsewhere, linked));
    QVERIFY2(!QuickBackupFault(e).isEmpty(), qPrintable(linked));
    QVERIFY(!CheckBackup(e).isEmpty());
    folder->closeDatabases();
    dbAppointments.reset();
    QVERIFY(!RestoreBackup(e, sources(), backups(), T0.addSecs(60)).ok);
    folder->openDatabases();
    // Nothing is shared with it either.
    const BackupResult next = take(T0.addSecs(3600), [](BackupOptions& o) { o.packFrom = 4096; });
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(CheckBackup(ListBackups(backups()).front()), QString());
}

// Where the backup folder takes no hard links, each photo's bytes are copied once, into copies the
// backups share and their manifests name; a restore finds the photos there, and the keeping rules
// remove a shared copy only once no kept backup names it, and nothing else there.
void tst_Backup::sharedCopiesWhereLinksFail()
{
    const auto noLinks = [](BackupOptions& o) { o.failLink = [](const QString&) { return true; }; };
    const QString shared = backups() + u"/Orvalis.shared-photos/"_s;
    const auto copyOf = [&](const QByteArray& data) {
        return shared + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    };
    const auto copies = [&] { return QDir(shared).entryList(QDir::Files).size(); };
    dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
    for (int i = 0; i < 3; ++i)
        dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, ?)"_s, {u"p%1.jpg"_s.arg(i)});

    const BackupResult first = take(T0, noLinks);
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(QDir(first.path + u"/PHOTOS"_s).entryList(QDir::Files).size(), 0);
    QCOMPARE(copies(), 3);
    QCOMPARE(FileBytes(copyOf(QByteArray(1000, 'a'))), QByteArray(1000, 'a'));
    const ino_t p0 = inode(copyOf(QByteArray(1000, 'a')));

    // A changed photo, and a new one with the bytes of another: one more copy, none copied again.
    WriteFileBytes(photos() + u"/p1.jpg"_s, QByteArray(5000, 'z'));
    const QDateTime p1Changed = QFileInfo(photos() + u"/p1.jpg"_s).lastModified();
    WriteFileBytes(photos() + u"/p3.jpg"_s, QByteArray(1002, 'c'));
    WriteFileBytes(shared + u"incoming-0123456789abcdef.part"_s, "the user's, of such a name");
    // What a run cut short left: listed before it was made.
    WriteFileBytes(shared + u"incoming-fedcba9876543210.part"_s, "a copy cut short");
    {
        QFile list(backups() + u"/Orvalis.shared-photos.list"_s);
        QVERIFY(list.open(QIODevice::Append));
        list.write("incoming-fedcba9876543210.part\n");
    }
    WriteFileBytes(shared + u"notes.txt"_s, "the user's own");
    QVERIFY(QDir().mkpath(shared + QString(64, u'a')));
    const BackupResult second = take(T0.addDays(40), noLinks);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(copies(), 4 + 2);
    QVERIFY(QFile::exists(shared + u"incoming-0123456789abcdef.part"_s));
    QVERIFY(!QFile::exists(shared + u"incoming-fedcba9876543210.part"_s));
    QCOMPARE(inode(copyOf(QByteArray(1000, 'a'))), p0);
    for (const BackupEntry& e : ListBackups(backups()))
        QCOMPARE(CheckBackup(e), QString());

    // A year on, the first backup goes, and with it only the old bytes of p1.
    QVERIFY(PruneBackups(backups(), T0.addDays(40 + 400), KeepRules{}, office()).done);
    const std::vector<BackupEntry> kept = ListBackups(backups());
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(CheckBackup(kept[0]), QString());
    QVERIFY(!QFile::exists(copyOf(QByteArray(1001, 'b'))));
    QVERIFY(QFile::exists(copyOf(QByteArray(5000, 'z'))));
    QCOMPARE(copies(), 3 + 2);
    QVERIFY(QFileInfo(shared + QString(64, u'a')).isDir());

    // Restored from the shared copies, each photo with its own bytes and time.
    for (int i = 0; i < 4; ++i)
        QFile::remove(photos() + u"/p%1.jpg"_s.arg(i));
    folder->closeDatabases();
    dbAppointments.reset();
    const RestoreResult r = RestoreBackup(kept[0], sources(), backups(), T0.addDays(441));
    QVERIFY2(r.ok, qPrintable(r.text));
    QCOMPARE(FileBytes(photos() + u"/p0.jpg"_s), QByteArray(1000, 'a'));
    QCOMPARE(FileBytes(photos() + u"/p1.jpg"_s), QByteArray(5000, 'z'));
    QCOMPARE(FileBytes(photos() + u"/p2.jpg"_s), QByteArray(1002, 'c'));
    QCOMPARE(QFileInfo(photos() + u"/p1.jpg"_s).lastModified(), p1Changed);
    folder->openDatabases();
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
