#include "core/ChangePoller.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/DbEvents.h"
#include "core/Databases.h"
#include "platform/AppServices.h"
#include "platform/WindowRegistry.h"

#include <QHash>
#include <QTimer>

namespace {

constexpr int PollIntervalMs = 500;
constexpr int PollBusyTimeoutMs = 100;
constexpr int UserBusyTimeoutMs = 10000;   // what every connection of the program waits otherwise
constexpr int NoticeLifetimeSecs = 10 * 60;
constexpr int CleanupIntervalSecs = 60;
constexpr int MaxFailures = 3;

QHash<qint32, RemoteUpdateHandler>& remoteUpdates()
{
    static QHash<qint32, RemoteUpdateHandler> handlers;
    return handlers;
}

// The poller must not wait for another station's lock: a busy tick is skipped, not queued.
class ShortBusyWait
{
public:
    explicit ShortBusyWait(Database& db) : m_db(db) { m_db.SetBusyTimeout(PollBusyTimeoutMs); }
    ~ShortBusyWait() { m_db.SetBusyTimeout(UserBusyTimeoutMs); }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    Database& m_db;
};

bool seqIsKey(Database& db)
{
    auto rs = db.OpenRecordset(QStringLiteral("PRAGMA table_info(dbupdates)"));
    for (; !rs->isEOF(); rs->MoveNext())
        if (rs->Fields(QStringLiteral("name")).toString() == QLatin1String("seq"))
            return NullToZero(rs->Fields(QStringLiteral("pk"))) != 0;
    return false;
}

} // namespace

void RegisterRemoteUpdate(ObjectKind kind, RemoteUpdateHandler handler)
{
    if (handler)
        remoteUpdates().insert(qint32(kind), std::move(handler));
    else
        remoteUpdates().remove(qint32(kind));
}

ChangePoller::ChangePoller(QWidget* parent)
    : ChangePoller([] { return dbMain.get(); }, LocalIP, &DBEvents, parent)
{
}

ChangePoller::ChangePoller(std::function<Database*()> database, const QString& localIP, DbEvents* events,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), m_database(std::move(database)), m_localIP(localIP), m_events(events)
{
    // A hidden window of its own, so the unload of all windows stops it before the databases close.
    setObjectName(QStringLiteral("frmDatabase"));
    WindowRegistry::Register(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Form2"));
    dbtimer = new QTimer(this);
    dbtimer->setObjectName(QStringLiteral("dbtimer"));
    dbtimer->setInterval(PollIntervalMs);
    connect(dbtimer, &QTimer::timeout, this, &ChangePoller::CheckForUpdates);
    Form_Load();
}

ChangePoller::~ChangePoller() = default;

bool ChangePoller::IsPolling() const
{
    return dbtimer->isActive();
}

void ChangePoller::Form_Load()
{
    dbtimer->start();
    Database* db = m_database();
    if (!db)
        return;   // the first tick that finds the database open takes the mark
    try {
        StartOn(*db);
    } catch (const DatabaseError& e) {
        if (!e.isBusy())
            dbtimer->stop();   // no notices can be read in this run
    }
}

void ChangePoller::StartOn(Database& db)
{
    ShortBusyWait wait(db);
    // A table made before seq existed got it as a plain column, which numbers nothing. The table
    // only holds passing notices, so it is made again.
    if (!db.TableExists(QStringLiteral("dbupdates")) || !seqIsKey(db)) {
        Transaction tr(db);
        db.Execute(QStringLiteral("DROP TABLE IF EXISTS dbupdates"));
        ApplySchema(db, DbFile::Main, true);
        tr.Commit();
    }
    m_mark = NullToZero(db.Scalar(QStringLiteral("SELECT MAX(seq) FROM dbupdates")));
    m_failures.clear();
    m_seenDb = &db;
    m_seenPath = db.Path();
}

void ChangePoller::CheckForUpdates()
{
    Database* db = m_database();
    // A tick never runs inside an operation of this station that is still writing.
    if (!db || db->TransactionDepth() > 0)
        return;
    try {
        if (db != m_seenDb || db->Path() != m_seenPath) {
            StartOn(*db);
            return;
        }
        std::unique_ptr<Recordset> rs;
        {
            ShortBusyWait wait(*db);
            ClearExpiredUpdates(*db);
            rs = db->OpenRecordset(QStringLiteral("SELECT seq, obj_name, obj_id, obj_action, src_host FROM dbupdates "
                                                  "WHERE seq > ? ORDER BY seq"),
                                   {m_mark});
        }
        for (; !rs->isEOF(); rs->MoveNext()) {
            const qint64 seq = NullToZero(rs->Fields(0));
            if (rs->Fields(4).toString() != m_localIP) {
                try {
                    DispatchRemoteChange(ObjectKind(NullToZero(rs->Fields(1))), qint32(NullToZero(rs->Fields(2))),
                                         ChangeAction(NullToZero(rs->Fields(3))));
                } catch (const std::exception&) {
                    // Tried again at the next ticks; after that it would hold back every later notice.
                    if (++m_failures[seq] < MaxFailures)
                        return;
                }
            }
            m_failures.remove(seq);
            m_mark = seq;
        }
        // Whatever is still counted belongs to rows that expired before their third try.
        m_failures.clear();
    } catch (const DatabaseError&) {
        // Another station holds the lock or the share is gone: the next tick tries again.
    }
}

void ChangePoller::ClearExpiredUpdates(Database& db)
{
    // Every station has had ten minutes to read a notice; whoever wrote it, it goes.
    const QDateTime now = Now();
    if (m_lastCleanup.isValid() && m_lastCleanup.secsTo(now) < CleanupIntervalSecs)
        return;
    db.Execute(QStringLiteral("DELETE FROM dbupdates WHERE written_at IS NULL OR written_at < ?"),
               {now.toSecsSinceEpoch() - NoticeLifetimeSecs});
    m_lastCleanup = now;
    // A file put back from a copy numbers from lower again.
    m_mark = qMin(m_mark, NullToZero(db.Scalar(QStringLiteral("SELECT MAX(seq) FROM dbupdates"))));
}

void ChangePoller::DispatchRemoteChange(ObjectKind Kind, qint32 ID, ChangeAction Action)
{
    switch (Kind) {
    case ObjectKind::Client: m_events->RaiseClientEvent(ID, Action); return;
    case ObjectKind::Estate: m_events->RaiseEstateEvent(ID, Action); return;
    case ObjectKind::Request: m_events->RaiseRequestEvent(ID, Action); return;
    case ObjectKind::Coworker: m_events->RaiseCoworkerEvent(ID, Action); return;
    case ObjectKind::Scope:
    case ObjectKind::Type:
    case ObjectKind::Location: {
        // A copy: the handler may register or remove handlers itself.
        const RemoteUpdateHandler handler = remoteUpdates().value(qint32(Kind));
        if (handler)
            handler(ID, Action);
        return;
    }
    default: return;
    }
}
