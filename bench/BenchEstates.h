#pragma once
// The estates the estate benchmarks list: each with a type, a disposition, an owner among the
// clients, an area among the places, prices, dates as the list reads them, rental terms for the
// rentals, an advertisement for every fourth and up to four pictures, so that every one shows in
// the estate list's default view and its joins.

#include "core/Databases.h"
#include "core/SystemHelpers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// Estates from..from+count-1 (ids from + 1 on), under the places and clients given; returns the
// number of pictures added. All in one transaction, or a transaction for every perTransaction.
inline int AddBenchEstates(int from, int count, const QList<int>& areas, int clients, int perTransaction = 0)
{
    int images = 0;
    std::optional<Transaction> tr(std::in_place, *dbMain);
    for (int i = from; i < from + count; ++i) {
        if (perTransaction > 0 && i > from && (i - from) % perTransaction == 0) {
            tr->Commit();
            tr.emplace(*dbMain);
        }
        const int scope = 1 + i % 2;
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, user_id, est_code, est_type, est_scope, "
                                       "est_ownerid, est_sm, est_address, est_location, est_scopeprice, est_indate, "
                                       "est_deadline, est_isdone, est_coworkerid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {i + 1, NewUID(), 1, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), 2 + i % 9,
                         scope, 1 + i % clients, 40.0 + i % 200, QStringLiteral("Οδός %1 %2").arg(i % 500).arg(i),
                         areas.at(i % areas.size()), 50000.0 + (i % 400) * 1000.0,
                         QDate(2000, 1, 1).addDays(i % 9000).toString(QStringLiteral("dd/MM/yyyy")),
                         QDate(2030, 1, 1).addDays(i % 900).toString(QStringLiteral("dd/MM/yyyy")), i % 5 == 0 ? 1 : 0,
                         i % 7 == 0 ? 1 + i % 5 : 0});
        if (scope == 2)
            dbMain->Execute(QStringLiteral("INSERT INTO est_terms (est_id, Terms) VALUES (?, ?)"),
                            {i + 1, QStringLiteral("Όροι")});
        if (i % 4 == 0)
            dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_lastpost) VALUES (?, ?)"),
                            {i + 1, QStringLiteral("01/02/2024")});
        for (int k = 0; k < i % 5; ++k, ++images)
            dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, ?, ?)"),
                            {NewUID(), i + 1, QStringLiteral("x.jpg")});
    }
    tr->Commit();
    return images;
}
