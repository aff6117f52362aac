// A statement and the layer's own commands around it (a savepoint, or a transaction and its lock)
// sent in one round trip.
#include "platform/engines/ServerWire.h"
#include <sqlite3.h>
#include <algorithm>

namespace server {

namespace {

// Reads back the replies to a pipeline of n commands and its end, in order: each command's first
// failure, else its result. Leaves pipeline mode; a broken connection is raised as lost.
std::vector<Result> readPipeline(ServerConnection& c, int n)
{
    std::vector<Result> replies;
    for (int k = 0; k < n; ++k) {
        Result kept(nullptr, &PQclear);
        while (PGresult* next = nextResult(c)) {
            Result res(next, &PQclear);
            if (!kept || succeeded(kept.get()))
                kept = std::move(res);
        }
        if (!c.conn || PQstatus(c.conn) != CONNECTION_OK)
            raise(c.conn, kept.get());
        replies.push_back(std::move(kept));
    }
    Result end(nextResult(c), &PQclear);
    if (!c.conn || PQstatus(c.conn) != CONNECTION_OK || !end || PQresultStatus(end.get()) != PGRES_PIPELINE_SYNC)
        raise(c.conn, end.get(), QStringLiteral("pipeline"));
    if (!PQexitPipelineMode(c.conn))
        raise(c.conn, nullptr, QStringLiteral("pipeline"));
    return replies;
}

} // namespace

namespace {

// A deferred write's values to its statement prepared under name (a command of the layer's own
// has none).
bool sendDeferred(PGconn* conn, const Deferred& d, const QByteArray& name)
{
    std::vector<const char*> values;
    values.reserve(d.values.size());
    for (const std::optional<QByteArray>& v : d.values)
        values.push_back(v ? v->constData() : nullptr);
    return PQsendQueryPrepared(conn, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
}

bool sendDeferred(PGconn* conn, const Deferred& d)
{
    return sendDeferred(conn, d, d.name);
}

// The layer's own commands (a savepoint and its release, a transaction and its lock), prepared once
// per connection as the statements are: a receive wraps each of its thousands of statements in a
// savepoint, which the server would otherwise parse again each time. A command not prepared yet is
// prepared in the pipeline that first sends it, and known prepared once that prepare's reply came.
class Commands
{
public:
    explicit Commands(ServerConnection& c) : m_c(c) {}
    // Queues the command (or the deferred write d, with its values); send queues one message and
    // tells what it answers.
    template<typename Queue>
    void send(const QByteArray& text, const Queue& queue, const Deferred* d = nullptr)
    {
        QByteArray name = m_c.prepared.value(text);
        if (name.isEmpty())
            name = m_preparing.value(text);
        if (name.isEmpty()) {
            name = "orvalis_" + QByteArray::number(++m_c.nextName);
            m_replies.push_back({queue(PQsendPrepare(m_c.conn, name.constData(), text.constData(), 0, nullptr), text), text});
            m_preparing.insert(text, name);
        }
        queue(d ? sendDeferred(m_c.conn, *d, name) : PQsendQueryPrepared(m_c.conn, name.constData(), 0, nullptr, nullptr, nullptr, 0),
              text);
    }
    // The pipeline's replies read: each prepare that succeeded is kept.
    void settle(const std::vector<Result>& replies)
    {
        for (const auto& [at, text] : m_replies)
            if (at < replies.size() && replies.at(at) && succeeded(replies.at(at).get()))
                m_c.prepared.insert(text, m_preparing.value(text));
        m_replies.clear();
        m_preparing.clear();
    }

private:
    ServerConnection& m_c;
    QHash<QByteArray, QByteArray> m_preparing;
    std::vector<std::pair<size_t, QByteArray>> m_replies;   // the prepare's reply, the command
};

} // namespace

// Runs a translated statement wrapped in the layer's own commands, all in one round trip: a
// statement inside a transaction costs what it costs alone. Sent as runPrepared sends it (unprepared
// the first time, prepared with it from the second); a statement refused for its plan or its
// parameters' types is undone and sent once more, as the server did nothing of it. What was
// deferred goes first, in the same round trip; when one of those fails, nothing after it was done,
// and its failure stands for the transaction's until a rollback past it.
Result runWrapped(ServerConnection& c, const QByteArray& text, const QVariantList& params, const Wrapping& wrap)
{
    constexpr qsizetype MaxPrepared = 500;
    const BoundValues bound(params);
    const int count = int(bound.values.size());
    const bool statement = !text.isNull();
    // Sent once: a statement sent again goes without it. The first of them may have gone ahead.
    std::vector<Deferred> deferred = std::exchange(c.deferred, {});
    const size_t sentAhead = std::exchange(c.sentAhead, 0);
    c.failedDeferred = -1;
    for (int attempt = 0;; ++attempt) {
        const bool typed = statement && c.needsTypes.contains(text);
        const QByteArray key = typed ? '\x01' + text : text;
        QByteArray name = statement ? c.prepared.value(key) : QByteArray();
        bool preparing = false;
        if (!statement || (name.isEmpty() && PlannedEachRun(text))) {
        } else if (name.isEmpty() && !c.seen.contains(key)) {
            if (c.seen.size() >= 5000)
                c.seen.clear();
            c.seen.insert(key);
        } else if (name.isEmpty() && (c.prepared.size() < MaxPrepared || deferred.empty())) {
            // (The deferred commands name prepared statements: with them waiting, one more goes
            // unprepared rather than have them all forgotten.)
            if (c.prepared.size() >= MaxPrepared) {
                Result gone = exec(c, "DEALLOCATE ALL");
                c.prepared.clear();
            }
            name = "orvalis_" + QByteArray::number(++c.nextName);
            preparing = true;
        }
        const std::vector<Oid> types = typed ? typesOf(params) : std::vector<Oid>();
        // A failure before the deferred commands' replies are read leaves them undone or unknown.
        bool settled = deferred.empty();
        try {
            if (!c.conn || !PQenterPipelineMode(c.conn))
                raise(c.conn, nullptr, QString::fromUtf8(text));
            QList<QByteArray> queued;   // what each reply answers
            Commands commands(c);
            // Where the reply to what it queued stands.
            const auto queue = [&](bool sent, const QByteArray& what) -> size_t {
                if (sent) {
                    queued << what;
                    return size_t(queued.size() - 1);
                }
                // Only a broken connection or a full memory refuses to queue: what went is read back first.
                if (PQstatus(c.conn) == CONNECTION_OK && PQpipelineSync(c.conn))
                    commands.settle(readPipeline(c, int(queued.size())));
                raise(c.conn, nullptr, QString::fromUtf8(what));
            };
            // What each deferred command's reply stands at: a command's prepare comes before it.
            std::vector<size_t> deferredAt;
            for (size_t i = 0; i < deferred.size(); ++i) {
                const Deferred& d = deferred.at(i);
                if (attempt == 0 && i < sentAhead)
                    queued << d.text;   // on its way already: its reply comes first
                else if (d.name.isEmpty())
                    commands.send(d.text, queue, &d);
                else
                    queue(sendDeferred(c.conn, d), d.text);
                deferredAt.push_back(size_t(queued.size() - 1));
            }
            for (const QByteArray& command : wrap.before)
                commands.send(command, queue);
            if (preparing)
                queue(PQsendPrepare(c.conn, name.constData(), text.constData(), count, typed ? types.data() : nullptr), text);
            const int statementAt = int(queued.size());
            if (statement)
                queue(name.isEmpty() ? PQsendQueryParams(c.conn, text.constData(), count, typed ? types.data() : nullptr,
                                                         bound.values.data(), nullptr, nullptr, 0)
                                     : PQsendQueryPrepared(c.conn, name.constData(), count, bound.values.data(), nullptr, nullptr, 0),
                      text);
            for (const QByteArray& command : wrap.after)
                commands.send(command, queue);
            if (!PQpipelineSync(c.conn))
                raise(c.conn, nullptr, QString::fromUtf8(text));
            std::vector<Result> replies = readPipeline(c, int(queued.size()));
            commands.settle(replies);
            for (size_t i = 0; i < deferred.size(); ++i) {
                const PGresult* r = replies.at(deferredAt.at(i)).get();
                if (!r || !succeeded(r)) {
                    c.failedDeferred = qsizetype(i);
                    // An earlier item of a batch failed: not the running item's own failure.
                    const qint64 item = deferred.at(i).item;
                    if (item != 0 && item != c.batchItem) {
                        try {
                            raise(c.conn, r, deferred.at(i).shown);
                        } catch (const DatabaseError& e) {
                            throw EarlierItemFailed{item, e};
                        }
                    }
                    raise(c.conn, r, deferred.at(i).shown);
                }
                // An INSERT's keys, as the statement's own would be read (its new row's id, then
                // its hidden key).
                if (deferred.at(i).reportsKeys && PQntuples(r) > 0 && PQnfields(r) > 0) {
                    c.lastInsertId = valueOf(r, PQntuples(r) - 1, 0).toLongLong();
                    c.lastInsertRowid = valueOf(r, PQntuples(r) - 1, deferred.at(i).rowidColumn).toLongLong();
                }
            }
            settled = true;
            deferred.clear();
            if (!statement)
                return Result(nullptr, &PQclear);
            // A statement prepared stays prepared, whatever became of the transaction around it.
            if (preparing && replies.at(size_t(statementAt - 1)) && succeeded(replies.at(size_t(statementAt - 1)).get()))
                c.prepared.insert(key, name);
            const auto failed = std::find_if(replies.begin(), replies.end(),
                                             [](const Result& r) { return !r || !succeeded(r.get()); });
            if (failed == replies.end())
                return std::move(replies.at(size_t(statementAt)));
            // The statement's own fault is the one to report, not the undo's.
            if (wrap.undo)
                Result undo = exec(c, wrap.undo);
            const int at = int(failed - replies.begin());
            const QByteArray state(*failed ? PQresultErrorField(failed->get(), PG_DIAG_SQLSTATE) : nullptr);
            if (attempt < 2 && (at == statementAt || (preparing && at == statementAt - 1))) {
                // A parameter whose type the statement does not tell: once more, with the values' types.
                if (!typed && state == "42P18") {
                    c.needsTypes.insert(text);
                    continue;
                }
                // A table changed since the statement was prepared: its plan gives other columns now.
                if (state == "0A000" && !preparing && !name.isEmpty()) {
                    c.prepared.remove(key);
                    Result gone = exec(c, ("DEALLOCATE " + name).constData());
                    continue;
                }
            }
            raise(c.conn, failed->get(), QString::fromUtf8(queued.at(at)));
        } catch (...) {
            if (!settled)
                c.deferredFailure = std::current_exception();
            throw;
        }
    }
}

void settleAhead(ServerConnection& c)
{
    if (c.sentAhead > 0)
        runWrapped(c, QByteArray(), {}, Wrapping{});
}

namespace {

void sendUnsent(ServerConnection& c)
{
    if (!c.conn || c.deferredFailure || c.deferred.size() == c.sentAhead)
        return;
    if (!PQenterPipelineMode(c.conn))
        return;
    for (; c.sentAhead < c.deferred.size(); ++c.sentAhead) {
        const Deferred& d = c.deferred.at(c.sentAhead);
        // A command of the layer's own not prepared yet goes unprepared (one reply, as a prepared
        // one's): a pipeline that waits prepares it (Commands). Rows joined into a text not
        // prepared yet wait for that pipeline: unprepared, the server would plan them each time.
        // A send refused (a broken connection) is found by the next statement, which sends the rest.
        const QByteArray own = d.name.isEmpty() ? c.prepared.value(d.text) : QByteArray();
        if (d.name.isEmpty() && own.isEmpty() && !d.values.empty())
            break;
        if (!(!d.name.isEmpty()   ? sendDeferred(c.conn, d)
              : own.isEmpty()     ? PQsendQueryParams(c.conn, d.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                                  : sendDeferred(c.conn, d, own)))
            break;
    }
    if (c.sentAhead == 0) {
        PQexitPipelineMode(c.conn);
        return;
    }
    // What does not fit the socket now goes as the connection is next used.
    PQflush(c.conn);
}

} // namespace

void SendAhead(ServerConnection& c)
{
    // Some three records' commands a send: fewer would cost a system call each for little. Rows
    // joined into one INSERT count each.
    constexpr int Run = 32;
    int unsent = 0;
    for (size_t i = c.sentAhead; i < c.deferred.size() && unsent < Run; ++i)
        unsent += c.deferred.at(i).rows;
    if (unsent >= Run)
        sendUnsent(c);
}

void SendLargeAhead(ServerConnection& c)
{
    // Many rows' worth: worth a send of its own.
    constexpr qsizetype Large = 16384;
    if (!c.deferred.empty() && c.deferred.back().bytes >= Large)
        sendUnsent(c);
}

bool SettleAheadForRollback(ServerConnection& c, qsizetype upTo)
{
    c.deferred.resize(c.sentAhead);
    try {
        runWrapped(c, QByteArray(), {}, Wrapping{});
    } catch (...) {
        // Not a command's failure (a lost connection): the rollback finds it too.
        if (c.failedDeferred < 0)
            throw;
        // (runWrapped kept it as the transaction's failure.)
        if (c.failedDeferred <= upTo)
            return true;
        c.deferredFailure = nullptr;   // the rollback takes it back
    }
    return false;
}

} // namespace server
