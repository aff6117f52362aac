/*
 * Shows the clients' requests in a filtered list and runs the commands on them. The constructor
 * builds the tool bar, search band, filter panel, view and status bar, groups the buttons with
 * their menu items by key, and only then makes the RequestList, whose signals lead back to
 * UpdateCommands. ViewRequests finds or makes the window, sets the filter and then loads the rows.
 * Commands take their request from the list at the moment they run: the focused row for editing,
 * finding and the client, the selected ids for publishing and syncing.
 */
#include "requests/RequestListWindow.h"
#include "requests/FindEstatesWindow.h"
#include "requests/RequestHooks.h"
#include "requests/RequestList.h"
#include "core/AppState.h"
#include "parties/PartyEditors.h"
#include "requests/RequestEditor.h"
#include "core/Icons.h"
#include "core/Settings.h"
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

using namespace Qt::Literals::StringLiterals;
using namespace RecordListWindow;

namespace {
// The key under which ViewRequests looks the window up; the constructor gives SetUp the same
// constant, so a second call finds the open window.
const QString kName = u"frmRequest_List"_s;
}

RequestListWindow::RequestListWindow(QWidget* parent) : QWidget(parent)
{
    auto* top = SetUp(this, kName, u"Κατάλογος ζητήσεων"_s, 13000, 9750);
    HoldLogoutWhileOpen(this);
    setMinimumWidth(twips(9870));
    tBar = AddToolBar(top, "tBar",
                      {
                          {"add", u"Προσθήκη"_s, u"Προσθήκη νέας ζήτησης"_s, QStyle::SP_FileDialogNewFolder,
                           [] {
                               // Id 0 asks for a new request and client 0 names no client; both
                               // are variables because the editor takes them by reference.
                               qint32 id = 0, client = 0;
                               ::EditRequest(id, client);
                           }},
                          {"edit", u"Επεξεργασία"_s, u"Επεξεργασία στοιχείων ζήτησης"_s, QStyle::SP_FileDialogDetailedView,
                           [this] { EditRequest(); }},
                          {"del", u"Διαγραφή"_s, u"Διαγραφή ζήτησης"_s, QStyle::SP_TrashIcon,
                           [this] { RemoveRequest(); }},
                          {"execute", u"Εύρεση"_s, u"Εύρεση ακινήτων βάση στοιχείων ζήτησης"_s, QStyle::SP_FileDialogContentsView,
                           [this] { ExecuteRequest(); }},
                          {"curr", u"Δρχ/Ευρώ"_s, u"Εναλλαγή νομίσματος σε Δραχμές ή Ευρώ"_s, QStyle::SP_BrowserReload,
                           [this] { rList->SetShowEuro(!rList->ShowEuro()); }},
                          {"filter", u"Φίλτρο"_s, u"Εμφάνιση/απόκρυψη φίλτρου αναζήτησης ζητήσεων (F3)"_s, QStyle::SP_FileDialogListView,
                           [this] { ctFilter->setIsVisible(!ctFilter->IsVisible()); }},
                          {"post", u"Δημοσίευση"_s, u"Δημοσίευση ζήτησης στο web"_s, QStyle::SP_DriveNetIcon,
                           [this] { WebUpdate(); }},
                          {"print", u"Εκτύπωση"_s, u"Εκτύπωση καταλόγου"_s, QStyle::SP_DialogSaveButton,
                           [this] { PrintList(); }},
                      });
    // The tool bar made it by its key; a misspelt one is noted and fails the window's test.
    if (auto* post = qobject_cast<QAction*>(Button(tBar, "post")))
        post->setIcon(AppIcon(u"publish"_s));

    // The search band finds by registry code only.
    auto* search = AddSearchRow(top, "picSearch", u"Αρ. Μητρώου"_s);
    txtCode = new TBarText;
    txtCode->setObjectName(u"txtCode"_s);
    search->addWidget(txtCode, 1);
    search->addStretch(2);

    ctFilter = new FilterPanel;
    ctFilter->setObjectName(u"ctFilter"_s);
    List = new QTreeView;
    List->setObjectName(u"List"_s);
    List->setAccessibleName(u"Ζητήσεις"_s);
    AddFilteredList(top, ctFilter, 3600, List);
    AddExportTool(tBar, List, u"Ζητήσεις"_s);
    sBarPanel1 = AddStatusBar(top);
    sBarPanel1->setObjectName(u"sBarPanel1"_s);
    sBarPanel2 = AddFilterStatus(sBarPanel1)->findChild<QLabel*>(u"sBarPanel2"_s);

    // Each key ties a tool button to its menu items, so one call enables or hides them together.
    // The buttons are looked up by key, so the tool bar must be complete by now.
    const auto button = [this](const char* key) { return Button(tBar, key); };
    const auto add = [this](const QString& key, const QList<QObject*>& controls) { Borrow(m_borrowed, key, controls); };
    add(u"edit"_s, {button("edit"), Item("mnReqEdit")});
    add(u"del"_s, {button("del"), Item("mnReqDel")});
    add(u"client"_s, {Item("mnReqClient"), Item("mnReqSep")});
    add(u"execute"_s, {button("execute"), Item("mnReqExec")});
    add(u"post"_s, {button("post"), Item("mnReqPost")});
    if (settings().HasWorkgroup)
        add(u"sync"_s, {Item("mnReqSync")});
    add(u"export"_s, {Item("mnReqSheet")});
    add(u"list"_s, {Item("mnReqList"), Item("mnRecListSep")});
    // A user without the publishing right does not see this command at all; UpdateCommands tests
    // the right again when it enables the group.
    m_borrowed.setVisible(u"post"_s, CurrentUser.CanPublish);

    rList = new RequestList(this);
    // Client 0 keeps the client column and lists the requests of all clients. No rows are asked
    // for here: ViewRequests calls Load once the filter is set.
    rList->Initialize(List, ctFilter, 0);
    ctFilter->Clear();
    ctFilter->setFltView(1, true);
    connect(rList, &RequestList::Changed, this, &RequestListWindow::UpdateCommands);
    connect(rList, &RequestList::LeftClick, this, &RequestListWindow::UpdateCommands);
    connect(rList, &RequestList::RowChanged, this, &RequestListWindow::UpdateCommands);
    connect(rList, &RequestList::DblClick, this, [](qint32 id) {
        qint32 client = 0;
        if (id > 0)
            ::EditRequest(id, client);
    });
    connect(rList, &RequestList::RightClick, this, &RequestListWindow::ShowMenu);
    connect(ctFilter, &FilterPanel::SwitchFilter, this, [this] { ctFilter->setVisible(ctFilter->IsVisible()); });
    connect(txtCode, &TBarText::Change, this, [this] { rList->Find(txtCode->Text().trimmed()); });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // F3 answers only while the focus is in this window or one of its children, not elsewhere in
    // the same top-level window.
    f3->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, [this] { ctFilter->setIsVisible(!ctFilter->IsVisible()); });
    // Sets the first state of the buttons and status texts; it reads the list, the filter and both
    // labels, so it must come after them.
    UpdateCommands();
}

RequestListWindow::~RequestListWindow()
{
    // An exception leaving a destructor would end the program, so it is shown in a message
    // instead; the steps after the one that threw are then skipped. The list goes first because it
    // works on both the view and the filter panel.
    try {
        rList->Terminate();
        // The list lets go of its view while the view is still whole.
        delete rList;
        rList = nullptr;
        m_borrowed.Clear();
        ctFilter->Terminate();
    } catch (const std::exception& e) {
        MsgBox(u"Σφάλμα: 0\n"_s + QString::fromLocal8Bit(e.what()), MsgIcon::Warning);
    }
}

// A scope above 0 resets the filter and reloads, even on an open window. For example,
// ViewRequests(0) on a closed window loads once, a second ViewRequests(0) only brings it forward,
// and ViewRequests(3) then clears the filter, sets scope 3 and loads again.
RequestListWindow* RequestListWindow::ViewRequests(qint32 ScpID)
{
    auto* w = qobject_cast<RequestListWindow*>(WindowRegistry::Find(kName));
    const bool loading = !w;
    if (loading)
        w = new RequestListWindow;
    ShowListWindow(w);
    if (ScpID > 0) {
        w->ctFilter->Clear();
        w->ctFilter->setFltView(1, true);
        w->ctFilter->setFltScope(ScpID, true);
        // Comes after the filter calls because each row is matched against the filter as it is
        // read; 0 loads the whole list, not one request.
        w->rList->Load(0);
    } else if (loading) {
        w->rList->Load(0);
    }
    WindowRegistry::BringToFront(w);
    return w;
}

void RequestListWindow::ExportToSheet()
{
    ExportViewToSheet(this, List, u"Ζητήσεις"_s);
}

// Runs after each list change, click or row change. With no row focused the id is not above 0, so
// the commands on a request go grey, while the list and export groups are left alone.
void RequestListWindow::UpdateCommands()
{
    const bool selected = rList->ItemID() > 0;
    for (const QString& key : {u"edit"_s, u"del"_s, u"client"_s, u"execute"_s})
        m_borrowed.setEnabled(key, selected);
    m_borrowed.setEnabled(u"post"_s, selected && CurrentUser.CanPublish);
    sBarPanel1->setText(QString::number(rList->ListCount()) + u" ζητήσεις "_s);
    // Hides the label's parent, so the whole filter panel of the status bar goes and not just its
    // text.
    sBarPanel2->parentWidget()->setVisible(ctFilter->FilterActive());
}

void RequestListWindow::EditRequest()
{
    // The leading :: below is needed, since the plain name would find this method instead of the
    // editor function.
    qint32 id = rList->ItemID(), client = 0;
    if (id > 0)
        ::EditRequest(id, client);
}

void RequestListWindow::RemoveRequest()
{
    // The focused row only guards the call; the list itself decides what to delete, asks about it,
    // and may take several requests at once.
    if (rList->ItemID() > 0)
        rList->Delete();
}

void RequestListWindow::ExecuteRequest()
{
    const qint32 id = rList->ItemID();
    // Each finder window lives until the user closes it.
    if (id > 0)
        (new FindEstatesWindow)->ViewByRequest(id);
}

void RequestListWindow::ViewClient()
{
    // Read from the focused row's tags, without a query; 0 means no focused row or a request
    // without a client, and both end in the message.
    const qint32 client = rList->ClientID();
    if (client <= 0) {
        MsgBox(u"Η ζήτηση που επιλέξατε δεν περιέχει ενδιαφερόμενο πελάτη."_s, MsgIcon::Information);
        return;
    }
    ::EditClient(client, QString(), true);
}

void RequestListWindow::PrintList()
{
    rList->PrintList(u"ΚΑΤΑΛΟΓΟΣ ΖΗΤΗΣΕΩΝ"_s, QString());
}

void RequestListWindow::WebUpdate()
{
    if (settings().WebServer.isEmpty()) {
        MsgBox(QStringList{u"Δεν έχετε ορίσει την διεύθυνση του διακομιστή (server) που θα δημοσιεύονται"_s,
                           u"οι αγγελίες σας."_s, u"Για να ορίσετε την διεύθυνση, από το κεντρικό μενού επιλέξτε"_s,
                           u"\"Βοηθήματα -> Επιλογές\"."_s}
                   .join(u'\n'),
               MsgIcon::Information, MsgButtons::Ok, u"Δημοσίευση Αγγελιών"_s);
        return;
    }
    // An empty selection or an unfilled hook ends the command without a message.
    const QList<qint32> ids = rList->SelectedIds();
    if (!ids.isEmpty() && RequestHooks::Get().publishItems)
        RequestHooks::Get().publishItems(ids, WebTable::Requests);
}

// Hands over the selected requests one by one, each reported as changed; nothing happens while the
// hook is empty.
void RequestListWindow::SyncRequests()
{
    if (PartyHooks::Get().postObject)
        for (qint32 id : rList->SelectedIds())
            PartyHooks::Get().postObject(id, ObjectKind::Request, ChangeAction::Changed);
}

void RequestListWindow::ShowMenu()
{
    // Qualified because this method hides the namespace's function of the same name.
    RecordListWindow::ShowMenu(u"mnRequests"_s, m_borrowed);
}
