#include "core/AppState.h"
#include "core/DatabaseSwap.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/StartupHooks.h"
#include "support/FileBytes.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/files/OwnFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// The process ending where the swap calls its rename.
struct Stopped
{
};

// A start that hangs fails the test instead of holding the run until the test runner gives up.
void hung(int)
{
    static const char text[] = "FAIL: the start hung\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(1);
}
} // namespace

// What a start does with a swap that a copy-back left in the database folder.
class tst_DatabaseSwap : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    QString token;
    QByteArray crashJournal;

    QString live(const QString& name) const { return folder->file(name); }
    QString copyOf(const QString& name) const { return SwapCopyPath(folder->path(), name, token); }
    // Something stands at the path, a link taken as itself.
    // Whether another process taking the folder's restore lock in `mode` is refused now.
    bool refusedElsewhere(int mode) const
    {
        const QByteArray path = QFile::encodeName(live(OwnFileName(OwnName::RestoreLock)));
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            ::_exit(fd < 0 ? 2 : ::flock(fd, mode | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }
    static bool stands(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }
    // What stands at the path, read without opening anything that could block (a pipe).
    static QByteArray fingerprint(const QString& path)
    {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return "missing";
        if (S_ISLNK(st.st_mode))
            return "link to " + QFile::encodeName(QFileInfo(path).symLinkTarget());
        if (S_ISFIFO(st.st_mode))
            return "pipe";
        if (S_ISDIR(st.st_mode))
            return "directory";
        return "file " + FileBytes(path);
    }
    QHash<QString, QByteArray> everything() const
    {
        QHash<QString, QByteArray> files;
        // The lock and presence files by which a running program is seen by a restore are no data.
        for (const QString& name : QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (name != u"Orvalis.restore-lock" && !name.contains(u".station."))
                files.insert(name, fingerprint(folder->file(name)));
        return files;
    }
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // A whole copy of a live file, with one row of its own.
    void makeCopy(const QString& name)
    {
        QVERIFY(QFile::copy(live(name), copyOf(name)));
        auto db = Database::Open(copyOf(name));
        if (name == u"Orvalis.MDB"_s)
            db->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('copy', 'Αντίγραφο')"_s);
        else
            db->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('copy', 'Αντίγραφο')"_s);
    }
    void place(const QString& name, const QString& kind)
    {
        const QString copy = copyOf(name);
        if (kind == u"whole"_s) {
            makeCopy(name);
        } else if (kind == u"empty"_s) {
            write(copy, {});
        } else if (kind == u"random"_s) {
            QByteArray noise(1 << 16, '\0');
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 131 + 7) & 0xff);
            write(copy, noise);
        } else if (kind == u"foreign"_s) {
            Database::Create(copy)->Execute(u"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"_s);
        } else if (kind == u"link"_s) {
            QVERIFY(QFile::link(live(name), copy));
        } else if (kind == u"directory"_s) {
            QVERIFY(QDir().mkpath(copy));
        } else if (kind == u"rebuilt"_s) {
            makeCopy(name);
            auto db = Database::Open(copy);
            db->Execute(u"DROP TABLE clients"_s);
            db->Execute(u"CREATE TABLE clients (cl_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_uid TEXT, cl_name TEXT)"_s);
        } else if (kind == u"thin"_s) {
            // The five tables an older file was once checked for, a column each: 24 KB of nothing.
            auto db = Database::Create(copy);
            for (const char* table : {"users (user_id)", "estates (est_id)", "requests (req_id)", "est_advertise (est_id)",
                                      "req_advertise (req_id)"})
                db->Execute(u"CREATE TABLE "_s + QString::fromLatin1(table));
            QCOMPARE(QFileInfo(copy).size(), 24576);
        } else if (kind == u"index"_s) {
            // The index keeps the uids while the file says it holds the surnames: every page whole,
            // every lookup by surname wrong.
            makeCopy(name);
            auto db = Database::Open(copy);
            db->Execute(u"PRAGMA writable_schema = ON"_s);
            db->Execute(u"UPDATE sqlite_master SET sql = replace(sql, '(\"cl_uid\")', '(\"cl_lastname\")') "
                        "WHERE name = 'ix_clients_cl_uid'"_s);
        }
    }
    // Something of the given kind at a name the engine reads beside the copy.
    void placeBeside(const QString& name, const QString& kind)
    {
        const QString copy = copyOf(name);
        if (kind == u"pipe"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(copy + u"-journal"_s).constData(), 0600), 0);
        else if (kind == u"link"_s)
            QVERIFY(QFile::link(live(name) + u"-journal"_s, copy + u"-journal"_s));
        else if (kind == u"directory"_s)
            QVERIFY(QDir().mkpath(copy + u"-wal"_s));
        else if (kind == u"journal"_s)
            write(copy + u"-shm"_s, QByteArray(32768, 'j'));
    }
    void writeMarker(const QByteArray& text) { write(live(u"Orvalis.swap"_s), text); }
    void writeMarker() { writeMarker(token.toLatin1() + '\n'); }

    // The live main file as a write cut off by a crash leaves it: some pages of the write already in
    // the file, what they held before in the journal beside it.
    void crashWhileWriting()
    {
        const QString main = live(u"Orvalis.MDB"_s);
        const QString cut = live(u"cut.MDB"_s);
        {
            auto db = Database::Open(main);
            Transaction tr(*db);
            for (int i = 0; i < 300; ++i)
                db->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_notes) VALUES (?, 'Παλιός', ?)"_s,
                            {u"old%1"_s.arg(i), QString(500, u'x')});
            tr.Commit();
        }
        {
            auto db = Database::Open(main);
            db->Execute(u"PRAGMA cache_size = 8"_s);
            Transaction tr(*db);
            db->Execute(u"UPDATE clients SET cl_notes = 'torn'"_s);
            QVERIFY(QFile::copy(main, cut));
            QVERIFY(QFile::copy(main + u"-journal"_s, cut + u"-journal"_s));
        }
        QVERIFY(QFile::remove(main));
        QVERIFY(QFile::rename(cut, main));
        QVERIFY(QFile::rename(cut + u"-journal"_s, main + u"-journal"_s));
        crashJournal = FileBytes(main + u"-journal"_s);
        QVERIFY(!crashJournal.isEmpty());
        // Without its journal the file would keep half the write.
        QVERIFY(QFile::copy(main, cut));
        QVERIFY(Database::Open(cut)->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_notes = 'torn'"_s).toInt() > 0);
        QVERIFY(QFile::remove(cut));
    }

    // "live" or "copy": whose rows each file at the live names holds, once a journal beside it was
    // played back; "damaged" or "torn" when the main file is not whole or keeps half a write.
    QString pair()
    {
        auto main = Database::Open(live(u"Orvalis.MDB"_s));
        auto user = main->Attach(live(u"User.MDB"_s), u"user"_s);
        if (main->Scalar(u"PRAGMA integrity_check"_s).toString() != u"ok"_s)
            return u"damaged"_s;
        if (main->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_notes = 'torn'"_s).toInt() > 0)
            return u"torn"_s;
        if (main->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_uid LIKE 'live_'"_s).toInt() != 3)
            return u"other"_s;
        const auto owner = [](Database& db, const QString& table, const QString& uid) {
            return db.Scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = 'copy'"_s.arg(db.Qualified(table), uid)).toInt() ? u"copy"_s : u"live"_s;
        };
        return owner(*main, u"clients"_s, u"cl_uid"_s) + u'/' + owner(*user, u"coworkers"_s, u"co_uid"_s);
    }

private slots:
    void init()
    {
        folder.emplace();
        for (int i = 1; i <= 3; ++i)
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Τοπικός')"_s, {u"live%1"_s.arg(i)});
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('live', 'Τοπικός')"_s);
        folder->closeDatabases();
        token = NewSwapToken();
        std::signal(SIGALRM, hung);
        ::alarm(120);
    }
    void cleanup()
    {
        ::alarm(0);
        folder.reset();
    }

    void aSwapThatWouldCostTheLiveFilesIsKeptAside_data()
    {
        QTest::addColumn<QString>("mainCopy");
        QTest::addColumn<QString>("userCopy");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QString>("beside");   // at a name the engine reads beside the main copy
        const QStringList both{u"Orvalis.MDB"_s, u"User.MDB"_s};
        const QStringList main{u"Orvalis.MDB"_s};
        const QStringList marker{u"Orvalis.swap"_s};
        QTest::newRow("0-byte copies") << "empty" << "empty" << "token" << false << both << "";
        QTest::newRow("random bytes, live file with a hot journal") << "random" << "whole" << "token" << true << main << "";
        QTest::newRow("another program's SQLite file") << "whole" << "foreign" << "token" << false << QStringList{u"User.MDB"_s} << "";
        QTest::newRow("a link to the live file") << "link" << "whole" << "token" << false << main << "";
        QTest::newRow("a directory in the copy's place, live file with a hot journal")
            << "directory" << "whole" << "token" << true << main << "";
        QTest::newRow("a table rebuilt with other columns") << "rebuilt" << "whole" << "token" << false << main << "";
        QTest::newRow("five one-column tables of version 0") << "thin" << "whole" << "token" << false << main << "";
        QTest::newRow("an index out of step with its table") << "index" << "whole" << "token" << false << main << "";
        QTest::newRow("a marker naming a missing copy") << "whole" << "missing" << "token" << false << QStringList{u"User.MDB"_s} << "";
        QTest::newRow("a marker that is a directory") << "missing" << "missing" << "directory" << false << QStringList{u"Orvalis.swap"_s} << "";
        QTest::newRow("a marker that is a directory, whole copies") << "whole" << "whole" << "directory" << false << marker << "";
        QTest::newRow("a marker in capitals") << "whole" << "whole" << "capitals" << false << marker << "";
        QTest::newRow("a marker with more than its token") << "whole" << "whole" << "more" << false << marker << "";
        QTest::newRow("a pipe named as the copy's journal") << "whole" << "whole" << "token" << false << main << "pipe";
        QTest::newRow("a link to the live file's hot journal named as the copy's journal")
            << "whole" << "whole" << "token" << true << main << "link";
        QTest::newRow("a directory named as the copy's log") << "whole" << "whole" << "token" << false << main << "directory";
        QTest::newRow("a file named as the copy's shared memory") << "whole" << "whole" << "token" << false << main << "journal";
    }
    void aSwapThatWouldCostTheLiveFilesIsKeptAside()
    {
        QFETCH(QString, mainCopy);
        QFETCH(QString, userCopy);
        QFETCH(QString, marker);
        QFETCH(bool, crashed);
        QFETCH(QStringList, named);
        QFETCH(QString, beside);
        place(u"Orvalis.MDB"_s, mainCopy);
        place(u"User.MDB"_s, userCopy);
        placeBeside(u"Orvalis.MDB"_s, beside);
        if (crashed)
            crashWhileWriting();
        if (marker == u"directory"_s)
            QVERIFY(QDir().mkpath(live(u"Orvalis.swap"_s)));
        else if (marker == u"capitals"_s)
            writeMarker(token.toUpper().toLatin1() + '\n');
        else if (marker == u"more"_s)
            writeMarker(token.toLatin1() + "\nand more\n");
        else
            writeMarker();
        QStringList left{live(u"Orvalis.swap"_s)};
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s})
            for (const QString& path : {copyOf(name), copyOf(name) + u"-journal"_s, copyOf(name) + u"-wal"_s, copyOf(name) + u"-shm"_s})
                if (stands(path))
                    left << path;
        QHash<QString, QByteArray> before;
        for (const QString& path : left)
            before[path] = fingerprint(path);

        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        QVERIFY(OpenDatabases());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Warning);
        const QString text = messages.lastText();
        QVERIFY2(text.contains(u'"' + DatabaseFolder() + u'"'), qPrintable(text));
        for (const QString& name : named) {
            const QString file = name == u"Orvalis.swap"_s ? name : QFileInfo(copyOf(name)).fileName();
            QVERIFY2(text.contains(u'"' + file + u'"'), qPrintable(text));
        }
        // Nothing the swap left is gone: each lies under a new name that the text gives.
        for (const QString& path : left) {
            QVERIFY(!stands(path));
            const QString aside = path + u".refused"_s;
            QVERIFY2(stands(aside), qPrintable(aside));
            QCOMPARE(fingerprint(aside), before.value(path));
            QVERIFY2(text.contains(u'"' + QFileInfo(aside).fileName() + u'"'), qPrintable(text));
        }
        QVERIFY(!QFileInfo(live(u"Orvalis.MDB"_s)).isSymLink());
        CloseDatabases();
        QCOMPARE(pair(), u"live/live"_s);

        // Told once: the next start finds nothing to refuse.
        QVERIFY(OpenDatabases());
        QCOMPARE(messages.count(), 1);
        CloseDatabases();
    }

    // A start that finds a restore's swap cut short finishes it once the backup that reads the files
    // now is done, and says meanwhile what it waits for: a backup on a thread of its own, as the
    // schedule takes one.
    void aStartWaitsForTheBackupThatReadsTheFiles()
    {
        place(u"Orvalis.MDB"_s, u"whole"_s);
        place(u"User.MDB"_s, u"whole"_s);
        writeMarker();
        std::atomic<int> backup = 0;   // 1 while it holds the files, 2 once told to let go
        std::thread reading([&] {
            const RestoreGate gate(folder->path(), 0);
            backup = gate.held() ? 1 : 2;
            while (backup == 1)
                QThread::msleep(10);
        });
        const auto joined = qScopeGuard([&] {
            backup = 2;
            reading.join();
        });
        QTRY_VERIFY(backup != 0);
        QCOMPARE(backup.load(), 1);
        QString told;
        // The backup lets go only once the window was seen, however slow the machine.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); backup == 1 && box && box->objectName() == u"RestoreWait"_s && box->isVisible()) {
                    told = box->text();
                    backup = 2;
                }
        });
        poll.start(100);
        QTimer::singleShot(60 * 1000, [&] { backup = 2; });   // never seen: fail, not hang
        ScriptedMessages messages;
        QVERIFY(OpenDatabases());
        QVERIFY2(told.contains(u"παίρνεται αυτή τη στιγμή ένα αντίγραφο ασφαλείας"_s), qPrintable(told));
        QCOMPARE(messages.count(), 0);
        CloseDatabases();
        QCOMPARE(pair(), u"copy/copy"_s);
    }

    // Whoever reads the files and finds a swap cut short finishes it under the hold it has: the
    // swap's lock is that same hold, so nothing waits on itself, however deep the holds nest; and
    // the hold is the reader's again once the swap is done, exclusive between processes still.
    void aSwapFoundUnderOnesOwnGateIsFinishedAtOnce_data()
    {
        QTest::addColumn<int>("gates");
        QTest::newRow("under one gate") << 1;
        QTest::newRow("under two gates") << 2;
    }
    void aSwapFoundUnderOnesOwnGateIsFinishedAtOnce()
    {
        QFETCH(int, gates);
        place(u"Orvalis.MDB"_s, u"whole"_s);
        place(u"User.MDB"_s, u"whole"_s);
        writeMarker();
        std::vector<std::unique_ptr<RestoreGate>> held;
        for (int i = 0; i < gates; ++i) {
            held.push_back(std::make_unique<RestoreGate>(folder->path(), 0));
            QVERIFY(held.back()->held());
        }
        int waits = 0;
        QString refused;
        QVERIFY_THROWS_NO_EXCEPTION(refused = FinishDatabaseSwap(folder->path(), {}, [&waits] { return ++waits, false; }));
        QCOMPARE(waits, 0);
        QCOMPARE(refused, QString());
        QVERIFY(!stands(live(u"Orvalis.swap"_s)));
        // Held shared again: another process may read the files, not restore over them; a restore
        // nested here passes, and holds them alone.
        QVERIFY(refusedElsewhere(LOCK_EX));
        QVERIFY(!refusedElsewhere(LOCK_SH));
        {
            const RestoreLock nested(folder->path(), u"ΣΤΑΘΜΟΣ-1"_s, 0);
            QVERIFY(nested.held());
            QVERIFY(refusedElsewhere(LOCK_SH));
        }
        QVERIFY(!refusedElsewhere(LOCK_SH));
        QVERIFY(refusedElsewhere(LOCK_EX));
        held.clear();
        QVERIFY(!refusedElsewhere(LOCK_EX));
        QCOMPARE(pair(), u"copy/copy"_s);
    }

    // A start whose finishing of a cut restore waits for another station's restore shows, while it
    // waits, a window naming that station; what the finishing tells after is shown once.
    void aStartThatWaitsShowsWhatFor()
    {
        auto restore = std::make_unique<RestoreLock>(folder->path(), GateHolderText(GateWork::Restore, u"ΣΤΑΘΜΟΣ-3"_s, u"maria"_s));
        QVERIFY(restore->held());
        StartupHooks::Get().finishCutRestore = [this] {
            const RestoreGate gate(folder->path(), 60 * 1000);
            return gate.held() ? u"Η επαναφορά ολοκληρώθηκε."_s : QString();
        };
        const auto unhook = qScopeGuard([] { StartupHooks::Get().finishCutRestore = nullptr; });
        QString told;
        QStringList faults;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                // Once the other station's restore is let go the window turns to the finishing
                // itself; what it said while waiting is the text under test.
                if (auto* box = qobject_cast<QMessageBox*>(window); restore && box && box->objectName() == u"WorkWait"_s && box->isVisible()) {
                    told = box->text();
                    faults = ScreenWalk::Shoot(box, u"start-wait"_s);
                    restore.reset();
                }
        });
        poll.start(100);
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        FinishCutRestoreAtStart();
        QVERIFY2(told.contains(u"ΣΤΑΘΜΟΣ-3"_s) && told.contains(u"maria"_s) && told.contains(u"περιμένει"_s), qPrintable(told));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.lastText(), u"Η επαναφορά ολοκληρώθηκε."_s);
        QVERIFY(!restore);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The live main file's journal from a crashed write is moved aside only for the rename of the
    // copy over the file: a rename that fails, or a run that stops before it, gives it back.
    void theLiveFilesJournalLastsUntilTheRenameIsDone_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("the rename fails") << "";
        QTest::newRow("the run stops before the rename") << "before";
        QTest::newRow("the run stops right after the rename") << "after";
    }
    void theLiveFilesJournalLastsUntilTheRenameIsDone()
    {
        QFETCH(QString, stop);
        makeCopy(u"Orvalis.MDB"_s);
        makeCopy(u"User.MDB"_s);
        crashWhileWriting();
        writeMarker();
        const QString journal = live(u"Orvalis.MDB-journal"_s);

        if (stop == u"before"_s) {
            QVERIFY_THROWS_EXCEPTION(Stopped, FinishDatabaseSwap(folder->path(), [](const QString&, const QString&) -> bool {
                throw Stopped{};
            }));
            QVERIFY(!stands(journal));
        }
        if (stop == u"after"_s) {
            QVERIFY_THROWS_EXCEPTION(Stopped, FinishDatabaseSwap(folder->path(), [](const QString& from, const QString& to) -> bool {
                std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
                throw Stopped{};
            }));
        } else {
            // Another station of the share holds the file.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, FinishDatabaseSwap(folder->path(), [](const QString&, const QString&) {
                errno = EBUSY;
                return false;
            }));
            QCOMPARE(FileBytes(journal), crashJournal);
            QVERIFY(stands(live(u"Orvalis.swap"_s)) && stands(copyOf(u"Orvalis.MDB"_s)) && stands(copyOf(u"User.MDB"_s)));
        }

        // Once the rename works, the new file takes the place without the old file's journal,
        // and nothing of the swap stays behind.
        QCOMPARE(FinishDatabaseSwap(folder->path()), QString());
        QVERIFY(!stands(journal));
        QVERIFY(!stands(live(u"Orvalis.swap"_s)));
        QCOMPARE(pair(), u"copy/copy"_s);
        QStringList names = everything().keys();
        names.sort();
        QCOMPARE(names, QStringList({u"Apprem.MDB"_s, u"Orvalis.MDB"_s, u"User.MDB"_s}));
    }

    // The main copy took its file's place, the user copy's rename failed, and by the next start
    // the user copy is damaged: the office's main file beside the old user file is no pair.
    void aHalfDoneSwapIsNeverOpenedAsAPair()
    {
        makeCopy(u"Orvalis.MDB"_s);
        makeCopy(u"User.MDB"_s);
        writeMarker();
        int renames = 0;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, FinishDatabaseSwap(folder->path(), [&renames](const QString& from, const QString& to) {
            if (++renames == 1)
                return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
            errno = EIO;
            return false;
        }));
        QVERIFY(!stands(copyOf(u"Orvalis.MDB"_s)));
        QFile user(copyOf(u"User.MDB"_s));
        QVERIFY(user.open(QIODevice::ReadWrite));
        user.seek(100);
        user.write(QByteArray(int(user.size()) - 100, '\x5a'));
        user.close();
        const QHash<QString, QByteArray> before = everything();

        for (int start = 0; start < 2; ++start) {
            ScriptedMessages messages;
            messages.expect(MsgResult::Ok);
            QVERIFY(!OpenDatabases());
            QVERIFY(settings().DBUnavailable);
            QVERIFY(!dbMain && !dbUser);
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.shown().first().icon, MsgIcon::Critical);
            const QString text = messages.lastText();
            QVERIFY2(text.contains(u"το \"Orvalis.MDB\" είναι ήδη το αντίγραφο της βάσης του γραφείου, ενώ το \"User.MDB\" είναι ακόμη το παλιό"_s),
                     qPrintable(text));
            QVERIFY2(text.contains(u'"' + QFileInfo(copyOf(u"User.MDB"_s)).fileName() + u'"'), qPrintable(text));
            QVERIFY2(!text.contains(u"έμειναν όπως ήταν"_s), qPrintable(text));
            QCOMPARE(everything(), before);
        }
    }
};

QTEST_MAIN(tst_DatabaseSwap)
#include "tst_databaseswap.moc"
