/*
 * Shows property categories and their types as a two-level tree beside the fields of a type, both
 * for managing them and, in select mode, for picking one. Tree and field rows carry catalogue
 * keys, not pointers, so handlers look the item up when they act. Adding, renaming and deleting a
 * type go to TypeCatalogue, and typeChanged brings the tree into line when the Changed signal
 * comes; field changes update the list directly. PrepareSelect has to follow construction, because
 * loadTree turns select mode off. Closing in select mode returns the selected node, unless
 * closeAsCancel was the way out.
 */
#include "types/EstateTypesDialog.h"
#include "core/Icons.h"
#include "platform/engines/Database.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "widgets/TBarText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/WindowRegistry.h"
#include "types/TypeServices.h"
#include "types/TypeCatalogue.h"
#include "types/EstateTypeFieldsDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The roles mean different things in the two widgets. A tree node holds its own type key and, as
// tag, its parent's id, 0 for a category. A field row holds the field key, the key of the type
// that owns the field, and whether it is shown bold, as a field inherited from the category.
constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
constexpr int BoldRole = Qt::UserRole + 2;

// "ID12" gives 12. An empty key and the "NEW" key of AddType's placeholder are not numbers and
// give 0, which callers read as nothing selected.
qint32 idOfKey(const QString& key)
{
    return QString(key).remove(u"ID"_s).toInt();
}

QString keyOf(qint32 id)
{
    return u"ID"_s + QString::number(id);
}

} // namespace

EstateTypesDialog::EstateTypesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmEstate_Types"_s);
    WindowRegistry::Register(this);
    setWindowTitle(u"Διαχείριση / Επιλογή Είδους Ακινήτου"_s);
    buildUi();
    connect(&TypeList(), &TypeCatalogue::Changed, this, &EstateTypesDialog::typeChanged);
    // Connected after the catalogue's own reload, so the tree reads the new rows.
    connect(&DBEvents, &DbEvents::ReloadAll, this, &EstateTypesDialog::reloadTree);
    loadTree();
    // The window opens with the keys in its tree: the arrows choose at once.
    Tree->setFocus();
}

EstateTypesDialog::~EstateTypesDialog() = default;

qint32 EstateTypesDialog::SelectType(qint32 typeID, QWidget* parent)
{
    EstateTypesDialog window(parent);
    // Has to come before exec, since it also presets the result that a cancelled window returns.
    // The exec code is ignored: the window always closes through a reject, and the id alone tells
    // the outcome.
    window.PrepareSelect(typeID);
    window.exec();
    return window.ResultTypeID();
}

void EstateTypesDialog::ShowTypes(QWidget* parent)
{
    EstateTypesDialog window(parent);
    window.exec();
}

void EstateTypesDialog::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);

    // Creates an action and files it in m_actions under its object name. SetFormControls and the
    // connections below fetch it by that name, so a renamed action must be renamed there too, or
    // the lookup gives a null pointer.
    auto action = [this](const char* name, const QString& text, const QString& shortcut = QString()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        m_actions.insert(QString::fromLatin1(name), a);
        return a;
    };
    mnTree = menuBar->addMenu(u"&Είδη"_s);
    mnTree->setObjectName(u"mnTree"_s);
    mnTree->addAction(action("mnNewGroup", u"Νέα &Κατηγορία"_s, u"Ctrl+K"_s));
    mnTree->addAction(action("mnNewType", u"&Νέο Είδος"_s, u"Ctrl+N"_s));
    mnTree->addAction(action("mnEdit", u"Ε&πεξεργασία"_s, u"Ctrl+E"_s));
    mnTree->addAction(action("mnRemove", u"&Διαγραφή"_s));
    mnTree->addSeparator();
    mnTree->addAction(action("mnSelect", u"&Επιλογή"_s, u"Ctrl+S"_s));
    mnTree->addSeparator();
    mnTree->addAction(action("mnClose", u"Έ&ξοδος"_s, u"Ctrl+F4"_s));
    mnFields = menuBar->addMenu(u"&Χαρακτηριστικά"_s);
    mnFields->setObjectName(u"mnFields"_s);
    // Kept so that PrepareSelect can take the whole menu off the menu bar while a type is being
    // picked.
    m_fieldsMenuAction = mnFields->menuAction();
    mnFields->addAction(action("mnFieldNew", u"Προσθήκη &Νέου"_s, u"Ctrl+X"_s));
    mnFields->addAction(action("mnFieldEdit", u"&Επεξεργασία"_s, u"Ctrl+W"_s));
    mnFields->addAction(action("mnFieldRemove", u"&Διαγραφή"_s));

    auto* tlBar = new QToolBar(this);
    tlBar->setObjectName(u"tlBar"_s);
    tlBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* btnAdd = new QToolButton(this);
    btnAdd->setObjectName(u"btnAdd"_s);
    btnAdd->setText(u"Προσθήκη"_s);
    btnAdd->setIcon(AppIcon(u"add"_s));
    btnAdd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnAdd->setToolTip(u"Προσθήκη νέας κατηγορίας ή είδους"_s);
    // The button has two parts: the arrow opens the menu with both choices, while the button
    // itself raises clicked and adds at once.
    btnAdd->setPopupMode(QToolButton::MenuButtonPopup);
    // As the tool bar's other buttons: reached by the menu and its keys, not by Tab.
    btnAdd->setFocusPolicy(Qt::NoFocus);
    auto* addMenu = new QMenu(btnAdd);
    addMenu->addAction(action("btnGroup", u"Νέας &Κατηγορίας"_s));
    addMenu->addAction(action("btnType", u"&Νέου Είδους"_s));
    btnAdd->setMenu(addMenu);
    tlBar->addWidget(btnAdd);
    QAction* btnEdit = action("btnEdit", u"Επεξεργασία"_s);
    btnEdit->setIcon(AppIcon(u"edit"_s));
    btnEdit->setToolTip(u"Επεξεργασία ονόματος είδους (Ctrl+E)"_s);
    tlBar->addAction(btnEdit);
    QAction* btnRemove = action("btnRemove", u"Διαγραφή"_s);
    btnRemove->setIcon(AppIcon(u"remove"_s));
    btnRemove->setToolTip(u"Διαγραφή είδους (Del)"_s);
    tlBar->addAction(btnRemove);
    layout->addWidget(tlBar);

    auto* searchBar = new QToolBar(this);
    searchBar->setObjectName(u"tlbrSearch"_s);
    auto* picSearch = new QLabel(this);
    picSearch->setObjectName(u"picSearch"_s);
    picSearch->setPixmap(AppIcon(u"search"_s).pixmap(16, 16));
    picSearch->setToolTip(u"Εύρεση"_s);
    picSearch->setContentsMargins(4, 0, 4, 0);
    searchBar->addWidget(picSearch);
    auto* Label1 = new QLabel(u"Εύρεση"_s, this);
    Label1->setContentsMargins(0, 0, 4, 0);
    searchBar->addWidget(Label1);
    txtSearch = new TBarText(this);
    txtSearch->setObjectName(u"txtSearch"_s);
    txtSearch->setAccessibleName(Label1->text());
    Label1->setBuddy(txtSearch);
    searchBar->addWidget(txtSearch);
    txtSearch->setMinimumWidth(160);
    QAction* btnFindPrev = action("btnFindPrev", u"Εύρεση προηγούμενου"_s);
    btnFindPrev->setIcon(AppIcon(u"findprev"_s));
    btnFindPrev->setToolTip(u"Εύρεση προηγούμενου"_s);
    QAction* btnFindNext = action("btnFindNext", u"Εύρεση επόμενου"_s);
    btnFindNext->setIcon(AppIcon(u"findnext"_s));
    btnFindNext->setToolTip(u"Εύρεση επόμενου"_s);
    searchBar->addAction(btnFindPrev);
    searchBar->addAction(btnFindNext);
    layout->addWidget(searchBar);

    auto* body = new QHBoxLayout;
    Tree = new QTreeWidget(this);
    Tree->setObjectName(u"Tree"_s);
    // A reader takes a list's name from the list alone: the types by their menu's word, the fields by theirs.
    Tree->setAccessibleName(mnTree->title());
    Tree->setHeaderHidden(true);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree->installEventFilter(this);
    body->addWidget(Tree, 2);
    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setAccessibleName(u"Χαρακτηριστικά"_s);
    List->setRootIsDecorated(false);
    List->setHeaderLabels({u"Ονομασία"_s, u"Τύπος"_s, u"Προεπ. Τιμή"_s, u"Web"_s, u"Εκτύπωση"_s});
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    List->installEventFilter(this);
    // Wide enough for the headers and the longest kind, so the five columns fit without scrolling.
    const QFontMetrics metrics(List->font());
    const int padding = 2 * metrics.averageCharWidth();
    List->setColumnWidth(0, metrics.horizontalAdvance(u"Ονομασία"_s) * 3 / 2 + padding);
    List->setColumnWidth(1, metrics.horizontalAdvance(u"Νομισματική Μονάδα"_s) + padding);
    for (int column = 2; column < List->columnCount(); ++column)
        List->setColumnWidth(column, metrics.horizontalAdvance(List->headerItem()->text(column)) + padding);
    body->addWidget(List, 3);
    UpDown = new QWidget(this);
    UpDown->setObjectName(u"UpDown"_s);
    UpDown->setToolTip(u"Μετακίνηση χαρακτηριστικού προς τα πάνω ή κάτω"_s);
    auto* arrows = new QVBoxLayout(UpDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    auto* up = new QToolButton(UpDown);
    up->setObjectName(u"UpDownUp"_s);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(UpDown);
    down->setObjectName(u"UpDownDown"_s);
    down->setArrowType(Qt::DownArrow);
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch();
    body->addWidget(UpDown);
    layout->addLayout(body, 1);
    sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    m_path = new QLabel(this);
    m_path->setTextFormat(Qt::PlainText);
    sBar->addWidget(m_path, 1);
    layout->addWidget(sBar);
    resize(820, 460);

    // The selection is read at the click, not here. With a category or one of its types selected
    // this adds a type to that category; with nothing selected the id is 0 and AddType makes a
    // category.
    connect(btnAdd, &QToolButton::clicked, this, [this] { AddType(selectedCategoryID()); });
    for (const char* name : {"btnGroup", "mnNewGroup"})
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, [this] { AddType(0); });
    for (const char* name : {"btnType", "mnNewType"})
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, [this] { AddType(selectedCategoryID()); });
    for (const char* name : {"btnEdit", "mnEdit"})
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, &EstateTypesDialog::EditType);
    for (const char* name : {"btnRemove", "mnRemove"})
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, &EstateTypesDialog::DeleteType);
    // The result is stored here, so the base reject is called directly and the override has
    // nothing left to add.
    connect(m_actions.value(u"mnSelect"_s), &QAction::triggered, this, [this] {
        m_resultTypeID = selectedID();
        QDialog::reject();
    });
    connect(m_actions.value(u"mnClose"_s), &QAction::triggered, this, &EstateTypesDialog::closeAsCancel);
    connect(m_actions.value(u"mnFieldNew"_s), &QAction::triggered, this, &EstateTypesDialog::FieldNew);
    connect(m_actions.value(u"mnFieldEdit"_s), &QAction::triggered, this, &EstateTypesDialog::FieldEdit);
    connect(m_actions.value(u"mnFieldRemove"_s), &QAction::triggered, this, &EstateTypesDialog::RemoveField);
    connect(btnFindNext, &QAction::triggered, this, [this] { FindNode(txtSearch->Text(), true); Tree->setFocus(); });
    connect(btnFindPrev, &QAction::triggered, this, [this] { FindNode(txtSearch->Text(), false); Tree->setFocus(); });
    connect(txtSearch, &TBarText::Change, this, [this] { FindNode(txtSearch->Text(), true); });
    connect(txtSearch, &TBarText::KeyDown, this, [this](int& key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Tree->setFocus();
            key = 0;
        }
    });
    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { nodeClicked(node); });
    // The first press of the double click has already made the node current, so reject reads the
    // right one. Outside select mode a double click does not close the window.
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_selectMode)
            reject();
    });
    // A right click on empty ground finds no item and clears the current one. SetFormControls then
    // runs before the menu opens, so the entries that need a node are already disabled.
    connect(Tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        Tree->setCurrentItem(Tree->itemAt(pos));
        SetFormControls();
        mnTree->popup(Tree->viewport()->mapToGlobal(pos));
    });
    connect(List, &QTreeWidget::itemDoubleClicked, this, &EstateTypesDialog::FieldEdit);
    connect(List, &QTreeWidget::itemSelectionChanged, this, &EstateTypesDialog::SetFormControls);
    connect(List, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!TypeServices::IsLanClient())
            mnFields->popup(List->viewport()->mapToGlobal(pos));
    });
    connect(up, &QToolButton::clicked, this, [this] { MoveField(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveField(1); });
}

bool EstateTypesDialog::fillTree()
{
    const int count = TypeList().ListCount();
    // Two passes over the catalogue, whose positions start at 1: the first adds the categories,
    // the second the types. addNode drops a type whose category has no node yet, so a single pass
    // would lose types listed ahead of their category.
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 1; p <= count; ++p) {
            const TypeItemPtr item = TypeList().List(p);
            if ((pass == 0) == (item->parentID == 0))
                addNode(item->Key(), item->parentID, item->TypeName(u"GR"_s), item->IsStatic);
        }
    return Tree->topLevelItemCount() > 0;
}

void EstateTypesDialog::reloadTree()
{
    // The selection is kept as a key because clearing the tree deletes its nodes. If that key is
    // gone after the reload, the first category is selected instead, and an empty tree leaves no
    // node at all.
    const QString remembered = selectedKey();
    Tree->clear();
    List->clear();
    // Both hold pointers to the nodes just deleted, so they must be emptied before fillTree adds
    // the new ones.
    m_nodes.clear();
    m_order.clear();
    fillTree();
    QTreeWidgetItem* node = m_nodes.value(remembered);
    if (!node && Tree->topLevelItemCount() > 0)
        node = Tree->topLevelItem(0);
    if (node) {
        Tree->setCurrentItem(node);
        Tree->scrollToItem(node);
    }
    nodeClicked(node);
}

void EstateTypesDialog::loadTree()
{
    if (fillTree()) {
        QTreeWidgetItem* first = Tree->topLevelItem(0);
        Tree->setCurrentItem(first);
        Tree->scrollToItem(first);
        nodeClicked(first);
    }
    m_selectMode = false;
    m_resultTypeID = 0;
    SetFormControls();
}

QTreeWidgetItem* EstateTypesDialog::addNode(const QString& key, qint32 parentID, const QString& text, bool isStatic)
{
    QTreeWidgetItem* node;
    if (parentID > 0) {
        QTreeWidgetItem* parent = m_nodes.value(keyOf(parentID));
        // A type whose category has no node has nowhere to go in a two-level tree.
        if (!parent)
            return nullptr;
        node = new QTreeWidgetItem(parent);
    } else {
        node = new QTreeWidgetItem(Tree);
        node->setExpanded(true);
    }
    node->setText(0, text);
    node->setData(0, KeyRole, key);
    styleNode(node, parentID, isStatic);
    // A node is filed twice: by key for lookups, and in order of creation for FindNode. After
    // fillTree that order is all categories first and then the types, not the order seen in the
    // tree.
    m_nodes.insert(key, node);
    m_order.append(node);
    if (parentID == 0)
        node->setExpanded(true);
    return node;
}

void EstateTypesDialog::styleNode(QTreeWidgetItem* node, qint32 parentID, bool isStatic)
{
    // SetFormControls reads this tag to tell a type, above 0, from a category.
    node->setData(0, TagRole, parentID);
    node->setIcon(0, AppIcon(parentID == 0 ? u"category"_s : u"type"_s));
    QFont font = node->font(0);
    font.setBold(parentID == 0);
    node->setFont(0, font);
    // A built-in type shows muted, yet readable on the tree's ground.
    const QPalette theme = Tree->palette();
    SetItemColours(node, ColoursOn(theme.color(QPalette::Base), isStatic ? theme.color(QPalette::Disabled, QPalette::Text)
                                                                          : theme.color(QPalette::Active, QPalette::Text)),
                   0);
}

void EstateTypesDialog::removeNode(QTreeWidgetItem* node)
{
    // Each call deletes its child and so shortens the child list. Counting down keeps the
    // remaining indexes valid: three children go as 2, 1, 0, where counting up would skip one.
    for (int i = node->childCount() - 1; i >= 0; --i)
        removeNode(node->child(i));
    // The node leaves both lookups before it is deleted, or FindNode and SelectNode would later
    // follow a dangling pointer.
    m_nodes.remove(node->data(0, KeyRole).toString());
    m_order.removeOne(node);
    delete node;
}

QString EstateTypesDialog::selectedKey() const
{
    QTreeWidgetItem* node = Tree->currentItem();
    return node ? node->data(0, KeyRole).toString() : QString();
}

qint32 EstateTypesDialog::selectedID() const
{
    return idOfKey(selectedKey());
}

qint32 EstateTypesDialog::selectedCategoryID() const
{
    QTreeWidgetItem* node = Tree->currentItem();
    if (!node)
        return 0;
    // The tree has two levels, so one step up from a type reaches its category, while a category
    // stands for itself.
    if (node->parent())
        node = node->parent();
    return idOfKey(node->data(0, KeyRole).toString());
}

QString EstateTypesDialog::fullPath(QTreeWidgetItem* node) const
{
    return node->parent() ? node->parent()->text(0) + u" -> "_s + node->text(0) : node->text(0);
}

void EstateTypesDialog::nodeClicked(QTreeWidgetItem* node)
{
    if (node)
        m_path->setText(fullPath(node));
    // While picking, the field list is hidden and is not filled. A null node, as after reloading
    // an empty tree, leaves the path text alone and only refreshes the controls.
    if (!m_selectMode && node)
        FillFieldList(node->data(0, KeyRole).toString(), 1);
    SetFormControls();
}

void EstateTypesDialog::SelectNode(const QString& key)
{
    if (QTreeWidgetItem* node = m_nodes.value(key)) {
        Tree->setCurrentItem(node);
        Tree->scrollToItem(node);
    }
}

void EstateTypesDialog::PrepareSelect(qint32 typeID)
{
    // For id 0 or an unknown id no node is found, and the first category chosen by loadTree stays
    // selected.
    SelectNode(keyOf(typeID));
    // The id to return if the user cancels, since closeAsCancel leaves it untouched.
    m_resultTypeID = typeID;
    List->hide();
    UpDown->hide();
    m_fieldsMenuAction->setVisible(false);
    m_selectMode = true;
    SetFormControls();
}

void EstateTypesDialog::SetFormControls()
{
    // A LAN client may add and rename types, but not remove them or touch their fields. The
    // placeholder of AddType has id 0 and so counts as no selection.
    const bool selected = selectedID() > 0;
    const bool lanClient = TypeServices::IsLanClient();
    QTreeWidgetItem* node = Tree->currentItem();
    const bool isType = node && node->data(0, TagRole).toInt() > 0;
    // A row can stay current after its selection is gone, so both are checked before the field
    // commands are enabled.
    const bool fieldRow = List->currentItem() && List->currentItem()->isSelected();
    m_actions.value(u"mnNewType"_s)->setEnabled(selected);
    m_actions.value(u"btnType"_s)->setEnabled(selected);
    m_actions.value(u"mnEdit"_s)->setEnabled(selected);
    m_actions.value(u"btnEdit"_s)->setEnabled(selected);
    m_actions.value(u"mnRemove"_s)->setEnabled(selected && !lanClient);
    m_actions.value(u"btnRemove"_s)->setEnabled(selected && !lanClient);
    // The command takes types only, so it is off while a category is selected.
    m_actions.value(u"mnSelect"_s)->setEnabled(isType);
    UpDown->setEnabled(List->topLevelItemCount() >= 2 && !lanClient);
    mnFields->setEnabled(!lanClient);
    m_actions.value(u"mnFieldEdit"_s)->setEnabled(fieldRow);
    m_actions.value(u"mnFieldRemove"_s)->setEnabled(fieldRow);
    List->setEnabled(!lanClient);
}

void EstateTypesDialog::AddType(qint32 parentID)
{
    QTreeWidgetItem* placeholder;
    QString title;
    if (parentID > 0) {
        placeholder = new QTreeWidgetItem(m_nodes.value(keyOf(parentID)));
        placeholder->setText(0, u"Νέο είδος"_s);
        title = u"Προσθήκη Είδους"_s;
    } else {
        placeholder = new QTreeWidgetItem(Tree);
        placeholder->setText(0, u"Νέα κατηγορία"_s);
        title = u"Προσθήκη Κατηγορίας"_s;
    }
    // The placeholder is not entered in m_nodes or m_order. A reload therefore does not restore
    // it, and FindNode does nothing while it is current.
    placeholder->setData(0, KeyRole, u"NEW"_s);
    placeholder->setData(0, TagRole, parentID);
    Tree->setCurrentItem(placeholder);
    Tree->scrollToItem(placeholder);
    const QString name = TypeServices::EditItem(title, MakeXMLElement(u"GR"_s, placeholder->text(0)), false, false, this);
    // The editor let other stations' changes in: the placeholder went with its category if that was
    // removed, so it is found again by its key, and no type is added under a category that is gone.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        if ((*it)->data(0, KeyRole).toString() == u"NEW"_s) {
            delete *it;
            break;
        }
    }
    // Catalogue positions start at 1, so 0 means that the category is no longer there.
    if (parentID > 0 && TypeList().GetIndexByID(parentID) == 0) {
        SetFormControls();
        return;
    }
    // An empty name means that nothing is to be added. Otherwise the item goes to the catalogue
    // only; its node is made by typeChanged when the addition is reported, so adding one here as
    // well would be double work.
    if (!name.isEmpty()) {
        auto item = TypeItemPtr::create();
        item->NameTags = name;
        item->IsStatic = false;
        item->PostAction = PostState::Add;
        item->parentID = parentID;
        TypeList().UpdateType(item, false);
    }
    SetFormControls();
}

void EstateTypesDialog::EditType()
{
    // The key is copied out because the node may be deleted while the editor is open.
    const QString key = selectedKey();
    if (key.isEmpty())
        return;
    const TypeItemPtr item = TypeList().List(key);
    if (!item)
        return;
    const QString name = TypeServices::EditItem(u"Διόρθωση είδους"_s, item->NameTags, false, item->IsStatic, this);
    if (name.isEmpty())
        return;
    // The type is found again after the editor: another station may have removed or changed it meanwhile.
    const TypeItemPtr current = TypeList().List(key);
    if (!current)
        return TypeServices::RemovedElsewhere(windowTitle());
    // The new name goes on a copy of the row as it is now, not as it was before the editor opened,
    // so changes made meanwhile to its other values are kept. The catalogue's own row is not
    // altered here.
    const TypeItemPtr copy = current->CopyRow();
    copy->NameTags = name;
    TypeList().UpdateType(copy, false);
}

void EstateTypesDialog::DeleteType()
{
    QTreeWidgetItem* node = Tree->currentItem();
    if (!node)
        return;
    const TypeItemPtr item = TypeList().List(node->data(0, KeyRole).toString());
    if (!item)
        return;
    const QString quoted = u"\""_s + node->text(0) + u"\""_s;
    // The refusals come before the question: a built-in type first, then one still used by estates
    // or requests, so the user is asked only about a type that passed both checks.
    if (item->IsStatic) {
        MsgBox(u"Δεν μπορείτε να διορθώσετε ή να διαγράψετε το είδος "_s + quoted + u"."_s, MsgIcon::Information,
               MsgButtons::Ok, windowTitle());
        return;
    }
    if (item->dbCountEstates() + item->dbCountRequests() > 0) {
        MsgBox(u"Η διαγραφή του είδους  "_s + quoted + u" δεν είναι δυνατή."_s + u"\n"_s
                   + u"Υπάρχουν ακίνητα ή ζητήσεις ακινήτων που έχουν συσχετιστεί με αυτό το είδος."_s,
               MsgIcon::Information, MsgButtons::Ok, u"Διαγραφή Είδους"_s);
        return;
    }
    const QString question = u"Πρόκειται να διαγράψετε το είδος "_s + quoted + u"."_s + u"\n"_s
        + u"Αν το είδος που θα διαγράψετε είναι κύρια κατηγορία τότε θα διαγραφούν και όλα τα"_s + u"\n"_s
        + u"είδη που περιέχει."_s + u"\n"_s + u"Θέλετε να συνεχίσετε;"_s;
    // Only the catalogue is told. The node, and with it the nodes below a category, goes in
    // typeChanged once the deletion is reported.
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes)
        TypeList().RemoveType(item->ID, false);
}

void EstateTypesDialog::typeChanged(qint32 ID, ChangeAction Action)
{
    const QString key = keyOf(ID);
    if (Action == ChangeAction::Added || Action == ChangeAction::Changed) {
        const TypeItemPtr item = TypeList().List(key);
        if (!item)
            return;
        // Added and Changed are handled alike: a known key gets new text and style, an unknown one
        // gets a node. A notice that comes twice therefore does not put the type in the tree
        // twice.
        QTreeWidgetItem* node = m_nodes.value(key);
        if (!node)
            node = addNode(key, item->parentID, item->TypeName(u"GR"_s), item->IsStatic);
        if (node) {
            node->setText(0, item->TypeName(u"GR"_s));
            styleNode(node, item->parentID, item->IsStatic);
        }
    } else if (Action == ChangeAction::Deleted) {
        // The node may already be gone, for a type removed together with its category; such a
        // notice is passed over.
        if (QTreeWidgetItem* node = m_nodes.value(key))
            removeNode(node);
    }
    SetFormControls();
}

void EstateTypesDialog::FindNode(const QString& text, bool forward)
{
    QTreeWidgetItem* current = Tree->currentItem();
    // The start is -1 when nothing is selected or the placeholder is current, and there is then no
    // place to search from.
    const int start = int(m_order.indexOf(current));
    if (text.isEmpty() || start < 0) {
        SetFormControls();
        return;
    }
    // Matching ignores case and looks at the beginning of the name only, not inside it.
    const QString wanted = text.toUpper();
    const int count = int(m_order.size());
    int i = start;
    do {
        // Steps round the ends of the list; adding count keeps the sum from going negative. With 5
        // nodes, backward from 0 gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives 10 % 5 = 0.
        // The starting node is tested last, so repeating a search moves to the next match and
        // stays put only if there is no other.
        i = (i + (forward ? 1 : -1) + count) % count;
        QTreeWidgetItem* node = m_order.at(i);
        if (node->text(0).toUpper().startsWith(wanted)) {
            Tree->setCurrentItem(node);
            Tree->scrollToItem(node);
            if (!m_selectMode)
                FillFieldList(node->data(0, KeyRole).toString(), 1);
            break;
        }
    } while (i != start);
    SetFormControls();
}

void EstateTypesDialog::addFieldRow(int row, const QString& fieldKey, const QString& ownerKey, bool bold)
{
    // The field belongs to the owner, which for an inherited field is the category and not the
    // selected type. The field key must exist in that owner, since the field is used without a
    // check.
    const TypeItemPtr owner = TypeList().List(ownerKey);
    if (!owner)
        return;
    const TypeFieldPtr field = owner->Fields(fieldKey);
    auto* line = new QTreeWidgetItem;
    line->setText(0, field->Caption(u"GR"_s));
    line->setText(1, FieldKindLabel(field->FieldType));
    // A field without a default value shows an empty cell.
    line->setText(2, NullToEmpty(field->Value).toString());
    line->setText(3, field->WebField ? u"Ναί"_s : u" "_s);
    line->setText(4, field->PrintField ? u"Ναί"_s : u" "_s);
    line->setData(0, KeyRole, fieldKey);
    // FieldEdit opens the field in this owner, and RemoveField compares it with the selected node.
    line->setData(0, TagRole, ownerKey);
    line->setData(0, BoldRole, bold);
    for (int c = 0; c < 5; ++c) {
        QFont font = line->font(c);
        font.setBold(bold);
        line->setFont(c, font);
        if (field->IsStatic)
            SetItemColours(line, ColoursOn(List->palette().color(QPalette::Base), List->palette().color(QPalette::Disabled, QPalette::Text)), c);
    }
    List->insertTopLevelItem(row, line);
}

void EstateTypesDialog::FillFieldList(const QString& key, int depth)
{
    // Depth 1 is the selected node and depth 0 its category. Only the outer call clears the list
    // and refreshes the controls, so the inner one does not wipe rows or repeat the work.
    if (depth == 1)
        List->clear();
    const TypeItemPtr item = TypeList().List(key);
    if (!item) {
        if (depth == 1)
            SetFormControls();
        return;
    }
    // The category's fields go in first and bold, the type's own below them. For type 12 in
    // category 3 the rows of "ID3" come before those of "ID12". For a selected category the fields
    // are its own, so they are not bold and can be moved.
    if (item->parentID > 0 && depth == 1)
        FillFieldList(keyOf(item->parentID), 0);
    for (int p = 1; p <= item->FieldCount(); ++p)
        addFieldRow(List->topLevelItemCount(), item->Fields(p)->Key(), key, depth == 0);
    if (depth == 1)
        SetFormControls();
}

void EstateTypesDialog::selectFieldRow(const QString& fieldKey)
{
    for (int r = 0; r < List->topLevelItemCount(); ++r) {
        QTreeWidgetItem* line = List->topLevelItem(r);
        if (line->data(0, KeyRole).toString() == fieldKey) {
            List->setCurrentItem(line);
            List->scrollToItem(line);
            return;
        }
    }
}

void EstateTypesDialog::FieldNew()
{
    const QString node = selectedKey();
    if (node.isEmpty())
        return;
    const QString key = EstateTypeFieldsDialog::EditField(QString(), node, this);
    if (key.isEmpty())
        return;
    // Refilling deletes the old rows, so the field is found again by the key the editor returned.
    // An empty key, as after Cancel, has already left the list as it was.
    FillFieldList(node, 1);
    selectFieldRow(key);
}

void EstateTypesDialog::FieldEdit()
{
    QTreeWidgetItem* line = List->currentItem();
    if (!line || selectedKey().isEmpty())
        return;
    // The owner comes from the row, so an inherited field is edited in its category, and the
    // change then concerns the other types of that category too. The row is not used after the
    // editor returns.
    const QString key = EstateTypeFieldsDialog::EditField(line->data(0, KeyRole).toString(), line->data(0, TagRole).toString(), this);
    if (key.isEmpty())
        return;
    FillFieldList(selectedKey(), 1);
    selectFieldRow(key);
}

void EstateTypesDialog::RemoveField()
{
    QTreeWidgetItem* line = List->currentItem();
    QTreeWidgetItem* node = Tree->currentItem();
    if (!line || !node)
        return;
    // An inherited field can be removed only with its category selected, because removing it there
    // takes it from the other types as well.
    if (line->data(0, TagRole).toString() != selectedKey()) {
        MsgBox(u"Δεν μπορείτε να διαγράψετε αυτό το χαρακτηριστικό διότι ανήκει σε διαφορετικό είδος ακινήτου"_s + u"\n"_s
                   + u"από αυτό που έχετε επιλέξει."_s,
               MsgIcon::Warning);
        return;
    }
    const TypeItemPtr owner = TypeList().List(selectedKey());
    if (!owner)
        return;
    const TypeFieldPtr field = owner->Fields(line->data(0, KeyRole).toString());
    const QString question = u"Πρόκειται να διαγράψετε το χαρακτηριστικό \""_s + field->Caption(u"GR"_s) + u"\"."_s + u"\n"_s
        + u"Αν συνεχίσετε, θα διαγραφεί από όλα τα ακίνητα του είδους \""_s + node->text(0) + u"\"."_s + u"\n"_s
        + u"Θέλετε να συνεχίσετε;"_s;
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    owner->RemoveField(field->Key());
    owner->SortFields();
    FillFieldList(selectedKey(), 1);
}

void EstateTypesDialog::MoveField(int step)
{
    QTreeWidgetItem* line = List->currentItem();
    // Inherited fields have their order in the category, so a bold row is neither moved nor passed
    // by one of the type's own fields.
    if (!line || line->data(0, BoldRole).toBool())
        return;
    const int row = List->indexOfTopLevelItem(line);
    const int target = row + step;
    if (target < 0 || target >= List->topLevelItemCount() || List->topLevelItem(target)->data(0, BoldRole).toBool())
        return;
    // Read before the row is deleted below, as line is no longer valid after that.
    const QString fieldKey = line->data(0, KeyRole).toString();
    const QString node = selectedKey();
    // With the row taken out first, the target index is right in both directions. In A, B, C,
    // moving B down leaves A, C and inserts at 2, giving A, C, B; moving it up inserts at 0,
    // giving B, A, C.
    delete List->takeTopLevelItem(row);
    addFieldRow(target, fieldKey, node, false);
    selectFieldRow(fieldKey);

    // Every own field is stored again in its new place.
    const TypeItemPtr owner = TypeList().List(node);
    if (!owner)
        return;
    // Counts own fields only. With two inherited rows above X, Y, Z, moving Z up stores X as 0, Z
    // as 1 and Y as 2, whatever the number of bold rows.
    qint16 order = 0;
    for (int r = 0; r < List->topLevelItemCount(); ++r) {
        QTreeWidgetItem* current = List->topLevelItem(r);
        if (current->data(0, BoldRole).toBool())
            continue;
        const TypeFieldPtr field = owner->Fields(current->data(0, KeyRole).toString());
        // The new place is set on a copy, which is handed to dbUpdateField; the owner's field is
        // not altered directly here.
        TypeFieldItem changed = *field;
        changed.ViewOrder = order++;
        field->dbUpdateField(changed);
    }
    // FillFieldList reads the owner's fields by position, so their order has to follow the stored
    // one before the list is next filled.
    owner->SortFields();
}

bool EstateTypesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // While picking, Enter in either widget accepts the selected node. Otherwise it opens the
        // current field in the list, and in the tree it goes on to the default handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (m_selectMode) {
                reject();
                return true;
            }
            if (watched == List) {
                FieldEdit();
                return true;
            }
        }
        // The key obeys the same rule as the menu: with mnRemove disabled, as on a LAN client,
        // nothing is deleted from the tree. The event is consumed even then, so it does not travel
        // on to the dialog.
        if (key == Qt::Key_Delete) {
            if (watched == Tree && m_actions.value(u"mnRemove"_s)->isEnabled())
                DeleteType();
            else if (watched == List)
                RemoveField();
            return watched == Tree || watched == List;
        }
        if (key == Qt::Key_Escape) {
            closeAsCancel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void EstateTypesDialog::keyPressEvent(QKeyEvent* event)
{
    // Serves keys from widgets without the event filter, such as the search box. QDialog's own Esc
    // handling calls reject, which while picking would return the selected node instead of
    // cancelling.
    if (event->key() == Qt::Key_Escape) {
        closeAsCancel();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_selectMode) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EstateTypesDialog::closeAsCancel()
{
    // With select mode off, reject no longer stores the selected node, and SelectType returns the
    // id it was given.
    m_selectMode = false;
    QDialog::reject();
}

void EstateTypesDialog::reject()
{
    // Any close while picking (close box, Enter, double click) returns the selected node.
    if (m_selectMode)
        m_resultTypeID = selectedID();
    QDialog::reject();
}
