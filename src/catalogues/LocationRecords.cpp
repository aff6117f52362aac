#include "catalogues/LocationRecords.h"
#include "core/Databases.h"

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

qint64 LocationUses(qint32 ID)
{
    const QVariantList pattern = {QStringLiteral("*<") + QString::number(ID) + QStringLiteral(">*")};
    qint64 n = dbMain->Scalar(QStringLiteral("SELECT count(estates.est_id) FROM estates JOIN loc_paths "
                                             "ON estates.est_location = loc_paths.loc_id WHERE jetlike(loc_paths.id_path, ?)"),
                              pattern).toLongLong();
    for (int k = 1; k <= 3; ++k)
        n += dbMain->Scalar(QStringLiteral("SELECT count(requests.req_id) FROM requests JOIN loc_paths "
                                           "ON requests.req_location%1 = loc_paths.loc_id WHERE jetlike(loc_paths.id_path, ?)")
                                .arg(k),
                            pattern).toLongLong();
    return n;
}

void RecordsAtLocation(qint32 ID, QList<qint32>& estates, QList<qint32>& requests)
{
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT est_id FROM estates WHERE est_location=?"), {ID});
    for (; !rs->isEOF(); rs->MoveNext())
        estates << qint32(NullToZero(rs->Fields(0)));
    rs = dbMain->OpenRecordset(QStringLiteral("SELECT req_id FROM requests WHERE req_location1=? OR req_location2=? "
                                              "OR req_location3=?"),
                               {ID, ID, ID});
    for (; !rs->isEOF(); rs->MoveNext())
        requests << qint32(NullToZero(rs->Fields(0)));
}
