#include "core/DbEvents.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "platform/AppServices.h"

DbEvents DBEvents;

void NotifyChange(ObjectKind Kind, qint32 ID, ChangeAction Action)
{
    Database& db = *dbMain;
    db.Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, written_at) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {qint32(Kind), ID, qint32(Action), LocalIP, Now().toSecsSinceEpoch()});
    db.AfterCommit([Kind, ID, Action] {
        switch (Kind) {
        case ObjectKind::Client: DBEvents.RaiseClientEvent(ID, Action); break;
        case ObjectKind::Estate:
        case ObjectKind::EstateAdvert: DBEvents.RaiseEstateEvent(ID, Action); break;
        case ObjectKind::Request:
        case ObjectKind::RequestAdvert: DBEvents.RaiseRequestEvent(ID, Action); break;
        case ObjectKind::Coworker: DBEvents.RaiseCoworkerEvent(ID, Action); break;
        case ObjectKind::History: DBEvents.RaiseHistoryEvent(ID, Action); break;
        default: break;
        }
    });
}
