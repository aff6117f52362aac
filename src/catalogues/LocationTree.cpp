#include "catalogues/LocationTree.h"
#include "catalogues/LocationCatalogue.h"
#include "core/Icons.h"

#include <QCollator>
#include <QTreeWidget>

#include <functional>

namespace {
constexpr int KeyRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;

QIcon LevelIcon(int level)
{
    return AppIcon(QStringLiteral("dot") + QString::number(qBound(0, level, 3) + 1));
}

bool GreekLess(const QString& a, const QString& b)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Greek, QLocale::Greece));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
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

QTreeWidgetItem* LocationTree::addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int level)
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
    if (parent) {
        int at = 0;
        while (at < parent->childCount() && !GreekLess(text, parent->child(at)->text(0)))
            ++at;
        parent->insertChild(at, item);
        parent->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(item);
    }
    item->setExpanded(true);
    m_nodes.insert(key, item);
    m_order.append(item);
    return item;
}

void LocationTree::removeNode(const QString& key)
{
    QTreeWidgetItem* item = m_nodes.value(key);
    if (!item)
        return;
    // The node takes its children with it: none of them may stay behind in the lookups.
    const std::function<void(QTreeWidgetItem*)> forget = [this, &forget](QTreeWidgetItem* node) {
        for (int i = 0; i < node->childCount(); ++i)
            forget(node->child(i));
        m_nodes.remove(Key(node));
        m_order.removeOne(node);
    };
    forget(item);
    delete item;
}

void LocationTree::Load()
{
    const QString remembered = Key(selected());
    m_tree->clear();
    m_nodes.clear();
    m_order.clear();
    const LocationCatalogue& list = LocList();
    for (int level = 0; level <= 3; ++level) {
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
            addNode(parent, loc->Key(), loc->LocName(QStringLiteral("GR")), level);
        }
    }
    if (m_order.isEmpty())
        return;
    if (remembered.isEmpty())
        select(m_order.first());
    else
        select(m_nodes.value(remembered));
}
