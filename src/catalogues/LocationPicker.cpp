/*
 * Manages the location tree and, in a second mode, lets the user pick one location from it. Menu,
 * buttons and search box act on the node selected in m_tree; edits go to LocList(), whose Changed
 * signal comes back through LocList_Changed to update the view, and SetFormControls then
 * recomputes what may be done. m_modeFlag separates the modes: false means a pick is in progress,
 * true means management or a cancelled pick. EnterPickMode must run before exec for a pick, and
 * done settles the result.
 */
#include "catalogues/LocationPicker.h"
#include "catalogues/LocationRecords.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ItemEditor.h"
#include "catalogues/LocationMoveDialog.h"
#include "core/Icons.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "platform/desktop/AppServices.h"
#include "widgets/TBarText.h"
#include "platform/desktop/MsgBox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
const QString DeleteTitle = QStringLiteral("Διαγραφή τοποθεσίας");

QToolButton* ToolButton(QWidget* parent, const QString& name, const QString& caption, const QString& tip,
                        const QString& icon, Qt::ToolButtonStyle style = Qt::ToolButtonTextBesideIcon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(tip);
    b->setIcon(AppIcon(icon));
    b->setToolButtonStyle(style);
    b->setAutoRaise(true);
    return b;
}

}

// The order matters in places: mnTree must exist before action() is called, m_tree is bound once
// Tree exists, and the controls are computed after the tree has been loaded.
LocationPicker::LocationPicker(QWidget* parent) : QDialog(parent), m_tree(nullptr)
{
    setObjectName(QStringLiteral("frmLocation_Select"));
    setWindowTitle(QStringLiteral("Διαχείριση Τοποθεσιών"));
    resize(twips(8385), twips(6210));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* menuBar = new QMenuBar(this);
    mnTree = menuBar->addMenu(QStringLiteral("&Τοποθεσία"));
    mnTree->setObjectName(QStringLiteral("mnTree"));
    mnNewCountry = action(QStringLiteral("mnNewCountry"), QStringLiteral("Νέα &Χώρα"));
    mnNewRegion = action(QStringLiteral("mnNewRegion"), QStringLiteral("Νέος Δή&μος"));
    mnNewCity = action(QStringLiteral("mnNewCity"), QStringLiteral("Νέα &Πόλη"));
    mnNewTerritory = action(QStringLiteral("mnNewTerritory"), QStringLiteral("Νέα Π&εριοχή"));
    mnTree->addSeparator();
    mnEdit = action(QStringLiteral("mnEdit"), QStringLiteral("&Διόρθωση"));
    mnEdit->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    mnRemove = action(QStringLiteral("mnRemove"), QStringLiteral("Δ&ιαγραφή"));
    mnTree->addSeparator();
    mnMoveEstates = action(QStringLiteral("mnMoveEstates"), QStringLiteral("Με&τακίνηση ακινήτων"));
    mnTree->addSeparator();
    mnSelect = action(QStringLiteral("mnSelect"), QStringLiteral("Επι&λογή"));
    mnSelect->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    // SetFormControls turns it on in pick mode while a node is selected.
    mnSelect->setEnabled(false);
    mnbClose = action(QStringLiteral("mnbClose"), QStringLiteral("Έ&ξοδος"));
    mnbClose->setShortcut(QKeySequence(QStringLiteral("Ctrl+F4")));
    // An add action carries the key of the parent to add under. ID0 stands for no parent, so this
    // one is fixed; SetFormControls keeps the other three up to date.
    mnNewCountry->setData(QStringLiteral("ID0"));
    layout->setMenuBar(menuBar);

    auto* tlBar = new QToolBar(this);
    tlBar->setObjectName(QStringLiteral("tlBar"));
    btnAdd = ToolButton(tlBar, QStringLiteral("btnAdd"), QStringLiteral("Εισαγωγή"), QStringLiteral("Εισαγωγή νέας τοποθεσίας"),
                        QStringLiteral("add"));
    // In this mode the face of the button raises clicked, while the arrow beside it opens the
    // menu.
    btnAdd->setPopupMode(QToolButton::MenuButtonPopup);
    // setMenu does not take ownership, so the button is made the menu's parent here.
    auto* addMenu = new QMenu(btnAdd);
    btnCountry = addMenu->addAction(QStringLiteral("Νέα &Χώρα"));
    btnCountry->setObjectName(QStringLiteral("btnCountry"));
    btnCountry->setData(QStringLiteral("ID0"));
    btnRegion = addMenu->addAction(QStringLiteral("Νέος Δή&μος"));
    btnRegion->setObjectName(QStringLiteral("btnRegion"));
    btnCity = addMenu->addAction(QStringLiteral("Νέα &Πόλη"));
    btnCity->setObjectName(QStringLiteral("btnCity"));
    btnTerritory = addMenu->addAction(QStringLiteral("Νέα Π&εριοχή"));
    btnTerritory->setObjectName(QStringLiteral("btnTerritory"));
    btnAdd->setMenu(addMenu);
    btnEdit = ToolButton(tlBar, QStringLiteral("btnEdit"), QStringLiteral("Διόρθωση"), QStringLiteral("Διόρθωση ονόματος τοποθεσίας"),
                         QStringLiteral("edit"));
    btnRemove = ToolButton(tlBar, QStringLiteral("btnRemove"), QStringLiteral("Διαγραφή"), QStringLiteral("Διαγραφή τοποθεσίας"),
                           QStringLiteral("remove"));
    // As a tool bar's own buttons, they are reached by the menu and its keys, not by Tab: Tab from
    // the tree never lands on Διαγραφή.
    for (QToolButton* button : {btnAdd, btnEdit, btnRemove}) {
        button->setFocusPolicy(Qt::NoFocus);
        tlBar->addWidget(button);
    }
    layout->addWidget(tlBar);

    auto* frSearch = new QWidget(this);
    frSearch->setObjectName(QStringLiteral("frSearch"));
    auto* search = new QHBoxLayout(frSearch);
    search->setContentsMargins(4, 0, 4, 0);
    auto* picSearch = new QLabel(frSearch);
    picSearch->setObjectName(QStringLiteral("picSearch"));
    picSearch->setPixmap(AppIcon(QStringLiteral("search")).pixmap(16, 16));
    picSearch->setToolTip(QStringLiteral("Εύρεση"));
    auto* Label1 = new QLabel(QStringLiteral("Εύρεση"), frSearch);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtSearch = new TBarText(frSearch);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setAccessibleName(Label1->text());
    Label1->setBuddy(txtSearch);
    btnFindPrev = ToolButton(frSearch, QStringLiteral("btnFindPrev"), QString(), QStringLiteral("Εύρεση προηγούμενου"),
                             QStringLiteral("findprev"), Qt::ToolButtonIconOnly);
    btnFindNext = ToolButton(frSearch, QStringLiteral("btnFindNext"), QString(), QStringLiteral("Εύρεση επόμενου"),
                             QStringLiteral("findnext"), Qt::ToolButtonIconOnly);
    search->addWidget(picSearch);
    search->addWidget(Label1);
    search->addWidget(txtSearch, 1);
    search->addWidget(btnFindPrev);
    search->addWidget(btnFindNext);
    // The arrows show only a sign: they say what their tips say.
    for (QToolButton* arrow : {btnFindPrev, btnFindNext})
        arrow->setAccessibleName(arrow->toolTip());
    layout->addWidget(frSearch);

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    // A reader takes a list's name from the list alone.
    Tree->setAccessibleName(QStringLiteral("Τοποθεσίες"));
    Tree->setHeaderHidden(true);
    // Turns a right click into the customContextMenuRequested signal that is handled below.
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree->setMouseTracking(false);
    m_tree = LocationTree(Tree);
    layout->addWidget(Tree, 1);
    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    sBar->setSizeGripEnabled(false);
    layout->addWidget(sBar);

    connect(mnNewCountry, &QAction::triggered, this, [this] { addFromCarrier(mnNewCountry); });
    connect(mnNewRegion, &QAction::triggered, this, [this] { addFromCarrier(mnNewRegion); });
    connect(mnNewCity, &QAction::triggered, this, [this] { addFromCarrier(mnNewCity); });
    connect(mnNewTerritory, &QAction::triggered, this, [this] { addFromCarrier(mnNewTerritory); });
    for (QAction* a : {btnCountry, btnRegion, btnCity, btnTerritory})
        connect(a, &QAction::triggered, this, [this, a] { addFromCarrier(a); });
    connect(btnAdd, &QToolButton::clicked, this, [this] {
        // A new country can always be added, so the button stays usable; with nothing to add next
        // to (an empty tree) its face opens the list of what can be added.
        if (m_btnAddKey.isEmpty())
            btnAdd->showMenu();
        else
            AddLocation(m_btnAddKey.mid(2).toInt());
    });
    connect(mnEdit, &QAction::triggered, this, &LocationPicker::EditLocation);
    connect(btnEdit, &QToolButton::clicked, this, &LocationPicker::EditLocation);
    connect(mnRemove, &QAction::triggered, this, &LocationPicker::DeleteLocation);
    connect(btnRemove, &QToolButton::clicked, this, &LocationPicker::DeleteLocation);
    connect(mnMoveEstates, &QAction::triggered, this, &LocationPicker::MoveEstatesAndRequests);
    connect(mnSelect, &QAction::triggered, this, &LocationPicker::choose);
    connect(mnbClose, &QAction::triggered, this, [this] {
        // Set before done, so that the selected node is not taken as the result.
        m_modeFlag = true;
        done(Rejected);
    });
    // The search runs only while the trimmed text is not empty, with the text as typed.
    connect(txtSearch, &TBarText::Change, this, [this] { FindNode(txtSearch->Text(), true); });
    // The window sees Enter first: in pick mode it chooses, otherwise the focus goes to the tree.
    connect(txtSearch, &TBarText::KeyDown, this, [this](int& key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        key = 0;
        if (!m_modeFlag)
            choose();
        else
            Tree->setFocus();
    });
    connect(btnFindNext, &QToolButton::clicked, this, [this] {
        FindNode(txtSearch->Text(), true);
        Tree->setFocus();
    });
    connect(btnFindPrev, &QToolButton::clicked, this, [this] {
        FindNode(txtSearch->Text(), false);
        Tree->setFocus();
    });
    connect(Tree, &QTreeWidget::itemClicked, this, [this] {
        // Clearing the box would otherwise raise Change and enter the search again.
        const QSignalBlocker block(txtSearch);
        txtSearch->setText(QString());
        // Needed besides the currentItemChanged connection: a click on the node that is already
        // current raises no such signal.
        SetFormControls();
    });
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { SetFormControls(); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_modeFlag)
            choose();
    });
    connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = Tree->itemAt(pos);
        if (!item)
            return;
        // The menu's actions work on the selected node, so the node under the pointer must be
        // selected before the menu opens.
        m_tree.select(item);
        SetFormControls();
        // For a scrolling view the signal gives the position relative to the viewport, not to the
        // widget.
        mnTree->popup(Tree->viewport()->mapToGlobal(pos));
    });
    // The filter sits on the dialog and on the tree: the tree gets its own keys first and would
    // act on Enter before the dialog saw it.
    installEventFilter(this);
    Tree->installEventFilter(this);

    connect(&LocList(), &LocationCatalogue::Changed, this, &LocationPicker::LocList_Changed);
    // Connected after the catalogue's own reload: the tree is built again from the new cache.
    connect(&DBEvents, &DbEvents::ReloadAll, this, [this] { LocList_Changed(0, ChangeAction::Changed); });
    m_tree.Load();
    SetFormControls();
    // The window opens with the keys in its tree: the arrows choose at once.
    Tree->setFocus();
}

LocationPicker::~LocationPicker() = default;

// Appends to mnTree, so the order of the calls in the constructor is the order of the entries in
// the menu.
QAction* LocationPicker::action(const QString& name, const QString& caption)
{
    QAction* a = mnTree->addAction(caption);
    a->setObjectName(name);
    return a;
}

// The return code of exec is not looked at. A cancelled pick leaves m_result as EnterPickMode set
// it, so the caller gets back the ID it passed in.
qint32 LocationPicker::SelectLocation(qint32 ID, QWidget* parent)
{
    LocationPicker dlg(parent);
    dlg.EnterPickMode(ID);
    dlg.exec();
    return dlg.Result();
}

// Selecting the node may already run SetFormControls through currentItemChanged, but m_modeFlag is
// not yet false then; the call at the end is the one that enables mnSelect. An ID of 0 or less, or
// one without a node, leaves the selection as it is.
void LocationPicker::EnterPickMode(qint32 ID)
{
    setWindowTitle(QStringLiteral("Επιλογή Τοποθεσίας"));
    m_result = ID;
    if (ID > 0) {
        if (QTreeWidgetItem* node = m_tree.node(QStringLiteral("ID") + QString::number(ID)))
            m_tree.select(node);
    }
    m_modeFlag = false;
    SetFormControls();
}

// Removals are queued, other changes are applied at once. Before such a change the queue is
// emptied, so the tree sees the changes in the order in which they were raised.
void LocationPicker::LocList_Changed(qint32 ID, ChangeAction Action)
{
    // A removed country raises this for each of its thousands of places: the removals are gathered
    // and applied together when the event loop comes back.
    if (Action == ChangeAction::Deleted && ID > 0) {
        m_pendingRemovals << ID;
        // The first id of a batch starts the timer and later ones join the list. The dialog is the
        // timer's context object, so nothing runs after it has been destroyed.
        if (m_pendingRemovals.size() == 1)
            QTimer::singleShot(0, this, [this] { applyPendingRemovals(); });
        return;
    }
    applyPendingRemovals();
    m_tree.Update(ID, Action);
    SetFormControls();
}

// Called by the timer and directly, whichever comes first. A timer that fires after a direct call
// finds the list empty and does nothing.
void LocationPicker::applyPendingRemovals()
{
    if (m_pendingRemovals.isEmpty())
        return;
    // The list is emptied before the tree is touched, so an id that arrives during the work starts
    // a new batch with its own timer.
    const QList<qint32> removed = std::exchange(m_pendingRemovals, {});
    // Each node taken out of the view costs a pass over all its expanded nodes: a few go in place,
    // a whole subtree is quicker built again.
    if (removed.size() > 50) {
        // 50 ids are still taken out one by one; the 51st tips it over to a full load, which reads
        // the catalogue as it stands after the removals.
        m_tree.Load();
    } else {
        for (qint32 id : removed)
            m_tree.Update(id, ChangeAction::Deleted);
    }
    SetFormControls();
}

// Derives the state of the actions from the selected node: which parent keys the add actions
// carry, what is enabled and which path the status bar shows. It must run after each change of
// selection, tree or mode, as the actions keep their last keys until then.
void LocationPicker::SetFormControls()
{
    QTreeWidgetItem* node = m_tree.selected();
    int level = -1;
    if (node) {
        // A node without a record in the catalogue leaves level at -1; the three keys then stay
        // empty and the matching add actions are disabled.
        if (const LocItemPtr loc = LocList().List(LocationTree::Key(node))) {
            level = loc->LocType;
            sBar->showMessage(LocList().FullPath(loc->ID, QStringLiteral("GR")));
        }
    }
    QString region, city, territory;
    auto key = [](QTreeWidgetItem* item) { return LocationTree::Key(item); };
    // The ancestors, nearest first. Only a node at level 3 needs all three, p3 being its country.
    QTreeWidgetItem* p = node ? node->parent() : nullptr;
    QTreeWidgetItem* p2 = p ? p->parent() : nullptr;
    QTreeWidgetItem* p3 = p2 ? p2->parent() : nullptr;
    // Each key names the parent for one kind of new location, and m_btnAddKey the parent for a
    // sibling of the selected node. Example: city 12 in municipality 5 of country 1 gives region
    // ID1, city ID5 and territory ID12; the add button gets ID5 and so adds another city beside
    // it.
    switch (level) {
    case 0:
        region = key(node);
        m_btnAddKey = QStringLiteral("ID0");
        break;
    case 1:
        region = key(p);
        city = key(node);
        m_btnAddKey = region;
        break;
    case 2:
        region = key(p2);
        city = key(p);
        territory = key(node);
        m_btnAddKey = city;
        break;
    case 3:
        region = key(p3);
        city = key(p2);
        territory = key(p);
        m_btnAddKey = territory;
        break;
    default:
        break;
    }
    // The order must match keys below: the same index pairs a menu entry and its tool button twin
    // with the key of their parent.
    const std::pair<QAction*, QAction*> carriers[] = {{mnNewRegion, btnRegion}, {mnNewCity, btnCity}, {mnNewTerritory, btnTerritory}};
    const QString keys[] = {region, city, territory};
    for (int i = 0; i < 3; ++i) {
        carriers[i].first->setData(keys[i]);
        carriers[i].first->setEnabled(!keys[i].isEmpty());
        carriers[i].second->setData(keys[i]);
        carriers[i].second->setEnabled(!keys[i].isEmpty());
    }
    mnEdit->setEnabled(node != nullptr);
    // A LAN client may add and rename here but not delete.
    mnRemove->setEnabled(node != nullptr && !IsLanClient());
    mnSelect->setEnabled(node != nullptr && !m_modeFlag);
    btnEdit->setEnabled(mnEdit->isEnabled());
    btnRemove->setEnabled(mnRemove->isEnabled());
    // The move needs the estate and request records to be registered; MoveEstatesAndRequests
    // checks this again before it starts.
    const bool canMove = LocationRecordsRegistered();
    mnMoveEstates->setEnabled(canMove);
    mnMoveEstates->setToolTip(canMove ? QString()
                                      : QStringLiteral("Η μετακίνηση δεν είναι διαθέσιμη: η διαχείριση ακινήτων και ζητήσεων "
                                                       "δεν έχει φορτωθεί."));
}

void LocationPicker::addFromCarrier(const QAction* carrier)
{
    const QString key = carrier->data().toString();
    // Skips the two letters of the prefix: ID5 gives 5, and ID0 gives 0, a new country.
    if (!key.isEmpty())
        AddLocation(key.mid(2).toInt());
}

// Shows a temporary node while the editor is open and stores a real location only when a text
// comes back. The new level follows from the parent: 0 for a country, otherwise one below the
// parent's.
void LocationPicker::AddLocation(qint32 parentID)
{
    const LocItemPtr parent = LocList().List(QStringLiteral("ID") + QString::number(parentID));
    // A parent removed meanwhile by another station gives nothing to add under.
    if (parentID != 0 && !parent)
        return;
    const int level = parentID == 0 ? 0 : parent->LocType + 1;
    // Level 3 is the lowest, and titles has no entry beyond it.
    if (level > 3)
        return;
    static const QString titles[] = {QStringLiteral("Νέας Χώρας"), QStringLiteral("Νέου Δήμου"), QStringLiteral("Νέας Πόλης"),
                                     QStringLiteral("Νέας Περιοχής")};
    const QString placeholder = QStringLiteral("Νέα Τοποθεσία");
    QTreeWidgetItem* parentNode = parentID == 0 ? nullptr : m_tree.node(parent->Key());
    // A null parentNode puts the placeholder at the top, where a new country belongs.
    m_tree.select(m_tree.addNode(parentNode, QStringLiteral("NEW"), placeholder, level));
    const QString result = ItemEditor::EditItem(QStringLiteral("Προσθήκη ") + titles[level], placeholder, true, false, this);
    // Removed whether or not a name was given, and before Update, so that the placeholder and the
    // new location do not stand in the tree together.
    m_tree.removeNode(QStringLiteral("NEW"));
    if (!result.isEmpty()) {
        auto item = LocItemPtr::create();
        item->NameTags = result;
        item->LocType = quint8(level);
        item->parentID = parentID;
        item->PostAction = PostState::Add;
        LocList().Update(item, false);
        // A new LocationItem has ID 0, so the key is read after Update; the lookup relies on the
        // id being set by then and on the node being in the tree.
        m_tree.select(m_tree.node(item->Key()));
    }
    SetFormControls();
}

// Works by key rather than by node across the editor call, because the tree can change while the
// editor is open. An empty result changes nothing.
void LocationPicker::EditLocation()
{
    QTreeWidgetItem* node = m_tree.selected();
    if (!node)
        return;
    const QString key = LocationTree::Key(node);
    const LocItemPtr opened = LocList().List(key);
    if (!opened)
        return;
    const QString tags = opened->NameTags;
    const QString result = ItemEditor::EditItem(QStringLiteral("Διόρθωση Τοποθεσίας"), tags, true, false, this);
    // The location may have been removed by another station while the editor was open.
    const LocItemPtr item = LocList().List(key);
    if (!result.isEmpty() && item) {
        // The editor changes a copy: the cache takes the new name only with the stored row, so a
        // write refused at its start leaves the cache as the file.
        const auto changed = LocItemPtr::create(*item);
        changed->NameTags = result;
        LocList().Update(changed, false);
    }
    SetFormControls();
}

// Refuses while estates or requests still use the location or anything below it; otherwise asks
// first and then removes the whole subtree.
void LocationPicker::DeleteLocation()
{
    QTreeWidgetItem* node = m_tree.selected();
    if (!node)
        return;
    // The id is copied now: the node may be gone by the time the question is answered.
    const qint32 D = LocationTree::ID(node);
    const qint64 n = LocationUses(D);
    if (n > 0) {
        MsgBox(QStringList{QStringLiteral("Σε αυτή την τοποθεσία ή κάποιους από τους δήμους, πόλεις ή περιοχές που περιέχει"),
                           QStringLiteral("έχετε συσχετίσει συνολικά ") + QString::number(n) + QStringLiteral(" ακίνητα ή ζητήσεις."),
                           QStringLiteral("Η διαγραφή της τοποθεσίας είναι αδύνατη.")}
                   .join(u'\n'),
               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Διαγραφή Τοποθεσίας"));
    } else {
        const int level = LocationTree::Level(node);
        static const QString nouns[] = {QStringLiteral("την χώρα"), QStringLiteral("τον δήμο"), QStringLiteral("την πόλη"),
                                        QStringLiteral("την περιοχή")};
        // The bound keeps the index inside the four nouns whatever level the node reports.
        const QString noun = nouns[qBound(0, level, 3)];
        QStringList lines{QStringLiteral("Πρόκειτε να διαγράψετε ") + noun + QStringLiteral(" \"") + node->text(0) + QStringLiteral("\".")};
        // A location at level 3 has nothing below it, so the warning about its contents is left
        // out. The ending differs for level 1 because the Greek noun for municipality is masculine
        // and the other two are feminine.
        if (level < 3)
            lines << QStringLiteral("Μαζί με ") + noun + QStringLiteral(" θα διαγραφούν και όλες οι υποπεριοχές ")
                         + (level == 1 ? QStringLiteral("του.") : QStringLiteral("της."));
        lines << QStringLiteral("Θέλετε να συνεχίσετε;");
        if (MsgBox(lines.join(u'\n'), MsgIcon::Question, MsgButtons::YesNo, DeleteTitle) == MsgResult::Yes) {
            // The removals come back through LocList_Changed, which merely queues them.
            LocList().Remove(D, false);
            // The window shows its own removal at once.
            applyPendingRemovals();
        }
    }
    SetFormControls();
}

// Rewrites the location of the estates and requests at S to T, one record at a time. Each record
// is loaded and saved separately, so one that fails to load or save does not stop the rest.
void LocationPicker::MoveEstatesAndRequests()
{
    QTreeWidgetItem* node = m_tree.selected();
    if (!node || !LocationRecordsRegistered())
        return;
    const qint32 S = LocationTree::ID(node);
    const qint32 T = LocationMoveDialog::SelectLocation(S, this);
    // The dialog let other stations' changes in: the nodes are found again, by key.
    node = m_tree.node(QStringLiteral("ID") + QString::number(S));
    QTreeWidgetItem* targetNode = m_tree.node(QStringLiteral("ID") + QString::number(T));
    if (T <= 0 || !node || !targetNode)
        return;
    QList<qint32> estates, requests;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        RecordsAtLocation(S, estates, requests);
        // Override cursors stack in Qt: each one set needs its own restore, and this one goes
        // before a message box can open.
        QGuiApplication::restoreOverrideCursor();
    }
    if (estates.isEmpty() && requests.isEmpty()) {
        MsgBox(QStringLiteral("Δεν βρέθηκαν ακίνητα ή ζητήσεις για μετακίνηση."), MsgIcon::Information);
        return;
    }
    // The paths are copied as text before the question opens; from here on the work uses S, T and
    // these strings, not the nodes.
    const QString source = LocationTree::FullPath(node);
    const QString target = LocationTree::FullPath(targetNode);
    const QString question = QStringList{QStringLiteral("Πρόκειτε να μετακινήσετε τα ακίνητα και τις ζητήσεις της τοποθεσίας \"")
                                             + source + QStringLiteral("\""),
                                         QStringLiteral("στην τοποθεσία \"") + target + QStringLiteral("\"."),
                                         QStringLiteral("Αυτή η ενέργεια δεν είναι αντιστρέψιμη."),
                                         QStringLiteral("Θέλετε να συνεxίσετε;")}
                                 .join(u'\n');
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Count the records whose Save succeeded, for the closing message.
    int E = 0, R = 0;
    // A record another station removed meanwhile is skipped: nothing is stored that was not asked for.
    for (qint32 id : estates) {
        auto record = NewEstateLocationRecord();
        if (!record->Load(id))
            continue;
        // An estate has its location written to slot 0 directly; the requests below are compared
        // slot by slot.
        record->SetLocID(0, T);
        if (record->Save())
            ++E;
    }
    for (qint32 id : requests) {
        auto record = NewRequestLocationRecord();
        if (!record->Load(id))
            continue;
        // A request can name several locations, and just the slots that hold S change: with S 7
        // and T 9, slots 7, 12, 7 become 9, 12, 9. The record still counts once.
        for (int slot = 0; slot < record->SlotCount(); ++slot)
            if (record->LocID(slot) == S)
                record->SetLocID(slot, T);
        if (record->Save())
            ++R;
    }
    QGuiApplication::restoreOverrideCursor();
    // Names the kinds that were moved: E 3 and R 2 give both numbers joined by "και", while E 0
    // and R 2 give the requests alone.
    QString counts;
    if (E >= 1)
        counts = QString::number(E) + QStringLiteral(" ακίνητα");
    if (R >= 1)
        counts += (E >= 1 ? QStringLiteral(" και ") : QString()) + QString::number(R) + QStringLiteral(" ζήτήσεις");
    MsgBox(QStringList{QStringLiteral("Η μετακίνηση έγινε. Μετακινήθηκαν συνολικά ") + counts + QStringLiteral("."),
                       QStringLiteral("Αν κάποια από αυτά τα ακίνητα ή ζητήσεις έχουν δημοσιευτεί στο web θα"),
                       QStringLiteral("πρέπει να ανανεώσετε τις αγγελίες τους.")}
               .join(u'\n'),
           MsgIcon::Information);
}

// Looks for the next or previous node whose text starts with the given one, ignoring case. The
// search begins beside the current node and wraps round the ends of order(), so repeated calls
// step through the matches.
void LocationPicker::FindNode(const QString& text, bool forward)
{
    QTreeWidgetItem* current = m_tree.selected();
    if (text.isEmpty() || !current)
        return;
    const QString wanted = text.toUpper();
    const QList<QTreeWidgetItem*>& order = m_tree.order();
    // A current node that is not in the list gives -1 and must stop here: pos would never equal
    // it, so a search without a match would not end. This also covers an empty list, which would
    // make the modulo divide by zero.
    const int start = int(order.indexOf(current));
    if (start < 0)
        return;
    int pos = start;
    for (;;) {
        // Adding the size keeps the backward step from going negative, since % in C++ keeps the
        // sign: among 5 nodes, back from 0 is (0 - 1 + 5) % 5 = 4, and forward from 4 is 0.
        pos = forward ? (pos + 1) % int(order.size()) : (pos - 1 + int(order.size())) % int(order.size());
        if (order.at(pos)->text(0).toUpper().startsWith(wanted)) {
            m_tree.select(order.at(pos));
            SetFormControls();
            return;
        }
        // Tested after the comparison, so the starting node is itself tried last, and a sole match
        // stays selected.
        if (pos == start)
            return;
    }
}

// With the flag false, done takes the selected node as the result. The callers check for pick mode
// first, and mnSelect is enabled only in that mode.
void LocationPicker::choose()
{
    m_modeFlag = false;
    done(Accepted);
}

// Unloading: in pick mode, unless cancelled, the selected node becomes the result.
void LocationPicker::done(int r)
{
    // The flag decides, not r: the close box arrives here as Rejected with the flag still false,
    // and so also returns the selected node. With nothing selected the result is 0.
    if (!m_modeFlag) {
        QTreeWidgetItem* node = m_tree.selected();
        m_result = node ? LocationTree::ID(node) : 0;
    }
    // Stops catalogue changes from touching the tree once the result is settled. The connections
    // are made in the constructor alone, so a dialog serves for one run.
    disconnect(&LocList(), nullptr, this, nullptr);
    disconnect(&DBEvents, nullptr, this, nullptr);
    QDialog::done(r);
}

// Takes Enter and Escape before the tree and QDialog can act on them. In pick mode Enter chooses
// and Escape cancels; in management mode both are swallowed, so neither closes the window.
bool LocationPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!m_modeFlag) {
                choose();
                return true;
            }
            return watched == this || watched == Tree;
        }
        if (key == Qt::Key_Escape) {
            if (!m_modeFlag) {
                // Marks the pick as cancelled before done runs, which keeps the ID given to
                // EnterPickMode as the result.
                m_modeFlag = true;
                done(Rejected);
            }
            // Passed on, Escape would make QDialog reject, closing the management window or
            // finishing a cancelled pick a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
