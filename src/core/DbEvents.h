#pragma once
// The change hub: every window and list that shows records connects to DBEvents and reloads or
// drops the row an event names. Events are delivered synchronously, before the raise returns.

#include "core/ChangeKinds.h"
#include <QObject>
#include <utility>
#include <vector>

class Database;

// What an office server's dbupdates trigger notifies on, and its stations listen to.
inline constexpr char ChangeNoticeChannel[] = "orvalis_changes";

class DbEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void RaiseOfficeInfoEvent() { emit OfficeInfoChanged(); }
    // An ID of 0 says that any number of clients changed: every list of them reads its rows again.
    void RaiseClientEvent(qint32 ID, ChangeAction Action);
    void RaiseClientFlagsEvent(qint32 ID) { emit ClientFlagsChanged(ID); }
    void RaiseEstateEvent(qint32 ID, ChangeAction Action) { emit EstateChanged(ID, Action); }
    void RaiseRequestEvent(qint32 ID, ChangeAction Action) { emit RequestChanged(ID, Action); }
    void RaiseCoworkerEvent(qint32 ID, ChangeAction Action) { emit CoworkerChanged(ID, Action); }
    void RaiseHistoryEvent(qint32 ID, ChangeAction Action) { emit HistoryChanged(ID, Action); }
    void RaiseVisEvent() { emit VisChanged(); }
    // Notices were missed (this station slept, or they expired before it read them): every cache
    // and every open list reads its rows again.
    void RaiseReloadAllEvent() { emit ReloadAll(); }

    // While one lives, the client events raised wait (an import's thousands of saves, raised together
    // by its commit) and go at its end: as they came when they are few, else as one event of ID 0, so
    // that a list reads its rows once rather than looking each of them up among its own.
    class GatheredClientEvents
    {
    public:
        GatheredClientEvents();
        ~GatheredClientEvents();
        GatheredClientEvents(const GatheredClientEvents&) = delete;
        GatheredClientEvents& operator=(const GatheredClientEvents&) = delete;
    };

signals:
    void OfficeInfoChanged();
    void ClientChanged(qint32 ID, ChangeAction Action);
    void ClientFlagsChanged(qint32 ID);
    void EstateChanged(qint32 ID, ChangeAction Action);
    void RequestChanged(qint32 ID, ChangeAction Action);
    void CoworkerChanged(qint32 ID, ChangeAction Action);
    void HistoryChanged(qint32 ID, ChangeAction Action);
    void VisChanged();
    void ReloadAll();

private:
    int m_gathering = 0;
    std::vector<std::pair<qint32, ChangeAction>> m_gathered;
};

// The one hub of the run.
extern DbEvents DBEvents;

// This run of the program, written with each of its notices: the poller passes over exactly the
// notices its own run wrote, whatever address other programs share with it.
const QString& RunToken();

// One notice row in dbupdates of db, inside the caller's transaction when one is open.
void WriteChangeNotice(Database& db, ObjectKind Kind, qint32 ID, ChangeAction Action,
                       const QString& runToken = RunToken());

// Records a save or delete for the other stations (a row in dbupdates, written inside the caller's
// transaction) and raises the local event; while a transaction is open on dbMain the event waits
// for its commit and is dropped by a rollback.
void NotifyChange(ObjectKind Kind, qint32 ID, ChangeAction Action);
