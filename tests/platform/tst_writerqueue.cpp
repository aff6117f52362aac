// Stations that save together on one folder office, each its own process: they take turns at the
// write lock, one that re-takes it at once gets no more than its turn, a station killed while it
// waits holds nobody up, a damaged queue file delays nobody, and a long wait names the station
// that holds the lock and can be given up.

#include "platform/engines/Database.h"
#include "platform/engines/WriterQueue.h"
#include "support/ToldWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void createOffice(const QString& path)
{
    auto db = Database::Create(path);
    db->Execute(QStringLiteral("CREATE TABLE saves (id INTEGER PRIMARY KEY AUTOINCREMENT, who INTEGER, n INTEGER)"));
    db->Execute(QStringLiteral("CREATE TABLE photos (id INTEGER PRIMARY KEY, picture BLOB)"));
    db->Execute(QStringLiteral("INSERT INTO photos (id, picture) VALUES (1, zeroblob(1))"));
}

void save(Database& db, int who, int n, int holdMs)
{
    Transaction t(db);
    db.Execute(QStringLiteral("INSERT INTO saves (who, n) VALUES (?, ?)"), {who, n});
    if (holdMs > 0)
        QThread::msleep(holdMs);
    t.Commit();
}

// Longer than any claim of these tests waits: a claim that waited for a ticket, rather than found
// it gone, ends busy.
const QString NeverPassed = QStringLiteral("60000");

// Says it holds the lock, and waits for a line.
void heldUntilTold()
{
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    (void)!std::fgets(line, sizeof line, stdin);
}

// The children: "saver PATH WHO SAVES HOLDMS TIMEOUTMS", "greedy PATH WHO HOLDMS STOPFILE" (says
// "going" after its third save), "hold PATH NAME" (holds the lock until a line comes in), "claim PATH TIMEOUTMS
// [STALLMS]" (a first ticket that makes no tries passed after STALLMS, the program's own bound unless given),
// "photographer PATH STOPFILE COUNTFILE" (saves photos, too large for its cache, again and again, a
// byte in COUNTFILE after each), "reader PATH TIMEOUTMS COUNTFILE" (opens the office and reads it).
int child(const QStringList& a)
{
    const QString role = a.value(0), path = a.value(1);
    if (role == u"photographer") {
        // Never passes a reader for having stopped trying: a reader the scheduler left asleep a while
        // is waited for, so every save counted while a reader waited is one it was made to wait for.
        SetWriterStallMs(NeverPassed.toInt());
        auto db = Database::Open(path, 60000);
        // The changes overflow the cache and go to the file before the commit: the engine's
        // exclusive lock, which keeps every reader out, is held for most of each save.
        db->Execute(QStringLiteral("PRAGMA cache_size=10"));
        QFile counted(a.value(3));
        if (!counted.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return 2;
        int n = 0, failed = 0;
        while (!QFile::exists(a.value(2))) {
            try {
                Transaction t(*db);
                db->Execute(QStringLiteral("UPDATE photos SET picture = randomblob(400000) WHERE id = 1"));
                db->Execute(QStringLiteral("INSERT INTO saves (who, n) VALUES (-1, ?)"), {n});
                QThread::msleep(60);
                t.Commit();
                ++n;
                counted.write("s", 1);
            } catch (const DatabaseError&) {
                ++failed;
            }
        }
        std::printf("failed %d saves %d\n", failed, n);
        return 0;
    }
    if (role == u"twofiles") {
        // Saves a photo in the second file, then, once told, a row in the first.
        auto db = Database::Open(path, 10000);
        auto second = db->Attach(a.value(2), QStringLiteral("second"));
        db->Execute(QStringLiteral("PRAGMA second.cache_size=10"));
        Transaction t(*second);
        second->Execute(QStringLiteral("UPDATE second.photos SET picture = randomblob(400000) WHERE id = 1"));
        heldUntilTold();
        QElapsedTimer claim;
        claim.start();
        db->Execute(QStringLiteral("INSERT INTO saves (who, n) VALUES (7, 7)"));
        const qint64 ms = claim.elapsed();
        t.Commit();
        std::printf("saved %lld\n", ms);
        return 0;
    }
    if (role == u"secondreader") {
        // Reads the second file of the office: "secondreader PATH SECOND TIMEOUTMS".
        try {
            auto db = Database::Open(path, a.value(3).toInt());
            auto second = db->Attach(a.value(2), QStringLiteral("second"));
            std::printf("read %d\n", second->Scalar(QStringLiteral("SELECT count(*) FROM second.photos")).toInt());
        } catch (const DatabaseError& e) {
            std::printf("busy %s\n", qPrintable(e.message()));
        }
        return 0;
    }
    if (role == u"reader") {
        // The photographers' saves counted before it asked, and those in the office when it read.
        const qint64 before = QFileInfo(a.value(3)).size();
        try {
            auto db = Database::Open(path, a.value(2).toInt());
            const int saves = db->Scalar(QStringLiteral("SELECT count(*) FROM saves WHERE who = -1")).toInt();
            std::printf("read %d before %lld\n", saves, before);
        } catch (const DatabaseError& e) {
            std::printf("busy %s\n", qPrintable(e.message()));
        }
        return 0;
    }
    if (role == u"saver") {
        auto db = Database::Open(path, a.value(5).toInt());
        int failed = 0;
        qint64 longest = 0;
        for (int n = 0; n < a.value(3).toInt(); ++n) {
            QElapsedTimer t;
            t.start();
            try {
                save(*db, a.value(2).toInt(), n, a.value(4).toInt());
            } catch (const DatabaseError& e) {
                ++failed;
            }
            longest = std::max(longest, t.elapsed());
        }
        std::printf("failed %d longest %lld\n", failed, qint64(longest));
        return 0;
    }
    if (role == u"greedy") {
        auto db = Database::Open(path, 10000);
        int n = 0, failed = 0;
        while (!QFile::exists(a.value(4))) {
            try {
                save(*db, a.value(2).toInt(), n++, a.value(3).toInt());
            } catch (const DatabaseError&) {
                ++failed;
            }
            if (n == 3) {
                std::printf("going\n");
                std::fflush(stdout);
            }
        }
        std::printf("failed %d saves %d\n", failed, n);
        return 0;
    }
    if (role == u"hold") {
        SetWriterStationName(a.value(2));
        auto db = Database::Open(path, 10000);
        Transaction t(*db);
        db->Execute(QStringLiteral("INSERT INTO saves (who, n) VALUES (0, 0)"));
        heldUntilTold();
        t.Commit();
        return 0;
    }
    if (role == u"claim") {
        SetWriterStallMs(a.value(3).toInt());
        auto db = Database::Open(path, a.value(2).toInt());
        QElapsedTimer t;
        t.start();
        try {
            Transaction tr(*db);
            std::printf("taken %lld\n", qint64(t.elapsed()));
            std::fflush(stdout);
            tr.Commit();
        } catch (const DatabaseError&) {
            std::printf("busy %lld\n", qint64(t.elapsed()));
        }
        return 0;
    }
    return 2;
}

std::unique_ptr<QProcess> start(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    p->waitForStarted();
    return p;
}

// The processes holding a ticket in the queue of `path`.
QList<qint64> ticketHolders(const QString& path)
{
    QList<qint64> pids;
    const int fd = ::open(QFile::encodeName(path + QStringLiteral("-queue")).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return pids;
    for (int s = 0; s < 32; ++s) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 256 + s * 64;
        fl.l_len = 64;
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
            pids << fl.l_pid;
    }
    ::close(fd);
    return pids;
}

// The process holds a lock of the engine on the file (/proc/locks names its inode).
bool holdsLockOn(qint64 pid, const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 5 && f.at(4).toLongLong() == pid && f.at(5).endsWith(inode))
            return true;
    }
    return false;
}

bool waitFor(const std::function<bool()>& done, int ms = TestWaitMillis)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.hasExpired(ms))
            return false;
        QThread::msleep(5);
    }
    return true;
}

qint64 figure(const QByteArray& out, const char* name)
{
    const QList<QByteArray> words = out.simplified().split(' ');
    const int at = int(words.indexOf(QByteArray(name)));
    return at < 0 ? -1 : words.value(at + 1).toLongLong();
}

} // namespace

class tst_WriterQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    void init()
    {
        path = dir.filePath(QStringLiteral("%1.MDB").arg(QTest::currentTestFunction()) + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        createOffice(path);
        SetWriterWaitObserver({});
    }

    // One station keeps the lock nearly all the time, taking it again the moment it commits; the
    // others each save every time, in turn once they waited long. Their wait is long enough for any
    // machine: the turns are counted in the rows, not timed.
    void stationsTakeTurnsWithOneThatRetakesAtOnce()
    {
        constexpr int Savers = 4, Saves = 6;
        const QString stop = dir.filePath(QStringLiteral("stop"));
        QFile::remove(stop);
        auto greedy = start({u"greedy"_qs, path, u"100"_qs, u"30"_qs, stop});
        // Told by the station itself: a read of the office from here would be a second station, which
        // on a busy machine waits long enough behind it to queue.
        QVERIFY(greedy->waitForReadyRead(ProgramWaitMillis));
        // Alone, a station leaves nothing beside the office's files.
        QVERIFY(!QFile::exists(path + u"-queue"_qs));
        std::vector<std::unique_ptr<QProcess>> savers;
        for (int i = 1; i <= Savers; ++i)
            savers.push_back(start({u"saver"_qs, path, QString::number(i), QString::number(Saves), u"5"_qs, u"30000"_qs}));
        qint64 longest = 0;
        for (auto& s : savers) {
            QVERIFY(s->waitForFinished(60000));
            const QByteArray out = s->readAllStandardOutput();
            QCOMPARE(figure(out, "failed"), 0);
            longest = std::max(longest, figure(out, "longest"));
        }
        QFile(stop).open(QIODevice::WriteOnly);
        QVERIFY(greedy->waitForFinished(20000));
        QCOMPARE(figure(greedy->readAllStandardOutput(), "failed"), 0);
        qInfo("longest wait of a saver %lld ms", longest);

        // Between two saves of one station the one that re-takes the lock had a few turns (a fifth of
        // a second of them, until the others have waited long), never a run.
        auto db = Database::Open(path);
        const auto rs = db->OpenRecordset(u"SELECT who FROM saves ORDER BY id"_qs);
        QHash<int, int> greedySince;
        int mostInARow = 0;
        for (const QVariantList& row : rs->rows()) {
            const int who = row.at(0).toInt();
            if (who == 100) {
                for (auto it = greedySince.begin(); it != greedySince.end(); ++it)
                    ++it.value();
            } else {
                if (greedySince.contains(who))
                    mostInARow = std::max(mostInARow, greedySince.value(who));
                greedySince[who] = 0;
            }
        }
        for (int i = 1; i <= Savers; ++i)
            QCOMPARE(db->Scalar(u"SELECT count(*) FROM saves WHERE who = ?"_qs, {i}).toInt(), Saves);
        QVERIFY2(mostInARow <= 8, qPrintable(QString::number(mostInARow)));
    }

    // Stations that keep the lock nearly all the time: one that opens the office only to read gets
    // its turn among them, as a saving one would. Counted in their saves, not in time: each save holds
    // the lock at least 60 ms, so the fifth of a second a reader tries on its own lets a few by,
    // and in turn it waits for those ahead of it; one left to its tries waits through save after save.
    void aReaderGetsItsTurnAmongSavers()
    {
        constexpr int Photographers = 3;
        const QString stop = dir.filePath(QStringLiteral("stop-photos"));
        const QString counted = dir.filePath(QStringLiteral("photo-saves"));
        QFile::remove(stop);
        QFile::remove(counted);
        std::vector<std::unique_ptr<QProcess>> photographers;
        for (int i = 0; i < Photographers; ++i)
            photographers.push_back(start({u"photographer"_qs, path, stop, counted}));
        QVERIFY(waitFor([&] { return QFile::exists(path + u"-queue"_qs); }));
        qint64 most = 0;
        for (int round = 0; round < 5; ++round) {
            std::vector<std::unique_ptr<QProcess>> readers;
            for (int i = 0; i < 4; ++i)
                readers.push_back(start({u"reader"_qs, path, NeverPassed, counted}));
            for (auto& r : readers) {
                QVERIFY(r->waitForFinished(90000));
                const QByteArray out = r->readAllStandardOutput();
                QVERIFY2(out.startsWith("read"), out.constData());
                most = std::max(most, figure(out, "read") - figure(out, "before"));
            }
        }
        QFile(stop).open(QIODevice::WriteOnly);
        for (auto& p : photographers) {
            QVERIFY(p->waitForFinished(30000));
            const QByteArray out = p->readAllStandardOutput();
            QCOMPARE(figure(out, "failed"), 0);
            QVERIFY2(figure(out, "saves") > 0, out.constData());
        }
        // Alone: about four saves while it tries, one ahead of it for each photographer, and one
        // each counted late (the count follows the commit).
        qInfo("most saves a reader waited through: %lld", most);
        QVERIFY2(most <= 4 + 2 * Photographers, qPrintable(QString::number(most)));
    }

    // A reader waits in the queue of its office's first file for the second, which a saving station
    // holds; that station's save then goes on to the first file without waiting for the reader,
    // which could only go after it. The reader waits longer than the saver's own wait of 10 s, so a
    // saver that waited for it would save only once that wait was over.
    void aSaveHoldingTheLockAReaderWaitsForGoesFirst()
    {
        const QString second = dir.filePath(u"second.MDB"_qs);
        createOffice(second);
        auto saver = start({u"twofiles"_qs, path, second});
        QVERIFY(saver->waitForReadyRead(ProgramWaitMillis));
        auto reader = start({u"secondreader"_qs, path, second, u"60000"_qs});
        QVERIFY(waitFor([&] { return ticketHolders(path).contains(reader->processId()); }));
        QThread::msleep(300);
        saver->write("go\n");
        QVERIFY(saver->waitForFinished(30000));
        const QByteArray saved = saver->readAllStandardOutput();
        QVERIFY2(figure(saved, "saved") >= 0 && figure(saved, "saved") < 10000, saved.constData());
        QVERIFY(reader->waitForFinished(20000));
        const QByteArray read = reader->readAllStandardOutput();
        QVERIFY2(read.startsWith("read 1"), read.constData());
    }

    // A station killed while it waits in the queue: the one behind it goes as soon as the lock is free.
    void aKilledWaiterHoldsNobodyUp()
    {
        auto holder = start({u"hold"_qs, path, u"ΣΤΑΘΜΟΣ-1"_qs});
        QVERIFY(holder->waitForReadyRead(ProgramWaitMillis));
        auto killed = start({u"claim"_qs, path, u"20000"_qs});
        QVERIFY(waitFor([&] { return ticketHolders(path).contains(killed->processId()); }));
        // It would pass a first ticket that stopped trying only after its own wait: taken, it did
        // not wait for the dead ticket.
        auto behind = start({u"claim"_qs, path, u"20000"_qs, NeverPassed});
        QVERIFY(waitFor([&] { return ticketHolders(path).contains(behind->processId()); }));
        // Long enough for both to be served in turn.
        QThread::msleep(400);
        ::kill(pid_t(killed->processId()), SIGKILL);
        QVERIFY(killed->waitForFinished(5000));
        holder->write("go\n");
        QVERIFY(holder->waitForFinished(ProgramWaitMillis));
        QVERIFY(behind->waitForFinished(30000));
        const QByteArray out = behind->readAllStandardOutput();
        QVERIFY2(out.startsWith("taken"), out.constData());
    }

    // A station stopped while it is first (a computer put to sleep) keeps its ticket but tries no
    // more: the one behind it passes it, and it goes after.
    void aStoppedWaiterIsPassed()
    {
        auto holder = start({u"hold"_qs, path, u"ΣΤΑΘΜΟΣ-1"_qs});
        QVERIFY(holder->waitForReadyRead(ProgramWaitMillis));
        auto stopped = start({u"claim"_qs, path, u"30000"_qs});
        QVERIFY(waitFor([&] { return ticketHolders(path).contains(stopped->processId()); }));
        auto behind = start({u"claim"_qs, path, u"30000"_qs});
        QVERIFY(waitFor([&] { return ticketHolders(path).contains(behind->processId()); }));
        QThread::msleep(400);
        // Stopped between two tries: stopped during one, it would keep the engine's own read lock,
        // which holds every commit up whatever the queue does.
        const pid_t pid = pid_t(stopped->processId());
        for (int i = 0; i < 200; ++i) {
            ::kill(pid, SIGSTOP);
            QThread::msleep(5);
            if (!holdsLockOn(pid, path))
                break;
            ::kill(pid, SIGCONT);
            QThread::msleep(1);
        }
        QVERIFY(!holdsLockOn(pid, path));
        holder->write("go\n");
        QVERIFY(holder->waitForFinished(ProgramWaitMillis));
        QVERIFY(behind->waitForFinished(20000));
        // Taken within its own wait, which is longer than all the rest of the test: it passed the
        // stopped station, which will not try again until this one is done.
        QVERIFY2(behind->readAllStandardOutput().startsWith("taken"), "the station behind gave up");
        ::kill(pid_t(stopped->processId()), SIGCONT);
        QVERIFY(stopped->waitForFinished(20000));
        QVERIFY(stopped->readAllStandardOutput().startsWith("taken"));
    }

    void aDamagedQueueDelaysNobody_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");
        QByteArray noise(2304, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 131 + 7) % 251);
        // Tickets that read as whole, with no station holding them, and a holder's name longer than its room.
        QByteArray tickets(2304, '\0');
        tickets.replace(0, 10, QByteArray("OWH1\0\0\0\0\xff\xff", 10));
        for (int s = 0; s < 32; ++s) {
            QByteArray slot("OWT1\0\0\0\0", 8);
            const quint64 ticket = s + 1;
            slot.append(reinterpret_cast<const char*>(&ticket), 8);
            quint32 h = 2166136261u;
            for (int i = 8; i < 16; ++i)
                h = (h ^ quint8(slot[i])) * 16777619u;
            slot.replace(4, 4, QByteArray(reinterpret_cast<const char*>(&h), 4));
            tickets.replace(256 + s * 64, slot.size(), slot);
        }
        QTest::newRow("noise") << noise << u"file"_qs;
        QTest::newRow("cut") << QByteArray("OWT1\x01", 5) << u"file"_qs;
        QTest::newRow("all ones") << QByteArray(100000, '\xff') << u"file"_qs;
        QTest::newRow("dead tickets") << tickets << u"file"_qs;
        QTest::newRow("folder") << QByteArray() << u"folder"_qs;
        QTest::newRow("pipe") << QByteArray() << u"pipe"_qs;
        QTest::newRow("link") << QByteArray() << u"link"_qs;
    }

    void aDamagedQueueDelaysNobody()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        const QString queue = path + u"-queue"_qs;
        const QByteArray native = QFile::encodeName(queue);
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(queue));
        else if (kind == u"pipe")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == u"link")
            QVERIFY(QFile::link(dir.filePath(u"nowhere"_qs), queue));
        else {
            QFile f(queue);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // A holder and a station behind it: the one behind waits only for the holder. A ticket of
        // the file it trusted would hold it up to the end of its wait, and it would end busy.
        auto holder = start({u"hold"_qs, path, u"ΣΤΑΘΜΟΣ-2"_qs});
        QVERIFY(holder->waitForReadyRead(ProgramWaitMillis));
        auto behind = start({u"claim"_qs, path, u"20000"_qs, NeverPassed});
        QThread::msleep(300);
        holder->write("go\n");
        QVERIFY(holder->waitForFinished(ProgramWaitMillis));
        QVERIFY(behind->waitForFinished(30000));
        const QByteArray out = behind->readAllStandardOutput();
        QVERIFY2(out.startsWith("taken"), out.constData());
        // And a save here goes at once (it never waits: the observer is told of any wait in turn
        // from its start), and names this station to the next.
        ToldWait told;
        told.install([](int) { return true; }, 0);
        auto db = Database::Open(path, 20000);
        save(*db, 1, 1, 0);
        QCOMPARE(told.calls, 0);
        SetWriterWaitObserver({});
        if (kind == u"file")
            QVERIFY(QFile(queue).open(QIODevice::ReadOnly) && QFile(queue).size() >= 10);
    }

    // Past the threshold the wait names the holder; giving up ends it as a busy failure at once,
    // and a wait the user lets go on ends with the save.
    void aLongWaitNamesTheHolderAndCanBeGivenUp_data()
    {
        QTest::addColumn<bool>("giveUp");
        QTest::newRow("given up") << true;
        QTest::newRow("waited") << false;
    }

    void aLongWaitNamesTheHolderAndCanBeGivenUp()
    {
        QFETCH(bool, giveUp);
        // An office whose stations waited before: its queue is there when the holder takes the lock.
        QVERIFY(QFile(path + u"-queue"_qs).open(QIODevice::WriteOnly));
        auto holder = start({u"hold"_qs, path, u"ΓΡΑΦΕΙΟ-3 (χρήστης μαρία)"_qs});
        QVERIFY(holder->waitForReadyRead(ProgramWaitMillis));
        // The holder named itself as it took the lock; a station that comes later reads it.
        ToldWait told;
        told.install(
            [&](int call) {
                if (!giveUp && call == 3) {
                    holder->write("go\n");
                    holder->waitForBytesWritten(1000);
                }
                return !giveUp;
            },
            150);
        constexpr int BusyMs = 20000;
        auto db = Database::Open(path, BusyMs);
        QElapsedTimer t;
        t.start();
        if (giveUp) {
            try {
                save(*db, 1, 1, 0);
                QFAIL("the save went on after the wait was given up");
            } catch (const DatabaseError& e) {
                QVERIFY(e.isBusy());
            }
            QCOMPARE(told.calls, 1);
            // Ended by the give-up, not by the end of its wait.
            QVERIFY2(t.elapsed() < BusyMs, qPrintable(QString::number(t.elapsed())));
            holder->write("go\n");
        } else {
            save(*db, 1, 1, 0);
            QVERIFY(told.calls >= 3);
        }
        QCOMPARE(told.station, u"ΓΡΑΦΕΙΟ-3 (χρήστης μαρία)"_qs);
        QVERIFY(told.waited >= 150);
        QVERIFY(told.ended);
        QVERIFY(holder->waitForFinished(ProgramWaitMillis));
        SetWriterWaitObserver({});
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return child(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    tst_WriterQueue t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_writerqueue.moc"
