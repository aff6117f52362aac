/*
 * Shows the viewings of one estate in a single top-level window with a menu, a toolbar, a list and
 * a count of entries. ViewHistory checks the user's rights, creates the window if needed and
 * points its HistoryList at the estate. From there the list's signals drive the window: a change
 * refreshes the count and the enabled commands, a double click opens the editor and a right click
 * shows the menu. Adding and editing go to HistoryEditor, deleting to the list itself. Closing
 * shuts down the list and gives up the shared window pointer.
 */
#include "diary/EstateHistoryWindow.h"
#include "diary/CalendarExport.h"
#include "core/AppState.h"
#include "core/ChangeKinds.h"
#include "core/Icons.h"
#include "core/User.h"
#include "core/Settings.h"
#include "diary/HistoryEditor.h"
#include "diary/HistoryList.h"
#include "parties/PartyHooks.h"
#include "records/RecordListWindow.h"
#include "records/SheetExport.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Becomes null by itself when the window is destroyed, so a test of it never meets a dangling
// pointer.
QPointer<EstateHistoryWindow> g_window;

// The suggested name of an exported file.
const QString Name = u"Ιστορικό ακινήτου"_s;

} // namespace

EstateHistoryWindow* EstateHistoryWindow::Instance()
{
    return g_window;
}

EstateHistoryWindow::EstateHistoryWindow() : QWidget(nullptr)
{
    QVBoxLayout* top = RecordListWindow::SetUp(this, u"frmEstate_History"_s, u"Ιστορικό ακινήτου"_s, 6960, 8370);
    setWindowIcon(AppIcon(u"book"_s));

    auto* bar = new QMenuBar(this);
    mnHist = bar->addMenu(u"&Ιστορικό"_s);
    mnHist->setObjectName(u"mnHist"_s);
    mnHist->setToolTipsVisible(true);
    // An empty caption makes a separator. The object name is set in either case, so separators can
    // be found by name too.
    const auto item = [this](const char* name, const QString& caption) {
        QAction* a = caption.isEmpty() ? mnHist->addSeparator() : mnHist->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction* mnHistAdd = item("mnHistAdd", u"&Προσθήκη νέας καταχώρησης"_s);
    QAction* mnHistEdit = item("mnHistEdit", u"&Διόρθωση καταχώρησης"_s);
    QAction* mnHistDel = item("mnHistDel", u"Δ&ιαγραφή καταχώρισης"_s);
    item("mnHistSep", {});
    QAction* mnHistSync = item("mnHistSync", u"&Αποστόλη σε συνεργάτες"_s);
    // The list goes before its view: made first, it is destroyed first.
    hList = new HistoryList(this);
    hstList = new QTreeView(this);
    hstList->setObjectName(u"hstList"_s);
    // These two actions need the view and the list, so both are created before the menu is
    // complete. The entries added afterwards keep their place below the exports.
    QAction* mnHistSheet = SheetExportAction(this, hstList, Name);
    QAction* mnHistExport = HistoryCalendarAction(this, [this]() -> const RecordList* { return hList; }, Name);
    mnHist->addActions({mnHistSheet, mnHistExport});
    QAction* mnHistSep1 = item("mnHistSep1", {});
    QAction* mnHistClose = item("mnHistClose", u"&Κλείσιμο"_s);
    top->setMenuBar(bar);

    tBar = new QToolBar(this);
    tBar->setObjectName(u"tBar"_s);
    tBar->setMinimumHeight(twips(540));
    tBar->setIconSize(QSize(24, 24));
    // Each button takes its caption from the matching menu action with the mnemonic mark removed,
    // so "&Διόρθωση καταχώρησης" shows as "Διόρθωση καταχώρησης". A caption changed in the menu
    // above changes here as well.
    const struct { const char* key; const char* icon; QAction* same; } tools[] = {
        {"add", "add", mnHistAdd}, {"edit", "edit", mnHistEdit}, {"del", "remove", mnHistDel}};
    // Filled in the order of tools: 0 adds, 1 edits, 2 deletes. The connections and the edit group
    // below rely on these positions.
    QList<QAction*> buttons;
    for (const auto& t : tools) {
        QAction* a = tBar->addAction(AppIcon(QString::fromLatin1(t.icon)), QString(t.same->text()).remove(u'&'));
        a->setObjectName(QString::fromLatin1(t.key));
        buttons << a;
    }
    top->addWidget(tBar);

    top->addWidget(hstList, 1);
    RecordListWindow::AddExportTool(tBar, hstList, Name, {mnHistExport});
    panelCount = RecordListWindow::AddStatusBar(top);
    panelCount->setObjectName(u"Panel1"_s);

    connect(hList, &HistoryList::Changed, this, [this] { UpdateHistoryStatus(); });
    connect(hList, &HistoryList::DblClick, this, &EstateHistoryWindow::EditEntry);
    connect(hList, &HistoryList::RightClick, this, [this] { ShowPopup(); });

    connect(buttons[0], &QAction::triggered, this, [this] { AddEntry(); });
    connect(mnHistAdd, &QAction::triggered, this, [this] { AddEntry(); });
    // The selected id is read when the command is triggered, not when it is connected, so it
    // follows the current selection.
    connect(buttons[1], &QAction::triggered, this, [this] { EditEntry(hList->ItemID()); });
    connect(mnHistEdit, &QAction::triggered, this, [this] { EditEntry(hList->ItemID()); });
    connect(buttons[2], &QAction::triggered, this, [this] { hList->Delete(); });
    connect(mnHistDel, &QAction::triggered, this, [this] { hList->Delete(); });
    connect(mnHistSync, &QAction::triggered, this, [this] { SendToPartners(); });
    connect(mnHistClose, &QAction::triggered, this, &QWidget::close);

    controls.Add(u"edit"_s, {buttons[1], buttons[2], mnHistEdit, mnHistDel});
    // The sync group is formed when there is a workgroup and a hook that can take the entries.
    if (settings().HasWorkgroup && PartyHooks::Get().postObject)
        controls.Add(u"sync"_s, {mnHistSync});
    // The separator goes with the close command so that ShowPopup can hide both and leave no line
    // at the end of the menu.
    controls.Add(u"close"_s, {mnHistSep1, mnHistClose});
}

void EstateHistoryWindow::ViewHistory(qint32 estID)
{
    // The right is checked before a window is created or reused. A refusal also closes a window
    // that shows another estate, so the user is not left looking at that one as if it were the
    // answer.
    if (!HistoryList::MayViewEstate(estID)) {
        MsgBox(u"Δεν έχετε δικαιώματα για να δείτε το ιστορικού του ακινήτου."_s, MsgIcon::Information);
        if (g_window)
            g_window->close();
        return;
    }
    // An open window shows the other estate in place: one window, one set of columns.
    if (!g_window)
        g_window = new EstateHistoryWindow;
    EstateHistoryWindow* w = g_window;
    // The list must be tied to the view and the estate before LoadHistory can fill it. This runs
    // for a reused window too, which is how it moves to another estate.
    w->hList->Initialize(w->hstList, 0, estID);
    w->hList->LoadHistory();
    w->show();
    w->raise();
    w->activateWindow();
}

void EstateHistoryWindow::UpdateHistoryStatus()
{
    // An ItemID of 0 means that no entry is selected.
    const bool selected = hList->ItemID() > 0;
    controls.setEnabled(u"edit"_s, selected);
    controls.setEnabled(u"sync"_s, selected);
    panelCount->setText(QString::number(hList->ListCount()) + u" καταχωρήσεις"_s);
}

void EstateHistoryWindow::AddEntry()
{
    // Id 0 asks for a new viewing, and the estate is passed along for it. EditEntry does the
    // reverse: it passes the id and leaves the estate at 0.
    HistoryEditor::Open(0, 0, hList->EstateID);
}

void EstateHistoryWindow::EditEntry(qint32 id)
{
    if (id > 0)
        HistoryEditor::Open(id, 0, 0);
}

void EstateHistoryWindow::SendToPartners()
{
    if (!PartyHooks::Get().postObject)
        return;
    // List positions start at 1, so the last one equals ListCount. Several selected entries are
    // posted one by one, each as a change.
    for (int i = 1; i <= hList->ListCount(); ++i)
        if (hList->Selected(i))
            PartyHooks::Get().postObject(hList->ItemID(i), ObjectKind::History, ChangeAction::Changed);
}

void EstateHistoryWindow::ShowPopup()
{
    // The menu bar's own menu serves as the popup. exec returns after the popup has closed, so the
    // close entries are back before the menu bar shows them again.
    controls.setVisible(u"close"_s, false);
    mnHist->exec(QCursor::pos());
    controls.setVisible(u"close"_s, true);
}

void EstateHistoryWindow::closeEvent(QCloseEvent* event)
{
    controls.Clear();
    hList->Terminate();
    // The window goes at the next turn of the event loop: a history asked for meanwhile gets a new one.
    if (g_window == this)
        g_window = nullptr;
    event->accept();
}
