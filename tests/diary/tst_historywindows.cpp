/*
 * Drives the windows around the history of viewings as a user would: the entry editor, the
 * estate's history window, and the history pages in the estate and client editors. Modal dialogs
 * block their caller, so each test first queues the message answers and the code to run inside the
 * dialog, and only then opens it. What was typed is checked against the database afterwards, and
 * the lists are checked through their models. The last test exports each list and reads the files
 * back. The windows work on the same world, scopes and hooks, so they are closed before these are
 * taken down.
 */
#include "HistoryFixture.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "diary/EstateHistoryWindow.h"
#include "diary/History.h"
#include "diary/HistoryEditor.h"
#include "diary/HistoryList.h"
#include "diary/HistoryPage.h"
#include "estates/EstateEditor.h"
#include "estates/EstateEditorHooks.h"
#include "diary/InstallDiaryHistory.h"
#include "estates/EstateListHooks.h"
#include "parties/ClientEditor.h"
#include "parties/PartyBox.h"
#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "support/ExternalReader.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeView>

namespace {

// The summary of each event as Python's icalendar reads the file.
const QString SummaryReader = QStringLiteral(R"(
import json, sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
print(json.dumps(sorted(str(e['SUMMARY']) for e in cal.walk('VEVENT'))))
)");

// The action of that name among a menu's items.
QAction* itemOf(const QMenu* menu, const QString& name)
{
    // Looks through the menu's own actions and does not go down into submenus.
    for (QAction* a : menu->actions())
        if (a->objectName() == name)
            return a;
    // The name is printed because the caller gets a null pointer, which alone would not tell which
    // item was missing.
    qWarning("no item %s", qPrintable(name));
    return nullptr;
}

// Triggers the export item with the save dialog answering that file and type.
void exportTo(QAction* item, const QString& file, int type)
{
    // SetChooser hands back the chooser it replaces. The lambda holds references to this
    // function's parameters, so it must not stay installed after the return.
    const auto before = ExportFile::SetChooser([&](QWidget*, const QString&, const QString&, const QStringList&, int) {
        return std::optional<ExportFile::Choice>(ExportFile::Choice{file, type});
    });
    // The export has to ask for its file during this call, because the earlier chooser is put back
    // right after it.
    item->trigger();
    ExportFile::SetChooser(before);
}

} // namespace

// Tests here share no windows: each one starts from a new world and ends with the history window
// deleted.
class tst_HistoryWindows : public QObject
{
    Q_OBJECT

    std::optional<HistoryWorld> world;
    std::optional<ScriptedMessages> messages;

    // Finds a named child at any depth, of the given type. A missing or differently typed child is
    // reported by name and gives null, so the name is in the log if the test then stops.
    template <class T>
    static T* child(QObject* parent, const char* name)
    {
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }
    // Opens the editor, runs fn on it while it is shown, and returns once it closed.
    static void edit(qint32 id, qint32 clientId, qint32 estateId, std::function<void(QDialog*)> fn)
    {
        // Registered before Edit, which does not return while the dialog is open. A failed check
        // inside fn leaves only fn, so the lines after it still run.
        OnDialog([fn](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            fn(d);
            // A check that failed half-way leaves the window open: it ends here, not at the time limit.
            if (d->isVisible())
                d->reject();
        });
        // An id of 0 starts a new entry, with either the client or the estate already given.
        // Another id opens that entry, and the tests then pass 0 for both.
        HistoryEditor editor;
        editor.Edit(id, clientId, estateId);
    }
    // Types Greek text key by key (the test library's own typing knows only Latin letters).
    static void type(QWidget* widget, const QString& text)
    {
        // The key code is left unknown and the letter travels as the event's text, which is what
        // the line and text edits insert.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    static void closeAll()
    {
        // Deleted at once and not merely closed, so that nothing is left waiting for the event
        // loop when the fixture is taken down.
        if (EstateHistoryWindow::Instance())
            delete EstateHistoryWindow::Instance();
    }

private slots:
    // The hooks are installed last, over a world and scopes that are ready, because tests open the
    // window and the page through them.
    void init()
    {
        world.emplace();
        messages.emplace();
        ScopeList().LoadScopes();
        InstallDiaryHistory();
    }
    void cleanup()
    {
        // The window goes first: its list must not outlive the catalogue and the database behind
        // it.
        closeAll();
        ScopeList().Clear();
        messages.reset();
        world.reset();
    }

    // Follows a new entry from the prefilled fields to the stored row, for a visitor who is not a
    // registered client.
    void newViewingOfAnEstateIsSavedOnce()
    {
        const qint32 owner = world->addClient(QStringLiteral("Ιδιοκτήτης"), {}, QStringLiteral("210"), 2);
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 1, owner, 2);
        // The owner belongs to user 2, so with the right off the editor must mask both the name
        // and the phones.
        CurrentUser.VIEW_CLIENTS = false;
        // The answer to the notice that the new entry was saved.
        messages->expect(MsgResult::Ok);
        edit(0, 0, estate, [](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Προσθήκη νέου ιστορικού"));
            QCOMPARE(child<QLineEdit>(d, "txtCode")->text(), QStringLiteral("Κ1"));
            QCOMPARE(child<QLineEdit>(d, "txtAddress")->text(), QStringLiteral("Οδός Κ1"));
            QCOMPARE(child<QLineEdit>(d, "txtScope")->text(), ScopeList().List(QStringLiteral("ID1"))->ScopeName());
            QCOMPARE(child<QLineEdit>(d, "txtOwner")->text(), QStringLiteral("##########"));
            QCOMPARE(child<QLineEdit>(d, "txtOwnerPhones")->text(), QStringLiteral("###"));
            // A new entry starts from the test clock, 5 March 2024 at 17:30:45, seconds included.
            QCOMPARE(child<QDateEdit>(d, "dtDate")->date(), QDate(2024, 3, 5));
            QCOMPARE(child<QTimeEdit>(d, "dtTime")->time(), QTime(17, 30, 45));
            auto* ok = child<QPushButton>(d, "cmdOK");
            // OK is available on a new entry before anything is typed.
            QVERIFY(ok->isEnabled());
            QCOMPARE(ok->text(), QStringLiteral("&ΟΚ"));
            type(child<QLineEdit>(d, "txtName"), QStringLiteral("Επισκέπτης"));
            type(child<QLineEdit>(d, "txtClientPhones"), QStringLiteral("699"));
            type(child<QPlainTextEdit>(d, "txtNotes"), QStringLiteral("είδε"));
            ok->click();
        });
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Η νέα καταχώρηση ιστορικού αποθηκεύτηκε.")});
        QCOMPARE(messages->shown().first().icon, MsgIcon::Information);
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT est_id, cl_id, cl_name, cl_phones, hist_date, hist_time, "
                                                       "hist_notes FROM est_history"));
        // One row shows that the click on OK and the closing that follows it do not both save.
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Fields(0).toInt(), estate);
        // A typed visitor has client id 0, so name and phones are kept in the entry itself.
        QCOMPARE(rs->Fields(1).toInt(), 0);
        QCOMPARE(rs->Fields(2).toString(), QStringLiteral("Επισκέπτης"));
        QCOMPARE(rs->Fields(3).toString(), QStringLiteral("699"));
        // The time picker shows minutes: the clock's seconds stay as they were taken.
        QCOMPARE(rs->Fields(4).toString(), QStringLiteral("05/03/2024"));
        QCOMPARE(rs->Fields(5).toString(), QStringLiteral("17:30:45"));
        QCOMPARE(rs->Fields(6).toString(), QStringLiteral("είδε"));
    }

    // Notes typed and the window closed: the question saves them on Yes.
    void closingWithChangesAsksToSave()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        // Answers are used in this order: Yes to the question about unsaved changes, then Ok to
        // the notice that the entry was saved.
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Ok);
        edit(0, 0, estate, [](QDialog* d) {
            type(child<QPlainTextEdit>(d, "txtNotes"), QStringLiteral("είδε"));
            // Escape is sent to the notes, where the focus would be. The question is answered and
            // the entry saved within this call, so the dialog is already hidden on the next line.
            QTest::keyClick(child<QPlainTextEdit>(d, "txtNotes"), Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(messages->texts(), (QStringList{QStringLiteral("Έχετε κάνει αλλαγές που δεν έχουν αποθηκευτεί.\n"
                                                               "Θέλετε να τις αποθηκεύσετε;"),
                                                QStringLiteral("Η νέα καταχώρηση ιστορικού αποθηκεύτηκε.")}));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT hist_notes FROM est_history")).toString(), QStringLiteral("είδε"));
    }

    // Starting from a client, the editor refuses to save until an estate is found by its code. The
    // refusals leave the dialog open with its contents.
    void clientViewingNeedsAnEstate()
    {
        const qint32 client = world->addClient(QStringLiteral("Παπάς"), QStringLiteral("Γ"), QStringLiteral("210"));
        // The code is stored with a capital letter and typed below in lower case. The search must
        // match it and put the stored form back in the field.
        world->addEstate(QStringLiteral("Κ7"), 2);
        // Three answers: the missing estate, the empty code, and the saved entry.
        for (int i = 0; i < 3; ++i)
            messages->expect(MsgResult::Ok);
        edit(0, client, 0, [](QDialog* d) {
            auto* phones = child<QLineEdit>(d, "txtClientPhones");
            QCOMPARE(child<QLineEdit>(d, "txtName")->text(), QStringLiteral("Παπάς Γ"));
            QCOMPARE(phones->text(), QStringLiteral("210"));
            // The phones come from the client's record, so they cannot be edited while the entry
            // is tied to that client.
            QVERIFY(phones->isReadOnly());
            child<QPushButton>(d, "cmdOK")->click();
            QVERIFY(d->isVisible());
            // Find with an empty code asks for one; Enter with a new code finds the estate.
            auto* code = child<QLineEdit>(d, "txtCode");
            child<QPushButton>(d, "cmdCode")->click();
            // After the notice about the empty code the cursor is in the code field, ready for
            // typing.
            QVERIFY(code->hasFocus());
            type(code, QStringLiteral("κ7"));
            QTest::keyClick(code, Qt::Key_Return);
            QCOMPARE(code->text(), QStringLiteral("Κ7"));
            // The code found is left selected, so typing another one replaces it.
            QCOMPARE(code->selectedText(), QStringLiteral("Κ7"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        QCOMPARE(messages->texts().mid(0, 2),
                 (QStringList{QStringLiteral("Δεν έχετε ορίσει το ακίνητο στο οποίο αντιστοιχεί η καταχώρηση του ιστορικού."),
                              QStringLiteral("Πληκτρολογήστε τον αριθμό μητρώου του ακινήτου που ζητάτε και πατήστε\n"
                                             "ENTER ή το κουμπί \"Εύρεση\".")}));
        QCOMPARE(messages->shown().first().icon, MsgIcon::Warning);
        // For a registered client the entry stores the id alone. The name stays null, since it is
        // read from the client's record.
        QCOMPARE(world->count(QStringLiteral("SELECT count(*) FROM est_history WHERE cl_id=? AND cl_name IS NULL"), {client}), 1);
        // Saving also reaches the client's record: after a viewing of this estate, added with
        // scope 2, the client is marked in islessee.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT islessee FROM clients WHERE cl_id=?"), {client}).toInt(), 1);
    }

    // Changing the name of a registered client in the editor cuts the tie to the record: the entry
    // becomes a visitor's, with its own name and phones.
    void typingOverAClientMakesAVisitor()
    {
        const qint32 client = world->addClient(QStringLiteral("Παπάς"), {}, QStringLiteral("210"));
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        // The entry is made through the record itself, without a dialog, so the test starts from
        // one that holds a client.
        History h;
        h.LoadClient(client);
        h.LoadEstate({}, estate);
        h.Save();
        edit(h.ID, 0, 0, [](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Επεξεργασία στοιχείων ιστορικού"));
            auto* name = child<QLineEdit>(d, "txtName");
            name->setFocus();
            // Moves the cursor to the end without selecting, so the typed letter is added and does
            // not replace the name: Παπάς becomes Παπάςς.
            name->end(false);
            type(name, QStringLiteral("ς"));
            auto* phones = child<QLineEdit>(d, "txtClientPhones");
            // The first changed letter already unlocks the phones, and the client's number stays
            // in the field as a starting value.
            QVERIFY(!phones->isReadOnly());
            QCOMPARE(phones->text(), QStringLiteral("210"));
            // Enter in the notes moves on and leaves no line break.
            auto* notes = child<QPlainTextEdit>(d, "txtNotes");
            notes->setFocus();
            type(notes, QStringLiteral("α"));
            QTest::keyClick(notes, Qt::Key_Return);
            QVERIFY(!notes->hasFocus());
            QCOMPARE(notes->toPlainText(), QStringLiteral("α"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        // The client id is cleared, and the name and phone shown in the dialog are now written to
        // the entry.
        QCOMPARE(world->column(h.ID, QStringLiteral("cl_id")).toInt(), 0);
        QCOMPARE(world->column(h.ID, QStringLiteral("cl_name")).toString(), QStringLiteral("Παπάςς"));
        QCOMPARE(world->column(h.ID, QStringLiteral("cl_phones")).toString(), QStringLiteral("210"));
        // Saving an existing entry shows no notice, unlike saving a new one.
        QCOMPARE(messages->count(), 0);
    }

    // OK without a change must leave the stored row alone. With changes, only what was edited
    // takes a new form.
    void unchangedEntryIsNotWrittenAgain()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        const qint32 other = world->addEstate(QStringLiteral("Κ2"));
        // Stored in a loose form, 5/3/2024 and 5:30 μμ. A needless save would show, because the
        // editor writes dates as 05/03/2024.
        const qint32 id = world->addEntry(estate, 0, QStringLiteral("5/3/2024"), QStringLiteral("5:30 μμ"),
                                          QStringLiteral("Επισκέπτης"), QStringLiteral("699"));
        edit(id, 0, 0, [](QDialog* d) {
            QVERIFY(!child<QLineEdit>(d, "txtClientPhones")->isReadOnly());
            QCOMPARE(child<QTimeEdit>(d, "dtTime")->time(), QTime(17, 30));
            child<QPushButton>(d, "cmdOK")->click();
        });
        // The update stamp and the date text are as they were, so OK closed the dialog without
        // writing the row.
        QCOMPARE(world->column(id, QStringLiteral("last_update")).toLongLong(), 2403010900LL);
        QCOMPARE(world->column(id, QStringLiteral("hist_date")).toString(), QStringLiteral("5/3/2024"));

        // Another estate and back again: the typed notes are still saved.
        edit(id, 0, 0, [](QDialog* d) {
            auto* code = child<QLineEdit>(d, "txtCode");
            // A code that begins several estates' codes lets the user choose; giving up changes nothing.
            OnDialog([](QDialog* picker) {
                // This picker opens inside the click on Find below, so its handler has to be
                // registered before that click.
                QCOMPARE(picker->objectName(), QStringLiteral("frmEstate_Select"));
                picker->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            });
            // Κ begins both Κ1 and Κ2, so the code alone does not decide and the picker appears.
            code->setText(QStringLiteral("Κ"));
            child<QPushButton>(d, "cmdCode")->click();
            QCOMPARE(code->text(), QStringLiteral("Κ"));
            // After the cancel the typed Κ remains in the field, but the entry still belongs to
            // the first estate, as its address shows.
            QCOMPARE(child<QLineEdit>(d, "txtAddress")->text(), QStringLiteral("Οδός Κ1"));
            // Goes to Κ2 and returns to Κ1. The estate ends where it began, which must not make
            // the editor forget the later changes.
            for (const QString& c : {QStringLiteral("Κ2"), QStringLiteral("Κ1")}) {
                code->setText(c);
                child<QPushButton>(d, "cmdCode")->click();
            }
            type(child<QPlainTextEdit>(d, "txtNotes"), QStringLiteral("νέο"));
            child<QDateEdit>(d, "dtDate")->setDate(QDate(2024, 3, 6));
            QVERIFY(child<QPushButton>(d, "cmdOK")->isEnabled());
            child<QPushButton>(d, "cmdOK")->click();
        });
        QCOMPARE(world->column(id, QStringLiteral("hist_notes")).toString(), QStringLiteral("νέο"));
        // The edited date is written in the full form, while the untouched time keeps its stored
        // text 5:30 μμ.
        QCOMPARE(world->column(id, QStringLiteral("hist_date")).toString(), QStringLiteral("06/03/2024"));
        QCOMPARE(world->column(id, QStringLiteral("hist_time")).toString(), QStringLiteral("5:30 μμ"));
        QCOMPARE(world->column(id, QStringLiteral("est_id")).toInt(), estate);
        // The id is not needed: the second estate is there for its code.
        Q_UNUSED(other);
    }

    // Without the right to see histories, the window opens for the user's own estate and refuses
    // one that belongs to user 2.
    void estateWindowRefusesAnotherUsersEstateWithoutTheRight()
    {
        const qint32 own = world->addEstate(QStringLiteral("Κ1"), 1, 0, 1);
        const qint32 other = world->addEstate(QStringLiteral("Κ2"), 1, 0, 2);
        CurrentUser.VIEW_HISTORY = false;
        // The estate list's command reaches the window through its hook.
        EstateListHooks::Get().viewHistory(own);
        // A guarded pointer, because the refusal below destroys the window. It turns null by
        // itself when that happens.
        QPointer<EstateHistoryWindow> w = EstateHistoryWindow::Instance();
        QVERIFY(w && w->isVisible());
        messages->expect(MsgResult::Ok);
        // Called while the window shows the own estate, so this also checks that a refusal closes
        // the window already open.
        EstateHistoryWindow::ViewHistory(other);
        QCOMPARE(messages->lastText(), QStringLiteral("Δεν έχετε δικαιώματα για να δείτε το ιστορικού του ακινήτου."));
        QCOMPARE(messages->shown().last().icon, MsgIcon::Information);
        // The window stops being the instance at once, while its destruction may need the event
        // loop. The next line therefore waits for it.
        QVERIFY(!EstateHistoryWindow::Instance());
        QTRY_VERIFY(!w);
        EstateHistoryWindow::ViewHistory(9999);   // no such estate: no refusal
        QVERIFY(EstateHistoryWindow::Instance());
        CurrentUser.VIEW_HISTORY = true;
        EstateHistoryWindow::ViewHistory(other);
        // Still one message after all the calls: neither the unknown estate nor the one opened
        // with the right caused another.
        QCOMPARE(messages->count(), 1);
    }

    // One window is followed through an empty estate, a filled one, a selection, the pop-up menu,
    // an edit and its closing.
    void estateWindowCommandsFollowTheSelection()
    {
        settings().HasWorkgroup = true;
        // Collects what the window posts for synchronizing. The enums are kept as plain ints so
        // that the list can be compared with literal tuples.
        QList<std::tuple<qint32, int, int>> posted;
        PartyHooks::Get().postObject = [&posted](qint32 id, ObjectKind kind, ChangeAction action) {
            posted.append({id, int(kind), int(action)});
        };
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        const qint32 empty = world->addEstate(QStringLiteral("Κ2"));
        QList<qint32> ids;
        for (int day = 1; day <= 4; ++day)
            ids << world->addEntry(estate, 0, QStringLiteral("0%1/04/24").arg(day), QStringLiteral("09:00"), QStringLiteral("Ε"));
        // The empty estate comes first: the commands that need an entry must be off, while adding
        // stays possible.
        EstateHistoryWindow::ViewHistory(empty);
        auto* w = EstateHistoryWindow::Instance();
        auto* status = child<QLabel>(w, "Panel1");
        QCOMPARE(status->text(), QStringLiteral("0 καταχωρήσεις"));
        // The tool bar and the menu have separate actions for the same commands, so both sets are
        // checked. QVERIFY2 prints the name of the one that fails.
        for (const char* name : {"edit", "del", "mnHistEdit", "mnHistDel", "mnHistSync"})
            QVERIFY2(!child<QAction>(w, name)->isEnabled(), name);
        QVERIFY(child<QAction>(w, "add")->isEnabled());

        // The open window shows the other estate, with its columns once.
        EstateHistoryWindow::ViewHistory(estate);
        // ViewHistory reuses the open window and does not create a second one.
        QCOMPARE(EstateHistoryWindow::Instance(), w);
        // The same view is set up for a second estate, and its columns must not be added to those
        // already there.
        QCOMPARE(w->List()->model()->columnCount(), 3);
        QCOMPARE(status->text(), QStringLiteral("4 καταχωρήσεις"));
        auto* sel = child<QTreeView>(w, "hstList")->selectionModel();
        // Row 2 is left out, so the ids posted below must come from the selection and not from a
        // range. Row 3 is chosen last and becomes the current one.
        for (int r : {0, 1, 3})
            sel->setCurrentIndex(w->List()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (const char* name : {"edit", "del", "mnHistEdit", "mnHistDel", "mnHistSync"})
            QVERIFY2(child<QAction>(w, name)->isEnabled(), name);
        // The status counts the entries in the list, not the selected ones.
        QCOMPARE(status->text(), QStringLiteral("4 καταχωρήσεις"));
        child<QAction>(w, "mnHistSync")->trigger();
        // One post for each selected entry, in the order of the rows. The third entry is missing
        // because it was not selected.
        QCOMPARE(posted, (QList<std::tuple<qint32, int, int>>{{ids[0], 15, 2}, {ids[1], 15, 2}, {ids[3], 15, 2}}));

        // The pop-up menu leaves out close and its separator, and gives them back.
        QTimer::singleShot(0, [w] {
            // Runs from a zero timer inside the menu's own event loop, since the signal below does
            // not return while the menu is open.
            QVERIFY(!child<QAction>(w, "mnHistClose")->isVisible());
            QVERIFY(!child<QAction>(w, "mnHistSep1")->isVisible());
            QVERIFY(child<QAction>(w, "mnHistSync")->isVisible());
            // Without this the menu would stay open and the test would wait in the signal below.
            child<QMenu>(w, "mnHist")->close();
        });
        // Raised directly and not by a mouse click: this part concerns the window's answer to the
        // signal.
        emit w->List()->RightClick(w->List()->ItemID());
        QVERIFY(child<QAction>(w, "mnHistClose")->isVisible());

        // Edit opens the focused viewing; a save there reaches the list.
        OnDialog([](QDialog* d) {
            // Types into the dialog that the double click below opens, then saves it.
            type(d->findChild<QPlainTextEdit*>(QStringLiteral("txtNotes")), QStringLiteral("σημ"));
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        emit w->List()->DblClick(w->List()->ItemID());
        // The note went to the fourth entry: of the three selected, the current one is edited.
        QCOMPARE(world->column(ids[3], QStringLiteral("hist_notes")).toString(), QStringLiteral("σημ"));

        // Watches the window, which destroys itself after the close command. The check waits, as
        // the deletion may come later from the event loop.
        QPointer<EstateHistoryWindow> guard(w);
        child<QAction>(w, "mnHistClose")->trigger();
        QTRY_VERIFY(!guard);
    }

    // The page is created through the estate editor's hook and tested without the editor around
    // it.
    void estateEditorPageListsAndEditsViewings()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        const qint32 first = world->addEntry(estate, 0, QStringLiteral("01/04/24"), QStringLiteral("09:00"), QStringLiteral("Ε"));
        // A viewing of another estate, which must stay out of the page's single row.
        world->addEntry(world->addEstate(QStringLiteral("Κ2")), 0, QStringLiteral("02/04/24"), QStringLiteral("09:00"),
                        QStringLiteral("Ζ"));
        // Created without a parent, so the unique pointer owns the page and deletes it at the end.
        std::unique_ptr<EstateHistoryPage> page(EstateEditorHooks::Get().historyPage(nullptr));
        QSignalSpy changed(page.get(), &EstateHistoryPage::Changed);
        page->setEstateID(estate);
        QCOMPARE(page->EstateID(), estate);
        // Setting the estate loads the list and announces it. At least one signal is asked for,
        // since the exact number does not matter here.
        QVERIFY(changed.count() >= 1);
        auto* view = page->findChild<QTreeView*>(QStringLiteral("hstList"));
        QCOMPARE(view->model()->rowCount(), 1);
        // Loading selects nothing, and the page reports that as id 0.
        QCOMPARE(page->SelectedItemID(), 0);
        view->selectionModel()->setCurrentIndex(view->model()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(page->SelectedItemID(), first);

        messages->expect(MsgResult::Ok);
        OnDialog([](QDialog* d) {
            // The page passes its estate on, so the new entry opens with the code filled in and
            // can be saved at once.
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("txtCode"))->text(), QStringLiteral("Κ1"));
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        page->AddEntry();
        // AddEntry returns after the dialog has closed, and the page already shows the saved entry
        // without a further call.
        QCOMPARE(view->model()->rowCount(), 2);
        // The row still selected is the one selected before the reload.
        QCOMPARE(page->SelectedItemID(), first);
    }

    // Checks the history page inside the real client editor, where the entries are the client's
    // own and the list has the eight columns of the client mode.
    void clientEditorListsAndAddsViewings()
    {
        const qint32 client = world->addClient(QStringLiteral("Παπάς"));
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        world->addEntry(estate, client, QStringLiteral("02/04/24"), QStringLiteral("09:00"));
        world->addEntry(estate, client, QStringLiteral("01/04/24"), QStringLiteral("09:00"));
        // Made on the heap and deleted by its own close, so no smart pointer holds it. The close
        // at the end of the test is what releases it.
        auto* editor = new ClientEditor;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        // The last argument names the page to open on.
        editor->Edit(client, false, QStringLiteral("history"));
        auto* list = child<QTreeView>(editor, "hstList");
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->model()->columnCount(), 8);
        auto* add = child<QAction>(editor, "hist_add");
        auto* edit = child<QAction>(editor, "hist_edit");
        QVERIFY(add->isEnabled());
        // Adding needs no entry, but editing and deleting wait for a selected one.
        QVERIFY(!edit->isEnabled());
        QVERIFY(!add->toolTip().contains(QStringLiteral("Δεν είναι ακόμη διαθέσιμο")));
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(edit->isEnabled());
        QVERIFY(child<QAction>(editor, "hist_del")->isEnabled());

        messages->expect(MsgResult::Ok);
        OnDialog([](QDialog* d) {
            // The dialog starts with this client's name, so only the estate has to be found before
            // saving.
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("txtName"))->text(), QStringLiteral("Παπάς"));
            auto* code = d->findChild<QLineEdit*>(QStringLiteral("txtCode"));
            code->setText(QStringLiteral("Κ1"));
            d->findChild<QPushButton*>(QStringLiteral("cmdCode"))->click();
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        // Returns when the dialog above has been saved and closed, so the third row can be checked
        // straight away.
        add->trigger();
        QCOMPARE(list->model()->rowCount(), 3);
        editor->close();
    }

    // Each list of viewings (the estate's window and its pop-up menu, the estate editor's page, the
    // client editor's page) writes what it shows to a spreadsheet and to a calendar.
    void everyHistoryListExportsItsViewings_data()
    {
        // The place is passed as text, and the test branches on it to reach the export items of
        // each window.
        QTest::addColumn<QString>("where");
        QTest::newRow("estate window") << QStringLiteral("estate window");
        QTest::newRow("estate editor") << QStringLiteral("estate editor");
        QTest::newRow("client editor") << QStringLiteral("client editor");
    }
    void everyHistoryListExportsItsViewings()
    {
        QFETCH(QString, where);
        const qint32 client = world->addClient(QStringLiteral("Παπάς"), QStringLiteral("Νίκος"));
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"));
        world->addEntry(estate, client, QStringLiteral("02/04/24"), QStringLiteral("09:00"));
        world->addEntry(estate, client, QStringLiteral("01/04/24"), QStringLiteral("11:30"));
        // Another estate and no client: this entry belongs in neither kind of list, so each place
        // must show and export two viewings.
        world->addEntry(world->addEstate(QStringLiteral("Κ2")), 0, QStringLiteral("03/04/24"), QStringLiteral("09:00"),
                        QStringLiteral("Άλλος"));

        // Holds the editors that the test creates. The estate window is not put here, because
        // cleanup deletes it through its instance.
        std::unique_ptr<QWidget> owned;
        QWidget* window = nullptr;
        QAction *sheet = nullptr, *calendar = nullptr;
        if (where == QStringLiteral("estate window")) {
            EstateHistoryWindow::ViewHistory(estate);
            window = EstateHistoryWindow::Instance();
            // The pop-up menu of the list is the window's menu.
            const auto* menu = child<QMenu>(window, "mnHist");
            // Both items are looked up in the given menu itself, so one that exists elsewhere in
            // the window does not count.
            sheet = itemOf(menu, QStringLiteral("mnSheetExport"));
            calendar = itemOf(menu, QStringLiteral("mnHistCalendarExport"));
            QCOMPARE(sheet->text(), QStringLiteral("Εξαγωγή σε λογιστικό φύλλο"));
        } else {
            if (where == QStringLiteral("estate editor")) {
                auto* editor = new EstateEditor;
                owned.reset(editor);
                // The estate must be open before its history page is shown, and a failure to open
                // ends the test here.
                QVERIFY(editor->Open(estate, 0));
                editor->ShowPage(QStringLiteral("history"));
            } else {
                auto* editor = new ClientEditor;
                owned.reset(editor);
                editor->Edit(client, false, QStringLiteral("history"));
            }
            window = owned.get();
            window->show();
            // The tool bar's button shows on the history page, its menu holds both forms.
            auto* button = child<QAction>(window, "export");
            QVERIFY(button->isVisible());
            QVERIFY(button->isEnabled());
            sheet = itemOf(button->menu(), QStringLiteral("mnSheetExport"));
            calendar = itemOf(button->menu(), QStringLiteral("mnHistCalendarExport"));
        }
        // Stops here if an item was not found, before either pointer is used.
        QVERIFY(sheet && calendar);
        const auto* view = child<QTreeView>(window, "hstList");
        QCOMPARE(view->model()->rowCount(), 2);

        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("ιστορικό.csv"));
        exportTo(sheet, csv, 1);
        const QList<QStringList> rows = ReadCsv(csv, QStringLiteral(";"));
        // One line of headings and two viewings.
        QCOMPARE(rows.size(), 3);
        QStringList headings;
        // Hidden columns are left out of the file, so the expected headings skip them too.
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                headings << view->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(rows.at(0), headings);
        // The rows in the list's order, the dates as dates.
        const auto* model = qobject_cast<const RecordListModel*>(view->model());
        QVERIFY(model);
        for (int r = 0; r < 2; ++r) {
            // Checked first, because an invalid date gives an empty text, which an empty cell in
            // the row would match.
            QVERIFY(model->dateAt(r).isValid());
            QVERIFY2(rows.at(r + 1).contains(model->dateAt(r).toString(Qt::ISODate)), qPrintable(rows.at(r + 1).join(u'|')));
        }

        const QString ics = dir.filePath(QStringLiteral("ιστορικό.ics"));
        exportTo(calendar, ics, 0);
        QString error;
        // An independent calendar library reads the file, so the test does not depend on the
        // program's own idea of the format. If the reader fails, its error is shown by the next
        // check.
        const QJsonArray summaries = RunPythonReader(SummaryReader, {ics}, &error).array();
        QVERIFY2(!summaries.isEmpty(), qPrintable(error));
        QCOMPARE(summaries.size(), 2);
        // Each event names the estate and then the client. Only the beginning is compared, which
        // leaves the rest of the summary free.
        for (const QJsonValue& s : summaries)
            QVERIFY2(s.toString().startsWith(QStringLiteral("Επίδειξη ακινήτου Κ1 - Παπάς")), qPrintable(s.toString()));
        // This test queued no answers, so the exports must finish without showing a message.
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u'|')));
    }
};

// The tests need a widget application, which this macro creates before it runs them. The generated
// moc code follows, since the class is declared in this source.
QTEST_MAIN(tst_HistoryWindows)
#include "tst_historywindows.moc"
