/*
 * Drives the type window, the field editor and the type picker through their real child widgets
 * and compares what three places hold: the widgets, the TypeList() cache and the database rows
 * read with f.value. Each test builds its own TypeFixture before any window. The name editor is
 * replaced by the function in TypeHooks::Get().editItem, which also lets a test change the
 * catalogue in the middle of an edit. Message boxes are answered from ScriptedMessages, so an
 * answer has to be queued with expect before the step that asks.
 */
#include "TypeFixture.h"
#include "support/ReadLock.h"
#include "support/ScriptedMessages.h"
#include "core/DbEvents.h"
#include "types/Types.h"
#include "types/EstateTypes.h"
#include "types/EstateTypeFieldsDialog.h"
#include "types/EstateTypesDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

// The type window in both uses with its field list, the field editor and the type picker.
class tst_TypeWindows : public QObject
{
    Q_OBJECT

private:
    // findChild searches all descendants by object name and gives null when nothing matches. The
    // callers dereference the result at once, so these object names must stay in step with the
    // windows.
    static QAction* action(QWidget& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }
    static QTreeWidget* tree(QWidget& w) { return w.findChild<QTreeWidget*>(u"Tree"_qs); }
    static QTreeWidget* list(QWidget& w) { return w.findChild<QTreeWidget*>(u"List"_qs); }
    // Column 0 of the top-level rows, with a star added to bold ones. In the field list bold marks
    // a field that comes from the category, so "Κλίση*" is inherited and "Α" is the type's own.
    static QStringList rows(QWidget& w)
    {
        QStringList texts;
        for (int r = 0; r < list(w)->topLevelItemCount(); ++r)
            texts << list(w)->topLevelItem(r)->text(0) + (list(w)->topLevelItem(r)->font(0).bold() ? u"*"_qs : QString());
        return texts;
    }
    static void answerNameEditor(const QString& result)
    {
        // The result is captured by value because the hook runs long after this function has
        // returned. A null string stands for an editor that was cancelled.
        TypeHooks::Get().editItem = [result](const QString&, const QString&, bool, bool, QWidget*) { return result; };
    }

private slots:
    void opensOnTheCatalogueAndAddsItems()
    {
        TypeFixture f;
        EstateTypesDialog w;
        QCOMPARE(tree(w)->topLevelItemCount(), 3);
        QCOMPARE(tree(w)->currentItem()->text(0), u"Κατοικία"_qs);
        QVERIFY(tree(w)->topLevelItem(0)->font(0).bold());
        // Without PrepareSelect the window is there for editing the catalogue, so there is nothing
        // to select for a caller.
        QVERIFY(!action(w, "mnSelect")->isEnabled());
        QVERIFY(action(w, "mnRemove")->isEnabled());

        QString offered;
        TypeHooks::Get().editItem = [&offered, &w](const QString& title, const QString& data, bool, bool, QWidget*) {
            // Reading the current row from inside the editor shows that the placeholder, with key
            // "NEW", is already in the tree and selected before the name is asked for.
            offered = title + u"|"_qs + data + u"|"_qs + tree(w)->currentItem()->data(0, Qt::UserRole).toString();
            return u"<GR>Αποθήκη</GR>"_qs;
        };
        // A type is selected here, not its category. The new type still goes into that category,
        // after its three children, at index 3.
        tree(w)->setCurrentItem(tree(w)->topLevelItem(0)->child(1));
        w.findChild<QToolButton*>(u"btnAdd"_qs)->click();
        QCOMPARE(offered, u"Προσθήκη Είδους|<GR>Νέο είδος</GR>|NEW"_qs);
        QCOMPARE(tree(w)->topLevelItem(0)->childCount(), 4);
        QCOMPARE(tree(w)->topLevelItem(0)->child(3)->text(0), u"Αποθήκη"_qs);
        // From here the editor answers as cancelled, and the placeholder category has to leave the
        // tree again: still three top-level rows and none with the offered name.
        answerNameEditor(QString());
        action(w, "mnNewGroup")->trigger();
        QCOMPARE(tree(w)->topLevelItemCount(), 3);
        QVERIFY(tree(w)->findItems(u"Νέα κατηγορία"_qs, Qt::MatchRecursive).isEmpty());
        // A rename made elsewhere shows at once.
        auto item = TypeList().List(u"ID9"_qs);
        item->NameTags = u"<GR>Οικόπεδο εντός</GR>"_qs;
        TypeList().UpdateType(item);
        QCOMPARE(tree(w)->topLevelItem(2)->child(0)->text(0), u"Οικόπεδο εντός"_qs);
    }

    void removalsElsewhereWhileTheNameEditorIsOpen()
    {
        TypeFixture f;
        EstateTypesDialog w;
        const int types = TypeList().ListCount();
        // The category goes, with the placeholder under it, while a type is being added to it.
        TypeHooks::Get().editItem = [](const QString&, const QString&, bool, bool, QWidget*) {
            // Runs while the window waits for the name. The category's row and the placeholder
            // below it disappear, so a tree item pointer kept across the editor call would no
            // longer be valid.
            TypeList().RemoveType(1, false);
            return u"<GR>Αποθήκη</GR>"_qs;
        };
        tree(w)->setCurrentItem(tree(w)->topLevelItem(0));
        action(w, "mnNewType")->trigger();
        QCOMPARE(tree(w)->topLevelItemCount(), 2);
        QVERIFY(tree(w)->findItems(u"Αποθήκη"_qs, Qt::MatchRecursive).isEmpty());
        const int left = TypeList().ListCount();
        QVERIFY(left < types);
        // A type renamed after it was removed elsewhere is not made again.
        TypeHooks::Get().editItem = [](const QString&, const QString&, bool, bool, QWidget*) {
            TypeList().RemoveType(9, false);
            return u"<GR>Οικόπεδο εντός</GR>"_qs;
        };
        // Types are children of the category rows, hence the recursive match. The row is found by
        // its Greek name as the catalogue has it now, before the hook removes the type.
        tree(w)->setCurrentItem(tree(w)->findItems(TypeList().List(u"ID9"_qs)->TypeName(u"GR"_qs), Qt::MatchRecursive).first());
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        action(w, "mnEdit")->trigger();
        QCOMPARE(msgs.lastText(), u"Το στοιχείο έχει διαγραφεί από άλλο σταθμό εργασίας. Η αλλαγή δεν αποθηκεύτηκε."_qs);
        // Exactly one type fewer: the removal counts and the rename has added nothing. The table
        // is compared with the same number below, so cache and file agree.
        QCOMPARE(TypeList().ListCount(), left - 1);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM types WHERE type_name LIKE '%εντός%'"_qs).toInt(), 0);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM types"_qs).toInt(), left - 1);
        QVERIFY(!TypeList().List(u"ID9"_qs));
    }

    void aRefusedRenameLeavesTheCacheAsTheFile()
    {
        TypeFixture f;
        // The write below is meant to fail on the reader's lock; a short wait keeps the test from
        // sitting out a longer timeout.
        dbMain->SetBusyTimeout(50);
        EstateTypesDialog w;
        // Holding the cached object itself, not just its text, shows whether a failed save has
        // left the new name in an object that others share.
        const TypeItemPtr held = TypeList().List(u"ID9"_qs);
        const QString before = held->NameTags;
        answerNameEditor(u"<GR>Οικόπεδο εντός</GR>"_qs);
        w.SelectNode(u"ID9"_qs);
        {
            // The lock lives in its own block so that it is released before the retry further
            // down.
            ReadLock reader(f.folder.file(u"Orvalis.MDB"_qs));
            QVERIFY(reader.held());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, w.EditType());
        }
        QCOMPARE(held->NameTags, before);
        QCOMPARE(TypeList().List(u"ID9"_qs)->NameTags, before);
        QCOMPARE(f.value(u"SELECT type_name FROM types WHERE type_id=9"_qs).toString(), before);
        // The retry stores it, and the cache takes the stored row.
        w.SelectNode(u"ID9"_qs);
        w.EditType();
        QCOMPARE(TypeList().List(u"ID9"_qs)->NameTags, u"<GR>Οικόπεδο εντός</GR>"_qs);
        // Saving gives the row a new stamp. A cache that took just the name would still hold the
        // old one.
        QCOMPARE(TypeList().List(u"ID9"_qs)->LastUpdate,
                 f.value(u"SELECT last_update FROM types WHERE type_id=9"_qs).toLongLong());
    }

    void aMissedNoticeReloadsTheTree()
    {
        TypeFixture f;
        InstallTypes();
        EstateTypesDialog w;
        w.SelectNode(u"ID9"_qs);
        // Another station renamed one type and removed another while this one heard nothing of it.
        dbMain->Execute(u"UPDATE types SET type_name='<GR>Οικόπεδο εντός</GR>' WHERE type_id=9"_qs);
        // Plain SQL goes past TypeList(), so the cache and the open tree still show both types
        // until the event is raised.
        dbMain->Execute(u"DELETE FROM types WHERE type_id=10"_qs);
        DBEvents.RaiseReloadAllEvent();
        // The selection survives the reload: the current row is still type 9, now under its new
        // name.
        QCOMPARE(tree(w)->currentItem()->text(0), u"Οικόπεδο εντός"_qs);
        QVERIFY(tree(w)->findItems(u"Αγροτεμάχιο"_qs, Qt::MatchRecursive).isEmpty());
        // Still three categories, so the reload replaced the old rows and did not add to them.
        QCOMPARE(tree(w)->topLevelItemCount(), 3);
    }

    void pickResults()
    {
        TypeFixture f;
        {
            EstateTypesDialog w;
            w.PrepareSelect(6);
            // The window has not been shown, so isVisible would be false in either case.
            // isVisibleTo tells whether the list would appear along with the window.
            QVERIFY(!list(w)->isVisibleTo(&w));
            QVERIFY(action(w, "mnSelect")->isEnabled());
            QTest::keyClick(tree(w), Qt::Key_Escape);
            // Escape hands back the type given to PrepareSelect, so a caller that stores the
            // result changes nothing.
            QCOMPARE(w.ResultTypeID(), 6);
        }
        {
            EstateTypesDialog w;
            w.PrepareSelect(6);
            tree(w)->setCurrentItem(tree(w)->topLevelItem(1));
            w.SetFormControls();
            // The second top-level row is category 5. The select action is off for it, yet Enter
            // still returns it.
            QVERIFY(!action(w, "mnSelect")->isEnabled());
            QTest::keyClick(tree(w), Qt::Key_Return);
            QCOMPARE(w.ResultTypeID(), 5);
        }
        {
            EstateTypesDialog w;
            // With no type to start from, the first category is the selected row, so closing gives
            // 1.
            w.PrepareSelect(0);
            w.show();
            w.close();   // the close box returns the selected node
            QCOMPARE(w.ResultTypeID(), 1);
        }
    }

    void searchWrapsAndTestsTheSelectedNodeLast()
    {
        TypeFixture f;
        EstateTypesDialog w;
        w.SelectNode(u"ID2"_qs);
        // Lower case "μ" finds "Μονοκατοικία": case does not count in the comparison.
        w.FindNode(u"μ"_qs, true);
        QCOMPARE(tree(w)->currentItem()->text(0), u"Μονοκατοικία"_qs);
        w.FindNode(u"ΜΕ"_qs, true);
        QCOMPARE(tree(w)->currentItem()->text(0), u"Μεζονέτα"_qs);
        // "Μεζονέτα" is selected already and is the match again. The search starts after the
        // selected row, goes all the way round and comes to it last.
        w.FindNode(u"Μεζ"_qs, true);
        QCOMPARE(tree(w)->currentItem()->text(0), u"Μεζονέτα"_qs);
        w.FindNode(u"γη"_qs, false);
        QCOMPARE(tree(w)->currentItem()->text(0), u"Γη"_qs);
        w.FindNode(u"ΟΙΚΟΠΕΔΟ"_qs, true);   // accents count: "Οικόπεδο" does not match
        // A search that finds nothing leaves the selection where it was.
        QCOMPARE(tree(w)->currentItem()->text(0), u"Γη"_qs);
        w.FindNode(u"φείο"_qs, true);       // only the beginning matches
        QCOMPARE(tree(w)->currentItem()->text(0), u"Γη"_qs);
    }

    void removalMessagesAndLanClient()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        // A category and a type of the test's own, because the built-in ones refuse to be deleted,
        // as the first message below shows.
        auto category = f.addType(u"Νησιά"_qs);
        auto type = f.addType(u"Βραχονησίδα"_qs, category->ID);
        EstateTypesDialog w;
        w.SelectNode(u"ID1"_qs);
        msgs.expect(MsgResult::Ok);
        w.DeleteType();
        QCOMPARE(msgs.lastText(), u"Δεν μπορείτε να διορθώσετε ή να διαγράψετε το είδος \"Κατοικία\"."_qs);
        QCOMPARE(msgs.shown().last().title, w.windowTitle());

        // The request uses the child type, not the category. Deleting the category would take the
        // child with it, so the use of the child must stop the deletion.
        dbMain->Execute(u"INSERT INTO requests (req_type2) VALUES(?)"_qs, {type->ID});
        w.SelectNode(category->Key());
        msgs.expect(MsgResult::Ok);
        w.DeleteType();
        QCOMPARE(msgs.shown().last().title, u"Διαγραφή Είδους"_qs);
        dbMain->Execute(u"DELETE FROM requests"_qs);
        msgs.expect(MsgResult::Yes);
        // The refused attempt left the category selected, so the same call now gets as far as the
        // question.
        w.DeleteType();
        QCOMPARE(msgs.lastText(), u"Πρόκειται να διαγράψετε το είδος \"Νησιά\".\nΑν το είδος που θα διαγράψετε είναι κύρια κατηγορία τότε θα διαγραφούν και όλα τα\nείδη που περιέχει.\nΘέλετε να συνεχίσετε;"_qs);
        QCOMPARE(tree(w)->topLevelItemCount(), 3);
        // Both added types are gone, the child along with its category, which leaves the ten types
        // of the fixture.
        QCOMPARE(TypeList().ListCount(), 10);

        f.lanClient = true;
        w.SelectNode(u"ID2"_qs);
        // The flag was changed while the window was open, so the controls have to be set again to
        // take it into account.
        w.SetFormControls();
        QVERIFY(!action(w, "mnRemove")->isEnabled());
        QVERIFY(!list(w)->isEnabled());
        QVERIFY(action(w, "mnEdit")->isEnabled());
        QTest::keyClick(tree(w), Qt::Key_Delete);
        // Two refusals and one question so far. The Delete key must respect the disabled action,
        // so no fourth message appears.
        QCOMPARE(msgs.count(), 3);
    }

    void fieldListOrdersAndRenumbers()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        auto category = TypeList().List(u"ID8"_qs);
        auto type = TypeList().List(u"ID9"_qs);
        f.addField(category, u"Κλίση"_qs);
        auto a = f.addField(type, u"Α"_qs);
        auto b = f.addField(type, u"Β"_qs);
        auto c = f.addField(type, u"Γ"_qs);
        a->PostAction = PostState::Published;
        // Sets the row to the same published state as the cached object, so that the change of
        // state caused by the move can be seen.
        dbMain->Execute(u"UPDATE type_fields SET field_postaction=4 WHERE field_id=?"_qs, {a->ID});
        EstateTypesDialog w;
        w.SelectNode(type->Key());
        w.FillFieldList(type->Key());
        QCOMPARE(rows(w), QStringList({u"Κλίση*"_qs, u"Α"_qs, u"Β"_qs, u"Γ"_qs}));
        QCOMPARE(list(w)->topLevelItem(1)->text(3), u"Ναί"_qs);
        QCOMPARE(list(w)->topLevelItem(1)->text(1), u"Κείμενο"_qs);
        // Row 0 belongs to the category, so row 1 is the type's first own field and has no place
        // above it to go to.
        list(w)->setCurrentItem(list(w)->topLevelItem(1));
        w.MoveField(-1);   // never above the category's rows
        QCOMPARE(rows(w), QStringList({u"Κλίση*"_qs, u"Α"_qs, u"Β"_qs, u"Γ"_qs}));
        w.MoveField(1);
        QCOMPARE(rows(w), QStringList({u"Κλίση*"_qs, u"Β"_qs, u"Α"_qs, u"Γ"_qs}));
        // Fields() counts from 1 and ViewOrder from 0, and neither counts the category's field.
        // After the move Β is Fields(1), while Α is in list row 2 with ViewOrder 1.
        QCOMPARE(type->Fields(1)->Caption(), u"Β"_qs);
        QCOMPARE(a->ViewOrder, qint16(1));
        // The new order concerns the site too, so a published field goes back to waiting for an
        // update.
        QCOMPARE(a->PostAction, PostState::Update);
        QCOMPARE(f.value(u"SELECT field_order FROM type_fields WHERE field_id=?"_qs, {c->ID}).toInt(), 2);

        // The inherited field cannot be removed from within the type: a warning comes instead of a
        // question.
        list(w)->setCurrentItem(list(w)->topLevelItem(0));
        msgs.expect(MsgResult::Ok);
        w.RemoveField();
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        // The rows are now Κλίση, Β, Α, Γ, so index 3 is Γ.
        list(w)->setCurrentItem(list(w)->topLevelItem(3));
        msgs.expect(MsgResult::Yes);
        w.RemoveField();
        QCOMPARE(msgs.lastText(), u"Πρόκειται να διαγράψετε το χαρακτηριστικό \"Γ\".\nΑν συνεχίσετε, θα διαγραφεί από όλα τα ακίνητα του είδους \"Οικόπεδο\".\nΘέλετε να συνεχίσετε;"_qs);
        QCOMPARE(rows(w), QStringList({u"Κλίση*"_qs, u"Β"_qs, u"Α"_qs}));
        Q_UNUSED(b);
    }

    void fieldEditor()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        auto type = TypeList().List(u"ID9"_qs);
        {
            EstateTypeFieldsDialog dialog;
            // An empty field key opens the editor for a new field of that type.
            dialog.Load(QString(), type->Key());
            QCOMPARE(dialog.windowTitle(), u"Προσθήκη Νέου Χαρακτηριστικού"_qs);
            QCOMPARE(dialog.findChild<QLineEdit*>(u"txtCaption0"_qs)->text(), u"Νέο Χαρακτηριστικό"_qs);
            auto* web = dialog.findChild<QCheckBox*>(u"chkWeb"_qs);
            QVERIFY(web->isChecked() && !web->isEnabled());
            // A new field can be confirmed as it stands, whereas an existing one, further down,
            // has the button disabled until something changes.
            QVERIFY(dialog.findChild<QPushButton*>(u"cmdOK"_qs)->isEnabled());
            msgs.expect(MsgResult::Ok);
            dialog.cmdOK_Click();   // the English caption is empty
            QCOMPARE(msgs.lastText(), u"Δεν έχετε συμπληρώσει τη λεζάντα του χαρακτηριστικού σε όλες τις γλώσσες."_qs);
            // A click on a language's flag puts the focus in its caption and selects it.
            dialog.show();
            // Keyboard focus can be checked reliably only once the window is active.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto* greek = dialog.findChild<QLineEdit*>(u"txtCaption0"_qs);
            // Focus is moved away and the selection cleared first, so that both can come only from
            // the click on the flag.
            dialog.findChild<QLineEdit*>(u"txtCaption1"_qs)->setFocus();
            greek->deselect();
            QTest::mouseClick(dialog.findChild<QLabel*>(u"picFlag0"_qs), Qt::LeftButton);
            QCOMPARE(dialog.focusWidget(), greek);
            QCOMPARE(greek->selectedText(), u"Νέο Χαρακτηριστικό"_qs);
            dialog.findChild<QLineEdit*>(u"txtCaption1"_qs)->setText(u"New"_qs);
            dialog.cmdOK_Click();
            // The type had no fields of its own, so the new one is Fields(1), and the dialog
            // returns its key.
            QCOMPARE(dialog.Result(), type->Fields(1)->Key());
            QCOMPARE(type->Fields(1)->CaptionTags, u"<GR>Νέο Χαρακτηριστικό</GR><UK>New</UK>"_qs);
            QVERIFY(type->Fields(1)->WebField);
        }
        const QString key = type->Fields(1)->Key();
        {
            EstateTypeFieldsDialog dialog;
            dialog.Load(key, type->Key());
            auto* ok = dialog.findChild<QPushButton*>(u"cmdOK"_qs);
            QVERIFY(!ok->isEnabled());
            auto* kinds = dialog.findChild<QComboBox*>(u"cmbType"_qs);
            msgs.expect(MsgResult::No);
            // Changing the index asks at once, inside this call. After a No the box goes back to
            // index 0 without asking again, as just one answer is queued.
            kinds->setCurrentIndex(2);
            QCOMPARE(msgs.shown().last().title, u"ΠΡΟΣΟΧΗ!"_qs);
            QCOMPARE(kinds->currentIndex(), 0);
            msgs.expect(MsgResult::Yes);
            kinds->setCurrentIndex(2);
            QVERIFY(ok->isEnabled());
            QVERIFY(dialog.findChild<QWidget*>(u"frValue1"_qs)->isVisibleTo(&dialog));
            dialog.cmdOK_Click();
            QCOMPARE(type->Fields(key)->FieldType, int(FieldYesNo));
            // The change of kind also gives the field a value that suits it, "Όχι" for a yes/no
            // field.
            QCOMPARE(type->Fields(key)->Value.toString(), u"Όχι"_qs);
        }
    }

    void picker()
    {
        TypeFixture f;
        QWidget host;
        auto* picker = new EstateTypes(&host);
        QSignalSpy changes(picker, &EstateTypes::Change);
        picker->setTypeID(6);
        QCOMPARE(picker->text(), u"Επαγγελματικό \u203A Κατάστημα"_qs);
        QCOMPARE(picker->MainTypeID(), 5);
        QCOMPARE(picker->TypeName(), u"Κατάστημα"_qs);
        picker->setTypeID(6);
        // Setting the same type a second time signals Change again, so hosts cannot take the
        // signal as proof of a different type.
        QCOMPARE(changes.count(), 2);
        picker->setTypeID(5);
        // Type 5 is itself a category and has no main type above it, which reads as 0.
        QCOMPARE(picker->MainTypeID(), 0);
        picker->setTypeID(77);
        QCOMPARE(picker->text(), QString());
        // An id that is not in the catalogue is kept although there is no name to show, so the
        // host's stored value is not lost.
        QCOMPARE(picker->typeID(), 77);

        // A host that cancels gets no window and no events.
        QSignalSpy after(picker, &EstateTypes::AfterTypeChange);
        // The signal passes its flag by reference, and this slot runs directly within the emit, so
        // the picker sees the answer before it goes on.
        auto cancel = connect(picker, &EstateTypes::BeforeTypeChange, [](bool& c) { c = true; });
        picker->Pick();
        QCOMPARE(after.count(), 0);
        disconnect(cancel);

        // Picking a category with Enter in the real window.
        QTimer::singleShot(0, [] {
            // Pick() blocks in the window's own event loop, so this was queued beforehand and runs
            // inside that loop, where the window is the active modal one.
            auto* w = qobject_cast<EstateTypesDialog*>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->SelectNode(u"ID8"_qs);
            QTest::keyClick(tree(*w), Qt::Key_Return);
        });
        // Returns once the Enter above has closed the window. Category 8 itself is accepted as the
        // choice.
        picker->Pick();
        QCOMPARE(picker->typeID(), 8);
        QCOMPARE(after.count(), 1);

        const int before = int(changes.count());
        QTest::keyClick(host.findChild<QLineEdit*>(u"txtType"_qs), Qt::Key_Delete);
        QCOMPARE(picker->typeID(), 0);
        QCOMPARE(picker->text(), QString());
        QCOMPARE(changes.count(), before + 1);
        // Clearing with the Delete key signals Change once but not AfterTypeChange, which stays at
        // the one from the window.
        QCOMPARE(after.count(), 1);
    }
};

// Creates the QApplication that widgets need and runs the slots. The .moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_TypeWindows)
#include "tst_typewindows.moc"
