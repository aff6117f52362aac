#include "exchange/InstallExchange.h"

#include "exchange/SyncPostWindow.h"
#include "parties/PartyLinks.h"

void InstallExchange()
{
    Hooks().postObject = [](qint32 id, ObjectKind kind, ChangeAction action) {
        SyncPostWindow::Shared()->AddObject(id, kind, action);
    };
}
