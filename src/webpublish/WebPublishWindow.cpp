/*
 * Drives the single window where advertisements are marked for the next run to the web site.
 * shared() creates it and then fills both lists, one for estates and one for requests. Menu items,
 * shortcuts, tool bar buttons and the right-click menu all end in the same click methods, which
 * work on the selected item of the list in front and redraw its row. m_tab says which list is in
 * front, so a change of tab has to pass through TabStrip_Click to keep bar, page and commands
 * together. The marks are used when mnExecute_Click hands the items of both lists to the run
 * window. m_busy is set while a list is being worked on, and closeEvent refuses to close during
 * that time.
 */
#include "webpublish/WebPublishWindow.h"
#include "core/User.h"

#include "catalogues/LanguageCatalogue.h"
#include "estates/EstateEditor.h"
#include "requests/RequestEditor.h"
#include "core/Icons.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/RunningJob.h"
#include "platform/desktop/WindowRegistry.h"
#include "webpublish/WebPostWindow.h"
#include "widgets/TBarText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns null by itself when the window is destroyed, so it cannot dangle; closeEvent clears it
// earlier still.
QPointer<WebPublishWindow> g_window;

// The code serves three purposes: it picks the tag icon, names the menu action, and is the key by
// which SetLanguageMenus finds that action again.
struct LangEntry
{
    const char* code;
    QString name;
};

// The order here is the order in the language menu. The names are only starting texts:
// SetLanguageMenus replaces them with the catalogue's own for each language it finds there.
const QList<LangEntry>& langEntries()
{
    static const QList<LangEntry> entries{{"GR", u"Ελληνικά"_s}, {"UK", u"Αγγλικά"_s},   {"IT", u"Ιταλικά"_s},
                                          {"ES", u"Ισπανικά"_s}, {"FR", u"Γαλλικά"_s},   {"DE", u"Γερμανικά"_s},
                                          {"AN", u"Ολλανδικά"_s}, {"RU", u"Ρώσικά"_s}, {"UD", QString()}};
    return entries;
}

} // namespace

WebPublishWindow* WebPublishWindow::shared()
{
    // g_window is set before load() runs. The lists may yield to the event loop while filling, and
    // a second call arriving then must get this window rather than build another.
    if (!g_window) {
        g_window = new WebPublishWindow;
        g_window->load();
    }
    return g_window;
}

// False as soon as a close has been accepted, even though the window object may still exist for a
// moment.
bool WebPublishWindow::IsOpen()
{
    return !g_window.isNull();
}

QAction* WebPublishWindow::Action(const QString& name) const
{
    // The search goes through all descendants, so it reaches the actions owned by the menus as
    // well as those of the tool bar. The result is null when no action has that name.
    return findChild<QAction*>(name);
}

// The object name is what Action() searches for, so it has to stay unique among the window's
// actions. A null slot leaves the connecting to the caller, as the sort items and the exit do.
QAction* WebPublishWindow::addAction(QMenu* menu, const QString& name, const QString& text, void (WebPublishWindow::*slot)())
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

// Builds the widgets and connections only; the languages and the list contents come with load().
WebPublishWindow::WebPublishWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"frmWEB_Publish"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // Its lists may be filling, yielding as they go: the window goes once they are done.
    CloseAfterJobs(this);
    setWindowTitle(u"Δημοσίευση αγγελιών"_s);
    setWindowIcon(AppIcon(u"publish"_s));
    resize(twips(10095), twips(6480));
    WindowRegistry::Register(this);
    HoldLogoutWhileOpen(this);

    mnAction = menuBar()->addMenu(u"&Ενέργεια"_s);
    mnAction->setObjectName(u"mnAction"_s);
    // Returns the line so that the caller can also put it in m_windowOnly; a line left out of that
    // list stays in the right-click menu.
    const auto separator = [this](const QString& name) {
        QAction* line = mnAction->addSeparator();
        line->setObjectName(name);
        return line;
    };
    mnUpdate = addAction(mnAction, u"mnUpdate"_s, u"&Προσθήκη/Ανανέωση Αγγελίας"_s, &WebPublishWindow::mnUpdate_Click);
    mnUpdate->setShortcut(QKeySequence(u"Ctrl+P"_s));
    mnRemove = addAction(mnAction, u"mnRemove"_s, u"&Κατάργηση Αγγελίας"_s, &WebPublishWindow::mnRemove_Click);
    mnRemove->setShortcut(QKeySequence(u"Ctrl+K"_s));
    mnUndo = addAction(mnAction, u"mnUndo"_s, u"&Αναίρεση Ενέργειας"_s, &WebPublishWindow::mnUndo_Click);
    mnUndo->setShortcut(QKeySequence(u"Ctrl+A"_s));
    separator(u"mnActSep1"_s);
    mnPromFirstPage = addAction(mnAction, u"mnPromFirstPage"_s, u"Προτεινόμενο στην &πρώτη σελίδα"_s,
                                &WebPublishWindow::mnPromFirstPage_Click);
    mnPromAllPages = addAction(mnAction, u"mnPromAllPages"_s, u"Προτεινόμενο στις σχετικές &σελίδες"_s,
                               &WebPublishWindow::mnPromAllPages_Click);
    separator(u"mnActSep3"_s);
    mnMoveFirst = addAction(mnAction, u"mnMoveFirst"_s, u"Εμφάνιση στην αρχή της λίστας αγγελιών"_s, &WebPublishWindow::mnMoveFirst_Click);
    mnMoveLast = addAction(mnAction, u"mnMoveLast"_s, u"Εμφάνιση στο τέλος της λίστας αγγελιών"_s, &WebPublishWindow::mnMoveLast_Click);
    m_windowOnly << separator(u"mnActSep4"_s);
    QAction* mnExecute = addAction(mnAction, u"mnExecute"_s, u"&Εκτέλεση Ενεργειών"_s, &WebPublishWindow::mnExecute_Click);
    m_windowOnly << mnExecute;
    separator(u"mnActSep5"_s);
    mnEdit = addAction(mnAction, u"mnEdit"_s, u"Επεξεργασία ακινήτου"_s, &WebPublishWindow::mnEdit_Click);
    m_windowOnly << separator(u"mnActSep6"_s);
    QAction* mnExit = addAction(mnAction, u"mnExit"_s, u"Έ&ξοδος"_s, nullptr);
    m_windowOnly << mnExit;
    connect(mnExit, &QAction::triggered, this, &QWidget::close);
    // The check marks follow the items: a toggle flips the item, not the box.
    for (const auto& [item, flag] : {std::pair{mnPromFirstPage, &PublishItem::OnFirstPage}, std::pair{mnPromAllPages, &PublishItem::OnAllPages},
                                     std::pair{mnMoveFirst, &PublishItem::OnListStart}, std::pair{mnMoveLast, &PublishItem::OnListEnd}}) {
        // A checkable action flips its own box before its slots run. The click method, connected
        // first in addAction, then flips the item's flag, and the slot below copies the flag to
        // the box. With flag and box both off, a click gives box on, flag on, box set to on.
        // setChecked does not emit triggered, so this does not loop.
        item->setCheckable(true);
        // Named again for the capture: clang 14 cannot capture a structured binding.
        connect(item, &QAction::triggered, this, [this, item = item, flag = flag] {
            if (const PublishItemPtr selected = pList(m_tab)->SelectedItem(); selected && selected->ID != 0)
                item->setChecked((*selected).*flag);
        });
    }

    QMenu* mnSort = menuBar()->addMenu(u"&Ταξινόμηση"_s);
    mnSort->setObjectName(u"mnSort"_s);
    // The tab is read when the command is triggered, not when it is connected, so one menu item
    // sorts whichever list is in front at that time.
    const auto sortBy = [this](void (PublishListView::*sort)()) { return [this, sort] { (pList(m_tab)->*sort)(); }; };
    connect(addAction(mnSort, u"mnSortByCode"_s, u"Ταξινόμιση ανά Αρ. Μητρώου"_s, nullptr), &QAction::triggered, this,
            sortBy(&PublishListView::SortByCode));
    connect(addAction(mnSort, u"mnSortByAction"_s, u"Ταξινόμιση ανά Ενέργεια Δημοσίευσης"_s, nullptr), &QAction::triggered,
            this, sortBy(&PublishListView::SortByAction));
    connect(addAction(mnSort, u"mnSortByScope"_s, u"Ταξινόμιση ανά Διάθεση"_s, nullptr), &QAction::triggered, this,
            sortBy(&PublishListView::SortByScope));
    connect(addAction(mnSort, u"mnSortByType"_s, u"Ταξινόμιση ανά Είδος"_s, nullptr), &QAction::triggered, this,
            sortBy(&PublishListView::SortByType));

    auto* tbar = addToolBar(u"Γραμμή εργαλείων"_s);
    tbar->setObjectName(u"tbar"_s);
    tbar->setMovable(false);
    tbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A button holds no logic of its own: it triggers its menu item, so both take the same path. A
    // disabled menu item ignores the trigger, which is why UpdateActionMenus switches the two
    // together.
    const auto button = [&](const QString& key, const QString& caption, const QString& tip, const QString& icon,
                            QAction* menuItem) {
        QAction* a = tbar->addAction(AppIcon(icon), caption);
        a->setObjectName(key);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, menuItem, &QAction::trigger);
        return a;
    };
    btnUpdate = button(u"btnUpdate"_s, u"Ανανέωση"_s, u"Προσθήκη ή ανανέωση αγγελίας στο Web"_s, u"add"_s, mnUpdate);
    btnRemove = button(u"btnRemove"_s, u"Κατάργηση"_s, u"Κατάργηση αγγελίας από το Web"_s, u"remove"_s, mnRemove);
    btnUndo = button(u"btnUndo"_s, u"Αναίρεση"_s, u"Αναίρεση ενέργειας δημοσίευσης"_s, u"exit"_s, mnUndo);
    button(u"btnExecute"_s, u"Εκτέλεση"_s, u"Εκτέλεση ενεργειών στο Web"_s, u"publish"_s, mnExecute);
    m_langMenu = new QMenu(this);
    for (const LangEntry& entry : langEntries()) {
        QAction* a = m_langMenu->addAction(LanguageTag(QString::fromLatin1(entry.code)), entry.name);
        a->setObjectName(QString::fromLatin1(entry.code));
        // Stays hidden until SetLanguageMenus finds the language in the catalogue.
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, code = QString::fromLatin1(entry.code)] { SwitchLanguage(code); });
    }
    m_langButton = new QToolButton(tbar);
    m_langButton->setObjectName(u"lang"_s);
    m_langButton->setText(u"Ελληνικά"_s);
    m_langButton->setIcon(LanguageTag(u"GR"_s));
    m_langButton->setToolTip(u"Επιλογή γλώσσας"_s);
    m_langButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_langButton->setPopupMode(QToolButton::InstantPopup);
    m_langButton->setMenu(m_langMenu);
    // The action returned here controls whether the button shows; a widget placed in a tool bar is
    // hidden through its action, not directly.
    m_langAction = tbar->addWidget(m_langButton);
    m_langSep = tbar->addSeparator();
    m_langSep->setObjectName(u"langsep"_s);
    btnEdit = button(u"btnEdit"_s, u"Επεξεργασία"_s, u"Επεξεργασία στοιχείων ακινήτου"_s, u"edit"_s, mnEdit);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* frSearch = new QWidget(central);
    frSearch->setObjectName(u"frSearch"_s);
    auto* searchLayout = new QHBoxLayout(frSearch);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    auto* picSearch = new QLabel(frSearch);
    picSearch->setObjectName(u"picSearch"_s);
    picSearch->setPixmap(AppIcon(u"search"_s).pixmap(16, 16));
    picSearch->setToolTip(u"Εύρεση"_s);
    auto* label = new QLabel(u"Αρ. Μητρώου"_s, frSearch);
    label->setObjectName(u"Label1"_s);
    txtCode = new TBarText(frSearch);
    txtCode->setObjectName(u"txtCode"_s);
    searchLayout->addWidget(picSearch);
    searchLayout->addWidget(label);
    searchLayout->addWidget(txtCode);
    searchLayout->addStretch();
    layout->addWidget(frSearch);
    TabStrip = new QTabBar(central);
    TabStrip->setObjectName(u"TabStrip"_s);
    // Tab order, page order and pList() must agree: index 0 is estates and index 1 is requests in
    // all three.
    TabStrip->addTab(u"Λίστα ακινήτων"_s);
    TabStrip->addTab(u"Λίστα ζητήσεων"_s);
    TabStrip->setDrawBase(false);
    layout->addWidget(TabStrip);
    m_pages = new QStackedWidget(central);
    m_estates = new PublishListView(m_pages);
    m_requests = new PublishListView(m_pages);
    m_estates->setObjectName(u"pList0"_s);
    m_requests->setObjectName(u"pList1"_s);
    m_pages->addWidget(m_estates);
    m_pages->addWidget(m_requests);
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);

    m_panel1 = new QLabel(this);
    m_panel2 = new QLabel(this);
    statusBar()->setObjectName(u"sBar"_s);
    statusBar()->addWidget(m_panel1, 1);
    statusBar()->addWidget(m_panel2, 1);

    connect(TabStrip, &QTabBar::tabBarClicked, this, [this](int index) {
        TabStrip->setCurrentIndex(index);
        TabStrip_Click(index);
    });
    for (PublishListView* list : {m_estates, m_requests}) {
        connect(list, &PublishListView::ItemClick, this, [this] { UpdateActionMenus(); });
        connect(list, &PublishListView::DblClick, this, &WebPublishWindow::EditItem);
        connect(list, &PublishListView::MouseUp, this, [this](int button) { showPopup(button); });
    }
    connect(txtCode, &TBarText::Change, this, &WebPublishWindow::search);

    // Nothing is selected before the first row press: the item commands wait for one.
    for (QAction* item : {mnUpdate, mnRemove, mnUndo, mnPromFirstPage, mnPromAllPages, mnMoveFirst, mnMoveLast, mnEdit,
                          btnUpdate, btnRemove, btnUndo, btnEdit})
        item->setEnabled(false);
}

void WebPublishWindow::load()
{
    // Centres the window in the screen area left free by task bars. With a free area of 1920 by
    // 1040 at the origin and a window of 600 by 400, the centres are (959, 519) and (299, 199),
    // which puts the corner at (660, 320).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetLanguageMenus();
    m_estates->LoadEstates();
    m_requests->LoadRequests();
}

void WebPublishWindow::SetLanguageMenus()
{
    m_language = u"GR"_s;
    const LanguageCatalogue& langs = LangList();
    // With a single language there is nothing to choose, so the button and its separator appear
    // from two languages on.
    m_langAction->setVisible(langs.ListCount() > 1);
    m_langSep->setVisible(langs.ListCount() > 1);
    // The catalogue counts from 1, so the last index is ListCount() itself.
    for (int i = 1; i <= langs.ListCount(); ++i) {
        const LangItemPtr lang = langs.List(i);
        // Null for a catalogue language that has no entry in langEntries(); such a language is
        // left out of the menu.
        if (QAction* entry = m_langMenu->findChild<QAction*>(lang->Key)) {
            entry->setVisible(true);
            entry->setText(lang->LangName);
        }
    }
}

// Switches only the list in front; the other list is not touched here.
void WebPublishWindow::SwitchLanguage(const QString& code)
{
    const RunningJob job;
    m_busy = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_language = code;
    m_langButton->setIcon(LanguageTag(code));
    if (const LangItemPtr lang = LangList().List(code))
        m_langButton->setText(lang->LangName);
    // Lets the button show its new icon and text before the list starts its work.
    QCoreApplication::processEvents();
    pList(m_tab)->SwitchLang(code);
    QGuiApplication::restoreOverrideCursor();
    // Events that queued up during the switch are handled while m_busy is still set, so a close
    // request among them is refused.
    QCoreApplication::processEvents();
    m_busy = false;
}

// Does not move the tab bar itself; both callers set its index first. m_tab must change before the
// calls below, since they pick their list by it.
void WebPublishWindow::TabStrip_Click(int index)
{
    m_tab = index;
    m_pages->setCurrentIndex(index);
    mnEdit->setText(index == 0 ? u"Επεξεργασία ακινήτου"_s : u"Επεξεργασία ζήτησης"_s);
    UpdateActionMenus();
    pList(m_tab)->setFocus();
}

// Derives every item command from the selected item. For example, a WebAction of None allows
// removal but no undo, while Add or Remove allows undo but no removal. The two promotion commands
// also need the estates tab.
void WebPublishWindow::UpdateActionMenus()
{
    const PublishItemPtr item = pList(m_tab)->SelectedItem();
    const bool selected = item && pList(m_tab)->Selected > 0;
    // None stands in when nothing is selected, so the item is not dereferenced; the commands are
    // then disabled by the selected test.
    const PostState action = selected ? item->WebAction : PostState::None;
    // The button is null for commands that exist only in the menu.
    const auto set = [](QAction* menu, QAction* button, bool enabled) {
        menu->setEnabled(enabled);
        if (button)
            button->setEnabled(enabled);
    };
    set(mnUpdate, btnUpdate, selected && !IsPostPending(action));
    set(mnRemove, btnRemove, selected && action != PostState::Add && action != PostState::Remove);
    set(mnUndo, btnUndo, selected && action != PostState::None);
    set(mnPromFirstPage, nullptr, selected && m_tab == 0);
    set(mnPromAllPages, nullptr, selected && m_tab == 0);
    set(mnMoveFirst, nullptr, selected);
    set(mnMoveLast, nullptr, selected);
    set(mnEdit, btnEdit, selected);
    // Without a selection the check marks keep their last state, on items that are disabled
    // anyway.
    if (selected) {
        mnPromFirstPage->setChecked(item->OnFirstPage);
        mnPromAllPages->setChecked(item->OnAllPages);
        mnMoveFirst->setChecked(item->OnListStart);
        mnMoveLast->setChecked(item->OnListEnd);
    }
    m_panel1->setText(QString::number(m_estates->ListCount()) + u" ακίνητα"_s);
    m_panel2->setText(QString::number(m_requests->ListCount()) + u" ζητήσεις"_s);
}

// The item has to come from the list in front, because the row is redrawn there.
void WebPublishWindow::mark(const PublishItemPtr& item)
{
    item->markForPost();
    pList(m_tab)->RefreshRow();
}

namespace {
// The selected item of the list in front; null when no row is selected.
PublishItemPtr selectedOf(PublishListView* list)
{
    return list->Selected > 0 ? list->SelectedItem() : PublishItemPtr();
}
} // namespace

void WebPublishWindow::mnUpdate_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab)))
        mark(item);
}

void WebPublishWindow::mnRemove_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab))) {
        // An advertisement still to add has never been posted, so there is nothing to withdraw:
        // its WebAction stays as it was and the row is merely redrawn.
        if (item->AdvPostAction != PostState::Add)
            item->WebAction = PostState::Remove;
        pList(m_tab)->RefreshRow();
    }
}

void WebPublishWindow::mnUndo_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab))) {
        // Takes back the pending action only. Promotion flags and the place in the list keep
        // whatever the user set, and SavePromotion is not called again.
        item->WebAction = PostState::None;
        pList(m_tab)->RefreshRow();
    }
}

void WebPublishWindow::mnPromFirstPage_Click()
{
    // The tab is tested here as well as in UpdateActionMenus, because this method is public and
    // can be called without the menu; promotions belong to estates.
    if (const PublishItemPtr item = selectedOf(pList(m_tab)); item && m_tab == 0) {
        item->OnFirstPage = !item->OnFirstPage;
        // The promotion is saved at once, not at the next run; marking the item afterwards brings
        // it into that run.
        item->SavePromotion();
        mark(item);
    }
}

void WebPublishWindow::mnPromAllPages_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab)); item && m_tab == 0) {
        item->OnAllPages = !item->OnAllPages;
        item->SavePromotion();
        mark(item);
    }
}

// Start and end of the list exclude each other, but both may be off. From start off and end on,
// one click gives start on and end off; a second click turns both off.
void WebPublishWindow::mnMoveFirst_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab))) {
        item->OnListStart = !item->OnListStart;
        if (item->OnListStart)
            item->OnListEnd = false;
        mark(item);
    }
}

void WebPublishWindow::mnMoveLast_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab))) {
        item->OnListEnd = !item->OnListEnd;
        if (item->OnListEnd)
            item->OnListStart = false;
        mark(item);
    }
}

void WebPublishWindow::mnExecute_Click()
{
    // The run gets both lists, whichever tab is in front. exec() blocks until the run window
    // closes, and the window is destroyed on return.
    WebPostWindow run(this);
    run.Initialize(m_estates->Items(), m_requests->Items());
    run.exec();
}

void WebPublishWindow::mnEdit_Click()
{
    if (const PublishItemPtr item = selectedOf(pList(m_tab)))
        EditItem(item->ID);
}

// The front tab decides the editor, so the id must be of that tab's kind. Double-clicks satisfy
// this, since only the list in front can receive them.
void WebPublishWindow::EditItem(qint32 id)
{
    qint32 other = 0;
    if (m_tab == 0)
        EditEstate(id, other);
    else
        EditRequest(id, other);
}

// Brings the window forward and adds the given ids to the list of their kind. An empty list of ids
// just shows the window with its current tab.
void WebPublishWindow::PublishItem(const QList<qint32>& PubIDs, WebTable ItemType)
{
    const RunningJob job;
    m_busy = true;
    show();
    raise();
    activateWindow();
    if (!PubIDs.isEmpty()) {
        // Every table other than Objects goes to the requests list.
        const int target = ItemType == WebTable::Objects ? 0 : 1;
        for (qint32 id : PubIDs)
            pList(target)->Add(id);
        TabStrip->setCurrentIndex(target);
        // Setting the index in code does not emit tabBarClicked, so the page and commands have to
        // be switched by this call.
        TabStrip_Click(target);
        pList(target)->EnsureVisible();
        pList(target)->Refresh();
        UpdateActionMenus();
    }
    m_busy = false;
}

void WebPublishWindow::search()
{
    const RunningJob job;
    while (m_busy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_busy = true;
    // Looks only in the list in front, and runs on each change of the text in the box.
    pList(m_tab)->FindCode(txtCode->Text());
    m_busy = false;
}

void WebPublishWindow::showPopup(int button)
{
    if (button != int(Qt::RightButton))
        return;
    // Brings the commands and check marks in line with the selected item before the menu opens.
    UpdateActionMenus();
    for (QAction* a : std::as_const(m_windowOnly))
        a->setVisible(false);
    // This is the menu bar's own menu, borrowed for the popup. exec() returns once it is closed,
    // and the hidden items must then be shown again or the menu bar would lose them.
    mnAction->exec(QCursor::pos());
    for (QAction* a : std::as_const(m_windowOnly))
        a->setVisible(true);
}

void WebPublishWindow::closeEvent(QCloseEvent* event)
{
    // A language switch, a search or an adding of items may be using the lists further up the call
    // stack; clearing them now would pull the items from under it.
    if (m_busy) {
        event->ignore();
        return;
    }
    m_estates->Clear();
    m_requests->Clear();
    event->accept();
    // The next opener gets a fresh window, also before this one is gone.
    g_window = nullptr;
}
