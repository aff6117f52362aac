#pragma once
// Opens the office a benchmark's station works on, a folder or a server, as a station's start does.

#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "platform/engines/OfficePlace.h"

inline void OpenBenchOffice(const QString& place)
{
    settings().DBFolder = place;
    settings().DBUnavailable = false;
    const auto office = OfficePlace::Of(place);
    OpenDatabasePair(office->DatabasePath(QStringLiteral("Orvalis.MDB")), office->DatabasePath(QStringLiteral("User.MDB")));
}

// The office's clients made anew: ids 1 to count, which the stations load and save.
inline void ResetBenchClients(int count)
{
    dbMain->Execute(QStringLiteral("DELETE FROM clients"));
    for (int i = 1; i <= count; ++i)
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_uid, user_id, cl_lastname) VALUES (?, ?, 1, ?)"),
                        {i, NewUID(), QStringLiteral("Πελάτης %1").arg(i)});
}
