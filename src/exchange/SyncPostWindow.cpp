/*
 * Gathers records and waiting deletions into a tree and runs a SyncEngine over them. The
 * constructor builds the menus, the toolbar and two stacked pages, editing and progress, then
 * loads the workgroups and the deletions. Records enter through AddObject, for instance from the
 * date dialog or the context menu, and linkParents hangs each under its parent when that is listed
 * too. Each node carries its description as a tag text; SendRun hands those tags to the engine and
 * shows its signals on the progress page. shared() keeps a single window for its callers.
 */
#include "exchange/SyncPostWindow.h"

#include "catalogues/ScopeCatalogue.h"
#include "core/ElementStrings.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"
#include "exchange/SyncEngine.h"
#include "exchange/SyncPostStore.h"
#include "exchange/SyncRunPanel.h"
#include "exchange/SyncSelectDateDialog.h"
#include "exchange/WorkGroupStore.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"
#include "types/TypeCatalogue.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The roles serve both trees. In objTree the key is the kind's prefix and the uid, the tag an
// element text with the uid, id, type and action; in Tree the key is GID or SID with the entry id,
// and the tag the wgID or stID.
constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;

// Empties itself when the window is destroyed, which closing brings about through
// WA_DeleteOnClose, so the next shared() builds a new one instead of handing out a dead pointer.
QPointer<SyncPostWindow> g_window;

struct Kind
{
    ObjectKind type;
    // Two letters for each kind: linkParents cuts exactly two off a key to get the uid back.
    const char* prefix;
    const char* icon;
};

// The kinds the window sends, with their key prefix and picture.
const Kind Kinds[] = {
    {ObjectKind::Client, "CL", "clients"}, {ObjectKind::Estate, "ES", "estates"},
    {ObjectKind::Request, "RE", "requests"}, {ObjectKind::Coworker, "CO", "cowork"},
    {ObjectKind::Type, "TP", "type"}, {ObjectKind::Location, "LO", "dot4"},
    {ObjectKind::History, "HI", "book"}, {ObjectKind::Image, "IM", "web"},
};

const Kind* kindOf(ObjectKind type)
{
    for (const Kind& k : Kinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

// A waiting deletion shows its kind's picture struck through.
QIcon kindIcon(const Kind& k, bool deletion)
{
    const QIcon icon = AppIcon(QLatin1String(k.icon));
    if (!deletion)
        return icon;
    // The strokes go on a 16 by 16 pixmap taken from the icon, so the plain picture stays as it is
    // for live records.
    QPixmap pm = icon.pixmap(16, 16);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0xc8, 0x3c, 0x32), 2));
    p.drawLine(2, 2, 14, 14);
    p.drawLine(14, 2, 2, 14);
    return QIcon(pm);
}

// The catalogue is keyed by text, so id 3 is looked up as ID3; an id it does not hold gives an
// empty name.
QString scopeName(qint32 id)
{
    const auto item = ScopeList().List(u"ID"_s + QString::number(id));
    return item ? item->ScopeName() : QString();
}

QString typeName(qint32 id)
{
    const auto item = TypeList().List(u"ID"_s + QString::number(id));
    return item ? item->TypeName() : QString();
}

} // namespace

SyncPostWindow::SyncPostWindow(QWidget* parent) : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSync_Post"_s);
    setWindowTitle(u"Αποστόλη αντικειμένων σε συνεργάτες"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips(10290), twips(8595));

    // Each command is connected where it is made; its name stays for the tests and the settings.
    const auto wired = [this](QAction* a, const char* name, auto command) {
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, command);
        return a;
    };
    const auto makeAction = [this, wired](const char* name, const QString& caption, auto command) {
        return wired(new QAction(caption, this), name, command);
    };
    using Relation = SyncPostStore::Relation;
    const auto popupAddAction = [this, makeAction](const char* name, const QString& caption, Relation relation,
                                                   ObjectKind kind) {
        return makeAction(name, caption, [this, relation, kind] { popupAdd(relation, kind); });
    };
    mnObjects = menuBar()->addMenu(u"&Αντικείμενα"_s);
    mnObjects->setObjectName(u"mnObjects"_s);
    QAction* autoUpdate = makeAction("mnAutoUpdate", u"Αυτόματη &προσθήκη αντικειμένων"_s, &SyncPostWindow::addByDate);
    autoUpdate->setShortcut(QKeySequence(u"Ctrl+A"_s));
    mnSync = makeAction("mnSync", u"&Εκτέλεση αποστόλης"_s, &SyncPostWindow::SendRun);
    mnObjects->addActions({autoUpdate, mnSync});
    mnObjects->addSeparator();
    mnObjects->addAction(makeAction("mnClose", u"&Κλείσιμο"_s, &QWidget::close));
    mnGroups = menuBar()->addMenu(u"&Ομάδες εργασίας"_s);
    mnGroups->setObjectName(u"mnGroups"_s);
    mnGroups->addActions({makeAction("mnSelectAll", u"&Επιλογή όλων"_s, [this] { checkAll(true); }),
                          makeAction("mnSelectNone", u"&Καθαρισμός όλων"_s, [this] { checkAll(false); })});
    mnPopup = new QMenu(u"ObjPopup"_s, this);
    mnPopup->setObjectName(u"mnPopup"_s);
    // Runs the single add commands by triggering their actions, which are made below but exist by
    // the time the menu can be used. A node that is neither estate nor request adds nothing.
    mnPopupAddAll = makeAction("mnPopupAddAll", u"Προσθήκη όλων των στοιχείων του αντικείμενου"_s, [this] {
        if (m_pointedType == ObjectKind::Estate) {
            for (QAction* a : {mnPopupAddEstImages, mnPopupAddEstHistory, mnPopupAddEstOwner, mnPopupAddEstClient,
                               mnPopupAddEstCowork})
                a->trigger();
        } else if (m_pointedType == ObjectKind::Request) {
            mnPopupAddReqClient->trigger();
        }
    });
    mnPopupAddEstOwner = popupAddAction("mnPopupAddEstOwner", u"Προσθήκη ιδιοκτήτη ακινήτου"_s, Relation::EstateOwner,
                                        ObjectKind::Client);
    mnPopupAddEstClient = popupAddAction("mnPopupAddEstClient", u"Προσθήκη τελικού πελάτη ακινήτου"_s,
                                         Relation::EstateClient, ObjectKind::Client);
    mnPopupAddEstCowork = popupAddAction("mnPopupAddEstCowork", u"Προσθήκη συνεργάτη ακινήτου"_s, Relation::EstateAgents,
                                         ObjectKind::Coworker);
    mnPopupAddEstImages = popupAddAction("mnPopupAddEstImages", u"Προσθήκη εικόνων ακινήτου"_s, Relation::EstateImages,
                                         ObjectKind::Image);
    mnPopupAddEstHistory = popupAddAction("mnPopupAddEstHistory", u"Προσθήκη ιστορικού ακινήτου"_s,
                                          Relation::EstateHistory, ObjectKind::History);
    mnPopupAddReqClient = popupAddAction("mnPopupAddReqClient", u"Προσθήκη ενδιαφερόμενου πελάτη ζήτησης"_s,
                                         Relation::RequestClient, ObjectKind::Client);
    m_estateAdds = {mnPopupAddEstOwner, mnPopupAddEstClient, mnPopupAddEstCowork, mnPopupAddEstImages, mnPopupAddEstHistory};
    mnPopup->addAction(mnPopupAddAll);
    mnPopup->addSeparator()->setObjectName(u"mnPopupSep1"_s);
    mnPopup->addActions(m_estateAdds);
    mnPopup->addAction(mnPopupAddReqClient);
    mnPopup->addSeparator()->setObjectName(u"mnPopupSep3"_s);
    mnPopupRemove = makeAction("mnPopupRemove", u"Απομάκρυνση αντικείμενου"_s, &SyncPostWindow::removeSelected);
    mnPopup->addAction(mnPopupRemove);

    tBar = addToolBar(u"Γραμμή εργαλείων"_s);
    tBar->setObjectName(u"tBar"_s);
    tBar->setMovable(false);
    const auto addButton = [this, wired](const char* key, const QString& tip, const QString& icon, auto command) {
        QAction* a = wired(tBar->addAction(AppIcon(icon), QString()), key, command);
        a->setToolTip(tip);
        return a;
    };
    addButton("checkall", u"Επιλογή όλων των ομάδων εργασίας"_s, u"default"_s, [this] { checkAll(true); });
    addButton("checknone", u"Καθαρισμός των επιλεγμένων ομάδων εργασίας"_s, u"untick"_s, [this] { checkAll(false); });
    m_removeButton = addButton("remove", u"Απομάκρυνση αντικειμένου από την λίστα"_s, u"remove"_s,
                               &SyncPostWindow::removeSelected);
    m_syncButton = addButton("sync", u"Αποστόλη αντικειμένων στους συνεργάτες"_s, u"web"_s, &SyncPostWindow::SendRun);

    auto* pages = new QStackedWidget(this);
    auto* editing = new QWidget(pages);
    auto* frGroups = new QGroupBox(u"Ομάδες εργασίας"_s, editing);
    frGroups->setObjectName(u"frGroups"_s);
    auto* label = new QLabel(u"Επιλέξτε τις ομάδες ή τους σταθμούς εργασίας που θα στείλετε τα στοιχεία."_s, frGroups);
    label->setObjectName(u"Label1"_s);
    Tree = new QTreeWidget(frGroups);
    Tree->setObjectName(u"Tree"_s);
    Tree->setHeaderHidden(true);
    Tree->setFixedHeight(twips(1800));
    auto* groupsLayout = new QVBoxLayout(frGroups);
    groupsLayout->addWidget(label);
    groupsLayout->addWidget(Tree);
    auto* frObjects = new QGroupBox(u"Aντικείμενα "_s, editing);
    frObjects->setObjectName(u"frObjects"_s);
    objTree = new QTreeWidget(frObjects);
    objTree->setObjectName(u"objTree"_s);
    objTree->setHeaderHidden(true);
    objTree->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(frObjects))->addWidget(objTree);
    auto* editLayout = new QVBoxLayout(editing);
    editLayout->addWidget(frGroups);
    editLayout->addWidget(frObjects, 1);

    picSync = new SyncRunPanel({u"Αποστολή σε συνεργάτες"_s, u"Γίνεται αποστολή αντικειμένων. παρακαλώ περιμένετε..."_s,
                                u"Αποστολή αντικειμένου 1 από 1"_s, u"Ακύρωση αποστολής"_s,
                                u"Θέλετε να ακυρώσετε την αποστολή σε συνεργάτες;"_s},
                               pages);
    // SendRun switches by number: editing must stay page 0 and the progress panel page 1.
    pages->addWidget(editing);
    pages->addWidget(picSync);
    setCentralWidget(pages);
    statusBar()->setObjectName(u"sBar"_s);

    connect(picSync, &SyncRunPanel::CloseRequested, this, &QWidget::close);
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // A workgroup's tick goes to its stations; a station's leaves its workgroup as it is.
        if (!item->parent()) {
            // Blocked so the stations' changes do not come back into this handler one by one; the
            // commands are updated once, below.
            const QSignalBlocker block(Tree);
            for (int i = 0; i < item->childCount(); ++i)
                item->child(i)->setCheckState(0, item->checkState(0));
        }
        UpdateSendCommands();
    });
    // The add commands of the context menu read these three fields, not the node, so the fields
    // are refilled when the current node changes.
    connect(objTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const QString tag = item ? item->data(0, TagRole).toString() : QString();
        m_pointedType = ObjectKind(GetXMLValue(tag, u"TYPE"_s, ValueKind::Whole).toInt());
        m_pointedID = GetXMLValue(tag, u"ID"_s, ValueKind::Whole).toInt();
        m_pointedAction = ChangeAction(GetXMLValue(tag, u"ACTION"_s, ValueKind::Whole).toInt());
        UpdateSendCommands();
    });
    connect(objTree, &QTreeWidget::customContextMenuRequested, this, &SyncPostWindow::showPopup);

    // Loading comes after all the widgets and actions exist, since both loads can reach
    // UpdateSendCommands, which uses the two trees, the remove and the send commands.
    LoadWorkgroupTree();
    LoadPendingDeletions();
    UpdateSendCommands();
    m_error = false;
}

SyncPostWindow::~SyncPostWindow() = default;

// Opens the window at the first call, with the then active window as parent, and returns the same
// one until it is closed.
SyncPostWindow* SyncPostWindow::shared()
{
    if (!g_window) {
        g_window = new SyncPostWindow(QApplication::activeWindow());
        g_window->show();
    }
    return g_window;
}

bool SyncPostWindow::IsOpen()
{
    return !g_window.isNull();
}

void SyncPostWindow::addByDate()
{
    SyncSelectDateDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const auto& changed : dialog.ChangedObjects())
        AddObject(changed.ID, changed.kind, ChangeAction::Changed);
}

void SyncPostWindow::LoadWorkgroupTree()
{
    const QSignalBlocker block(Tree);
    Tree->clear();
    int stations = 0;
    for (const WorkGroupStore::Recipients& g : WorkGroupStore::WithStations()) {
        auto* group = new QTreeWidgetItem(Tree, {g.wgDesc});
        group->setData(0, KeyRole, u"GID"_s + QString::number(g.entryID));
        group->setData(0, TagRole, g.wgID);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setCheckState(0, Qt::Unchecked);
        for (const WorkGroupStore::Station& s : g.stations) {
            auto* station = new QTreeWidgetItem(group, {s.name});
            station->setData(0, KeyRole, u"SID"_s + QString::number(s.entryID));
            station->setData(0, TagRole, s.stID);
            station->setCheckState(0, Qt::Unchecked);
            ++stations;
        }
        group->setExpanded(true);
    }
    // With one station or none there is nothing to choose, so everything is ticked, groups
    // included: two groups with one station between them start with all three rows ticked. With
    // two or more, the user starts from no ticks.
    if (stations < 2)
        checkAll(true);
}

void SyncPostWindow::LoadPendingDeletions()
{
    // The text before and after the stored description: an estate described as A12 reads [Ακίνητο:
    // A12]. Pictures have no entry, so a waiting picture deletion is passed over below.
    static const QHash<ObjectKind, std::pair<QString, QString>> texts = {
        {ObjectKind::Client, {u"[Πελάτης] "_s, QString()}},
        {ObjectKind::Estate, {u"[Ακίνητο: "_s, u"]"_s}},
        {ObjectKind::Request, {u"[Ζήτηση: "_s, u"]"_s}},
        {ObjectKind::History, {u"[Ιστορικό ακινήτου: "_s, u"]"_s}},
        {ObjectKind::Coworker, {u"[Συνεργάτης] "_s, QString()}},
        {ObjectKind::Type, {u"[Είδος] "_s, QString()}},
        {ObjectKind::Location, {u"[Τοποθεσία] "_s, QString()}},
    };
    for (const SyncPostStore::PendingDeletion& d : SyncPostStore::PendingDeletions()) {
        const Kind* k = kindOf(d.kind);
        if (!k || !texts.contains(d.kind))
            continue;
        // The same key AddObject makes, so one record gets one node whichever of the two comes
        // first.
        const QString key = QLatin1String(k->prefix) + d.uid;
        if (ObjectNode(key))
            continue;
        auto* node = new QTreeWidgetItem(objTree, {texts[d.kind].first + d.desc + texts[d.kind].second});
        node->setIcon(0, kindIcon(*k, true));
        node->setData(0, KeyRole, key);
        node->setData(0, TagRole, MakeXMLElement(u"UID"_s, d.uid) + MakeXMLElement(u"ID"_s, d.id)
                                      + MakeXMLElement(u"TYPE"_s, qint32(d.kind))
                                      + MakeXMLElement(u"ACTION"_s, qint32(ChangeAction::Deleted)));
        node->setExpanded(true);
    }
    UpdateSendCommands();
}

// Walks nested nodes as well, since linkParents may have hung the wanted one under another; null
// when no node has the key.
QTreeWidgetItem* SyncPostWindow::ObjectNode(const QString& key) const
{
    for (QTreeWidgetItemIterator it(objTree); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

// Looks the record up, builds its label by kind and adds a node under the key of its uid. Id 0, a
// kind not sent and a record not found all end without a change, so callers may pass what Related
// returns, zeros included.
void SyncPostWindow::AddObject(qint32 ID, ObjectKind objType, ChangeAction Action)
{
    if (ID == 0)
        return;
    const Kind* k = kindOf(objType);
    if (!k)
        return;
    const std::optional<SyncPostStore::Listed> found = SyncPostStore::Find(objType, ID);
    if (!found)
        return;
    const auto coded = [&](const QString& prefix) {
        return prefix + found->code + u"] "_s + scopeName(found->scope) + u' ' + typeName(found->type);
    };
    QString label;
    switch (objType) {
    case ObjectKind::Client: label = u"[Πελάτης] "_s + found->name; break;
    case ObjectKind::Estate: label = coded(u"[Ακίνητο: "_s); break;
    case ObjectKind::Request: label = coded(u"[Ζήτηση: "_s); break;
    case ObjectKind::Coworker: label = u"[Συνεργάτης] "_s + found->name; break;
    // The stored name is an element text, of which the GR element is shown.
    case ObjectKind::Type: label = u"[Είδος] "_s + GetXMLValue(found->name, u"GR"_s, ValueKind::Text).toString(); break;
    case ObjectKind::Location: label = u"[Τοποθεσία] "_s + GetXMLValue(found->name, u"GR"_s, ValueKind::Text).toString(); break;
    case ObjectKind::History:
        label = u"[Ιστορικό ακινήτου: "_s + found->code + u"] "_s + found->day + u" - "_s + found->time;
        break;
    case ObjectKind::Image: label = u"[Εικόνα] "_s + found->name; break;
    default: break;
    }
    const QString key = QLatin1String(k->prefix) + found->uid;
    // A node that is there keeps its tag and action, so a waiting deletion is not turned into a
    // change by adding the same uid.
    if (!ObjectNode(key)) {
        auto* node = new QTreeWidgetItem(objTree, {label});
        node->setIcon(0, kindIcon(*k, Action == ChangeAction::Deleted));
        node->setData(0, KeyRole, key);
        node->setData(0, TagRole, MakeXMLElement(u"UID"_s, found->uid) + MakeXMLElement(u"ID"_s, ID)
                                      + MakeXMLElement(u"TYPE"_s, qint32(objType))
                                      + MakeXMLElement(u"PARENT"_s, found->parentUid)
                                      + MakeXMLElement(u"ACTION"_s, qint32(Action)));
        node->setExpanded(true);
    }
    // Run even when no node was added for the record; a new one may be the parent of nodes that
    // were listed before it.
    linkParents();
    UpdateSendCommands();
    show();
}

// Hangs each node under the listed record its PARENT names: an estate whose parent is u7 goes
// under the client keyed CLu7. A node whose parent is not listed stays where it is.
void SyncPostWindow::linkParents()
{
    // The nodes are gathered first, because moving them during the walk would upset the iterator.
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(objTree); *it; ++it)
        nodes << *it;
    for (QTreeWidgetItem* node : std::as_const(nodes)) {
        const QString parentUid = GetXMLValue(node->data(0, TagRole), u"PARENT"_s, ValueKind::Text).toString();
        if (parentUid.isEmpty())
            continue;
        QTreeWidgetItem* parent = nullptr;
        for (QTreeWidgetItem* candidate : std::as_const(nodes))
            if (candidate->data(0, KeyRole).toString().mid(2) == parentUid) {
                parent = candidate;
                break;
            }
        // A node is never moved under itself or under one of its own children.
        for (QTreeWidgetItem* up = parent; up; up = up->parent())
            if (up == node)
                parent = nullptr;
        if (!parent || node->parent() == parent)
            continue;
        QTreeWidgetItem* holder = node->parent();
        // addChild ignores an item that still belongs to a tree or a parent, so the node is taken
        // out of its holder first, together with its children.
        QTreeWidgetItem* taken = holder ? holder->takeChild(holder->indexOfChild(node))
                                        : objTree->takeTopLevelItem(objTree->indexOfTopLevelItem(node));
        parent->addChild(taken);
        parent->setExpanded(true);
        // The view forgets that a node was open when it leaves the tree, so it is opened again.
        taken->setExpanded(true);
    }
}

// Parents come before their children, in the order of the tree; a node removed by the user is
// simply no longer among them.
QStringList SyncPostWindow::ObjectTags() const
{
    QStringList tags;
    for (QTreeWidgetItemIterator it(objTree); *it; ++it)
        tags << (*it)->data(0, TagRole).toString();
    return tags;
}

// Removing needs a current node and sending at least one tick, on a group or on a station; the
// walk stops at the first tick found.
void SyncPostWindow::UpdateSendCommands()
{
    const bool selected = objTree->currentItem() != nullptr;
    m_removeButton->setEnabled(selected);
    mnPopupRemove->setEnabled(selected);
    bool checked = false;
    for (QTreeWidgetItemIterator it(Tree); *it && !checked; ++it)
        checked = (*it)->checkState(0) == Qt::Checked;
    m_syncButton->setEnabled(checked);
    mnSync->setEnabled(checked);
}

void SyncPostWindow::checkAll(bool checked)
{
    {
        // Every row is set here directly, so the handler that passes a group's tick to its
        // stations is not needed; the inner braces end this block before the update.
        const QSignalBlocker block(Tree);
        for (QTreeWidgetItemIterator it(Tree); *it; ++it)
            (*it)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    UpdateSendCommands();
}

void SyncPostWindow::removeSelected()
{
    // Deleting a node deletes its children too, so taking out a client also takes out the estates
    // hung under it. Only the list changes; no stored record or waiting deletion is touched.
    if (QTreeWidgetItem* node = objTree->currentItem())
        delete node;
    UpdateSendCommands();
}

void SyncPostWindow::popupAdd(SyncPostStore::Relation relation, ObjectKind kind)
{
    // The ids are read in full before the first is added, so a change of the current node during
    // AddObject does not alter this list.
    for (qint32 id : SyncPostStore::Related(relation, m_pointedID))
        AddObject(id, kind, ChangeAction::Changed);
}

void SyncPostWindow::showPopup(const QPoint& pos)
{
    QTreeWidgetItem* hit = objTree->itemAt(pos);
    if (hit) {
        objTree->setCurrentItem(hit);
    } else {
        // A click on empty space points at no record, though the menu still opens for removing the
        // current node if there is one.
        m_pointedType = {};
        m_pointedID = 0;
        m_pointedAction = {};
    }
    if (!objTree->currentItem())
        return;
    // A node marked as a deletion offers only its removal; adding related records is for records
    // still here.
    const bool live = m_pointedAction != ChangeAction::Deleted;
    const bool estate = m_pointedType == ObjectKind::Estate, request = m_pointedType == ObjectKind::Request;
    mnPopupAddAll->setEnabled((estate || request) && live);
    for (QAction* a : std::as_const(m_estateAdds))
        a->setVisible(estate && live);
    mnPopupAddReqClient->setVisible(request && live);
    mnPopup->popup(objTree->viewport()->mapToGlobal(pos));
}

const QStringList& SyncPostWindow::ReportEntries() const
{
    return picSync->ReportEntries();
}

// Connects everything before the engine is set to work, so no signal is missed, and shows the run
// on the second page. The engine lives only as long as this call.
void SyncPostWindow::SendRun()
{
    // The main window, which owns the databases, closes only after the send.
    const RunningJob job;
    SyncEngine sync;
    picSync->SetRun(&sync);
    auto* pages = static_cast<QStackedWidget*>(centralWidget());
    const auto editing = [this, pages](bool on) {
        mnObjects->setEnabled(on);
        mnGroups->setEnabled(on);
        tBar->setEnabled(on);
        pages->setCurrentIndex(on ? 0 : 1);
    };
    connect(&sync, &SyncEngine::SyncStart, this, [this, editing] {
        editing(false);
        picSync->SetProgress(0, 1);
        picSync->lblSync->setText(u"Προετοιμασία..."_s);
        picSync->ShowSyncError(u"Αποστολή σε συνεργάτες"_s, u"Προετοιμασία δεδομένων για αποστολή."_s);
    });
    connect(&sync, &SyncEngine::PostingObjects, this, [this](const QString&, qint32 count, qint32 max, bool&) {
        picSync->SetProgress(count, max);
        picSync->lblSync->setText(u"Αντικείμενο %1 από %2"_s.arg(count).arg(max));
    });
    connect(&sync, &SyncEngine::SyncError, this, [this](const QString& text) {
        picSync->ShowSyncError(u"Σφάλμα αποστολής"_s, HtmlText(text));
        // Remembered for SyncEnd, which picks the closing texts by it; this handler does not stop
        // the run.
        m_error = true;
    });
    connect(&sync, &SyncEngine::SyncEnd, this, [this, editing, &sync] {
        // A cancelled send brings the editing page back with the list as it was; otherwise the
        // progress page stays, with its end text and the offer to close.
        if (sync.Cancelled()) {
            picSync->ShowSyncError(u"Αποστολή σε συνεργάτες"_s, u"Η αποστολή διακόπηκε από τον χρήστη."_s);
            editing(true);
        } else {
            picSync->ShowEnd(m_error ? u"Σφάλμα αποστολής!"_s : u"Η αποστολή ολοκληρώθηκε."_s, u"Αποστολή σε συνεργάτες"_s,
                             m_error ? u"Η αποστολή αντικειμένων αντιμετώπισε σφάλμα!"_s
                                     : u"Η αποστολή αντικειμένων σε συνεργάτες ολοκληρώθηκε."_s,
                             u"Κλείσιμο φόρμας αποστολής"_s);
        }
    });
    sync.CollectObjects(ObjectTags());
    sync.SendObjects();
    // The engine is a local and ends with this function, so the panel must not keep pointing at
    // it.
    picSync->SetRun(nullptr);
}

void SyncPostWindow::closeEvent(QCloseEvent* event)
{
    // While a send runs the window stays open: closing would delete it through WA_DeleteOnClose
    // while SendRun is still using it.
    if (picSync->IsBusy()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
