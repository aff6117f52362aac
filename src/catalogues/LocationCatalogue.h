#pragma once
// The location catalogue: the whole `locations` table in memory, four levels (country,
// municipality, city, area). Every change to the table goes through it.

#include "core/CatalogueCache.h"
#include "core/ChangeKinds.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class LocationItem
{
public:
    LocationItem();
    QString UID;
    qint32 ID = 0;
    QString NameTags;
    quint8 LocType = 0;
    qint32 parentID = 0;
    PostState PostAction = PostState::None;
    qint64 LastUpdate = 0;

    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    QString LocName(const QString& LangKey = QStringLiteral("GR")) const;
    void SetLocName(const QString& text, const QString& LangKey = QStringLiteral("GR"));
};

using LocItemPtr = QSharedPointer<LocationItem>;

class LocationCatalogue : public QObject, public CatalogueCache<LocationItem>
{
    Q_OBJECT
public:
    void LoadLocations();
    void Update(const LocItemPtr& locItem, bool fromSync = false);
    void Remove(qint32 ID, bool SyncMode = false);
    void RemoteUpdate(qint32 ID, ChangeAction& Action);
    void Clear();
    int ListCount(int LocType = -1) const;

    QString GetCountry(qint32 ID) const { return levelName(ID, 0); }
    QString GetRegion(qint32 ID) const { return levelName(ID, 1); }
    QString GetCity(qint32 ID) const { return levelName(ID, 2); }
    QString GetTerritory(qint32 ID) const;
    QString GetCountryID(qint32 ID) const { return levelID(ID, 0); }
    QString GetRegionID(qint32 ID) const { return levelID(ID, 1); }
    QString GetCityID(qint32 ID) const { return levelID(ID, 2); }
    QString GetTerritoryID(qint32 ID) const;

    QString FullPath(qint32 ID, const QString& LangKey = QStringLiteral("GR")) const;
    QString FullPathID(qint32 ID) const;

    QString GetItemsToPost() const;
    bool UpdatePosted(const QString& inData);
    void SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

    // The ids of a location and everything below it, children before their parents; a
    // looping chain in the data is walked once.
    QList<qint32> Subtree(qint32 ID) const;

signals:
    void Changed(qint32 ID, ChangeAction Action);

private:
    LocItemPtr cached(qint32 ID) const { return m_byKey.value(keyOf(ID)); }
    // The item and its parents, the country first; empty when a parent is missing or the chain loops.
    QList<LocItemPtr> chainOf(qint32 ID) const;
    // The location reached from ID going up (level - k) steps; null when the chain breaks.
    LocItemPtr levelItem(qint32 ID, int k) const;
    QString levelName(qint32 ID, int k) const;
    QString levelID(qint32 ID, int k) const;
    void removeSubtree(const QList<qint32>& subtree, bool SyncMode, bool showProgress);
    // Applies one received record; returns why it is refused, empty when it was applied or is older.
    QString applyReceived(const QString& objUID, const QString& objData);
    void raiseChanged(qint32 ID, ChangeAction Action);
    void reloadOnRollback();
};

LocationCatalogue& LocList();
