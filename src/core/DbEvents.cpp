#include "core/DbEvents.h"
#include "core/AppState.h"
#include "core/Databases.h"

#include <QRandomGenerator>

DbEvents DBEvents;

const QString& RunToken()
{
    static const QString token = [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    }();
    return token;
}

void WriteChangeNotice(Database& db, ObjectKind Kind, qint32 ID, ChangeAction Action, const QString& runToken)
{
    // src_host is still written: older readers and people looking at the table know stations by it.
    db.Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {qint32(Kind), ID, qint32(Action), LocalIP, runToken});
}

void NotifyChange(ObjectKind Kind, qint32 ID, ChangeAction Action)
{
    WriteChangeNotice(*dbMain, Kind, ID, Action);
    dbMain->AfterCommit([Kind, ID, Action] {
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
