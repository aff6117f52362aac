#include "exchange/SyncPostWindow.h"

#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"
#include "exchange/SyncEngine.h"
#include "exchange/SyncRunPanel.h"
#include "exchange/SyncSelectDateDialog.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"
#include "platform/RunningJob.h"
#include "types/TypeCatalogue.h"
#include "webpublish/WebPost.h"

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

constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;

QPointer<SyncPostWindow> g_window;

void yieldOnce()
{
    QCoreApplication::processEvents();
}

struct Kind
{
    int type;
    const char* prefix;
    const char* icon;
};

// The kinds the window sends, with their key prefix and picture.
const Kind Kinds[] = {
    {1, "CL", "clients"}, {2, "ES", "estates"}, {3, "RE", "requests"}, {4, "CO", "cowork"},
    {11, "TP", "type"},   {13, "LO", "dot4"},   {15, "HI", "book"},    {17, "IM", "web"},
};

const Kind* kindOf(int type)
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
    QPixmap pm = icon.pixmap(16, 16);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0xc8, 0x3c, 0x32), 2));
    p.drawLine(2, 2, 14, 14);
    p.drawLine(14, 2, 2, 14);
    return QIcon(pm);
}

QString text(const QVariant& v)
{
    return NullToEmpty(v).toString();
}

QString joinName(const QVariant& last, const QVariant& first)
{
    return (text(last) + u' ' + text(first)).trimmed();
}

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

    const auto makeAction = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnObjects = menuBar()->addMenu(u"&Αντικείμενα"_s);
    mnObjects->setObjectName(u"mnObjects"_s);
    QAction* autoUpdate = makeAction("mnAutoUpdate", u"Αυτόματη &προσθήκη αντικειμένων"_s);
    autoUpdate->setShortcut(QKeySequence(u"Ctrl+A"_s));
    QAction* sync = makeAction("mnSync", u"&Εκτέλεση αποστόλης"_s);
    QAction* close = makeAction("mnClose", u"&Κλείσιμο"_s);
    mnObjects->addActions({autoUpdate, sync});
    mnObjects->addSeparator();
    mnObjects->addAction(close);
    mnGroups = menuBar()->addMenu(u"&Ομάδες εργασίας"_s);
    mnGroups->setObjectName(u"mnGroups"_s);
    QAction* selectAll = makeAction("mnSelectAll", u"&Επιλογή όλων"_s);
    QAction* selectNone = makeAction("mnSelectNone", u"&Καθαρισμός όλων"_s);
    mnGroups->addActions({selectAll, selectNone});
    mnPopup = new QMenu(u"ObjPopup"_s, this);
    mnPopup->setObjectName(u"mnPopup"_s);
    mnPopup->addAction(makeAction("mnPopupAddAll", u"Προσθήκη όλων των στοιχείων του αντικείμενου"_s));
    mnPopup->addSeparator()->setObjectName(u"mnPopupSep1"_s);
    for (const auto& [name, caption] : {std::pair{"mnPopupAddEstOwner", u"Προσθήκη ιδιοκτήτη ακινήτου"_s},
                                        std::pair{"mnPopupAddEstClient", u"Προσθήκη τελικού πελάτη ακινήτου"_s},
                                        std::pair{"mnPopupAddEstCowork", u"Προσθήκη συνεργάτη ακινήτου"_s},
                                        std::pair{"mnPopupAddEstImages", u"Προσθήκη εικόνων ακινήτου"_s},
                                        std::pair{"mnPopupAddEstHistory", u"Προσθήκη ιστορικού ακινήτου"_s},
                                        std::pair{"mnPopupAddReqClient", u"Προσθήκη ενδιαφερόμενου πελάτη ζήτησης"_s}})
        mnPopup->addAction(makeAction(name, caption));
    mnPopup->addSeparator()->setObjectName(u"mnPopupSep3"_s);
    mnPopup->addAction(makeAction("mnPopupRemove", u"Απομάκρυνση αντικείμενου"_s));

    tBar = addToolBar(u"tBar"_s);
    tBar->setObjectName(u"tBar"_s);
    tBar->setMovable(false);
    for (const auto& [key, tip, icon] : {std::tuple{"checkall", u"Επιλογή όλων των ομάδων εργασίας"_s, u"default"_s},
                                         std::tuple{"checknone", u"Καθαρισμός των επιλεγμένων ομάδων εργασίας"_s, u"untick"_s},
                                         std::tuple{"remove", u"Απομάκρυνση αντικειμένου από την λίστα"_s, u"remove"_s},
                                         std::tuple{"sync", u"Αποστόλη αντικειμένων στους συνεργάτες"_s, u"web"_s}}) {
        QAction* a = tBar->addAction(AppIcon(icon), QString());
        a->setObjectName(QLatin1String(key));
        a->setToolTip(tip);
    }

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
    pages->addWidget(editing);
    pages->addWidget(picSync);
    setCentralWidget(pages);
    statusBar()->setObjectName(u"sBar"_s);
    Post = new WebPost(this);
    Post->setObjectName(u"WebPost"_s);

    connect(action(u"checkall"_s), &QAction::triggered, this, [this] { checkAll(true); });
    connect(selectAll, &QAction::triggered, this, [this] { checkAll(true); });
    connect(action(u"checknone"_s), &QAction::triggered, this, [this] { checkAll(false); });
    connect(selectNone, &QAction::triggered, this, [this] { checkAll(false); });
    connect(action(u"remove"_s), &QAction::triggered, this, &SyncPostWindow::removeSelected);
    connect(action(u"mnPopupRemove"_s), &QAction::triggered, this, &SyncPostWindow::removeSelected);
    connect(action(u"sync"_s), &QAction::triggered, this, &SyncPostWindow::SendRun);
    connect(sync, &QAction::triggered, this, &SyncPostWindow::SendRun);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(autoUpdate, &QAction::triggered, this, [this] { SyncSelectDateDialog(this).exec(); });
    connect(picSync, &SyncRunPanel::CloseRequested, this, &QWidget::close);
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // A workgroup's tick goes to its stations; a station's leaves its workgroup as it is.
        if (!item->parent()) {
            const QSignalBlocker block(Tree);
            for (int i = 0; i < item->childCount(); ++i)
                item->child(i)->setCheckState(0, item->checkState(0));
        }
        UpdateSendCommands();
    });
    connect(objTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const QString tag = item ? item->data(0, TagRole).toString() : QString();
        m_pointedType = GetXMLValue(tag, u"TYPE"_s, 2).toInt();
        m_pointedID = GetXMLValue(tag, u"ID"_s, 2).toInt();
        m_pointedAction = GetXMLValue(tag, u"ACTION"_s, 2).toInt();
        UpdateSendCommands();
    });
    connect(objTree, &QTreeWidget::customContextMenuRequested, this, &SyncPostWindow::showPopup);
    connect(action(u"mnPopupAddEstOwner"_s), &QAction::triggered, this,
            [this] { popupAdd(u"SELECT est_ownerid FROM estates WHERE est_id=?"_s, 1); });
    connect(action(u"mnPopupAddEstClient"_s), &QAction::triggered, this,
            [this] { popupAdd(u"SELECT est_clientid FROM estates WHERE est_id=?"_s, 1); });
    connect(action(u"mnPopupAddEstCowork"_s), &QAction::triggered, this, [this] {
        popupAdd(u"SELECT est_coworkerid, est_ownerlowyer, est_clientlowyer, est_notary FROM estates WHERE est_id=?"_s, 4, true);
    });
    connect(action(u"mnPopupAddEstImages"_s), &QAction::triggered, this,
            [this] { popupAdd(u"SELECT img_id FROM est_images WHERE est_id=?"_s, 17); });
    connect(action(u"mnPopupAddEstHistory"_s), &QAction::triggered, this,
            [this] { popupAdd(u"SELECT hist_id FROM est_history WHERE est_id=?"_s, 15); });
    connect(action(u"mnPopupAddReqClient"_s), &QAction::triggered, this,
            [this] { popupAdd(u"SELECT client_id FROM requests WHERE req_id=?"_s, 1); });
    connect(action(u"mnPopupAddAll"_s), &QAction::triggered, this, [this] {
        if (m_pointedType == 2) {
            for (const char* name : {"mnPopupAddEstImages", "mnPopupAddEstHistory", "mnPopupAddEstOwner",
                                     "mnPopupAddEstClient", "mnPopupAddEstCowork"})
                action(QLatin1String(name))->trigger();
        } else if (m_pointedType == 3) {
            action(u"mnPopupAddReqClient"_s)->trigger();
        }
    });

    LoadWorkgroupTree();
    LoadPendingDeletions();
    UpdateSendCommands();
    m_error = false;
}

SyncPostWindow::~SyncPostWindow() = default;

SyncPostWindow* SyncPostWindow::Shared()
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

QAction* SyncPostWindow::action(const QString& name) const
{
    return findChild<QAction*>(name);
}

void SyncPostWindow::LoadWorkgroupTree()
{
    const QSignalBlocker block(Tree);
    Tree->clear();
    int stations = 0;
    for (auto g = dbUser->OpenRecordset(u"SELECT * FROM sync_workgroups ORDER BY wg_name"_s); !g->isEOF(); g->MoveNext()) {
        auto* group = new QTreeWidgetItem(Tree, {text(g->Fields(u"wg_desc"_s))});
        group->setData(0, KeyRole, u"GID"_s + QString::number(g->Fields(u"entry_id"_s).toInt()));
        group->setData(0, TagRole, g->Fields(u"wg_id"_s));
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setCheckState(0, Qt::Unchecked);
        for (auto s = dbUser->OpenRecordset(u"SELECT * FROM sync_stations WHERE wg_id=?"_s, {g->Fields(u"entry_id"_s)});
             !s->isEOF(); s->MoveNext()) {
            auto* station = new QTreeWidgetItem(group, {joinName(s->Fields(u"st_lname"_s), s->Fields(u"st_fname"_s))});
            station->setData(0, KeyRole, u"SID"_s + QString::number(s->Fields(u"entry_id"_s).toInt()));
            station->setData(0, TagRole, s->Fields(u"st_id"_s));
            station->setCheckState(0, Qt::Unchecked);
            ++stations;
        }
        group->setExpanded(true);
    }
    if (stations < 2)
        checkAll(true);
}

void SyncPostWindow::LoadPendingDeletions()
{
    static const QHash<int, std::pair<QString, QString>> texts = {
        {1, {u"[Πελάτης] "_s, QString()}},        {2, {u"[Ακίνητο: "_s, u"]"_s}},   {3, {u"[Ζήτηση: "_s, u"]"_s}},
        {15, {u"[Ιστορικό ακινήτου: "_s, u"]"_s}}, {4, {u"[Συνεργάτης] "_s, QString()}},
        {11, {u"[Είδος] "_s, QString()}},          {13, {u"[Τοποθεσία] "_s, QString()}},
    };
    for (auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_removed"_s); !rs->isEOF(); rs->MoveNext()) {
        const int type = rs->Fields(u"item_type"_s).toInt();
        const Kind* k = kindOf(type);
        if (!k || !texts.contains(type))
            continue;
        const QString uid = text(rs->Fields(u"item_uid"_s));
        const QString key = QLatin1String(k->prefix) + uid;
        if (ObjectNode(key))
            continue;
        auto* node = new QTreeWidgetItem(objTree, {texts[type].first + text(rs->Fields(u"item_desc"_s)) + texts[type].second});
        node->setIcon(0, kindIcon(*k, true));
        node->setData(0, KeyRole, key);
        node->setData(0, TagRole, MakeXMLElement(u"UID"_s, uid) + MakeXMLElement(u"ID"_s, rs->Fields(u"item_id"_s))
                                      + MakeXMLElement(u"TYPE"_s, type) + MakeXMLElement(u"ACTION"_s, 3));
        node->setExpanded(true);
        yieldOnce();
    }
    UpdateSendCommands();
}

QTreeWidgetItem* SyncPostWindow::ObjectNode(const QString& key) const
{
    for (QTreeWidgetItemIterator it(objTree); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

void SyncPostWindow::AddObject(qint32 ID, qint32 objType, qint32 Action)
{
    if (ID == 0)
        return;
    const Kind* k = kindOf(objType);
    if (!k)
        return;
    QString uid, label, parent;
    std::unique_ptr<Recordset> rs;
    switch (objType) {
    case 1:
        rs = dbMain->OpenRecordset(u"SELECT cl_uid, cl_lastname, cl_firstname FROM clients WHERE cl_id=?"_s, {ID});
        if (!rs->isEOF())
            label = u"[Πελάτης] "_s + joinName(rs->Fields(1), rs->Fields(2));
        break;
    case 2:
        rs = dbMain->OpenRecordset(u"SELECT estates.est_uid, estates.est_code, estates.est_scope, estates.est_type, clients.cl_uid "
                                   "FROM estates LEFT JOIN clients ON clients.cl_id = estates.est_ownerid WHERE estates.est_id=?"_s,
                                   {ID});
        if (!rs->isEOF()) {
            label = u"[Ακίνητο: "_s + text(rs->Fields(1)) + u"] "_s + scopeName(rs->Fields(2).toInt()) + u' '
                    + typeName(rs->Fields(3).toInt());
            parent = text(rs->Fields(4));
        }
        break;
    case 3:
        rs = dbMain->OpenRecordset(u"SELECT requests.req_uid, requests.req_code, requests.req_scope, requests.req_type1, clients.cl_uid "
                                   "FROM requests LEFT JOIN clients ON clients.cl_id = requests.client_id WHERE requests.req_id=?"_s,
                                   {ID});
        if (!rs->isEOF()) {
            label = u"[Ζήτηση: "_s + text(rs->Fields(1)) + u"] "_s + scopeName(rs->Fields(2).toInt()) + u' '
                    + typeName(rs->Fields(3).toInt());
            parent = text(rs->Fields(4));
        }
        break;
    case 4:
        rs = dbUser->OpenRecordset(u"SELECT co_uid, co_lname, co_fname FROM coworkers WHERE co_id=?"_s, {ID});
        if (!rs->isEOF())
            label = u"[Συνεργάτης] "_s + joinName(rs->Fields(1), rs->Fields(2));
        break;
    case 11:
        rs = dbMain->OpenRecordset(u"SELECT types.type_uid, types.type_name, type_parent.type_uid FROM types "
                                   "LEFT JOIN types AS type_parent ON types.type_parentid = type_parent.type_id "
                                   "WHERE types.type_id=?"_s, {ID});
        if (!rs->isEOF()) {
            label = u"[Είδος] "_s + GetXMLValue(rs->Fields(1), u"GR"_s, 1).toString();
            parent = text(rs->Fields(2));
        }
        break;
    case 13:
        rs = dbMain->OpenRecordset(u"SELECT locations.loc_uid, locations.loc_name, locparent.loc_uid FROM locations "
                                   "LEFT JOIN locations AS locparent ON locations.loc_parent = locparent.loc_id "
                                   "WHERE locations.loc_id=?"_s, {ID});
        if (!rs->isEOF()) {
            label = u"[Τοποθεσία] "_s + GetXMLValue(rs->Fields(1), u"GR"_s, 1).toString();
            parent = text(rs->Fields(2));
        }
        break;
    case 15:
        rs = dbMain->OpenRecordset(u"SELECT est_history.hist_uid, estates.est_uid, estates.est_code, est_history.hist_date, "
                                   "est_history.hist_time FROM est_history INNER JOIN estates ON est_history.est_id = estates.est_id "
                                   "WHERE est_history.hist_id=?"_s, {ID});
        if (!rs->isEOF()) {
            // The day and time keep the text forms they were written in.
            label = u"[Ιστορικό ακινήτου: "_s + text(rs->Fields(2)) + u"] "_s + text(rs->Fields(3)) + u" - "_s
                    + text(rs->Fields(4));
            parent = text(rs->Fields(1));
        }
        break;
    case 17:
        rs = dbMain->OpenRecordset(u"SELECT est_images.img_uid, est_images.img_descr, estates.est_uid FROM est_images "
                                   "INNER JOIN estates ON est_images.est_id = estates.est_id WHERE est_images.img_id=?"_s, {ID});
        if (!rs->isEOF()) {
            label = u"[Εικόνα] "_s + text(rs->Fields(1));
            parent = text(rs->Fields(2));
        }
        break;
    }
    if (!rs || rs->isEOF())
        return;
    uid = text(rs->Fields(0));
    const QString key = QLatin1String(k->prefix) + uid;
    if (!ObjectNode(key)) {
        auto* node = new QTreeWidgetItem(objTree, {label});
        node->setIcon(0, kindIcon(*k, Action == 3));
        node->setData(0, KeyRole, key);
        node->setData(0, TagRole, MakeXMLElement(u"UID"_s, uid) + MakeXMLElement(u"ID"_s, ID)
                                      + MakeXMLElement(u"TYPE"_s, objType) + MakeXMLElement(u"PARENT"_s, parent)
                                      + MakeXMLElement(u"ACTION"_s, Action));
        node->setExpanded(true);
        yieldOnce();
    }
    linkParents();
    UpdateSendCommands();
    show();
}

void SyncPostWindow::linkParents()
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(objTree); *it; ++it)
        nodes << *it;
    for (QTreeWidgetItem* node : std::as_const(nodes)) {
        const QString parentUid = GetXMLValue(node->data(0, TagRole), u"PARENT"_s, 1).toString();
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
        QTreeWidgetItem* taken = holder ? holder->takeChild(holder->indexOfChild(node))
                                        : objTree->takeTopLevelItem(objTree->indexOfTopLevelItem(node));
        parent->addChild(taken);
        parent->setExpanded(true);
        taken->setExpanded(true);
        yieldOnce();
    }
}

QStringList SyncPostWindow::ObjectTags() const
{
    QStringList tags;
    for (QTreeWidgetItemIterator it(objTree); *it; ++it)
        tags << (*it)->data(0, TagRole).toString();
    return tags;
}

void SyncPostWindow::UpdateSendCommands()
{
    const bool selected = objTree->currentItem() != nullptr;
    action(u"remove"_s)->setEnabled(selected);
    action(u"mnPopupRemove"_s)->setEnabled(selected);
    bool checked = false;
    for (QTreeWidgetItemIterator it(Tree); *it && !checked; ++it)
        checked = (*it)->checkState(0) == Qt::Checked;
    action(u"sync"_s)->setEnabled(checked);
    action(u"mnSync"_s)->setEnabled(checked);
}

void SyncPostWindow::checkAll(bool checked)
{
    {
        const QSignalBlocker block(Tree);
        for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
            (*it)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            yieldOnce();
        }
    }
    UpdateSendCommands();
}

void SyncPostWindow::removeSelected()
{
    if (QTreeWidgetItem* node = objTree->currentItem())
        delete node;
    UpdateSendCommands();
}

void SyncPostWindow::popupAdd(const QString& sql, int kind, bool allColumns)
{
    auto rs = dbMain->OpenRecordset(sql, {m_pointedID});
    for (; !rs->isEOF(); rs->MoveNext()) {
        for (int c = 0; c < (allColumns ? rs->FieldCount() : 1); ++c)
            AddObject(rs->Fields(c).toInt(), kind, 2);
    }
}

void SyncPostWindow::showPopup(const QPoint& pos)
{
    QTreeWidgetItem* hit = objTree->itemAt(pos);
    if (hit)
        objTree->setCurrentItem(hit);
    else
        m_pointedType = m_pointedID = m_pointedAction = 0;
    if (!objTree->currentItem())
        return;
    const bool live = m_pointedAction != 3;
    action(u"mnPopupAddAll"_s)->setEnabled((m_pointedType == 2 || m_pointedType == 3) && live);
    for (const char* name : {"mnPopupAddEstOwner", "mnPopupAddEstClient", "mnPopupAddEstCowork", "mnPopupAddEstImages",
                             "mnPopupAddEstHistory"})
        action(QLatin1String(name))->setVisible(m_pointedType == 2 && live);
    action(u"mnPopupAddReqClient"_s)->setVisible(m_pointedType == 3 && live);
    mnPopup->popup(objTree->viewport()->mapToGlobal(pos));
}

const QStringList& SyncPostWindow::ReportEntries() const
{
    return picSync->ReportEntries();
}

void SyncPostWindow::SendRun()
{
    // The main window, which owns the databases, closes only after the send.
    const RunningJob job;
    SyncEngine sync;
    picSync->SetRun(&sync);
    sync.Initialize(Post);
    auto* pages = static_cast<QStackedWidget*>(centralWidget());
    const auto editing = [this, pages](bool on) {
        mnObjects->setEnabled(on);
        mnGroups->setEnabled(on);
        tBar->setEnabled(on);
        pages->setCurrentIndex(on ? 0 : 1);
    };
    connect(&sync, &SyncEngine::SyncStart, this, [this, editing] {
        picSync->Cancel = false;
        editing(false);
        picSync->SetProgress(0, 1);
        picSync->lblSync->setText(u"Προετοιμασία..."_s);
        picSync->ShowSyncError(u"Αποστολή σε συνεργάτες"_s, u"Προετοιμασία δεδομένων για αποστολή."_s);
        yieldOnce();
    });
    connect(&sync, &SyncEngine::PostingObjects, this, [this](const QString&, qint32 count, qint32 max, bool& cancel) {
        picSync->SetProgress(count, max);
        picSync->lblSync->setText(u"Αντικείμενο %1 από %2"_s.arg(count).arg(max));
        cancel = picSync->Cancel;
        yieldOnce();
    });
    connect(&sync, &SyncEngine::SyncError, this, [this](const QString& text) {
        picSync->ShowSyncError(u"Σφάλμα αποστολής"_s, HtmlText(text));
        m_error = true;
    });
    connect(&sync, &SyncEngine::SyncEnd, this, [this, editing] {
        if (picSync->Cancel) {
            picSync->ShowSyncError(u"Αποστολή σε συνεργάτες"_s, u"Η αποστολή διακόπηκε από τον χρήστη."_s);
            editing(true);
        } else {
            picSync->ShowEnd(m_error ? u"Σφάλμα αποστολής!"_s : u"Η αποστολή ολοκληρώθηκε."_s, u"Αποστολή σε συνεργάτες"_s,
                             m_error ? u"Η αποστολή αντικειμένων αντιμετώπισε σφάλμα!"_s
                                     : u"Η αποστολή αντικειμένων σε συνεργάτες ολοκληρώθηκε."_s,
                             u"Κλείσιμο φόρμας αποστολής"_s);
        }
        yieldOnce();
    });
    sync.CollectObjects(ObjectTags());
    sync.SendObjects();
    picSync->SetRun(nullptr);
}

void SyncPostWindow::closeEvent(QCloseEvent* event)
{
    if (picSync->IsBusy()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
