#include "core/ChangePoller.h"
#include "core/User.h"
#include "core/Schema.h"
#include "core/DbEvents.h"
#include "core/Databases.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/ServerListener.h"
#include "platform/desktop/WindowRegistry.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int PollIntervalMs = 500;
// With a listening connection the server tells of each notice; the timer only catches one that
// came while the connection was being made again, and gives failed handlers their next try.
constexpr int ListeningPollIntervalMs = 5000;
// A notice that came while this station was writing is read this long after, not at the next tick.
constexpr int NoticeRetryMs = 50;
constexpr int PollBusyTimeoutMs = 100;
constexpr int UserBusyTimeoutMs = 10000;   // what every connection of the program waits otherwise
constexpr int NoticeLifetimeSecs = 10 * 60;
constexpr int CleanupIntervalSecs = 60;
constexpr int MaxTries = 3;

QHash<qint32, RemoteUpdateHandler>& remoteUpdates()
{
    static QHash<qint32, RemoteUpdateHandler> handlers;
    return handlers;
}

// The poller must not wait for another station's lock: a busy tick is skipped, not queued.
class ShortBusyWait
{
public:
    explicit ShortBusyWait(Database& db) : m_db(db)
    {
        // Refused halfway, the short wait must not be what a connection made next starts with.
        try {
            m_db.SetBusyTimeout(PollBusyTimeoutMs);
        } catch (...) {
            back();
            throw;
        }
    }
    ~ShortBusyWait() { back(); }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    void back() noexcept
    {
        m_db.SetBack([this] { m_db.SetBusyTimeout(UserBusyTimeoutMs); });
    }

    Database& m_db;
};

bool seqIsKey(Database& db)
{
    return db.IsKeyColumn(QStringLiteral("dbupdates"), QStringLiteral("seq"));
}

// The highest seq ever given, also when its rows are gone; it only falls when the table was made
// again or the file was put back from a copy.
qint64 lastSeq(Database& db)
{
    return db.CounterValue(QStringLiteral("dbupdates"));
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
    : ChangePoller([] { return dbMain.get(); }, RunToken(), &DBEvents, parent)
{
}

ChangePoller::ChangePoller(std::function<Database*()> database, const QString& runToken, DbEvents* events,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), m_database(std::move(database)), m_token(runToken), m_events(events)
{
    // A hidden window of its own, so the unload of all windows stops it before the databases close.
    setObjectName(QStringLiteral("frmDatabase"));
    WindowRegistry::Register(this);
    OutliveLogout(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Form2"));
    dbtimer = new QTimer(this);
    dbtimer->setObjectName(QStringLiteral("dbtimer"));
    dbtimer->setInterval(PollIntervalMs);
    connect(dbtimer, &QTimer::timeout, this, &ChangePoller::CheckForUpdates);
    m_noticeDue = new QTimer(this);
    m_noticeDue->setSingleShot(true);
    connect(m_noticeDue, &QTimer::timeout, this, &ChangePoller::CheckForUpdates);
    Form_Load();
}

ChangePoller::~ChangePoller() = default;

void SuspendChangePollers()
{
    for (QWidget* window : WindowRegistry::Windows())
        if (auto* poller = qobject_cast<ChangePoller*>(window))
            poller->Suspend();
}

void ResumeChangePollers()
{
    for (QWidget* window : WindowRegistry::Windows())
        if (auto* poller = qobject_cast<ChangePoller*>(window))
            poller->Resume();
}

void ChangePoller::Suspend()
{
    dbtimer->stop();
    stopListening();
}

void ChangePoller::Resume()
{
    m_seenPath.clear();
    dbtimer->start();
}

bool ChangePoller::IsPolling() const
{
    return dbtimer->isActive();
}

bool ChangePoller::IsListening() const
{
    return m_listener && m_listener->IsListening();
}

void ChangePoller::listenOn(Database& db)
{
    stopListening();
    m_listenTried.start();
    if (db.CanListen()) {
        try {
            m_listener = db.Listen(QLatin1String(ChangeNoticeChannel));
        } catch (const DatabaseError&) {
            // The server refuses a second connection (its limit is reached): this station polls.
        }
    }
    if (m_listener) {
        connect(m_listener.get(), &ServerListener::Notified, m_noticeDue, [this] { m_noticeDue->start(0); });
        // Polled at the files' pace until the next tick makes the connection again.
        connect(m_listener.get(), &ServerListener::Lost, dbtimer, [this] { dbtimer->setInterval(PollIntervalMs); });
    }
    dbtimer->setInterval(m_listener ? ListeningPollIntervalMs : PollIntervalMs);
}

void ChangePoller::stopListening()
{
    m_listener.reset();
    m_noticeDue->stop();
    dbtimer->setInterval(PollIntervalMs);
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
    } else if (!db.FieldExists(QStringLiteral("dbupdates"), QStringLiteral("src_run"))) {
        ApplySchema(db, DbFile::Main, true);
    }
    // Listening starts before the mark is taken, so no notice falls between the two unannounced.
    listenOn(db);
    m_mark = lastSeq(db);
    m_retry.clear();
    m_samples.clear();
    m_lastCleanup = {};
    m_seenPath = db.Path();
}

void ChangePoller::CheckForUpdates()
{
    // A handler that shows a message runs the event loop, and this timer with it. A tick never
    // runs inside an operation of this station that is still writing.
    Database* db = m_database();
    if (m_polling || !db || db->TransactionDepth() > 0) {
        if (m_listener && db)
            m_noticeDue->start(NoticeRetryMs);
        return;
    }
    const QPointer<ChangePoller> alive(this);
    struct Polling
    {
        const QPointer<ChangePoller>& poller;
        explicit Polling(const QPointer<ChangePoller>& p) : poller(p) { poller->m_polling = true; }
        ~Polling()
        {
            if (poller)
                poller->m_polling = false;
        }
    } polling(alive);

    std::vector<Notice> due;
    try {
        // The same file reopened goes on from its mark; another file starts a mark of its own.
        if (db->Path() != m_seenPath) {
            StartOn(*db);
        } else {
            // The listening connection broke (the server restarted): made again before the read,
            // so nothing written after the read goes untold.
            if (db->CanListen() && !IsListening() && m_listenTried.hasExpired(ListeningPollIntervalMs))
                listenOn(*db);
            if (!ReadNotices(*db, due)) {
                m_reloadDue = true;
                m_reloadTries = 0;
                m_retry.clear();
            }
        }
    } catch (const DatabaseError&) {
        // Another station holds the lock or the share is gone: the next tick tries again.
    }

    // The mark already stands past everything dispatched here, so nothing comes twice, whatever a
    // handler does meanwhile.
    if (m_reloadDue) {
        m_reloadDue = false;
        try {
            m_events->RaiseReloadAllEvent();
        } catch (const std::exception&) {
            if (alive)
                m_reloadDue = ++m_reloadTries < MaxTries;
        }
        return;
    }
    due.insert(due.begin(), m_retry.begin(), m_retry.end());
    m_retry.clear();
    for (Notice& notice : due) {
        try {
            DispatchRemoteChange(notice.kind, notice.id, notice.action);
        } catch (const std::exception&) {
            if (alive && ++notice.tries < MaxTries)
                m_retry.push_back(notice);
        }
        if (!alive)
            return;
    }
}

bool ChangePoller::ReadNotices(Database& db, std::vector<Notice>& due)
{
    ShortBusyWait wait(db);
    const qint64 top = lastSeq(db);
    if (top < m_mark) {
        m_mark = top;
        return false;   // the numbering started again: the table was made again or the file replaced
    }
    bool complete = true;
    if (top > m_mark) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT obj_name, obj_id, obj_action, src_run FROM dbupdates "
                                                  "WHERE seq > ? AND seq <= ? ORDER BY seq"),
                                   {m_mark, top});
        // seq has no holes of its own: a missing number is a notice deleted before this station read it.
        complete = rs->RecordCount() == top - m_mark;
        for (; complete && !rs->isEOF(); rs->MoveNext())
            if (rs->Fields(3).toString() != m_token)
                due.push_back({ObjectKind(NullToZero(rs->Fields(0))), qint32(NullToZero(rs->Fields(1))),
                               ChangeAction(NullToZero(rs->Fields(2)))});
        m_mark = top;
    }
    try {
        ClearExpiredUpdates(db, top);
    } catch (const DatabaseError&) {
        // Busy: a later cleanup takes these rows with its own.
    }
    return complete;
}

void ChangePoller::ClearExpiredUpdates(Database& db, qint64 top)
{
    const QDateTime now = Now();
    if (m_lastCleanup.isValid() && m_lastCleanup <= now && m_lastCleanup.secsTo(now) < CleanupIntervalSecs)
        return;
    m_lastCleanup = now;
    m_samples.push_back({now, top});
    qint64 expired = 0;
    while (!m_samples.empty() && m_samples.front().at.secsTo(now) >= NoticeLifetimeSecs) {
        expired = m_samples.front().seq;
        m_samples.pop_front();
    }
    if (expired > 0)
        db.Execute(QStringLiteral("DELETE FROM dbupdates WHERE seq <= ?"), {expired});
}

void ChangePoller::DispatchRemoteChange(ObjectKind Kind, qint32 ID, ChangeAction Action)
{
    switch (Kind) {
    case ObjectKind::Client: m_events->RaiseClientEvent(ID, Action); return;
    case ObjectKind::Estate: m_events->RaiseEstateEvent(ID, Action); return;
    case ObjectKind::Request: m_events->RaiseRequestEvent(ID, Action); return;
    case ObjectKind::Coworker: m_events->RaiseCoworkerEvent(ID, Action); return;
    case ObjectKind::Schema:
        // Another station's program changed the office's schema under this one's lists: a step of
        // this version is read anew, one of a newer version is told, once a run.
        if (ID <= SchemaVersion) {
            m_events->RaiseReloadAllEvent();
        } else if (!m_toldNewer) {
            m_toldNewer = true;
            MsgBox(NewerOfficeText(ID, SchemaVersion), MsgIcon::Warning);
        }
        return;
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
