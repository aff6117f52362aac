/*
 * Turns a place's address into a server or a folder office, through which callers then ask whether
 * given files are there.
 */
#include "platform/OfficePlace.h"
#include "platform/Database.h"
#include "platform/OfficePlaceKinds.h"

#include <QFileInfo>

std::unique_ptr<OfficePlace> OfficePlace::Of(const QString& place)
{
    if (Database::IsServerAddress(place))
        return std::make_unique<ServerOffice>(place);
    return std::make_unique<FolderOffice>(place);
}

bool OfficePlace::HoldsAnyOf(const QStringList& fileNames) const
{
    // Answers before any name is looked at, so even an empty list gives true.
    if (ReachedByConnecting())
        return true;
    for (const QString& name : fileNames)
        if (QFileInfo::exists(DatabasePath(name)))
            return true;
    return false;
}
