#include "estates/InstallEstates.h"
#include "estates/Estate.h"
#include "parties/PartyLinks.h"

void InstallEstates()
{
    Hooks().deleteEstate = [](qint32 id) {
        Estate estate;
        return estate.Delete(id);
    };
}
