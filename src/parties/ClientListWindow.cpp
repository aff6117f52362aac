/*
 * Builds the client list window and turns its tool bar, menu and filter controls into calls on a
 * ClientList, which holds the rows. The constructor makes only the controls; LoadClients then
 * creates the list, binds it to the tree view, connects its signals and starts the first load, so
 * the handlers that use cList rely on LoadClients having run. Each tool button and its menu item
 * share a key in m_borrowed, through which UpdateCommands switches them together whenever the rows
 * or the focus change. Column widths are read from the settings when a list is bound and written
 * back when the window is destroyed.
 */
#include "parties/ClientListWindow.h"
#include "core/User.h"
#include "adverts/LabelsDialog.h"
#include "adverts/PrintPreviewWindow.h"
#include "parties/PartyHooks.h"
#include "records/RecordDialog.h"
#include "records/RecordListWindow.h"
#include "records/SheetExport.h"
#include "parties/Client.h"
#include "parties/ClientList.h"
#include "parties/ContactExport.h"
#include "parties/ContactImportDialog.h"
#include "parties/PartyStore.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "parties/PartyEditors.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"
#include "widgets/GridLines.h"
#include "widgets/OptionalDateEdit.h"
#include "widgets/Progress.h"
#include "widgets/TBarText.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/RunningJob.h"
#include "platform/desktop/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace RecordListWindow;

namespace {

// The suggested name of an exported file.
const QString ClientExportName = QStringLiteral("Πελάτες");

} // namespace

// Lays out the window from top to bottom and connects its controls, without a list yet: cList is
// made in LoadClients, so nothing here may load or read rows directly, only from handlers that run
// later.
ClientListWindow::ClientListWindow(QWidget* parent) : QWidget(parent)
{
    // LoadClients finds an open window by this very name, so the two strings must stay the same,
    // unusual capital included.
    auto* top = SetUp(this, QStringLiteral("frmCLient_List"), QStringLiteral("Κατάλογος πελατών"), 14500, 7500);
    HoldLogoutWhileOpen(this);
    // The short keys are looked up again by Button(tlBar, key) further down. The add command needs
    // the leading "::" to reach the global EditClient, which the member of the same name hides;
    // its id 0 stands for a new client.
    tlBar = AddToolBar(top, "tlBar",
        {
            {"add", QStringLiteral("Προσθήκη"), QStringLiteral("Προσθήκη νέου πελάτη"), QStyle::SP_FileDialogNewFolder,
             [] { ::EditClient(0, QString(), true); }},
            {"edit", QStringLiteral("Επεξεργασία"), QStringLiteral("Επεξεργασία στοιχείων πελάτη"), QStyle::SP_FileDialogDetailedView,
             [this] { EditClient(); }},
            {"del", QStringLiteral("Διαγραφή"), QStringLiteral("Διαγραφή πελάτη"), QStyle::SP_TrashIcon,
             [this] { RemoveClient(); }},
            {"history", QStringLiteral("Ιστορικό"), QStringLiteral("Ιστορικό συναντήσεων πελάτη"), QStyle::SP_FileDialogInfoView,
             [this] { ViewClientHistory(); }},
            {"estates", QStringLiteral("Προσφορές"), QStringLiteral("Εμφάνιση ακινήτων που ανήκουν στον πελάτη "), QStyle::SP_DirHomeIcon,
             [this] { ViewClientEstates(); }},
            {"requests", QStringLiteral("Ζητήσεις"), QStringLiteral("Εμφάνιση ζητήσεων του πελάτη"), QStyle::SP_FileDialogContentsView,
             [this] { ViewClientRequests(); }},
            {"email", QStringLiteral("Email"), QStringLiteral("Αποστολή email στον πελάτη"), QStyle::SP_CommandLink,
             [this] { SendEmail(); }},
            {"print", QStringLiteral("Εκτύπωση"), QStringLiteral("Εκτύπωση καταλόγου πελατών"), QStyle::SP_DialogSaveButton,
             [this] { PrintList(); }},
        });

    auto* search = AddSearchRow(top, "Picture1");
    txtName = new TBarText;
    txtName->setObjectName(QStringLiteral("txtName"));
    txtAFM = new TBarText;
    txtAFM->setObjectName(QStringLiteral("txtAFM"));
    search->addWidget(txtName, 2);
    search->addWidget(new QLabel(QStringLiteral("Α.Φ.Μ.")));
    search->addWidget(txtAFM, 1);
    search->addStretch(1);

    auto* frView = new QWidget;
    frView->setObjectName(QStringLiteral("frView"));
    auto* view = new QHBoxLayout(frView);
    view->setContentsMargins(6, 0, 6, 0);
    cmbView = new QComboBox;
    cmbView->setObjectName(QStringLiteral("cmbView"));
    // The position of an entry is the filter value: ViewChanged copies the index into fltView,
    // where 0 is all and 1 to 5 pick a role column. Reordering the texts would make them filter by
    // the wrong role.
    cmbView->addItems({QStringLiteral("Όλοι"), QStringLiteral("Πωλητές"), QStringLiteral("Αγοραστές"), QStringLiteral("Εκμισθωτές"),
                       QStringLiteral("Μισθωτές"), QStringLiteral("Τελικοί πελάτες")});
    dtFrom = new OptionalDateEdit;
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new OptionalDateEdit;
    dtTo->setObjectName(QStringLiteral("dtTo"));
    auto* cmdOK = new QPushButton(QStringLiteral("&ΟΚ"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Εμφάνιση πελατών βάση ημερομηνίας"));
    view->addWidget(new QLabel(QStringLiteral("Εμφάνιση")));
    view->addWidget(cmbView);
    view->addSpacing(12);
    // The range's caption apart from its "από": each date box is named by the caption and its own end.
    view->addWidget(new QLabel(QStringLiteral("Ημ/νία καταχώρησης:")));
    view->addWidget(new QLabel(QStringLiteral("από")));
    view->addWidget(dtFrom);
    view->addWidget(new QLabel(QStringLiteral("έως")));
    view->addWidget(dtTo);
    view->addWidget(cmdOK);
    view->addStretch();
    top->addWidget(frView);

    List = new QTreeView;
    List->setObjectName(QStringLiteral("List"));
    List->setAccessibleName(QStringLiteral("Πελάτες"));
    top->addWidget(List, 1);
    // The list is handed over as a function, not as a pointer, because cList does not exist yet
    // here and is replaced on each call of LoadClients.
    AddExportTool(tlBar, List, ClientExportName,
                  {ContactExportAction(this, ContactKind::Client, [this] { return cList; }, ClientExportName)});
    QAction* import = ContactImportAction(this);
    import->setIconText(QStringLiteral("Εισαγωγή"));
    import->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    tlBar->addAction(import);
    sBarPanel1 = AddStatusBar(top);

    const auto button = [this](const char* key) { return Button(tlBar, key); };
    const auto add = [this](const QString& key, const QList<QObject*>& controls) { Borrow(m_borrowed, key, controls); };
    // From here on a tool button and the menu items of the same command go under one key, so that
    // a single setEnabled or setVisible on the key reaches them all.
    add(QStringLiteral("edit"), {button("edit"), Item("mnClientsEdit")});
    add(QStringLiteral("del"), {button("del"), Item("mnClientsDel")});
    add(QStringLiteral("hist"), {button("history"), Item("mnClientsHistory")});
    add(QStringLiteral("estates"), {button("estates"), Item("mnClientsEstates")});
    add(QStringLiteral("requests"), {button("requests"), Item("mnClientsRequests")});
    // Has no tool button; ViewChanged shows it only in the view of final clients, index 5.
    add(QStringLiteral("finalest"), {Item("mnClientsFinal")});
    add(QStringLiteral("email"), {button("email"), Item("mnClientsEmail")});
    // Labels share the key of the printed list, so both are enabled by the same rule in
    // UpdateCommands.
    add(QStringLiteral("print"), {button("print"), Item("mnClientsPrint"), Item("mnClientsLabels")});
    add(QStringLiteral("export"), {Item("mnClientsSheet"), Item("mnClientsVCard")});
    // Read once, while the window is built: a change of the setting does not reach a window that
    // is already open.
    if (settings().HasWorkgroup)
        add(QStringLiteral("sync"), {Item("mnClientSync"), Item("mnClientsSyncSep")});
    add(QStringLiteral("sep"), {Item("mnClientsSep"), Item("mnClientsSep1")});
    add(QStringLiteral("list"), {Item("mnClientsList"), Item("mnClientsListSep")});

    // Connected after the combo box was filled, because adding the first entries already changes
    // the current index and would call ViewChanged before there is a list.
    connect(cmbView, &QComboBox::currentIndexChanged, this, [this] { ViewChanged(); });
    // Dates typed into the boxes count only from this click. A switch of the view reloads with the
    // dates last applied here, not with those in the boxes.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        cList->fltDateStart = dtFrom->date();
        cList->fltDateTo = dtTo->date();
        cList->Load(0);
        List->setFocus();
    });
    // Searches at each change of the text. Each box passes an empty string for the other one, so
    // that Find knows which column is meant.
    connect(txtName, &TBarText::Change, this, [this] { cList->Find(txtName->Text().trimmed(), QString()); });
    connect(txtAFM, &TBarText::Change, this, [this] { cList->Find(QString(), txtAFM->Text().trimmed()); });
}

ClientListWindow::~ClientListWindow()
{
    m_borrowed.Clear();
    // The widths are reached through the view's model, and SaveColumnWidths does nothing without
    // one, so this has to come before the list bound to the view is deleted.
    SaveColumnWidths();
    // The list lets go of its view while the view is still whole.
    delete cList;
}

// Opens the window on the given view, 0 to 5, or reuses the one already open. Either way the list
// object is made anew, which drops the old list's connections and date range, while the window and
// its controls stay.
ClientListWindow* ClientListWindow::LoadClients(quint8 fltView)
{
    auto* w = qobject_cast<ClientListWindow*>(WindowRegistry::Find(QStringLiteral("frmCLient_List")));
    if (!w)
        w = new ClientListWindow;
    delete w->cList;
    w->cList = new ClientList(w);
    w->cList->Initialize(w->List);
    ShowGridLines(w->List, settings().Gridlines == 1);
    // Needs the model that the view gets from the binding above; before that it would return
    // without setting a width.
    w->ApplyColumnWidths();
    // All signals are connected before the first load below, so the commands and the count in the
    // status bar already follow from that load.
    connect(w->cList, &ClientList::Changed, w, &ClientListWindow::UpdateCommands);
    connect(w->cList, &ClientList::LeftClick, w, &ClientListWindow::UpdateCommands);
    connect(w->cList, &ClientList::RowChanged, w, &ClientListWindow::UpdateCommands);
    connect(w->cList, &ClientList::DblClick, w, [w](qint32 id) { w->OpenEditor(id, QString()); });
    connect(w->cList, &ClientList::RightClick, w, &ClientListWindow::ShowMenu);
    // A combo box gives no signal when its index stays the same, so the load is then started by
    // hand; otherwise setCurrentIndex starts it through the connected signal. Calling both would
    // load the rows twice.
    if (w->cmbView->currentIndex() == fltView)
        w->ViewChanged();
    else
        w->cmbView->setCurrentIndex(fltView);
    ShowListWindow(w);
    return w;
}

void ClientListWindow::ViewChanged()
{
    // The filter must be set before Load, which reads it while building the query.
    cList->fltView = quint8(cmbView->currentIndex());
    cList->Load(0);
    m_borrowed.setVisible(QStringLiteral("finalest"), cList->fltView == 5);
    List->setFocus();
}

// Sets the state of the commands from the focused row and the number of rows, and rewrites the
// count in the status bar. It is the common target of the list's Changed, LeftClick and RowChanged
// signals.
void ClientListWindow::UpdateCommands()
{
    const bool focused = cList->ItemID() > 0;
    // The general state comes first and the two exceptions after it; in the other order it would
    // overwrite them. Printing needs rows but no focused one, and export stays enabled even for an
    // empty list.
    m_borrowed.SetEnabled(focused);
    m_borrowed.setEnabled(QStringLiteral("print"), cList->ListCount() > 0);
    m_borrowed.setEnabled(QStringLiteral("export"), true);
    sBarPanel1->setText(QString::number(cList->ListCount()) + QStringLiteral(" πελάτες "));
}

// The common way into the editor for the commands and the double click. The test matters because
// id 0 means a new client to the editor: without it, editing with no row selected would open an
// empty form.
void ClientListWindow::OpenEditor(qint32 id, const QString& tabKey)
{
    if (id > 0)
        ::EditClient(id, tabKey, true);
}

// These four differ only in the key of the tab the editor opens on; the empty key means the first
// tab.
void ClientListWindow::EditClient() { OpenEditor(cList->SelectedID(), QString()); }
void ClientListWindow::ViewClientEstates() { OpenEditor(cList->SelectedID(), QStringLiteral("estates")); }
void ClientListWindow::ViewClientRequests() { OpenEditor(cList->SelectedID(), QStringLiteral("requests")); }
void ClientListWindow::ViewClientHistory() { OpenEditor(cList->SelectedID(), QStringLiteral("history")); }

void ClientListWindow::RemoveClient()
{
    cList->Delete();
}

// Lets the user pick an estate of the selected client and opens it. Both steps are hooks that may
// be unset, and a result of 0 or less from the first one ends it, so in these cases nothing is
// opened.
void ClientListWindow::ViewFinalClientEstate()
{
    if (!PartyHooks::Get().selectFinalEstate)
        return;
    qint32 estate = PartyHooks::Get().selectFinalEstate(cList->SelectedID());
    qint32 owner = 0;
    if (estate > 0 && PartyHooks::Get().editEstate)
        PartyHooks::Get().editEstate(estate, owner);
}

void ClientListWindow::SendEmail()
{
    SendMailTo(cList->SelectedMail(),
               QStringLiteral("Δεν έχετε καταχωρήσει διεύθυνση ηλεκτρονικού ταχυδρομείου σε αυτόν τον πελάτη."),
               QStringLiteral("Αποστολή Email"));
}

// Works on every selected client, unlike the editing commands, which take the one id of
// SelectedID. The labels go to a shared dialog.
void ClientListWindow::AddLabels()
{
    for (qint32 id : cList->SelectedIds())
        LabelsDialog::shared().AddLabel(id, ObjectKind::Client);
}

// Posts each selected client as changed, though nothing in it was edited here. Without the
// postObject hook the command does nothing.
void ClientListWindow::SyncClients()
{
    if (PartyHooks::Get().postObject)
        for (qint32 id : cList->SelectedIds())
            PartyHooks::Get().postObject(id, ObjectKind::Client, ChangeAction::Changed);
}

void ClientListWindow::PrintList()
{
    // Every client the user may see, whatever the view, the dates and the hidden state.
    const QList<ClientPrintRow> rows = PartyStore::ClientsToPrint();
    QString body;
    int n = int(rows.size());
    const RunningJob job;
    // With no clients the body stays empty and the preview still opens. The same test guards
    // CloseProgress at the end, so the progress window is closed only if it was shown.
    if (n > 0) {
        ShowProgress(QStringLiteral("Δημιουργία εκτύπωσης"), QStringLiteral("Παρακαλώ περιμένετε ..."), n, true);
        // Names and addresses may come from partners: shown as text, never read as markup.
        const auto cell = [](const QString& content) { return QStringLiteral("    <td class='cell'>") + content + QStringLiteral("</td>"); };
        // cell() inserts its content as it stands, so each value has to pass through HtmlText
        // before it gets there. Null and empty values become a non-breaking space, which keeps the
        // bordered cell from being empty.
        const auto nbsp = [](const QVariant& v) { return IsNull(v) || v.toString().isEmpty() ? QStringLiteral("&nbsp;") : HtmlText(v.toString()); };
        body = QStringLiteral("<table width='100%' border='1' cellspacing='0' cellpadding='3' align='center'>  <tr valign='top'>");
        // The captions stand in the order in which the cells of a row are added below; a new
        // column has to be put into both places.
        for (const char* h : {"ΟΝΟΜΑ", "ΔΙΕΥΘΥΝΣΗ", "ΠΟΛΗ", "Τ.Κ.", "ΤΗΛΕΦΩΝΑ", "ΚΙΝΗΤΟ", "FAX", "EMAL"})
            body += QStringLiteral("    <td class='cellb'>") + QString::fromUtf8(h) + QStringLiteral("</td>");
        body += QStringLiteral("  </tr>");
        int i = 0;
        for (const ClientPrintRow& r : rows) {
            // Three spaces mark the border between the phones: "210" and "231" become "210   231",
            // and trimming removes the mark when one of them is missing.
            const QString phones = (NullToEmpty(r.phone1).toString() + QStringLiteral("   ") + NullToEmpty(r.phone2).toString()).trimmed();
            // The mark turns into a line break only after HtmlText, which would otherwise turn the
            // tag itself into visible text.
            const QString phoneCell = phones.isEmpty() ? QStringLiteral("&nbsp;")
                                                       : HtmlText(phones).replace(QStringLiteral("   "), QStringLiteral("<br>"));
            body += QStringLiteral("  <tr valign='top'>")
                + cell(HtmlText((NullToEmpty(r.lastName).toString() + u' ' + NullToEmpty(r.firstName).toString()).trimmed()))
                + cell(nbsp(r.address)) + cell(nbsp(r.city)) + cell(nbsp(r.zip)) + cell(phoneCell) + cell(nbsp(r.mobile))
                + cell(nbsp(r.fax)) + cell(nbsp(r.email)) + QStringLiteral("  </tr>");
            UpdateProgress(++i);
        }
        body += QStringLiteral("</table>");
    }
    PreviewDocument(body, QStringLiteral("ΚΑΤΑΛΟΓΟΣ ΠΕΛΑΤΩΝ"), 7, false);
    if (n > 0)
        CloseProgress();
}

void ClientListWindow::ExportToSheet()
{
    ExportViewToSheet(this, List, ClientExportName);
}

void ClientListWindow::ExportCards()
{
    ExportContacts(this, ContactKind::Client, ContactIds(*cList), ClientExportName);
}

void ClientListWindow::ShowMenu()
{
    // The qualified name is required: a plain ShowMenu would find this method and not the shared
    // function.
    RecordListWindow::ShowMenu(QStringLiteral("mnClients"), m_borrowed);
}

// Reads the layout text, pairs of column key and width such as "name;180,date;110", and sizes the
// matching columns. Columns are matched by key and not by position, so the order of the pairs does
// not matter, an unknown key is ignored and a column without a pair keeps its width.
void ClientListWindow::ApplyColumnWidths()
{
    const auto* model = List->model();
    if (!model)
        return;
    // The designed widths, replaced by the stored ones after the first close.
    const QString layout = settings().ClientListLayout.isEmpty()
        ? QStringLiteral("name;180,date;110,tel;150,email;150,address;160,location;110,afm;96")
        : settings().ClientListLayout;
    for (const QString& pair : layout.split(u',', Qt::SkipEmptyParts)) {
        const QString key = pair.section(u';', 0, 0);
        bool ok = false;
        int width = pair.section(u';', 1, 1).toInt(&ok);
        // A width that is not a number leaves ok false and skips the pair. For the designed
        // layout, a caption 130 pixels wide raises a width of 110 to 162, that is 130 + 32.
        for (int c = 0; ok && c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal, Qt::UserRole).toString() != key)
                continue;
            // A designed width never cuts its caption (with room for the sort arrow); a width the
            // user stored is his.
            if (settings().ClientListLayout.isEmpty())
                width = std::max(width, List->header()->fontMetrics().horizontalAdvance(
                                            model->headerData(c, Qt::Horizontal).toString()) + 32);
            List->header()->resizeSection(c, width);
        }
    }
}

// Writes the layout in the form ApplyColumnWidths reads, one pair for each model column. Once this
// text is stored, the designed widths and their minimum for the caption no longer apply.
void ClientListWindow::SaveColumnWidths()
{
    const auto* model = List->model();
    if (!model)
        return;
    QStringList pairs;
    for (int c = 0; c < model->columnCount(); ++c)
        pairs << model->headerData(c, Qt::Horizontal, Qt::UserRole).toString() + u';'
                     + QString::number(List->header()->sectionSize(c));
    settings().ClientListLayout = pairs.join(u',');
}
