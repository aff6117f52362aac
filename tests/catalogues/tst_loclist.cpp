/*
 * Tests the location catalogue without windows: paths and levels read from its cache, storing and
 * removing places, and the exchange with other stations, the web and sync partners. The fixture
 * writes a chain of four places by SQL and loads it, so tests can compare the cache behind
 * LocList() with the tables. Changes go through the catalogue's own methods, and the tests then
 * look at the item, the Changed signal and the rows left in dbMain and dbUser. Post states tie
 * many of them together: 1 is to be added, 2 to be updated and 4 is published, and the fixture has
 * a place in each.
 */
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "widgets/Progress.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// A single angle mark with a space on both sides, as FullPath of the catalogue joins names. The
// path made by the location tree uses a different separator.
const QString Sep = QStringLiteral(" \u203A ");

}

// A slot whose name ends in _data supplies the rows for the slot of the same name. init and
// cleanup run around every row, so each starts from the untouched fixture.
class tst_LocList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;

    // The catalogue of the design's example: country 1, municipality 5, city 12, area 40.
    void fixture()
    {
        // Country and municipality are published, state 4. A change should therefore send them
        // back to 2, and a removal has to be passed on to the web.
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {1, QStringLiteral("00000000000000000000000000000001"), QStringLiteral("<GR>Ελλάδα</GR>"), 0, 0, 4});
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {5, QStringLiteral("00000000000000000000000000000005"), QStringLiteral("<GR>Αττική</GR>"), 1, 1, 4});
        // The one place with a second language, and in state 2, waiting to be posted as an update.
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {12, QStringLiteral("00000000000000000000000000000012"), QStringLiteral("<GR>Αθήνα</GR><UK>Athens</UK>"), 5, 2, 2});
        // State 1, not yet posted. A removal need not tell the web about it.
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {40, QStringLiteral("00000000000000000000000000000040"), QStringLiteral("<GR>Κολωνάκι</GR>"), 12, 3, 1});
        // The rows were written past the cache, so nothing is found in the list until this has
        // run.
        LocList().LoadLocations();
    }

private slots:
    // Settings are shared between tests and some tests change them, so they are put back here. The
    // folder comes first because the languages and the fixture are set up on top of it.
    void init()
    {
        folder = std::make_unique<TestFolder>();
        LangList().InitLanguages();
        settings().HideCountries = 0;
        settings().HideRegions = 0;
        settings().HasWorkgroup = false;
        fixture();
    }
    void cleanup()
    {
        // The cache belongs to the process and not to the test; it is emptied before the folder
        // behind its rows goes away.
        LocList().Clear();
        folder.reset();
    }

    // The two settings cut the upper levels off a path, but never the place that was asked for. So
    // 40 with both hidden gives just city and area, while 1 and 5 still give their own names. An
    // id of 0 or one that is not cached gives an empty path.
    void paths_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("hideCountries");
        QTest::addColumn<int>("hideRegions");
        QTest::addColumn<QString>("path");
        const QString all = QStringList{"Ελλάδα", "Αττική", "Αθήνα", "Κολωνάκι"}.join(Sep);
        QTest::newRow("whole chain") << 40 << 0 << 0 << all;
        QTest::newRow("hide countries") << 40 << 1 << 0 << QStringList{"Αττική", "Αθήνα", "Κολωνάκι"}.join(Sep);
        QTest::newRow("hide both") << 40 << 1 << 1 << QStringList{"Αθήνα", "Κολωνάκι"}.join(Sep);
        QTest::newRow("asked country stands") << 1 << 1 << 1 << QStringLiteral("Ελλάδα");
        QTest::newRow("asked municipality stands") << 5 << 1 << 1 << QStringLiteral("Αττική");
        QTest::newRow("zero") << 0 << 0 << 0 << QString();
        QTest::newRow("not cached") << 99 << 0 << 0 << QString();
    }
    void paths()
    {
        QFETCH(int, id);
        QFETCH(int, hideCountries);
        QFETCH(int, hideRegions);
        QFETCH(QString, path);
        // Set before the call, because FullPath has to follow the settings as they stand when it
        // is asked.
        settings().HideCountries = quint8(hideCountries);
        settings().HideRegions = quint8(hideRegions);
        QCOMPARE(LocList().FullPath(id), path);
    }

    // Checks the lookups by level. The names come back as text and so do the ids, where "0" stands
    // for no such level.
    void idsAndLevels()
    {
        QCOMPARE(LocList().FullPathID(40), QStringLiteral("1>5>12>40"));
        QCOMPARE(LocList().FullPathID(0), QString());
        // Just the city has a UK name. The country and the municipality keep their places as empty
        // parts, which is why the path begins with two separators.
        QCOMPARE(LocList().FullPath(12, QStringLiteral("UK")), Sep + Sep + QStringLiteral("Athens"));
        // The two lookups differ when the level is not reached: GetCity on a municipality answers
        // with the municipality's own name, while GetTerritory on a city stays empty.
        QCOMPARE(LocList().GetCity(5), QStringLiteral("Αττική"));
        QCOMPARE(LocList().GetCountry(40), QStringLiteral("Ελλάδα"));
        QCOMPARE(LocList().GetRegion(40), QStringLiteral("Αττική"));
        QCOMPARE(LocList().GetTerritory(12), QString());
        QCOMPARE(LocList().GetTerritoryID(12), QStringLiteral("0"));
        QCOMPARE(LocList().GetTerritoryID(40), QStringLiteral("40"));
        QCOMPARE(LocList().GetCountryID(40), QStringLiteral("1"));
        QCOMPARE(LocList().GetCityID(0), QStringLiteral("0"));
        QCOMPARE(LocList().ListCount(), 4);
        QCOMPARE(LocList().ListCount(2), 1);
    }

    // The chain is damaged by changing parentID on the cached item that List returns. A walk up
    // must neither run forever nor hand out half a path.
    void brokenAndLoopingChainsEndTheWalk()
    {
        // The parent of 12 is gone from the cache; then 5 and 12 point at each other.
        LocList().List(QStringLiteral("ID5"))->parentID = 77;
        // Climbing from 40 passes 12 and 5 and then misses 77. The result is empty as a whole and
        // not the part found so far.
        QCOMPARE(LocList().FullPath(40), QString());
        QCOMPARE(LocList().FullPathID(40), QString());
        LocList().List(QStringLiteral("ID5"))->parentID = 12;
        QCOMPARE(LocList().FullPath(40), QString());
        QCOMPARE(LocList().FullPathID(40), QString());
        // Walking down meets the same loop, since 5 is now also a child of 12. Each place is taken
        // once: 5, 12 and 40.
        QCOMPARE(LocList().Subtree(5).size(), 3);
    }

    // A text argument to List is a key and an integer is a position from 1 to the count. So
    // position 5 misses among four items although key ID5 exists, and position 0 misses as well.
    // The misses add nothing to the list.
    void missIsNull()
    {
        QVERIFY(!LocList().List(QStringLiteral("ID99")));
        QVERIFY(!LocList().List(0));
        QVERIFY(!LocList().List(5));
        QCOMPARE(LocList().ListCount(), 4);
    }

    // Covers both ways through Update: an item without an id is inserted, and one that is already
    // cached is changed in place.
    void updateStoresAndRaisesAfterNotice()
    {
        QSignalSpy spy(&LocList(), &LocationCatalogue::Changed);
        auto item = LocItemPtr::create();
        item->NameTags = QStringLiteral("<GR>Κηφισιά</GR>");
        item->LocType = 2;
        item->parentID = 5;
        // Set to published on purpose: a new place has not been on the web yet, so Update has to
        // replace this with Add.
        item->PostAction = PostState::Published;
        LocList().Update(item);
        // The id is filled in on the caller's own item. The cache then holds that very object and
        // not a copy, so later changes through either pointer are shared.
        QVERIFY(item->ID > 40);
        QCOMPARE(item->PostAction, PostState::Add);
        QVERIFY(LocList().List(item->Key()) == item);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).value<ChangeAction>(), ChangeAction::Added);
        // The notice for other stations, written once; obj_name 13 goes with locations here.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates WHERE obj_name=13 AND obj_id=?"), {item->ID}).toInt(), 1);

        // A published location goes back to "post again".
        const LocItemPtr athens = LocList().List(QStringLiteral("ID1"));
        athens->SetLocName(QStringLiteral("Hellas"), QStringLiteral("UK"));
        LocList().Update(athens);
        // Setting the UK name adds its tag and leaves the Greek one as it was.
        QCOMPARE(athens->NameTags, QStringLiteral("<GR>Ελλάδα</GR><UK>Hellas</UK>"));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT loc_postaction FROM locations WHERE loc_id=1")).toInt(), 2);
        // A change made here leaves update_mode at 0; a record taken in by SyncUpdate gets 2.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT update_mode FROM locations WHERE loc_id=1")).toInt(), 0);
        QCOMPARE(spy.last().at(1).value<ChangeAction>(), ChangeAction::Changed);
    }

    // Removing 5 takes 12 and 40 along. What pointed at them is set to 0, their advertisements go
    // back to state 2, and notices and removal rows are written for others. Country 1 and what
    // points at it must come through unchanged.
    void removalCascadesInOneTransaction()
    {
        // Turned on for the rows in sync_removed that are counted at the end.
        settings().HasWorkgroup = true;
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_location) VALUES (1, 40)"));
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_location) VALUES (2, 1)"));
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_postaction) VALUES (1, 4)"));
        // Slots 1 and 3 hold a city that goes, slot 2 the country that stays, so the request has
        // to be changed slot by slot.
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_location1, req_location2, req_location3) VALUES (7, 12, 1, 12)"));
        dbMain->Execute(QStringLiteral("INSERT INTO req_advertise (req_id, adv_postaction) VALUES (7, 4)"));
        QList<int> order;
        QList<int> cachedWhenRaised;
        // Looks the place up in the cache at the moment its signal arrives and notes 0 when it is
        // no longer there. A listener that reads the list on the signal thus never finds the
        // removed place.
        connect(&LocList(), &LocationCatalogue::Changed, this, [&](qint32 id, ChangeAction action) {
            QCOMPARE(action, ChangeAction::Deleted);
            order << id;
            const LocItemPtr cached = LocList().List(QStringLiteral("ID") + QString::number(id));
            cachedWhenRaised << (cached ? cached->ID : 0);
        });
        LocList().Remove(5);
        // The lambda holds references to local variables and LocList() lives on, so a later signal
        // would write to variables that no longer exist.
        disconnect(&LocList(), nullptr, this, nullptr);
        // Children are reported before their parents, so a listener can drop a node without
        // finding others still under it.
        QCOMPARE(order, (QList<int>{40, 12, 5}));
        QCOMPARE(cachedWhenRaised, (QList<int>{0, 0, 0}));
        QCOMPARE(LocList().ListCount(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM locations")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_location FROM estates WHERE est_id=1")).toInt(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_location FROM estates WHERE est_id=2")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT adv_postaction FROM est_advertise WHERE est_id=1")).toInt(), 2);
        // The three slots read as one text: 12, 1, 12 has become 0, 1, 0.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT CAST(req_location1 AS TEXT) || CAST(req_location2 AS TEXT) || CAST(req_location3 AS TEXT) "
                                                "FROM requests")).toString(),
                 QStringLiteral("010"));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT adv_postaction FROM req_advertise")).toInt(), 2);
        // One notice per request, however many of its slots held the location.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates WHERE obj_name=3 AND obj_id=7")).toInt(), 1);
        // 40 was never posted (1): only 12 and 5 are queued for the web, as cities and regions.
        auto removed = dbUser->OpenRecordset(QStringLiteral("SELECT item_id, item_type FROM removed_items ORDER BY item_id"));
        QCOMPARE(removed->RecordCount(), 2);
        QCOMPARE(removed->Fields(0).toInt(), 5);
        QCOMPARE(removed->Fields(1).toInt(), 2);
        // All three places are passed to sync partners, including 40, which the web never had.
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed WHERE item_type=13")).toInt(), 3);
        // The description is the plain Greek name, without tags and without the UK text.
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT item_desc FROM sync_removed WHERE item_id=12")).toString(),
                 QStringLiteral("Αθήνα"));
    }

    // A country with many places goes in a handful of statements over the whole subtree: what is
    // left per place is its change notice, and per estate its own.
    void aBigSubtreeGoesSetWise()
    {
        QList<qint32> areas;
        // Leaves the id to the database and reads it back at once, before another insert can
        // change LastInsertId. The places are all in state 4, so each of them will have to be
        // queued for the web.
        const auto add = [](qint32 parent, int level, int n) {
            dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                           "VALUES (?, ?, ?, ?, 4)"),
                            {NewUID(), QStringLiteral("<GR>Τόπος %1</GR>").arg(n), parent, level});
            return qint32(dbMain->LastInsertId());
        };
        // Keeps the many inserts in one transaction. It has to be committed before the removal
        // below, which does its work in a transaction of its own.
        Transaction building(*dbMain);
        const qint32 land = add(0, 0, 0);
        // Starts at 1 for the country. Each city adds 6, itself and its five areas, and each
        // region adds 1 more: 3 times 61 plus 1 makes 184 places, 150 of them areas.
        int places = 1, n = 0;
        for (int r = 0; r < 3; ++r) {
            const qint32 region = add(land, 1, ++n);
            for (int c = 0; c < 10; ++c) {
                const qint32 city = add(region, 2, ++n);
                for (int a = 0; a < 5; ++a)
                    areas << add(city, 3, ++n);
                places += 6;
            }
            ++places;
        }
        // Steps of 7 spread twenty estates over different areas. The highest index is 19 times 7,
        // or 133, which stays inside the 150.
        for (int e = 0; e < 20; ++e)
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_location) VALUES (?)"), {areas.at(e * 7)});
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_location2) VALUES (?)"), {areas.last()});
        building.Commit();
        LocList().LoadLocations();
        const int before = LocList().ListCount();

        // The user file is attached to the main connection, so one count covers both files.
        const qint64 statements = dbMain->StatementCount();
        LocList().Remove(land);
        const qint64 used = dbMain->StatementCount() - statements;
        // The limit is 184 for the places, 21 for twenty estates and one request, and 30 for the
        // fixed part: 235. A few extra statements per place would break it.
        QVERIFY2(used < places + 21 + 30, qPrintable(QString::number(used)));
        QCOMPARE(LocList().ListCount(), before - places);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM locations")).toInt(), before - places);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE est_location<>0")).toInt(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM requests WHERE req_location2<>0")).toInt(), 0);
        // Counts different estates and not rows, so the check holds even if an estate should get
        // more than one notice.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(DISTINCT obj_id) FROM dbupdates WHERE obj_name=2")).toInt(), 20);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM removed_items")).toInt(), places);
        // The progress window of a long removal must be gone when Remove returns.
        QVERIFY(!ProgressWindow());
    }

    // A removal that came from a partner must not be sent back, or it would travel in circles. The
    // second half stops a removal midway and expects tables and cache as before.
    void receivedRemovalWritesNoPartnerRowAndFailureRollsBack()
    {
        settings().HasWorkgroup = true;
        LocList().Remove(12, true);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 0);
        // City 12 and area 40 are gone, which leaves 1 and 5.
        QCOMPARE(LocList().ListCount(), 2);

        // A failure half way leaves the tables and the cache as they were.
        CreateRefusingTrigger(*dbMain, QStringLiteral("no_country"), QStringLiteral("BEFORE DELETE ON locations"),
                              QStringLiteral("OLD.loc_type = 0"));
        // The trigger refuses just the country, but the subtree also holds 5. Both rows have to be
        // there afterwards, and the exception has to reach the caller.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, LocList().Remove(1));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM locations")).toInt(), 2);
        QCOMPARE(LocList().ListCount(), 2);
        // The single row is city 12 from the first removal. The failed one must not leave 5
        // queued, so the user file has to roll back together with the main one.
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM removed_items")).toInt(), 1);
    }

    // RemoteUpdate brings the cache in line with a row that another station has already written or
    // deleted. It raises Changed even when the cache had nothing to alter.
    void remoteUpdate()
    {
        QSignalSpy spy(&LocList(), &LocationCatalogue::Changed);
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                       "VALUES (50, '00000000000000000000000000000050', '<GR>Πλάκα</GR>', 12, 3, 1)"));
        // The notice says changed, but the cache does not know 50 yet. The action is corrected to
        // Added through the reference, and the signal carries the corrected value.
        ChangeAction action = ChangeAction::Changed;
        LocList().RemoteUpdate(50, action);
        QCOMPARE(action, ChangeAction::Added);
        QCOMPARE(LocList().List(QStringLiteral("ID50"))->LocName(), QStringLiteral("Πλάκα"));
        QCOMPARE(spy.last(), (QVariantList{50, QVariant::fromValue(ChangeAction::Added)}));
        action = ChangeAction::Changed;
        // Place 77 has no row and no cached item: the signal goes out with the action as given,
        // and the list still counts five.
        LocList().RemoteUpdate(77, action);
        QCOMPARE(spy.last(), (QVariantList{77, QVariant::fromValue(ChangeAction::Changed)}));
        QCOMPARE(LocList().ListCount(), 5);
        action = ChangeAction::Deleted;
        LocList().RemoteUpdate(50, action);
        // The second deletion finds nothing to remove and does no harm, but is still reported.
        // Hence four signals in all: 50, 77 and twice 50.
        LocList().RemoteUpdate(50, action);
        QCOMPARE(LocList().ListCount(), 4);
        QCOMPARE(spy.size(), 4);
    }

    // Follows the states through one exchange: what is waiting is written out as chunks, and the
    // reply decides which places count as published.
    void webChunksAndReplies()
    {
        const QString chunks = LocList().GetItemsToPost();
        // Places 1 and 5 are published and so left out. The level picks the table and the state
        // picks the action: city 12 in state 2 is an update, area 40 in state 1 an add. The parent
        // goes out as an id.
        QCOMPARE(chunks,
                 QStringLiteral("<chunk><table>cities</table><action>update</action><data><id>12</id><name><lang><id>1</id>"
                                "<text>Αθήνα</text></lang></name><parent>5</parent></data></chunk>"
                                "<chunk><table>territories</table><action>add</action><data><id>40</id><name><lang><id>1</id>"
                                "<text>Κολωνάκι</text></lang></name><parent>12</parent></data></chunk>"));
        const qint64 before = LocList().List(QStringLiteral("ID40"))->LastUpdate;
        // The failed result belongs to another table and the last one has id 0; both are passed
        // over, so the answer is true and just 40 is marked.
        QVERIFY(LocList().UpdatePosted(QStringLiteral("<result><table>scopes</table><error>1</error><id>1</id></result>"
                                                      "<result><table>territories</table><error>0</error><id>40</id></result>"
                                                      "<result><table>cities</table><error>0</error><id>0</id></result>")));
        QCOMPARE(LocList().List(QStringLiteral("ID40"))->PostAction, PostState::Published);
        // Being posted is no change of the place itself, so its stamp stays. A new stamp would
        // make it look newer than a partner's copy.
        QCOMPARE(LocList().List(QStringLiteral("ID40"))->LastUpdate, before);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT loc_postaction FROM locations WHERE loc_id=40")).toInt(), 4);
        // An error for a city makes the answer false and leaves 12 waiting, so the next round
        // offers it again as the single remaining chunk.
        QVERIFY(!LocList().UpdatePosted(QStringLiteral("<result><table>cities</table><error>3</error><id>12</id></result>")));
        QCOMPARE(LocList().List(QStringLiteral("ID12"))->PostAction, PostState::Update);
        QCOMPARE(LocList().GetItemsToPost().count(QStringLiteral("<chunk>")), 1);
    }

    // Records as a sync partner sends them, with the name and parent expected afterwards, whether
    // a message is shown and whether the record stays in sync_get.
    void syncUpdate_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expectedName");   // name of that uid afterwards; "" when none
        QTest::addColumn<int>("expectedParent");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("rowKept");
        // The parent is given by uid and not by id, as ids differ between databases. The state is
        // 4 in every record, as it was at the sender.
        const QString rec = QStringLiteral("<name>%1</name><type>%2</type><postaction>4</postaction><update>%3</update><parent>%4</parent>");
        const QString u12 = QStringLiteral("00000000000000000000000000000012");
        const QString fresh = QStringLiteral("ABCDEF00000000000000000000000099");
        // The stamp 0 is not newer than the stored row, so the record is dropped without a message
        // and the local name stays.
        QTest::newRow("older is consumed") << u12 << rec.arg("<GR>Παλιό</GR>").arg(2).arg(0).arg("00000000000000000000000000000005")
                                          << "<GR>Αθήνα</GR><UK>Athens</UK>" << 5 << false << false;
        // The whole name is replaced: the UK text that the record does not have is gone too.
        QTest::newRow("newer is applied") << u12 << rec.arg("<GR>Νέο</GR>").arg(2).arg(2501010000LL).arg("00000000000000000000000000000005")
                                         << "<GR>Νέο</GR>" << 5 << false << false;
        // The stamp counts only against a row that exists; an unknown uid is taken in even with 0.
        QTest::newRow("new uid stamp 0") << fresh << rec.arg("<GR>Νέα</GR>").arg(3).arg(0).arg(u12)
                                        << "<GR>Νέα</GR>" << 12 << false << false;
        // A country whose parent can not be found is still taken in, with parent 0.
        QTest::newRow("unknown parent") << fresh << rec.arg("<GR>Νέα</GR>").arg(0).arg(1).arg("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")
                                       << "<GR>Νέα</GR>" << 0 << false << false;
        // Area 40 lies below municipality 5, so making it the parent would close a loop and cut
        // the whole chain off from its country.
        QTest::newRow("looping parent") << QStringLiteral("00000000000000000000000000000005")
                                       << rec.arg("<GR>Βρόχος</GR>").arg(1).arg(2501010000LL).arg("00000000000000000000000000000040")
                                       << "<GR>Αττική</GR>" << 1 << true << false;
        // The tree hangs each level under the one above: anywhere else the location would vanish from it.
        QTest::newRow("parent two levels up") << fresh << rec.arg("<GR>Νέα</GR>").arg(3).arg(1).arg("00000000000000000000000000000005")
                                             << "" << 0 << true << false;
        QTest::newRow("city without a parent") << fresh << rec.arg("<GR>Νέα</GR>").arg(2).arg(1).arg("") << "" << 0 << true << false;
        QTest::newRow("country under a city") << fresh << rec.arg("<GR>Νέα</GR>").arg(0).arg(1).arg(u12) << "" << 0 << true << false;
        QTest::newRow("own uid as parent") << fresh << rec.arg("<GR>Νέα</GR>").arg(0).arg(1).arg(fresh) << "" << 0 << true << false;
        // Text with quotes in it has to be handled as a value. If it became part of the SQL, the
        // condition would be true for other rows as well.
        QTest::newRow("injected uid") << QStringLiteral("x\" OR \"1\"=\"1") << rec.arg("<GR>Χ</GR>").arg(0).arg(1).arg("")
                                     << "" << 0 << true << false;
        // Taken as a name instead of a value, this would compare the column with itself and match
        // every row of sync_get.
        QTest::newRow("column name as uid") << QStringLiteral("obj_uid") << rec.arg("<GR>Χ</GR>").arg(0).arg(1).arg("")
                                           << "" << 0 << true << false;
        // The one case where the record stays: the level can not be read, so it is reported and
        // left in sync_get.
        QTest::newRow("level not a number") << fresh << rec.arg("<GR>Νέα</GR>").arg("x").arg(1).arg("") << "" << 0 << true << true;
    }
    void syncUpdate()
    {
        QFETCH(QString, uid);
        QFETCH(QString, data);
        QFETCH(QString, expectedName);
        QFETCH(int, expectedParent);
        QFETCH(bool, reported);
        QFETCH(bool, rowKept);
        // A second record with the same data under another uid. It has to be there at the end,
        // which shows that only the record being handled is consumed.
        const QString other = QStringLiteral("00000000000000000000000000000777");
        for (const QString& u : {uid, other})
            dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data) VALUES (?, 13, 2, ?)"),
                            {u, data});
        ScriptedMessages msgs;
        // Answers whatever comes, so that an unexpected message shows up in the count instead of
        // blocking the test.
        msgs.answerAllWith(MsgResult::Ok);
        LocList().SyncUpdate(uid, ChangeAction::Changed, data);
        QCOMPARE(msgs.count(), reported ? 1 : 0);
        if (reported)
            QVERIFY(msgs.lastText().startsWith(QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων τοποθεσίας")));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get WHERE obj_uid=?"), {uid}).toInt(), rowKept ? 1 : 0);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get WHERE obj_uid=?"), {other}).toInt(), 1);
        const QString name = dbMain->Scalar(QStringLiteral("SELECT loc_name FROM locations WHERE loc_uid=?"), {uid}).toString();
        QCOMPARE(name, expectedName);
        if (!expectedName.isEmpty()) {
            QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT loc_parent FROM locations WHERE loc_uid=?"), {uid}).toInt(), expectedParent);
            // Applied records are marked as received; a new one starts to be posted.
            if (expectedName != QStringLiteral("<GR>Αθήνα</GR><UK>Athens</UK>") && expectedName != QStringLiteral("<GR>Αττική</GR>")) {
                // Mode 2 marks a row that was received, as opposed to 0 after a change made here.
                QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT update_mode FROM locations WHERE loc_uid=?"), {uid}).toInt(), 2);
                // The sender's state 4 must not be copied: the place is published there but not
                // from here, so it has to start in a waiting state.
                QVERIFY(dbMain->Scalar(QStringLiteral("SELECT loc_postaction FROM locations WHERE loc_uid=?"), {uid}).toInt() != 4);
            }
        }
        // Looks by name and not by uid, so a refused record is noticed even if it was stored under
        // some other uid.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM locations WHERE loc_name LIKE '%Χ<%'")).toInt(), 0);
        // Whatever the record held, the chain from 40 up to its country has to be whole, or the
        // path would come back empty.
        QVERIFY(!LocList().FullPath(40).isEmpty());
    }
};

QTEST_MAIN(tst_LocList)
#include "tst_loclist.moc"
