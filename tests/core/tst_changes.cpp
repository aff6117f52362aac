#include "core/AppState.h"
#include "core/RecordSave.h"
#include "core/DbEvents.h"
#include "core/ChangePoller.h"
#include "core/Databases.h"
#include "catalogues/Catalogues.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/SystemHelpers.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "parties/Client.h"
#include "parties/ClientList.h"
#include "parties/CoworkerList.h"
#include "parties/PartyFixture.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "support/OtherStation.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"
#include "types/Types.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// Long enough for a station's own timer or its server's word under any load; a wait that is
// told returns as soon as it is.
constexpr int Told = 30000;

// The station's timer polls no more: only its server's word reaches it.
void stopPolling(ChangePoller& station)
{
    station.findChild<QTimer*>(QStringLiteral("dbtimer"))->stop();
}

} // namespace

// Three program runs on one host and one database file: A works on dbMain (and writes through
// NotifyChange), B and C on connections of their own. All three share the host's address; each has
// its own run token and raises on a hub of its own.
class tst_Changes : public QObject
{
    Q_OBJECT

    struct Station
    {
        QString token;
        std::unique_ptr<Database> own;   // null for A, which polls dbMain
        DbEvents hub;
        std::unique_ptr<ChangePoller> poller;
        Database& db() const { return own ? *own : *dbMain; }
    };

    std::unique_ptr<TestFolder> folder;
    Station a, b, c;
    QDateTime clock;

    void start(Station& s)
    {
        Station* station = &s;
        s.poller = std::make_unique<ChangePoller>(
            [station]() { return station->own ? station->own.get() : dbMain.get(); }, s.token, &s.hub);
    }

    Station& another(Station& s, const QString& token)
    {
        s.token = token;
        s.own = Database::Open(folder->serverAddress().isEmpty() ? folder->file(QStringLiteral("Orvalis.MDB"))
                                                                 : folder->serverAddress());
        return s;
    }

    static void write(Station& from, ObjectKind kind, qint32 id, ChangeAction action)
    {
        WriteChangeNotice(from.db(), kind, id, action, from.token);
    }

    static int rows() { return dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM dbupdates")).toInt(); }
    static qint64 top() { return dbMain->Scalar(QStringLiteral("SELECT MAX(seq) FROM dbupdates")).toLongLong(); }

    void pollAll()
    {
        for (Station* s : {&a, &b, &c})
            s->poller->CheckForUpdates();
    }

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        clock = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        SetClock([this] { return clock; });
        settings().LocalIP = QStringLiteral("10.0.0.1");
        a.token = RunToken();
        another(b, QStringLiteral("run-b"));
        another(c, QStringLiteral("run-c"));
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

    void twoRunsOnOneHostSeeEachOther()
    {
        QSignalSpy local(&DBEvents, &DbEvents::ClientChanged);
        QSignalSpy atA(&a.hub, &DbEvents::ClientChanged);
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        QSignalSpy atC(&c.hub, &DbEvents::ClientChanged);
        NotifyChange(ObjectKind::Client, 7, ChangeAction::Changed);
        QCOMPARE(local.count(), 1);
        auto row = dbMain->OpenRecordset(QStringLiteral("SELECT src_host, src_run FROM dbupdates"));
        QCOMPARE(row->Fields(0).toString(), settings().LocalIP);
        QCOMPARE(row->Fields(1).toString(), RunToken());
        QCOMPARE(RunToken().size(), 32);

        // B on its own, although it has A's address.
        QVERIFY(b.poller->IsPolling());
        QTRY_COMPARE_WITH_TIMEOUT(atB.count(), 1, Told);
        QCOMPARE(atB.at(0).at(0).toInt(), 7);
        QCOMPARE(atB.at(0).at(1).value<ChangeAction>(), ChangeAction::Changed);
        c.poller->CheckForUpdates();
        QCOMPARE(atC.count(), 1);
        a.poller->CheckForUpdates();
        QCOMPARE(atA.count(), 0);
        QCOMPARE(a.poller->LastHandled(), top());
        // Nobody deletes a notice on sight, and nobody handles it twice.
        QCOMPARE(rows(), 1);
        pollAll();
        QCOMPARE(atB.count(), 1);
        QCOMPARE(atC.count(), 1);

        // C's notice reaches A and B.
        QSignalSpy estatesA(&a.hub, &DbEvents::EstateChanged);
        QSignalSpy estatesB(&b.hub, &DbEvents::EstateChanged);
        QSignalSpy estatesC(&c.hub, &DbEvents::EstateChanged);
        write(c, ObjectKind::Estate, 9, ChangeAction::Deleted);
        pollAll();
        QCOMPARE(estatesA.count(), 1);
        QCOMPARE(estatesB.count(), 1);
        QCOMPARE(estatesC.count(), 0);

        // A notice without a run (written by an older program) is another run's.
        QSignalSpy moreA(&a.hub, &DbEvents::ClientChanged);
        dbMain->Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host) "
                                       "VALUES (1, 8, 1, ?)"),
                        {settings().LocalIP});
        a.poller->CheckForUpdates();
        QCOMPARE(moreA.count(), 1);
    }

    // Two stations on their own connections, each with an editor on the same client: B's save
    // reaches A, on the server because the server tells A (A's timer stopped), and A's stale save
    // is asked about, never written over B's.
    void anotherStationsSaveIsToldAndAskedAbout()
    {
        ScriptedMessages messages;
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_address) VALUES (?, 1, ?, ?)"),
                        {NewUID(), QStringLiteral("Παππάς"), QStringLiteral("Αρχική")});
        const qint32 id = qint32(dbMain->LastInsertId());
        DbEvents hub;
        ChangePoller stationA([] { return dbMain.get(); }, QStringLiteral("station-a"), &hub);
        QCOMPARE(stationA.IsListening(), dbMain->IsServer());
        if (stationA.IsListening())
            stopPolling(stationA);
        QSignalSpy told(&hub, &DbEvents::ClientChanged);
        Client atA;
        QVERIFY(atA.Load(id));
        OtherStation b;
        b.act([&] {
            Client atB;
            QVERIFY(atB.Load(id));
            atB.Address = QStringLiteral("Του Β");
            QVERIFY(atB.Save());
        });
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, Told);
        QCOMPARE(told.at(0).at(0).toInt(), id);

        atA.Address = QStringLiteral("Του Α");
        messages.expect(MsgResult::No);
        QVERIFY(!SaveAskingOnConflict([&] { return atA.Save(); }, atA.OverwriteVersion, [&] { atA.Load(id); }));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(atA.Address, QStringLiteral("Του Β"));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_address FROM clients WHERE cl_id = ?"), {id}).toString(),
                 QStringLiteral("Του Β"));
        QVERIFY(!messages.unexpected());
    }

    // The server restarts under a listening station: the station listens again by itself, and a
    // notice written after that is told by the server, not at the next of its seldom polls.
    void aRestartedServerIsListenedToAgain()
    {
        if (!dbMain->IsServer())
            QSKIP("the files have no server to restart");
        DbEvents hub;
        ChangePoller station([] { return dbMain.get(); }, QStringLiteral("station-a"), &hub);
        QVERIFY(station.IsListening());
        // Each poller that listens has a session of its own on the server, which the restart ends:
        // once there are as many again, all made since, the station's is among them. Asked of the
        // server, as a time without one is too short to be caught on a busy machine.
        const auto listening = [](Database& db) {
            return db.Scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND query LIKE 'LISTEN %'"))
                .toInt();
        };
        const int listeners = listening(*dbMain);
        QVERIFY(listeners > 0);
        QSignalSpy told(&hub, &DbEvents::EstateChanged);
        ServerCluster::Shared().restart();
        const auto afterRestart = Database::Open(folder->serverAddress());
        QTRY_VERIFY_WITH_TIMEOUT(listening(*afterRestart) == listeners && station.IsListening(), 2 * Told);
        stopPolling(station);

        WriteChangeNotice(*afterRestart, ObjectKind::Estate, 12, ChangeAction::Changed, QStringLiteral("run-other"));
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, Told);
        QCOMPARE(told.at(0).at(0).toInt(), 12);
    }

    void noticesBeforeStartAreNotReplayed()
    {
        write(b, ObjectKind::Client, 1, ChangeAction::Added);
        Station late;
        another(late, QStringLiteral("run-late"));
        start(late);
        QSignalSpy spy(&late.hub, &DbEvents::ClientChanged);
        late.poller->CheckForUpdates();
        QCOMPARE(spy.count(), 0);

        // dbMain reopened on the same file: A goes on from its mark and misses nothing.
        QSignalSpy atA(&a.hub, &DbEvents::ClientChanged);
        folder->openDatabases();
        write(b, ObjectKind::Client, 2, ChangeAction::Added);
        a.poller->CheckForUpdates();
        QCOMPARE(atA.count(), 2);
        QCOMPARE(atA.at(1).at(0).toInt(), 2);
    }

    void noticesExpireBySequenceOnTheCleanersClock()
    {
        // A notice carries no clock, so one from a station whose clock runs behind lives as long as
        // any other: ten minutes of the cleaning station's own time after it first saw it.
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        write(b, ObjectKind::Client, 1, ChangeAction::Added);
        pollAll();
        clock = clock.addSecs(9 * 60);
        write(a, ObjectKind::Client, 2, ChangeAction::Added);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 2);
        clock = clock.addSecs(61);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 1);   // the first is gone, whoever wrote it
        b.poller->CheckForUpdates();
        QCOMPARE(atB.count(), 1);   // B read A's notice in time, and missed nothing
        clock = clock.addSecs(10 * 60);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 0);

        // A clock put back deletes nothing early.
        write(b, ObjectKind::Client, 3, ChangeAction::Added);
        clock = clock.addSecs(-3600);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 1);
        QSignalSpy reloads(&b.hub, &DbEvents::ReloadAll);
        b.poller->CheckForUpdates();
        QCOMPARE(reloads.count(), 0);
    }

    void missedNoticesRaiseOneReload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("expired while asleep") << "expired";
        QTest::newRow("a row taken out") << "hole";
        QTest::newRow("table made again") << "renumbered";
    }

    void missedNoticesRaiseOneReload()
    {
        QFETCH(QString, how);
        QSignalSpy reloads(&b.hub, &DbEvents::ReloadAll);
        QSignalSpy clients(&b.hub, &DbEvents::ClientChanged);
        for (qint32 id : {1, 2, 3})
            write(a, ObjectKind::Client, id, ChangeAction::Changed);
        // B sleeps through what follows.
        if (how == QLatin1String("expired")) {
            c.poller->CheckForUpdates();
            clock = clock.addSecs(11 * 60);
            c.poller->CheckForUpdates();
            QCOMPARE(rows(), 0);
        } else if (how == QLatin1String("hole")) {
            dbMain->Execute(QStringLiteral("DELETE FROM dbupdates WHERE obj_id=2"));
        } else {
            b.poller->CheckForUpdates();
            QCOMPARE(clients.count(), 3);
            dbMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
            // The counter starts again, as when the table is made anew.
            dbMain->Execute(dbMain->IsServer() ? QStringLiteral("UPDATE orvalis_counters SET last = 0 WHERE name='dbupdates'")
                                               : QStringLiteral("DELETE FROM sqlite_sequence WHERE name='dbupdates'"));
            write(a, ObjectKind::Client, 4, ChangeAction::Changed);
            clients.clear();
        }
        b.poller->CheckForUpdates();
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(clients.count(), 0);   // the reload stands for them
        b.poller->CheckForUpdates();
        QCOMPARE(reloads.count(), 1);

        write(a, ObjectKind::Client, 5, ChangeAction::Added);
        b.poller->CheckForUpdates();
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(clients.count(), 1);
    }

    void pollerNeverReentersAndMarksFirst()
    {
        // A handler that shows a message lets the timer fire inside it.
        int calls = 0;
        qint64 markSeen = -1;
        connect(&b.hub, &DbEvents::ClientChanged, this, [&] {
            ++calls;
            markSeen = b.poller->LastHandled();
            b.poller->CheckForUpdates();
        });
        write(a, ObjectKind::Client, 1, ChangeAction::Added);
        write(a, ObjectKind::Client, 2, ChangeAction::Added);
        b.poller->CheckForUpdates();
        QCOMPARE(calls, 2);
        QCOMPARE(markSeen, top());
        b.poller->CheckForUpdates();
        QCOMPARE(calls, 2);
        b.hub.disconnect(this);
    }

    void failingHandlerIsTriedThreeTimes()
    {
        QList<qint32> seen;
        int attempts = 0;
        RegisterRemoteUpdate(ObjectKind::Location, [&](qint32 id, ChangeAction) {
            if (id == 13) {
                ++attempts;
                throw DatabaseError(5, QStringLiteral("database is locked"));
            }
            seen << id;
        });
        write(a, ObjectKind::Location, 13, ChangeAction::Changed);
        write(a, ObjectKind::Location, 14, ChangeAction::Changed);
        b.poller->CheckForUpdates();
        QCOMPARE(attempts, 1);
        QCOMPARE(seen, QList<qint32>{14});   // one failing notice holds nothing back
        b.poller->CheckForUpdates();
        b.poller->CheckForUpdates();
        QCOMPARE(attempts, 3);
        b.poller->CheckForUpdates();
        QCOMPARE(attempts, 3);
        QCOMPARE(seen, QList<qint32>{14});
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
        write(a, ObjectKind::Scope, 1, ChangeAction::Added);
        write(a, ObjectKind::Type, 2, ChangeAction::Changed);
        write(a, ObjectKind::Location, 3, ChangeAction::Deleted);
        write(a, ObjectKind::History, 4, ChangeAction::Added);
        write(a, ObjectKind(99), 5, ChangeAction::Added);
        write(a, ObjectKind::Client, 6, ChangeAction::Added);
        b.poller->CheckForUpdates();
        QCOMPARE(calls, (QList<int>{10011, 11022, 13033}));
        QCOMPARE(history.count(), 0);
        QCOMPARE(clients.count(), 1);   // the unknown kind held nothing back
    }

    void busyTickIsSkippedQuickly()
    {
        if (!folder->serverAddress().isEmpty())
            QSKIP("a server's readers never wait for a writer");
        write(a, ObjectKind::Client, 8, ChangeAction::Added);
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        c.own->Execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // A tick that waited as the station's other statements wait would end only with that wait.
        constexpr int StationWaitMs = 30000;
        b.own->SetBusyTimeout(StationWaitMs);
        QElapsedTimer timer;
        timer.start();
        b.poller->CheckForUpdates();
        QVERIFY2(timer.elapsed() < StationWaitMs, "the poller waited for the lock");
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
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT obj_name, obj_id, obj_action FROM dbupdates"));
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Fields(0).toInt(), kind);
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
        // The rolled-back notice left no hole in the numbering.
        write(c, ObjectKind::Client, 3, ChangeAction::Added);
        QSignalSpy reloads(&b.hub, &DbEvents::ReloadAll);
        b.poller->CheckForUpdates();
        QCOMPARE(reloads.count(), 0);
    }

    void olderTablesCatchUp_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("seq not a key") << "CREATE TABLE dbupdates (obj_name INTEGER, obj_id INTEGER, obj_action INTEGER, "
                                          "src_host TEXT, seq INTEGER, written_at INTEGER)"
                                       << 0;
        QTest::newRow("no run column") << "CREATE TABLE dbupdates (obj_name INTEGER, obj_id INTEGER, obj_action INTEGER, "
                                          "src_host TEXT, seq INTEGER PRIMARY KEY AUTOINCREMENT, written_at INTEGER)"
                                       << 1;
    }

    void olderTablesCatchUp()
    {
        QFETCH(QString, create);
        QFETCH(int, rowsAfter);
        if (!folder->serverAddress().isEmpty())
            QSKIP("the tables of older files are the files' own");
        for (Station* s : {&a, &b, &c})
            s->poller.reset();
        dbMain->Execute(QStringLiteral("DROP TABLE dbupdates"));
        dbMain->Execute(create);
        dbMain->Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host) "
                                       "VALUES (1, 1, 1, '10.0.0.9')"));
        start(b);
        QVERIFY(b.poller->IsPolling());
        QCOMPARE(rows(), rowsAfter);
        QVERIFY(dbMain->FieldExists(QStringLiteral("dbupdates"), QStringLiteral("src_run")));
        QSignalSpy atB(&b.hub, &DbEvents::ClientChanged);
        write(a, ObjectKind::Client, 4, ChangeAction::Added);
        write(a, ObjectKind::Client, 5, ChangeAction::Added);
        b.poller->CheckForUpdates();
        QCOMPARE(atB.count(), 2);
    }

    void withoutDatabaseThePollerWaits()
    {
        folder->closeDatabases();
        Station d;
        d.token = QStringLiteral("run-d");
        start(d);
        d.poller->CheckForUpdates();   // nothing to read, nothing raised
        QVERIFY(d.poller->IsPolling());
    }

    // Another station's program brings the office up from the version before, changing a column a
    // running station's list reads: that station hears of it and reads its list anew, with no read
    // refused. A newer program's step is told once, as the office a newer version brought further.
    void aSchemaStepIsToldToTheRunningStations()
    {
        a.poller.reset();
        ChangePoller station([] { return dbMain.get(); }, QStringLiteral("station-a"), &DBEvents);
        PartyRecorder rec;
        QTreeView view;
        ClientList clients;
        clients.Initialize(&view);
        clients.Load(0);
        const int listed = clients.model()->rowCount();
        QSignalSpy reloads(&DBEvents, &DbEvents::ReloadAll);
        Database& other = b.db();
        {
            Transaction tr(other);
            DropVersionTriggers(other, DbFile::Main);
            other.Execute(other.IsServer() ? QStringLiteral("ALTER TABLE clients ALTER COLUMN cl_city TYPE varchar(200)")
                                           : QStringLiteral("ALTER TABLE clients ADD COLUMN cl_more TEXT"));
            other.Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname) VALUES (?, 1, 'Νέος', 'Πελάτης')"),
                          {NewUID()});
            other.SetSchemaVersion(SchemaVersion - 1);
            tr.Commit();
        }
        QCOMPARE(ApplySchema(other, DbFile::Main), SchemaVersion - 1);
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        station.CheckForUpdates();
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(clients.model()->rowCount(), listed + 1);
        QVERIFY2(msgs.count() == 0, qPrintable(msgs.texts().join(u'\n')));

        for (int i = 0; i < 2; ++i)
            write(b, ObjectKind::Schema, SchemaVersion + 1, ChangeAction::Changed);
        station.CheckForUpdates();
        write(b, ObjectKind::Schema, SchemaVersion + 1, ChangeAction::Changed);
        station.CheckForUpdates();
        QCOMPARE(msgs.texts(), QStringList{NewerOfficeText(SchemaVersion + 1, SchemaVersion)});
        QCOMPARE(reloads.count(), 1);
    }

    void missedNoticesReloadEveryCacheAndList()
    {
        // A's poller works on the program's own hub, as the main window's does.
        a.poller.reset();
        auto poller = std::make_unique<ChangePoller>();
        PartyRecorder rec;
        RegisterCatalogueRemoteUpdates();
        InstallTypes();
        LangList().InitLanguages();
        ScopeList().LoadScopes();
        LocList().LoadLocations();
        TypeList().LoadTypes();
        QTreeView clientView, coworkerView;
        ClientList clients;
        clients.Initialize(&clientView);
        clients.Load(0);
        CoworkerList coworkers;
        coworkers.Initialize(&coworkerView);
        coworkers.Load(0);
        const int languages = LangList().ListCount(), scopes = ScopeList().ListCount(),
                  locations = LocList().ListCount(), types = TypeList().ListCount();

        // Another station's changes, whose notices expire before this one reads them.
        Database& other = b.db();
        other.Execute(QStringLiteral("INSERT INTO languages (lang_id, lang_name, lang_font) VALUES ('DE', 'Deutsch', 0)"));
        other.Execute(QStringLiteral("INSERT INTO scopes (scope_uid, scope_name, scope_postaction, scope_isstatic) "
                                     "VALUES (?, '<GR>Αντιπαροχή</GR>', 1, 0)"),
                      {NewUID()});
        other.Execute(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                     "VALUES (?, '<GR>Λάρισα</GR>', 0, 1, 1)"),
                      {NewUID()});
        other.Execute(QStringLiteral("INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, "
                                     "type_postaction, type_order) VALUES (?, '<GR>Αγρόκτημα</GR>', 0, 0, 1, 99)"),
                      {NewUID()});
        other.Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname) "
                                     "VALUES (?, 1, 'Νέος', 'Πελάτης')"),
                      {NewUID()});
        dbUser->Execute(QStringLiteral("INSERT INTO coworkers (co_uid, user_id, co_lname) VALUES (?, 1, 'Συνεργάτης')"),
                        {NewUID()});
        write(b, ObjectKind::Client, 1, ChangeAction::Added);
        c.poller->CheckForUpdates();
        clock = clock.addSecs(11 * 60);
        c.poller->CheckForUpdates();
        QCOMPARE(rows(), 0);

        poller->CheckForUpdates();
        QCOMPARE(LangList().ListCount(), languages + 1);
        QCOMPARE(ScopeList().ListCount(), scopes + 1);
        QCOMPARE(LocList().ListCount(), locations + 1);
        QCOMPARE(TypeList().ListCount(), types + 1);
        QCOMPARE(clients.ListCount(), 1);
        QCOMPARE(coworkers.ListCount(), 1);

        poller.reset();
        ScopeList().Clear();
        LocList().Clear();
        TypeList().Clear();
    }
};

QTEST_MAIN(tst_Changes)
#include "tst_changes.moc"
