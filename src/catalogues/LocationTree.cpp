#include "catalogues/LocationTree.h"
#include "catalogues/LocationCatalogue.h"
#include "core/Icons.h"

#include <QCollator>
#include <algorithm>
#include <QSet>
#include <QTreeWidget>

namespace {
constexpr int KeyRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;

QIcon LevelIcon(int level)
{
    return AppIcon(QStringLiteral("dot") + QString::number(qBound(0, level, 3) + 1));
}

const QCollator& GreekCollator()
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Greek, QLocale::Greece));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

bool GreekLess(const QString& a, const QString& b)
{
    return GreekCollator().compare(a, b) < 0;
}
}

QString LocationTree::Key(QTreeWidgetItem* item)
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

int LocationTree::Level(QTreeWidgetItem* item)
{
    return item ? item->data(0, LevelRole).toInt() : -1;
}

qint32 LocationTree::ID(QTreeWidgetItem* item)
{
    return Key(item).mid(2).toInt();
}

QString LocationTree::FullPath(QTreeWidgetItem* item)
{
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QStringLiteral("> "));
}

QTreeWidgetItem* LocationTree::selected() const
{
    const auto items = m_tree->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void LocationTree::select(QTreeWidgetItem* item)
{
    m_tree->setCurrentItem(item);
    if (item)
        m_tree->scrollToItem(item);
}

QTreeWidgetItem* LocationTree::newNode(const QString& key, const QString& text, int level)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, KeyRole, key);
    item->setData(0, LevelRole, level);
    item->setIcon(0, LevelIcon(level));
    if (level == 0) {
        QFont bold = m_tree->font();
        bold.setBold(true);
        item->setFont(0, bold);
    }
    m_nodes.insert(key, item);
    return item;
}

// The siblings are kept sorted, so the place is found by halving: a scan per insert made a city
// with thousands of areas load in quadratic time. The place is after every sibling of the same
// name; the sibling at skipped (the node itself, when it is among them) is left out of the count.
int LocationTree::sortedPlace(QTreeWidgetItem* parent, const QString& text, int skipped) const
{
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const auto sibling = [&](int i) {
        if (skipped >= 0 && i >= skipped)
            ++i;
        return parent ? parent->child(i) : m_tree->topLevelItem(i);
    };
    int low = 0;
    int high = skipped >= 0 ? count - 1 : count;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (GreekLess(text, sibling(mid)->text(0)))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void LocationTree::insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* item)
{
    const int at = sortedPlace(parent, item->text(0), -1);
    if (parent) {
        parent->insertChild(at, item);
        parent->setExpanded(true);
    } else {
        m_tree->insertTopLevelItem(at, item);
    }
    expandFamilies(item);
}

// Every node that has children is open. A leaf is not marked open: the view keeps a persistent index
// for each open node and walks them all on every row taken out or put in, so ten thousand open areas
// made one rename cost as much as a thousand renames in a plain tree. A node put back in the view
// has lost the open state of everything under it.
void LocationTree::expandFamilies(QTreeWidgetItem* item)
{
    if (item->childCount() == 0)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        expandFamilies(item->child(i));
}

QTreeWidgetItem* LocationTree::addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int level)
{
    QTreeWidgetItem* item = newNode(key, text, level);
    insertSorted(parent, item);
    // The order stays level by level: the new node goes after the last one of its level.
    qsizetype at = m_order.size();
    while (at > 0 && Level(m_order.at(at - 1)) > level)
        --at;
    m_order.insert(at, item);
    return item;
}

void LocationTree::forget(QTreeWidgetItem* item, QSet<QTreeWidgetItem*>& gone)
{
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i), gone);
    m_nodes.remove(Key(item));
    gone.insert(item);
}

void LocationTree::removeNode(const QString& key)
{
    QTreeWidgetItem* item = m_nodes.value(key);
    if (!item)
        return;
    QSet<QTreeWidgetItem*> gone;
    forget(item, gone);
    m_order.removeIf([&gone](QTreeWidgetItem* node) { return gone.contains(node); });
    // Taken out of the view first, a country's thousands of places leave it as one row; deleted in
    // the view, each would be announced to it one by one.
    if (QTreeWidgetItem* parent = item->parent())
        parent->takeChild(parent->indexOfChild(item));
    else if (QTreeWidget* view = item->treeWidget())
        view->takeTopLevelItem(view->indexOfTopLevelItem(item));
    delete item;
}

void LocationTree::Update(qint32 ID, ChangeAction Action)
{
    // No single location named: the whole catalogue was read again.
    if (ID <= 0) {
        Load();
        return;
    }
    const QString key = QStringLiteral("ID") + QString::number(ID);
    const LocItemPtr loc = LocList().List(key);
    if (Action == ChangeAction::Deleted || !loc) {
        removeNode(key);
        return;
    }
    QTreeWidgetItem* parent = nullptr;
    if (loc->LocType > 0) {
        parent = m_nodes.value(QStringLiteral("ID") + QString::number(loc->parentID));
        if (!parent || Level(parent) != loc->LocType - 1) {
            removeNode(key);
            return;
        }
    }
    QTreeWidgetItem* node = m_nodes.value(key);
    if (!node) {
        addNode(parent, key, loc->LocName(QStringLiteral("GR")), loc->LocType);
        return;
    }
    // A location that changed level takes its whole subtree to other levels: that is a reload.
    if (Level(node) != loc->LocType) {
        Load();
        return;
    }
    const QString text = loc->LocName(QStringLiteral("GR"));
    QTreeWidgetItem* old = node->parent();
    const int at = old ? old->indexOfChild(node) : m_tree->indexOfTopLevelItem(node);
    // A new name that keeps the node's place among the same siblings is only written on it.
    if (old == parent && sortedPlace(parent, text, at) == at) {
        node->setText(0, text);
        return;
    }
    const bool wasSelected = node == selected();
    if (old)
        old->takeChild(at);
    else
        m_tree->takeTopLevelItem(at);
    node->setText(0, text);
    insertSorted(parent, node);
    if (wasSelected)
        select(node);
}

void LocationTree::Load()
{
    const QString remembered = Key(selected());
    m_tree->clear();
    m_nodes.clear();
    m_order.clear();
    const LocationCatalogue& list = LocList();
    // Built away from the view and sorted once per family of siblings: the view takes the finished
    // tree in one step instead of one notice per node.
    const QCollator& collator = GreekCollator();
    QList<QTreeWidgetItem*> countries;
    for (int level = 0; level <= 3; ++level) {
        QHash<QTreeWidgetItem*, QList<std::pair<QCollatorSortKey, QTreeWidgetItem*>>> families;
        for (int pos = 1; pos <= list.ListCount(-1); ++pos) {
            const LocItemPtr loc = list.List(pos);
            if (loc->LocType != level)
                continue;
            QTreeWidgetItem* parent = nullptr;
            if (level > 0) {
                parent = m_nodes.value(QStringLiteral("ID") + QString::number(loc->parentID));
                if (!parent || Level(parent) != level - 1)
                    continue;
            }
            const QString text = loc->LocName(QStringLiteral("GR"));
            QTreeWidgetItem* item = newNode(loc->Key(), text, level);
            m_order.append(item);
            if (parent)
                families[parent].append({collator.sortKey(text), item});
            else
                countries.append(item);
        }
        for (auto it = families.begin(); it != families.end(); ++it) {
            auto& children = it.value();
            // Stable: equal names keep their order in the list, as one insert after another did.
            std::stable_sort(children.begin(), children.end(),
                             [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
            QList<QTreeWidgetItem*> items;
            items.reserve(children.size());
            for (const auto& child : children)
                items.append(child.second);
            it.key()->addChildren(items);
        }
    }
    m_tree->addTopLevelItems(countries);
    for (QTreeWidgetItem* country : countries)
        expandFamilies(country);
    if (m_order.isEmpty())
        return;
    if (remembered.isEmpty())
        select(m_order.first());
    else
        select(m_nodes.value(remembered));
}
