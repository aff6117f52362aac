/*
 * Opens the two finder windows over a fresh database and checks what they list, print and allow:
 * estates that suit a stored request, and requests that suit a stored estate. A test stores rows
 * with addEstate and addRequest, opens a finder by ViewByRequest or ViewByEstate, then reads its
 * list, status text and actions. Both helpers use the owner and client that init stores first.
 * Windows given to track are closed by cleanup; the tests about closing hold their own pointer.
 * Answers to modal editors and message boxes must be queued before the call that opens them.
 */
#include "RequestFixture.h"
#include "core/DbEvents.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "estates/EstateList.h"
#include "estates/EstateListHooks.h"
#include "filter/FilterPanel.h"
#include "platform/desktop/WindowRegistry.h"
#include "requests/FindEstatesWindow.h"
#include "requests/FindRequestsWindow.h"
#include "parties/ClientEditor.h"
#include "parties/Client.h"
#include "requests/InstallRequestEditor.h"
#include "requests/Request.h"
#include "requests/RequestEditor.h"
#include "requests/RequestListWindow.h"
#include "requests/RequestList.h"
#include "support/DialogDriver.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QTreeView>

// Places: 1 Ελλάδα › 5 Αττική › 12 Αθήνα › 40 Κολωνάκι, 13 Πειραιάς. Types 2-4 under category 1,
// 6-7 under 5. Dispositions 1 sale, 2 rent.

struct EstateSpec
{
    // The defaults suit a default RequestSpec (disposition 1, type 3, place 40), so a test spells
    // out only the fields it is about. A done value other than 0 keeps the estate out of the
    // finder.
    QString code;
    qint32 scope = 1, type = 3, loc = 40;
    float sm = 100;
    double price = 1000;
    int done = 0;
};

// A 0 in a type or place slot means an empty slot, and a 0 in from, to or price means no bound.
// addRequest reads entries 0 to 2 of both lists, so a test that gives its own must give three.
struct RequestSpec
{
    QString code;
    qint32 scope = 1;
    QList<qint32> types{3, 0, 0}, locs{40, 0, 0};
    double from = 0, to = 0, price = 0;
    int done = 0;
};

class tst_Finders : public QObject
{
    Q_OBJECT

    std::optional<RequestWorld> world;
    std::optional<ScriptedMessages> messages;
    // The owner of the estates and the client behind the requests. They are two different people,
    // so a printed box or an opened editor shows which of them the finder took.
    qint32 owner = 0, client = 0;
    // A finder is deleted after it closes, which turns its entry here to null; cleanup can
    // therefore skip windows that are already gone.
    QList<QPointer<QWidget>> opened;

    static qint32 addClient(const QString& last, const QString& first, const QString& phone)
    {
        const qint32 id = RequestWorld::addClient(last);
        // Flags as the client editor stores them: an estate's save reads them as numbers.
        dbMain->Execute(u"UPDATE clients SET cl_firstname=?, cl_phone1=?, isseller=0, isbuyer=0, islessor=0, "
                        "islessee=0, isfinal=0 WHERE cl_id=?"_qs,
                        {first, phone, id});
        return id;
    }
    // Stores through Estate::Save, and the ID it leaves in the record is what the finders are
    // opened with.
    qint32 addEstate(const EstateSpec& s)
    {
        Estate e;
        e.Code = s.code;
        e.OwnerID = owner;
        e.ScopeID = s.scope;
        e.typeID = s.type;
        e.LocID = s.loc;
        e.SM = s.sm;
        e.Price = s.price;
        e.IsDone = s.done;
        e.Address = u"Σόλωνος 10"_qs;
        e.Save();
        return e.ID;
    }
    // Writes the row by SQL instead of Request::Save, with the entry date fixed as the text
    // 05/03/2024; findersReadTheStoredDates counts on that date.
    qint32 addRequest(const RequestSpec& s)
    {
        dbMain->Execute(u"INSERT INTO requests (req_uid, user_id, client_id, req_code, req_scope, req_fromsm, req_tosm, "
                        "req_price, req_done, req_indate, req_type1, req_type2, req_type3, req_location1, "
                        "req_location2, req_location3) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, '05/03/2024', ?, ?, ?, ?, ?, ?)"_qs,
                        {NewUID(), client, s.code, s.scope, s.from, s.to, s.price, s.done, s.types[0], s.types[1],
                         s.types[2], s.locs[0], s.locs[1], s.locs[2]});
        return qint32(dbMain->LastInsertId());
    }
    // Hands back the pointer it was given, with its type, so it can wrap the new expression
    // directly.
    template <class W>
    W* track(W* w)
    {
        opened << w;
        return w;
    }
    // Takes column 0 and sorts it, so the tests compare which rows are listed and not their order.
    // Expected lists must be in text order: E100 comes before E50.
    static QStringList codes(QTreeView* view)
    {
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, 0).data().toString();
        out.sort();
        return out;
    }
    static QString status(QWidget* w) { return w->findChild<QStatusBar*>(u"sBar"_qs)->findChild<QLabel*>()->text(); }
    static bool enabled(QWidget* w, const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(); }

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
        settings().PhotosFolder = world->catalogues.folder.file(u"PHOTOS/"_qs);
        CurrentUser.IsAdmin = true;
        owner = addClient(u"Ιδιοκτήτης"_qs, u"Νίκος"_qs, u"210 1234567"_qs);
        client = addClient(u"Παπαδόπουλος"_qs, u"Γιάννης"_qs, u"210 7654321"_qs);
    }
    void cleanup()
    {
        // The windows close first, while the scripted messages and the database are still there;
        // then these two go in the reverse of the order in which init built them.
        for (const QPointer<QWidget>& w : std::as_const(opened))
            if (w)
                w->close();
        opened.clear();
        messages.reset();
        world.reset();
    }

    void estatesThatSuitARequest()
    {
        // This one and E100 are the two that fit. Each row below them misses the request in one
        // respect only.
        addEstate({u"E50"_qs, 1, 3, 40, 50, 900});
        addEstate({u"E100"_qs, 1, 3, 12, 100, 1000});
        addEstate({u"E130"_qs, 1, 3, 40, 130, 1000});   // larger than the largest area
        addEstate({u"DEAR"_qs, 1, 3, 40, 100, 1100});   // above the price
        addEstate({u"TYPE"_qs, 1, 4, 40, 100, 900});    // another type
        addEstate({u"PIR"_qs, 1, 3, 13, 100, 900});     // another place
        addEstate({u"RENT"_qs, 2, 3, 40, 100, 900});    // another disposition
        addEstate({u"DONE"_qs, 1, 3, 40, 100, 900, 1}); // completed
        // Place 12 contains 40 but not 13, so E50 is in and PIR is out. The limits themselves
        // still count: E100 costs exactly 1000. The lower area of 80 does not exclude E50, whose
        // area is 50.
        const qint32 req = addRequest({u"R1"_qs, 1, {3, 0, 0}, {12, 0, 0}, 80, 120, 1000});

        auto* w = track(new FindEstatesWindow);
        w->ViewByRequest(req);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), u"Εύρεση ακινήτων βάση ζήτησης (Αρ. μητρώου ζήτησης: R1)"_qs);
        QCOMPARE(codes(w->listView()), (QStringList{u"E100"_qs, u"E50"_qs}));
        QCOMPARE(status(w), u"2 ακίνητα"_qs);
        QVERIFY(!w->filter()->IsVisible() && w->filter()->isHidden());
        // Slot 0 ticks its type and place; the empty slots tick nothing.
        QCOMPARE(w->filter()->SelectedTypes(), qint16(1));
        QCOMPARE(w->filter()->SelectedLocs(), qint16(1));
        QVERIFY(w->filter()->fltType(3) && !w->filter()->fltType(2));
        QCOMPARE(w->filter()->fltSMFrom(), 0.0f);   // smaller estates are listed too
        QCOMPARE(w->filter()->fltSMTo(), 120.0f);
        QCOMPARE(w->filter()->fltPrice(), 1000.0);
        // The commands on a record wait for a selected row; currency and print work on the whole
        // list and are on from the start.
        QVERIFY(!enabled(w, "edit") && !enabled(w, "client") && !enabled(w, "mnEstateOpen") && !enabled(w, "mnOwnerOpen"));
        QVERIFY(enabled(w, "curr") && enabled(w, "print"));
    }

    void aRequestWithoutBoundsOrRowListsEveryAvailableEstate()
    {
        addEstate({u"A"_qs, 1, 3, 40, 50, 900});
        addEstate({u"B"_qs, 2, 6, 13, 5000, 1e6});
        // Done is 2 here and 1 in the test above; both keep the estate off the list.
        addEstate({u"C"_qs, 1, 3, 40, 50, 900, 2});
        // Disposition 0 with empty slots and no bounds restricts nothing, so B is listed too,
        // although it has another disposition, type and place and an area of 5000.
        const qint32 open = addRequest({u"R0"_qs, 0, {0, 0, 0}, {0, 0, 0}});
        auto* w = track(new FindEstatesWindow);
        w->ViewByRequest(open);
        QCOMPARE(codes(w->listView()), (QStringList{u"A"_qs, u"B"_qs}));
        auto* gone = track(new FindEstatesWindow);
        // No request has this ID. The window still opens, with an empty code in its title, and
        // behaves like a request without bounds.
        gone->ViewByRequest(9999);
        QCOMPARE(gone->windowTitle(), u"Εύρεση ακινήτων βάση ζήτησης (Αρ. μητρώου ζήτησης: )"_qs);
        QCOMPARE(codes(gone->listView()), (QStringList{u"A"_qs, u"B"_qs}));
        // Two windows, each with its own request and list.
        QVERIFY(w != gone && w->list() != gone->list());
    }

    void anEstateSavedOutOfTheRequestLeavesTheList()
    {
        const qint32 keep = addEstate({u"K"_qs});
        const qint32 moved = addEstate({u"M"_qs});
        auto* w = track(new FindEstatesWindow);
        // The upper area is 120 and both estates have 100, so both are listed at first.
        w->ViewByRequest(addRequest({u"R"_qs, 1, {3, 0, 0}, {40, 0, 0}, 0, 120}));
        QCOMPARE(status(w), u"2 ακίνητα"_qs);
        w->listView()->setCurrentIndex(w->listView()->model()->index(0, 0));
        w->list()->LeftClick(w->list()->ItemID());
        QVERIFY(enabled(w, "edit") && enabled(w, "client") && enabled(w, "mnEstateOpen"));
        Estate e;
        QVERIFY(e.Load(moved));
        e.SM = 150;
        // An area of 150 is over the request's 120. Nothing reopens or refreshes the window here:
        // the save alone must take M off its list and correct the count.
        e.Save();
        QCOMPARE(codes(w->listView()), QStringList{u"K"_qs});
        QCOMPARE(status(w), u"1 ακίνητα"_qs);
        Q_UNUSED(keep);
    }

    void theEditCommandsOpenTheSelectedRecord()
    {
        const qint32 est = addEstate({u"K"_qs});
        const qint32 req = addRequest({u"R"_qs});
        QList<qint32> estates, requests, clients;
        // Each editor opens modally on its record and is closed unchanged.
        DialogDriver driver;
        // The handlers are queued in the order in which the editors will open: estate, its owner,
        // request, its client. A dialog out of turn would not match the handler at the head of the
        // queue.
        driver.then<EstateEditor>([&](EstateEditor* d) {
            estates << d->record()->ID;
            d->reject();
        });
        driver.then<ClientEditor>([&](ClientEditor* d) {
            clients << d->record()->ID;
            d->reject();
        });
        driver.then<RequestEditor>([&](RequestEditor* d) {
            requests << d->request()->ID;
            d->reject();
        });
        driver.then<ClientEditor>([&](ClientEditor* d) {
            clients << d->record()->ID;
            d->reject();
        });
        auto* fe = track(new FindEstatesWindow);
        fe->ViewByRequest(req);
        fe->list()->DblClick(fe->list()->ItemID());   // no row selected yet: nothing opens
        fe->listView()->setCurrentIndex(fe->listView()->model()->index(0, 0));
        fe->list()->DblClick(fe->list()->ItemID());
        fe->ViewClient();
        auto* fr = track(new FindRequestsWindow);
        fr->ViewByEstate(est);
        fr->listView()->setCurrentIndex(fr->listView()->model()->index(0, 0));
        fr->EditRequest(fr->list()->ItemID());
        fr->ViewClient();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(estates, (QList<qint32>{est}));
        QCOMPARE(requests, (QList<qint32>{req}));
        // The order matters: the estate finder leads to the owner, the request finder to the
        // client who asked.
        QCOMPARE(clients, (QList<qint32>{owner, client}));
    }

    void requestsThatSuitAnEstate()
    {
        const qint32 est = addEstate({u"E1"_qs, 1, 3, 40, 100, 1000});
        // The type sits in the second slot and the place in the third, so a match in whichever
        // slot must count. The area of 100 lies between 80 and 120, and the price of 1000 is
        // within 1200.
        addRequest({u"FITS"_qs, 1, {0, 3, 0}, {0, 0, 40}, 80, 120, 1200});
        addRequest({u"OPEN"_qs, 1, {3, 0, 0}, {40, 0, 0}});          // no bounds at all
        addRequest({u"DONE"_qs, 1, {3, 0, 0}, {40, 0, 0}, 0, 0, 0, 1});
        // A request's price is the most the client will pay: 900 does not reach the estate's 1000.
        // The price of 0 in OPEN sets no such limit.
        addRequest({u"POOR"_qs, 1, {3, 0, 0}, {40, 0, 0}, 0, 0, 900}); // cannot afford it
        addRequest({u"BIG"_qs, 1, {3, 0, 0}, {40, 0, 0}, 120, 200});   // wants a larger one
        addRequest({u"SMALL"_qs, 1, {3, 0, 0}, {40, 0, 0}, 0, 90});    // wants a smaller one
        addRequest({u"RENT"_qs, 2, {3, 0, 0}, {40, 0, 0}});
        addRequest({u"TYPE"_qs, 1, {4, 0, 0}, {40, 0, 0}});
        addRequest({u"PIR"_qs, 1, {3, 0, 0}, {13, 0, 0}});

        auto* w = track(new FindRequestsWindow);
        w->ViewByEstate(est);
        QCOMPARE(w->windowTitle(), u"Εύρεση ζητήσεων βάση ακινήτου (Αρ. μητρώου ακινήτου: E1)"_qs);
        QCOMPARE(codes(w->listView()), (QStringList{u"FITS"_qs, u"OPEN"_qs}));
        QCOMPARE(status(w), u"2 ζητήσεις "_qs);
        QVERIFY(w->filter()->isHidden());
        QVERIFY(!enabled(w, "edit") && !enabled(w, "client") && !enabled(w, "mnReqOpen") && !enabled(w, "mnClientOpen"));

        // A request edited out of the estate's reach leaves the list.
        dbMain->Execute(u"UPDATE requests SET req_price=500 WHERE req_code='FITS'"_qs);
        const qint32 fits = qint32(dbMain->Scalar(u"SELECT req_id FROM requests WHERE req_code='FITS'"_qs).toInt());
        // The SQL update above tells no window, so the change is announced by hand. At 500 the
        // request no longer reaches the estate's price of 1000, and FITS drops out.
        NotifyChange(ObjectKind::Request, fits, ChangeAction::Changed);
        QCOMPARE(codes(w->listView()), QStringList{u"OPEN"_qs});
        QCOMPARE(status(w), u"1 ζητήσεις "_qs);
    }

    // Over 50 rows the list's progress window lets events in while the rows are read: a close that
    // arrives then waits for the load (it freed the list under it), and the window goes right after.
    // Each finder closes by Esc or Ctrl+F4 from its list or its search field, not only by its frame.
    void theKeysCloseAFinder_data()
    {
        QTest::addColumn<bool>("estates");
        QTest::addColumn<QString>("keys");
        // The object name of the widget that gets the key: the list itself or the search field.
        QTest::addColumn<QString>("from");
        QTest::newRow("estates, Esc in the list") << true << u"Esc"_qs << u"List"_qs;
        QTest::newRow("estates, Esc in the field") << true << u"Esc"_qs << u"txtCode"_qs;
        QTest::newRow("estates, Ctrl+F4") << true << u"Ctrl+F4"_qs << u"List"_qs;
        QTest::newRow("requests, Esc in the list") << false << u"Esc"_qs << u"List"_qs;
    }
    void theKeysCloseAFinder()
    {
        QFETCH(bool, estates);
        QFETCH(QString, keys);
        QFETCH(QString, from);
        const qint32 est = addEstate({u"E"_qs}), req = addRequest({u"R"_qs});
        // Not given to track: the key press must close the window, and this pointer turns null
        // once it has been deleted.
        QPointer<QWidget> window;
        if (estates) {
            auto* w = new FindEstatesWindow;
            w->ViewByRequest(req);
            window = w;
        } else {
            auto* w = new FindRequestsWindow;
            w->ViewByEstate(est);
            window = w;
        }
        auto* target = window->findChild<QWidget*>(from);
        QVERIFY(target);
        const QKeySequence sequence(keys);
        // keyClick wants the key and its modifiers apart, so Ctrl+F4 is split into F4 and Control;
        // Esc has no modifiers.
        QTest::keyClick(target, Qt::Key(sequence[0].key()), sequence[0].keyboardModifiers());
        // The deletion happens later, from the event loop, so the check has to wait for it instead
        // of looking once.
        QTRY_VERIFY(!window);
    }

    void closingAFinderWhileItLoads_data()
    {
        QTest::addColumn<bool>("estates");
        QTest::newRow("estates that suit a request") << true;
        QTest::newRow("requests that suit an estate") << false;
    }
    void closingAFinderWhileItLoads()
    {
        QFETCH(bool, estates);
        qint32 est = 0, req = 0;
        // Sixty rows go to the side that will be listed, enough to bring up the progress window;
        // the other side gets the single record to search by.
        for (int i = 0; i < 60; ++i) {
            if (estates)
                addEstate({u"E%1"_qs.arg(i)});
            else
                addRequest({u"R%1"_qs.arg(i)});
        }
        if (estates)
            req = addRequest({u"R"_qs});
        else
            est = addEstate({u"E"_qs});
        QPointer<QWidget> window;
        if (estates)
            window = new FindEstatesWindow;
        else
            window = new FindRequestsWindow;
        // The timer fires as soon as events are handled, which first happens inside the load
        // below. It must be set before that call, because the call returns only when the load is
        // over.
        QTimer::singleShot(0, window, [window] { window->close(); });
        if (auto* w = qobject_cast<FindEstatesWindow*>(window))
            w->ViewByRequest(req);
        else
            qobject_cast<FindRequestsWindow*>(window)->ViewByEstate(est);
        // The close has arrived by now, yet the window must still be there with all 60 rows read.
        // Only the wait below lets it go.
        QVERIFY(window);
        QCOMPARE(window->findChild<QTreeView*>(u"List"_qs)->model()->rowCount(), 60);
        QTRY_VERIFY(!window);
    }

    void findersReadTheStoredDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C.UTF-8") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    }
    void findersReadTheStoredDates()
    {
        QFETCH(QLocale, locale);
        const QLocale before;
        QLocale::setDefault(locale);
        // The default locale belongs to the whole process. The guard puts it back even when a
        // failed check leaves the test early.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const qint32 est = addEstate({u"E1"_qs});
        // Both 03 and 05 could be a day or a month, so a reader that swapped them would still get
        // a valid date. The estate's date is the reverse of the request's, and the exact texts
        // below would show a swap in either.
        dbMain->Execute(u"UPDATE estates SET est_indate='03/05/2024' WHERE est_id=?"_qs, {est});
        const qint32 req = addRequest({u"R1"_qs});   // entered 05/03/2024
        // Finds the column by its heading and reads the first row. Without such a column it
        // returns an empty string, which fails the comparison.
        const auto dateCell = [](QTreeView* view) {
            const auto* model = view->model();
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == u"Ημ. καταχώρησης"_qs)
                    return model->index(0, c).data().toString();
            return QString();
        };
        auto* estates = track(new FindEstatesWindow);
        estates->ViewByRequest(req);
        // The leading blank is part of the cell's text.
        QCOMPARE(dateCell(estates->listView()), u" 03-05-24"_qs);
        auto* requests = track(new FindRequestsWindow);
        requests->ViewByEstate(est);
        QCOMPARE(dateCell(requests->listView()), u" 05-03-24"_qs);
    }

    void anEmptyMatchSaysSo()
    {
        const qint32 est = addEstate({u"E1"_qs});
        addRequest({u"RENT"_qs, 2});
        // Must be queued before the window opens, since the message comes up during ViewByEstate.
        // The only request is for disposition 2 while the estate has 1, so nothing matches.
        messages->expect(MsgResult::Ok);
        auto* w = track(new FindRequestsWindow);
        w->ViewByEstate(est);
        QCOMPARE(status(w), u"0 ζητήσεις "_qs);
        QCOMPARE(messages->lastText(),
                 u"Δεν βρέθηκαν ζητήσεις που να ικανοποιούν τις συνθήκες που ορίσατε στο φίλτρο εμφάνισης."_qs);
    }

    void theCurrencyButtonSwitchesThePrices()
    {
        // Six euro at the fixed rate of 340.75 drachmas make 2044.5, which the list shows without
        // decimals as 2.044.
        const qint32 req = addRequest({u"R"_qs, 1, {3, 0, 0}, {40, 0, 0}, 0, 0, 6});
        addEstate({u"E"_qs, 1, 3, 40, 100, 6});
        auto* fe = track(new FindEstatesWindow);
        fe->ViewByRequest(req);
        auto* fr = track(new FindRequestsWindow);
        fr->ViewByEstate(fe->list()->ItemID(1));
        for (FinderWindow* w : std::initializer_list<FinderWindow*>{fe, fr}) {
            QAbstractItemModel* m = w->listView()->model();
            // The price column is found by the start of its heading, which stays the same when the
            // currency part changes; its number then holds for both currencies.
            int price = 0;
            while (!m->headerData(price, Qt::Horizontal).toString().startsWith(u"Τιμή"_qs))
                ++price;
            QCOMPARE(m->index(0, price).data().toString(), u"6,00"_qs);
            QAction* curr = w->findChild<QAction*>(u"curr"_qs);
            curr->trigger();
            QCOMPARE(m->headerData(price, Qt::Horizontal).toString(), u"Τιμή (Δρχ)"_qs);
            QCOMPARE(m->index(0, price).data().toString(), u"2.044"_qs);
            curr->trigger();
            QCOMPARE(m->index(0, price).data().toString(), u"6,00"_qs);
        }
    }

    void areaText_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << 80.0f << 120.0f << u"από 80 έως 120"_qs;
        // The blank belongs to the lower part, so it stays when no upper part follows. The printed
        // request box below expects it as well.
        QTest::newRow("lower only keeps its blank") << 80.0f << 0.0f << u"από 80 "_qs;
        QTest::newRow("upper only") << 0.0f << 120.0f << u"έως 120"_qs;
        QTest::newRow("none") << 0.0f << 0.0f << QString();
        // Decimals use a comma and appear only when needed: 80.5 gives 80,5 while 80 stays 80.
        QTest::newRow("decimal") << 80.5f << 0.0f << u"από 80,5 "_qs;
    }
    void areaText()
    {
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(QString, text);
        QCOMPARE(FindEstatesWindow::AreaText(from, to), text);
    }

    void printedBoxes()
    {
        QString data, title;
        // Printing ends here instead of in a preview. Each print overwrites both strings, so the
        // checks after a trigger see that print alone.
        PreviewCapture::Get().document = [&](const QString& d, const QString& t, int, bool) {
            data = d;
            title = t;
        };
        // The brackets in the code show that the box escapes it, as R&lt;1&gt;. An area from 80
        // with no upper limit gives the text with the trailing blank.
        const qint32 req = addRequest({u"R<1>"_qs, 1, {3, 0, 0}, {40, 0, 0}, 80, 0, 1200});
        // It suits the request above (100.5 is over 80, and 1000 is within 1200), so each finder
        // has a row to print. The half checks the decimal comma in the box.
        const qint32 est = addEstate({u"E1"_qs, 1, 3, 40, 100.5, 1000});
        auto* fe = track(new FindEstatesWindow);
        fe->ViewByRequest(req);
        fe->list()->SetShowEuro(false);   // the box shows euro whatever the list shows
        const QString requestBox =
            u"<div align='center' class='textb'>ΣΤΟΙΧΕΙΑ ΖΗΤΗΣΗΣ</div>"
            "<table width='100%' border='1' cellspacing='0' cellpadding='5'>"
            "<tr><td width='90' class='textb'>Αρ. Μητρώου</td><td class='text'>R&lt;1&gt;</td></tr>"
            "<tr><td class='textb'>Ενδιαφερόμενος</td><td class='text'>Παπαδόπουλος Γιάννης</td></tr>"
            "<tr><td class='textb'>Τηλέφωνα</td><td class='text'>210 7654321</td></tr>"
            "<tr><td class='textb'>Διάθεση</td><td class='text'>Πώληση</td></tr>"
            "<tr><td class='textb'>Τ.μ.</td><td class='text'>από 80 </td></tr>"
            "<tr><td class='textb'>Τιμή</td><td class='text'>1.200,00</td></tr>"
            "</table><br><div align='center' class='textb'>ΛΙΣΤΑ ΑΚΙΝΗΤΩΝ</div><br>"_qs;
        QCOMPARE(fe->PrintHead(), requestBox);
        fe->findChild<QAction*>(u"print"_qs)->trigger();
        QCOMPARE(title, u"ΛΙΣΤΑ ΑΚΙΝΗΤΩΝ ΖΗΤΗΣΗΣ"_qs);
        // The list's table must follow the box directly, with nothing between them.
        QVERIFY(data.startsWith(requestBox + u"<table width='100%'  border='0'"_qs));
        QVERIFY(data.contains(u"E1"_qs));

        auto* fr = track(new FindRequestsWindow);
        fr->ViewByEstate(est);
        // The paths of type and place are taken from the catalogues, so the expected text follows
        // the fixture's data; the rest is compared letter by letter.
        const QString estateBox =
            u"<div align='center' class='textb'>ΣΤΟΙΧΕΙΑ ΑΚΙΝΗΤΟΥ</div>"
            "<table width='100%' border='1' cellspacing='0' cellpadding='5'>"
            "<tr><td width='90' class='textb'>Αρ. Μητρώου</td><td class='text'>E1</td></tr>"
            "<tr><td class='textb'>Ιδιωκτήτης</td><td class='text'>Ιδιοκτήτης Νίκος</td></tr>"
            "<tr><td class='textb'>Τηλέφωνα</td><td class='text'>210 1234567</td></tr>"
            "<tr><td class='textb'>Διάθεση</td><td class='text'>Πώληση</td></tr>"
            "<tr><td class='textb'>Είδος</td><td class='text'>"_qs +
            TypeList().FullPath(3, u"GR"_qs).toHtmlEscaped() +
            u"</td></tr>"
            "<tr><td class='textb'>Διεύθυνση</td><td class='text'>Σόλωνος 10</td></tr>"
            "<tr><td class='textb'>Περιοχή</td><td class='text'>"_qs +
            LocList().FullPath(40, u"GR"_qs) +
            u"</td></tr>"
            "<tr><td class='textb'>Τ.μ.</td><td class='text'>100,5</td></tr>"
            "<tr><td class='textb'>Τιμή</td><td class='text'>1.000,00</td></tr>"
            "</table><br><div align='center' class='textb'>ΖΗΤΗΣΕΙΣ ΠΟΥ ΤΑΙΡΙΑΖΟΥΝ ΣΤΟ ΑΚΙΝΗΤΟ</div><br>"_qs;
        QCOMPARE(fr->PrintHead(), estateBox);
        fr->findChild<QAction*>(u"print"_qs)->trigger();
        QCOMPARE(title, u"ΛΙΣΤΑ ΖΗΤΗΣΕΩΝ ΑΚΙΝΗΤΟΥ"_qs);
        QVERIFY(data.startsWith(estateBox));
        QVERIFY(data.contains(u"R&lt;1&gt;"_qs) || data.contains(u"R<1>"_qs));
    }

    void anOwnerTheUserMayNotSeeStaysOffTheBox()
    {
        // The owner now belongs to user 2 and the current user lacks VIEW_CLIENTS, so neither the
        // name nor the phone may be printed.
        dbMain->Execute(u"UPDATE clients SET user_id=2 WHERE cl_id=?"_qs, {owner});
        CurrentUser.VIEW_CLIENTS = false;
        messages->expect(MsgResult::Ok);   // no request suits it
        auto* fr = track(new FindRequestsWindow);
        fr->ViewByEstate(addEstate({u"E1"_qs}));
        QVERIFY(!fr->PrintHead().contains(u"Ιδιοκτήτης Νίκος"_qs));
        QVERIFY(!fr->PrintHead().contains(u"210 1234567"_qs));
    }

    void theListsOpenTheFindersThroughTheirLinks()
    {
        // The hooks are shared by the whole program and InstallRequestEditor may change them, so a
        // copy is kept and put back at the end.
        const EstateListHooks saved = EstateListHooks::Get();
        InstallRequestEditor();
        const qint32 est = addEstate({u"E1"_qs});
        const qint32 req = addRequest({u"R1"_qs});
        // Calls the link just as a caller on the estate side would, without opening an estate
        // list.
        EstateListHooks::Get().findRequests(est);
        // The request list is in the finders' own folder and opens them itself.
        RequestListWindow* requests = track(RequestListWindow::ViewRequests(0));
        // Moves the list to R1 first, because ExecuteRequest takes no ID and works on the current
        // row.
        requests->list()->Find(u"R1"_qs);
        QCOMPARE(requests->list()->ItemID(), req);
        requests->ExecuteRequest();
        requests->ExecuteRequest();
        int estates = 0;
        // The test holds no pointers to these finders, since the links opened them. They are
        // picked out of the registry by name, counted, and handed to track so that cleanup closes
        // them.
        for (QWidget* w : WindowRegistry::Windows()) {
            if (w->objectName() == u"frmFind_Estates"_qs)
                ++estates;
            if (w->objectName().startsWith(u"frmFind_"_qs))
                track(w);
        }
        QCOMPARE(estates, 2);   // every call opens another window
        QVERIFY(WindowRegistry::Find(u"frmFind_Requests"_qs));
        EstateListHooks::Get() = saved;
    }
};

QTEST_MAIN(tst_Finders)
#include "tst_finders.moc"
