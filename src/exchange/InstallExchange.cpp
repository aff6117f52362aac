#include "exchange/InstallExchange.h"

#include "exchange/SyncPostWindow.h"
#include "parties/PartyLinks.h"

void InstallExchange()
{
    Hooks().postObject = [](qint32 id, int kind, int action) {
        SyncPostWindow::Shared()->AddObject(id, ObjectKind(kind), ChangeAction(action));
    };
}
