#pragma once
// The catalogue of property categories and types: the whole table `types` with every item's fields,
// written through to the database, announced to the other stations and the LAN journal, handed to
// web publishing and updated from partners. One shared instance, TypeList().

#include "types/TypeItem.h"

#include "core/CatalogueCache.h"
#include "core/ChangeKinds.h"

#include <QObject>

class Recordset;

class TypeCatalogue : public QObject, public CatalogueCache<TypeItem>
{
    Q_OBJECT

public:
    TypeCatalogue();

    void LoadTypes();
    // Inserts the item's row when the database has none of its ID, else edits it.
    void UpdateType(const TypeItemPtr& tpItem, bool fromSync = false);
    // Removes the item, and for a category its types. A deletion received from partners (SyncMode)
    // is refused with a message while estates or requests use the item; false then.
    bool RemoveType(qint32 ID, bool SyncMode = false);
    // Another station changed the row: brings the cache in line. Nothing is written.
    void RemoteUpdate(qint32 ID, ChangeAction Action);
    int ListCount(qint32 typeID = 0) const;
    void Clear();
    // A type as its category's name, " › " and its own; a category alone; "" for 0.
    QString FullPath(qint32 ID, const QString& LangKey = QStringLiteral("GR")) const;
    QString GetFieldPath(qint32 fldID) const;
    qint32 GetFieldTypeID(qint32 fldID) const;
    QString GetItemsToPost() const;
    QString GetFieldsToPost() const;
    bool UpdatePosted(const QString& inData);
    // Applies one type received from partners and consumes its sync_get row; reports its own errors.
    void SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

signals:
    void Changed(qint32 ID, ChangeAction Action);

private:
    // A field of the type was stored or removed, and stamps the type's row: the cached item takes the stamp.
    void StampType(qint32 typeID, qint64 stamp);
    QString fieldChunk(const TypeFieldItem& field) const;
    // The item of the recordset's current row of `types`, with its fields.
    static TypeItemPtr rowItem(Recordset& rs);
    // Events and the cache changes around them wait for the commit; a rollback reloads the cache.
    void afterCommit(std::function<void()> fn);
    void reloadOnRollback();
};

TypeCatalogue& TypeList();
