/*
 * The tests drive WebSyncWindow through its cycle: cmdSync_Click compares the estates the site
 * lists with the local advert rows and fills a list of differences, then cmdFix_Click repairs what
 * is listed. A test that clicks builds its WebFixture before the window, and registers an answer
 * before a click that raises a message. Results are read back from the window's widgets, the
 * database and the posts the site received.
 */
#include "WebFixture.h"
#include "core/ElementStrings.h"
#include "webpublish/WebSyncWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestWebSync : public QObject
{
    Q_OBJECT

    static QStringList rows(WebSyncWindow& w)
    {
        // Widgets are found by object name, so renaming eList in the window makes findChild return
        // null and the loop below dereference it.
        auto* list = w.findChild<QTreeWidget*>(u"eList"_s);
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0) + u":"_s + list->topLevelItem(i)->text(1);
        return out;
    }

    static QString label(WebSyncWindow& w) { return w.findChild<QLabel*>(u"lblAction"_s)->text(); }

private slots:
    void checkClassifiesAndRepairs()
    {
        WebFixture f;
        const qint32 onSiteUnmarked = f.addEstate(u"A"_s, 1);          // site lists it, db says 1 → 2
        const qint32 onSiteNull = f.addEstate(u"N"_s, 1);
        // A NULL adv_postaction on an estate the site does list counts as no difference: N is
        // missing from the expected rows below.
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=NULL WHERE est_id=?"_s, {onSiteNull});
        const qint32 onSiteOk = f.addEstate(u"K"_s, 4, u"2026-01-02"_s);
        const qint32 notOnSite = f.addEstate(u"M"_s, 4, u"2026-01-02"_s);   // → 1
        f.addEstate(u"Z"_s, 1);                                           // not on the site, never sent: nothing
        // This estate gets no est_advertise row at all, which is what makes its entries on the
        // site candidates for removal.
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('x', 'NOAD')"_s);
        const qint32 noAdvert = qint32(dbMain->LastInsertId());            // → 3
        // The same id is listed twice and 999 has no estate, so three entries are to be removed:
        // W1, W1 and GONE.
        f.site.SiteEstates = {{onSiteUnmarked, u"site-A"_s}, {onSiteNull, u"N"_s}, {onSiteOk, u"K"_s},
                              {noAdvert, u"W1"_s}, {noAdvert, u"W1"_s}, {999, u"GONE"_s}};

        WebSyncWindow w;
        f.messages.expect(MsgResult::Ok);
        w.cmdSync_Click();
        // Differences found from the site's list come first, in its order; M, known only to the
        // database, follows them.
        QCOMPARE(rows(w), (QStringList{u"site-A:ΔΙΟΡΘΩΣΗ"_s, u"W1:ΚΑΤΑΡΓΗΣΗ"_s, u"W1:ΚΑΤΑΡΓΗΣΗ"_s, u"GONE:ΚΑΤΑΡΓΗΣΗ"_s,
                                       u"M:ΑΡΧΙΚΟΠΟΙΗΣΗ"_s}));
        QCOMPARE(f.messages.lastText(),
                 u"Βρέθηκαν συνολικά:\n  - 3 αντικείμενα προς κατάργηση από το web\n"
                 "  - 2 αντικείμενα προς διόρθωση της κατάστασης δημοσίευσής τους\n\n"
                 "Κάντε κλικ με το ποντίκι πάνω στα αντικείμενα που εμφανίζονται στην λίστα για να δείτε την\n"
                 "περιγραφή της ενέργειας που πρόκειται να εκτελεστεί για την διόρθωσή τους.\n"
                 "Τέλος πατήστε το κουμπί \"Διόρθωση\" για να διορθώσετε τα αντικείμενα."_s);
        QVERIFY(w.findChild<QPushButton*>(u"cmdSync"_s)->isHidden());
        QVERIFY(!w.findChild<QPushButton*>(u"cmdFix"_s)->isHidden());

        w.cmdFix_Click();
        // The repair moves A from 1 to 2 and gives it a last post date, while M goes back from 4
        // to 1 and loses its date.
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {onSiteUnmarked}).toInt(), 2);
        QCOMPARE(f.scalar(u"SELECT adv_lastpost FROM est_advertise WHERE est_id=?"_s, {onSiteUnmarked}).toString(), u"2026-03-04"_s);
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {notOnSite}).toInt(), 1);
        QVERIFY(f.scalar(u"SELECT adv_lastpost FROM est_advertise WHERE est_id=?"_s, {notOnSite}).isNull());
        QCOMPARE(f.site.SitePosts().size(), 1);   // all removals in one post
        // The duplicate W1 entries are not merged: one post carries a chunk for each of the three
        // removals.
        QCOMPARE(f.site.SitePosts().first().data().count(u"<chunk>"_s), 3);
        QCOMPARE(label(w), u"Η διόρθωση των αντικειμένων ολοκληρώθηκε."_s);
        // Five rows and five OK marks: removals and status corrections alike are marked in the
        // list once done.
        QVERIFY(rows(w).join(u' ').count(u":OK"_s) == 5);

        // A second check starts afresh and finds nothing left.
        w.cmdSync_Click();
        QCOMPARE(label(w), u"Δεν βρέθηκαν λανθασμένες δημοσιεύσεις αντικειμένων στο web."_s);
    }

    void failedRemovalLeavesItsRows()
    {
        WebFixture f;
        f.site.SiteEstates = {{777, u"X"_s}};
        WebSyncWindow w;
        f.messages.expect(MsgResult::Ok);
        w.cmdSync_Click();
        // The failure is queued after the check, so that it is there for the removal post and the
        // check itself can still fill the list.
        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Failed);
        w.cmdFix_Click();
        QCOMPARE(rows(w), QStringList{u"X:ΚΑΤΑΡΓΗΣΗ"_s});
        QCOMPARE(label(w), u"Η διόρθωση των αντικειμένων δεν ολοκληρώθηκε."_s);
    }

    void emptySiteFindsNothing()
    {
        WebFixture f;
        // The same kind of estate is reset to 1 in the first test, but when the site lists nothing
        // it is left alone, so an empty answer does not mark every advert as missing.
        f.addEstate(u"M"_s, 4, u"2026-01-02"_s);
        WebSyncWindow w;
        w.cmdSync_Click();
        QVERIFY(rows(w).isEmpty());
        QCOMPARE(label(w), u"Δεν βρέθηκαν λανθασμένες δημοσιεύσεις αντικειμένων στο web."_s);
    }

    void unreachableSiteLeavesTheButtonsUsable()
    {
        WebFixture f;
        f.site.Close();
        WebSyncWindow w;
        f.messages.expect(MsgResult::Ok);
        w.cmdSync_Click();
        QVERIFY(f.messages.lastText().startsWith(u"Η σύνδεση με τον διακομιστή"_s));
        // The failed connection must not leave the buttons disabled, or the user could neither
        // retry nor close the window.
        QVERIFY(w.findChild<QPushButton*>(u"cmdSync"_s)->isEnabled());
        QVERIFY(w.findChild<QPushButton*>(u"cmdClose"_s)->isEnabled());
    }

    void repairStateNames()
    {
        QCOMPARE(WebSyncWindow::GetFixActionName(7), u"OK"_s);
        QVERIFY(WebSyncWindow::ShowFixDescription(4).isEmpty());
        // One line break means the description for state 3 takes two lines; state 4 has none and
        // state 7 reads as OK.
        QCOMPARE(WebSyncWindow::ShowFixDescription(3).count(u'\n'), 1);
    }
};

QTEST_MAIN(TestWebSync)
#include "tst_websync.moc"
