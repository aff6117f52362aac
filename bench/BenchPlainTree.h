#pragma once
// The floor of the location tree: the catalogue's rows in a plain QTreeWidget, level by level, each
// under its parent's item, each family sorted by name with a Greek collator (case aside) and opened,
// as the window shows every node open.

#include "catalogues/LocationCatalogue.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>

inline bool GreekBefore(const QString& a, const QString& b)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Greek, QLocale::Greece));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

// Leaves out the locations in leftOut (removed, while the catalogue still holds them). Returns the
// items by location id.
inline QHash<qint32, QTreeWidgetItem*> FillPlainTree(QTreeWidget& widget, const QSet<qint32>& leftOut = {})
{
    widget.clear();
    QHash<qint32, QTreeWidgetItem*> items;
    QHash<QTreeWidgetItem*, QList<QTreeWidgetItem*>> families;
    QList<QTreeWidgetItem*> countries;
    const LocationCatalogue& list = LocList();
    for (int level = 0; level <= 3; ++level)
        for (int pos = 1; pos <= list.ListCount(); ++pos) {
            const LocItemPtr loc = list.List(pos);
            if (loc->LocType != level || leftOut.contains(loc->ID))
                continue;
            QTreeWidgetItem* parent = level > 0 ? items.value(loc->parentID) : nullptr;
            if (level > 0 && !parent)
                continue;
            auto* item = new QTreeWidgetItem({loc->LocName(QStringLiteral("GR"))});
            items.insert(loc->ID, item);
            (parent ? families[parent] : countries) << item;
        }
    const auto byName = [](QTreeWidgetItem* a, QTreeWidgetItem* b) { return GreekBefore(a->text(0), b->text(0)); };
    for (auto it = families.begin(); it != families.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), byName);
        it.key()->addChildren(*it);
    }
    std::stable_sort(countries.begin(), countries.end(), byName);
    widget.addTopLevelItems(countries);
    for (auto it = families.begin(); it != families.end(); ++it)
        it.key()->setExpanded(true);
    return items;
}
