/*
 * Checks what LogLanChange() leaves in the lan_sync table of the main database as records are
 * added, changed and deleted. Before each case init() builds new databases with a few known
 * records, sets the station up as a LAN client and replaces the program's clock with one the test
 * moves itself. The cases then log changes and compare the whole journal, flattened to strings by
 * journal(), or look at a single row. The databases, settings and clock are global, so cleanup()
 * has to put them back.
 */
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/LanJournal.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "support/TestFolder.h"

#include <QTest>

class tst_LanJournal : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    // Read by the lambda given to SetClock(), so moving it forward changes the program's time at
    // once.
    QDateTime clock;

    // The record tables belong to other parts of the program; the journal only reads ids and uids.
    static void makeRecordTables()
    {
        struct T { Database* db; const char* table; const char* id; const char* uid; };
        for (const T& t : {T{dbMain.get(), "clients", "cl_id", "cl_uid"}, T{dbMain.get(), "estates", "est_id", "est_uid"},
                           T{dbMain.get(), "requests", "req_id", "req_uid"},
                           T{dbUser.get(), "coworkers", "co_id", "co_uid"}})
            t.db->Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 INTEGER PRIMARY KEY, %3 TEXT)")
                              .arg(t.db->Qualified(QLatin1String(t.table)), QLatin1String(t.id), QLatin1String(t.uid)));
        // Client 6 has no uid and no client 55 exists; the "empty uid" and "record gone" cases
        // depend on both.
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_uid) VALUES (5, 'C5'), (6, NULL)"));
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid) VALUES (7, 'E7')"));
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_uid) VALUES (8, 'R8')"));
        dbUser->Execute(QStringLiteral("INSERT INTO coworkers (co_id, co_uid) VALUES (9, 'W9')"));
        // Same id in the main database: the partner agent's uid must come from the user database.
        dbMain->Execute(QStringLiteral("CREATE TABLE coworkers (co_id INTEGER PRIMARY KEY, co_uid TEXT)"));
        dbMain->Execute(QStringLiteral("INSERT INTO coworkers (co_id, co_uid) VALUES (9, 'WRONG')"));
    }

    // "kind/id/uid/priority/action/minute/order" per row, in order.
    static QStringList journal()
    {
        QStringList out;
        // Sorting by obj_order gives the rows a fixed sequence, so the result can be compared as a
        // list.
        auto rs = dbMain->OpenRecordset(QStringLiteral(
            "SELECT obj_type, obj_id, obj_uid, obj_priority, obj_action, obj_date, obj_order FROM lan_sync ORDER BY obj_order"));
        for (; !rs->isEOF(); rs->MoveNext())
            out << QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                       .arg(rs->Fields(0).toInt())
                       .arg(rs->Fields(1).toInt())
                       .arg(rs->Fields(2).toString())
                       .arg(rs->Fields(3).toInt())
                       .arg(rs->Fields(4).toInt())
                       .arg(rs->Fields(5).toLongLong() % 100)
                       .arg(rs->Fields(6).toInt());
        return out;
    }

private slots:
    // Qt Test calls this before every data row as well as every plain test, so the journal starts
    // empty and numbering restarts at 1.
    void init()
    {
        folder = std::make_unique<TestFolder>();
        makeRecordTables();
        // With these three values IsLanClient() is true; notALanClient() spoils them one at a
        // time.
        settings().LanSync = 1;
        settings().LanDBFolder = QStringLiteral("/mnt/office");
        settings().LanOnline = false;
        // Each step one minute later, so a row's date tells which step wrote it (minute 0, 1, 2 …).
        clock = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        SetClock([this] { return clock; });
    }

    void cleanup()
    {
        SetClock({});
        settings().LanSync = 0;
        settings().LanDBFolder.clear();
        folder.reset();
    }

    void sequences_data()
    {
        QTest::addColumn<QString>("steps");   // kind:id:action, one a minute
        QTest::addColumn<QStringList>("rows");
        // The edits leave the added row as it was: still action 1, minute 0, order 1.
        QTest::newRow("add, edit, edit") << "1:5:1 1:5:2 1:5:2" << QStringList{"1/5/C5/8/1/0/1"};
        // The delete at minute 2 replaces the edit's row and takes order 3, one above the 2 that
        // the edit held, so the numbers left are 1 and 3.
        QTest::newRow("edit then delete") << "1:5:2 2:7:2 2:7:3"
                                          << QStringList{"1/5/C5/8/2/0/1", "2/7/E7/12/3/2/3"};
        QTest::newRow("add then delete") << "3:8:1 3:8:3" << QStringList{"3/8/R8/10/3/1/2"};
        // Same id and uid under two kinds: the rows stay separate, with priorities 12 and 13.
        QTest::newRow("estate advert beside the estate")
            << "2:7:2 16:7:1" << QStringList{"2/7/E7/12/2/0/1", "16/7/E7/13/1/1/2"};
        QTest::newRow("request advert") << "14:8:2" << QStringList{"14/8/R8/11/2/0/1"};
        QTest::newRow("partner agent from the user database") << "4:9:1" << QStringList{"4/9/W9/9/1/0/1"};
        // Id 5 does exist as a client, so it is the kind alone that keeps this change out.
        QTest::newRow("kind outside the table") << "5:5:1" << QStringList{};
        QTest::newRow("empty uid") << "1:6:2" << QStringList{};
        QTest::newRow("record gone") << "1:55:2" << QStringList{};
    }

    void sequences()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, rows);
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QStringList p = step.split(QLatin1Char(':'));
            // A step is written kind:id:action, but the call takes the id first. The clock moves
            // only afterwards, so the first step falls on minute 0.
            LogLanChange(p[1].toInt(), ObjectKind(p[0].toInt()), ChangeAction(p[2].toInt()));
            clock = clock.addSecs(60);
        }
        QCOMPARE(journal(), rows);
    }

    void notALanClient_data()
    {
        QTest::addColumn<int>("lanSync");
        QTest::addColumn<QString>("officeFolder");
        QTest::addColumn<bool>("online");
        QTest::newRow("sync off") << 0 << "/mnt/office" << false;
        QTest::newRow("no folder") << 1 << "" << false;
        QTest::newRow("blank folder") << 1 << "   " << false;
        QTest::newRow("online") << 1 << "/mnt/office" << true;
    }

    void notALanClient()
    {
        QFETCH(int, lanSync);
        QFETCH(QString, officeFolder);
        QFETCH(bool, online);
        // Proves the starting point, so the false result below comes from this row's settings.
        QVERIFY(IsLanClient());
        settings().LanSync = quint8(lanSync);
        settings().LanDBFolder = officeFolder;
        settings().LanOnline = online;
        QVERIFY(!IsLanClient());
        LogLanChange(5, ObjectKind::Client, ChangeAction::Added);
        settings().LanOnline = false;
        QVERIFY(journal().isEmpty());
    }

    void orderContinuesAfterTheHighest()
    {
        // A lone row numbered 41 tells the highest number apart from a row count: the next must be
        // 42, not 2.
        dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, "
                                       "obj_date, obj_order) VALUES (1, 'X', 1, 8, 1, 0, 41)"));
        LogLanChange(7, ObjectKind::Estate, ChangeAction::Changed);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT obj_order FROM lan_sync WHERE obj_id=7")).toInt(), 42);
        // Every journaled change asks for the highest number: an index answers without reading the journal.
        QString plan;
        if (dbMain->IsServer()) {
            // The server returns its plan as several rows of text, so they are joined; the other
            // engine's plan is read from the detail column of its first row.
            for (auto rs = dbMain->OpenRecordset(QStringLiteral("EXPLAIN SELECT MAX(obj_order) FROM lan_sync")); !rs->isEOF(); rs->MoveNext())
                plan += rs->Fields(0).toString() + u'\n';
        } else {
            plan = dbMain->OpenRecordset(QStringLiteral("EXPLAIN QUERY PLAN SELECT MAX(obj_order) FROM lan_sync"))
                       ->Fields(QStringLiteral("detail")).toString();
        }
        QVERIFY2(plan.contains(QStringLiteral("INDEX"), Qt::CaseInsensitive), qPrintable(plan));
    }
};

QTEST_MAIN(tst_LanJournal)
#include "tst_lanjournal.moc"
