#include "catalogues/Catalogues.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/ChangePoller.h"

void RegisterCatalogueRemoteUpdates()
{
    RegisterRemoteUpdate(ObjectKind::Scope, [](qint32 ID, ChangeAction Action) {
        ScopeList().RemoteUpdate(ID, qint32(Action));
    });
    RegisterRemoteUpdate(ObjectKind::Location, [](qint32 ID, ChangeAction Action) {
        qint32 action = qint32(Action);
        LocList().RemoteUpdate(ID, action);
    });
}
