#include "core/DbEvents.h"
#include "core/AppState.h"
#include "core/DatabaseHandles.h"
#include "core/Settings.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/DeferredWrite.h"

#include <QRandomGenerator>

DbEvents DBEvents;

namespace {
// More gathered events than this are raised as one.
constexpr size_t MostSingleEvents = 200;
}

void DbEvents::RaiseClientEvent(qint32 ID, ChangeAction Action)
{
    if (m_gathering == 0) {
        emit ClientChanged(ID, Action);
        return;
    }
    if (m_gathered.size() <= MostSingleEvents)
        m_gathered.emplace_back(ID, Action);
}

DbEvents::GatheredClientEvents::GatheredClientEvents()
{
    ++DBEvents.m_gathering;
}

DbEvents::GatheredClientEvents::~GatheredClientEvents()
{
    if (--DBEvents.m_gathering > 0)
        return;
    const auto gathered = std::exchange(DBEvents.m_gathered, {});
    // The data is stored when the events go: a list that fails to read must not end the run.
    try {
        if (gathered.size() > MostSingleEvents) {
            emit DBEvents.ClientChanged(0, ChangeAction::Changed);
            return;
        }
        for (const auto& [id, action] : gathered)
            emit DBEvents.ClientChanged(id, action);
    } catch (const std::exception& error) {
        ShowUnexpectedError(error);
    }
}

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
    // Read only by the pollers, once it is committed: a receive writes its records' notices together.
    GatheredInsert(db, QStringLiteral("dbupdates"), {QStringLiteral("obj_name"), QStringLiteral("obj_id"), QStringLiteral("obj_action"),
                                                     QStringLiteral("src_host"), QStringLiteral("src_run")},
                   {qint32(Kind), ID, qint32(Action), settings().LocalIP, runToken});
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
