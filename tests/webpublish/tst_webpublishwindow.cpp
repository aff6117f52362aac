/*
 * Tests the list of items waiting to be published at three levels: the list view alone, the window
 * that holds one such view per tab, and the hooks through which other parts open it. The view
 * tests fill a small list by hand and check scrolling, keys, sorting, searching and painting; the
 * window tests add rows through WebFixture and follow an item from PublishItem() through the menu
 * commands. Rows are numbered from 1, while tabs count from 0, estates first and requests second.
 * The window is reached through shared(), so a test that opens it closes it again before the next
 * one runs.
 */
#include "WebFixture.h"
#include "estates/EstateListHooks.h"
#include "requests/RequestEditorHooks.h"
#include "requests/RequestHooks.h"
#include "webpublish/InstallWebPublish.h"
#include "webpublish/PublishListView.h"
#include "webpublish/WebPublishWindow.h"

#include <QAction>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestWebPublishWindow : public QObject
{
    Q_OBJECT

    static constexpr int kPitch = 73;   // a row of 1095 twips in pixels
    // The panel of rows starts this far below the top of the view. HitTest() takes its y from the
    // panel, so 0 there is the top of the first row shown.
    static constexpr int kPanelTop = 20;

    // A view whose panel holds three whole rows, with items coded C1… and the given actions.
    static void fill(PublishListView& view, const QList<int>& actions)
    {
        // 20 + 3 * 73 + 10 = 249 pixels: the last 10 are less than a row, so they must not raise
        // the count of whole rows above three.
        view.resize(800, kPanelTop + 3 * kPitch + 10);
        for (qsizetype i = 0; i < actions.size(); ++i) {
            auto item = PublishItemPtr::create();
            // The ID is the place in which the item was added, so after a sort it still tells
            // where a row came from.
            item->ID = int(i) + 1;
            item->Code = u"C%1"_s.arg(i + 1);
            item->WebAction = PostStateOf(actions.at(i));
            view.Items()->Add(item);
        }
        // The items went straight into the list behind the view, so the view has to be told to lay
        // them out before rows or scroll bar are read.
        view.Refresh();
    }

    static QList<qint32> order(PublishListView& view)
    {
        QList<qint32> ids;
        for (int n = 1; n <= view.ListCount(); ++n)
            ids << view.List(n)->ID;
        return ids;
    }

private slots:
    void geometryAndScrolling()
    {
        WebFixture f;
        PublishListView view;
        fill(view, QList<int>(10, 0));
        QCOMPARE(view.RowsPerPage, 3);
        QVERIFY(view.ScrollBar()->isEnabled());
        // The scroll bar counts rows, not pixels: 10 items less the 3 that fit leave 7 steps.
        QCOMPARE(view.ScrollBar()->maximum(), 7);
        QCOMPARE(view.Selected, 1);
        // Scrolls just far enough to show the row: at value 3 the panel holds rows 4 to 6, and
        // going back to row 2 then gives value 1, with rows 2 to 4.
        view.SetSelectedItem(view.List(6));
        QCOMPARE(view.ScrollBar()->value(), 3);   // the last whole row shown
        view.SetSelectedItem(view.List(2));
        QCOMPARE(view.ScrollBar()->value(), 1);   // the first row shown
        QCOMPARE(view.HitTest(0), 2);
        QCOMPARE(view.HitTest(kPitch - 1), 2);
        QCOMPARE(view.HitTest(kPitch), 3);

        PublishListView few;
        fill(few, {0, 0});
        QVERIFY(!few.ScrollBar()->isEnabled());
        // Two rows cover y 0 to 145, so 147 lies below them and 0 means no row.
        QCOMPARE(few.HitTest(2 * kPitch + 1), 0);
    }

    void keysMoveTheSelection_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("up at 1") << 1 << int(Qt::Key_Up) << 1;
        QTest::newRow("down at end") << 10 << int(Qt::Key_Down) << 10;
        QTest::newRow("right") << 4 << int(Qt::Key_Right) << 5;
        // Fewer rows than a page lie before row 2, and after row 8 below, so both moves stop at
        // the end of the list.
        QTest::newRow("page up on 2") << 2 << int(Qt::Key_PageUp) << 1;
        QTest::newRow("page down near end") << 8 << int(Qt::Key_PageDown) << 10;
        QTest::newRow("home") << 7 << int(Qt::Key_Home) << 1;
        QTest::newRow("end") << 3 << int(Qt::Key_End) << 10;
    }
    void keysMoveTheSelection()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        WebFixture f;
        PublishListView view;
        fill(view, QList<int>(10, 0));
        view.SetSelectedItem(view.List(from));
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(view.Selected, to);
        // YPos is in twips, 15 to a pixel, and does not change with scrolling, so the rows
        // scrolled past are taken off. The panel is 249 - 20 = 229 high, so a whole row is in view
        // when its top is between 0 and 156.
        const int top = int(view.List(to)->YPos) / 15 - view.ScrollBar()->value() * kPitch;
        QVERIFY(top >= 0 && top + kPitch <= view.height() - kPanelTop);
    }

    void sortsKeepTheSelection()
    {
        WebFixture f;
        PublishListView view;
        fill(view, {3, 0, 2, 1});
        view.SetSelectedItem(view.List(3));
        view.SortByAction();
        // Text order: "1" add, "1000" none, "2" update, "3" remove.
        QCOMPARE(order(view), (QList<qint32>{4, 2, 3, 1}));
        QCOMPARE(view.SelectedItem()->ID, 3);
        // Rows are addressed by their place after the first sort: "b2" goes to ID 4 and "A1" to ID
        // 2, which the sort by code must bring to the top.
        view.List(1)->Code = u"b2"_s;
        view.List(2)->Code = u"A1"_s;
        view.SortByCode();
        QCOMPARE(view.List(1)->ID, 2);
        QCOMPARE(view.SortKind, 1);
    }

    void findCode()
    {
        WebFixture f;
        PublishListView view;
        fill(view, {0, 0, 0});
        view.List(2)->Code = u"A12"_s;
        // Case is ignored and the start of a code is enough: "a1" finds "A12".
        view.FindCode(u"a1"_s);
        QCOMPARE(view.Selected, 2);
        // "1" occurs inside C1 and A12 but begins no code, so the selection stays; an empty text
        // must not move it either.
        view.FindCode(u"1"_s);
        QCOMPARE(view.Selected, 2);
        view.FindCode(QString());
        QCOMPARE(view.Selected, 2);
    }

    void wrapBreaksAfterTheOverflowingCharacter()
    {
        // Every character is 10 wide and "W" too: a width of 45 holds three, and the fourth overflows.
        const auto measure = [](const QString& s) { return int(s.size()) * 10; };
        // A break falls after the last character too when it overflows: the line stays as it is drawn.
        QCOMPARE(PublishListView::WrapText(u"abcdefgh"_s, 45, measure), u"abcd\nefgh\n"_s);
        // 20 wide fits in 45, so no break is added, not even at the end.
        QCOMPARE(PublishListView::WrapText(u"ab"_s, 45, measure), u"ab"_s);
    }

    void rowsPaint()
    {
        WebFixture f;
        PublishListView view;
        fill(view, {1, 2, 3});
        view.List(1)->OnAllPages = true;
        view.List(1)->PostDate = u"04/03/26"_s;
        view.List(2)->OnListEnd = true;
        // Grabbing paints the view without showing it. The rows cover the three actions and the
        // optional marks, but only the size of the picture is checked, and that equals the view's
        // only at a device pixel ratio of 1.
        const QImage image = view.grab().toImage();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), view.size());
    }

    void addMarksWithoutDuplicates()
    {
        WebFixture f;
        const qint32 published = f.addEstate(u"E1"_s, 4, u"2026-01-02"_s);
        const qint32 fresh = f.addEstate(u"E2"_s, 1);
        PublishListView view;
        view.resize(800, 400);
        // Brings in the published estate but not the one still to be added.
        view.LoadEstates();
        QCOMPARE(view.ListCount(), 1);
        view.List(1)->WebAction = PostState::Remove;
        // Add() returns the row: 1 for the estate already listed, whose removal mark turns into an
        // update, and 2 for the new one, which is appended, marked to add and selected.
        QCOMPARE(view.Add(published), 1);
        QCOMPARE(view.List(1)->WebAction, PostState::Update);
        QCOMPARE(view.Add(fresh), 2);
        QCOMPARE(view.List(2)->WebAction, PostState::Add);
        QCOMPARE(view.ListCount(), 2);
        QCOMPARE(view.Selected, 2);
    }

    void actionRule_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("webAction");
        // One character per menu item, 1 for enabled. The action already marked is disabled, undo
        // needs a mark, and a request has no promotions.
        QTest::addColumn<QString>("enabled");   // update remove undo first all start end edit
        QTest::newRow("estate none") << 0 << 0 << u"11011111"_s;
        QTest::newRow("estate add") << 0 << 1 << u"00111111"_s;
        QTest::newRow("estate update") << 0 << 2 << u"01111111"_s;
        QTest::newRow("estate remove") << 0 << 3 << u"10111111"_s;
        QTest::newRow("request none") << 1 << 0 << u"11000111"_s;
    }
    void actionRule()
    {
        QFETCH(int, tab);
        QFETCH(int, webAction);
        QFETCH(QString, enabled);
        WebFixture f;
        const qint32 estate = f.addEstate(u"E1"_s, 4, u"2026-01-02"_s);
        const qint32 request = f.addRequest(u"R1"_s, 4, u"2026-01-02"_s);
        WebPublishWindow* w = WebPublishWindow::shared();
        w->PublishItem({tab == 0 ? estate : request}, tab == 0 ? WebTable::Objects : WebTable::Requests);
        // Set on the item itself, past the window's commands, so the menus are brought up to date
        // by an explicit call.
        w->pList(tab)->SelectedItem()->WebAction = PostStateOf(webAction);
        w->UpdateActionMenus();
        QString state;
        for (const QString& name : {u"mnUpdate"_s, u"mnRemove"_s, u"mnUndo"_s, u"mnPromFirstPage"_s, u"mnPromAllPages"_s,
                                    u"mnMoveFirst"_s, u"mnMoveLast"_s, u"mnEdit"_s})
            state += w->Action(name)->isEnabled() ? u'1' : u'0';
        QCOMPARE(state, enabled);
        // The button must follow its menu item.
        QCOMPARE(w->Action(u"btnRemove"_s)->isEnabled(), w->Action(u"mnRemove"_s)->isEnabled());
        QVERIFY(w->close());
    }

    void commandsOnTheSelectedItem()
    {
        WebFixture f;
        const qint32 published = f.addEstate(u"E1"_s, 4, u"2026-01-02"_s);
        const qint32 fresh = f.addEstate(u"E2"_s, 1);
        WebPublishWindow* w = WebPublishWindow::shared();
        QCOMPARE(w->pList(0)->ListCount(), 1);
        w->PublishItem({published, fresh}, WebTable::Objects);
        QCOMPARE(w->pList(0)->ListCount(), 2);
        // Of several ids, the last one ends up selected.
        QCOMPARE(w->pList(0)->SelectedItem()->ID, fresh);

        const PublishItemPtr item = w->pList(0)->SelectedItem();
        w->mnRemove_Click();   // never published: stays marked to add
        QCOMPARE(item->WebAction, PostState::Add);
        // The two places exclude each other: moving to the start clears the mark for the end.
        w->mnMoveLast_Click();
        w->mnMoveFirst_Click();
        QVERIFY(item->OnListStart && !item->OnListEnd);
        // Through the item itself the check mark follows the item, even a box out of step with it.
        QAction* first = w->Action(u"mnMoveFirst"_s);
        first->setChecked(false);
        first->trigger();
        QVERIFY(!item->OnListStart);
        QVERIFY(!first->isChecked());
        first->trigger();
        QVERIFY(item->OnListStart && first->isChecked());
        // The promotion is written to the database at once, not when the item is posted, so the
        // undo below clears the action but leaves the row there.
        w->mnPromFirstPage_Click();
        QCOMPARE(f.scalar(u"SELECT on_first_page FROM est_promotions WHERE est_id=?"_s, {fresh}).toInt(), 1);
        w->Action(u"btnUndo"_s)->trigger();   // the button runs its menu item
        QCOMPARE(item->WebAction, PostState::None);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_promotions"_s).toInt(), 1);

        w->PublishItem({}, WebTable::Requests);   // only shows the window
        QCOMPARE(w->CurrentTab(), 0);
        w->PublishItem({published}, WebTable::Objects);
        QCOMPARE(w->pList(0)->SelectedItem()->WebAction, PostState::Update);
        QVERIFY(w->close());
        QVERIFY(!WebPublishWindow::IsOpen());
    }

    void hooksNeedThePublishRight()
    {
        WebFixture f;
        InstallWebPublish();
        CurrentUser.CanPublish = false;
        // An empty list of ids would still show the window, so a window that stays closed shows
        // that the right was checked.
        EstateListHooks::Get().publishItems({}, WebTable::Objects);
        RequestHooks::Get().publishItems({}, WebTable::Requests);
        QVERIFY(!WebPublishWindow::IsOpen());
        // The request is waiting to be added, so there is something to send; the refusal must come
        // before anything reaches the site.
        QVERIFY(!RequestEditorHooks::Get().postRequest(f.addRequest(u"R"_s, 1), false));
        QVERIFY(f.site.requests().isEmpty());
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestWebPublishWindow)
#include "tst_webpublishwindow.moc"
