#include "types/Types.h"
#include "core/Startup.h"
#include "core/ChangePoller.h"
#include "core/DbEvents.h"
#include "types/TypeCatalogue.h"

void InstallTypes()
{
    Startup().LoadTypes = [] { TypeList().LoadTypes(); };
    RegisterRemoteUpdate(ObjectKind::Type, [](qint32 ID, ChangeAction Action) {
        TypeList().RemoteUpdate(ID, Action);
    });
    QObject::connect(&DBEvents, &DbEvents::ReloadAll, &TypeList(), &TypeCatalogue::LoadTypes, Qt::UniqueConnection);
}
