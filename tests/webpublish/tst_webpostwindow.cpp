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

    static PublishItemPtr estateItem(qint32 id, int webAction)
    {
        auto item = PublishItemPtr::create();
        item->LoadEstate(id);
        item->WebAction = PostStateOf(webAction);
        return item;
    }

    static QStringList tablesOf(const QString& data)
    {
        QStringList tables;
        for (const QString& chunk : SplitXMLElements(GetXMLValue(data, u"xml"_s, 1).toString(), u"chunk"_s))
            if (!chunk.isEmpty())
                tables << GetXMLValue(chunk, u"table"_s, 1).toString() + u":"_s + GetXMLValue(chunk, u"action"_s, 1).toString();
        return tables;
    }

private slots:
    void nothingPendingMakesNoPost()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        PublishList estates;
        WebPostWindow w;
        w.Initialize(&estates, nullptr);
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
        WebFixture::CatalogueSent();
        PublishList estates;
        QList<qint32> ids;
        for (const QString& code : {u"E1"_s, u"E2"_s, u"E3"_s}) {
            ids << f.addEstate(code, 1);
            estates.Add(estateItem(ids.last(), 1));
        }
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
            if (state == WebPost::TransferState::Sending && !asked) {
                asked = true;
                f.messages.expect(MsgResult::Yes);
                w.findChild<QPushButton*>(u"cmdCancel"_s)->click();
            }
        });
        w.DoPost();
        QCOMPARE(w.RunEnd(), WebPostWindow::End::Cancelled);
        // The estate's chunk and its first new picture; no promotion, no picture update.
        QCOMPARE(f.site.SitePosts().size(), 2);
        QCOMPARE(tablesOf(f.site.SitePosts().at(0).data()), QStringList{u"objects:add"_s});
        QCOMPARE(tablesOf(f.site.SitePosts().at(1).data()), QStringList{u"images:add"_s});
        QCOMPARE(estates.List(2)->WebAction, PostState::Add);
        for (const char* bar : {"pBarMain", "pBar"}) {
            auto* b = w.findChild<QProgressBar*>(QString::fromLatin1(bar));
            QCOMPARE(b->value(), b->maximum());
        }
        QVERIFY(w.ReportEntries().last().contains(u"διακόπηκε από τον χρήστη"_s));
    }

    // A failed run shows its end and its report, and the window can be closed.
    void failedRunShowsItsEnd()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        PublishList estates;
        estates.Add(estateItem(f.addEstate(u"E1"_s, 1), 1));
        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Failed);
        WebPostWindow w;
        w.Initialize(&estates, nullptr);
        w.DoPost();
        QCOMPARE(w.RunEnd(), WebPostWindow::End::Failed);
        QCOMPARE(w.findChild<QLabel*>(u"lblMainAction"_s)->text(), u"Σφάλμα κατά την δημοσίευση αγγελιών"_s);
        QCOMPARE(w.findChild<QLabel*>(u"lblAction"_s)->text(), u"Σφάλμα."_s);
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
