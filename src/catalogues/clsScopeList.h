#pragma once
// The disposition catalogue: the whole `scopes` table in memory (sale, rent and the agency's own).

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class clsScopeItem
{
public:
    clsScopeItem();
    QString UID;
    qint32 ID = 0;
    QString NameTags;
    qint32 PostAction = 0;
    quint8 objType = 1;
    bool IsStatic = false;
    qint64 LastUpdate = 0;

    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    QString ScopeName(const QString& LangKey = QStringLiteral("GR")) const;
    void SetScopeName(const QString& text, const QString& LangKey = QStringLiteral("GR"));
};

using ScopeItemPtr = QSharedPointer<clsScopeItem>;

class clsScopeList : public QObject
{
    Q_OBJECT
public:
    void LoadScopes();
    void Update(const ScopeItemPtr& scpItem, bool fromSync = false);
    void Remove(qint32 ID);
    void RemoteUpdate(qint32 ID, qint32 Action);
    void Clear();
    // A key or position the cache does not hold gives a new empty item that is not cached.
    ScopeItemPtr List(const QString& key) const;
    ScopeItemPtr List(int position) const;
    int ListCount() const { return int(m_items.size()); }
    QString GetItemsToPost() const;
    bool UpdatePosted(const QString& inData);
    void SyncUpdate(const QString& objUID, qint32 objAction, const QString& objData);

signals:
    void Changed(qint32 ID, qint32 Action);

private:
    int GetIndexByID(qint32 ID) const;
    int GetIndexByUID(const QString& UID) const;
    void add(const ScopeItemPtr& item);
    void drop(qint32 ID);
    void raiseChanged(qint32 ID, qint32 Action);
    void reloadOnRollback();
    void clearReferences(bool estates, qint32 ID);

    QList<ScopeItemPtr> m_items;
    QHash<QString, ScopeItemPtr> m_byKey;
};

clsScopeList& ScopeList();
