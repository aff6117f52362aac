#pragma once
// The catalogue of property categories and types: the whole table `types` with every item's fields,
// written through to the database, announced to the other stations and the LAN journal, handed to
// web publishing and updated from partners. One shared instance, TypeList().

#include "types/clsTypeItem.h"

#include <QHash>
#include <QList>
#include <QObject>

class clsTypeList : public QObject
{
    Q_OBJECT

public:
    void LoadTypes();
    // Inserts the item's row when the database has none of its ID, else edits it.
    void UpdateType(const TypeItemPtr& tpItem, bool fromSync = false);
    // Removes the item, and for a category its types. A deletion received from partners (SyncMode)
    // is refused with a message while estates or requests use the item; false then.
    bool RemoveType(qint32 ID, bool SyncMode = false);
    // Another station changed the row: brings the cache in line. Nothing is written.
    void RemoteUpdate(qint32 ID, qint32 Action);
    int ListCount(qint32 typeID = 0) const;
    void Clear();
    // A 1-based position or a key ("ID" and the id); a miss gives a new item that is not cached.
    TypeItemPtr List(int position) const;
    TypeItemPtr List(const QString& key) const;
    // A type as its category's name, " › " and its own; a category alone; "" for 0.
    QString FullPath(qint32 ID, const QString& LangKey = QStringLiteral("GR")) const;
    QString GetFieldPath(qint32 fldID) const;
    qint32 GetFieldTypeID(qint32 fldID) const;
    QString GetItemsToPost() const;
    QString GetFieldsToPost() const;
    bool UpdatePosted(const QString& inData);
    // Applies one type received from partners and consumes its sync_get row; reports its own errors.
    void SyncUpdate(const QString& objUID, qint32 objAction, const QString& objData);

    // A field of the type was stored or removed: the type counts as changed and not yet sent.
    void StampType(qint32 typeID, qint64 stamp);

signals:
    void Changed(qint32 ID, qint32 Action);

private:
    int GetIndexByID(qint32 ID) const;
    int GetIndexByUID(const QString& UID) const;
    QString fieldChunk(const clsTypeFieldItem& field) const;
    // Events and the cache changes around them wait for the commit; a rollback reloads the cache.
    void afterCommit(std::function<void()> fn);
    void reloadOnRollback();
    void cache(const TypeItemPtr& item);
    void uncache(const QString& key);

    QList<TypeItemPtr> m_items;
    QHash<QString, TypeItemPtr> m_byKey;
};

clsTypeList& TypeList();
