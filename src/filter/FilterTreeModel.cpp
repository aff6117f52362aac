/*
 * Keeps the nodes in a tree owned from m_root downwards, with two hashes of raw pointers into it,
 * one by key and one by group and id, and serves it to Qt views. AddNode, RemoveNode and Clear
 * change tree and hashes together, inside the begin and end calls Qt asks for; SetChecked and
 * SetText change one node and report it through changed(). An index carries its node's pointer, so
 * NodeAt is a cast, while building an index from a node means searching for its row among the
 * siblings.
 */
#include "filter/FilterTreeModel.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

QIcon tickImage(bool checked)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3a, 0x3f, 0x47), 1.0));
    p.setBrush(QColor(0xfb, 0xfb, 0xf7));
    // The half-pixel offset puts the one-pixel pen on whole pixels: a line at 2.5 covers 2 to 3
    // and stays sharp under antialiasing.
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    if (checked) {
        p.setPen(QPen(QColor(0x3f, 0x93, 0x4a), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4.8, 8.2), QPointF(7.2, 10.6), QPointF(11.4, 5.2)}));
    }
    return QIcon(pm);
}

// The six pictures of the tree; the groups borrow the program's own icons.
QIcon imageOf(const QString& key)
{
    // Built at the first call and not at program start, as QPixmap needs a QGuiApplication. An
    // unknown name gives an empty icon.
    static const QHash<QString, QIcon> images = {
        {u"view"_s, AppIcon(u"estates"_s)},   {u"scope"_s, AppIcon(u"labels"_s)},
        {u"type"_s, AppIcon(u"category"_s)},  {u"loc"_s, AppIcon(u"dot1"_s)},
        {u"checked"_s, tickImage(true)},      {u"unchecked"_s, tickImage(false)},
    };
    return images.value(key);
}

} // namespace

FilterTreeModel::FilterTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

FilterTreeModel::~FilterTreeModel() = default;

// Splits a key into letter and number: V3 gives V and 3, SID12 gives S and 12. The group key V is
// too short, and S12 or Vx fit neither form; these give nothing, and such a node is found by its
// key only.
std::optional<std::pair<char, qint32>> FilterTreeModel::idOf(const QString& key)
{
    if (key.size() < 2)
        return std::nullopt;
    const QChar first = key.at(0);
    int digits = 1;
    char group = 0;
    if (first == u'V' || first == u'C') {
        group = char(first.unicode());
    } else if (key.startsWith(u"SID"_s) || key.startsWith(u"TID"_s) || key.startsWith(u"LID"_s)) {
        group = char(first.unicode());
        digits = 3;
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const qint32 id = key.mid(digits).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::pair{group, id};
}

bool FilterTreeModel::AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& image,
                              std::optional<qint32> tag, bool expanded)
{
    if (m_byKey.contains(key))
        return false;
    FilterNode* parent = parentKey.isEmpty() ? &m_root : m_byKey.value(parentKey);
    if (!parent)
        return false;
    auto node = std::make_unique<FilterNode>();
    node->key = key;
    node->text = text;
    node->image = image;
    node->tag = tag;
    node->expanded = expanded;
    node->parent = parent;
    const int row = int(parent->children.size());
    // The new node goes last among its siblings, so the order of the AddNode calls is the order on
    // screen. Views must be told before the vector changes.
    beginInsertRows(indexOf(parent), row, row);
    // The vector holds unique_ptrs, so when it grows the nodes stay where they are, and the
    // pointers in the hashes and in indexes remain valid.
    FilterNode* added = parent->children.emplace_back(std::move(node)).get();
    m_byKey.insert(key, added);
    if (const auto id = idOf(key))
        m_byId.insert(idKey(id->first, id->second), added);
    endInsertRows();
    return true;
}

void FilterTreeModel::forget(FilterNode* node)
{
    for (const auto& child : node->children)
        forget(child.get());
    m_byKey.remove(node->key);
    if (const auto id = idOf(node->key))
        m_byId.remove(idKey(id->first, id->second));
}

bool FilterTreeModel::RemoveNode(const QString& key)
{
    FilterNode* node = m_byKey.value(key);
    if (!node)
        return false;
    FilterNode* parent = node->parent;
    const auto it = std::find_if(parent->children.begin(), parent->children.end(),
                                 [node](const auto& c) { return c.get() == node; });
    const int row = int(it - parent->children.begin());
    beginRemoveRows(indexOf(parent), row, row);
    // Reads the keys of the branch, so it has to run before erase destroys the nodes; otherwise
    // the hashes would keep pointers to freed nodes.
    forget(node);
    parent->children.erase(it);
    endRemoveRows();
    return true;
}

void FilterTreeModel::Clear()
{
    beginResetModel();
    m_root.children.clear();
    m_byKey.clear();
    m_byId.clear();
    endResetModel();
}

void FilterTreeModel::changed(const FilterNode* node, const QList<int>& roles)
{
    const QModelIndex at = indexOf(node);
    emit dataChanged(at, at, roles);
}

bool FilterTreeModel::SetChecked(const QString& key, bool on)
{
    FilterNode* node = m_byKey.value(key);
    if (!node || !node->canTick())
        return false;
    const QString image = on ? u"checked"_s : u"unchecked"_s;
    // No signal when the image stays the same, yet true is returned: the result says whether the
    // node can be ticked, not whether it changed.
    if (node->image != image) {
        node->image = image;
        changed(node, {Qt::DecorationRole});
    }
    return true;
}

void FilterTreeModel::ToggleNode(const QModelIndex& index)
{
    const FilterNode* node = NodeAt(index);
    if (node && node->canTick())
        SetChecked(node->key, !node->checked());
}

bool FilterTreeModel::SetText(const QString& key, const QString& text)
{
    FilterNode* node = m_byKey.value(key);
    if (!node)
        return false;
    node->text = text;
    // The tooltip is made from the text.
    changed(node, {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}

bool FilterTreeModel::SetTag(const QString& key, qint32 tag)
{
    FilterNode* node = m_byKey.value(key);
    if (!node)
        return false;
    // No dataChanged, since data() gives the tag out under no role.
    node->tag = tag;
    return true;
}

int FilterTreeModel::NodeLevel(const FilterNode* node)
{
    // Starting at -1 takes off the step from a group to m_root. A type under its category climbs
    // three steps, to category, group and root, and gets 2; null gives -1.
    int level = -1;
    for (; node && node->parent; node = node->parent)
        ++level;
    return level;
}

std::vector<const FilterNode*> FilterTreeModel::Nodes() const
{
    std::vector<const FilterNode*> out;
    out.reserve(m_byKey.size());
    std::vector<const FilterNode*> stack;
    for (auto it = m_root.children.rbegin(); it != m_root.children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const FilterNode* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        // Pushed last to first, since the stack gives back the latest first: the children of V
        // come out as V1, V2 and so on, each followed by its own branch.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

const FilterNode* FilterTreeModel::NodeAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const FilterNode*>(index.internalPointer()) : nullptr;
}

QModelIndex FilterTreeModel::IndexOf(const QString& key) const
{
    const FilterNode* node = m_byKey.value(key);
    return node ? indexOf(node) : QModelIndex();
}

QModelIndex FilterTreeModel::indexOf(const FilterNode* node) const
{
    // m_root has no index of its own: Qt takes the invalid index as the parent of the top rows,
    // and both parent() and AddNode rely on getting it for a group.
    if (!node || node == &m_root)
        return {};
    const auto& siblings = node->parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& c) { return c.get() == node; });
    return createIndex(int(it - siblings.begin()), 0, const_cast<FilterNode*>(node));
}

QModelIndex FilterTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const FilterNode* owner = parent.isValid() ? NodeAt(parent) : &m_root;
    if (column != 0 || row < 0 || row >= int(owner->children.size()))
        return {};
    return createIndex(row, 0, owner->children.at(row).get());
}

QModelIndex FilterTreeModel::parent(const QModelIndex& child) const
{
    const FilterNode* node = NodeAt(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int FilterTreeModel::rowCount(const QModelIndex& parent) const
{
    const FilterNode* owner = parent.isValid() ? NodeAt(parent) : &m_root;
    return int(owner->children.size());
}

int FilterTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant FilterTreeModel::data(const QModelIndex& index, int role) const
{
    const FilterNode* node = NodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    case Qt::ToolTipRole:
        // The whole text of a node wider than the panel (a type with its criteria), wrapped; the
        // names in it are shown as typed, never read as markup.
        return QString(u"<qt>"_s + node->text.toHtmlEscaped() + u"</qt>"_s);
    case Qt::DecorationRole:
        return imageOf(node->image);
    case KeyRole:
        return node->key;
    default:
        return {};
    }
}
