#include "requests/InstallRequestEditor.h"
#include "requests/FindRequestsWindow.h"
#include "requests/RequestEditor.h"
#include "parties/PartyHooks.h"
#include "estates/EstateListHooks.h"

void InstallRequestEditor()
{
    PartyHooks::Get().editRequest = EditRequest;
    // Each finder window lives until the user closes it.
    EstateListHooks::Get().findRequests = [](qint32 estID) { (new FindRequestsWindow)->ViewByEstate(estID); };
}
