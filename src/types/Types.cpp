/*
 * Connects the type catalogue to start-up loading, remote changes and the reload-all signal.
 * UniqueConnection keeps a repeated call from connecting that signal twice.
 */
#include "types/Types.h"
#include "core/StartupHooks.h"
#include "core/ChangePoller.h"
#include "core/DbEvents.h"
#include "types/TypeCatalogue.h"

void InstallTypes()
{
    StartupHooks::Get().loadTypes = [] { TypeList().LoadTypes(); };
    RegisterRemoteUpdate(ObjectKind::Type, [](qint32 ID, ChangeAction Action) {
        TypeList().RemoteUpdate(ID, Action);
    });
    QObject::connect(&DBEvents, &DbEvents::ReloadAll, &TypeList(), &TypeCatalogue::LoadTypes, Qt::UniqueConnection);
}
