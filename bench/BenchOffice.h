#pragma once
// Opens the office a benchmark's station works on, a folder or a server, as a station's start does.

#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "platform/OfficePlace.h"

inline void OpenBenchOffice(const QString& place)
{
    DBFolder = place;
    DBUnavailable = false;
    const auto office = OfficePlace::Of(place);
    OpenDatabasePair(office->DatabasePath(QStringLiteral("Orvalis.MDB")), office->DatabasePath(QStringLiteral("User.MDB")));
}
