#pragma once
// The hidden poller: every 500 ms it reads the change notices other stations wrote into dbupdates
// since the last one it handled, and raises the same events here. Each station keeps its own mark
// (the highest seq handled), so every notice reaches every other station; old rows expire instead
// of being deleted on sight.

#include "core/ChangeKinds.h"
#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <functional>

class Database;
class QTimer;
class DbEvents;

// The catalogues (dispositions, types, locations) register their RemoteUpdate here at start-up;
// the poller calls it for a notice of that kind from another station.
using RemoteUpdateHandler = std::function<void(qint32 ID, ChangeAction Action)>;
void RegisterRemoteUpdate(ObjectKind kind, RemoteUpdateHandler handler);   // an empty handler removes it

class ChangePoller : public QWidget
{
    Q_OBJECT

public:
    // This station: dbMain, LocalIP and DBEvents.
    explicit ChangePoller(QWidget* parent = nullptr);
    // A station on a connection of its own (the connection may be replaced or closed meanwhile).
    ChangePoller(std::function<Database*()> database, const QString& localIP, DbEvents* events,
                QWidget* parent = nullptr);
    ~ChangePoller() override;

    bool IsPolling() const;
    qint64 LastHandled() const { return m_mark; }

    // One poll; the timer calls it every 500 ms.
    void CheckForUpdates();

private:
    void Form_Load();
    // Takes the mark from the table as it stands: notices written before this connection was
    // opened are not replayed.
    void StartOn(Database& db);
    // At most once a minute: the notices older than ten minutes.
    void ClearExpiredUpdates(Database& db);
    void DispatchRemoteChange(ObjectKind Kind, qint32 ID, ChangeAction Action);

    std::function<Database*()> m_database;
    QString m_localIP;
    DbEvents* m_events;
    QTimer* dbtimer;

    // The connection the mark belongs to: a reopened dbMain starts a new mark.
    const Database* m_seenDb = nullptr;
    QString m_seenPath;
    qint64 m_mark = 0;
    QHash<qint64, int> m_failures;   // seq -> failed attempts
    QDateTime m_lastCleanup;
};
