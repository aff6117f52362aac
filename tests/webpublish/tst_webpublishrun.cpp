// The publishing run without a window, against the agency's web site on the loopback: what it
// posts, what it stores of the replies, what it reports and how it ends.

#include "WebFixture.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "webpublish/WebPost.h"
#include "webpublish/WebPublishRun.h"

#include "support/ServerCluster.h"
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A picture of an estate the run put on the site, the answer to its add lost on the way: its add is
// in doubt. 0 when the run did not end as failed.
qint32 pictureInDoubt(WebFixture& f)
{
    PublishList estates, requests;
    const qint32 estate = f.estatesToAdd(estates).first();
    const qint32 picture = WebFixture::WebImage(estate, u"a.jpg"_s, 1);
    f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Results);
    f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Dropped);
    WebPublishRun w;
    w.SetLists(&estates, &requests);
    w.Run();
    return w.RunEnd() == WebPublishRun::End::Failed ? picture : 0;
}

} // namespace

class TestWebPublishRun : public QObject
{
    Q_OBJECT

private slots:
    // Every stage in its order: the queued removal, a changed catalogue item, an estate with its
    // promotion and picture, a request; each confirmed, shown as it goes, and one end.
    void wholeRun()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        dbMain->Execute(u"UPDATE scopes SET scope_postaction=2 WHERE scope_id=(SELECT MIN(scope_id) FROM scopes)"_s);
        ScopeList().LoadScopes();
        dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (7, 5)"_s);
        const qint32 estate = f.addEstate(u"E1"_s, 1);
        const qint32 picture = WebFixture::WebImage(estate, u"a.jpg"_s, 1);
        const qint32 request = f.addRequest(u"R1"_s, 1);
        PublishList estates, requests;
        estates.Add(WebFixture::EstateItem(estate, 1));
        estates.List(1)->OnFirstPage = true;
        estates.List(1)->SavePromotion();
        auto requestItem = PublishItemPtr::create();
        requestItem->LoadRequest(request);
        requestItem->WebAction = PostState::Add;
        requests.Add(requestItem);

        WebPublishRun run;
        run.SetLists(&estates, &requests);
        QSignalSpy ended(&run, &WebPublishRun::Ended);
        QSignalSpy actions(&run, &WebPublishRun::MainActionChanged);
        QSignalSpy progress(&run, &WebPublishRun::ProgressChanged);
        QSignalSpy entries(&run, &WebPublishRun::ReportEntryAdded);
        run.Run();

        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<WebPublishRun::End>(), WebPublishRun::End::Finished);
        QCOMPARE(run.RunEnd(), WebPublishRun::End::Finished);
        QVERIFY(!run.IsRunning());
        QStringList posts;
        for (const LoopbackHttpServer::SitePost& post : f.site.SitePosts())
            posts << WebFixture::ChunkTables(post.data()).join(u' ');
        QCOMPARE(posts, (QStringList{u"scopes:delete"_s, u"scopes:update"_s, u"objects:add"_s, u"promotions:add"_s,
                                     u"images:add"_s, u"requests:add"_s}));
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {estate}).toInt(), 4);
        QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {picture}).toInt(), 4);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM req_advertise WHERE req_id=?"_s, {request}).toInt(), 4);
        QCOMPARE(dbUser->Scalar(u"SELECT COUNT(*) FROM removed_items"_s).toInt(), 0);
        QCOMPARE(estates.List(1)->AdvPostAction, PostState::Published);
        QCOMPARE(requestItem->AdvPostAction, PostState::Published);

        QStringList said;
        for (const QList<QVariant>& a : std::as_const(actions))
            said << a.first().toString();
        for (const QString& text : {u"Γίνεται κατάργηση αντικειμένων ..."_s, u"Γίνεται δημοσίευση αντικειμένων ..."_s,
                                    u"Δημοσίευση ακινήτου 1 από 1"_s, u"Δημοσίευση ζήτησης 1 από 1"_s})
            QVERIFY2(said.contains(text), qPrintable(text));
        QCOMPARE(said.last(), u"Η δημοσίευση αγγελιών στο web ολοκληρώθηκε."_s);
        const QList<QVariant> last = progress.last();
        QCOMPARE(last.at(0).toInt(), last.at(1).toInt());
        QCOMPARE(last.at(2).toInt(), last.at(3).toInt());
        QCOMPARE(entries.count(), 1);
        QCOMPARE(run.ReportEntries(), QStringList{entries.first().first().toString()});
    }

    void withdrawnRequestGoesWithTheQueue()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        const qint32 req = f.addRequest(u"R1"_s, 4, u"2026-01-02"_s);
        for (const auto& [id, type] : QList<QPair<int, int>>{{7, 5}, {7, 5}, {3, 8}, {9, 9}})
            dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (?, ?)"_s, {id, type});
        auto item = PublishItemPtr::create();
        item->LoadRequest(req);
        item->WebAction = PostState::Remove;
        PublishList requests;
        requests.Add(item);
        WebPublishRun w;
        w.SetLists(nullptr, &requests);
        // A removal queued while the post waits is kept for the next run.
        connect(&w.Post(), &WebPost::StateChange, this, [](WebPost::TransferState state) {
            if (state == WebPost::TransferState::Sending)
                dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (4, 6)"_s);
        });
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Finished);
        QCOMPARE(f.site.SitePosts().size(), 1);
        QCOMPARE(WebFixture::ChunkTables(f.site.SitePosts().first().data()),
                 (QStringList{u"scopes:delete"_s, u"scopes:delete"_s, u"images:delete"_s, u"requests:delete"_s}));
        QCOMPARE(dbUser->Scalar(u"SELECT COUNT(*) FROM removed_items"_s).toInt(), 1);
        QCOMPARE(dbUser->Scalar(u"SELECT item_type FROM removed_items"_s).toInt(), 6);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM req_advertise"_s).toInt(), 1);
        QVERIFY(f.scalar(u"SELECT adv_lastpost FROM req_advertise"_s).isNull());
        QCOMPARE(item->AdvPostAction, PostState::Add);
    }

    void refusedRemovalStaysQueued()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        const qint32 est = f.addEstate(u"E1"_s, 4);
        for (const auto& [id, type] : QList<QPair<int, int>>{{7, 5}, {3, 8}})
            dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (?, ?)"_s, {id, type});
        f.site.FailChunk(u"images"_s, 3);
        f.site.FailChunk(u"objects"_s, est);
        PublishList estates;
        estates.Add(WebFixture::EstateItem(est, 3));
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Failed);
        QVERIFY(w.ReportEntries().last().contains(u"Το web site δεν επιβεβαίωσε 2 από τις 3 αποστολές"_s));
        // The disposition's removal went; the picture's and the advertisement's were refused.
        QCOMPARE(dbUser->Scalar(u"SELECT group_concat(item_type || '/' || item_id) FROM removed_items"_s).toString(), u"8/3"_s);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {est}).toInt(), 4);
        QVERIFY(w.ReportEntries().first().contains(u"Σφάλμα κατάργησης αντικειμένων"_s));

        // The next run sends it again, and once taken it leaves the queue.
        PublishList none;
        WebPublishRun again;
        again.SetLists(&none, nullptr);
        f.site.FailChunk(u"images"_s, 3, 0);
        again.Run();
        QCOMPARE(WebFixture::ChunkTables(f.site.SitePosts().last().data()), QStringList{u"images:delete"_s});
        QCOMPARE(dbUser->Scalar(u"SELECT COUNT(*) FROM removed_items"_s).toInt(), 0);
    }

    void failedEstateEndsTheRun()
    {
        WebFixture f;
        PublishList estates;
        const QList<qint32> ids = f.estatesToAdd(estates, {u"E1"_s, u"E<2>"_s, u"E3"_s});
        f.site.FailChunk(u"objects"_s, ids[1], 7);
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Failed);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {ids[0]}).toInt(), 4);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {ids[2]}).toInt(), 1);
        QCOMPARE(f.site.SitePosts().size(), 2);
        QCOMPARE(w.ReportEntries().size(), 2);
        QVERIFY(w.ReportEntries().first().contains(u"Το ακίνητο με αριθμό μητρώου <b>E&lt;2&gt;</b> δεν δημοσιεύτηκε"_s));
        QVERIFY(!w.ReportEntries().first().contains(u"Περιγραφή σφάλματος"_s));
        QVERIFY(w.Post().FileName.endsWith(u".log"_s));
        QVERIFY(!w.Post().DEBUG_PostToFile);   // the log is closed
    }

    void serverMessageIsEscapedInTheReport()
    {
        WebFixture f;
        PublishList estates;
        f.estatesToAdd(estates);
        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::ParseError);
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.Run();
        const QString entry = w.ReportEntries().first();
        QVERIFY(entry.contains(u"<hr noshade size='1'>Περιγραφή σφάλματος:<br>Κατά την αποστολή"_s));
        QVERIFY(entry.contains(u"Parse error: syntax error in parser.php<br>on line 12"_s));
        QVERIFY(!entry.contains(u"<b>Parse"_s));
    }

    void failedPictureIsReportedAndTheNextGoes()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        const qint32 id = f.addEstate(u"E1"_s, 1);
        const qint32 first = WebFixture::WebImage(id, u"a.jpg"_s, 1);
        const qint32 second = WebFixture::WebImage(id, u"b.jpg"_s, 1);
        PublishList estates;
        estates.Add(WebFixture::EstateItem(id, 1));
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        // The first picture's post (the second send) fails as a whole.
        int sends = 0;
        connect(&w.Post(), &WebPost::StateChange, this, [&](WebPost::TransferState state) {
            if (state == WebPost::TransferState::Sending && ++sends == 2)
                f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Failed);
        });
        w.Run();
        // The run goes on to the end, and does not say it finished.
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Failed);
        QCOMPARE(f.site.SitePosts().size(), 3);
        QVERIFY(w.ReportEntries().first().contains(u"Σφάλμα αποστολής εικόνας"_s));
        QVERIFY(w.ReportEntries().last().contains(u"Το web site δεν επιβεβαίωσε 1 από τις 3 αποστολές"_s));
        QVERIFY(w.ReportEntries().first().contains(u"Η εικόνα <b>desc a.jpg</b>"_s));
        QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {first}).toInt(), 1);
        QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {second}).toInt(), 4);
    }

    // Behind a front end that answers each post twice, every post after the first gets the answer
    // to the one before it: each such answer confirms nothing, the post is reported, the run does
    // not say it finished, and the next run against a sound site puts everything on it once.
    void anAnswerAboutAnotherPostConfirmsNothing()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.AnswerTwice = true;
        f.site.RefuseSecondAdd = true;
        QList<qint32> ids, pictures;
        for (const QString& code : {u"E1"_s, u"E2"_s, u"E3"_s}) {
            ids << f.addEstate(code, 1);
            pictures << WebFixture::WebImage(ids.last(), code + u".jpg"_s, 1);
        }
        const qint32 request = f.addRequest(u"R1"_s, 1);
        const auto lists = [&](PublishList& estates, PublishList& requests) {
            for (qint32 id : std::as_const(ids)) {
                const auto item = WebFixture::EstateItem(id, 0);
                item->WebAction = item->AdvPostAction;
                estates.Add(item);
            }
            requests.ListType = WebTable::Requests;
            auto item = PublishItemPtr::create();
            item->LoadRequest(request);
            item->WebAction = item->AdvPostAction;
            requests.Add(item);
        };
        {
            PublishList estates, requests;
            lists(estates, requests);
            WebPublishRun w;
            w.SetLists(&estates, &requests);
            w.Run();
            // E1's advertisement got its own answer; its picture got E1's, and E2's advertisement
            // the picture's, which ends the run.
            QCOMPARE(w.RunEnd(), WebPublishRun::End::Failed);
            const QStringList report = w.ReportEntries();
            QVERIFY2(report.size() == 3, qPrintable(report.join(u'\n')));
            QVERIFY2(report.at(0).contains(u"Η εικόνα <b>desc E1.jpg</b>"_s) && report.at(0).contains(u"άλλο αντικείμενο"_s), qPrintable(report.at(0)));
            QVERIFY2(report.at(1).contains(u"Το ακίνητο με αριθμό μητρώου <b>E2</b>"_s) && report.at(1).contains(u"άλλο αντικείμενο"_s),
                     qPrintable(report.at(1)));
            QVERIFY2(report.at(2).contains(u"δεν ολοκληρώθηκε"_s) && report.at(2).contains(u"Το web site δεν επιβεβαίωσε 2 από τις 3 αποστολές"_s),
                     qPrintable(report.at(2)));
        }
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {ids[0]}).toInt(), 4);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction=4"_s).toInt(), 1);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_images WHERE img_postaction=4"_s).toInt(), 0);

        // The next run against a sound site puts everything on it, each add once: the site refuses a
        // second add of what it holds.
        f.site.AnswerTwice = false;
        PublishList estates, requests;
        lists(estates, requests);
        WebPublishRun again;
        again.SetLists(&estates, &requests);
        again.Run();
        QVERIFY2(again.RunEnd() == WebPublishRun::End::Finished, qPrintable(again.ReportEntries().join(u'\n')));
        QCOMPARE(again.ReportEntries().size(), 1);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {ids[i]}).toInt(), 4);
            QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {pictures[i]}).toInt(), 4);
        }
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM req_advertise WHERE req_id=?"_s, {request}).toInt(), 4);
        QCOMPARE(f.site.SiteHolds.size(), 7);
    }

    // A picture whose add was in doubt goes again as its delete and its add. A front end that passes
    // the delete on but drops the add confirms nothing, whether it answers with the answer it gave
    // before or, where the site names the action of each result, with the delete's result at the
    // add's place: the picture is not marked published though the site lost it, the run does not say
    // it finished, and the next run against a sound site puts it back on the site.
    void anAddIsConfirmedOnlyByItsOwnAnswer_data()
    {
        QTest::addColumn<bool>("deletesResult");   // the add answered with the delete's result, not the post's before
        QTest::newRow("the answer given before") << false;
        QTest::newRow("the delete's result, its action named") << true;
    }
    void anAddIsConfirmedOnlyByItsOwnAnswer()
    {
        QFETCH(bool, deletesResult);
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.RefuseSecondAdd = true;
        const qint32 picture = pictureInDoubt(f);
        QVERIFY(picture);
        const QString held = u"images/%1"_s.arg(picture);
        const auto imagePosted = [&] { return f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {picture}).toInt(); };
        QVERIFY(f.site.SiteHolds.contains(held));
        QCOMPARE(imagePosted(), 1);

        const auto runAgain = [&f] {
            PublishList none, noRequests;
            const qsizetype before = f.site.SitePosts().size();
            WebPublishRun w;
            w.SetLists(&none, &noRequests);
            w.Run();
            QStringList posts;
            for (qsizetype i = before; i < f.site.SitePosts().size(); ++i)
                posts << WebFixture::ChunkTables(f.site.SitePosts().at(i).data()).join(u' ');
            return std::make_pair(w.RunEnd(), std::make_pair(posts, w.ReportEntries()));
        };
        f.site.DropAddsAfterDelete = !deletesResult;
        f.site.NamesActions = f.site.OneChunkPerItem = deletesResult;
        const auto [lost, lostRun] = runAgain();
        QVERIFY(!f.site.SiteHolds.contains(held));
        QCOMPARE(imagePosted(), 1);
        QCOMPARE(lost, WebPublishRun::End::Failed);
        QCOMPARE(lostRun.first, QStringList{u"images:delete images:add"_s});
        QVERIFY2(lostRun.second.size() == 2 && lostRun.second.first().contains(u"Η εικόνα <b>desc a.jpg</b>"_s)
                     && lostRun.second.first().contains(u"άλλο αντικείμενο"_s),
                 qPrintable(lostRun.second.join(u'\n')));

        f.site.DropAddsAfterDelete = f.site.OneChunkPerItem = false;
        const auto [sound, soundRun] = runAgain();
        QCOMPARE(soundRun.first, QStringList{u"images:delete images:add"_s});
        QCOMPARE(sound, WebPublishRun::End::Finished);
        QVERIFY(f.site.SiteHolds.contains(held));
        QCOMPARE(imagePosted(), 4);
        // Once confirmed, nothing more goes.
        QCOMPARE(runAgain().second.first, QStringList());
    }

    // Confirmations reach the database a group at a time, and the lists hear of an estate only
    // once its group is stored.
    void confirmationsAreStoredInGroups()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        PublishList estates;
        QList<qint32> ids;
        for (const QString& code : {u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s}) {
            ids << f.addEstate(code, 1);
            WebFixture::WebImage(ids.last(), code + u".jpg"_s, 1);
            estates.Add(WebFixture::EstateItem(ids.last(), 1));
        }
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.SetConfirmationGroup(2, 3'600'000);
        QSignalSpy events(&DBEvents, &DbEvents::EstateChanged);
        QList<int> stored, pictures, heard, shown;
        connect(&w.Post(), &WebPost::StateChange, this, [&](WebPost::TransferState state) {
            if (state != WebPost::TransferState::Sending)
                return;
            stored << f.scalar(u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction=4"_s).toInt();
            pictures << f.scalar(u"SELECT COUNT(*) FROM est_images WHERE img_postaction=4"_s).toInt();
            heard << int(events.count());
            shown << StoredPost(estates.List(1)->AdvPostAction);
        });
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Finished);
        // Two posts (advertisement, picture) per estate.
        QCOMPARE(stored, (QList<int>{0, 0, 0, 0, 2, 2, 2, 2}));
        QCOMPARE(pictures, stored);
        QCOMPARE(heard, stored);
        QCOMPARE(shown, (QList<int>{1, 1, 1, 1, 4, 4, 4, 4}));
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction=4"_s).toInt(), 4);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_images WHERE img_postaction=4"_s).toInt(), 4);
        QCOMPARE(events.count(), 4);
    }

    // However the run ends, what the site confirmed is stored; what it did not stays to be sent.
    void everyEndStoresWhatWasConfirmed_data()
    {
        QTest::addColumn<int>("troubleAtSend");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<int>>("states");
        QTest::newRow("finished") << 0 << false << int(WebPublishRun::End::Finished) << QList<int>{4, 4, 4};
        // Cancelled while the second estate goes: it and its first picture still go.
        QTest::newRow("cancelled") << 3 << true << int(WebPublishRun::End::Cancelled) << QList<int>{4, 4, 1};
        QTest::newRow("failed post") << 5 << false << int(WebPublishRun::End::Failed) << QList<int>{4, 4, 1};
    }
    void everyEndStoresWhatWasConfirmed()
    {
        QFETCH(int, troubleAtSend);
        QFETCH(bool, cancel);
        QFETCH(int, end);
        QFETCH(QList<int>, states);
        WebFixture f;
        WebFixture::CatalogueSent();
        PublishList estates;
        QList<qint32> ids, images;
        for (const QString& code : {u"E1"_s, u"E2"_s, u"E3"_s}) {
            ids << f.addEstate(code, 1);
            images << WebFixture::WebImage(ids.last(), code + u".jpg"_s, 1);
            estates.Add(WebFixture::EstateItem(ids.last(), 1));
        }
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        int sends = 0;
        connect(&w.Post(), &WebPost::StateChange, this, [&](WebPost::TransferState state) {
            if (state != WebPost::TransferState::Sending || ++sends != troubleAtSend)
                return;
            if (cancel) {
                w.Cancel();
            } else {
                f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Failed);
            }
        });
        w.Run();
        QCOMPARE(int(w.RunEnd()), end);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {ids[i]}).toInt(), states[i]);
            QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {images[i]}).toInt(), states[i]);
            QCOMPARE(StoredPost(estates.List(i + 1)->AdvPostAction), states[i]);
        }
    }

    // A group that can not be written is reported, shows nothing as published and ends the run.
    void failedGroupWriteMarksNothing()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        PublishList estates;
        QList<qint32> ids;
        for (const QString& code : {u"E1"_s, u"E2"_s}) {
            ids << f.addEstate(code, 1);
            WebFixture::WebImage(ids.last(), code + u".jpg"_s, 1);
            estates.Add(WebFixture::EstateItem(ids.last(), 1));
        }
        CreateRefusingTrigger(*dbMain, u"no_pictures"_s, u"BEFORE UPDATE OF img_postaction ON est_images"_s);
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.SetConfirmationGroup(1, 3'600'000);
        QSignalSpy events(&DBEvents, &DbEvents::EstateChanged);
        f.messages.expect(MsgResult::Ok);
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Failed);
        QVERIFY(f.messages.lastText().startsWith(u"Σφάλμα: "_s));
        // The first estate's two posts went; the second was not sent.
        QCOMPARE(f.site.SitePosts().size(), 2);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction=4"_s).toInt(), 0);
        QCOMPARE(estates.List(1)->AdvPostAction, PostState::Add);
        QCOMPARE(events.count(), 0);
        QVERIFY(!w.IsRunning());
    }
};

QTEST_MAIN(TestWebPublishRun)
#include "tst_webpublishrun.moc"
