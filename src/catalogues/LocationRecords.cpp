#include "catalogues/LocationRecords.h"

namespace {
LocationRecordFactory& EstateFactory()
{
    static LocationRecordFactory factory;
    return factory;
}
LocationRecordFactory& RequestFactory()
{
    static LocationRecordFactory factory;
    return factory;
}
}

void RegisterEstateLocationRecords(LocationRecordFactory factory)
{
    EstateFactory() = std::move(factory);
}

void RegisterRequestLocationRecords(LocationRecordFactory factory)
{
    RequestFactory() = std::move(factory);
}

std::unique_ptr<LocationRecord> NewEstateLocationRecord()
{
    return EstateFactory() ? EstateFactory()() : nullptr;
}

std::unique_ptr<LocationRecord> NewRequestLocationRecord()
{
    return RequestFactory() ? RequestFactory()() : nullptr;
}

bool LocationRecordsRegistered()
{
    return bool(EstateFactory()) && bool(RequestFactory());
}
