#pragma once
// The cache every catalogue list keeps: its whole table in memory, in load order, found by key
// ("ID" and the id) or by 1-based position. A key or position it does not hold gives a null item:
// a record removed at another station must not come back as a new empty one.

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

template <class Item>
class CatalogueCache
{
public:
    using ItemPtr = QSharedPointer<Item>;

    ItemPtr List(const QString& key) const
    {
        return m_byKey.value(key);
    }
    ItemPtr List(int position) const
    {
        if (position < 1 || position > m_items.size())
            return {};
        return m_items.at(position - 1);
    }
    // 1-based positions; 0 when the cache does not hold it.
    int GetIndexByID(qint32 ID) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items.at(i)->ID == ID)
                return int(i) + 1;
        return 0;
    }
    int GetIndexByUID(const QString& UID) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items.at(i)->UID == UID)
                return int(i) + 1;
        return 0;
    }

protected:
    static QString keyOf(qint32 ID) { return QStringLiteral("ID") + QString::number(ID); }
    void cache(const ItemPtr& item)
    {
        m_items.append(item);
        m_byKey.insert(item->Key(), item);
    }
    void uncache(qint32 ID)
    {
        if (const ItemPtr item = m_byKey.take(keyOf(ID)))
            m_items.removeOne(item);
    }
    void clearCache()
    {
        m_items.clear();
        m_byKey.clear();
    }

    QList<ItemPtr> m_items;
    QHash<QString, ItemPtr> m_byKey;
};
