/*
 * Builds the coworker list window and routes its toolbar, menu and mouse actions to a
 * CoworkerList. The constructor lays out the widgets, groups buttons and menu items under string
 * keys in m_borrowed, then creates the list, connects it and loads it. Signals from the list lead
 * to UpdateCommands, which switches the record commands and refreshes the count in the status bar.
 * Edit, delete and email use the current row, while labels and sync go through every selected id.
 */
#include "parties/CoworkerListWindow.h"
#include "core/User.h"
#include "parties/ContactExport.h"
#include "adverts/LabelsDialog.h"
#include "widgets/GridLines.h"
#include "records/RecordDialog.h"
#include "parties/PartyHooks.h"
#include "records/RecordListWindow.h"
#include "records/SheetExport.h"
#include "parties/CoworkerList.h"
#include "core/AppState.h"
#include "parties/PartyEditors.h"
#include "core/Settings.h"
#include "widgets/TBarText.h"
#include "platform/desktop/WindowRegistry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace RecordListWindow;

namespace {

// The suggested name of an exported file.
const QString CoworkerExportName = QStringLiteral("Συνεργάτες");

} // namespace

CoworkerListWindow::CoworkerListWindow(QWidget* parent) : QWidget(parent)
{
    auto* top = SetUp(this, QStringLiteral("frmCoWork_List"), QStringLiteral("Κατάλογος συνεργατών"), 12000, 6500);
    HoldLogoutWhileOpen(this);
    // The leading :: picks the free function, where id 0 stands for a new record; inside the class
    // the plain name means the member, which takes no id.
    tBar = AddToolBar(top, "tBar",
        {
            {"add", QStringLiteral("Προσθήκη"), QStringLiteral("Προσθήκη νέου συνεργάτη"), QStyle::SP_FileDialogNewFolder,
             [] { ::EditCoworker(0); }},
            {"edit", QStringLiteral("Επεξεργασία"), QStringLiteral("Επεξεργασία στοιχείων συνεργάτη"), QStyle::SP_FileDialogDetailedView,
             [this] { EditCoworker(); }},
            {"del", QStringLiteral("Διαγραφή"), QStringLiteral("Διαγραφή συνεργάτη"), QStyle::SP_TrashIcon,
             [this] { RemoveCoworker(); }},
            {"email", QStringLiteral("Email"), QStringLiteral("Αποστολή email στον συνεργάτη"), QStyle::SP_CommandLink,
             [this] { SendEmail(); }},
        });
    auto* search = AddSearchRow(top, "picSearch");
    txtName = new TBarText;
    txtName->setObjectName(QStringLiteral("txtName"));
    search->addWidget(txtName, 1);
    search->addStretch(2);
    List = new QTreeView;
    List->setObjectName(QStringLiteral("List"));
    List->setAccessibleName(QStringLiteral("Συνεργάτες"));
    ShowGridLines(List, settings().Gridlines == 1);
    top->addWidget(List, 1);
    // cList is not created until further down, so the export action gets a lambda that reads the
    // pointer when it is needed instead of a copy of an unset one.
    AddExportTool(tBar, List, CoworkerExportName,
                  {ContactExportAction(this, ContactKind::Coworker, [this] { return cList; }, CoworkerExportName)});
    sBarPanel1 = AddStatusBar(top);

    const auto button = [this](const char* key) { return Button(tBar, key); };
    // Each key ties a toolbar button to its menu items, so UpdateCommands can switch them together
    // by name. The keys here must match the ones used there.
    const auto add = [this](const QString& key, const QList<QObject*>& controls) { Borrow(m_borrowed, key, controls); };
    add(QStringLiteral("edit"), {button("edit"), Item("mnCoworkEdit")});
    add(QStringLiteral("del"), {button("del"), Item("mnCoworkDel")});
    add(QStringLiteral("sep"), {Item("mnCoworkSep")});
    add(QStringLiteral("email"), {button("email"), Item("mnCoworkEmail"), Item("mnCoworkLabels")});
    add(QStringLiteral("export"), {Item("mnCoworkSheet"), Item("mnCoworkVCard")});
    // The sync items join the menu group only when a workgroup is configured.
    if (settings().HasWorkgroup)
        add(QStringLiteral("sync"), {Item("mnCoworkSync"), Item("mnCoworkSyncSep")});
    add(QStringLiteral("list"), {Item("mnCoworkList"), Item("mnCoworkListSep")});

    cList = new CoworkerList(this);
    cList->Initialize(List);
    // Room for a whole name, company and the joined phones; the e-mail column takes the rest.
    const int ch = List->fontMetrics().averageCharWidth();
    // Widths in average characters: at 7 pixels each, the columns get 280, 154 and 182 pixels.
    const int chars[] = {40, 22, 26};
    for (int c = 0; c < 3; ++c)
        List->header()->resizeSection(c, ch * chars[c]);
    // The connections are made before Load(0), so a signal raised by the first load already
    // reaches UpdateCommands.
    connect(cList, &CoworkerList::Changed, this, &CoworkerListWindow::UpdateCommands);
    connect(cList, &CoworkerList::LeftClick, this, &CoworkerListWindow::UpdateCommands);
    connect(cList, &CoworkerList::RowChanged, this, &CoworkerListWindow::UpdateCommands);
    connect(cList, &CoworkerList::DblClick, this, [](qint32 id) {
        if (id > 0)
            ::EditCoworker(id);
    });
    connect(cList, &CoworkerList::RightClick, this, &CoworkerListWindow::ShowMenu);
    cList->Load(0);
    connect(txtName, &TBarText::Change, this, [this] { cList->Find(txtName->Text()); });
}

CoworkerListWindow::~CoworkerListWindow()
{
    // Runs before the QWidget base destroys the child widgets, among them the toolbar that holds
    // the borrowed buttons.
    m_borrowed.Clear();
    // The list lets go of its view while the view is still whole.
    delete cList;
}

CoworkerListWindow* CoworkerListWindow::ShowList()
{
    // This name must stay equal to the one the constructor passes to SetUp, or an open window
    // would not be found and a second one would be built.
    auto* w = qobject_cast<CoworkerListWindow*>(WindowRegistry::Find(QStringLiteral("frmCoWork_List")));
    if (!w)
        w = new CoworkerListWindow;
    ShowListWindow(w);
    return w;
}

void CoworkerListWindow::UpdateCommands()
{
    // Without a current record ItemID is not above 0, and the three record commands go grey. The
    // other keys do not depend on the row and are left alone.
    const bool focused = cList->ItemID() > 0;
    for (const char* key : {"edit", "del", "email"})
        m_borrowed.setEnabled(QString::fromLatin1(key), focused);
    sBarPanel1->setText(QString::number(cList->ListCount()) + QStringLiteral(" συνεργάτες"));
}

void CoworkerListWindow::ExportToSheet()
{
    ExportViewToSheet(this, List, CoworkerExportName);
}

void CoworkerListWindow::ExportCards()
{
    ExportContacts(this, ContactKind::Coworker, ContactIds(*cList), CoworkerExportName);
}

void CoworkerListWindow::EditCoworker()
{
    if (const qint32 id = cList->ItemID(); id > 0)
        ::EditCoworker(id);
}

void CoworkerListWindow::RemoveCoworker()
{
    if (cList->ItemID() > 0)
        cList->Delete();
}

void CoworkerListWindow::SendEmail()
{
    if (cList->ItemID() <= 0)
        return;
    SendMailTo(cList->SelectedMail(),
               QStringLiteral("Δεν έχετε καταχωρήσει διεύθυνση ηλεκτρονικού ταχυδρομείου σε αυτόν τον συνεργάτη."));
}

void CoworkerListWindow::AddLabels()
{
    for (qint32 id : cList->SelectedIds())
        LabelsDialog::shared().AddLabel(id, ObjectKind::Coworker);
}

void CoworkerListWindow::SyncCoworkers()
{
    // The hook may be empty when no subsystem registered it, and calling an empty std::function
    // throws, so it is tested before the loop.
    if (PartyHooks::Get().postObject)
        for (qint32 id : cList->SelectedIds())
            PartyHooks::Get().postObject(id, ObjectKind::Coworker, ChangeAction::Changed);
}

void CoworkerListWindow::ShowMenu()
{
    // Qualified because the member of the same name would otherwise hide the shared function.
    RecordListWindow::ShowMenu(QStringLiteral("mnCoworkers"), m_borrowed);
}
