#include "core/DatabaseCheck.h"
#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/OfficeMove.h"
#include "core/PhotosFolder.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/ServerPresence.h"
#include "support/FileBytes.h"
#include "support/ScriptedMessages.h"
#include "support/OfficePair.h"
#include "support/ProgramRun.h"
#include "support/ServerCluster.h"
#include "support/ServerSessions.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <libpq-fe.h>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// An office with rows of every kind a copy can get wrong: Greek and quoted text, Nulls, reals, a
// counter ahead of its highest row, rows in the user file, and each row's version.
void fill(Database& main, Database& user)
{
    Transaction tr(main);
    for (int i = 1; i <= 30; ++i)
        main.Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_firstname) VALUES (?, ?, ?)"_s,
                     {u"%1"_s.arg(i, 32, 10, QLatin1Char('0')), u"Παπαδοπούλου \"%1\" Ο'Νιλ"_s.arg(i),
                      i % 3 ? QVariant(u"Ελένη"_s) : QVariant()});
    main.Execute(u"DELETE FROM clients WHERE cl_lastname = ?"_s, {u"Παπαδοπούλου \"30\" Ο'Νιλ"_s});
    main.Execute(u"INSERT INTO estates (est_uid, est_code, est_sm, est_finalprice) VALUES (?, ?, ?, ?)"_s,
                 {u"E1"_s, u"Α-1"_s, 85.5, 120000.0});
    user.Execute(u"INSERT INTO %1 (co_uid, co_lname) VALUES (?, ?)"_s.arg(user.Qualified(u"coworkers"_s)), {u"W1"_s, u"Συνεργάτης"_s});
    tr.Commit();
}

void expectSame(Database& a, Database& b)
{
    const DatabaseTally here = TallyOf(a, b);
    QVERIFY(!here.isEmpty());
    QCOMPARE(CompareTallies(here, TallyOf(b, a), u"αλλού"_s), QString());
}

// Each file of the folder `from` copied into `to`.
void copyFiles(const QString& from, const QString& to)
{
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            qFatal("%s was not copied", qPrintable(name));
}

// The clients a station child saved at a place.
int stationSaves(const QString& place)
{
    OfficePair pair(place);
    return pair.main->Scalar(u"SELECT count(*) FROM clients WHERE cl_lastname = 'Σταθμός'"_s).toInt();
}

// A program of the test in a process of its own, told what to do on its standard input; what it
// says is kept as it comes.
struct Child
{
    QProcess process;
    QString out, err;
    explicit Child(const QStringList& arguments)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] { err += QString::fromUtf8(process.readAllStandardError()); });
        process.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void tell(const QString& line) { process.write((line + u'\n').toUtf8()); }
    bool says(const QString& text, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!out.contains(text) && !deadline.hasExpired()) {
            if (process.state() == QProcess::NotRunning) {
                QCoreApplication::processEvents();
                return out.contains(text);
            }
            QTest::qWait(20);
        }
        return out.contains(text);
    }
    bool tells(const QString& text, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!err.contains(text) && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
            QTest::qWait(20);
        return err.contains(text);
    }
    bool ends()
    {
        // Ended already, and told so while the test waited on another child: waiting for it again
        // would say no.
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(120000);
        QCoreApplication::processEvents();
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
        if (!ended || process.exitStatus() != QProcess::NormalExit)
            err += u"\n[%1, %2]"_s.arg(ended ? u"crashed"_s : u"still running"_s, process.errorString());
        return ended && process.exitStatus() == QProcess::NormalExit;
    }
};

// The backend of the station child's connection, ended by the server as a dropped network would.
void cutConnectionOf(const QString& address, qint64 pid)
{
    auto db = Database::Open(address);
    const int ended = db->Scalar(u"SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name LIKE ?"_s,
                                 {u"Orvalis/%/"_s + QString::number(pid)})
                          .toInt();
    QCOMPARE(ended, 1);
}

} // namespace

class tst_OfficeMove : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    QString office() const { return folder->path().chopped(1); }
    // The filled office, made once: each case starts from a copy of its files.
    QTemporaryDir filled;
    // The same office moved onto the server once, for the cases that start there.
    QString movedOnce;

    // A database of its own holding the office as a move onto the server leaves it.
    QString officeOnServer()
    {
        if (movedOnce.isEmpty()) {
            QTemporaryDir from;
            copyFiles(filled.path(), from.path());
            movedOnce = ServerCluster::Shared().emptyDatabase();
            if (const MoveResult moved = MoveOffice(from.path(), movedOnce); !moved.ok)
                qFatal("the fixture office was not moved: %s", qPrintable(moved.text));
        }
        return ServerCluster::Shared().copyOf(movedOnce);
    }

    // The test's own connection to a database of the cluster, for what no station does.
    struct Admin
    {
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn;
        explicit Admin(const QString& address) : conn(PQconnectdb(address.toUtf8().constData()), &PQfinish) {}
        // The first value the statement gives, else the server's message.
        QByteArray operator()(const QByteArray& sql) const
        {
            std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn.get(), sql.constData()), &PQclear);
            return QByteArray(PQntuples(res.get()) > 0 ? PQgetvalue(res.get(), 0, 0) : PQresultErrorMessage(res.get()));
        }
    };

    // Starts a move of the office into `to` in a process of its own, and kills it once it waits on
    // an advisory lock the test's connection holds; that lock is then let go.
    void killMoveWhileItWaits(const QString& to, const Admin& run)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {u"--move"_s, office(), to, u"never"_s});
        bool waiting = false;
        for (QDeadlineTimer t(60000); !waiting && !t.hasExpired() && child.state() != QProcess::NotRunning;) {
            QTest::qWait(20);
            waiting = run("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") != "0";
        }
        child.kill();
        QVERIFY(child.waitForFinished());
        run("SELECT pg_advisory_unlock_all()");
        QVERIFY(waiting);
    }

private slots:
    void initTestCase()
    {
        TestFolder made;
        fill(*dbMain, *dbUser);
        made.closeDatabases();
        dbAppointments.reset();
        copyFiles(made.path(), filled.path());
    }
    void init()
    {
        folder.emplace(false);
        copyFiles(filled.path(), office());
        dbAppointments = Database::Open(folder->file(u"Apprem.MDB"_s));
    }
    void cleanup()
    {
        folder.reset();
    }

    void anOfficeMovedToTheServerAndBackHoldsEveryRow()
    {
        const QString server = ServerCluster::Shared().emptyDatabase();
        const QByteArray mainBefore = hashOf(folder->file(u"Orvalis.MDB"_s));
        const QByteArray userBefore = hashOf(folder->file(u"User.MDB"_s));
        const QString photos = folder->file(u"PHOTOS"_s);
        QVERIFY(QDir().mkpath(photos));

        const MoveResult there = MoveOffice(office(), server);
        QVERIFY2(there.ok, qPrintable(there.text));
        // The photos stay in the folder's photos folder, which carries the office's mark wherever a
        // station mounts it as the share.
        QVERIFY2(there.text.contains(photos), qPrintable(there.text));
        {
            OfficePair moved(server);
            QCOMPARE(FileBytes(photos + u'/' + PhotosMarkName()), OfficeIdentity(*moved.main).toUtf8() + '\n');
        }
        // The source is as it was, but for the note that sends the stations on.
        QCOMPARE(hashOf(folder->file(u"Orvalis.MDB"_s)), mainBefore);
        QCOMPARE(hashOf(folder->file(u"User.MDB"_s)), userBefore);
        QCOMPARE(OfficeMovedTo(office()), Database::DisplayAddress(server));
        {
            OfficePair from(office()), to(server);
            expectSame(*from.main, *to.main);
            expectSame(*from.user, *to.user);
            QCOMPARE(to.main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
            // New rows go on from where the office's counter stood, not from its highest row.
            QCOMPARE(to.main->CounterValue(u"clients"_s), qint64(30));
        }

        QTemporaryDir back;
        const QString home = back.filePath(u"office"_s);
        const MoveResult again = MoveOffice(server, home);
        QVERIFY2(again.ok, qPrintable(again.text));
        QCOMPARE(OfficeMovedTo(server), home);
        OfficePair from(office()), to(home);
        expectSame(*from.main, *to.main);
        expectSame(*from.user, *to.user);
        QCOMPARE(to.main->CounterValue(u"clients"_s), qint64(30));
        // Each row's version went with it: a save begun before the move is told apart from one after it.
        QCOMPARE(to.main->Scalar(u"SELECT row_version FROM clients WHERE cl_id = 7"_s),
                 from.main->Scalar(u"SELECT row_version FROM clients WHERE cl_id = 7"_s));
        // And the copy takes part in the program's own checks and saves.
        to.main->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('N', 'Νέος')"_s);
        QCOMPARE(to.main->Scalar(u"SELECT cl_id FROM clients WHERE cl_uid = 'N'"_s).toLongLong(), qint64(31));
        QVERIFY(!IsNull(to.main->Scalar(u"SELECT row_version FROM clients WHERE cl_uid = 'N'"_s)));
    }

    // What the LAN copy and a server's backup take: the office into two new files, whichever kind
    // of place it lives in, each file the database of its own kind.
    void eitherPlaceCopiesTheOfficeIntoFiles_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("folder") << false;
        QTest::newRow("server") << true;
    }
    void eitherPlaceCopiesTheOfficeIntoFiles()
    {
        QFETCH(bool, server);
        QString place = office();
        if (server)
            place = officeOnServer();
        QTemporaryDir copies;
        const QString mainFile = copies.filePath(u"Orvalis.MDB"_s), userFile = copies.filePath(u"User.MDB"_s);
        QStringList begun;
        int copied = 0;
        OfficeCopy::Progress progress;
        progress.begins = [&](const QString& what) { begun << what; };
        progress.copied = [&](int n) { copied = n; };
        QCOMPARE(OfficeCopy::Of(place)->ToFiles(mainFile, userFile, progress), QString());
        QCOMPARE(copied, 2);
        const QStringList told = server ? QStringList{OfficePlace::Of(place)->Shown()} : QStringList{u"Orvalis.MDB"_s, u"User.MDB"_s};
        QCOMPARE(begun, told);
        OfficePair from(place);
        auto main = Database::OpenReadOnly(mainFile);
        auto user = Database::OpenReadOnly(userFile);
        RequireProgramDatabase(*main, DbFile::Main);
        RequireProgramDatabase(*user, DbFile::User);
        expectSame(*from.main, *main);
        expectSame(*from.user, *user);
    }

    void aMoveIsRefused_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("told");
        QTest::newRow("another program on the folder") << u"folder program"_s << u"ΣΤΑΘΜΟΣ-2"_s;
        QTest::newRow("another program on the server") << u"server program"_s << u"STATION-2"_s;
        QTest::newRow("a folder that holds an office") << u"folder taken"_s << u"έχει ήδη αρχεία"_s;
        QTest::newRow("a server that holds an office") << u"server taken"_s << u"έχει ήδη στοιχεία"_s;
    }
    void aMoveIsRefused()
    {
        QFETCH(QString, why);
        QFETCH(QString, told);
        QString from = office();
        QString to;
        QTemporaryDir elsewhere;
        std::unique_ptr<QProcess> other;
        std::unique_ptr<Database> otherConnection;
        if (why == u"folder program"_s) {
            // A second program of the same user and host, in a process of its own.
            other = std::make_unique<QProcess>();
            other->start(QCoreApplication::applicationFilePath(), {u"--announce"_s, office()});
            QVERIFY(other->waitForReadyRead(ProgramWaitMillis));
            to = elsewhere.filePath(u"new"_s);
        } else if (why == u"server program"_s) {
            from = officeOnServer();
            otherConnection = Database::Open(from);
            AnnounceOnServer(*otherConnection, u"Orvalis"_s, u"STATION-2"_s);
            to = elsewhere.filePath(u"new"_s);
        } else if (why == u"folder taken"_s) {
            to = elsewhere.path();
            QFile::copy(folder->file(u"User.MDB"_s), elsewhere.filePath(u"User.MDB"_s));
        } else {
            to = ServerCluster::Shared().officeDatabase();
            OfficePair taken(to);
            taken.main->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('X', 'Χ-1')"_s);
        }
        const MoveResult result = MoveOffice(from, to);
        QVERIFY(!result.ok);
        QVERIFY2(result.text.contains(told), qPrintable(result.text));
        QCOMPARE(OfficeMovedTo(from), QString());
        if (!Database::IsServerAddress(to) && why != u"folder taken"_s)
            QVERIFY(!QFile::exists(QDir(to).filePath(u"Orvalis.MDB"_s)));
        if (other) {
            other->kill();
            other->waitForFinished();
        }
    }

    void aStationAtTheOldPlaceFollowsTheNoteAfterOneQuestion_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void aStationAtTheOldPlaceFollowsTheNoteAfterOneQuestion()
    {
        QFETCH(bool, follow);
        QTemporaryDir elsewhere;
        const QString home = elsewhere.filePath(u"office"_s);
        QVERIFY(MoveOffice(office(), home).ok);
        settings().DBFolder = office();
        ScriptedMessages msgs;
        msgs.expect(follow ? MsgResult::Yes : MsgResult::No);
        QCOMPARE(OpenDatabases(), follow);
        QCOMPARE(msgs.texts().size(), 1);
        QVERIFY(msgs.texts().first().contains(home));
        if (follow) {
            QCOMPARE(settings().DBFolder, home);
            QCOMPARE(dbMain->Path(), QDir(home).filePath(u"Orvalis.MDB"_s));
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
        } else {
            QVERIFY(!dbMain);
            QCOMPARE(settings().DBFolder, office());
        }
        CloseDatabases();
    }

    // A station started while a move runs waits for it, told what it waits for and who runs it, and
    // then works where the office went: nothing it saves stays at the place the office left.
    void aStationStartedDuringAMoveEndsOnTheNewPlace_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("stage");
        for (const char* stage : {"made", "checking", "marked"}) {
            QTest::addRow("folder to server, started at %s", stage) << true << QString::fromLatin1(stage);
            QTest::addRow("server to folder, started at %s", stage) << false << QString::fromLatin1(stage);
        }
    }
    void aStationStartedDuringAMoveEndsOnTheNewPlace()
    {
        QFETCH(bool, toServer);
        QFETCH(QString, stage);
        QTemporaryDir elsewhere, station;
        QString from = office();
        QString to = elsewhere.filePath(u"office"_s);
        if (toServer) {
            to = ServerCluster::Shared().emptyDatabase();
        } else {
            from = officeOnServer();
        }
        const QString newShown = toServer ? Database::DisplayAddress(to) : to;

        Child move({u"--move-paused"_s, from, to, stage});
        QVERIFY2(move.says(u"paused"_s), qPrintable(move.err));
        Child started({u"--station"_s, station.path(), from});
        started.tell(u"save 10"_s);
        started.tell(u"quit"_s);
        // The wait names the move and the station that runs it.
        QVERIFY2(started.tells(u"γίνεται αυτή τη στιγμή μια μεταφορά του γραφείου, από τον σταθμό %1"_s.arg(ThisStation())),
                 qPrintable(started.err));
        move.tell(u"go"_s);
        QVERIFY2(move.ends(), qPrintable(move.out + move.err));
        QVERIFY2(move.out.contains(u"\nmoved: "_s), qPrintable(move.out + move.err));
        QVERIFY2(started.ends(), qPrintable(started.out + started.err));

        // It follows the office after the one question, or is refused: never the old place.
        QVERIFY2(started.out.contains(u"opened %1\n"_s.arg(newShown)), qPrintable(started.out + started.err));
        QVERIFY2(started.out.contains(u"saved 10 of 10\n"_s), qPrintable(started.out + started.err));
        QCOMPARE(stationSaves(from), 0);
        QCOMPARE(stationSaves(to), 10);
    }

    // A program that has the office open where the move can not see it (its connection to the server
    // dropped and made again, or the files opened by a LAN copy) saves nothing at the place the
    // office left: it waits while the move runs, is refused with the move's text once it is done, or
    // is seen by the move, which is then refused.
    void aProgramTheMoveDidNotSeeSavesNothingWhereTheOfficeWas_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("moved");
        QTest::newRow("server connection dropped before the move") << u"dropped"_s << true;
        QTest::newRow("server connection made again before the move") << u"revived"_s << false;
        QTest::newRow("folder files opened unannounced") << u"unannounced"_s << true;
    }
    void aProgramTheMoveDidNotSeeSavesNothingWhereTheOfficeWas()
    {
        QFETCH(QString, how);
        QFETCH(bool, moved);
        QTemporaryDir elsewhere, station;
        QString from = office();
        const QString to = elsewhere.filePath(u"office"_s);
        if (how != u"unannounced"_s)
            from = officeOnServer();
        Child running({how == u"unannounced"_s ? u"--unannounced"_s : u"--station"_s, station.path(), from});
        QVERIFY2(running.says(u"opened "_s), qPrintable(running.err));
        running.tell(u"save 1"_s);
        QVERIFY2(running.says(u"saved 1 of 1\n"_s), qPrintable(running.out + running.err));
        if (how != u"unannounced"_s)
            cutConnectionOf(from, running.process.processId());
        if (how == u"revived"_s) {
            running.tell(u"read"_s);
            QVERIFY2(running.says(u"read 1\n"_s), qPrintable(running.out + running.err));
        }

        // Stopped after it compared the main database's rows, the move lets nobody change them.
        Child move({u"--move-paused"_s, from, to, u"checking"_s});
        if (moved) {
            QVERIFY2(move.says(u"paused"_s), qPrintable(move.out + move.err));
            running.tell(u"save 1"_s);
            QVERIFY2(running.says(u"saved 0 of 1\n"_s), qPrintable(running.out + running.err));
            move.tell(u"go"_s);
        }
        QVERIFY(move.ends());
        QVERIFY2(move.out.contains(moved ? u"\nmoved: "_s : u"not moved: "_s), qPrintable(move.out + move.err));
        if (!moved)
            QVERIFY2(move.out.contains(ThisStation()), qPrintable(move.out));
        running.tell(u"save 10"_s);
        running.tell(u"quit"_s);
        QVERIFY(running.ends());
        if (moved) {
            QVERIFY2(running.out.endsWith(u"saved 0 of 10\n"_s), qPrintable(running.out + running.err));
            QVERIFY2(running.out.contains(u"refused: Το γραφείο μεταφέρθηκε στο \"%1\" όσο το πρόγραμμα ήταν ανοιχτό"_s.arg(to)),
                     qPrintable(running.out));
            QCOMPARE(stationSaves(from), 1);
            QCOMPARE(stationSaves(to), 1);
        } else {
            QVERIFY2(running.out.endsWith(u"saved 10 of 10\n"_s), qPrintable(running.out + running.err));
            QCOMPARE(stationSaves(from), 11);
        }
    }

    // A move killed at any point leaves a place no station takes for the office, and the same move
    // run again goes on or starts over by itself, to an office moved whole.
    void aMoveKilledOnTheWayIsTakenUpAgain_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("stage");
        for (const char* stage : {"made", "copied", "checking", "renamed", "marked"}) {
            QTest::addRow("folder, killed %s", stage) << false << QString::fromLatin1(stage);
            if (qstrcmp(stage, "renamed") != 0)
                QTest::addRow("server, killed %s", stage) << true << QString::fromLatin1(stage);
        }
    }
    void aMoveKilledOnTheWayIsTakenUpAgain()
    {
        QFETCH(bool, toServer);
        QFETCH(QString, stage);
        QTemporaryDir elsewhere;
        const QString to = toServer ? ServerCluster::Shared().emptyDatabase() : elsewhere.filePath(u"office"_s);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {u"--move"_s, office(), to, stage});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Whatever it holds, the new place is no office to a station given it.
        QCOMPARE(UnfinishedMoveFrom(to), office());
        settings().DBFolder = to;
        {
            ScriptedMessages msgs;
            msgs.answerAllWith(MsgResult::Cancel);
            QVERIFY(!OpenDatabases());
            QVERIFY(!dbMain);
            QVERIFY2(msgs.count() == 1 && msgs.lastText().contains(u"δεν ολοκληρώθηκε"_s), qPrintable(msgs.texts().join(u'|')));
        }
        // The old place is left for the new one only once the move said it was complete.
        QCOMPARE(OfficeMovedTo(office()).isEmpty(), stage != u"marked"_s);
        // And the setup step makes no office over what the move left, saying how to go on.
        if (toServer) {
            QTemporaryDir station;
            const ProgramRun setup = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, to});
            QVERIFY2(setup.exitCode == 1 && setup.err.contains(u"δεν ολοκληρώθηκε"_s), qPrintable(setup.err));
        }

        const MoveResult again = MoveOffice(office(), to);
        QVERIFY2(again.ok, qPrintable(again.text));
        QCOMPARE(UnfinishedMoveFrom(to), QString());
        QCOMPARE(OfficeMovedTo(office()), toServer ? Database::DisplayAddress(to) : to);
        {
            OfficePair from(office()), moved(to);
            expectSame(*from.main, *moved.main);
            expectSame(*from.user, *moved.user);
            QCOMPARE(moved.main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
        }
        ScriptedMessages msgs;
        QVERIFY(OpenDatabases());
        QCOMPARE(msgs.count(), 0);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
        CloseDatabases();
    }

    // A move into a server whose process stops while it writes the rows there (a laptop's lid shut)
    // for longer than the server lets a silent transaction live goes on when the process does, and
    // finishes. The bound is the program's own, and the stop outlasts it by 3 s: a shorter one would
    // end a transaction of the move before it says it may stay silent, on a busy machine that
    // stalls it for a while between two statements.
    void aMovePausedWhileItWritesStillFinishes()
    {
        const QString to = ServerCluster::Shared().emptyDatabase();
        Child move({u"--move-stopping"_s, office(), to});
        QVERIFY2(move.says(u"stopping"_s), qPrintable(move.out));
        // Asked of the place the move made, as it is a program's database only from then on.
        const int bound = SilenceBoundMs(*Database::Open(to));
        QVERIFY2(bound > 0, "a station's session sets no bound on a silent transaction");
        QTest::qWait(bound + 3000);
        QCOMPARE(::kill(pid_t(move.process.processId()), SIGCONT), 0);
        QVERIFY2(move.ends() && move.process.exitCode() == 0, qPrintable(move.out + move.err));
        QVERIFY2(move.out.contains(u"moved: "_s), qPrintable(move.out));
        OfficePair from(office()), moved(to);
        expectSame(*from.main, *moved.main);
    }

    // A move into a server killed between the schema it makes there and its mark leaves neither:
    // the two are one transaction. An empty schema with no mark would be no office and tell of no
    // move; the place is as it was, and the move run again finishes.
    void aMoveKilledBeforeItsMarkLeavesNoSchema()
    {
        const QString to = ServerCluster::Shared().emptyDatabase();
        const Admin run(to);
        QCOMPARE(PQstatus(run.conn.get()), CONNECTION_OK);
        // The mark's table, the first the move makes, waits for a lock held here before it is made.
        run("CREATE FUNCTION public.wait_here() RETURNS event_trigger LANGUAGE plpgsql AS "
            "$f$ BEGIN PERFORM pg_advisory_lock(7); PERFORM pg_advisory_unlock(7); END $f$");
        run("CREATE EVENT TRIGGER wait_here ON ddl_command_start WHEN TAG IN ('CREATE TABLE') EXECUTE FUNCTION public.wait_here()");
        run("SELECT pg_advisory_lock(7)");
        killMoveWhileItWaits(to, run);
        run("DROP EVENT TRIGGER wait_here");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run("SELECT count(*) FROM pg_namespace WHERE nspname IN ('main', 'user')"), QByteArray("0"));
        QCOMPARE(UnfinishedMoveFrom(to), QString());

        const MoveResult again = MoveOffice(office(), to);
        QVERIFY2(again.ok, qPrintable(again.text));
        OfficePair from(office()), moved(to);
        expectSame(*from.main, *moved.main);
    }

    // A move into a server cut before its tables were whole leaves no office nor anything a station
    // takes for a damaged file: killed between its mark and its tables, the place says the move's
    // words; an empty schema with no mark (what a move of an earlier version left when killed between
    // the two) says the server's. OrvalisSetup makes no office over either, and the move run again
    // finishes.
    void aHalfMadeMoveIsNeitherAnOfficeNorADamagedFile_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("setupTold");
        QTest::newRow("killed between its mark and its tables") << true << u"δεν ολοκληρώθηκε"_s << u"δεν ολοκληρώθηκε"_s;
        QTest::newRow("an empty schema, no mark") << false << u"δεν είναι βάση του προγράμματος"_s << u"δεν φτιάχτηκαν ολόκληρα"_s;
    }
    void aHalfMadeMoveIsNeitherAnOfficeNorADamagedFile()
    {
        QFETCH(bool, killed);
        QFETCH(QString, told);
        QFETCH(QString, setupTold);
        const QString to = ServerCluster::Shared().emptyDatabase();
        const Admin run(to);
        QCOMPARE(PQstatus(run.conn.get()), CONNECTION_OK);
        if (killed) {
            // The user schema's writer lock, held here, stops the move inside the transaction that
            // makes the tables, after the one that wrote its mark; there it is killed.
            quint32 key = 2166136261u;
            for (const char b : QByteArray("user"))
                key = (key ^ quint8(b)) * 16777619u;
            run("SELECT pg_advisory_lock(1330795073, " + QByteArray::number(qint32(key)) + ")");
            killMoveWhileItWaits(to, run);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(UnfinishedMoveFrom(to), office());
        } else {
            run("CREATE SCHEMA main");
        }
        // No table of the office is there: the transaction that made them went with the process.
        QCOMPARE(run("SELECT count(*) FROM pg_tables WHERE schemaname IN ('main', 'user') AND tablename <> 'orvalis_moving'"),
                 QByteArray("0"));

        settings().DBFolder = to;
        {
            ScriptedMessages msgs;
            msgs.answerAllWith(MsgResult::Cancel);
            QVERIFY(!OpenDatabases());
            QVERIFY(!dbMain);
            QVERIFY2(msgs.count() == 1 && msgs.lastText().contains(told) && msgs.lastText().contains(u"--move-office-to"_s),
                     qPrintable(msgs.texts().join(u'|')));
            QVERIFY2(!msgs.lastText().contains(u"κατεστραμμένο"_s) && !msgs.lastText().contains(u"Επαναφέρετε"_s), qPrintable(msgs.lastText()));
        }
        QTemporaryDir station;
        const ProgramRun setup = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, to});
        QCOMPARE(setup.exitCode, 1);
        QVERIFY2(setup.err.contains(setupTold) && setup.err.contains(u"--move-office-to"_s), qPrintable(setup.err));
        QCOMPARE(run("SELECT count(*) FROM pg_tables WHERE schemaname IN ('main', 'user') AND tablename <> 'orvalis_moving'"),
                 QByteArray("0"));

        const MoveResult again = MoveOffice(office(), to);
        QVERIFY2(again.ok, qPrintable(again.text));
        {
            OfficePair from(office()), moved(to);
            expectSame(*from.main, *moved.main);
            expectSame(*from.user, *moved.user);
        }
        ScriptedMessages msgs;
        QVERIFY(OpenDatabases());
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
        CloseDatabases();
    }
};

// A station of the office in a process of its own: opens the office at the place given as a start
// does (answering yes to every question), or, unannounced, only its two files, then runs what it is
// told on its standard input ("save N", "read", "quit") and says what came of it.
int station(const QString& folder, const QString& place, bool announced)
{
    SetAppFolder(folder);
    SetAppExeName(u"Orvalis"_s);
    settings().DBFolder = place;
    ScriptedMessages msgs;
    msgs.answerAllWith(MsgResult::Yes);
    QTextStream out(stdout);
    // Unannounced, as the LAN copy has the office's files open.
    if (!announced)
        OpenDatabasePair(QDir(place).filePath(u"Orvalis.MDB"_s), QDir(place).filePath(u"User.MDB"_s));
    else if (!OpenDatabases()) {
        out << "not opened: " << msgs.texts().join(u'|') << Qt::endl;
        return 1;
    }
    out << "opened " << (announced ? OfficePlace::Of(settings().DBFolder)->Normal() : place) << Qt::endl;
    // A save kept waiting by the move gives up soon.
    dbMain->SetBusyTimeout(2000);
    QTextStream in(stdin);
    for (QString line; in.readLineInto(&line) && line != u"quit"_s;) {
        if (line == u"read"_s) {
            out << "read " << dbMain->Scalar(u"SELECT count(*) FROM clients WHERE cl_lastname = 'Σταθμός'"_s).toInt() << Qt::endl;
            continue;
        }
        const int count = line.section(u' ', 1).toInt();
        int saved = 0;
        QString refused;
        for (int i = 0; i < count; ++i) {
            try {
                Transaction tr(*dbMain);
                dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Σταθμός')"_s,
                                {u"%1%2"_s.arg(QCoreApplication::applicationPid(), 10, 10, QLatin1Char('0')).arg(i, 22, 10, QLatin1Char('0'))});
                tr.Commit();
                ++saved;
            } catch (const DatabaseError& e) {
                refused = DescribeForUser(e);
            }
        }
        if (!refused.isEmpty())
            out << "refused: " << refused << Qt::endl;
        out << "saved " << saved << " of " << count << Qt::endl;
    }
    CloseDatabases();
    return 0;
}

int main(int argc, char** argv)
{
    // A move in a process of its own, killed at the stage named.
    if (argc > 4 && qstrcmp(argv[1], "--move") == 0) {
        QCoreApplication app(argc, argv);
        const QString stage = QString::fromLocal8Bit(argv[4]);
        SetMoveCheckpoint([stage](const QString& reached) {
            if (reached == stage)
                ::raise(SIGKILL);
        });
        const MoveResult result = MoveOffice(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        std::fprintf(stderr, "the move was not stopped: %s\n", qPrintable(result.text));
        return 0;
    }
    // A move in a process of its own, stopped at the stage named until told to go on.
    if (argc > 4 && qstrcmp(argv[1], "--move-paused") == 0) {
        QCoreApplication app(argc, argv);
        const QString stage = QString::fromLocal8Bit(argv[4]);
        SetMoveCheckpoint([stage](const QString& reached) {
            if (reached != stage)
                return;
            std::printf("paused\n");
            std::fflush(stdout);
            char line[16];
            (void)!std::fgets(line, sizeof line, stdin);
        });
        const MoveResult result = MoveOffice(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        std::printf("%s: %s\n", result.ok ? "moved" : "not moved", qPrintable(result.text));
        return result.ok ? 0 : 1;
    }
    // A move in a process of its own that stops itself (SIGSTOP) as it begins to copy the rows,
    // until the test lets it go on.
    if (argc > 3 && qstrcmp(argv[1], "--move-stopping") == 0) {
        QCoreApplication app(argc, argv);
        bool stopped = false;
        const MoveResult result = MoveOffice(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), [&stopped](const QString& step) {
            if (stopped || !step.startsWith(u"Αντιγραφή"_s))
                return;
            stopped = true;
            std::printf("stopping\n");
            std::fflush(stdout);
            ::raise(SIGSTOP);
        });
        std::printf("%s: %s\n", result.ok ? "moved" : "not moved", qPrintable(result.text));
        return result.ok ? 0 : 1;
    }
    if (argc > 3 && (qstrcmp(argv[1], "--station") == 0 || qstrcmp(argv[1], "--unannounced") == 0)) {
        QCoreApplication app(argc, argv);
        return station(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), qstrcmp(argv[1], "--station") == 0);
    }
    if (argc > 2 && qstrcmp(argv[1], "--announce") == 0) {
        QCoreApplication app(argc, argv);
        ProgramPresence presence(QString::fromLocal8Bit(argv[2]), u"Orvalis"_s, {}, u"ΣΤΑΘΜΟΣ-2"_s);
        std::printf("%s\n", presence.held() ? "held" : "not held");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    QApplication app(argc, argv);
    tst_OfficeMove test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_officemove.moc"
