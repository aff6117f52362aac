/*
 * Checks how a WorkGroup is saved, loaded and filled from a server's reply, using a fresh program
 * folder for each test. The helpers station() and reply() build the reply text, SetFromXML() reads
 * it into the object, and Save() and Load() carry it to and from the sync_workgroups and
 * sync_stations tables. The tests compare the object with those tables at each stage. What ties
 * them together is the station code in the global settings, since the reply is searched for it to
 * tell the own station from the partners.
 */
#include "core/Databases.h"
#include "core/Settings.h"
#include "exchange/WorkGroup.h"
#include "support/TestFolder.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_WorkGroup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    // The settings object outlives a single test, so the code found there is kept and put back in
    // cleanup().
    QString savedCode;

    static QString station(const QString& id, const QString& pass, const QString& lname, const QString& rights = u"11"_s)
    {
        // The four values are filled in by one arg() call, so a percent sign inside one of them
        // would not be taken for another placeholder.
        return u"<station><id>%1</id><pass>%2</pass><lname>%3</lname><fname>Φ</fname><occup></occup>"
               "<company>Κ</company><visible>1</visible><clients>%4</clients><estates>10</estates>"
               "<requests>1</requests><history></history><images>0</images><coworkers>11</coworkers></station>"_s
            .arg(id, pass, lname, rights);
    }
    static QString reply(const QString& stations, const QString& wgid = u"7"_s, const QString& wgtype = u"1"_s)
    {
        return u"<wgid>%1</wgid><wgdesc>Ομάδα</wgdesc><wgtype>%2</wgtype><stations>%3</stations>"_s.arg(wgid, wgtype, stations);
    }
    static int count(const QString& sql)
    {
        return dbUser->Scalar(sql).toInt();
    }

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        savedCode = settings().StationCode;
        settings().StationCode = u"AB-12-CD"_s;
    }
    void cleanup()
    {
        settings().StationCode = savedCode;
        folder.reset();
    }

    void firstSavedIsEntryOneAndTheDefault()
    {
        WorkGroup first;
        QCOMPARE(first.wgServer, u"http://"_s);
        // The dashes of AB-12-CD are dropped, and it is this bare form that the replies below
        // carry as a password.
        QCOMPARE(first.wgStation, u"AB12CD"_s);
        first.wgName = u"Α"_s;
        first.wgPass = u"μυστικό-1"_s;
        first.Save();
        // Reads the column directly, because Load() gives the password back in clear and would
        // hide how it is stored.
        const QString stored = dbUser->Scalar(u"SELECT wg_pass FROM sync_workgroups"_s).toString();
        QVERIFY(!stored.isEmpty() && !stored.contains(u"μυστικό"_s));
        QCOMPARE(first.ID, 1);
        QCOMPARE(first.wgDefault, quint8(1));
        WorkGroup second;
        second.wgName = u"Β"_s;
        second.Save();
        QCOMPARE(second.ID, 2);
        QCOMPARE(dbUser->Scalar(u"SELECT wg_default FROM sync_workgroups WHERE entry_id=2"_s).toInt(), 0);

        WorkGroup loaded;
        loaded.Load(1, true);
        QCOMPARE(loaded.wgName, u"Α"_s);
        QCOMPARE(loaded.wgPass, u"μυστικό-1"_s);
        // A row written as typed reads as it stands.
        dbUser->Execute(u"UPDATE sync_workgroups SET wg_pass='plain' WHERE entry_id=2"_s);
        loaded.Load(2, false);
        QCOMPARE(loaded.wgPass, u"plain"_s);
        WorkGroup missing;
        missing.wgName = u"αμετάβλητο"_s;
        // No entry 9 exists, and loading it leaves the object as it was instead of emptying it.
        missing.Load(9, true);
        QCOMPARE(missing.wgName, u"αμετάβλητο"_s);
    }

    // The own station is the one whose password equals the bare station code, wherever it stands
    // in the reply. Here it is second of three, so the partners 12 and 15 become numbers 1 and 2,
    // and the numbers 0 and 3 give empty values.
    void replyNamesTheOwnStationAndThePartners()
    {
        WorkGroup g;
        g.StationPass = u"παλιό"_s;
        QCOMPARE(g.SetFromXML(reply(station(u"12"_s, u"XX"_s, u"Π1"_s) + station(u"3"_s, u"AB12CD"_s, u"Εγώ"_s)
                                    + station(u"15"_s, u"YY"_s, u"Π2"_s, u"1"_s))),
                 QString());
        QCOMPARE(g.wgID, 7);
        QCOMPARE(g.wgDesc, u"Ομάδα"_s);
        QCOMPARE(g.StationPass, u"AB12CD"_s);
        QCOMPARE(g.StationDesc, u"Εγώ Φ"_s);
        QCOMPARE(g.StationsCount(), 2);
        QCOMPARE(g.stLName(1), u"Π1"_s);
        QCOMPARE(g.stID(2), 15);
        QCOMPARE(g.stID(3), 0);
        QCOMPARE(g.stLName(0), QString());
        // Not stored yet: nobody to send to.
        QCOMPARE(g.GetStationXML(), QString());

        g.wgName = u"Α"_s;
        g.Save();
        QCOMPARE(g.GetStationXML(), u"<stid>12</stid><stid>15</stid>"_s);
        // The partners' passwords XX and YY came with the reply but are not written to the table.
        QCOMPARE(count(u"SELECT count(*) FROM sync_stations WHERE st_pass IS NOT NULL AND st_pass<>''"_s), 0);

        // A reload reads the same; a later reply replaces every stored station.
        WorkGroup loaded;
        loaded.Load(g.ID, true);
        QCOMPARE(loaded.GetStationXML(), u"<stid>12</stid><stid>15</stid>"_s);
        // The right codes are kept as the server gave them.
        QCOMPARE(count(u"SELECT ex_clients FROM sync_stations WHERE st_id=12"_s), 11);
        QCOMPARE(count(u"SELECT ex_clients FROM sync_stations WHERE st_id=15"_s), 1);
        QCOMPARE(count(u"SELECT ex_estates FROM sync_stations WHERE st_id=12"_s), 10);
        QVERIFY(loaded.stVisible(1));
        // Taken before the stations are deleted, to show further down that a new row gets a higher
        // entry_id even after the table has been emptied.
        const int before = count(u"SELECT max(entry_id) FROM sync_stations"_s);
        QCOMPARE(loaded.SetFromXML(reply(station(u"3"_s, u"AB12CD"_s, u"Εγώ"_s))), QString());
        QCOMPARE(loaded.StationsCount(), 0);
        loaded.Save();
        QCOMPARE(count(u"SELECT count(*) FROM sync_stations"_s), 0);
        QCOMPARE(loaded.SetFromXML(reply(station(u"12"_s, u"XX"_s, u"Π1"_s))), QString());
        loaded.Save();
        QVERIFY(count(u"SELECT min(entry_id) FROM sync_stations"_s) > before);
    }

    void malformedReplyChangesNothing_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("workgroup id") << reply(station(u"12"_s, u"XX"_s, u"Π"_s), u"7α"_s);
        // The type is held in a quint8, whose largest value is 255.
        QTest::newRow("type too big") << reply(station(u"12"_s, u"XX"_s, u"Π"_s), u"7"_s, u"300"_s);
        QTest::newRow("station id") << reply(station(u"1x"_s, u"XX"_s, u"Π"_s));
        // 99999999999 is all digits but lies beyond the 32-bit limit of 2147483647.
        QTest::newRow("station id too big") << reply(station(u"99999999999"_s, u"XX"_s, u"Π"_s));
        QTest::newRow("station twice") << reply(station(u"12"_s, u"XX"_s, u"Π"_s) + station(u"12"_s, u"YY"_s, u"Ρ"_s));
    }
    void malformedReplyChangesNothing()
    {
        QFETCH(QString, data);
        WorkGroup g;
        // A good reply comes first, so that there is something to lose. The bad replies name
        // station 12 or an unreadable one, so a half-applied reply would show in place of station
        // 4.
        QCOMPARE(g.SetFromXML(reply(station(u"4"_s, u"XX"_s, u"Π"_s))), QString());
        QVERIFY(g.SetFromXML(data).startsWith(u"Η απάντηση του server δεν είναι έγκυρη"_s));
        QCOMPARE(g.wgID, 7);
        QCOMPARE(g.wgType, quint8(1));
        QCOMPARE(g.StationsCount(), 1);
        QCOMPARE(g.stID(1), 4);
    }
};

QTEST_MAIN(tst_WorkGroup)
#include "tst_workgroup.moc"
