/*
 * Checks the list of viewings against a real view and a database made anew for each test. Entries
 * go in through the world fixture, a list is initialized for either a client or an estate, and the
 * model's texts are then compared with what was stored. The two modes differ in columns, in order
 * and in what is masked. Later tests drive header clicks, saved and deleted entries, deletion with
 * its question, and the keyboard and mouse signals a host listens to. Initialize must come before
 * LoadHistory, and answers to message boxes must be queued before the call that shows them.
 */
#include "HistoryFixture.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/DbEvents.h"
#include "core/Settings.h"
#include "diary/History.h"
#include "diary/HistoryList.h"
#include "support/ScriptedMessages.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

// Qt Test runs init and cleanup around each test function and around each row of a data-driven
// one, so no test sees entries left by another.
class tst_HistoryList : public QObject
{
    Q_OBJECT

    std::optional<HistoryWorld> world;
    // Held as optional, like the world, so that init can build a new one and cleanup can destroy
    // it at a chosen moment instead of with the test object.
    std::optional<ScriptedMessages> messages;

    // Reads one column from top to bottom in the order the model holds the rows. The column is
    // found by its key, so the checks do not depend on its position, which differs between the
    // client and the estate mode.
    static QStringList column(const HistoryList& list, const QString& key)
    {
        QStringList out;
        for (int r = 0; r < list.ListCount(); ++r)
            out << list.model()->text(r, list.model()->columnOf(key));
        return out;
    }
    // Replaces the selection with the given rows, counted from zero. Select without Clear adds
    // each row to the ones before it, and the last row given also becomes the current one.
    static void select(const HistoryList& list, QList<int> rows)
    {
        auto* sel = list.view()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->setCurrentIndex(list.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    // The scopes are loaded after the world exists, and the scripted messages are in place before
    // a test can cause a question.
    void init()
    {
        world.emplace();
        messages.emplace();
        ScopeList().LoadScopes();
    }
    // Takes down in the reverse order of init: the catalogue is emptied while the world is still
    // there, and the world goes last.
    void cleanup()
    {
        ScopeList().Clear();
        messages.reset();
        world.reset();
    }

    // Day and month are padded, the year is cut to two digits and the seconds are dropped:
    // 5/3/2007 with 17:30:12 gives 05/03/07 - 17:30. The ISO date and the Greek afternoon time
    // 5:30 μμ give the same text. A date that cannot be read is shown as it stands, and an empty
    // time still leaves the separator.
    void rowTextReadsEveryStoredForm()
    {
        QCOMPARE(HistoryList::RowText(QStringLiteral("5/3/2007"), QStringLiteral("17:30:12")), QStringLiteral("05/03/07 - 17:30"));
        QCOMPARE(HistoryList::RowText(QStringLiteral("2007-03-05"), QStringLiteral("5:30 μμ")), QStringLiteral("05/03/07 - 17:30"));
        QCOMPARE(HistoryList::RowText(QStringLiteral("χθες"), QString()), QStringLiteral("χθες - "));
    }

    // The list is given a client and no estate, so each row describes the estate seen and its
    // owner.
    void clientModeListsTheEstatesSeenInQueryOrder()
    {
        const qint32 owner = world->addClient(QStringLiteral("Ιδιοκτήτης"), QStringLiteral("Α"), QStringLiteral("210"),
                                              1, QStringLiteral("69"));
        const qint32 client = world->addClient(QStringLiteral("Αγοραστής"));
        const qint32 sale = world->addEstate(QStringLiteral("Κ1"), 1, owner, 1, 120.5);
        // An estate without scope, area or owner: its row must show empty cells, not zeros.
        const qint32 bare = world->addEstate(QStringLiteral("Κ2"), 0);
        world->addEntry(sale, client, QStringLiteral("05/03/24"), QStringLiteral("17:30:00"));
        world->addEntry(bare, client, QStringLiteral("01/04/24"), QStringLiteral("09:00:00"));
        world->addEntry(sale, client, QStringLiteral("01/04/24"), QStringLiteral("08:00:00"));
        // A viewing by somebody else, which must not appear in this client's list.
        world->addEntry(sale, world->addClient(QStringLiteral("Άλλος")), QStringLiteral("01/01/24"), QStringLiteral("08:00:00"));
        world->addEntry(9999, client, QStringLiteral("02/04/24"), QStringLiteral("08:00:00"));   // an estate gone
        QTreeView view;
        HistoryList list;
        // Set before Initialize and LoadHistory, so that the rows stay as the query returns them.
        list.Sorted = false;
        QSignalSpy changed(&list, &HistoryList::Changed);
        list.Initialize(&view, client, 0);
        // Initialize announces itself once before any history is loaded, and LoadHistory adds the
        // second signal below.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.model()->columnCount(), 8);
        QCOMPARE(list.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Α.Μ. ακινήτου"));
        QCOMPARE(view.header()->sectionSize(7), twips(1700));
        list.LoadHistory();
        QCOMPARE(changed.count(), 2);
        // The query order follows the stored text and then the time: 05/03/24 comes last although
        // 5 March is before 1 April, because its text begins with 05.
        QCOMPARE(column(list, QStringLiteral("date")),
                 (QStringList{QStringLiteral("01/04/24 - 08:00"), QStringLiteral("01/04/24 - 09:00"),
                              QStringLiteral("02/04/24 - 08:00"), QStringLiteral("05/03/24 - 17:30")}));
        // The entry whose estate is gone keeps its row, with an empty code in the third place.
        QCOMPARE(column(list, QStringLiteral("code")),
                 (QStringList{QStringLiteral("Κ1"), QStringLiteral("Κ2"), QString(), QStringLiteral("Κ1")}));
        QCOMPARE(column(list, QStringLiteral("scope")).at(0), ScopeList().List(QStringLiteral("ID1"))->ScopeName());
        QCOMPARE(column(list, QStringLiteral("scope")).at(1), QString());
        QCOMPARE(column(list, QStringLiteral("sm")).at(0), QStringLiteral("120,5"));
        QCOMPARE(column(list, QStringLiteral("sm")).at(1), QString());
        QCOMPARE(column(list, QStringLiteral("owner")).at(0), QStringLiteral("Ιδιοκτήτης Α"));
        // The owner's two numbers are joined by a comma and a space.
        QCOMPARE(column(list, QStringLiteral("phones")).at(0), QStringLiteral("210, 69"));
        QCOMPARE(column(list, QStringLiteral("owner")).at(1), QString());
    }

    // Each row crosses the right to see clients with whose client the owner is. User 1 stands for
    // the current user, as the own client row shows.
    void ownersOfOtherUsersMasked_data()
    {
        QTest::addColumn<bool>("viewClients");
        QTest::addColumn<int>("ownerUser");   // 0: no owner
        QTest::addColumn<bool>("masked");
        QTest::newRow("right, other user") << true << 2 << false;
        QTest::newRow("right, no owner") << true << 0 << false;
        QTest::newRow("own client") << false << 1 << false;
        QTest::newRow("other user's client") << false << 2 << true;
        // Without the right, a missing owner is masked as well, so the mask does not tell whether
        // the estate has one.
        QTest::newRow("no owner") << false << 0 << true;
    }
    // Runs the same estate through both modes: the client's list may mask the owner, while the
    // estate's list shows the visitor in the clear.
    void ownersOfOtherUsersMasked()
    {
        QFETCH(bool, viewClients);
        QFETCH(int, ownerUser);
        QFETCH(bool, masked);
        CurrentUser.VIEW_CLIENTS = viewClients;
        // With ownerUser 0 no client is created and the estate gets owner id 0.
        const qint32 owner = ownerUser ? world->addClient(QStringLiteral("Ιδιοκτήτης"), {}, QStringLiteral("210"), ownerUser) : 0;
        // This client belongs to user 2, so the estate's list further down shows another user's
        // client even in the rows where the right is off.
        const qint32 client = world->addClient(QStringLiteral("Αγοραστής"), {}, QStringLiteral("697"), 2);
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 1, owner, 2);
        world->addEntry(estate, client, QStringLiteral("05/03/24"), QStringLiteral("17:30:00"));
        QTreeView view;
        HistoryList list;
        list.Initialize(&view, client, 0);
        list.LoadHistory();
        const QString mask = QStringLiteral("##########");
        // Three outcomes: the mask, the owner's own data, or an empty text when the right is held
        // and there is no owner.
        QCOMPARE(column(list, QStringLiteral("owner")).at(0), masked ? mask : (owner ? QStringLiteral("Ιδιοκτήτης") : QString()));
        QCOMPARE(column(list, QStringLiteral("phones")).at(0), masked ? mask : (owner ? QStringLiteral("210") : QString()));

        // The estate's own list names its visitors and clients to every user.
        QTreeView other;
        HistoryList byEstate;
        byEstate.Initialize(&other, 0, estate);
        byEstate.LoadHistory();
        QCOMPARE(column(byEstate, QStringLiteral("client")), QStringList{QStringLiteral("Αγοραστής")});
        QCOMPARE(column(byEstate, QStringLiteral("phones")), QStringList{QStringLiteral("697")});
    }

    // Covers the default sorted list: it starts in date order without an arrow, and header clicks
    // then choose the column and the direction.
    void estateModeSortsByDate()
    {
        const qint32 client = world->addClient(QStringLiteral("Πελάτης"), QStringLiteral("Β"), QStringLiteral("210"));
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        // Stored in ISO form on purpose: as text, 2024-03-05 would sort after both 05/03/24 and
        // 01/04/24, so only a comparison of real dates gives the expected order.
        world->addEntry(estate, 0, QStringLiteral("2024-03-05"), QStringLiteral("17:30:00"), QStringLiteral("Επισκέπτης"),
                        QStringLiteral("699"));
        // The name stored with the entry differs from the client's record. The list must show the
        // record's name, Πελάτης Β.
        world->addEntry(estate, client, QStringLiteral("01/04/24"), QStringLiteral("09:00:00"), QStringLiteral("Παλιό όνομα"));
        world->addEntry(world->addEstate(QStringLiteral("Κ2")), client, QStringLiteral("01/01/24"), QStringLiteral("08:00"));
        QTreeView view;
        HistoryList list;
        list.Initialize(&view, 0, estate);
        QCOMPARE(list.model()->columnCount(), 3);
        QVERIFY(list.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
        // Added after Initialize, so the row can appear only if LoadHistory reads the table.
        world->addEntry(estate, 0, QStringLiteral("05/03/24"), QStringLiteral("09:15:00"), QStringLiteral("Πρωινός"));
        list.LoadHistory();
        // By the dates and times, not by the day of the month the stored texts begin with.
        QCOMPARE(column(list, QStringLiteral("date")),
                 (QStringList{QStringLiteral("05/03/24 - 09:15"), QStringLiteral("05/03/24 - 17:30"),
                              QStringLiteral("01/04/24 - 09:00")}));
        QCOMPARE(column(list, QStringLiteral("client")),
                 (QStringList{QStringLiteral("Πρωινός"), QStringLiteral("Επισκέπτης"), QStringLiteral("Πελάτης Β")}));
        QCOMPARE(column(list, QStringLiteral("phones")), (QStringList{QString(), QStringLiteral("699"), QStringLiteral("210")}));
        QVERIFY(list.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
        // The first click on the date column sorts it ascending, which leaves the order as it was.
        // The second click reverses it.
        view.header()->sectionClicked(0);
        QCOMPARE(column(list, QStringLiteral("client")).first(), QStringLiteral("Πρωινός"));
        view.header()->sectionClicked(0);
        QCOMPARE(column(list, QStringLiteral("client")),
                 (QStringList{QStringLiteral("Πελάτης Β"), QStringLiteral("Επισκέπτης"), QStringLiteral("Πρωινός")}));

        // A click on a header counts as a change of the list and is signalled once.
        QSignalSpy changed(&list, &HistoryList::Changed);
        view.header()->sectionClicked(1);
        QCOMPARE(changed.count(), 1);
        // By name ascending, Επισκέπτης comes before Πελάτης Β and Πρωινός. The second click turns
        // this round, so Πρωινός leads.
        QCOMPARE(column(list, QStringLiteral("client")).first(), QStringLiteral("Επισκέπτης"));
        QVERIFY(!list.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
        view.header()->sectionClicked(1);
        QCOMPARE(column(list, QStringLiteral("client")).first(), QStringLiteral("Πρωινός"));
        QCOMPARE(list.model()->sortOrder(), Qt::DescendingOrder);
        // Another column begins ascending again, even though the last one was descending, and the
        // arrow leaves the old column.
        view.header()->sectionClicked(2);
        QCOMPARE(list.model()->sortOrder(), Qt::AscendingOrder);
        QVERIFY(list.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    }

    // With Sorted off, a click still records the sort column and shows its arrow, but the rows do
    // not move: Ωμέγας stays above Άλφα.
    void unsortedListKeepsTheQueryOrderOnAHeaderClick()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        world->addEntry(estate, 0, QStringLiteral("01/04/24"), QStringLiteral("09:00"), QStringLiteral("Ωμέγας"));
        world->addEntry(estate, 0, QStringLiteral("02/04/24"), QStringLiteral("09:00"), QStringLiteral("Άλφα"));
        QTreeView view;
        HistoryList list;
        list.Sorted = false;
        list.Initialize(&view, 0, estate);
        list.LoadHistory();
        view.header()->sectionClicked(1);
        QCOMPARE(column(list, QStringLiteral("client")), (QStringList{QStringLiteral("Ωμέγας"), QStringLiteral("Άλφα")}));
        QCOMPARE(list.model()->sortColumn(), 1);
        QVERIFY(!list.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    }

    // The selection is kept by entry id and not by row number, and the list reacts to history
    // events until Terminate.
    void reloadsOnSavedViewingsAndKeepsTheSelection()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        const qint32 first = world->addEntry(estate, 0, QStringLiteral("01/04/24"), QStringLiteral("09:00"), QStringLiteral("Α"));
        const qint32 second = world->addEntry(estate, 0, QStringLiteral("02/04/24"), QStringLiteral("09:00"), QStringLiteral("Β"));
        QTreeView view;
        HistoryList list;
        list.Initialize(&view, 0, estate);
        list.LoadHistory();
        select(list, {1});
        QCOMPARE(list.ItemID(), second);

        // Another estate's viewing saved: the whole list reads again and the selection stays.
        world->addEntry(estate, 0, QStringLiteral("01/01/24"), QStringLiteral("09:00"), QStringLiteral("Γ"));
        // The new entry is the earliest, so the selected one moves from row 1 to row 2. ItemID
        // must still return its id.
        DBEvents.RaiseHistoryEvent(12345, ChangeAction::Added);
        QCOMPARE(list.ListCount(), 3);
        QCOMPARE(list.ItemID(), second);

        // A deletion elsewhere is not read until the next reload, which then selects nothing.
        dbMain->Execute(QStringLiteral("DELETE FROM est_history WHERE hist_id=?"), {second});
        DBEvents.RaiseHistoryEvent(second, ChangeAction::Deleted);
        QCOMPARE(list.ListCount(), 3);
        DBEvents.RaiseHistoryEvent(first, ChangeAction::Changed);
        QCOMPARE(list.ListCount(), 2);
        // With nothing selected, ItemID returns 0.
        QCOMPARE(list.ItemID(), 0);

        // Terminate empties the list and ends its interest in the events: the one raised next must
        // not fill it again.
        list.Terminate();
        QCOMPARE(list.ListCount(), 0);
        DBEvents.RaiseHistoryEvent(first, ChangeAction::Changed);
        QCOMPARE(list.ListCount(), 0);
    }

    // Goes through three cases: refused, accepted for two rows, and accepted with nothing
    // selected.
    void deleteAsksAndGoesThroughTheRecord()
    {
        settings().HasWorkgroup = true;
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        QList<qint32> ids;
        // The size is read before the new id is appended, so the days run 01, 02, 03 and the ids
        // stand in the list's date order.
        for (const char* name : {"Α", "Β", "Γ"})
            ids << world->addEntry(estate, 0, QStringLiteral("0%1/04/24").arg(ids.size() + 1), QStringLiteral("09:00"),
                                   QString::fromUtf8(name));
        QTreeView view;
        HistoryList list;
        list.Initialize(&view, 0, estate);
        list.LoadHistory();
        QSignalSpy changed(&list, &HistoryList::Changed);

        // The rows on either side of the middle one are chosen, so a deletion that took a
        // continuous range would be noticed.
        select(list, {0, 2});
        changed.clear();
        messages->expect(MsgResult::No);
        list.Delete();
        QCOMPARE(messages->lastText(), QStringLiteral("Πρόκειται να διαγράψετε 2 καταχωρήσεις από το ιστορικό.\nΘέλετε να συνεχίσετε;"));
        QCOMPARE(messages->shown().last().icon, MsgIcon::Question);
        QCOMPARE(list.ListCount(), 3);
        QCOMPARE(changed.count(), 0);

        // Empties the recorded journal, so that the entries found below come from this deletion.
        world->party.rec.clearLogs();
        messages->expect(MsgResult::Yes);
        list.Delete();
        QCOMPARE(list.ListCount(), 1);
        // The number given to ItemID counts from 1, unlike the model's rows: ItemID(1) is the
        // first row, here the middle entry that survived.
        QCOMPARE(list.ItemID(1), ids[1]);
        QCOMPARE(world->count(QStringLiteral("SELECT count(*) FROM est_history")), 1);
        QVERIFY(world->party.rec.journal().contains(Entry(15, ids[0], 3)));
        QVERIFY(world->party.rec.journal().contains(Entry(15, ids[2], 3)));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed WHERE item_type=15 AND item_desc='Κ1'")).toInt(), 2);
        QVERIFY(changed.count() >= 1);

        // With no selection the question is still asked, in the singular. Yes then removes no row,
        // yet Changed is raised once.
        list.view()->selectionModel()->clearSelection();
        changed.clear();
        messages->expect(MsgResult::Yes);
        list.Delete();
        QCOMPARE(messages->lastText(), QStringLiteral("Πρόκειται να διαγράψετε την επιλεγμένη καταχώρηση από το ιστορικό.\nΘέλετε να συνεχίσετε;"));
        QCOMPARE(list.ListCount(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // The real view gets the key and mouse events, and the list must turn them into signals that
    // carry the entry's id.
    void enterAndClicksReachTheHost()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        world->addEntry(estate, 0, QStringLiteral("01/04/24"), QStringLiteral("09:00"), QStringLiteral("Α"));
        QTreeView view;
        view.resize(400, 200);
        HistoryList list;
        list.Initialize(&view, 0, estate);
        list.LoadHistory();
        view.show();
        // The row's rectangle is used for the click, so the window has to be on screen and laid
        // out first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy dbl(&list, &HistoryList::DblClick);
        QSignalSpy right(&list, &HistoryList::RightClick);
        QTest::keyClick(&view, Qt::Key_Return);
        // Return with nothing selected must not reach the host.
        QCOMPARE(dbl.count(), 0);
        const QPoint row = view.visualRect(list.model()->index(0, 0)).center();
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, row);
        QCOMPARE(right.count(), 1);
        // The right click selects the row under the pointer, so a host that opens a menu finds
        // ItemID already set to it.
        QCOMPARE(list.ItemID(), list.ItemID(1));
        QCOMPARE(right.at(0).at(0).value<qint32>(), list.ItemID(1));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.at(0).at(0).value<qint32>(), list.ItemID(1));
    }
};

// Supplies main with a widget application. The moc output is included after it because the
// Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_HistoryList)
#include "tst_historylist.moc"
