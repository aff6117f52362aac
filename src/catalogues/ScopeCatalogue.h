/*
 * Declares a reference-counted item and the catalogue that caches such items. Code outside passes
 * items in as shared pointers, so an item lives on while anyone still holds it. The Changed signal
 * carries only an ID and the kind of change, so a listener has to look the item up itself.
 */
#pragma once
// The disposition catalogue: the whole `scopes` table in memory (sale, rent and the agency's own).

#include "core/CatalogueCache.h"
#include "core/ChangeKinds.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class ScopeItem
{
public:
    ScopeItem();
    QString UID;
    qint32 ID = 0;
    QString NameTags;
    PostState PostAction = PostState::None;
    quint8 objType = 1;
    bool IsStatic = false;
    qint64 LastUpdate = 0;

    // ID 7 gives "ID7"; while ID is still 0 the key is "ID0", the same for every such item.
    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    QString ScopeName(const QString& LangKey = QStringLiteral("GR")) const;
    void SetScopeName(const QString& text, const QString& LangKey = QStringLiteral("GR"));
};

using ScopeItemPtr = QSharedPointer<ScopeItem>;

// QObject must stay the first base, because moc requires it.
class ScopeCatalogue : public QObject, public CatalogueCache<ScopeItem>
{
    Q_OBJECT
public:
    void LoadScopes();
    void Update(const ScopeItemPtr& scpItem, bool fromSync = false);
    void Remove(qint32 ID);
    // The estates and requests that have the disposition.
    qint64 CountUses(qint32 ID) const;
    void RemoteUpdate(qint32 ID, ChangeAction Action);
    void Clear();
    int ListCount() const { return int(m_items.size()); }
    QString GetItemsToPost() const;
    bool UpdatePosted(const QString& inData);
    void SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

signals:
    void Changed(qint32 ID, ChangeAction Action);

private:
    void raiseChanged(qint32 ID, ChangeAction Action);
    void reloadOnRollback();
    void clearReferences(bool estates, qint32 ID);
};

ScopeCatalogue& ScopeList();
