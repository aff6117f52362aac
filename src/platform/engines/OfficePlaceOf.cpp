// The one reading of a place: a server's address or a folder. Kept apart from OfficePlace.cpp so
// that the interface's own file knows neither kind.

#include "platform/engines/Database.h"
#include "platform/engines/OfficePlaceKinds.h"

std::unique_ptr<OfficePlace> OfficePlace::Of(const QString& place)
{
    if (Database::IsServerAddress(place))
        return std::make_unique<ServerOffice>(place);
    return std::make_unique<FolderOffice>(place);
}
