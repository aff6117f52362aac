#pragma once
// What the location window needs of estates and requests: how many name a location, which ones,
// and their records to move them to another location. The estate and request subsystems register
// their record classes here at start-up; until both have, the move command stays disabled.

#include <QList>
#include <QtGlobal>
#include <functional>
#include <memory>

class LocationRecord
{
public:
    virtual ~LocationRecord() = default;
    virtual bool Load(qint32 id) = 0;
    // An estate has one location slot (0); a request has three (0, 1, 2).
    virtual int SlotCount() const = 0;
    virtual qint32 LocID(int slot) const = 0;
    virtual void SetLocID(int slot, qint32 id) = 0;
    virtual bool Save() = 0;
};

using LocationRecordFactory = std::function<std::unique_ptr<LocationRecord>()>;

void RegisterEstateLocationRecords(LocationRecordFactory factory);
void RegisterRequestLocationRecords(LocationRecordFactory factory);
std::unique_ptr<LocationRecord> NewEstateLocationRecord();    // null while none is registered
std::unique_ptr<LocationRecord> NewRequestLocationRecord();
bool LocationRecordsRegistered();

// Uses of a location and of everything below it: estates, then each request slot (a request naming
// two such locations counts twice).
qint64 LocationUses(qint32 ID);
// The estates and the requests that name the location itself.
void RecordsAtLocation(qint32 ID, QList<qint32>& estates, QList<qint32>& requests);
