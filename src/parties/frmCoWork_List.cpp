/*
 * Shows the coworkers in a window with a toolbar, a search box and a status bar, and ties them to
 * the matching entries of the main window's menu. The list object does the loading, searching and
 * deleting; this window turns its signals into command states, dialogs and the popup menu.
 * Commands that are on both toolbar and menu are grouped in m_borrowed under one key, so that
 * UpdateCommands switches them together. Editing, deleting and mailing act on the focused row,
 * whereas labels and synchronising take all selected rows.
 */
#include "parties/frmCoWork_List.h"
#include "parties/PartyForms.h"
#include "parties/PartyLinks.h"
#include "parties/PartyWindows.h"
#include "parties/clsCoworkList.h"
#include "core/AppState.h"
#include "core/mdlMain.h"
#include "core/mdlSettings.h"
#include "mainwindow/widgets/TBarText.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"
#include "platform/WindowRegistry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

frmCoWork_List::frmCoWork_List(QWidget* parent) : QWidget(parent)
{
    // The same string is passed to WindowRegistry::Find in ShowList, so the name is set before
    // Register and the two must stay equal.
    setObjectName(QStringLiteral("frmCoWork_List"));
    WindowRegistry::Register(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Κατάλογος συνεργατών"));
    resize(twips(12000), twips(6500));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    tBar = new QToolBar;
    tBar->setObjectName(QStringLiteral("tBar"));
    tBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tBar->setMinimumHeight(twips(540));
    // The key becomes the action's object name. Both the grouping and the actionTriggered handler
    // below look for it, so a new button needs its key there as well.
    const struct { const char* key; QString caption, tip; QStyle::StandardPixmap icon; } buttons[] = {
        {"add", QStringLiteral("Προσθήκη"), QStringLiteral("Προσθήκη νέου συνεργάτη"), QStyle::SP_FileDialogNewFolder},
        {"edit", QStringLiteral("Επεξεργασία"), QStringLiteral("Επεξεργασία στοιχείων συνεργάτη"), QStyle::SP_FileDialogDetailedView},
        {"del", QStringLiteral("Διαγραφή"), QStringLiteral("Διαγραφή συνεργάτη"), QStyle::SP_TrashIcon},
        {"email", QStringLiteral("Email"), QStringLiteral("Αποστολή email στον συνεργάτη"), QStyle::SP_CommandLink},
    };
    for (const auto& b : buttons) {
        QAction* a = tBar->addAction(style()->standardIcon(b.icon), b.caption);
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(b.tip);
    }
    top->addWidget(tBar);
    auto* frSearch = new QWidget;
    frSearch->setObjectName(QStringLiteral("frSearch"));
    auto* search = new QHBoxLayout(frSearch);
    search->setContentsMargins(6, 0, 6, 0);
    auto* picSearch = new QLabel;
    picSearch->setObjectName(QStringLiteral("picSearch"));
    picSearch->setToolTip(QStringLiteral("Εύρεση"));
    picSearch->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    txtName = new TBarText;
    txtName->setObjectName(QStringLiteral("txtName"));
    search->addWidget(picSearch);
    search->addWidget(new QLabel(QStringLiteral("Όνομα")));
    search->addWidget(txtName, 1);
    search->addStretch(2);
    top->addWidget(frSearch);
    List = new QTreeView;
    List->setObjectName(QStringLiteral("List"));
    List->setAlternatingRowColors(Gridlines == 1);
    top->addWidget(List, 1);
    auto* sBar = new QStatusBar;
    sBar->setObjectName(QStringLiteral("sBar"));
    sBarPanel1 = new QLabel;
    sBar->addWidget(sBarPanel1);
    top->addWidget(sBar);

    const auto item = [](const char* name) { return static_cast<QObject*>(MainItem(QString::fromLatin1(name))); };
    const auto button = [this](const char* key) { return static_cast<QObject*>(tBar->findChild<QAction*>(QString::fromLatin1(key))); };
    const auto add = [this](const QString& key, QList<QObject*> controls) {
        // A menu entry that MainItem does not find comes as null and is dropped, leaving the group
        // with the controls that exist.
        controls.removeAll(nullptr);
        m_borrowed.Add(key, controls);
    };
    add(QStringLiteral("edit"), {button("edit"), item("mnCoworkEdit")});
    add(QStringLiteral("del"), {button("del"), item("mnCoworkDel")});
    add(QStringLiteral("sep"), {item("mnCoworkSep")});
    // The labels entry shares the mail group, so it too is enabled only with a focused coworker.
    add(QStringLiteral("email"), {button("email"), item("mnCoworkEmail"), item("mnCoworkLabels")});
    if (HasWorkgroup)
        add(QStringLiteral("sync"), {item("mnCoworkSync"), item("mnCoworkSyncSep")});
    add(QStringLiteral("list"), {item("mnCoworkList"), item("mnCoworkListSep")});

    cList = new clsCoworkList(this);
    cList->Initialize(List);
    // The signals are connected before the first Load, whose Changed then sets the buttons and the
    // count in the status bar. UpdateCommands uses sBarPanel1 and m_borrowed, so both are filled
    // by this point.
    connect(cList, &clsCoworkList::Changed, this, &frmCoWork_List::UpdateCommands);
    connect(cList, &clsCoworkList::LeftClick, this, &frmCoWork_List::UpdateCommands);
    connect(cList, &clsCoworkList::DblClick, this, &frmCoWork_List::EditCoworker);
    connect(cList, &clsCoworkList::RightClick, this, &frmCoWork_List::ShowMenu);
    cList->Load(0);

    connect(tBar, &QToolBar::actionTriggered, this, [this](QAction* a) {
        const QString key = a->objectName();
        // The leading colons call the free function, here with id 0 for a new coworker; the member
        // of the same name edits the focused one.
        if (key == QLatin1String("add"))
            ::EditCoworker(0);
        else if (key == QLatin1String("edit"))
            EditCoworker();
        else if (key == QLatin1String("del"))
            RemoveCoworker();
        else if (key == QLatin1String("email"))
            SendEmail();
    });
    // The search runs at each change of the text, so the selection follows the typing.
    connect(txtName, &TBarText::Change, this, [this] { cList->Find(txtName->Text()); });
}

frmCoWork_List::~frmCoWork_List()
{
    // The groups hold toolbar actions owned by this window as well as menu entries of the main
    // one. They are cleared here, while the toolbar still exists; child widgets go only after this
    // body ends.
    m_borrowed.Clear();
    // The list lets go of its view while the view is still whole.
    delete cList;
}

// Opens the window at most once: a registered one is shown again, otherwise a new one is made. It
// deletes itself on closing, so callers should not keep the pointer.
frmCoWork_List* frmCoWork_List::ShowList()
{
    auto* w = qobject_cast<frmCoWork_List*>(WindowRegistry::Find(QStringLiteral("frmCoWork_List")));
    if (!w)
        w = new frmCoWork_List;
    ShowListWindow(w);
    return w;
}

void frmCoWork_List::UpdateCommands()
{
    // An id of 0 or less means that no row is focused.
    const bool focused = cList->ItemID() > 0;
    for (const char* key : {"edit", "del", "email"})
        m_borrowed.setEnabled(QString::fromLatin1(key), focused);
    // Has to follow the loop above, which enables this entry along with the mail group. With no
    // addLabel hook it is disabled again and its tooltip gives the reason.
    if (QAction* labels = MainItem(QStringLiteral("mnCoworkLabels")); labels && !Hooks().addLabel) {
        labels->setEnabled(false);
        labels->setToolTip(PendingReason(QStringLiteral("labels")));
    }
    if (QAction* sync = MainItem(QStringLiteral("mnCoworkSync")); sync && !Hooks().postObject) {
        sync->setEnabled(false);
        sync->setToolTip(PendingReason(QStringLiteral("partner exchange")));
    }
    sBarPanel1->setText(QString::number(cList->ListCount()) + QStringLiteral(" συνεργάτες"));
}

void frmCoWork_List::EditCoworker()
{
    // A double click arrives here as well as the toolbar button, so the id is tested again rather
    // than relying on the button being disabled.
    if (const qint32 id = cList->ItemID(); id > 0)
        ::EditCoworker(id);
}

void frmCoWork_List::RemoveCoworker()
{
    if (cList->ItemID() > 0)
        cList->Delete();
}

void frmCoWork_List::SendEmail()
{
    if (cList->ItemID() <= 0)
        return;
    const QString mail = cList->SelectedMail();
    // Only the presence of an @ is tested, which also catches an empty address; anything else goes
    // on to the mail program as it is.
    if (!mail.contains(u'@')) {
        MsgBox(QStringLiteral("Δεν έχετε καταχωρήσει διεύθυνση ηλεκτρονικού ταχυδρομείου σε αυτόν τον συνεργάτη."),
               MsgIcon::Warning);
        return;
    }
    OpenMailAddress(mail);
}

QList<qint32> frmCoWork_List::SelectedIds() const
{
    QList<qint32> ids;
    // Rows count from 1 here, unlike the model rows in clsCoworkList::Find, which count from 0.
    // With three rows, i takes the values 1, 2 and 3. ItemID with an argument reads that row,
    // without one the focused row.
    for (int i = 1; i <= cList->ListCount(); ++i)
        if (cList->Selected(i))
            ids << cList->ItemID(i);
    return ids;
}

void frmCoWork_List::AddLabels()
{
    if (Hooks().addLabel)
        for (qint32 id : SelectedIds())
            Hooks().addLabel(id, 4);
}

// Sends each selected coworker on as a changed object, whether or not it was edited. Without the
// postObject hook nothing happens.
void frmCoWork_List::SyncCoworkers()
{
    if (Hooks().postObject)
        for (qint32 id : SelectedIds())
            Hooks().postObject(id, int(ObjectKind::Coworker), int(ChangeAction::Changed));
}

void frmCoWork_List::ShowMenu()
{
    // Without a menu the method leaves before anything is hidden, so no entry stays invisible.
    QMenu* menu = MainWindowParts().menu ? MainWindowParts().menu(QStringLiteral("mnCoworkers")) : nullptr;
    if (!menu)
        return;
    // The popup is the main window's own menu, so the list entries are hidden only while it is
    // open from here. exec returns once the menu has closed, and the entries are then shown again;
    // an early return added between the two calls would leave them hidden.
    m_borrowed.setVisible(QStringLiteral("list"), false);
    menu->exec(QCursor::pos());
    m_borrowed.setVisible(QStringLiteral("list"), true);
}
