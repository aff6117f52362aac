#include "core/AppState.h"
#include "core/DbEvents.h"
#include "core/ChangePoller.h"
#include "core/Databases.h"
#include "platform/AppServices.h"
#include "support/TestFolder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Three stations on one database file: A works on dbMain (and writes through NotifyChange),
// B and C on connections of their own. Each station raises on a hub of its own.
class tst_Changes : public QObject
{
    Q_OBJECT

    struct Station
    {
        QString address;
        std::unique_ptr<Database> own;   // null for A, which polls dbMain
        DbEvents hub;
        std::unique_ptr<ChangePoller> poller;
        Database& db() const { return own ? *own : *dbMain; }
    };

    std::unique_ptr<TestFolder> folder;
    Station a, b, c;

    void start(Station& s)
    {
        Station* station = &s;
        s.poller = std::make_unique<ChangePoller>(
            [station]() { return station->own ? station->own.get() : dbMain.get(); }, s.address, &s.hub);
    }

    // A notice written by another station straight into the table.
    static void write(Station& from, ObjectKind kind, qint32 id, ChangeAction action, qint64 writtenAt)
    {
        from.db().Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, written_at) "
                                         "VALUES (?, ?, ?, ?, ?)"),
                          {qint32(kind), id, qint32(action), from.address, writtenAt});
    }

    static int rows() { return dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM dbupdates")).toInt(); }
    static qint64 nowSecs() { return Now().toSecsSinceEpoch(); }

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        a.address = LocalIP = QStringLiteral("10.0.0.1");
        b.address = QStringLiteral("10.0.0.2");
        c.address = QStringLiteral("10.0.0.3");
        b.own = Database::Open(folder->file(QStringLiteral("Orvalis.MDB")));
        c.own = Database::Open(folder->file(QStringLiteral("Orvalis.MDB")));
        for (Station* s : {&a, &b, &c})
            start(*s);
    }

    void cleanup()
    {
        for (Station* s : {&a, &b, &c}) {
            s->poller.reset();
            s->own.reset();
        }
        folder.reset();
        SetClock({});
        for (ObjectKind k : {ObjectKind::Scope, ObjectKind::Type, ObjectKind::Location})
            RegisterRemoteUpdate(k, {});
    }

    void changeReachesEveryOtherStation()
    {
        QSignalSpy local(&DBEvents, &DbEvents::ClientChanged);
        QSignalSpy atA(&a.hub, &DbEvents::ClientChanged);
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        QSignalSpy atC(&c.hub, &DbEvents::ClientChanged);
        NotifyChange(ObjectKind::Client, 7, ChangeAction::Changed);
        QCOMPARE(local.count(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT src_host FROM dbupdates")).toString(), a.address);

        // B on its own timer, within about one interval.
        QVERIFY(b.poller->IsPolling());
        QTRY_COMPARE_WITH_TIMEOUT(atB.count(), 1, 1500);
        QCOMPARE(atB.at(0).at(0).toInt(), 7);
        QCOMPARE(atB.at(0).at(1).value<ChangeAction>(), ChangeAction::Changed);
        c.poller->CheckForUpdates();
        QCOMPARE(atC.count(), 1);
        a.poller->CheckForUpdates();
        QCOMPARE(atA.count(), 0);
        // Nobody deletes a notice on sight, and nobody handles it twice.
        QCOMPARE(rows(), 1);
        for (Station* s : {&a, &b, &c})
            s->poller->CheckForUpdates();
        QCOMPARE(atB.count(), 1);
        QCOMPARE(atC.count(), 1);

        // C's notice reaches A and B.
        QSignalSpy estatesA(&a.hub, &DbEvents::EstateChanged);
        QSignalSpy estatesB(&b.hub, &DbEvents::EstateChanged);
        QSignalSpy estatesC(&c.hub, &DbEvents::EstateChanged);
        write(c, ObjectKind::Estate, 9, ChangeAction::Deleted, nowSecs());
        for (Station* s : {&a, &b, &c})
            s->poller->CheckForUpdates();
        QCOMPARE(estatesA.count(), 1);
        QCOMPARE(estatesB.count(), 1);
        QCOMPARE(estatesC.count(), 0);
    }

    void sameAddressNeverSeesItsRows()
    {
        // Two stations behind one address are one station to each other.
        Station twin;
        twin.address = a.address;
        twin.own = Database::Open(folder->file(QStringLiteral("Orvalis.MDB")));
        write(twin, ObjectKind::Client, 3, ChangeAction::Added, nowSecs());
        QSignalSpy atA(&a.hub, &DbEvents::ClientChanged);
        a.poller->CheckForUpdates();
        QCOMPARE(atA.count(), 0);
        QCOMPARE(rows(), 1);
        QCOMPARE(a.poller->LastHandled(), dbMain->Scalar(QStringLiteral("SELECT MAX(seq) FROM dbupdates")).toLongLong());
    }

    void noticesBeforeLoadOrReopenAreNotReplayed()
    {
        write(b, ObjectKind::Client, 1, ChangeAction::Added, nowSecs());
        Station late;
        late.address = QStringLiteral("10.0.0.4");
        late.own = Database::Open(folder->file(QStringLiteral("Orvalis.MDB")));
        start(late);
        QSignalSpy spy(&late.hub, &DbEvents::ClientChanged);
        late.poller->CheckForUpdates();
        QCOMPARE(spy.count(), 0);

        // dbMain reopened: A starts a new mark and skips what was written meanwhile.
        QSignalSpy atA(&a.hub, &DbEvents::ClientChanged);
        folder->openDatabases();
        write(b, ObjectKind::Client, 2, ChangeAction::Added, nowSecs());
        a.poller->CheckForUpdates();
        a.poller->CheckForUpdates();
        QCOMPARE(atA.count(), 0);
        write(b, ObjectKind::Client, 3, ChangeAction::Added, nowSecs());
        a.poller->CheckForUpdates();
        QCOMPARE(atA.count(), 1);
        QCOMPARE(atA.at(0).at(0).toInt(), 3);
    }

    void oldRowsAreCleanedUpOnceAMinute()
    {
        const QDateTime t0 = QDateTime::currentDateTime();
        QDateTime clock = t0;
        SetClock([&clock] { return clock; });
        const qint64 now = t0.toSecsSinceEpoch();
        write(b, ObjectKind::Client, 1, ChangeAction::Added, now - 11 * 60);
        write(a, ObjectKind::Client, 2, ChangeAction::Added, now - 11 * 60);   // own rows expire too
        write(b, ObjectKind::Client, 3, ChangeAction::Added, now - 60);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 1);

        write(b, ObjectKind::Client, 4, ChangeAction::Added, now - 20 * 60);
        clock = t0.addSecs(30);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 2);
        clock = t0.addSecs(61);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 1);
    }

    void failingRowIsPassedOverAfterThreeTries()
    {
        QList<qint32> seen;
        int attempts = 0;
        RegisterRemoteUpdate(ObjectKind::Location, [&](qint32 id, ChangeAction) {
            if (id == 13) {
                ++attempts;
                throw DatabaseError(1, QStringLiteral("no such row"));
            }
            seen << id;
        });
        write(a, ObjectKind::Location, 13, ChangeAction::Changed, nowSecs());
        write(a, ObjectKind::Location, 14, ChangeAction::Changed, nowSecs());
        b.poller->CheckForUpdates();
        b.poller->CheckForUpdates();
        QCOMPARE(attempts, 2);
        QVERIFY(seen.isEmpty());   // a later notice waits behind the failing one
        b.poller->CheckForUpdates();
        QCOMPARE(attempts, 3);
        QCOMPARE(seen, QList<qint32>{14});
        b.poller->CheckForUpdates();
        QCOMPARE(attempts, 3);
    }

    void catalogueKindsGoToTheirRegistration()
    {
        QList<int> calls;
        for (ObjectKind k : {ObjectKind::Scope, ObjectKind::Type, ObjectKind::Location})
            RegisterRemoteUpdate(k, [&calls, k](qint32 id, ChangeAction action) {
                calls << int(k) * 1000 + id * 10 + int(action);
            });
        QSignalSpy clients(&b.hub, &DbEvents::ClientChanged);
        QSignalSpy history(&b.hub, &DbEvents::HistoryChanged);
        write(a, ObjectKind::Scope, 1, ChangeAction::Added, nowSecs());
        write(a, ObjectKind::Type, 2, ChangeAction::Changed, nowSecs());
        write(a, ObjectKind::Location, 3, ChangeAction::Deleted, nowSecs());
        write(a, ObjectKind::History, 4, ChangeAction::Added, nowSecs());
        write(a, ObjectKind(99), 5, ChangeAction::Added, nowSecs());
        write(a, ObjectKind::Client, 6, ChangeAction::Added, nowSecs());
        b.poller->CheckForUpdates();
        QCOMPARE(calls, (QList<int>{10011, 11022, 13033}));
        QCOMPARE(history.count(), 0);
        QCOMPARE(clients.count(), 1);   // the unknown kind held nothing back
    }

    void busyTickIsSkippedQuickly()
    {
        write(a, ObjectKind::Client, 8, ChangeAction::Added, nowSecs());
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        c.own->Execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QElapsedTimer timer;
        timer.start();
        b.poller->CheckForUpdates();
        QVERIFY2(timer.elapsed() < 2000, "the poller waited for the lock");
        QCOMPARE(atB.count(), 0);
        c.own->Execute(QStringLiteral("COMMIT"));
        b.poller->CheckForUpdates();
        QCOMPARE(atB.count(), 1);
    }

    void notifyChangeRaisesByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("signal");
        QTest::newRow("client") << 1 << "ClientChanged";
        QTest::newRow("estate") << 2 << "EstateChanged";
        QTest::newRow("estate advert") << 16 << "EstateChanged";
        QTest::newRow("request") << 3 << "RequestChanged";
        QTest::newRow("request advert") << 14 << "RequestChanged";
        QTest::newRow("coworker") << 4 << "CoworkerChanged";
        QTest::newRow("history") << 15 << "HistoryChanged";
        QTest::newRow("location") << 13 << "";
        QTest::newRow("image") << 17 << "";
    }

    void notifyChangeRaisesByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, signal);
        QMap<QString, int> raised;
        QList<QMetaObject::Connection> links;
        auto count = [&raised](const char* name) { return [&raised, name] { ++raised[QLatin1String(name)]; }; };
        links << connect(&DBEvents, &DbEvents::ClientChanged, this, count("ClientChanged"))
              << connect(&DBEvents, &DbEvents::EstateChanged, this, count("EstateChanged"))
              << connect(&DBEvents, &DbEvents::RequestChanged, this, count("RequestChanged"))
              << connect(&DBEvents, &DbEvents::CoworkerChanged, this, count("CoworkerChanged"))
              << connect(&DBEvents, &DbEvents::HistoryChanged, this, count("HistoryChanged"));
        NotifyChange(ObjectKind(kind), 5, ChangeAction::Added);
        for (const auto& l : links)
            disconnect(l);
        QCOMPARE(raised.size(), signal.isEmpty() ? 0 : 1);
        if (!signal.isEmpty())
            QCOMPARE(raised.value(signal), 1);
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT obj_name, obj_id, obj_action, written_at FROM dbupdates"));
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Fields(0).toInt(), kind);
        QVERIFY(qAbs(rs->Fields(3).toLongLong() - nowSecs()) < 5);
    }

    void notifyChangeWaitsForTheCommit()
    {
        QSignalSpy local(&DBEvents, &DbEvents::ClientChanged);
        {
            Transaction tr(*dbMain);
            NotifyChange(ObjectKind::Client, 1, ChangeAction::Added);
            QCOMPARE(local.count(), 0);
            tr.Commit();
        }
        QCOMPARE(local.count(), 1);
        {
            Transaction tr(*dbMain);
            NotifyChange(ObjectKind::Client, 2, ChangeAction::Added);
        }
        QCOMPARE(local.count(), 1);
        QCOMPARE(rows(), 1);
    }

    void oldTableWithoutKeyIsMadeAgain()
    {
        for (Station* s : {&a, &b, &c})
            s->poller.reset();
        dbMain->Execute(QStringLiteral("DROP TABLE dbupdates"));
        dbMain->Execute(QStringLiteral("CREATE TABLE dbupdates (obj_name INTEGER, obj_id INTEGER, obj_action INTEGER, "
                                       "src_host TEXT, seq INTEGER, written_at INTEGER)"));
        dbMain->Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host) "
                                       "VALUES (1, 1, 1, '10.0.0.9')"));
        start(b);
        QVERIFY(b.poller->IsPolling());
        QCOMPARE(rows(), 0);
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        write(a, ObjectKind::Client, 4, ChangeAction::Added, nowSecs());
        write(a, ObjectKind::Client, 5, ChangeAction::Added, nowSecs());
        b.poller->CheckForUpdates();
        QCOMPARE(atB.count(), 2);
    }

    void withoutDatabaseThePollerWaits()
    {
        folder->closeDatabases();
        Station d;
        d.address = QStringLiteral("10.0.0.5");
        start(d);
        d.poller->CheckForUpdates();   // nothing to read, nothing raised
        QVERIFY(d.poller->IsPolling());
    }
};

QTEST_MAIN(tst_Changes)
#include "tst_changes.moc"
