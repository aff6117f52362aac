// The connection to the office server: made, kept alive, made again after a restart, and its
// replies waited for under a deadline; a second connection that listens for notices.
#include "platform/engines/ServerWire.h"
#include "platform/engines/ServerFault.h"
#include "platform/engines/WriterQueue.h"
#include <sqlite3.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <optional>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>

namespace {
int serverFaultCode(ServerFault::Reason reason)
{
    switch (reason) {
    case ServerFault::Reason::Unreachable:
    case ServerFault::Reason::Untrusted:
    case ServerFault::Reason::NoConnections:
        return SQLITE_CANTOPEN;
    case ServerFault::Reason::Login:
        return SQLITE_AUTH;
    case ServerFault::Reason::NoDatabase:
    case ServerFault::Reason::NotOffice:
        return SQLITE_NOTADB;
    case ServerFault::Reason::NoRight:
        return SQLITE_PERM;
    case ServerFault::Reason::ReadOnly:
        return SQLITE_READONLY;
    case ServerFault::Reason::Full:
        return SQLITE_FULL;
    default:
        return SQLITE_IOERR;
    }
}
} // namespace

ServerFault::ServerFault(Reason reason, const QString& message, Detail detail)
    : DatabaseError(serverFaultCode(reason), message), m_reason(reason), m_detail(std::move(detail))
{
}

namespace server {

namespace {

using Reason = ServerFault::Reason;

// The server's SQLSTATEs as the program reads them: the error code of the files' engine, which the
// busy retries and the checks of the code above read, and, where the server refused something its
// administrator can put right, the reason the user's sentence tells (with the reason's own code).
// The first row whose state begins the server's is taken.
struct StateMeaning
{
    const char* state;
    int code;
    std::optional<Reason> reason;
};
const StateMeaning kStates[] = {
    {"55P03", SQLITE_BUSY, {}},   // another station's lock, past the busy timeout
    {"40P01", SQLITE_BUSY, {}},
    {"40001", SQLITE_BUSY, {}},
    {"23", SQLITE_CONSTRAINT, {}},
    {"42501", 0, Reason::NoRight},   // the server's user lacks a right, or owns not what it alters
    {"25006", 0, Reason::ReadOnly},   // a standby, or a server set to take reads only
    {"57014", SQLITE_INTERRUPT, {}},
    // A table's or an index's page the server found damaged: a backup is the way out, as on the files.
    {"XX001", SQLITE_CORRUPT, {}},
    {"XX002", SQLITE_CORRUPT, {}},
    {"53100", 0, Reason::Full},
    {"53300", 0, Reason::NoConnections},
    {"53", 0, Reason::Resources},   // memory, or another of the server's limits
    {"58", 0, Reason::ServerFiles},   // the server's own files
    {"08", SQLITE_IOERR, {}},
    {"57P", SQLITE_IOERR, {}},
};

const StateMeaning* meaningOf(const QByteArray& state)
{
    for (const StateMeaning& m : kStates)
        if (state.startsWith(m.state))
            return &m;
    return nullptr;
}

QString unquoted(QString name)
{
    if (name.size() > 1 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Who lacks which right, as far as the server's words tell: its messages are English unless the
// server was set up in another language, and then only the user is named.
ServerFault::Detail rightOf(PGconn* conn, const QString& said)
{
    ServerFault::Detail detail;
    if (conn)
        detail.user = QString::fromUtf8(PQuser(conn));
    static const QRegularExpression denied(QStringLiteral("permission denied for (\\w+) (\"[^\"]*\"|\\S+)"));
    static const QRegularExpression owner(QStringLiteral("must be owner of (\\w+) (\"[^\"]*\"|\\S+)"));
    if (const QRegularExpressionMatch m = denied.match(said); m.hasMatch()) {
        detail.kind = m.captured(1);
        detail.name = unquoted(m.captured(2));
    } else if (const QRegularExpressionMatch o = owner.match(said); o.hasMatch()) {
        detail.kind = o.captured(1);
        detail.name = unquoted(o.captured(2));
        detail.other = QStringLiteral("owner");
    }
    return detail;
}

PGconn* connectLike(const PGconn* like, const char* connectTimeout = nullptr);

using SideConnection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// A connection of its own beside `like`'s, for a question asked while that one waits or has failed;
// null when it could not be made within 2 s.
SideConnection sideConnection(const PGconn* like)
{
    try {
        return SideConnection(connectLike(like, "2"), &PQfinish);
    } catch (const DatabaseError&) {
        return SideConnection(nullptr, &PQfinish);
    }
}

// The first of the program's schemas the connection's user may not use, asked on a connection of
// its own, as the statement's may be inside a failed transaction; empty when it may use both, or
// when that could not be asked. The search path passes over a schema the user may not use, so such
// a right missing shows only as a table that is not there.
QString schemaWithoutRight(PGconn* conn)
{
    const SideConnection side = sideConnection(conn);
    if (!side)
        return QString();
    Result res(PQexec(side.get(), "SELECT s FROM unnest(ARRAY['main', 'user']) s WHERE EXISTS (SELECT 1 FROM pg_namespace WHERE "
                            "nspname = s) AND NOT has_schema_privilege(s, 'USAGE') LIMIT 1"),
               &PQclear);
    if (!res || PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQntuples(res.get()) == 0)
        return QString();
    return QString::fromUtf8(PQgetvalue(res.get(), 0, 0));
}

} // namespace

[[noreturn]] void raise(PGconn* conn, const PGresult* res, const QString& context)
{
    QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    QString msg = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (state.isEmpty() && PQstatus(conn) != CONNECTION_OK)
        state = "08006";
    const QString said = msg;
    if (!state.isEmpty())
        msg += QStringLiteral(" [") + QString::fromLatin1(state) + QLatin1Char(']');
    if (!context.isEmpty())
        msg += QStringLiteral(" (") + context + QLatin1Char(')');
    // The connection itself broke (the server stopped, the network went): whatever the statement
    // was, it did not take effect unless a commit's reply was all that was lost.
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw ServerFault(ServerFault::Reason::Lost, msg);
    // A table file the server could not make longer (the disk full, or a file-size limit reached)
    // is told as a full disk, whatever class the server gave the error.
    const QByteArray function = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SOURCE_FUNCTION)) : QByteArray();
    if (function == "mdextend" || function == "mdzeroextend" || function == "FileFallocate")
        throw ServerFault(Reason::Full, msg);
    if (state == "42P01")
        if (const QString schema = schemaWithoutRight(conn); !schema.isEmpty())
            throw ServerFault(Reason::NoRight, msg, {QString::fromUtf8(PQuser(conn)), QStringLiteral("schema"), schema, {}});
    const StateMeaning* meaning = state.isEmpty() ? nullptr : meaningOf(state);
    if (meaning && meaning->reason)
        throw ServerFault(*meaning->reason, msg, *meaning->reason == Reason::NoRight ? rightOf(conn, said) : ServerFault::Detail());
    throw DatabaseError(state.isEmpty() ? SQLITE_IOERR : meaning ? meaning->code : SQLITE_ERROR, msg);
}

// A stable number per schema (FNV-1a): the stations must agree on it.
qint32 schemaLockKey(const QString& schema)
{
    quint32 h = 2166136261u;
    for (const char b : schema.toUtf8())
        h = (h ^ quint8(b)) * 16777619u;
    return qint32(h);
}

namespace {

// How long the server may stay silent, beyond the busy timeout, before a statement gives up.
std::atomic<int> g_replyMargin{20000};

// The server stopped answering: the connection is dropped at once, so the server rolls back what
// it held as soon as it notices, and the next statement outside a transaction connects again.
[[noreturn]] void stalled(ServerConnection& c)
{
    const int waited = c.busyTimeoutMs + g_replyMargin.load();
    PQfinish(c.conn);
    c.conn = nullptr;
    c.prepared.clear();
    c.deferred.clear();
    throw ServerFault(ServerFault::Reason::Stalled, QStringLiteral("no reply from the server within %1 ms").arg(waited));
}

// How often a wait for a write lock that is shown is told again.
constexpr int ObserveEveryMs = 50;

// Waits until the reply can be read without blocking, or until the server was silent too long.
void awaitReply(ServerConnection& c)
{
    QDeadlineTimer deadline(c.busyTimeoutMs + g_replyMargin.load());
    while (c.conn && PQisBusy(c.conn)) {
        int slice = int(deadline.remainingTime());
        if (c.claim) {
            c.claim->observe();
            slice = std::min(slice, ObserveEveryMs);
        }
        // What could not be sent yet (the connection does not block) goes as the socket takes it.
        const bool unsent = PQflush(c.conn) == 1;
        pollfd p{PQsocket(c.conn), short(unsent ? POLLIN | POLLOUT : POLLIN), 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && !deadline.hasExpired())
            continue;
        if (ready == 0)
            stalled(c);
        // A broken connection: PQgetResult reports it.
        if (ready < 0 || !PQconsumeInput(c.conn))
            return;
        deadline.setRemainingTime(c.busyTimeoutMs + g_replyMargin.load());
    }
}

} // namespace

PGresult* nextResult(ServerConnection& c)
{
    awaitReply(c);
    return c.conn ? PQgetResult(c.conn) : nullptr;
}

bool succeeded(const PGresult* res)
{
    const ExecStatusType s = PQresultStatus(res);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
}

// The reply to what was just sent, waited for under the deadline: the first failed result, else
// the last. Null when nothing could be sent (raise then reads the connection's error).
Result reply(ServerConnection& c, int sent)
{
    Result kept(nullptr, &PQclear);
    if (!sent)
        return kept;
    while (PGresult* next = nextResult(c)) {
        Result res(next, &PQclear);
        if (!kept || succeeded(kept.get()))
            kept = std::move(res);
    }
    return kept;
}

Result exec(ServerConnection& c, const char* sql)
{
    settleAhead(c);
    return reply(c, c.conn ? PQsendQuery(c.conn, sql) : 0);
}

// A statement of the layer's own, with text parameters.
Result plain(ServerConnection& c, const char* sql, const QList<QByteArray>& params)
{
    settleAhead(c);
    std::vector<const char*> values;
    for (const QByteArray& p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    Result res = reply(c, c.conn ? PQsendQueryParams(c.conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) : 0);
    if (!res || !succeeded(res.get()))
        raise(c.conn, res.get(), QString::fromUtf8(sql));
    return res;
}

namespace {

void dropNotice(void*, const char*) {}

} // namespace

void simple(ServerConnection& c, const char* sql)
{
    Result res = exec(c, sql);
    if (!res || !succeeded(res.get()))
        raise(c.conn, res.get(), QString::fromUtf8(sql));
}

QString DisplayAddress(const QString& address)
{
    QUrl url(address);
    QUrlQuery query(url);
    if (!url.isValid() || (url.password().isEmpty() && !query.hasQueryItem(QStringLiteral("password"))))
        return address;
    url.setPassword(QString());
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString();
}

namespace {

// How the client library refused the server's certificate, as far as its words tell: for the
// user's sentence, which says what to put right.
ServerFault::Detail certificateRefusal(PGconn* conn, const QString& why)
{
    ServerFault::Detail detail;
    static const QRegularExpression otherHost(
        QStringLiteral("server certificate for \"([^\"]*)\"(?: \\(and \\d+ other names?\\))? does not match host name \"([^\"]*)\""));
    static const QRegularExpression authority(
        QStringLiteral("(?:root certificate file \"([^\"]*)\" does not exist|could not read root certificate file \"([^\"]*)\")"));
    if (const QRegularExpressionMatch m = otherHost.match(why); m.hasMatch()) {
        detail.kind = QStringLiteral("host");
        detail.name = m.captured(1);
        detail.other = m.captured(2);
    } else if (const QRegularExpressionMatch a = authority.match(why); a.hasMatch()) {
        detail.kind = QStringLiteral("authority");
        detail.name = a.captured(1).isEmpty() ? a.captured(2) : a.captured(1);
    } else if (why.contains(QLatin1String("certificate verify failed"))) {
        detail.kind = QStringLiteral("signature");
        if (PQconninfoOption* options = conn ? PQconninfo(conn) : nullptr) {
            for (PQconninfoOption* o = options; o->keyword; ++o)
                if (qstrcmp(o->keyword, "sslrootcert") == 0 && o->val)
                    detail.name = QString::fromUtf8(o->val);
            PQconninfoFree(options);
        }
    } else if (why.contains(QLatin1String("does not support SSL"))) {
        detail.kind = QStringLiteral("plain");
    }
    return detail;
}

// Why the client library had no password to give where the server asked for one: its password file
// (`name`) is not there ("missing"), is open to others, which the library takes as a reason to
// ignore it ("open"), or holds no line for this server, database and user ("unlisted").
ServerFault::Detail passwordFileRefusal(PGconn* conn)
{
    ServerFault::Detail detail;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, "passfile") == 0 && o->val)
                detail.name = QString::fromLocal8Bit(o->val);
        PQconninfoFree(options);
    }
    if (detail.name.isEmpty())
        return detail;
    struct stat st;
    if (::stat(QFile::encodeName(detail.name).constData(), &st) != 0)
        detail.kind = QStringLiteral("missing");
    else if (S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)))
        detail.kind = QStringLiteral("open");
    else
        detail.kind = QStringLiteral("unlisted");
    return detail;
}

// What a refused connection means for the user. The server's SQLSTATE is in the message, as the
// connection was made with verbose errors.
ServerFault refusal(PGconn* conn, const QString& shown)
{
    const QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
    const QString message = why + QStringLiteral(": ") + shown;
    static const QRegularExpression statePattern(QStringLiteral("\\b(?:FATAL|ERROR):\\s+([0-9A-Z]{5}):"));
    const QString state = statePattern.match(why).captured(1);
    if (conn && PQconnectionNeedsPassword(conn))
        return ServerFault(ServerFault::Reason::Login, message, passwordFileRefusal(conn));
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return ServerFault(ServerFault::Reason::Login, message);
    if (state == QLatin1String("3D000"))
        return ServerFault(ServerFault::Reason::NoDatabase, message);
    // The server's refusals of a login it knows: told as they are told for a statement.
    if (const StateMeaning* meaning = state.isEmpty() ? nullptr : meaningOf(state.toLatin1()); meaning && meaning->reason)
        return ServerFault(*meaning->reason, message, *meaning->reason == Reason::NoRight ? rightOf(conn, why) : ServerFault::Detail());
    // The client library's own words: a certificate not of the office's authority or of another
    // host, or a server without TLS where the office names its authority.
    if (why.contains(QLatin1String("certificate")) || why.contains(QLatin1String("does not support SSL")))
        return ServerFault(Reason::Untrusted, message, certificateRefusal(conn, why));
    return ServerFault(ServerFault::Reason::Unreachable, message);
}

// What each session asks of the server, so that a station that stops answering holds no lock
// the others wait for: a transaction left silent for 5 s is ended (a station's statements follow
// each other within milliseconds; what pauses longer says so, see OfficeCopy and
// Database::StillAtWork), and a client whose network went, found by probes after 5 s of silence
// or by data it stopped acknowledging for 8 s, is dropped, before a waiting station's 10 s run
// out. The address's own options come after these, so an address can change any of them.
constexpr char SessionOptions[] = "-c idle_in_transaction_session_timeout=5000 -c tcp_keepalives_idle=5 "
                                  "-c tcp_keepalives_interval=1 -c tcp_keepalives_count=3 -c tcp_user_timeout=8000";

// Connects under the address's connect_timeout (ours when it sets none), the whole attempt, not
// each step of it: a server behind a stalled network is told as unreachable, not waited on.
PGconn* connectTo(const QByteArray& address)
{
    // The client library is opened here, at the first connection: a station without it is told so
    // before anything calls into it.
    if (const QString missing = server::LibraryFault(); !missing.isEmpty())
        throw ServerFault(ServerFault::Reason::Unreachable, missing);
    // An address that names the office's certificate authority is checked against it, the server's
    // certificate and its host name both, whatever mode the address names: a weaker one beside the
    // authority would connect to any server and still be shown as checked.
    bool authority = false;
    QByteArray sessionOptions = SessionOptions;
    QByteArray ownOptions = qgetenv("PGOPTIONS");
    if (PQconninfoOption* named = PQconninfoParse(address.constData(), nullptr)) {
        for (PQconninfoOption* o = named; o->keyword; ++o) {
            if (qstrcmp(o->keyword, "sslrootcert") == 0 && o->val && *o->val)
                authority = true;
            if (qstrcmp(o->keyword, "options") == 0 && o->val)
                ownOptions = o->val;
        }
        PQconninfoFree(named);
    }
    if (!ownOptions.trimmed().isEmpty())
        sessionOptions += ' ' + ownOptions;
    // The address may set the first ones itself. Keepalives find a peer that went away while the
    // station waits on it; the TCP user timeout, data the network stopped carrying. Those after
    // the address replace its own.
    std::vector<const char*> keys{"connect_timeout", "application_name", "keepalives", "keepalives_idle", "keepalives_interval",
                                  "keepalives_count", "tcp_user_timeout", "dbname", "client_encoding", "options"};
    std::vector<const char*> values{"10", "Orvalis", "1", "15", "5", "3", "30000", address.constData(), "UTF8", sessionOptions.constData()};
    if (authority) {
        keys.push_back("sslmode");
        values.push_back("verify-full");
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 1);
    const QString shown = DisplayAddress(QString::fromUtf8(address));
    if (!conn || PQstatus(conn) == CONNECTION_BAD) {
        const ServerFault fault = refusal(conn, shown);
        PQfinish(conn);
        throw fault;
    }
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    int seconds = 10;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, "connect_timeout") == 0 && o->val)
                seconds = QByteArray(o->val).toInt();
        PQconninfoFree(options);
    }
    QDeadlineTimer deadline = seconds > 0 ? QDeadlineTimer(qMax(seconds, 2) * 1000) : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
        pollfd p{PQsocket(conn), short(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&p, 1, deadline.isForever() ? -1 : int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            PQfinish(conn);
            throw ServerFault(ServerFault::Reason::Unreachable,
                              QStringLiteral("no answer within %1 s: ").arg(qMax(seconds, 2)) + shown);
        }
        step = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const ServerFault fault = refusal(conn, shown);
        PQfinish(conn);
        throw fault;
    }
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    PQsetNoticeProcessor(conn, dropNotice, nullptr);
    return conn;
}

void setUp(ServerConnection& c)
{
    // Unqualified names find the office's tables and then the user's, as on the attached files.
    simple(c, "SET search_path TO main, \"user\"");
    SetBusyTimeout(c, c.busyTimeoutMs);
}

} // namespace

std::shared_ptr<ServerConnection> Connect(const QString& address, int busyTimeoutMs)
{
    auto c = std::make_shared<ServerConnection>();
    c->address = address.toUtf8();
    c->busyTimeoutMs = busyTimeoutMs;
    c->conn = connectTo(c->address);
    setUp(*c);
    return c;
}

bool Stands(const ServerConnection& c)
{
    return c.conn && PQstatus(c.conn) == CONNECTION_OK;
}

bool Revive(ServerConnection& c)
{
    if (Stands(c))
        return false;
    Drop(c);
    c.conn = connectTo(c.address);
    setUp(c);
    return true;
}

void Drop(ServerConnection& c)
{
    PQfinish(c.conn);
    c.conn = nullptr;
    c.prepared.clear();
    c.deferred.clear();
    c.sentAhead = 0;
    c.deferredFailure = nullptr;
}

void SetReplyMargin(int ms)
{
    g_replyMargin = qMax(ms, 0);
}
namespace {

// A second connection with the parameters `like` was made with, its password among them, so no address
// is kept anywhere; `connectTimeout` replaces its own when given.
PGconn* connectLike(const PGconn* like, const char* connectTimeout)
{
    PQconninfoOption* options = PQconninfo(const_cast<PGconn*>(like));
    if (!options)
        throw DatabaseError(SQLITE_NOMEM, QStringLiteral("out of memory"));
    std::vector<const char*> keys, values;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const bool timeout = connectTimeout && qstrcmp(o->keyword, "connect_timeout") == 0;
        if (timeout || (o->val && *o->val)) {
            keys.push_back(o->keyword);
            values.push_back(timeout ? connectTimeout : o->val);
        }
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    PQconninfoFree(options);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
        PQfinish(conn);
        throw DatabaseError(SQLITE_CANTOPEN, why);
    }
    PQsetNoticeProcessor(conn, dropNotice, nullptr);
    return conn;
}

// The station that holds the schema's lock c waits for, asked on a connection of its own, as c
// is busy waiting: null when c waits for no such lock (its statement is slow once it has the
// lock), empty when the holder did not name itself or could not be asked.
std::optional<QString> lockHolder(const ServerConnection& c)
{
    const SideConnection side = sideConnection(c.conn);
    if (!side)
        return QString();
    Result limit(PQexec(side.get(), "SET statement_timeout = 2000"), &PQclear);
    const QByteArray pid = QByteArray::number(PQbackendPID(c.conn));
    const char* values[] = {pid.constData()};
    Result res(PQexecParams(side.get(),
                            "SELECT h.pid IS NOT NULL, a.application_name FROM pg_locks w "
                            "LEFT JOIN pg_locks h ON h.locktype = 'advisory' AND h.granted AND h.pid <> w.pid "
                            "AND h.database = w.database AND h.classid = w.classid AND h.objid = w.objid "
                            "AND h.objsubid = w.objsubid "
                            "LEFT JOIN pg_stat_activity a ON a.pid = h.pid "
                            "WHERE w.pid = $1 AND w.locktype = 'advisory' AND NOT w.granted AND w.classid = 1330795073 "
                            "LIMIT 1",
                            1, nullptr, values, nullptr, nullptr, 0),
               &PQclear);
    if (!res || PQresultStatus(res.get()) != PGRES_TUPLES_OK)
        return QString();
    if (PQntuples(res.get()) == 0)
        return std::nullopt;
    // A station names itself "program/station/user/process" when it opens the office.
    const QStringList parts = QString::fromUtf8(PQgetvalue(res.get(), 0, 1)).split(QLatin1Char('/'));
    if (parts.size() != 4)
        return QString();
    return WriterStationName(parts.at(1), parts.at(2));
}

} // namespace

LockClaim::LockClaim(ServerConnection& c) : m_c(c), m_outer(c.claim)
{
    m_since.start();
    c.claim = this;
}

LockClaim::~LockClaim()
{
    m_c.claim = m_outer;
    if (!m_told)
        return;
    if (const auto fn = WriterWaitObserver())
        fn(QString(), -1);
}

void LockClaim::observe()
{
    if (m_givenUp || !m_waitsForLock || !m_c.conn)
        return;
    int afterMs = 0;
    const auto fn = WriterWaitObserver(&afterMs);
    const qint64 waited = m_since.elapsed();
    if (!fn || waited < afterMs)
        return;
    if (!m_asked) {
        m_asked = true;
        const std::optional<QString> holder = lockHolder(m_c);
        m_waitsForLock = holder.has_value();
        if (!m_waitsForLock)
            return;
        m_holder = *holder;
    }
    m_told = true;
    if (fn(m_holder, int(waited)))
        return;
    m_givenUp = true;
    // The server ends the statement with an error, which the caller reads and rolls back as it
    // would a lock that timed out. A cancel that could not be sent leaves the wait to its timeout.
    if (PGcancel* cancel = PQgetCancel(m_c.conn)) {
        char why[256];
        PQcancel(cancel, why, sizeof why);
        PQfreeCancel(cancel);
    }
}

void LockClaim::rethrow(const DatabaseError& e)
{
    if (m_givenUp && e.code() == SQLITE_INTERRUPT)
        throw DatabaseError(SQLITE_BUSY, QStringLiteral("the wait for another station's write lock was given up"));
    throw;
}

pg_conn* Listen(const ServerConnection& c, const QString& channel)
{
    PGconn* conn = connectLike(c.conn);
    const QByteArray name = channel.toUtf8();
    char* quoted = PQescapeIdentifier(conn, name.constData(), size_t(name.size()));
    Result res(PQexec(conn, (QByteArray("LISTEN ") + quoted).constData()), &PQclear);
    PQfreemem(quoted);
    if (!res || !succeeded(res.get())) {
        try {
            raise(conn, res.get(), QStringLiteral("LISTEN"));
        } catch (...) {
            PQfinish(conn);
            throw;
        }
    }
    // Notices are read from the socket as it becomes readable, never by a blocking call.
    PQsetnonblocking(conn, 1);
    return conn;
}

void SetBusyTimeout(ServerConnection& c, int ms)
{
    c.busyTimeoutMs = ms;
    plain(c, "SELECT set_config('lock_timeout', $1, false)", {QByteArray::number(qMax(ms, 1)) + "ms"});
}

void LockSchema(ServerConnection& c, const QString& schema)
{
    LockClaim claim(c);
    try {
        // Prepared as a statement is: each transaction of a receive takes it.
        runPrepared(c, "SELECT pg_advisory_xact_lock(1330795073, $1)", {schemaLockKey(schema)}, false);
    } catch (const DatabaseError& e) {
        claim.rethrow(e);
    }
}

} // namespace server
