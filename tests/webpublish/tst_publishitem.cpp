/*
 * Checks how an estate or request becomes the XML chunk posted to the site, and how the site's
 * reply and later saves change the stored states. A test first constructs a WebFixture, puts rows
 * in place through dbMain and dbUser, and only then loads items or lists, because they copy what
 * the rows hold at that moment. From there it either compares the chunk's text or calls a saving
 * method and reads the tables again. Item in memory and row in the database are two copies of one
 * state, so several tests check both. The scope list is shared too and has to be reloaded after
 * SQL has changed its table.
 */
#include "WebFixture.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "webpublish/PublishList.h"
#include "webpublish/WebReset.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// QtTest runs a slot once per row added by the slot of the same name ending in _data, and each run
// builds a new WebFixture.
class TestPublishItem : public QObject
{
    Q_OBJECT

    static QString element(const QString& chunk, const QString& tag) { return GetXMLValue(chunk, tag, ValueKind::Text).toString(); }

private slots:
    void estateChunkGoesInItsOrder()
    {
        WebFixture f;
        // The scope carries scope_objtype 2 and the estate is given no such value here, so the
        // objtype of 2 in the expected chunk follows from the scope.
        dbMain->Execute(u"INSERT INTO scopes (scope_uid, scope_name, scope_postaction, scope_isstatic, scope_objtype) "
                        "VALUES ('u7', '<GR>Αντιπαροχή</GR>', 4, 0, 2)"_s);
        const qint32 scope = qint32(dbMain->LastInsertId());
        // The scope was inserted by plain SQL, which the shared scope list does not see; without
        // reloading it the estate would refer to a scope the list lacks.
        ScopeList().LoadScopes();
        // The code holds & and < so that the expected officeid proves the escaping. The area of
        // 120.5 goes out as the whole number 120, while the price keeps its fraction.
        const qint32 id = f.addEstate(u"A&B<1>"_s, 1, QVariant(), 120.5, 1234.5);
        dbMain->Execute(u"UPDATE estates SET est_scope=?, est_type=3 WHERE est_id=?"_s, {scope, id});
        // Only fields with field_web set to 1 reach the chunk: 9050 and 9051 do, 9052 does not,
        // although the estate has a value for it.
        dbMain->Execute(u"INSERT INTO type_fields (field_id, field_type, field_web) VALUES (9050, 1, 1), (9051, 3, 1), (9052, 3, 0)"_s);
        // Values are rewritten according to field_type: '-1' in the type 1 field goes out as 1,
        // and the comma of 'a,b' in the type 3 field becomes a point, giving a.b.
        dbMain->Execute(u"INSERT INTO type_values (estate_id, field_id, field_value) VALUES (?, 9050, '-1'), (?, 9051, 'a,b'), (?, 9052, 'x')"_s,
                        {id, id, id});
        PublishItem item;
        QVERIFY(item.LoadEstate(id));
        item.WebAction = PostState::Add;
        item.OnListStart = true;
        // The estate has no location, so country, region, city and territory are all expected to
        // carry the text returned for ID 0.
        const QString none = LocList().GetCountryID(0);
        const QString chunk = item.GetEstateChunk();
        // The whole string is compared because the order of the elements is part of what is
        // checked. The last arg() takes two values and fills %3 and %4 in one pass, so a percent
        // sign inside the first value can't be mistaken for a marker.
        QCOMPARE(chunk,
                 u"<chunk><table>objects</table><action>add</action><data><id>%1</id><officeid>A&amp;B&lt;1&gt;</officeid>"
                 "<typeid>3</typeid><scopeid>%2</scopeid><countryid>%3</countryid><regionid>%3</regionid><cityid>%3</cityid>"
                 "<territoryid>%3</territoryid><sm>120</sm><price>1234.5</price><advert>%4</advert><objtype>2</objtype>"
                 "<order>1</order><fields><fdata><fid>9050</fid><fvalue>1</fvalue></fdata><fdata><fid>9051</fid>"
                 "<fvalue>a.b</fvalue></fdata></fields></data></chunk>"_s
                     .arg(id)
                     .arg(scope)
                     .arg(none, MakeLangXML2(u"<GR>Τίτλος</GR>"_s, u"<GR>Διαμέρισμα A&B<1></GR>"_s)));
    }

    void requestAndPromotionChunks()
    {
        WebFixture f;
        const qint32 req = f.addRequest(u"R1"_s, 2);
        PublishItem request;
        request.LoadRequest(req);
        request.WebAction = PostState::Update;
        // With both flags set the chunk carries order 2, whereas OnListStart alone gives 1 in the
        // estate test above.
        request.OnListStart = request.OnListEnd = true;
        const QString none = LocList().GetCountryID(0);
        QCOMPARE(request.GetRequestChunk(),
                 u"<chunk><table>requests</table><action>update</action><data><id>%1</id><officeid>R1</officeid><typeid>0</typeid>"
                 "<scopeid>0</scopeid><countryid>%2</countryid><regionid>%2</regionid><cityid>%2</cityid><territoryid>%2</territoryid>"
                 "<sm>60</sm><price>900</price><advert>%3</advert><order>2</order></data></chunk>"_s
                     .arg(req)
                     .arg(none, MakeLangXML(u"<GR>Ζητείται R1</GR>"_s)));

        const qint32 id = f.addEstate(u"E1"_s, 4, u"2026-01-02"_s);
        PublishItem estate;
        estate.LoadEstate(id);
        QCOMPARE(estate.GetPromotionChunk(), QString());   // published, no promotion
        estate.OnAllPages = true;
        estate.SavePromotion();
        // Setting OnAllPages alone makes a promotion with infirst 0, since OnFirstPage stays
        // false.
        QCOMPARE(estate.GetPromotionChunk(),
                 u"<chunk><table>promotions</table><action>add</action><data><id>%1</id><infirst>0</infirst></data></chunk>"_s.arg(id));
    }

    void whatAnEstateChunkCarries_data()
    {
        QTest::addColumn<int>("postAction");
        QTest::addColumn<int>("webAction");
        QTest::addColumn<QVariant>("sm");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("expectSm");
        QTest::addColumn<QString>("expectPrice");
        // A dash in expectSm marks a row for which no chunk at all is expected; its expectPrice is
        // then not looked at.
        QTest::newRow("published, nothing asked") << 4 << 0 << QVariant(1.0) << QVariant(1.0) << u"-"_s << u""_s;
        QTest::newRow("published, update") << 4 << 2 << QVariant(120.5) << QVariant(150000.0) << u"120"_s << u"150000"_s;
        // Areas that end in a half are rounded to the even neighbour: 121.5 gives 122 here, while
        // 120.5 in the row above gives 120. Always rounding up would turn the latter into 121.
        QTest::newRow("half to even up") << 1 << 1 << QVariant(121.5) << QVariant(0.1234) << u"122"_s << u"0.1234"_s;
        // A null area must come out as empty text, not as 0.
        QTest::newRow("no area") << 2 << 2 << QVariant() << QVariant(1234.5) << u""_s << u"1234.5"_s;
    }
    void whatAnEstateChunkCarries()
    {
        QFETCH(int, postAction);
        QFETCH(int, webAction);
        QFETCH(QVariant, sm);
        QFETCH(QVariant, price);
        QFETCH(QString, expectSm);
        QFETCH(QString, expectPrice);
        // Greek writes decimals with a comma, so this shows that the numbers in the chunk don't
        // follow the user's locale: 0.1234 must keep its point.
        QLocale::setDefault(QLocale(QLocale::Greek));
        WebFixture f;
        PublishItem item;
        item.LoadEstate(f.addEstate(u"C"_s, postAction, QVariant(), sm, price));
        item.WebAction = PostStateOf(webAction);
        const QString chunk = item.GetEstateChunk();
        // The locale is put back before the first comparison, because a failing QCOMPARE returns
        // at once and would leave the tests that follow in Greek.
        QLocale::setDefault(QLocale::c());
        if (expectSm == u"-"_s) {
            QCOMPARE(chunk, QString());
            return;
        }
        QCOMPARE(element(chunk, u"action"_s), webAction == 1 ? u"add"_s : u"update"_s);
        QCOMPARE(element(chunk, u"sm"_s), expectSm);
        QCOMPARE(element(chunk, u"price"_s), expectPrice);
    }

    void estateWithoutAdvertisement()
    {
        WebFixture f;
        // The estate gets no est_advertise row, which must not keep it from loading.
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('u', 'X9')"_s);
        const qint32 id = qint32(dbMain->LastInsertId());
        // A promotion marked 4 exists, yet the loaded item must show neither page flag nor a
        // promotion state, because there is no advertisement to promote.
        dbMain->Execute(u"INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) VALUES (?, 1, 1, 4)"_s, {id});
        PublishItem item;
        QVERIFY(item.LoadEstate(id));
        QCOMPARE(item.Code, u"X9"_s);
        QCOMPARE(item.AdvPostAction, PostState::None);
        QVERIFY(!item.OnFirstPage && !item.OnAllPages);
        QCOMPARE(item.PromPostAction, PostState::None);
        QVERIFY(item.Text(u"GR"_s).isEmpty());
        // A failed load returns false but still leaves the requested ID in the item, so Key()
        // names the estate that was not found.
        QVERIFY(!item.LoadEstate(id + 100));
        QCOMPARE(item.Key(), u"ID%1"_s.arg(id + 100));
    }

    void promotionStatesAndRemovalQueue()
    {
        WebFixture f;
        const qint32 id = f.addEstate(u"P"_s, 4, u"2026-01-02"_s);
        // Removals wait in the user database under item_type 10, apart from the promotion's own
        // row in dbMain.
        const auto queued = [&] {
            return dbUser->Scalar(u"SELECT COUNT(*) FROM removed_items WHERE item_id=? AND item_type=10"_s, {id}).toInt();
        };
        const auto state = [&] { return f.scalar(u"SELECT prom_postaction FROM est_promotions WHERE est_id=?"_s, {id}); };
        PublishItem item;
        item.LoadEstate(id);
        // A removal is planted by hand so that the save below has something to drop.
        dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (?, 10)"_s, {id});
        item.OnFirstPage = true;
        item.SavePromotion();
        QCOMPARE(state().toInt(), 1);
        QCOMPARE(queued(), 0);   // setting it again drops the waiting removal
        // With both page flags off, saving takes the promotion away. Its state was still 1, so no
        // removal is queued for the site.
        item.OnFirstPage = false;
        item.SavePromotion();
        QVERIFY(state().isNull());
        QCOMPARE(queued(), 0);   // never sent: nothing to take off

        item.OnAllPages = true;
        // The second save in a row moves the state on to 2, where the single save above left it at
        // 1.
        item.SavePromotion();
        item.SavePromotion();
        QCOMPARE(state().toInt(), 2);
        // State 4 is written by hand to stand for a promotion already on the site. Clearing it
        // must now queue a removal, unlike the state 1 case above.
        dbMain->Execute(u"UPDATE est_promotions SET prom_postaction=4 WHERE est_id=?"_s, {id});
        item.OnAllPages = false;
        item.SavePromotion();
        QCOMPARE(queued(), 1);
        // The promotion is put back while the item's flags are still off, so this save meets the
        // same removal a second time.
        dbMain->Execute(u"INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) VALUES (?, 1, 0, 2)"_s, {id});
        item.SavePromotion();
        QCOMPARE(queued(), 1);   // never two
    }

    void replyRecordsPublication_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("advState");
        QTest::addColumn<int>("promState");
        QTest::addColumn<bool>("changed");
        // The @ stands in for the estate's ID, which is known only once the test has inserted the
        // row; %1 to %3 are filled here with table, error and ID.
        const QString r = u"<result><table>%1</table><error>%2</error><id>%3</id></result>"_s;
        QTest::newRow("object") << r.arg(u"objects"_s, u"0"_s, u"@"_s) << true << true << 4 << 2 << true;
        QTest::newRow("error") << r.arg(u"objects"_s, u"5"_s, u"@"_s) << true << false << 1 << 2 << false;
        // An error that is no whole number is still an error, never a publication.
        QTest::newRow("error 1.5") << r.arg(u"objects"_s, u"1.5"_s, u"@"_s) << true << false << 1 << 2 << false;
        QTest::newRow("error E12") << r.arg(u"objects"_s, u"E12"_s, u"@"_s) << true << false << 1 << 2 << false;
        QTest::newRow("error yes") << r.arg(u"objects"_s, u"yes"_s, u"@"_s) << true << false << 1 << 2 << false;
        // This is 2 to the power of 64. A conversion that wraps at 64 bits would read it as 0 and
        // so take the error for a success.
        QTest::newRow("error 20 digits") << r.arg(u"objects"_s, u"18446744073709551616"_s, u"@"_s) << true << false << 1 << 2 << false;
        // An empty error element, like a missing one in the next row, counts as success.
        QTest::newRow("empty error") << r.arg(u"objects"_s, QString(), u"@"_s) << true << true << 4 << 2 << true;
        QTest::newRow("no error element") << u"<result><table>objects</table><id>@</id></result>"_s << true << true << 4 << 2 << true;
        // An unknown ID is no failure: the call returns true, but no state changes and no signal
        // is sent.
        QTest::newRow("not in list") << r.arg(u"objects"_s, u"0"_s, u"999"_s) << true << true << 1 << 2 << false;
        QTest::newRow("promotion") << r.arg(u"promotions"_s, u"0"_s, u"@"_s) << true << true << 1 << 4 << true;
        // An images reply leaves both states alone, yet the list still reports a change.
        QTest::newRow("images") << r.arg(u"images"_s, u"0"_s, u"@"_s) << true << true << 1 << 2 << true;
    }
    void replyRecordsPublication()
    {
        QFETCH(QString, reply);
        QFETCH(bool, result);
        QFETCH(int, advState);
        QFETCH(int, promState);
        QFETCH(bool, changed);
        WebFixture f;
        const qint32 id = f.addEstate(u"E"_s, 1);
        // This row has to exist before LoadEstate reads the estate and its promotion.
        dbMain->Execute(u"INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) VALUES (?, 1, 0, 2)"_s, {id});
        PublishList list;
        auto item = PublishItemPtr::create();
        item->LoadEstate(id);
        // Set so that the test can see a successful publication clear it again.
        item->OnListStart = true;
        list.Add(item);
        QSignalSpy spy(&list, &PublishList::Changed);
        QCOMPARE(list.UpdatePostActions(QString(reply).replace(u'@', QString::number(id))), result);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {id}).toInt(), advState);
        // The item in memory must move together with the row; a difference would leave the list
        // showing an old state.
        QCOMPARE(StoredPost(item->AdvPostAction), advState);
        QCOMPARE(f.scalar(u"SELECT prom_postaction FROM est_promotions WHERE est_id=?"_s, {id}).toInt(), promState);
        QCOMPARE(spy.count(), changed ? 1 : 0);
        if (advState == 4) {
            // One day in two forms: the item shows 04/03/26, the column stores 2026-03-04.
            QCOMPARE(item->PostDate, u"04/03/26"_s);
            QCOMPARE(f.scalar(u"SELECT adv_lastpost FROM est_advertise WHERE est_id=?"_s, {id}).toString(), u"2026-03-04"_s);
            QVERIFY(!item->OnListStart);
        }
        // Publishing either the advertisement or the promotion stamps the estate's last_update
        // with the fixture's fixed time.
        if (advState == 4 || promState == 4)
            QCOMPARE(f.scalar(u"SELECT last_update FROM estates WHERE est_id=?"_s, {id}).toLongLong(), WebFixture::Stamp);
    }

    void listKeysAndCounts()
    {
        WebFixture f;
        PublishList list;
        // The IDs follow the actions, so the list holds 11, 12, 13 and 10, in that order.
        for (int action : {1, 2, 3, 0}) {
            auto item = PublishItemPtr::create();
            item->ID = 10 + action;
            item->WebAction = PostStateOf(action);
            list.Add(item);
        }
        auto duplicate = PublishItemPtr::create();
        // ID 11 is already in the list. The second item is ignored rather than replacing the
        // first, whose Add action must survive.
        duplicate->ID = 11;
        list.Add(duplicate);
        QCOMPARE(list.ListCount(), 4);
        QCOMPARE(list.List(u"ID11"_s)->WebAction, PostState::Add);
        QCOMPARE(list.ItemsToPost(), 2);
        // Positions start at 1: ID 13 was added third.
        QCOMPARE(list.GetListIndex(13), 3);
        // A number is looked up as a position and a string as a key. Positions 0 and 5 and an
        // unknown key give an item with ID 0, and the count checked afterwards shows that looking
        // up adds nothing.
        for (const QVariant& missing : {QVariant(0), QVariant(5), QVariant(u"ID99"_s)})
            QCOMPARE(list.List(missing)->ID, 0);
        QCOMPARE(list.ListCount(), 4);
        // Unlike List(), Remove() does not tolerate an unknown key.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Remove(u"ID99"_s));
    }

    void listFollowsSavesElsewhere()
    {
        WebFixture f;
        const qint32 id = f.addEstate(u"E"_s, 4, u"2026-01-02"_s);
        const qint32 gone = f.addEstate(u"G"_s, 4, u"2026-01-02"_s);
        // Only the estate goes; its advertisement row stays behind, which is the case the load
        // below has to skip.
        dbMain->Execute(u"DELETE FROM estates WHERE est_id=?"_s, {gone});
        PublishList estates, requests;
        estates.LoadPublishedEstates();
        QCOMPARE(estates.ListCount(), 1);   // the advertisement of a deleted estate is skipped
        requests.ListType = WebTable::Requests;
        // The same item now sits in a list of the Requests type, so a matching ID alone must not
        // make that list react to an estate event.
        requests.Add(estates.List(1));
        estates.List(1)->WebAction = PostState::Update;
        QSignalSpy estateSpy(&estates, &PublishList::Changed);
        QSignalSpy requestSpy(&requests, &PublishList::Changed);
        // The row changes behind the list's back, and only the event tells the list to read it
        // again.
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=2 WHERE est_id=?"_s, {id});
        // The estate's row still exists although the event says Deleted. The list keeps the item
        // and reloads it, which drops the pending Update and picks up the stored state 2.
        DBEvents.RaiseEstateEvent(id, ChangeAction::Deleted);
        QCOMPARE(estateSpy.count(), 1);
        QCOMPARE(requestSpy.count(), 0);
        QCOMPARE(estates.List(1)->WebAction, PostState::None);
        QCOMPARE(estates.List(1)->AdvPostAction, PostState::Update);
    }

    void webResetAppliesEverythingAndReloadsCatalogues()
    {
        WebFixture f;
        const qint32 id = f.addEstate(u"E"_s, 4, u"2026-01-02"_s);
        dbMain->Execute(u"INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) VALUES (?, 1, 0, 4)"_s, {id});
        dbMain->Execute(u"UPDATE scopes SET scope_postaction=4"_s);
        // Loads state 4 into the shared list, so that the last check can tell a reloaded list from
        // one that never changed.
        ScopeList().LoadScopes();
        dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (3, 5)"_s);
        // The advertisement goes back to state 1 without a last post date, and promotions and
        // waiting removals are emptied.
        ResetWebPostStates();
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise"_s).toInt(), 1);
        QVERIFY(f.scalar(u"SELECT adv_lastpost FROM est_advertise"_s).isNull());
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_promotions"_s).toInt(), 0);
        QCOMPARE(dbUser->Scalar(u"SELECT COUNT(*) FROM removed_items"_s).toInt(), 0);
        // The test doesn't call LoadScopes() after the reset, so Add can appear here only if the
        // reset refreshed the list itself.
        QCOMPARE(ScopeList().List(1)->PostAction, PostState::Add);
    }
};

QTEST_MAIN(TestPublishItem)
#include "tst_publishitem.moc"
