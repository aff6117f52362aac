#include "parties/PartyLinks.h"
#include "core/mdlDataBase.h"


PartyEvents& PartyEvents::instance()
{
    static PartyEvents hub;
    return hub;
}

namespace {

void RaiseOnHub(int kind, qint32 id, int action)
{
    auto& hub = PartyEvents::instance();
    switch (kind) {
    case PartyKind::Client: emit hub.ClientChanged(id, action); break;
    case PartyKind::Coworker: emit hub.CoworkerChanged(id, action); break;
    case PartyKind::Estate: emit hub.EstateChanged(id, action); break;
    case PartyKind::Request: emit hub.RequestChanged(id, action); break;
    default: break;
    }
}

PartyServices MakeServices()
{
    PartyServices s;
    s.notifyChange = [](int kind, qint32 id, int action) {
        // Listeners run after the writer's commit, never while the write lock is held.
        Database* db = kind == PartyKind::Coworker ? dbUser.get() : dbMain.get();
        if (db)
            db->AfterCommit([=] { RaiseOnHub(kind, id, action); });
        else
            RaiseOnHub(kind, id, action);
    };
    s.logLanChange = [](qint32, int, int) {};
    s.currentUserId = [] { return qint32(1); };
    s.viewClients = [] { return true; };
    return s;
}

} // namespace

PartyServices& Services()
{
    static PartyServices services = MakeServices();
    return services;
}

PartyHooks& Hooks()
{
    static PartyHooks hooks;
    return hooks;
}

QString PendingReason(const QString& what)
{
    return QStringLiteral("Δεν είναι ακόμη διαθέσιμο: %1.").arg(what);
}
