/*
 * Qt Test cases that drive the estate list window over a fresh PartyWorld, with scripted message
 * boxes and a small menu in place of the main window's. A test adds its estates first and then
 * opens the window through ViewEstates, which leaves the list already loaded. It then presses
 * buttons, selects rows or calls commands, and compares tool bar, menu, list, status bar and
 * messages. User rights, settings and both hook tables are global state shared with the window;
 * init grants the rights, and cleanup restores the estate hooks.
 */
#include "parties/PartyFixture.h"
#include "core/Icons.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "estates/Estate.h"
#include "estates/EstateListHooks.h"
#include "estates/EstateList.h"
#include "estates/EstateListWindow.h"
#include "filter/FilterPanel.h"
#include "catalogues/ScopeCatalogue.h"
#include "records/RecordListWindow.h"
#include "records/MainWindowHooks.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

// The main window's Estates menu as the list window finds it: its items in their state at start-up.
struct FakeEstatesMenu
{
    QMenu menu;
    QHash<QString, QAction*> items;
    FakeEstatesMenu()
    {
        menu.setObjectName(QStringLiteral("mnEstates"));
        // Edit and delete start visible but disabled, the last two visible and enabled, the rest
        // hidden but enabled. What the window does to the items shows as a difference from this
        // table.
        const struct { const char* name; bool visible, enabled; } rows[] = {
            {"mnEstateEdit", true, false}, {"mnEstateDel", true, false}, {"mnEstateSep", false, true},
            {"mnEstateClient", false, true}, {"mnEstateHist", false, true}, {"mnEstateExec", false, true},
            {"mnEstateUser", false, true}, {"mnEstatePost", false, true}, {"mnEstateSync", false, true},
            {"mnEstateSheet", false, true},
            {"mnEstateListSep", true, true}, {"mnEstateList", true, true}};
        for (const auto& r : rows) {
            QAction* a = menu.addAction(QString::fromLatin1(r.name));
            a->setObjectName(QString::fromLatin1(r.name));
            a->setVisible(r.visible);
            a->setEnabled(r.enabled);
            items.insert(a->objectName(), a);
        }
        // The lambdas hold this, so the object must not move while they are installed; building it
        // in place with emplace ensures that. An unknown item name gives a null action, while the
        // menu hook returns the same menu whatever the name.
        MainWindowHooks::Get() = {nullptr, [this](const QString& n) { return items.value(n); },
                             [this](const QString&) { return &menu; }};
    }
    // Takes the lambdas out before the menu and the hash they use are destroyed.
    ~FakeEstatesMenu() { MainWindowHooks::Get() = {}; }
    QAction* operator[](const char* name) const { return items.value(QString::fromLatin1(name)); }
};

class tst_EstateListWindow : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    std::optional<ScriptedMessages> messages;
    std::optional<FakeEstatesMenu> main;
    // Turns null by itself once the window is destroyed, so cleanup can delete it whether or not
    // the test has closed it.
    QPointer<EstateListWindow> window;
    EstateListHooks savedHooks;
    // Length of the missed-routes list before the test, so that cleanup compares just the entries
    // added since.
    qsizetype missedBefore = 0;

    // Only the sign of ownerId counts: zero or more ties the estate to the client row inserted
    // here, a negative value leaves OwnerID at 0. LastInsertId is read before Save, which inserts
    // a row of its own.
    static qint32 addEstate(const QString& code, qint32 scope = 1, qint32 ownerId = 0)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname) VALUES (?, 1, 'Ιδιοκτήτης')"),
                        {NewUID()});
        const qint32 owner = ownerId >= 0 ? qint32(dbMain->LastInsertId()) : 0;
        Estate e;
        e.Code = code;
        e.ScopeID = scope;
        e.OwnerID = owner;
        e.UserID = 1;
        e.Save();
        return e.ID;
    }
    // Neither lookup is checked, so a wrong key gives a null pointer that the caller then
    // dereferences.
    QAction* button(const char* key) const
    {
        return window->findChild<QToolBar*>(QStringLiteral("tBar"))->findChild<QAction*>(QString::fromLatin1(key));
    }
    QTreeView* view() const { return window->findChild<QTreeView*>(QStringLiteral("List")); }
    void selectRow(int r)
    {
        view()->selectionModel()->setCurrentIndex(view()->model()->index(r, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Moving the current index from code is no mouse click, so the signal is sent by hand,
        // after the move so that ItemID can answer for the new row.
        emit window->list()->LeftClick(window->list()->ItemID());
    }

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
        main.emplace();
        missedBefore = MissedRoutes().size();
        savedHooks = EstateListHooks::Get();
        CurrentUser.IsAdmin = true;
        CurrentUser.CanPublish = true;
        ScopeList().LoadScopes();
    }
    void cleanup()
    {
        // The window goes first, while the menu, hooks and database it was opened with still
        // exist.
        delete window.data();
        EstateListHooks::Get() = savedHooks;
        // A failed check returns from cleanup at once and skips the resets below; the emplace
        // calls in the next init then destroy and replace what is left.
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u'\n')));
        main.reset();
        messages.reset();
        world.reset();
        // Every button and menu item the window borrowed by name was there.
        QCOMPARE(MissedRoutes().mid(missedBefore), QStringList());
    }

    void commandsFollowTheSelectionAndClosingGivesTheMenuBack()
    {
        addEstate(QStringLiteral("A1"));
        addEstate(QStringLiteral("A2"));
        window = EstateListWindow::ViewEstates(0);
        QCOMPARE(window->windowTitle(), QStringLiteral("Κατάλογος ακινήτων"));
        QCOMPARE(window->list()->ListCount(), 2);
        for (const char* key : {"edit", "del", "history", "execute", "user", "post"})
            QVERIFY2(!button(key)->isEnabled(), key);
        for (const char* key : {"add", "curr", "filter", "text"})
            QVERIFY2(button(key)->isEnabled(), key);
        // The buttons the window dresses once the tool bar has made them.
        const auto picture = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
        QVERIFY(button("curr")->isCheckable());
        QCOMPARE(picture(button("add")->icon()), picture(AppIcon(QStringLiteral("estates"))));
        QCOMPARE(picture(button("post")->icon()), picture(AppIcon(QStringLiteral("publish"))));
        QVERIFY((*main)["mnEstateClient"]->isVisible() && (*main)["mnEstateClient"]->isEnabled());
        QVERIFY(!(*main)["mnEstateEdit"]->isEnabled());
        QVERIFY(!(*main)["mnEstateSync"]->isVisible());   // no workgroup when it opened

        selectRow(0);
        for (const char* key : {"edit", "del", "user"})
            QVERIFY2(button(key)->isEnabled(), key);
        QVERIFY((*main)["mnEstateEdit"]->isEnabled());
        // Empty lambdas are enough, since the test checks command states and does not run the
        // commands. They are set before the second selection so that the window can work out its
        // states with both hooks present.
        EstateListHooks::Get().viewHistory = [](qint32) {};
        EstateListHooks::Get().publishItems = [](const QList<qint32>&, WebTable) {};
        selectRow(1);
        QVERIFY(button("history")->isEnabled());
        QVERIFY(button("post")->isEnabled() && (*main)["mnEstatePost"]->isEnabled());

        window->close();
        // The deletion may wait for the event loop, so this keeps processing events until the
        // QPointer turns null.
        QTRY_VERIFY(!window);
        QVERIFY(!(*main)["mnEstateEdit"]->isEnabled());
        QVERIFY(!(*main)["mnEstateDel"]->isEnabled());
        for (const char* hidden : {"mnEstateSep", "mnEstateClient", "mnEstateHist", "mnEstateUser", "mnEstatePost"})
            QVERIFY2(!(*main)[hidden]->isVisible(), hidden);
    }

    void rightsDecideWhatIsShownAtLoad()
    {
        // Taken away before the window opens, as the test is about the rights in force at load.
        CurrentUser.IsAdmin = false;
        CurrentUser.CanPublish = false;
        addEstate(QStringLiteral("A1"));
        window = EstateListWindow::ViewEstates(0);
        selectRow(0);
        QVERIFY(!button("user")->isVisible());
        QVERIFY(!(*main)["mnEstateUser"]->isVisible());
        QVERIFY(!button("post")->isVisible());
        QVERIFY(!(*main)["mnEstatePost"]->isVisible());
        QVERIFY(!button("post")->isEnabled());
    }

    void aDispositionResetsTheFilterAndNoneKeepsIt()
    {
        addEstate(QStringLiteral("S1"), 1);
        addEstate(QStringLiteral("R1"), 2);
        window = EstateListWindow::ViewEstates(0);
        QCOMPARE(window->list()->ListCount(), 2);
        FilterPanel* filter = window->filter();
        QVERIFY(filter->fltView(1));
        filter->setFltScope(1, true);
        window->list()->Load(0);
        QCOMPARE(window->list()->ListCount(), 1);
        // With a window already open, 0 returns that same window and leaves scope 1 set, so the
        // count stays at 1.
        QCOMPARE(EstateListWindow::ViewEstates(0), window.data());
        QVERIFY(filter->fltScope(1));
        QCOMPARE(window->list()->ListCount(), 1);

        // Scope 2 replaces scope 1 rather than joining it, and view 1 stays on. The call reloads
        // the list itself: S1 goes out and R1 comes in.
        EstateListWindow::ViewEstates(2);
        QVERIFY(!filter->fltScope(1));
        QVERIFY(filter->fltScope(2) && filter->fltView(1));
        QCOMPARE(window->list()->ListCount(), 1);
        QCOMPARE(window->list()->model()->text(0, 0), QStringLiteral("R1"));
    }

    void publishingNeedsAServerAndSendsTheSelectedIds()
    {
        const qint32 a = addEstate(QStringLiteral("A1"));
        const qint32 b = addEstate(QStringLiteral("A2"));
        QList<qint32> sent;
        WebTable table{};
        EstateListHooks::Get().publishItems = [&](const QList<qint32>& ids, WebTable webTable) {
            sent = ids;
            table = webTable;
        };
        window = EstateListWindow::ViewEstates(0);
        settings().WebServer.clear();
        messages->expect(MsgResult::Ok);
        window->WebUpdate();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral(
            "Δεν έχετε ορίσει την διεύθυνση του διακομιστή (server) που θα δημοσιεύονται\n"
            "οι αγγελίες των ακινήτων σας.\n"
            "Για να ορίσετε την διεύθυνση, από το κεντρικό μενού επιλέξτε\n"
            "\"Βοηθήματα -> Επιλογές\".")});
        // With an address but no row selected, the call does not reach the hook and sent stays
        // empty. After selectAll the same call passes both ids, A1 then A2.
        settings().WebServer = QStringLiteral("http://127.0.0.1:1");
        window->WebUpdate();
        QVERIFY(sent.isEmpty());
        view()->selectAll();
        window->WebUpdate();
        QCOMPARE(sent, (QList<qint32>{a, b}));
        QCOMPARE(table, WebTable::Objects);
        settings().WebServer.clear();
    }

    void ownerCommandWithoutOwnerSaysSo()
    {
        addEstate(QStringLiteral("A1"), 1, -1);
        settings().ShowHidden = true;   // an estate without an owner row shows only with the hidden clients
        window = EstateListWindow::ViewEstates(0);
        selectRow(0);
        messages->expect(MsgResult::Ok);
        window->ViewClient();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Το ακίνητο που επιλέξατε δεν περιέχει ιδιοκτήτη.")});
    }

    void filterShowsAtOpenAndTheFirstPressHidesIt()
    {
        addEstate(QStringLiteral("A1"));
        window = EstateListWindow::ViewEstates(0);
        FilterPanel* filter = window->filter();
        QVERIFY(filter->IsVisible());
        // isVisibleTo asks whether the panel would show if the window did, so the answer does not
        // depend on the window being on screen.
        QVERIFY(filter->isVisibleTo(window));
        button("filter")->trigger();
        QVERIFY(!filter->isVisibleTo(window));
        // Qt matches shortcuts against the active window, so the window is activated and the view
        // focused before F3 is sent.
        QApplication::setActiveWindow(window);
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key_F3);
        QVERIFY(filter->isVisibleTo(window));
    }

    void theCountIsRightBeforeNothingFoundIsSaid()
    {
        addEstate(QStringLiteral("A1"));
        window = EstateListWindow::ViewEstates(0);
        QLabel* count = window->findChild<QStatusBar*>(QStringLiteral("sBar"))->findChildren<QLabel*>().first();
        QCOMPARE(count->text(), QStringLiteral("1 ακίνητα"));
        QString countAtMessage;
        // Reads the label at the moment the message appears. A comparison after Load would see
        // just the final text and miss a count still at 1 while the message was up.
        messages->onShow([&](const MsgRequest&) { countAtMessage = count->text(); });
        messages->expect(MsgResult::Ok);
        // The estate counted above is listed under view 1; with view 2 alone nothing matches and
        // the count must fall from 1 to 0.
        window->filter()->setFltView(1, false);
        window->filter()->setFltView(2, true);
        window->list()->Load(0);
        QCOMPARE(messages->lastText(), QStringLiteral("Δεν βρέθηκαν ακίνητα που να ικανοποιούν τις συνθήκες που "
                                                      "ορίσατε στο φίλτρο εμφάνισης."));
        QCOMPARE(countAtMessage, QStringLiteral("0 ακίνητα"));
    }

    void currencyButtonAndStatusBar()
    {
        addEstate(QStringLiteral("A1"));
        dbMain->Execute(QStringLiteral("UPDATE estates SET est_scopeprice=100"));
        window = EstateListWindow::ViewEstates(0);
        auto* model = window->list()->model();
        const int price = window->list()->ColumnOf(QStringLiteral("price"));
        // The button is a toggle: the first press turns the price heading to drachmas, the second
        // back to euros.
        button("curr")->trigger();
        QCOMPARE(model->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Τιμή (Δρχ)"));
        button("curr")->trigger();
        QCOMPARE(model->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Τιμή (€)"));
        const auto labels = window->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* l : labels)
            texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("1 ακίνητα")));
        // The available estates are a filter of their own.
        auto* filtered = window->findChild<QLabel*>(QStringLiteral("sBarPanel2"));
        QVERIFY(filtered->isVisibleTo(window));
        window->filter()->Clear();
        window->list()->Load(0);
        QVERIFY(!filtered->isVisibleTo(window));
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(tst_EstateListWindow)
#include "tst_estatelistwindow.moc"
