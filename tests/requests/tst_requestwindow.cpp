/*
 * Opens the request list window through ViewRequests and checks its rows, filter, status bar, tool
 * bar and the menu items it borrows. Before each test, init builds new data, scripted messages and
 * a Requests menu, and sets the main window hooks through which the window looks up items by name.
 * Each test then selects rows and triggers actions; an expected message or dialog handler has to
 * be queued before the command that raises it. Afterwards cleanup deletes the window while the
 * hooks and the menu still exist, and checks that no name lookup was missed.
 */
#include "RequestFixture.h"
#include "core/Icons.h"
#include "core/Settings.h"
#include "filter/FilterPanel.h"
#include "parties/Client.h"
#include "parties/ClientEditor.h"
#include "records/RecordListWindow.h"
#include "records/MainWindowHooks.h"
#include "requests/InstallRequests.h"
#include "requests/RequestHooks.h"
#include "requests/RequestList.h"
#include "requests/RequestListWindow.h"
#include "requests/Request.h"
#include "requests/RequestEditor.h"
#include "support/DialogDriver.h"
#include "support/ScriptedMessages.h"
#include "platform/desktop/WindowRegistry.h"
#include "widgets/TBarText.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

class tst_RequestWindow : public QObject
{
    Q_OBJECT

    std::optional<RequestWorld> world;
    std::optional<ScriptedMessages> messages;
    // The main window's Requests menu, as the list window borrows it.
    std::unique_ptr<QMenu> mnRequests;
    // The actions belong to mnRequests, so these pointers hold only until cleanup resets the menu;
    // init empties the table before filling it again.
    QHash<QString, QAction*> items;
    qint32 client = 0;
    qsizetype missedBefore = 0;

    // Needs a tool bar named "tBar" in the window, as the result is used unchecked; a key that
    // names no action gives null.
    QAction* button(RequestListWindow* w, const char* key)
    {
        return w->findChild<QToolBar*>(QStringLiteral("tBar"))->findChild<QAction*>(QString::fromLatin1(key));
    }
    static QStringList codes(const RequestList& list)
    {
        QStringList out;
        for (int r = 0; r < list.ListCount(); ++r)
            out << list.model()->text(r, 0);
        return out;
    }
    // Calls UpdateCommands itself, so the enabled states are up to date for the check or trigger
    // that follows, without running the event loop.
    static void select(RequestListWindow* w, const QString& code)
    {
        w->list()->Find(code);
        w->UpdateCommands();
    }

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
        mnRequests = std::make_unique<QMenu>();
        mnRequests->setObjectName(QStringLiteral("mnRequests"));
        items.clear();
        // Each action carries its name as object name and as key in items, so the window and the
        // tests reach the same object.
        for (const char* name : {"mnReqAdd", "mnReqEdit", "mnReqDel", "mnReqSep", "mnReqClient", "mnReqExec", "mnReqPost",
                                 "mnReqSync", "mnReqSheet", "mnRecListSep", "mnReqList"}) {
            QAction* a = mnRequests->addAction(QString::fromLatin1(name));
            a->setObjectName(QString::fromLatin1(name));
            items.insert(a->objectName(), a);
        }
        // As the main window makes them: the commands of a list hidden and disabled until one borrows them.
        for (const char* name : {"mnReqSep", "mnReqClient", "mnReqExec", "mnReqPost", "mnReqSync", "mnReqSheet"})
            items.value(QString::fromLatin1(name))->setVisible(false);
        // mnReqEdit and mnReqDel start visible but disabled, while mnReqSheet starts hidden but
        // enabled. The two loops differ on purpose of state: giving an item back means restoring
        // visibility and enabling separately.
        for (const char* name : {"mnReqEdit", "mnReqDel", "mnReqSep", "mnReqClient", "mnReqExec", "mnReqPost", "mnReqSync"})
            items.value(QString::fromLatin1(name))->setEnabled(false);
        // An unknown item name gives null, and so does any menu name but "mnRequests". The lambdas
        // capture this, so cleanup replaces the hooks before the next test.
        MainWindowHooks::Get() = {nullptr, [this](const QString& name) { return items.value(name); },
                             [this](const QString& name) { return name == QStringLiteral("mnRequests") ? mnRequests.get() : nullptr; }};
        // The routes are the main window's to check; what the list window borrows is this test's.
        InstallRequestWindows();
        // The list of missed names is not emptied between tests; its length here lets cleanup look
        // only at what this test added.
        missedBefore = MissedRoutes().size();
        client = RequestWorld::addClient(QStringLiteral("Πελάτης"));
        RequestWorld::addRequest(QStringLiteral("0120"), client, 1000);
        // 0121 has no client and is absent from the list as first opened. It shows up once
        // ShowHidden is set, which makes three rows instead of two.
        RequestWorld::addRequest(QStringLiteral("0121"), 0, 500);
        Request rent;
        rent.Code = QStringLiteral("0200");
        rent.ClientID = client;
        rent.ScopeID = 2;
        QVERIFY(rent.Save());
    }
    void cleanup()
    {
        // The window goes first, because on closing it restores the borrowed actions, which
        // mnRequests owns. Find returns null when the test has already deleted the window; a test
        // that failed half-way leaves it open, and it is ended here.
        if (QWidget* w = WindowRegistry::Find(QStringLiteral("frmRequest_List")))
            delete w;
        MainWindowHooks::Get() = {};
        RequestHooks::Get() = {};
        settings().WebServer.clear();
        mnRequests.reset();
        messages.reset();
        world.reset();
        // Every button and menu item the window borrowed by name was there.
        QCOMPARE(MissedRoutes().mid(missedBefore), QStringList());
    }

    void opensListsAndBorrowsTheRequestsMenu()
    {
        RequestListWindow* w = RequestListWindow::ViewRequests(0);
        QCOMPARE(w->objectName(), QStringLiteral("frmRequest_List"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Κατάλογος ζητήσεων"));
        // Of the three saved requests, 0121 is missing, so the status bar below counts 2.
        QCOMPARE(codes(*w->list()), (QStringList{QStringLiteral("0120"), QStringLiteral("0200")}));
        // The pending view is ticked: the list shows through the filter.
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("sBarPanel2"))->isVisibleTo(w));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("sBarPanel1"))->text(), QStringLiteral("2 ζητήσεις "));
        // Nothing selected: the row commands wait, the others stand.
        for (const char* key : {"edit", "del", "execute", "post"})
            QVERIFY2(!button(w, key)->isEnabled(), key);
        for (const char* key : {"curr", "filter"})
            QVERIFY2(button(w, key)->isEnabled(), key);
        // The button the window dresses once the tool bar has made it.
        QCOMPARE(button(w, "post")->icon().pixmap(32, 32).toImage(), AppIcon(QStringLiteral("publish")).pixmap(32, 32).toImage());
        QVERIFY(items.value(QStringLiteral("mnReqClient"))->isVisible());
        QVERIFY(!items.value(QStringLiteral("mnReqClient"))->isEnabled());
        QVERIFY(items.value(QStringLiteral("mnReqList"))->isEnabled());
        // No workgroup when it opened, no publishing right: sending and publishing stay hidden.
        QVERIFY(!items.value(QStringLiteral("mnReqSync"))->isVisible());
        QVERIFY(!items.value(QStringLiteral("mnReqPost"))->isVisible());

        // Selecting a row turns on the row commands. It also makes the checks after closing
        // meaningful: mnReqDel and mnReqClient are enabled here and must not stay so.
        select(w, QStringLiteral("0200"));
        QVERIFY(items.value(QStringLiteral("mnReqDel"))->isEnabled());
        QVERIFY(items.value(QStringLiteral("mnReqClient"))->isEnabled());

        // Another opening with 0 only brings it forward, keeping list and filter.
        w->filter()->setFltView(2, true);
        QCOMPARE(RequestListWindow::ViewRequests(0), w);
        QVERIFY(w->filter()->fltView(2));

        // Closing gives the borrowed items back as they were.
        delete w;
        QVERIFY(!items.value(QStringLiteral("mnReqClient"))->isVisible());
        QVERIFY(!items.value(QStringLiteral("mnReqEdit"))->isEnabled());
        QVERIFY(!items.value(QStringLiteral("mnReqDel"))->isEnabled());
    }

    void openedForADispositionResetsTheFilter()
    {
        RequestListWindow* w = RequestListWindow::ViewRequests(0);
        w->filter()->setFltView(2, true);
        // A value other than 0 reuses the same window but resets its filter: the tick on view 2
        // goes, view 1 is on again and scope 2 is chosen. Only 0200 was saved with ScopeID 2, so
        // it is the single row left.
        QCOMPARE(RequestListWindow::ViewRequests(2), w);
        QVERIFY(!w->filter()->fltView(2));
        QVERIFY(w->filter()->fltView(1));
        QVERIFY(w->filter()->fltScope(2));
        QCOMPARE(codes(*w->list()), QStringList{QStringLiteral("0200")});
        // Opened from the menu: the borrowed item reaches the open window.
        select(w, QStringLiteral("0200"));
        // The answer to the delete question is queued before the trigger. The row must be selected
        // first as well, because init disabled mnReqDel and a disabled QAction ignores trigger().
        messages->expect(MsgResult::Yes);
        items.value(QStringLiteral("mnReqDel"))->trigger();
        QCOMPARE(w->list()->ListCount(), 0);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("sBarPanel1"))->text(), QStringLiteral("0 ζητήσεις "));
    }

    void toolBarCommands()
    {
        QList<QPair<QList<qint32>, WebTable>> published;
        qint32 edited = -1;
        // Records the call instead of publishing. It captures a local by reference, so it may be
        // called only while this test runs; cleanup clears the hook.
        RequestHooks::Get().publishItems = [&](const QList<qint32>& ids, WebTable table) { published.append({ids, table}); };
        DialogDriver driver;
        // Runs from the driver's timer inside the editor's own event loop, notes which request was
        // loaded and rejects the dialog, so that the trigger of "edit" below can return.
        driver.then<RequestEditor>([&](RequestEditor* d) {
            edited = d->request()->ID;
            d->reject();
        });
        // Set before the window opens, as the publishing command stays hidden for a user without
        // this right.
        CurrentUser.CanPublish = true;
        RequestListWindow* w = RequestListWindow::ViewRequests(0);
        // ItemID(n) counts rows from 1, while model()->text counts them from 0; without an
        // argument ItemID gives the selected row's ID. This one is the ID of 0120.
        const qint32 first = w->list()->ItemID(1);

        // The search band: blanks around the code find the same row.
        w->findChild<TBarText*>(QStringLiteral("txtCode"))->setText(QStringLiteral(" 0200 "));
        QCOMPARE(w->list()->model()->text(w->list()->model()->rowOf(w->list()->ItemID()), 0), QStringLiteral("0200"));
        QVERIFY(button(w, "execute")->isEnabled());
        messages->expect(MsgResult::Ok);   // no estate suits it
        button(w, "execute")->trigger();
        // The estates that suit the selected request, in a window of their own.
        QWidget* found = WindowRegistry::Find(QStringLiteral("frmFind_Estates"));
        QVERIFY(found);
        QVERIFY2(found->windowTitle().endsWith(QStringLiteral("0200)")), qPrintable(found->windowTitle()));
        delete found;
        button(w, "edit")->trigger();
        // Nothing pending proves that a dialog did open and took the handler; the ID then shows it
        // was the selected request.
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(edited, w->list()->ItemID());

        const int price = w->list()->ColumnOf(QStringLiteral("price"));
        button(w, "curr")->trigger();
        // Row 0 is 0120 with a price of 1000. At 340.75 drachmas to the euro that is 340750, shown
        // with a dot between thousands and no decimals; the second press goes back to euros with
        // two decimals.
        QCOMPARE(w->list()->model()->text(0, price), QStringLiteral("340.750"));
        button(w, "curr")->trigger();
        QCOMPARE(w->list()->model()->text(0, price), QStringLiteral("1.000,00"));

        QVERIFY(w->filter()->isVisibleTo(w));
        button(w, "filter")->trigger();
        QVERIFY(!w->filter()->isVisibleTo(w));
        // Qt matches a window's shortcuts only while that window is active, hence the activation
        // and focus before F3 is sent. The key must bring back the panel the button has just
        // hidden.
        QApplication::setActiveWindow(w);
        w->findChild<QTreeView*>(QStringLiteral("List"))->setFocus();
        QTest::keyClick(w->findChild<QTreeView*>(QStringLiteral("List")), Qt::Key_F3);
        QVERIFY(w->filter()->isVisibleTo(w));

        // Publishing: without a server the user is told where to set it.
        messages->expect(MsgResult::Ok);
        button(w, "post")->trigger();
        QCOMPARE(messages->lastText(), QStringLiteral("Δεν έχετε ορίσει την διεύθυνση του διακομιστή (server) που θα "
                                                      "δημοσιεύονται\nοι αγγελίες σας.\nΓια να ορίσετε την διεύθυνση, "
                                                      "από το κεντρικό μενού επιλέξτε\n\"Βοηθήματα -> Επιλογές\"."));
        // The message ends the command: the hook has not been called, although a row was selected
        // and the user may publish.
        QVERIFY(published.isEmpty());
        settings().WebServer = QStringLiteral("http://127.0.0.1");
        w->findChild<QTreeView*>(QStringLiteral("List"))->selectAll();
        button(w, "post")->trigger();
        QCOMPARE(published.size(), 1);
        // Both selected rows go out in one call, in list order: row 1 is 0120 and row 2 is 0200.
        QCOMPARE(published.first().first, (QList<qint32>{first, w->list()->ItemID(2)}));
        QCOMPARE(published.first().second, WebTable::Requests);
    }

    void clientOfTheSelectedRequest()
    {
        qint32 opened = 0;
        DialogDriver driver;
        driver.then<ClientEditor>([&](ClientEditor* d) {
            opened = d->record()->ID;
            d->reject();
        });
        // Set before opening, so that the request without a client is listed and can be selected.
        settings().ShowHidden = true;
        RequestListWindow* w = RequestListWindow::ViewRequests(0);
        QCOMPARE(w->list()->ListCount(), 3);
        select(w, QStringLiteral("0121"));
        // ClientID is 0 for 0121, so the command answers with a message and opens no editor; the
        // queued ClientEditor handler stays for 0120.
        messages->expect(MsgResult::Ok);
        items.value(QStringLiteral("mnReqClient"))->trigger();
        QCOMPARE(messages->lastText(), QStringLiteral("Η ζήτηση που επιλέξατε δεν περιέχει ενδιαφερόμενο πελάτη."));
        select(w, QStringLiteral("0120"));
        items.value(QStringLiteral("mnReqClient"))->trigger();
        QCOMPARE(driver.pending(), 0);
        // opened started at 0, so equality with client shows that the editor was loaded with the
        // request's own client.
        QCOMPARE(opened, client);
    }
};

QTEST_MAIN(tst_RequestWindow)
#include "tst_requestwindow.moc"
