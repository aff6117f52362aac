/*
 * Holds the two factories through which estate and request records can be created without naming
 * their classes, and answers from the database which of them use a location. Registration has to
 * come before the New functions, which give null until then; the two queries don't depend on it.
 */
#include "catalogues/LocationRecords.h"
#include "core/Databases.h"

namespace {
LocationRecordFactory& EstateFactory()
{
    // A local static is built on the first call, so a registration made during static
    // initialisation still finds a constructed factory.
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
    // The first pair of parentheses fetches the stored function, the second calls it. The test
    // comes first because calling an empty std::function throws.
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

// The places below are found from the location down, by their parents, in one statement: the
// paths of every place in the catalogue (the view loc_paths), matched four times, took a third of a
// second at each removal from a catalogue of 15,000 places.
qint64 LocationUses(qint32 ID)
{
    // UNION, not UNION ALL, drops ids already found, so the recursion ends even if parents form a
    // loop. An ID with no row leaves below empty and the sum 0.
    return dbMain
        ->Scalar(QStringLiteral("WITH RECURSIVE below(id) AS (SELECT loc_id FROM locations WHERE loc_id=?"
                                " UNION SELECT locations.loc_id FROM locations JOIN below ON locations.loc_parent = below.id) "
                                "SELECT (SELECT count(*) FROM estates WHERE est_location IN (SELECT id FROM below))"
                                " + (SELECT count(*) FROM requests WHERE req_location1 IN (SELECT id FROM below))"
                                " + (SELECT count(*) FROM requests WHERE req_location2 IN (SELECT id FROM below))"
                                " + (SELECT count(*) FROM requests WHERE req_location3 IN (SELECT id FROM below))"),
                 {ID})
        .toLongLong();
}

void RecordsAtLocation(qint32 ID, QList<qint32>& estates, QList<qint32>& requests)
{
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT est_id FROM estates WHERE est_location=?"), {ID});
    for (; !rs->isEOF(); rs->MoveNext())
        estates << qint32(NullToZero(rs->Fields(0)));
    // One row per request, even when two of its slots name the location. The lists are appended
    // to, not cleared first.
    rs = dbMain->OpenRecordset(QStringLiteral("SELECT req_id FROM requests WHERE req_location1=? OR req_location2=? "
                                              "OR req_location3=?"),
                               {ID, ID, ID});
    for (; !rs->isEOF(); rs->MoveNext())
        requests << qint32(NullToZero(rs->Fields(0)));
}
