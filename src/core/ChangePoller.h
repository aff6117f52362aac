#pragma once
// The hidden poller: every 500 ms it reads the change notices other program runs wrote into
// dbupdates since the last one it handled, and raises the same events here. On an office server
// it reads them when the server tells it that notices were written (LISTEN), and polls only
// seldom, for a notice its listening connection may have missed. Each station keeps its
// own mark (the highest seq handled), so every notice reaches every other station; a station that
// finds notices missing (it slept, or they expired unread) has every cache and list reload instead.
// A schema step another station's program ran is such a notice too: every cache and list reloads,
// or, where that program is newer, this station is told its own must be upgraded.

#include "core/ChangeKinds.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Database;
class QTimer;
class ServerListener;
class DbEvents;

// The catalogues (dispositions, types, locations) register their RemoteUpdate here at start-up;
// the poller calls it for a notice of that kind from another station.
using RemoteUpdateHandler = std::function<void(qint32 ID, ChangeAction Action)>;
void RegisterRemoteUpdate(ObjectKind kind, RemoteUpdateHandler handler);   // an empty handler removes it

// Every poller of the run, for the LAN connection's swap of the databases.
void SuspendChangePollers();
void ResumeChangePollers();

class ChangePoller : public QWidget
{
    Q_OBJECT

public:
    // This program run: dbMain, RunToken() and DBEvents.
    explicit ChangePoller(QWidget* parent = nullptr);
    // A station on a connection of its own (the connection may be replaced or closed meanwhile),
    // passing over the notices written with runToken.
    ChangePoller(std::function<Database*()> database, const QString& runToken, DbEvents* events,
                 QWidget* parent = nullptr);
    ~ChangePoller() override;

    bool IsPolling() const;
    // On a server: the server tells this station of new notices as they are committed.
    bool IsListening() const;
    qint64 LastHandled() const { return m_mark; }

    // One poll; the timer calls it every 500 ms.
    void CheckForUpdates();

    // The databases are about to be swapped under the poller: no tick until Resume, which starts on
    // whatever file dbMain then is, from its newest notice.
    void Suspend();
    void Resume();

private:
    struct Notice
    {
        ObjectKind kind;
        qint32 id;
        ChangeAction action;
        int tries = 0;
    };

    void Form_Load();
    // Takes the mark from the table as it stands: notices written before this station started on
    // the file are not replayed.
    void StartOn(Database& db);
    // Reads what came since the mark and moves the mark past it; false when notices were missed.
    bool ReadNotices(Database& db, std::vector<Notice>& due);
    // At most once a minute by this station's clock: the notices that were already written ten
    // minutes ago by the same clock. No other station's clock is consulted.
    void ClearExpiredUpdates(Database& db, qint64 top);
    void DispatchRemoteChange(ObjectKind Kind, qint32 ID, ChangeAction Action);
    // Listens on a server's notices, or polls at the files' pace when it can not.
    void listenOn(Database& db);
    void stopListening();

    std::function<Database*()> m_database;
    QString m_token;
    DbEvents* m_events;
    QTimer* dbtimer;
    std::unique_ptr<ServerListener> m_listener;
    QTimer* m_noticeDue;   // a notice came: read it as soon as no operation of this station writes
    QElapsedTimer m_listenTried;   // a server that refuses is not asked again at every tick

    QString m_seenPath;   // the file the mark belongs to
    qint64 m_mark = 0;
    bool m_polling = false;
    bool m_reloadDue = false;
    bool m_toldNewer = false;   // a newer program's schema step is told once a run
    int m_reloadTries = 0;
    std::vector<Notice> m_retry;   // notices whose handler failed, tried again at the next ticks
    struct Sample
    {
        QDateTime at;
        qint64 seq;
    };
    std::deque<Sample> m_samples;
    QDateTime m_lastCleanup;
};
