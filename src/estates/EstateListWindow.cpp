/*
 * Builds the estate register window and turns each tool bar button, menu item, key and typed
 * search into a call on its EstateList, an editor or a hook. The constructor builds the widgets
 * first, then groups the buttons with the main window's menu items, then creates the list over the
 * view and the filter panel. From then on the list's signals lead to UpdateCommands, which sets
 * the enabled state of the commands and the status bar. Single-estate commands work on the focused
 * row, while publishing, synchronising and advert texts work on the selected ids. The destructor
 * takes the parts down in a fixed order.
 */
#include "estates/EstateListWindow.h"
#include "estates/EstateListHooks.h"
#include "estates/EstateList.h"
#include "adverts/AdvertEditor.h"
#include "core/AppState.h"
#include "parties/PartyEditors.h"
#include "estates/EstateEditor.h"
#include "core/Icons.h"
#include "core/Settings.h"
#include "core/SwitchUserDialog.h"
#include "core/User.h"
#include "filter/FilterPanel.h"
#include "parties/PartyHooks.h"
#include "records/RecordListWindow.h"
#include "records/SheetExport.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"
#include "widgets/TBarText.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace RecordListWindow;
using namespace Qt::Literals::StringLiterals;

namespace {
// The key under which ViewEstates looks for an open window, so SetUp must be given this same name
// or a second window would be made.
const QString kName = u"frmEstate_List"_s;
}

EstateListWindow::EstateListWindow(QWidget* parent) : QWidget(parent)
{
    auto* top = SetUp(this, kName, u"Κατάλογος ακινήτων"_s, 12600, 9750);
    HoldLogoutWhileOpen(this);
    setMinimumWidth(twips(9870));
    tBar = AddToolBar(top, "tBar",
        {
            {"add", u"Προσθήκη"_s, u"Προσθήκη νέου ακινήτου"_s, QStyle::SP_FileDialogNewFolder,
             [] {
                 // Both ids are 0, which opens the editor for a new estate with no owner set. The
                 // global function is meant, not the member of the same name.
                 qint32 id = 0, owner = 0;
                 ::EditEstate(id, owner);
             }},
            {"edit", u"Επεξεργασία"_s, u"Επεξεργασία στοιχείων ακινήτου"_s, QStyle::SP_FileDialogDetailedView,
             [this] { EditEstate(); }},
            {"del", u"Διαγραφή"_s, u"Διαγραφή ακινήτου"_s, QStyle::SP_TrashIcon,
             [this] { RemoveEstate(); }},
            {"history", u"Ιστορικό"_s, u"Ιστορικό ακινήτου"_s, QStyle::SP_FileDialogInfoView,
             [this] { EstateHistory(); }},
            {"execute", u"Εύρεση"_s, u"Εύρεση ζητήσεων βάση στοιχείων του ακινήτου"_s, QStyle::SP_FileDialogContentsView,
             [this] { ExecuteEstate(); }},
            {"curr", u"Δρχ/Ευρώ"_s, u"Εναλλαγή νομίσματος σε Δραχμές ή Ευρώ"_s, QStyle::SP_BrowserReload,
             [this] { eList->SetShowEuro(!eList->ShowEuro()); }},
            {"filter", u"Φίλτρο"_s, u"Εμφάνιση/απόκρυψη φίλτρου εμφάνισης ακινήτων (F3)"_s, QStyle::SP_FileDialogListView,
             [this] { ToggleFilter(); }},
            {"post", u"Δημοσίευση"_s, u"Ενημέρωση ή διαγραφή αγγελίας στο Web"_s, QStyle::SP_DriveNetIcon,
             [this] { WebUpdate(); }},
            {"text", u"Αγγελίες"_s, u"Δημοσίευση αγγελίας σε κείμενο"_s, QStyle::SP_FileIcon,
             [this] { EditAdvertTexts(); }},
            {"user", u"Μεταφορά"_s, u"Μεταφορά ακινήτων σε διαφορετικό χρήστη"_s, QStyle::SP_ArrowRight,
             [this] { SwitchUser(); }},
            {"print", u"Εκτύπωση"_s, u"Εκτύπωση καταλόγου"_s, QStyle::SP_DialogSaveButton,
             [this] { PrintList(); }},
        });
    // The tool bar made these by their keys; a misspelt one is noted and fails the window's test.
    if (auto* curr = qobject_cast<QAction*>(Button(tBar, "curr")))
        curr->setCheckable(true);
    if (auto* add = qobject_cast<QAction*>(Button(tBar, "add")))
        add->setIcon(AppIcon(u"estates"_s));
    if (auto* post = qobject_cast<QAction*>(Button(tBar, "post")))
        post->setIcon(AppIcon(u"publish"_s));

    auto* search = AddSearchRow(top, "picSearch", u"Αρ. Μητρώου"_s);
    txtCode = new TBarText;
    txtCode->setObjectName(u"txtCode"_s);
    txtAddress = new TBarText;
    txtAddress->setObjectName(u"txtAddress"_s);
    search->addWidget(txtCode, 1);
    search->addSpacing(12);
    search->addWidget(new QLabel(u"Διεύθυνση"_s));
    search->addWidget(txtAddress, 2);
    search->addStretch(1);

    ctFilter = new FilterPanel;
    ctFilter->setObjectName(u"ctFilter"_s);
    List = new QTreeView;
    List->setObjectName(u"List"_s);
    List->setAccessibleName(u"Ακίνητα"_s);
    AddFilteredList(top, ctFilter, 3600, List);
    AddExportTool(tBar, List, u"Ακίνητα"_s);
    sBarPanel1 = AddStatusBar(top);
    sBarPanel2 = AddFilterStatus(sBarPanel1)->findChild<QLabel*>(u"sBarPanel2"_s);
    // The panel keeps its own shown flag. The widget's visibility is copied from it here, so the
    // flag stays the one source for both.
    connect(ctFilter, &FilterPanel::SwitchFilter, this, [this] { ctFilter->setVisible(ctFilter->IsVisible()); });

    // The borrowed groups, in the order the Estates menu expects them.
    const auto button = [this](const char* key) { return Button(tBar, key); };
    // Ties one key to a tool bar button and its menu items, so that a single setEnabled or
    // setVisible on the key changes them together. UpdateCommands relies on these exact keys.
    const auto add = [this](const QString& key, const QList<QObject*>& controls) { Borrow(m_borrowed, key, controls); };
    add(u"edit"_s, {button("edit"), Item("mnEstateEdit")});
    add(u"del"_s, {button("del"), Item("mnEstateDel")});
    add(u"owner"_s, {Item("mnEstateClient")});
    add(u"history"_s, {button("history"), Item("mnEstateHist"), Item("mnEstateSep")});
    add(u"execute"_s, {button("execute"), Item("mnEstateExec")});
    add(u"post"_s, {button("post"), Item("mnEstatePost")});
    add(u"user"_s, {button("user"), Item("mnEstateUser")});
    add(u"print"_s, {button("print")});
    // Without a workgroup the key "sync" is not registered, so no other code here may count on it
    // being present.
    if (settings().HasWorkgroup)
        add(u"sync"_s, {Item("mnEstateSync")});
    add(u"export"_s, {Item("mnEstateSheet")});
    add(u"list"_s, {Item("mnEstateList"), Item("mnEstateListSep")});
    // The user's rights decide visibility once, when the window is built. UpdateCommands later
    // changes just the enabled state, so a change of rights shows on these two groups in the next
    // window.
    m_borrowed.setVisible(u"post"_s, CurrentUser.CanPublish);
    m_borrowed.setVisible(u"user"_s, CurrentUser.IsAdmin);

    // The window is the parent, yet the destructor deletes the list itself, because Qt would
    // delete children in an order that could take the view first.
    eList = new EstateList(this);
    eList->Initialize(List, ctFilter, 0);
    // The panel says whether it is shown only once it is set up.
    ctFilter->setVisible(ctFilter->IsVisible());
    // The filter starts on view 1, the same state ViewEstates restores for a chosen disposition.
    // No rows are loaded here; that is left to ViewEstates.
    ctFilter->Clear();
    ctFilter->setFltView(1, true);
    // These connections come after the filter is set, so nothing done above reaches
    // UpdateCommands. The constructor therefore calls it once at its end to give the buttons and
    // the status bar their first state.
    connect(eList, &EstateList::Changed, this, &EstateListWindow::UpdateCommands);
    connect(eList, &EstateList::LeftClick, this, &EstateListWindow::UpdateCommands);
    connect(eList, &EstateList::RowChanged, this, &EstateListWindow::UpdateCommands);
    // The signal brings the row's id, so the estate under the double click is opened without
    // asking which row has the focus. An id of 0 or less is ignored.
    connect(eList, &EstateList::DblClick, this, [](qint32 id) {
        qint32 owner = 0;
        if (id > 0)
            ::EditEstate(id, owner);
    });
    connect(eList, &EstateList::RightClick, this, &EstateListWindow::ShowMenu);

    // F3 works wherever the focus is inside the window.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // Qt's default context would take the key anywhere in the active top-level window. This one
    // limits it to this widget and its children.
    f3->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, &EstateListWindow::ToggleFilter);
    // Each box searches by its own field and passes the other one as empty, so typing an address
    // ignores a code still standing in the first box.
    connect(txtCode, &TBarText::Change, this, [this] { eList->Find(txtCode->Text(), QString()); });
    connect(txtAddress, &TBarText::Change, this, [this] { eList->Find(QString(), txtAddress->Text()); });
    UpdateCommands();
}

// The list is stopped and deleted before the borrowed menu items are given up and the filter panel
// is ended, since the list was set up on both the view and the panel.
EstateListWindow::~EstateListWindow()
{
    // A destructor must not let an exception out, as that would end the program. The error is
    // shown instead, and the steps after the failing one are skipped.
    try {
        eList->Terminate();
        // The list lets go of its view while the view is still whole.
        delete eList;
        // Cleared so that UpdateCommands returns at once if a signal still reaches it during the
        // teardown.
        eList = nullptr;
        m_borrowed.Clear();
        ctFilter->Terminate();
    } catch (const std::exception& e) {
        MsgBox(u"Σφάλμα: "_s + u"0\n"_s + QString::fromUtf8(e.what()), MsgIcon::Warning);
    }
}

// With 0, a new window loads its list and an open one keeps its rows and filter. With 3, for
// example, new and open windows alike get a cleared filter, view 1 and disposition 3, and are then
// loaded.
EstateListWindow* EstateListWindow::ViewEstates(qint32 ScpID)
{
    auto* w = qobject_cast<EstateListWindow*>(WindowRegistry::Find(kName));
    if (!w) {
        w = new EstateListWindow;
        // A new window opened for a disposition is not loaded here, because it is loaded below
        // once the filter is set; loading twice would waste a query.
        if (ScpID == 0)
            w->eList->Load(0);
    }
    ShowListWindow(w);
    if (ScpID > 0) {
        w->ctFilter->Clear();
        w->ctFilter->setFltView(1, true);
        w->ctFilter->setFltScope(ScpID, true);
        w->eList->Load(0);
    }
    WindowRegistry::BringToFront(w);
    return w;
}

void EstateListWindow::ExportToSheet()
{
    ExportViewToSheet(this, List, u"Ακίνητα"_s);
}

// Runs after each change of rows, focus or selection. It has to stay cheap and must not change the
// list, or it would call itself again through the signals.
void EstateListWindow::UpdateCommands()
{
    if (!eList)
        return;
    // The focused row decides, also for commands that go on to use the selected ids.
    const bool selected = eList->ItemID() > 0;
    for (const QString& key : {u"edit"_s, u"del"_s, u"execute"_s, u"history"_s, u"user"_s})
        m_borrowed.setEnabled(key, selected);
    // Publishing needs the right as well as a row, so it is kept out of the loop above.
    m_borrowed.setEnabled(u"post"_s, selected && CurrentUser.CanPublish);
    sBarPanel1->setText(QString::number(eList->ListCount()) + u" ακίνητα"_s);
    // The label's parent is the whole filter part of the status bar; hiding just the label would
    // leave the rest of it standing.
    sBarPanel2->parentWidget()->setVisible(ctFilter->FilterActive());
}

// Flips the panel's flag and leaves the widget alone; showing or hiding it is the work of the
// SwitchFilter handler in the constructor.
void EstateListWindow::ToggleFilter()
{
    ctFilter->setIsVisible(!ctFilter->IsVisible());
}

void EstateListWindow::ShowMenu()
{
    RecordListWindow::ShowMenu(u"mnEstates"_s, m_borrowed);
}

void EstateListWindow::EditEstate()
{
    qint32 id = eList->ItemID(), owner = 0;
    if (id > 0)
        ::EditEstate(id, owner);
}

void EstateListWindow::RemoveEstate()
{
    eList->Delete();
}

void EstateListWindow::ExecuteEstate()
{
    // Calling an empty std::function throws, so the hook is tested before the call. With no
    // focused row, or no hook, nothing happens.
    if (const qint32 id = eList->ItemID(); id > 0 && EstateListHooks::Get().findRequests)
        EstateListHooks::Get().findRequests(id);
}

// Opens the owner of the focused row. An estate without an owner gives 0, and the user is told so
// instead of getting an empty editor.
void EstateListWindow::ViewClient()
{
    const qint32 owner = eList->ClientID();
    if (owner <= 0) {
        MsgBox(u"Το ακίνητο που επιλέξατε δεν περιέχει ιδιοκτήτη."_s, MsgIcon::Information);
        return;
    }
    ::EditClient(owner, QString(), true);
}

void EstateListWindow::EstateHistory()
{
    if (const qint32 id = eList->ItemID(); id > 0 && EstateListHooks::Get().viewHistory)
        EstateListHooks::Get().viewHistory(id);
}

void EstateListWindow::WebUpdate()
{
    // Tested before the selection, so a user without a server address learns of it even when no
    // row is selected.
    if (settings().WebServer.isEmpty()) {
        MsgBox(u"Δεν έχετε ορίσει την διεύθυνση του διακομιστή (server) που θα δημοσιεύονται\n"
               "οι αγγελίες των ακινήτων σας.\n"
               "Για να ορίσετε την διεύθυνση, από το κεντρικό μενού επιλέξτε\n"
               "\"Βοηθήματα -> Επιλογές\"."_s,
               MsgIcon::Information, MsgButtons::Ok, u"Δημοσίευση Αγγελιών"_s);
        return;
    }
    const QList<qint32> ids = eList->SelectedIds();
    if (ids.isEmpty() || !EstateListHooks::Get().publishItems)
        return;
    EstateListHooks::Get().publishItems(ids, WebTable::Objects);
}

// Runs for the selected rows once a user is picked; a result of 0 or less leaves the estates as
// they are.
void EstateListWindow::SwitchUser()
{
    // The transfer itself checks that the user is an administrator.
    if (const qint32 user = SwitchUserDialog::SwitchUser(0, this); user > 0)
        eList->SwitchUser(user);
}

void EstateListWindow::PrintList()
{
    eList->PrintList(u"ΚΑΤΑΛΟΓΟΣ ΑΚΙΝΗΤΩΝ"_s, QString());
}

// Reports each selected estate as changed although nothing in it was edited, which makes the hook
// post it again.
void EstateListWindow::SyncEstates()
{
    if (PartyHooks::Get().postObject)
        for (qint32 id : eList->SelectedIds())
            PartyHooks::Get().postObject(id, ObjectKind::Estate, ChangeAction::Changed);
}

// The one shared editor receives the selected estates in turn, so several rows end up in the same
// window.
void EstateListWindow::EditAdvertTexts()
{
    for (qint32 id : eList->SelectedIds())
        AdvertEditor::shared().AddAdvertisement(id);
}
