#pragma once
// The location tree that the location window and the move dialog both show: one node per
// cached location, countries bold at the top, children sorted by their Greek names.

#include "core/ChangeKinds.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class LocationTree
{
public:
    explicit LocationTree(QTreeWidget* tree) : m_tree(tree) {}

    // Refills the tree from LocList level by level and selects the remembered node, or the first
    // node when none was selected. A location whose parent node is missing is left out.
    void Load();
    // Follows one change of LocList in place: the node is added, renamed and moved among its
    // siblings, or removed with everything under it.
    void Update(qint32 ID, ChangeAction Action);
    QTreeWidgetItem* node(const QString& key) const { return m_nodes.value(key); }
    // Nodes in the order they were added: all countries, then municipalities, cities, areas.
    const QList<QTreeWidgetItem*>& order() const { return m_order; }
    QTreeWidgetItem* selected() const;
    void select(QTreeWidgetItem* item);
    // Adds a node under parent (top level when null), placed among its sorted siblings.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int level);
    // Removes the node and every node under it.
    void removeNode(const QString& key);

    static QString Key(QTreeWidgetItem* item);
    static int Level(QTreeWidgetItem* item);
    static qint32 ID(QTreeWidgetItem* item);
    // The texts from the country down, joined by "> ".
    static QString FullPath(QTreeWidgetItem* item);

private:
    QTreeWidgetItem* newNode(const QString& key, const QString& text, int level);
    int sortedPlace(QTreeWidgetItem* parent, const QString& text, int skipped) const;
    void insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* item);
    void expandFamilies(QTreeWidgetItem* item);
    void forget(QTreeWidgetItem* item, QSet<QTreeWidgetItem*>& gone);

    QTreeWidget* m_tree;
    QHash<QString, QTreeWidgetItem*> m_nodes;
    QList<QTreeWidgetItem*> m_order;
};
