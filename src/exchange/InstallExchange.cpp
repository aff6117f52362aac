#include "exchange/InstallExchange.h"

#include "exchange/SyncPostWindow.h"
#include "parties/PartyHooks.h"

void InstallExchange()
{
    PartyHooks::Get().postObject = [](qint32 id, ObjectKind kind, ChangeAction action) {
        SyncPostWindow::shared()->AddObject(id, kind, action);
    };
}
