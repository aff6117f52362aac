/*
 * Runs the posting window without a user, against the fixture's local site. A test fills a list
 * with estates, passes it to Initialize() and calls DoPost(), which returns when the run has
 * ended. It then reads the outcome from RunEnd(), the report and the child widgets found by object
 * name, so renaming a widget breaks these tests.
 */
#include "WebFixture.h"
#include "core/ElementStrings.h"
#include "webpublish/WebPost.h"
#include "webpublish/WebPostWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestWebPostWindow : public QObject
{
    Q_OBJECT

private slots:
    void nothingPendingMakesNoPost()
    {
        WebFixture f;
        // Needed for an empty run: the check below expects no request at all, with an empty estate
        // list and no second list.
        WebFixture::CatalogueSent();
        PublishList estates;
        WebPostWindow w;
        w.Initialize(&estates, nullptr);
        // Before the run the window refuses to close; the same call at the end must succeed.
        QVERIFY(!w.close());
        w.DoPost();
        QCOMPARE(w.RunEnd(), WebPostWindow::End::Finished);
        QVERIFY(f.site.requests().isEmpty());
        QCOMPARE(w.ReportEntries().size(), 1);
        QVERIFY(w.ReportEntries().first().contains(u"Η δημοσίευση αγγελιών στο web ολοκληρώθηκε."_s));
        auto* main = w.findChild<QProgressBar*>(u"pBarMain"_s);
        QCOMPARE(main->value(), main->maximum());
        QVERIFY(w.close());
    }

    void cancelDuringTheFirstEstate()
    {
        WebFixture f;
        PublishList estates;
        const QList<qint32> ids = f.estatesToAdd(estates, {u"E1"_s, u"E2"_s, u"E3"_s});
        // The first estate gets a promotion and three pictures, so plenty is still waiting when
        // the run is cancelled.
        PublishItemPtr firstItem = estates.List(1);
        firstItem->OnFirstPage = true;
        firstItem->SavePromotion();
        WebFixture::WebImage(ids[0], u"up.jpg"_s, 2);
        WebFixture::WebImage(ids[0], u"a.jpg"_s, 1);
        WebFixture::WebImage(ids[0], u"b.jpg"_s, 1);
        WebPostWindow w;
        w.Initialize(&estates, nullptr);
        bool asked = false;
        connect(&w.Post(), &WebPost::StateChange, this, [&](WebPost::TransferState state) {
            // The flag limits the click to the first post, as the state is reported again for
            // later ones.
            if (state == WebPost::TransferState::Sending && !asked) {
                asked = true;
                // The answer has to be prepared before the click, which brings up the question
                // straight away.
                f.messages.expect(MsgResult::Yes);
                w.findChild<QPushButton*>(u"cmdCancel"_s)->click();
            }
        });
        w.DoPost();
        QCOMPARE(w.RunEnd(), WebPostWindow::End::Cancelled);
        // The estate's chunk and its first new picture; no promotion, no picture update.
        QCOMPARE(f.site.SitePosts().size(), 2);
        QCOMPARE(WebFixture::ChunkTables(f.site.SitePosts().at(0).data()), QStringList{u"objects:add"_s});
        QCOMPARE(WebFixture::ChunkTables(f.site.SitePosts().at(1).data()), QStringList{u"images:add"_s});
        // The second estate was never reached, so it keeps its Add action for a later run.
        QCOMPARE(estates.List(2)->WebAction, PostState::Add);
        // Both bars end full even though the run was cut short.
        for (const char* bar : {"pBarMain", "pBar"}) {
            auto* b = w.findChild<QProgressBar*>(QString::fromLatin1(bar));
            QCOMPARE(b->value(), b->maximum());
        }
        QVERIFY(w.ReportEntries().last().contains(u"διακόπηκε από τον χρήστη"_s));
    }

    // A run the site refuses shows its end and its report, and the window can be closed.
    void failedRunShowsItsEnd()
    {
        WebFixture f;
        PublishList estates;
        // The site refuses just this estate's chunk, which is enough to end the whole run as
        // failed.
        f.site.FailChunk(u"objects"_s, f.estatesToAdd(estates).first());
        WebPostWindow w;
        w.Initialize(&estates, nullptr);
        w.DoPost();
        QCOMPARE(w.RunEnd(), WebPostWindow::End::Failed);
        QCOMPARE(w.findChild<QLabel*>(u"lblMainAction"_s)->text(), u"Σφάλμα κατά την δημοσίευση αγγελιών"_s);
        QCOMPARE(w.findChild<QLabel*>(u"lblAction"_s)->text(), u"Σφάλμα."_s);
        // The buttons change roles at the end: nothing is left to cancel, and closing becomes
        // possible.
        QVERIFY(!w.findChild<QPushButton*>(u"cmdCancel"_s)->isEnabled());
        QVERIFY(w.findChild<QPushButton*>(u"cmdClose"_s)->isEnabled());
        const QString shown = w.findChild<QTextBrowser*>(u"dErr"_s)->toPlainText();
        QVERIFY(shown.contains(u"Το ακίνητο με αριθμό μητρώου E1 δεν δημοσιεύτηκε"_s));
        QVERIFY(shown.contains(u"δεν ολοκληρώθηκε λόγο κάποιου σφάλματος"_s));
        QVERIFY(w.close());
    }
};

QTEST_MAIN(TestWebPostWindow)
#include "tst_webpostwindow.moc"
