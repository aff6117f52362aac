/*
 * Routes changes made outside this process into the shared catalogue caches. Single-row notices
 * are dispatched by object kind to RemoteUpdate, while ReloadAll makes all three caches read their
 * tables again.
 */
#include "catalogues/Catalogues.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/ChangePoller.h"
#include "core/DbEvents.h"

void RegisterCatalogueRemoteUpdates()
{
    RegisterRemoteUpdate(ObjectKind::Scope, [](qint32 ID, ChangeAction Action) {
        ScopeList().RemoteUpdate(ID, Action);
    });
    RegisterRemoteUpdate(ObjectKind::Location, [](qint32 ID, ChangeAction Action) {
        LocList().RemoteUpdate(ID, Action);
    });
    // Missed notices: the caches read their tables again, before the open lists do.
    QObject::connect(&DBEvents, &DbEvents::ReloadAll, &LangList(), &LanguageCatalogue::InitLanguages,
                     Qt::UniqueConnection);
    // Qt runs slots in connection order, so this must be connected before a window connects its
    // own ReloadAll slot. UniqueConnection keeps a repeated registration from reloading twice per
    // signal.
    QObject::connect(&DBEvents, &DbEvents::ReloadAll, &ScopeList(), &ScopeCatalogue::LoadScopes, Qt::UniqueConnection);
    QObject::connect(&DBEvents, &DbEvents::ReloadAll, &LocList(), &LocationCatalogue::LoadLocations,
                     Qt::UniqueConnection);
}
