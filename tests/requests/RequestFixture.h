#pragma once
// The world of the request tests: the filter's catalogues over a fresh program folder (dispositions
// 1 sale and 2 rent; types 2-4, 6-7, 9-10; places 1, 5, 12, 13, 40), the user and the LAN journal of
// the party tests, a fixed clock, and helpers that store clients and requests.

#include "filter/FilterFixture.h"
#include "parties/PartyFixture.h"
#include "core/SystemHelpers.h"
#include "requests/Request.h"

struct RequestWorld
{
    FilterFixture catalogues;
    PartyRecorder rec;

    static qint32 addClient(const QString& name, qint32 userId = 1)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname) VALUES (?, ?, ?)"),
                        {NewUID(), userId, name});
        return qint32(dbMain->LastInsertId());
    }
    // A stored request; the slots are types and locations, 0 for an empty one.
    static qint32 addRequest(const QString& code, qint32 clientId, double price = 0,
                             std::array<qint32, 3> types = {}, std::array<qint32, 3> locations = {})
    {
        Request r;
        r.Code = code;
        r.ClientID = clientId;
        r.Price = price;
        for (int i = 0; i < 3; ++i) {
            r.SetTypeID(i, types[size_t(i)]);
            r.SetLocID(i, locations[size_t(i)]);
        }
        if (!r.Save(true))
            qWarning() << r.LastError;
        return r.ID;
    }
    static QVariant column(qint32 id, const QString& name)
    {
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM requests WHERE req_id=?").arg(name), {id});
    }
    static int count(const QString& sql, const QVariantList& params = {})
    {
        return dbMain->Scalar(sql, params).toInt();
    }
};
