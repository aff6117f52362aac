#pragma once
// The places the estate benchmarks file their estates under: 1 country, 10 municipalities, 50
// cities, 250 areas, ids from 1 in that order. Returns the areas' ids. Also the clients who own the
// estates and ask for the requests.

#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"

#include <QList>

inline QList<int> AddBenchPlaces()
{
    int next = 1;
    auto place = [&](int parent, int level) {
        const int id = next++;
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, "
                                       "loc_postaction) VALUES (?, ?, ?, ?, ?, 1)"),
                        {id, NewUID(), MakeXMLElement(QStringLiteral("GR"), QStringLiteral("Τόπος %1").arg(id)),
                         parent, level});
        return id;
    };
    QList<int> areas;
    const int country = place(0, 0);
    for (int m = 0; m < 10; ++m) {
        const int municipality = place(country, 1);
        for (int c = 0; c < 5; ++c) {
            const int city = place(municipality, 2);
            for (int a = 0; a < 5; ++a)
                areas << place(city, 3);
        }
    }
    return areas;
}

// Clients with ids from + 1 to from + count.
inline void AddBenchClients(int count, int from = 0)
{
    for (int i = from; i < from + count; ++i)
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_uid, user_id, cl_lastname, cl_firstname) "
                                       "VALUES (?,?,?,?,?)"),
                        {i + 1, NewUID(), 1, QStringLiteral("Πελάτης %1").arg(i), QStringLiteral("Όνομα")});
}
