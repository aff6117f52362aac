#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/OfficeMove.h"
#include "core/Settings.h"
#include "platform/ProgramPresence.h"
#include "platform/ServerPresence.h"
#include "support/FileBytes.h"
#include "support/ScriptedMessages.h"
#include "support/OfficePair.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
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
    QCOMPARE(CompareTallies(TallyOf(a, b), TallyOf(b, a), u"αλλού"_s), QString());
    QVERIFY(!TallyOf(a, b).isEmpty());
}

} // namespace

class tst_OfficeMove : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    QString office() const { return folder->path().chopped(1); }

private slots:
    void init()
    {
        folder.emplace();
        fill(*dbMain, *dbUser);
        folder->closeDatabases();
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

        const MoveResult there = MoveOffice(office(), server);
        QVERIFY2(there.ok, qPrintable(there.text));
        // The source is as it was, but for the note that sends the stations on.
        QCOMPARE(hashOf(folder->file(u"Orvalis.MDB"_s)), mainBefore);
        QCOMPARE(hashOf(folder->file(u"User.MDB"_s)), userBefore);
        QCOMPARE(OfficeMovedTo(office()), Database::DisplayAddress(server));
        {
            OfficePair from(office()), to(server);
            expectSame(*from.main, *to.main);
            expectSame(*from.user, *to.user);
            QCOMPARE(TallyOf(*to.main, *to.main).value(u"clients"_s).rows, 29);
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
            QVERIFY(other->waitForReadyRead(20000));
            to = elsewhere.filePath(u"new"_s);
        } else if (why == u"server program"_s) {
            from = ServerCluster::Shared().emptyDatabase();
            QVERIFY(MoveOffice(office(), from).ok);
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
        DBFolder = office();
        ScriptedMessages msgs;
        msgs.expect(follow ? MsgResult::Yes : MsgResult::No);
        QCOMPARE(OpenDatabases(), follow);
        QCOMPARE(msgs.texts().size(), 1);
        QVERIFY(msgs.texts().first().contains(home));
        if (follow) {
            QCOMPARE(DBFolder, home);
            QCOMPARE(dbMain->Path(), QDir(home).filePath(u"Orvalis.MDB"_s));
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
        } else {
            QVERIFY(!dbMain);
            QCOMPARE(DBFolder, office());
        }
        CloseDatabases();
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
        DBFolder = to;
        {
            ScriptedMessages msgs;
            msgs.answerAllWith(MsgResult::Cancel);
            QVERIFY(!OpenDatabases());
            QVERIFY(!dbMain);
            QVERIFY2(msgs.count() == 1 && msgs.lastText().contains(u"δεν ολοκληρώθηκε"_s), qPrintable(msgs.texts().join(u'|')));
        }
        // The old place is left for the new one only once the move said it was complete.
        QCOMPARE(OfficeMovedTo(office()).isEmpty(), stage != u"marked"_s);

        const MoveResult again = MoveOffice(office(), to);
        QVERIFY2(again.ok, qPrintable(again.text));
        QCOMPARE(UnfinishedMoveFrom(to), QString());
        QCOMPARE(OfficeMovedTo(office()), toServer ? Database::DisplayAddress(to) : to);
        {
            OfficePair from(office()), moved(to);
            expectSame(*from.main, *moved.main);
            expectSame(*from.user, *moved.user);
            QCOMPARE(TallyOf(*moved.main, *moved.main).value(u"clients"_s).rows, 29);
        }
        ScriptedMessages msgs;
        QVERIFY(OpenDatabases());
        QCOMPARE(msgs.count(), 0);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 29);
        CloseDatabases();
    }
};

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
