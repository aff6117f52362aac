/*
 * Drives the windows that show and edit locations and dispositions, and checks what they leave in
 * the trees, the cached lists and the return values. init writes a small location tree by SQL and
 * loads it into LocList() and ScopeList(), the shared lists behind the windows; cleanup empties
 * both again. Windows that block while open are answered from a zero timer, mostly through
 * OnModal, so an answer has to be queued before the call that opens its window. Changes from
 * another station are imitated by writing the tables directly and then calling RemoteUpdate or
 * raising the reload event, since SQL alone does not reach the lists.
 */
#include "catalogues/EstateLocations.h"
#include "catalogues/EstateScopes.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/LocationMoveDialog.h"
#include "catalogues/LocationPicker.h"
#include "catalogues/Catalogues.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Writes a row straight to the table and leaves the cache alone, so a caller has to follow it with
// LoadLocations or RemoteUpdate before a window can show the place. Levels run from 0 for a
// country to 3 for an area, and parent 0 means there is none.
void Loc(int id, const char* name, int parent, int level)
{
    // The uid is the id padded with zeros to 32 digits, so id 12 gives thirty zeros and then 12.
    // That keeps uids unique as long as the ids are.
    dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                                   "VALUES (?, ?, ?, ?, ?, 1)"),
                    {id, QStringLiteral("%1").arg(id, 32, 10, QChar(u'0')), QStringLiteral("<GR>%1</GR>").arg(QString::fromUtf8(name)),
                     parent, level});
}

// Queues an answer for the next modal window. The timer can fire only when an event loop runs,
// which is the one the blocking call starts, so this has to come before that call. With no window
// open the QVERIFY leaves just the lambda, and the test function itself goes on.
template <typename F>
void OnModal(F answer)
{
    QTimer::singleShot(0, [answer] {
        QWidget* w = QApplication::activeModalWidget();
        QVERIFY(w);
        answer(w);
    });
}
}

// QtTest runs init before and cleanup after each test slot, so a test may change rows and cached
// items freely without the next one seeing it.
class tst_LocationWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;

private slots:
    // Builds two countries: 1 holds 5 and 6, 5 holds 12, 6 holds 13, and 12 holds the areas 40 and
    // 41; country 2 is empty. That makes eight locations, the number later counts start from. The
    // rows have to be in place before LoadLocations reads them. No scopes are inserted here, yet
    // the tests rely on ids 1 and 2 being there after LoadScopes.
    void init()
    {
        folder = std::make_unique<TestFolder>();
        LangList().InitLanguages();
        Loc(1, "Ελλάδα", 0, 0);
        Loc(2, "Κύπρος", 0, 0);
        Loc(5, "Αττική", 1, 1);
        Loc(6, "Αχαΐα", 1, 1);
        Loc(12, "Αθήνα", 5, 2);
        Loc(13, "Πάτρα", 6, 2);
        Loc(40, "Κολωνάκι", 12, 3);
        Loc(41, "Παγκράτι", 12, 3);
        LocList().LoadLocations();
        ScopeList().LoadScopes();
    }
    // The lists outlive a single test, so they are emptied before the folder goes; otherwise they
    // would still hold the items of a finished test.
    void cleanup()
    {
        LocList().Clear();
        ScopeList().Clear();
        folder.reset();
    }

    // The commands for a new place carry in data() the key of the parent it would go under, worked
    // out from the selected node. With municipality 5 selected a new region goes beside it, under
    // ID1, and a new city inside it, under ID5. There is no city to hold a new area, so that
    // command is off.
    void commandStatesFollowTheSelection()
    {
        LocationPicker dlg;
        auto* mnNewRegion = dlg.findChild<QAction*>(QStringLiteral("mnNewRegion"));
        auto* mnNewCity = dlg.findChild<QAction*>(QStringLiteral("mnNewCity"));
        auto* mnNewTerritory = dlg.findChild<QAction*>(QStringLiteral("mnNewTerritory"));
        dlg.tree().select(dlg.tree().node(QStringLiteral("ID5")));
        QCOMPARE(mnNewRegion->data().toString(), QStringLiteral("ID1"));
        QCOMPARE(mnNewCity->data().toString(), QStringLiteral("ID5"));
        QVERIFY(!mnNewTerritory->isEnabled());
        // The window is made directly here and not through SelectLocation, so there is no caller
        // waiting for a choice and choosing stays off although a node is selected.
        QVERIFY(!dlg.findChild<QAction*>(QStringLiteral("mnSelect"))->isEnabled());
        // From area 40 the parents are found by climbing: a new area goes under its city 12, and a
        // new region still under country 1.
        dlg.tree().select(dlg.tree().node(QStringLiteral("ID40")));
        QCOMPARE(mnNewTerritory->data().toString(), QStringLiteral("ID12"));
        QCOMPARE(mnNewRegion->data().toString(), QStringLiteral("ID1"));
        QVERIFY(dlg.findChild<QAction*>(QStringLiteral("mnRemove"))->isEnabled());
        // Children sorted by their names; nodes nested by level.
        QCOMPARE(dlg.tree().node(QStringLiteral("ID12"))->child(0)->text(0), QStringLiteral("Κολωνάκι"));
        QCOMPARE(LocationTree::FullPath(dlg.tree().node(QStringLiteral("ID40"))), QStringLiteral("Ελλάδα> Αττική> Αθήνα> Κολωνάκι"));
        // No estate or request subsystem has registered yet: the move is off and says why.
        QVERIFY(!dlg.findChild<QAction*>(QStringLiteral("mnMoveEstates"))->isEnabled());
        QVERIFY(!dlg.findChild<QAction*>(QStringLiteral("mnMoveEstates"))->toolTip().isEmpty());
    }

    // Shows that a search starts after the selected node, matches the beginning of a name without
    // regard to case, and leaves the selection where it is when nothing else fits.
    void searchWrapsAndTestsTheSelectionLast()
    {
        LocationPicker dlg;
        dlg.tree().select(dlg.tree().node(QStringLiteral("ID41")));
        // The search order goes level by level with the countries first. After ID41, the last
        // area, it starts over: Ελλάδα does not fit and Κύπρος does, so ID2 is the hit.
        dlg.FindNode(QStringLiteral("κ"), true);   // wraps past the last node to the countries
        QCOMPARE(LocationTree::Key(dlg.tree().selected()), QStringLiteral("ID2"));
        // Going on from ID2 passes Αττική, which has the letter only inside its name, and stops at
        // Κολωνάκι.
        dlg.FindNode(QStringLiteral("κ"), true);
        QCOMPARE(LocationTree::Key(dlg.tree().selected()), QStringLiteral("ID40"));
        // A step forward from ID40 would meet Παγκράτι, ID41, first. With false the hit is Πάτρα,
        // which stands before ID40 in the order.
        dlg.FindNode(QStringLiteral("π"), false);
        QCOMPARE(LocationTree::Key(dlg.tree().selected()), QStringLiteral("ID13"));
        dlg.FindNode(QStringLiteral("ολων"), true);   // only inside a name: nothing found
        QCOMPARE(LocationTree::Key(dlg.tree().selected()), QStringLiteral("ID13"));
        dlg.FindNode(QStringLiteral("ΠΆΤ"), true);   // only the selected node matches
        QCOMPARE(LocationTree::Key(dlg.tree().selected()), QStringLiteral("ID13"));
    }

    // SelectLocation takes the location chosen so far and blocks until the window closes. Escape
    // hands the argument back untouched, even 99, which is in no row; Enter and closing the window
    // return the selected node.
    void selectLocationEscEnterAndCloseBox()
    {
        OnModal([](QWidget* w) { QTest::keyClick(w->findChild<QTreeWidget*>(QStringLiteral("Tree")), Qt::Key_Escape); });
        QCOMPARE(LocationPicker::SelectLocation(0), 0);
        // Nothing was chosen beforehand, and still Enter gives 1: the first country is already
        // selected when the window opens.
        OnModal([](QWidget* w) { QTest::keyClick(w->findChild<QTreeWidget*>(QStringLiteral("Tree")), Qt::Key_Return); });
        QCOMPARE(LocationPicker::SelectLocation(0), 1);
        OnModal([](QWidget* w) { QTest::keyClick(w->findChild<QTreeWidget*>(QStringLiteral("Tree")), Qt::Key_Escape); });
        QCOMPARE(LocationPicker::SelectLocation(99), 99);
        OnModal([](QWidget* w) {
            // The cast holds because the active modal widget is the picker itself. The selection
            // is moved from 40 to 13 before closing, which tells a returned selection from a
            // returned argument.
            auto* dlg = static_cast<LocationPicker*>(w);
            dlg->tree().select(dlg->tree().node(QStringLiteral("ID13")));
            w->close();
        });
        QCOMPARE(LocationPicker::SelectLocation(40), 13);
        // Typing in the search box finds as it goes; Enter there chooses in pick mode.
        OnModal([](QWidget* w) {
            // The search box is a widget with the line edit inside it, so it takes two lookups to
            // reach the part that receives text and keys.
            auto* search = w->findChild<QWidget*>(QStringLiteral("txtSearch"))->findChild<QLineEdit*>();
            search->setText(QStringLiteral("πάτ"));
            QTest::keyClick(search, Qt::Key_Return);
        });
        QCOMPARE(LocationPicker::SelectLocation(0), 13);
    }

    // Opened with exec and without a caller to choose for, the window has to ignore the keys and
    // the double click that would end a choice. Only its close command ends it here.
    void managementModeStaysOpenOnEnterEscAndDoubleClick()
    {
        LocationPicker dlg;
        // Filled in while the window is still up and checked after exec returns, because a failed
        // check inside the lambda would skip the close command and leave exec running.
        bool open = false;
        OnModal([&open](QWidget* w) {
            auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("Tree"));
            // Escape goes to the tree and to the window itself, since a QDialog rejects on Escape
            // by default and either route could close it.
            QTest::keyClick(tree, Qt::Key_Escape);
            QTest::keyClick(w, Qt::Key_Escape);
            QTest::keyClick(tree, Qt::Key_Return);
            // visualItemRect gives viewport coordinates, so the double click has to be sent to the
            // viewport and not to the tree widget.
            const QRect node = tree->visualItemRect(tree->topLevelItem(0));
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, node.center());
            open = w->isVisible();
            w->findChild<QAction*>(QStringLiteral("mnbClose"))->trigger();
        });
        dlg.exec();
        QVERIFY(open);
        QVERIFY(!dlg.isVisible());
    }

    // A place counts as in use when an estate or a request points at it or at something below it.
    // The window then refuses with one message; without uses it asks, and Yes removes the whole
    // subtree.
    void removalRefusedWhileInUseAndAskedOtherwise()
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_location) VALUES (1, 40)"));
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_location1, req_location3) VALUES (1, 41, 41)"));
        // Uses above the location or beside it are not its own.
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_location) VALUES (2, 1)"));
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_location2) VALUES (2, 2)"));
        ScriptedMessages msgs;
        LocationPicker dlg;
        dlg.tree().select(dlg.tree().node(QStringLiteral("ID5")));
        // The answer is queued before DeleteLocation, which shows its message before it returns.
        msgs.expect(MsgResult::Ok);
        dlg.DeleteLocation();
        // The total of 3 for ID5 is one estate at 40 plus two slots of request 1, both at 41: a
        // request counts once for each slot that holds the place. Estate 2 at the country and
        // request 2 at Κύπρος lie outside the subtree and add nothing.
        QCOMPARE(msgs.lastText().split(u'\n').at(1), QStringLiteral("έχετε συσχετίσει συνολικά 3 ακίνητα ή ζητήσεις."));
        dlg.tree().select(dlg.tree().node(QStringLiteral("ID6")));
        msgs.expect(MsgResult::Yes);
        dlg.DeleteLocation();
        QCOMPARE(msgs.lastText(), QStringLiteral("Πρόκειτε να διαγράψετε τον δήμο \"Αχαΐα\".\n"
                                                 "Μαζί με τον δήμο θα διαγραφούν και όλες οι υποπεριοχές του.\nΘέλετε να συνεχίσετε;"));
        QVERIFY(!dlg.tree().node(QStringLiteral("ID13")));
        // The refused removal of ID5 took nothing; ID6 went together with ID13, so 8 less 2 leaves
        // 6.
        QCOMPARE(LocList().ListCount(), 6);
    }

    // A received removal of a whole subtree takes its nodes out of the open window in place, without
    // rebuilding the tree (the selection stays); a node removed by hand takes its children out of the
    // lookups too.
    void removalsUpdateTheTreeInPlace()
    {
        LocationPicker dlg;
        QTreeWidget* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("Tree"));
        QVERIFY(tree);
        dlg.tree().select(dlg.tree().node(QStringLiteral("ID2")));
        // Counts the times a node becomes current. A rebuild would have to select a node again and
        // raise this above 0. The signal is connected after the first selection so that this one
        // is not counted.
        int reloads = 0;
        connect(tree, &QTreeWidget::currentItemChanged, this, [&reloads](QTreeWidgetItem* now) { reloads += now ? 1 : 0; });
        // The true marks a removal that was received from elsewhere. QTRY_VERIFY lets events run
        // while it waits, so the tree may follow after Remove has returned.
        LocList().Remove(5, true);
        QTRY_VERIFY(!dlg.tree().node(QStringLiteral("ID5")));
        QCOMPARE(reloads, 0);
        QCOMPARE(LocationTree::Key(tree->currentItem()), QStringLiteral("ID2"));
        // The lambda writes to reloads by reference, and reloads is destroyed before dlg because
        // it was declared later. Without this, a signal sent while the window is torn down could
        // write to a dead variable.
        disconnect(tree, nullptr, this, nullptr);
        for (const char* gone : {"ID5", "ID12", "ID40", "ID41"})
            QVERIFY(!dlg.tree().node(QString::fromLatin1(gone)));
        // Four of eight are left: 1, 2, 6 and 13. The search order has to shrink with the tree, or
        // a search would run into deleted nodes.
        QCOMPARE(dlg.tree().order().size(), LocList().ListCount());
        QVERIFY(dlg.tree().node(QStringLiteral("ID6")));

        // Called on the tree alone, without the catalogue. ID13 has to leave the lookups along
        // with its parent, because deleting a QTreeWidgetItem deletes its children too.
        dlg.tree().removeNode(QStringLiteral("ID6"));
        QVERIFY(!dlg.tree().node(QStringLiteral("ID13")));
        QCOMPARE(dlg.tree().order().size(), 2);
        QCOMPARE(tree->topLevelItemCount(), 2);
    }

    // The argument is the parent, here city 12. Closing the editor must take back the node under
    // the key NEW and store nothing; accepting it stores one more location, 9 instead of 8.
    void addingCancelledLeavesNothing()
    {
        LocationPicker dlg;
        OnModal([](QWidget* w) { w->close(); });
        dlg.AddLocation(12);
        QVERIFY(!dlg.tree().node(QStringLiteral("NEW")));
        QCOMPARE(LocList().ListCount(), 8);
        OnModal([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click(); });
        dlg.AddLocation(12);
        QCOMPARE(LocList().ListCount(), 9);
        // The id of the new place is not known to the test, so it is reached through the
        // selection, which moves to the added node.
        QTreeWidgetItem* added = dlg.tree().selected();
        QCOMPARE(added->text(0), QStringLiteral("Νέα Τοποθεσία"));
        QCOMPARE(LocationTree::Key(added->parent()), QStringLiteral("ID12"));
    }

    // Node pointers taken at the start are compared again after the changes. Equal pointers show
    // that the node was moved and not replaced, which also keeps the selection.
    void oneChangeIsFollowedInPlace()
    {
        LocationPicker dlg;
        QTreeWidgetItem* athens = dlg.tree().node(QStringLiteral("ID12"));
        QTreeWidgetItem* kolonaki = dlg.tree().node(QStringLiteral("ID40"));
        dlg.tree().select(kolonaki);
        // A rename at another station moves the node among its siblings; no other node is made anew.
        dbMain->Execute(QStringLiteral("UPDATE locations SET loc_name='<GR>Ψυρρή</GR>', last_update=1 WHERE loc_id=40"));
        // RemoteUpdate takes the action by reference and may rewrite it, so a named variable is
        // needed.
        ChangeAction changed = ChangeAction::Changed;
        LocList().RemoteUpdate(40, changed);
        QCOMPARE(dlg.tree().node(QStringLiteral("ID40")), kolonaki);
        QCOMPARE(dlg.tree().node(QStringLiteral("ID12")), athens);
        // Κολωνάκι stood before Παγκράτι; as Ψυρρή it sorts after it, so the two siblings change
        // places.
        QCOMPARE(athens->child(0)->text(0), QStringLiteral("Παγκράτι"));
        QCOMPARE(athens->child(1)->text(0), QStringLiteral("Ψυρρή"));
        QCOMPARE(dlg.tree().selected(), kolonaki);
        // A new area takes its sorted place and its place in the search order, after the last area.
        Loc(42, "Ζωγράφου", 12, 3);
        ChangeAction added = ChangeAction::Added;
        LocList().RemoteUpdate(42, added);
        // Ζωγράφου comes first among the children of 12 and yet last in the search order: siblings
        // are sorted by name, while a new area joins the order at its end.
        QCOMPARE(athens->child(0)->text(0), QStringLiteral("Ζωγράφου"));
        QCOMPARE(dlg.tree().order().last(), dlg.tree().node(QStringLiteral("ID42")));
        // A removal takes the node and everything under it.
        LocList().Remove(5, false);
        QVERIFY(!dlg.tree().node(QStringLiteral("ID5")));
        QVERIFY(!dlg.tree().node(QStringLiteral("ID12")));
        QVERIFY(!dlg.tree().node(QStringLiteral("ID42")));
        // Nine places were there after the addition, and 5, 12, 40, 41 and 42 went, which leaves
        // 1, 2, 6 and 13.
        QCOMPARE(dlg.tree().order().size(), 4);
    }

    // A renamed municipality that moves among its siblings takes its cities with it, still open; a
    // new name that keeps an area's place leaves it there.
    void aRenameKeepsEveryFamilyOpen()
    {
        LocationPicker dlg;
        QTreeWidgetItem* greece = dlg.tree().node(QStringLiteral("ID1"));
        // Does what another station's rename amounts to here: the row changes first, then
        // RemoteUpdate brings the cached item and the open window up to date.
        const auto rename = [](qint32 id, const char* name) {
            dbMain->Execute(QStringLiteral("UPDATE locations SET loc_name=?, last_update=1 WHERE loc_id=?"),
                            {QStringLiteral("<GR>%1</GR>").arg(QString::fromUtf8(name)), id});
            ChangeAction changed = ChangeAction::Changed;
            LocList().RemoteUpdate(id, changed);
        };
        // Αττική stood before Αχαΐα and Ωρωπός sorts after it, so the node moves from index 0 to
        // 1.
        rename(5, "Ωρωπός");
        QCOMPARE(greece->child(1), dlg.tree().node(QStringLiteral("ID5")));
        QCOMPARE(greece->child(1)->text(0), QStringLiteral("Ωρωπός"));
        // These are the four nodes that have children. A tree widget forgets that an item was
        // expanded when it is taken out, so a move has to open the node and those below it again.
        for (const char* key : {"ID1", "ID5", "ID12", "ID6"})
            QVERIFY2(dlg.tree().node(QString::fromLatin1(key))->isExpanded(), key);
        QTreeWidgetItem* athens = dlg.tree().node(QStringLiteral("ID12"));
        QTreeWidgetItem* pagkrati = dlg.tree().node(QStringLiteral("ID41"));
        // Πλάκα still sorts after Κολωνάκι, so index 1 stays right and just the text changes.
        rename(41, "Πλάκα");
        QCOMPARE(athens->child(1), pagkrati);
        QCOMPARE(pagkrati->text(0), QStringLiteral("Πλάκα"));
        QCOMPARE(athens->child(0)->text(0), QStringLiteral("Κολωνάκι"));
    }

    // With nothing selected there is no parent for a region, but a country needs none, so adding
    // has to stay possible or an empty catalogue could never be filled.
    void anEmptyTreeCanStillBeGivenItsFirstCountry()
    {
        dbMain->Execute(QStringLiteral("DELETE FROM locations"));
        // The DELETE went past the cache, so the list has to be read again before the window is
        // made.
        LocList().LoadLocations();
        LocationPicker dlg;
        auto* btnAdd = dlg.findChild<QToolButton*>(QStringLiteral("btnAdd"));
        QVERIFY(btnAdd->isEnabled());
        QVERIFY(dlg.findChild<QAction*>(QStringLiteral("btnCountry"))->isEnabled());
        QVERIFY(!dlg.findChild<QAction*>(QStringLiteral("btnRegion"))->isEnabled());
        OnModal([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click(); });
        dlg.findChild<QAction*>(QStringLiteral("btnCountry"))->trigger();
        QCOMPARE(LocList().ListCount(), 1);
        // An integer given to List is a position counted from 1 and not an id. Parent 0 shows that
        // the place was stored as a country.
        QCOMPARE(LocList().List(1)->parentID, 0);
    }

    // Load puts the same place in the source and the target, and the move stays off until the
    // target differs. Selecting the first country changes the target from 12 to 1.
    void moveDialogPicksAnotherLocation()
    {
        LocationMoveDialog dlg;
        dlg.Load(12);
        auto* cmdMove = dlg.findChild<QPushButton*>(QStringLiteral("cmdMove"));
        QCOMPARE(dlg.findChild<QLineEdit*>(QStringLiteral("txtSrc"))->text(), QStringLiteral("Ελλάδα> Αττική> Αθήνα"));
        QCOMPARE(dlg.findChild<QLineEdit*>(QStringLiteral("txtDst"))->text(), QStringLiteral("Ελλάδα> Αττική> Αθήνα"));
        QVERIFY(!cmdMove->isEnabled());
        auto* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("Tree"));
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(cmdMove->isEnabled());
        QCOMPARE(dlg.Result(), 1);
        OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        // Here Escape gives 0, while LocationPicker::SelectLocation hands its argument back. A
        // caller can thus tell a cancelled move from a chosen target.
        QCOMPARE(LocationMoveDialog::SelectLocation(12), 0);
    }

    // The list has one row per level, with country in row 0 and area in row 3. The rows are filled
    // by walking up from the chosen location.
    void locationPickerShowsTheChain()
    {
        EstateLocations picker;
        QCOMPARE(picker.LocationID(), 0);
        // Without a location the row shows the name of its level; once a city is set, the unused
        // area row is blank instead.
        QCOMPARE(picker.list()->topLevelItem(3)->text(0), QStringLiteral("Περιοχή"));
        QSignalSpy change(&picker, &EstateLocations::Change);
        picker.setLocationID(12);
        QCOMPARE(picker.list()->topLevelItem(0)->text(0), QStringLiteral("Ελλάδα"));
        QCOMPARE(picker.list()->topLevelItem(3)->text(0), QString());
        QCOMPARE(picker.list()->topLevelItem(2)->toolTip(0), QStringLiteral("Πόλη: Αθήνα"));
        // The current row is that of the location itself, row 2 for a city.
        QCOMPARE(picker.list()->currentItem(), picker.list()->topLevelItem(2));
        // A looping chain is walked once.
        LocList().List(QStringLiteral("ID1"))->parentID = 40;
        picker.setLocationID(40);
        QCOMPARE(picker.list()->topLevelItem(0)->text(0), QStringLiteral("Ελλάδα"));
        // Cancelling the location window keeps the location and still raises Change.
        OnModal([](QWidget* w) { QTest::keyClick(w->findChild<QTreeWidget*>(QStringLiteral("Tree")), Qt::Key_Escape); });
        QTest::keyClick(picker.list(), Qt::Key_Space);
        QCOMPARE(picker.LocationID(), 40);
        // Three signals: one from each setLocationID and one from the cancelled window.
        QCOMPARE(change.size(), 3);
        picker.setEnabled(false);
        QVERIFY(!picker.findChild<QToolButton*>(QStringLiteral("cmdSelect"))->isEnabled());
    }

    // The tables change without a notice, and the reload event has to bring the lists and both
    // open windows level with them while keeping what was selected.
    void aMissedNoticeReloadsTheWindows()
    {
        // Has to come before the event is raised, so that the catalogues are registered for
        // changes from outside.
        RegisterCatalogueRemoteUpdates();
        LocationPicker picker;
        picker.tree().select(picker.tree().node(QStringLiteral("ID12")));
        EstateScopesDialog scopes;
        auto* rows = scopes.findChild<QTreeWidget*>(QStringLiteral("List"));
        // Row 1 is disposition 2, the one renamed below, so its new text in the current row shows
        // both that the row was read again and that the selection was kept.
        rows->setCurrentItem(rows->topLevelItem(1));
        // Another station renamed and removed rows while this one heard nothing of it.
        dbMain->Execute(QStringLiteral("UPDATE locations SET loc_name='<GR>Αθήναι</GR>' WHERE loc_id=12"));
        dbMain->Execute(QStringLiteral("DELETE FROM locations WHERE loc_id=41"));
        dbMain->Execute(QStringLiteral("UPDATE scopes SET scope_name='<GR>Μίσθωση</GR>' WHERE scope_id=2"));
        dbMain->Execute(QStringLiteral("INSERT INTO scopes (scope_uid, scope_name, scope_postaction, scope_isstatic, scope_objtype, "
                                       "last_update) VALUES ('00000000000000000000000000000099', '<GR>Αντιπαροχή</GR>', 1, 0, 1, 1)"));
        DBEvents.RaiseReloadAllEvent();
        // The checks follow directly, without letting events run, so the reload has to be finished
        // when RaiseReloadAllEvent returns.
        QCOMPARE(picker.tree().selected()->text(0), QStringLiteral("Αθήναι"));
        QVERIFY(!picker.tree().node(QStringLiteral("ID41")));
        QCOMPARE(ScopeList().ListCount(), 3);
        QCOMPARE(rows->topLevelItemCount(), 3);
        QCOMPARE(rows->currentItem()->text(0), QStringLiteral("Μίσθωση"));
        QCOMPARE(rows->topLevelItem(2)->text(0), QStringLiteral("Αντιπαροχή"));
    }

    // Follows the picker from loading to editing. LoadScopes selects the first disposition and
    // raises Click once, and asking for id 0 leaves the selection alone.
    void dispositionPickerInAHostWindow()
    {
        QWidget host;
        auto* picker = new EstateScopes(&host);
        // The picker just signals that its button was pressed; opening the window is left to the
        // host, which this connection stands for.
        QObject::connect(picker, &EstateScopes::ButtonPressed, &host, [&host] {
            EstateScopesDialog window(&host);
            window.exec();
        });
        QSignalSpy clicks(picker, &EstateScopes::Click);
        picker->LoadScopes(false);
        QCOMPARE(picker->ScopeID(), 1);
        QCOMPARE(clicks.size(), 1);
        picker->setScopeID(0);
        QCOMPARE(picker->ScopeID(), 1);
        picker->setScopeID(2);
        QCOMPARE(picker->Text(), QStringLiteral("Ενοικίαση"));

        // The button opens the window; a disposition added there joins the picker at the end.
        ScriptedMessages msgs;
        OnModal([](QWidget* w) {
            auto* window = static_cast<EstateScopesDialog*>(w);
            // Two windows get nested: cmdAdd_Click opens an editor over this one and blocks. The
            // timer is queued first so that it fires in the editor's own loop, where the editor is
            // the active modal widget.
            QTimer::singleShot(0, [] {
                QWidget* editor = QApplication::activeModalWidget();
                editor->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            });
            window->cmdAdd_Click();
            // A static disposition can not be deleted.
            auto* list = window->findChild<QTreeWidget*>(QStringLiteral("List"));
            list->setCurrentItem(list->topLevelItem(0));
            window->cmdDelete_Click();
            // Row 2 is the disposition just added, after the two that were there. It is not
            // static, so it can be deleted after a Yes.
            list->setCurrentItem(list->topLevelItem(2));
            window->cmdDelete_Click();
            window->close();
        });
        // Queued after OnModal but still in time, because its timer waits for the click below. The
        // order matters: Ok answers the refusal for the static row, Yes the question for the added
        // one.
        msgs.expect(MsgResult::Ok);
        msgs.expect(MsgResult::Yes);
        picker->findChild<QToolButton*>(QStringLiteral("cmdEdit"))->click();
        QCOMPARE(msgs.texts().first(), QStringLiteral("Δεν μπορείτε να διορθώσετε ή να διαγράψετε την διάθεση \"Πώληση\"."));
        // The added disposition is gone again, so list and picker are back at two, and the choice
        // of 2 has survived both changes.
        QCOMPARE(ScopeList().ListCount(), 2);
        QCOMPARE(picker->combo()->count(), 2);
        QCOMPARE(picker->ScopeID(), 2);
    }
};

// The windows need a QApplication, which QTEST_MAIN creates before the tests run. The moc output
// is included because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_LocationWindows)
#include "tst_locationwindows.moc"
