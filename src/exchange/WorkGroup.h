#pragma once
// The partner workgroup kept on the exchange server, with the partner stations this installation
// sends its records to. The exchange works with the stored workgroup of entry 1. Each station's
// right codes are stored as the server gives them; nothing in the exchange reads them back.

#include "core/GlobalItem.h"

#include <QList>
#include <QString>

class WorkGroup
{
public:
    WorkGroup();

    qint32 ID = 0;
    qint32 wgID = 0;
    QString wgServer;
    QString wgName;
    QString wgPass;
    quint8 wgType = 0;
    QString wgDesc;
    quint8 wgDefault = 0;
    QString wgStation;     // this installation's station code without its dashes
    QString StationDesc;
    QString StationPass;

    int StationsCount() const { return int(m_stations.size()); }
    void ClearStations() { m_stations.clear(); }
    int StationIndex(qint32 id) const;
    QString GetStationXML() const;

    qint32 stID(int index) const;
    QString stLName(int index) const;
    QString stFName(int index) const;
    QString stOccup(int index) const;
    QString stCompany(int index) const;
    bool stVisible(int index) const;

    void Load(qint32 grpID, bool AddStations);
    // The workgroup row and its station rows, in one transaction.
    void Save();
    // Takes the workgroup's details and partner stations from a users/get reply. A reply that does
    // not read as one (an id that is no number or does not fit, a station listed twice) changes
    // nothing and returns why; "" when it was taken.
    QString SetFromXML(const QString& data);

private:
    const GlobalItem* station(int index) const;
    QString element(int index, const char* tag) const;

    QList<GlobalItem> m_stations;
};
