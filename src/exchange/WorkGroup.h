#pragma once
// The partner workgroup kept on the exchange server, with the partner stations this installation
// sends its records to. The exchange works with the stored workgroup of entry 1.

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
    void AddStation(qint32 id);
    QString GetStationXML() const;

    qint32 stID(int index) const;
    QString stLName(int index) const;
    QString stFName(int index) const;
    QString stOccup(int index) const;
    QString stCompany(int index) const;
    bool stVisible(int index) const;
    bool rcvClients(int index) const { return rightFlag(index, "clients", 0); }
    bool modClients(int index) const { return rightFlag(index, "clients", 1); }
    bool rcvEstates(int index) const { return rightFlag(index, "estates", 0); }
    bool modEstates(int index) const { return rightFlag(index, "estates", 1); }
    bool rcvRequests(int index) const { return rightFlag(index, "requests", 0); }
    bool modRequests(int index) const { return rightFlag(index, "requests", 1); }
    bool rcvHistory(int index) const { return rightFlag(index, "history", 0); }
    bool modHistory(int index) const { return rightFlag(index, "history", 1); }
    bool rcvImages(int index) const { return rightFlag(index, "images", 0); }
    bool modImages(int index) const { return rightFlag(index, "images", 1); }
    bool rcvCoworkers(int index) const { return rightFlag(index, "coworkers", 0); }
    bool modCoworkers(int index) const { return rightFlag(index, "coworkers", 1); }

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
    bool rightFlag(int index, const char* tag, int digit) const;

    QList<GlobalItem> m_stations;
};

// The receive and modify flags of a right code: its first and second digit, written with at least two.
bool RightCodeFlag(const QVariant& code, int digit);

// The right codes of one partner station. Nothing in the exchange consults them: they are kept as
// the server gives them.
class Station
{
public:
    qint32 ID = 0, remID = 0;
    QString stPass, colName, coFName;
    quint8 ExClients = 0, ExEstates = 0, ExRequests = 0, ExHistory = 0, ExImages = 0, ExCoworkers = 0;

    bool GetClients() const { return RightCodeFlag(ExClients, 0); }
    bool EditClients() const { return RightCodeFlag(ExClients, 1); }
    bool GetEstates() const { return RightCodeFlag(ExEstates, 0); }
    bool EditEstates() const { return RightCodeFlag(ExEstates, 1); }
    bool GetRequests() const { return RightCodeFlag(ExRequests, 0); }
    bool EditRequests() const { return RightCodeFlag(ExRequests, 1); }
    bool GetHistory() const { return RightCodeFlag(ExHistory, 0); }
    bool EditHistory() const { return RightCodeFlag(ExHistory, 1); }
    bool GetImages() const { return RightCodeFlag(ExImages, 0); }
    bool EditImages() const { return RightCodeFlag(ExImages, 1); }
    bool GetCoworkers() const { return RightCodeFlag(ExCoworkers, 0); }
    bool EditCoworkers() const { return RightCodeFlag(ExCoworkers, 1); }
};
