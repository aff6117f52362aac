#include "platform/ServerEngine.h"
#include "platform/Database.h"
#include "platform/ServerFault.h"
#include "platform/StatementText.h"
#include "platform/StoredValue.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <QSet>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <poll.h>

// What the server's types are numbered in its catalogue (pg_type.oid); stable across versions.
namespace {
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25, OidOid = 26,
              Float4Oid = 700, Float8Oid = 701, NumericOid = 1700;
}

struct ServerConnection
{
    PGconn* conn = nullptr;
    // What it was opened with: a station connects again after the server restarted.
    QByteArray address;
    int busyTimeoutMs = 10000;
    qint64 lastInsertId = 0;
    // Statements prepared on the server, by their translated text (and whether their parameters
    // were given types): a save or a replay runs the same few statements thousands of times.
    QHash<QByteArray, QByteArray> prepared;
    int nextName = 0;
    // Statements run once so far, unprepared: most of a session's statements run only once, and
    // preparing one costs a round trip of its own.
    QSet<QByteArray> seen;
    // Statements whose parameters the server can not type from the statement alone.
    QSet<QByteArray> needsTypes;
    qint64 lastInsertRowid = 0;
    // table as an INSERT names it -> what its RETURNING gives: the counted key (the id reported),
    // then the hidden row key a dynaset finds the new row by
    QHash<QByteArray, QByteArrayList> insertKeys;
    QHash<Oid, QString> tableNames;       // a result column's table -> "schema"."table"
    // a result column's table -> its columns by number: the server's name, and the name as the
    // files spell it where that differs in case
    QHash<Oid, QList<QPair<QString, QString>>> columnNames;
    void forgetSchema()
    {
        insertKeys.clear();
        tableNames.clear();
        columnNames.clear();
    }
    ~ServerConnection()
    {
        if (conn)
            PQfinish(conn);
    }
};

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

QString quoteId(const QString& id)
{
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The error codes of the files' engine, which the program's messages and busy retries read: the
// server's SQLSTATE classes mapped to the nearest.
int codeOf(const QByteArray& state)
{
    if (state == "55P03" || state == "40P01" || state == "40001")
        return SQLITE_BUSY;
    if (state.startsWith("23"))
        return SQLITE_CONSTRAINT;
    if (state == "53100")
        return SQLITE_FULL;
    if (state == "42501" || state == "25006")
        return SQLITE_READONLY;
    if (state == "57014")
        return SQLITE_INTERRUPT;
    // A table's or an index's page the server found damaged: a backup is the way out, as on the files.
    if (state == "XX001" || state == "XX002")
        return SQLITE_CORRUPT;
    if (state.startsWith("08") || state.startsWith("57P") || state.startsWith("53") || state.startsWith("58"))
        return SQLITE_IOERR;
    return SQLITE_ERROR;
}

[[noreturn]] void raise(PGconn* conn, const PGresult* res, const QString& context = {})
{
    QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    QString msg = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (state.isEmpty() && PQstatus(conn) != CONNECTION_OK)
        state = "08006";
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
        throw DatabaseError(SQLITE_FULL, msg);
    throw DatabaseError(state.isEmpty() ? SQLITE_IOERR : codeOf(state), msg);
}

// A stable number per schema (FNV-1a): the stations must agree on it.
qint32 schemaLockKey(const QString& schema)
{
    quint32 h = 2166136261u;
    for (const char b : schema.toUtf8())
        h = (h ^ quint8(b)) * 16777619u;
    return qint32(h);
}

using statement::scan;
using statement::Token;

// The names a statement gives its result columns as it writes them, by their lower-case form:
// those after AS, and every word with a capital.
struct Spellings
{
    QHash<QString, QString> aliases;
    QHash<QString, QString> words;
    explicit Spellings(const QString& sql)
    {
        bool afterAs = false;
        scan(sql.toUtf8(), [&](Token kind, QByteArrayView token) {
            if (kind == Token::Blank || kind == Token::Comment)
                return;
            QString name;
            if (kind == Token::Word)
                name = QString::fromUtf8(token);
            else if (kind == Token::Name && token.size() >= 2)
                name = QString::fromUtf8(token.sliced(1, token.size() - 2)).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            if (!name.isEmpty()) {
                const QString lower = name.toLower();
                if (afterAs && !aliases.contains(lower))
                    aliases.insert(lower, name);
                if (name != lower && !words.contains(lower))
                    words.insert(lower, name);
            }
            afterAs = kind == Token::Word && name.compare(QStringLiteral("AS"), Qt::CaseInsensitive) == 0;
        });
    }
};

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
    throw ServerFault(ServerFault::Reason::Stalled, QStringLiteral("no reply from the server within %1 ms").arg(waited));
}

// Waits until the reply can be read without blocking, or until the server was silent too long.
void awaitReply(ServerConnection& c)
{
    QDeadlineTimer deadline(c.busyTimeoutMs + g_replyMargin.load());
    while (c.conn && PQisBusy(c.conn)) {
        pollfd p{PQsocket(c.conn), POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            stalled(c);
        // A broken connection: PQgetResult reports it.
        if (ready < 0 || !PQconsumeInput(c.conn))
            return;
        deadline.setRemainingTime(c.busyTimeoutMs + g_replyMargin.load());
    }
}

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
    return reply(c, c.conn ? PQsendQuery(c.conn, sql) : 0);
}

// A statement of the layer's own, with text parameters.
Result plain(ServerConnection& c, const char* sql, const QList<QByteArray>& params = {})
{
    std::vector<const char*> values;
    for (const QByteArray& p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    Result res = reply(c, c.conn ? PQsendQueryParams(c.conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) : 0);
    if (!res || !succeeded(res.get()))
        raise(c.conn, res.get(), QString::fromUtf8(sql));
    return res;
}

void dropNotice(void*, const char*) {}

QByteArray textOf(const StoredValue& v)
{
    switch (v.kind) {
    case StoredValue::Kind::Integer:
        return QByteArray::number(v.integer);
    case StoredValue::Kind::Real:
        return QByteArray::number(v.real, 'g', QLocale::FloatingPointShortest);
    case StoredValue::Kind::Bytes:
        return QByteArrayLiteral("\\x") + v.bytes.toHex();
    default:
        return v.bytes;
    }
}

// The type a parameter is given when the server can not tell it from the statement (`? IS NULL`).
Oid typeOf(const StoredValue& v)
{
    switch (v.kind) {
    case StoredValue::Kind::Integer:
        return Int8Oid;
    case StoredValue::Kind::Real:
        return Float8Oid;
    case StoredValue::Kind::Bytes:
        return ByteaOid;
    default:
        return TextOid;
    }
}

QVariant valueOf(const PGresult* res, int row, int col)
{
    if (PQgetisnull(res, row, col))
        return QVariant();
    const char* p = PQgetvalue(res, row, col);
    const int n = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
    case BoolOid:
        return QVariant(qlonglong(p[0] == 't' ? 1 : 0));
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return QVariant(qlonglong(QByteArray::fromRawData(p, n).toLongLong()));
    case Float4Oid:
    case Float8Oid:
        return QVariant(QByteArray::fromRawData(p, n).toDouble());
    case NumericOid: {
        // A sum of whole numbers is a whole number on the files too.
        const QByteArray text = QByteArray::fromRawData(p, n);
        bool whole = false;
        const qlonglong w = text.toLongLong(&whole);
        return whole ? QVariant(w) : QVariant(text.toDouble());
    }
    case ByteaOid: {
        size_t len = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
        QByteArray b(reinterpret_cast<const char*>(bytes), qsizetype(len));
        PQfreemem(bytes);
        return QVariant(b);
    }
    default:
        return QVariant(QString::fromUtf8(p, n));
    }
}

// What an INSERT into the table returns: the whole-number key the table counts, which it reports
// as its new row's id, and the hidden row key every table of the program has on a server (the
// same number where the table counts a key); the hidden key alone where it counts none.
QByteArrayList insertReturning(ServerConnection& c, const QByteArray& table)
{
    const auto found = c.insertKeys.constFind(table);
    if (found != c.insertKeys.constEnd())
        return *found;
    Result res = plain(c,
                       "SELECT (SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                       "AND a.attnum = i.indkey[0] WHERE i.indrelid = t.oid AND i.indisprimary AND i.indnatts = 1 "
                       "AND a.atttypid = 20), "
                       "(SELECT attname FROM pg_attribute WHERE attrelid = t.oid AND attname = 'rowid' AND NOT attisdropped) "
                       "FROM (SELECT to_regclass($1) AS oid) AS t",
                       {table});
    QByteArrayList keys;
    if (PQntuples(res.get()) == 1)
        for (int col : {0, 1})
            if (!PQgetisnull(res.get(), 0, col))
                keys << quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, col))).toUtf8();
    c.insertKeys.insert(table, keys);
    return keys;
}

QString tableName(ServerConnection& c, Oid table)
{
    const auto found = c.tableNames.constFind(table);
    if (found != c.tableNames.constEnd())
        return *found;
    Result res = plain(c, "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE c.oid = $1",
                       {QByteArray::number(table)});
    QString name;
    if (PQntuples(res.get()) == 1)
        name = quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, 0))) + QLatin1Char('.')
            + quoteId(QString::fromUtf8(PQgetvalue(res.get(), 0, 1)));
    c.tableNames.insert(table, name);
    return name;
}

// A table's columns by number, with the names the files give them: the server keeps the names in
// lower case and the spelling of the program's schema, where it has capitals, as the column's
// comment (which must spell the same name).
const QList<QPair<QString, QString>>& columnsOf(ServerConnection& c, Oid table, int column)
{
    auto found = c.columnNames.find(table);
    if (found != c.columnNames.end() && column < found->size())
        return *found;
    Result res = plain(c, "SELECT attnum, attname, col_description(attrelid, attnum) FROM pg_attribute "
                          "WHERE attrelid = $1 AND attnum > 0 ORDER BY attnum",
                       {QByteArray::number(table)});
    QList<QPair<QString, QString>> columns;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        const int number = QByteArray(PQgetvalue(res.get(), i, 0)).toInt();
        while (columns.size() < number)
            columns.append(QPair<QString, QString>());
        const QString name = QString::fromUtf8(PQgetvalue(res.get(), i, 1));
        const QString comment = QString::fromUtf8(PQgetvalue(res.get(), i, 2));
        columns.append(qMakePair(name, comment.compare(name, Qt::CaseInsensitive) == 0 ? comment : name));
    }
    return *c.columnNames.insert(table, columns);
}

// A statement to be run again: prepared before a change of its table, or refused for lack of its
// parameters' types while a transaction of the caller's waits.
struct Replan
{
};

std::vector<Oid> typesOf(const QVariantList& params)
{
    std::vector<Oid> types;
    for (const QVariant& v : params)
        types.push_back(typeOf(StoredValue::Of(v)));
    return types;
}

// A parameter whose type the statement does not tell: the statement is given the values' types
// from now on. A transaction the refusal ended is for the caller to undo first.
void needTypes(ServerConnection& c, const QByteArray& text)
{
    c.needsTypes.insert(text);
    if (PQtransactionStatus(c.conn) == PQTRANS_INERROR)
        throw Replan();
}

// The name of the statement prepared (once) for a translated text; typed: the parameters carry
// their types. key: what the cache keeps it under.
QByteArray preparedName(ServerConnection& c, const QByteArray& text, const QVariantList& params, bool& typed, QByteArray& key)
{
    constexpr qsizetype MaxPrepared = 500;
    typed = typed || c.needsTypes.contains(text);
    key = text;
    if (typed)
        key.prepend('\x01');
    QByteArray name = c.prepared.value(key);
    if (name.isEmpty()) {
        if (c.prepared.size() >= MaxPrepared) {
            Result gone = exec(c, "DEALLOCATE ALL");
            c.prepared.clear();
        }
        name = "orvalis_" + QByteArray::number(++c.nextName);
        const std::vector<Oid> types = typed ? typesOf(params) : std::vector<Oid>();
        Result prepared = reply(c, c.conn ? PQsendPrepare(c.conn, name.constData(), text.constData(), int(params.size()),
                                                          typed ? types.data() : nullptr)
                                          : 0);
        if (!prepared || !succeeded(prepared.get())) {
            const QByteArray state(prepared ? PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE) : nullptr);
            // A parameter whose type the statement does not tell: once more, with the values' types.
            if (!typed && state == "42P18") {
                needTypes(c, text);
                typed = true;
                return preparedName(c, text, params, typed, key);
            }
            raise(c.conn, prepared.get(), QString::fromUtf8(text));
        }
        c.prepared.insert(key, name);
    }
    return name;
}

struct BoundValues
{
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    explicit BoundValues(const QVariantList& params)
    {
        texts.reserve(size_t(params.size()));
        for (const QVariant& v : params) {
            texts.push_back(IsNull(v) ? QByteArray() : textOf(StoredValue::Of(v)));
            values.push_back(IsNull(v) ? nullptr : texts.back().constData());
        }
    }
};

// Runs a translated statement, prepared once.
Result runPrepared(ServerConnection& c, const QByteArray& text, const QVariantList& params, bool typed)
{
    const BoundValues bound(params);
    const auto& values = bound.values;
    typed = typed || c.needsTypes.contains(text);
    const QByteArray first = typed ? '\x01' + text : text;
    if (!c.prepared.contains(first) && !c.seen.contains(first)) {
        // Run unprepared the first time; prepared from the second.
        if (c.seen.size() >= 5000)
            c.seen.clear();
        c.seen.insert(first);
        const std::vector<Oid> types = typed ? typesOf(params) : std::vector<Oid>();
        Result res = reply(c, c.conn ? PQsendQueryParams(c.conn, text.constData(), int(values.size()),
                                                         typed ? types.data() : nullptr, values.data(), nullptr, nullptr, 0)
                                     : 0);
        if (!res || !succeeded(res.get())) {
            const QByteArray state(res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr);
            if (!typed && state == "42P18") {
                needTypes(c, text);
                return runPrepared(c, text, params, true);
            }
            raise(c.conn, res.get(), QString::fromUtf8(text));
        }
        return res;
    }
    QByteArray key;
    const QByteArray name = preparedName(c, text, params, typed, key);
    Result res = reply(c, c.conn ? PQsendQueryPrepared(c.conn, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0) : 0);
    if (!res || !succeeded(res.get())) {
        // A table changed since the statement was prepared: its plan gives other columns now.
        const QByteArray state(res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr);
        if (state == "0A000" && c.prepared.contains(key)) {
            c.prepared.remove(key);
            Result gone = exec(c, ("DEALLOCATE " + name).constData());
            throw Replan();
        }
        raise(c.conn, res.get(), QString::fromUtf8(text));
    }
    return res;
}

void simple(ServerConnection& c, const char* sql)
{
    Result res = exec(c, sql);
    if (!res || !succeeded(res.get()))
        raise(c.conn, res.get(), QString::fromUtf8(sql));
}

// The layer's own commands sent around a statement in the same round trip: before it (a savepoint,
// or a transaction and its lock) and after it (the release, the commit); undo, sent after a failure,
// leaves the connection as it was before them.
struct Wrapping
{
    QList<QByteArray> before, after;
    const char* undo = nullptr;
};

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

// Runs a translated statement wrapped in the layer's own commands, all in one round trip: a
// statement inside a transaction costs what it costs alone. Sent as runPrepared sends it (unprepared
// the first time, prepared with it from the second); a statement refused for its plan or its
// parameters' types is undone and sent once more, as the server did nothing of it.
Result runWrapped(ServerConnection& c, const QByteArray& text, const QVariantList& params, const Wrapping& wrap)
{
    constexpr qsizetype MaxPrepared = 500;
    const BoundValues bound(params);
    const int count = int(bound.values.size());
    for (int attempt = 0;; ++attempt) {
        const bool typed = c.needsTypes.contains(text);
        const QByteArray key = typed ? '\x01' + text : text;
        QByteArray name = c.prepared.value(key);
        bool preparing = false;
        if (name.isEmpty() && !c.seen.contains(key)) {
            if (c.seen.size() >= 5000)
                c.seen.clear();
            c.seen.insert(key);
        } else if (name.isEmpty()) {
            if (c.prepared.size() >= MaxPrepared) {
                Result gone = exec(c, "DEALLOCATE ALL");
                c.prepared.clear();
            }
            name = "orvalis_" + QByteArray::number(++c.nextName);
            preparing = true;
        }
        const std::vector<Oid> types = typed ? typesOf(params) : std::vector<Oid>();
        if (!c.conn || !PQenterPipelineMode(c.conn))
            raise(c.conn, nullptr, QString::fromUtf8(text));
        QList<QByteArray> queued;   // what each reply answers
        const auto queue = [&](bool sent, const QByteArray& what) {
            if (sent) {
                queued << what;
                return;
            }
            // Only a broken connection or a full memory refuses to queue: what went is read back first.
            if (PQstatus(c.conn) == CONNECTION_OK && PQpipelineSync(c.conn))
                readPipeline(c, int(queued.size()));
            raise(c.conn, nullptr, QString::fromUtf8(what));
        };
        for (const QByteArray& command : wrap.before)
            queue(PQsendQueryParams(c.conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0), command);
        if (preparing)
            queue(PQsendPrepare(c.conn, name.constData(), text.constData(), count, typed ? types.data() : nullptr), text);
        const int statementAt = int(queued.size());
        queue(name.isEmpty() ? PQsendQueryParams(c.conn, text.constData(), count, typed ? types.data() : nullptr,
                                                 bound.values.data(), nullptr, nullptr, 0)
                             : PQsendQueryPrepared(c.conn, name.constData(), count, bound.values.data(), nullptr, nullptr, 0),
              text);
        for (const QByteArray& command : wrap.after)
            queue(PQsendQueryParams(c.conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0), command);
        if (!PQpipelineSync(c.conn))
            raise(c.conn, nullptr, QString::fromUtf8(text));
        std::vector<Result> replies = readPipeline(c, int(queued.size()));
        // A statement prepared stays prepared, whatever became of the transaction around it.
        if (preparing && replies.at(size_t(statementAt - 1)) && succeeded(replies.at(size_t(statementAt - 1)).get()))
            c.prepared.insert(key, name);
        const auto failed = std::find_if(replies.begin(), replies.end(),
                                         [](const Result& r) { return !r || !succeeded(r.get()); });
        if (failed == replies.end())
            return std::move(replies.at(size_t(statementAt)));
        // The statement's own fault is the one to report, not the undo's.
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
    }
}

} // namespace

bool ServerRow::isNull(int c) const
{
    return PQgetisnull(m_result, 0, c);
}

QByteArrayView ServerRow::bytes(int c) const
{
    return QByteArrayView(PQgetvalue(m_result, 0, c), PQgetlength(m_result, 0, c));
}

QVariant ServerRow::value(int c) const
{
    return valueOf(m_result, 0, c);
}

namespace server {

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

QByteArray Translate(const QString& sql, int* parameterCount)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int highest = 0;
    QByteArray lastWord;          // the last word, in upper case, while only blanks followed it
    qsizetype lastWordAt = -1;    // where it starts in out
    // The files' LIKE has no escape character unless it names one; the server's has the backslash.
    // Each LIKE waits for the end of its pattern, where it says ESCAPE '' unless it said ESCAPE.
    struct Like
    {
        int depth;                // of the parentheses the LIKE stands in
        qsizetype end = -1;       // where its pattern's last piece ends in out
    };
    std::vector<Like> likes;
    std::vector<int> folds;       // the parentheses of upper() and lower() calls, by depth
    int depth = 0;
    const auto likeHere = [&likes, &depth] { return !likes.empty() && likes.back().depth == depth; };
    const auto endPatterns = [&] {
        static const QByteArray none = " ESCAPE ''";
        while (likeHere()) {
            const Like l = likes.back();
            likes.pop_back();
            if (l.end < 0)
                continue;
            out.insert(l.end, none);
            for (Like& outer : likes)
                if (outer.end >= l.end)
                    outer.end += none.size();
        }
    };
    scan(in, [&](Token kind, QByteArrayView token) {
        const QByteArray word = kind == Token::Word ? token.toByteArray().toUpper() : QByteArray();
        if (kind == Token::Word && likeHere()) {
            static const QByteArrayList patternEnds{"AND",  "OR",     "THEN",  "ELSE",      "END",       "WHEN",
                                                    "FROM", "WHERE",  "GROUP", "HAVING",    "ORDER",     "LIMIT",
                                                    "OFFSET", "UNION", "EXCEPT", "INTERSECT", "WINDOW",   "ASC",
                                                    "DESC", "AS",     "ON",    "JOIN",      "RETURNING", "SET"};
            if (word == "ESCAPE")
                likes.pop_back();
            else if (patternEnds.contains(word))
                endPatterns();
        } else if (kind == Token::Other && (token == ")" || token == "," || token == ";")) {
            endPatterns();
        }
        bool like = false;
        switch (kind) {
        case Token::Parameter: {
            // ?N names its parameter; a bare ? takes the one after the highest named so far.
            const int n = token.size() > 1 ? token.sliced(1).toInt() : highest + 1;
            highest = qMax(highest, n);
            out.append('$').append(QByteArray::number(n));
            break;
        }
        case Token::Name:
            // Names are the same in any case on the files, quoted or not, and the server keeps the
            // program's in lower case; a collation's name is the server's own.
            if (lastWord == "COLLATE")
                out.append(token);
            else
                out.append(QString::fromUtf8(token).toLower().toUtf8());
            break;
        case Token::Word:
            if (word == "LIKE") {
                // The files' LIKE folds ASCII letters only, whatever the column's collation; the
                // server refuses LIKE under the Greek collation, which is not deterministic.
                if (lastWord == "NOT")
                    out.insert(lastWordAt, "COLLATE \"C\" ");
                else
                    out.append(" COLLATE \"C\" ");
                out.append("ILIKE");
                like = true;
            } else if (word == "BINARY" && lastWord == "COLLATE") {
                // The files' code-point order, which the server calls "C" (BINARY is its keyword).
                out.append("\"C\"");
            } else {
                out.append(token);
            }
            break;
        case Token::Other:
            if (token == "(" && (lastWord == "UPPER" || lastWord == "LOWER")
                && (lastWordAt <= 0 || out.at(lastWordAt - 1) != '.')) {
                // Case changed as on the files, whatever collation the value or the server has.
                out.append("((");
                folds.push_back(depth + 1);
            } else if (token == ")" && !folds.empty() && folds.back() == depth) {
                out.append(") COLLATE \"und-x-icu\")");
                folds.pop_back();
            } else {
                out.append(token);
            }
            if (token == "(")
                ++depth;
            else if (token == ")")
                --depth;
            break;
        default:
            out.append(token);
            break;
        }
        if (kind == Token::Blank || kind == Token::Comment)
            return;
        for (Like& l : likes)
            l.end = out.size();
        if (like)
            likes.push_back(Like{depth});
        lastWord = word;
        lastWordAt = kind == Token::Word ? out.size() - token.size() : -1;
    });
    endPatterns();
    while (!likes.empty()) {
        // Inside parentheses that never closed: the server refuses the statement anyway.
        depth = likes.back().depth;
        endPatterns();
    }
    if (parameterCount)
        *parameterCount = highest;
    return out;
}

namespace {

// What a refused connection means for the user. The server's SQLSTATE is in the message, as the
// connection was made with verbose errors.
ServerFault refusal(PGconn* conn, const QString& shown)
{
    const QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
    const QString message = why + QStringLiteral(": ") + shown;
    static const QRegularExpression statePattern(QStringLiteral("\\b(?:FATAL|ERROR):\\s+([0-9A-Z]{5}):"));
    const QString state = statePattern.match(why).captured(1);
    if (conn && PQconnectionNeedsPassword(conn))
        return ServerFault(ServerFault::Reason::Login, message);
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return ServerFault(ServerFault::Reason::Login, message);
    if (state == QLatin1String("3D000"))
        return ServerFault(ServerFault::Reason::NoDatabase, message);
    // The client library's own words: a certificate not of the office's authority or of another
    // host, or a server without TLS where the office names its authority.
    if (why.contains(QLatin1String("certificate")) || why.contains(QLatin1String("does not support SSL")))
        return ServerFault(ServerFault::Reason::Untrusted, message);
    return ServerFault(ServerFault::Reason::Unreachable, message);
}

// Connects under the address's connect_timeout (ours when it sets none), the whole attempt, not
// each step of it: a server behind a stalled network is told as unreachable, not waited on.
PGconn* connectTo(const QByteArray& address)
{
    // The address may set each of these itself. Keepalives find a peer that went away while the
    // station waits on it; the TCP user timeout, data the network stopped carrying.
    // An address that names the office's certificate authority and no mode checks the server's
    // certificate and its name, whoever wrote the address.
    bool verify = false;
    if (PQconninfoOption* named = PQconninfoParse(address.constData(), nullptr)) {
        bool authority = false, modeNamed = false;
        for (PQconninfoOption* o = named; o->keyword; ++o) {
            if (qstrcmp(o->keyword, "sslrootcert") == 0 && o->val && *o->val)
                authority = true;
            if (qstrcmp(o->keyword, "sslmode") == 0 && o->val && *o->val)
                modeNamed = true;
        }
        PQconninfoFree(named);
        if (authority && !modeNamed)
            verify = true;
    }
    const char* keys[] = {"connect_timeout", "application_name", "keepalives", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname", "client_encoding", nullptr, nullptr};
    const char* values[] = {"10", "Orvalis", "1", "15", "5", "3", "30000", address.constData(), "UTF8", nullptr, nullptr};
    if (verify) {
        // After the address's own parameters, which it names none of.
        keys[9] = "sslmode";
        values[9] = "verify-full";
    }
    PGconn* conn = PQconnectStartParams(keys, values, 1);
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

void Revive(ServerConnection& c)
{
    if (c.conn && PQstatus(c.conn) == CONNECTION_OK)
        return;
    PQfinish(c.conn);
    c.conn = nullptr;
    c.prepared.clear();
    c.conn = connectTo(c.address);
    setUp(c);
}

void SetReplyMargin(int ms)
{
    g_replyMargin = qMax(ms, 0);
}

namespace {

ServerResult runStatement(ServerConnection& c, const QString& sql, const QVariantList& params, bool dynaset,
                          const Wrapping* wrap)
{
    int expected = 0;
    QByteArray text = Translate(sql, &expected);
    if (expected != params.size())
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("%1 parameters given, %2 expected (%3)")
                                              .arg(params.size()).arg(expected).arg(sql));
    // Decided on the statement's words: a comment or a value may say RETURNING or rowid.
    const statement::Shape shape = statement::ShapeOf(text);
    if (shape.definition)
        c.forgetSchema();
    // Every INSERT reports its new row's key, as on the files: after the statement's own
    // RETURNING list, if it has one, as columns the result does not show.
    const QByteArrayList keys = shape.insertTable.isEmpty() ? QByteArrayList() : insertReturning(c, shape.insertTable);
    if (!keys.isEmpty())
        text.insert(shape.end, (shape.returning ? ", " : " RETURNING ") + keys.join(", "));
    const int keyColumns = shape.returning ? int(keys.size()) : 0;
    Result res(nullptr, &PQclear);
    if (wrap) {
        res = runWrapped(c, text, params, *wrap);
    } else {
        try {
            res = runPrepared(c, text, params, false);
        } catch (const Replan&) {
            // The failed statement ended a transaction of the caller's.
            if (PQtransactionStatus(c.conn) == PQTRANS_INERROR)
                throw;
            res = runPrepared(c, text, params, false);
        }
    }

    ServerResult out;
    const PGresult* r = res.get();
    out.changed = QByteArray(PQcmdTuples(res.get())).toInt();
    const int cols = PQnfields(r) - keyColumns;
    if (!keys.isEmpty()) {
        const int n = PQntuples(r);
        const int first = shape.returning ? cols : 0;
        if (n > 0 && PQnfields(r) == first + keys.size()) {
            c.lastInsertId = valueOf(r, n - 1, first).toLongLong();
            c.lastInsertRowid = valueOf(r, n - 1, PQnfields(r) - 1).toLongLong();
        }
        if (!shape.returning)
            return out;
    }
    // Every table on a server has a hidden row key where the files have their rowid; like the
    // rowid it shows only where a statement names it among its columns.
    // (A dynaset's own hidden column names it once.)
    const bool namesRowid = shape.rowidShownTimes > (dynaset ? 1 : 0);
    std::optional<Spellings> spellings;
    std::vector<int> shown;
    for (int i = dynaset ? 1 : 0; i < cols; ++i) {
        QString name = QString::fromUtf8(PQfname(r, i));
        const Oid table = PQftable(r, i);
        if (!namesRowid && table != InvalidOid && name == QLatin1String("rowid"))
            continue;
        shown.push_back(i);
        // Named as the files name it: by its alias as the statement writes it, else a column by
        // the name the schema gives it.
        if (!spellings)
            spellings.emplace(sql);
        QString spelled = spellings->aliases.value(name);
        if (spelled.isEmpty() && table != InvalidOid) {
            const int number = PQftablecol(r, i);
            const auto& columns = columnsOf(c, table, number);
            if (number > 0 && number < columns.size()) {
                if (columns.at(number).first == name)
                    spelled = columns.at(number).second;
                else
                    spelled = spellings->words.value(name);   // renamed without AS
            }
        }
        out.fields << (spelled.isEmpty() ? name : spelled);
    }
    if (dynaset) {
        const Oid table = PQftable(r, 0);
        out.table = table == InvalidOid ? QString() : tableName(c, table);
        if (out.table.isEmpty())
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset reads one table: ") + sql);
    }
    const int rows = PQntuples(r);
    out.rows.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(qsizetype(shown.size()));
        for (int i : shown)
            values << valueOf(r, row, i);
        out.rows.push_back(std::move(values));
        if (dynaset)
            out.rowids.push_back(valueOf(r, row, 0).toLongLong());
    }
    return out;
}

} // namespace

ServerResult Run(ServerConnection& c, const QString& sql, const QVariantList& params, bool dynaset,
                 bool statementSavepoint)
{
    // On the files a failed statement leaves the transaction going: here its savepoint is undone.
    static const Wrapping savepoint{{"SAVEPOINT orvalis_statement"}, {"RELEASE SAVEPOINT orvalis_statement"},
                                    "ROLLBACK TO SAVEPOINT orvalis_statement; RELEASE SAVEPOINT orvalis_statement"};
    return runStatement(c, sql, params, dynaset, statementSavepoint ? &savepoint : nullptr);
}

ServerResult RunLocked(ServerConnection& c, const QString& schema, const QString& sql, const QVariantList& params)
{
    // The transaction, its lock, the statement and the commit in one round trip.
    const Wrapping locked{{"BEGIN", "SELECT pg_advisory_xact_lock(1330795073, " + QByteArray::number(schemaLockKey(schema)) + ")"},
                          {"COMMIT"},
                          "ROLLBACK"};
    return runStatement(c, sql, params, false, &locked);
}

bool IsWrite(const QString& sql)
{
    return statement::ShapeOf(sql.toUtf8()).write;
}

void Stream(ServerConnection& c, const QString& sql, const QVariantList& params, const std::function<void(const ServerRow&)>& fn)
{
    int expected = 0;
    const QByteArray text = Translate(sql, &expected);
    if (expected != params.size())
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("%1 parameters given, %2 expected (%3)")
                                              .arg(params.size()).arg(expected).arg(sql));
    bool typed = false;
    QByteArray key;
    QByteArray name;
    try {
        name = preparedName(c, text, params, typed, key);
    } catch (const Replan&) {
        raise(c.conn, nullptr, sql);
    }
    const BoundValues bound(params);
    if (!c.conn || !PQsendQueryPrepared(c.conn, name.constData(), int(bound.values.size()), bound.values.data(), nullptr, nullptr, 0))
        raise(c.conn, nullptr, sql);
    PQsetSingleRowMode(c.conn);
    Result failed(nullptr, &PQclear);
    bool stopped = false;
    try {
        while (PGresult* next = nextResult(c)) {
            Result res(next, &PQclear);
            if (stopped)
                continue;
            if (PQresultStatus(next) == PGRES_SINGLE_TUPLE) {
                fn(ServerRow(next));
            } else if (!succeeded(next) && !failed) {
                failed = std::move(res);
            }
        }
    } catch (...) {
        // The rest of the rows are not wanted: the server stops sending them, and the connection
        // is left ready for the next statement.
        if (PGcancel* cancel = PQgetCancel(c.conn)) {
            char why[256];
            PQcancel(cancel, why, int(sizeof why));
            PQfreeCancel(cancel);
        }
        while (PGresult* rest = nextResult(c))
            PQclear(rest);
        throw;
    }
    if (failed)
        raise(c.conn, failed.get(), sql);
}

qint64 LastInsertId(const ServerConnection& c)
{
    return c.lastInsertId;
}

pg_conn* Listen(const ServerConnection& c, const QString& channel)
{
    // The parameters c was made with, its password among them, so no address is kept anywhere.
    PQconninfoOption* options = PQconninfo(c.conn);
    if (!options)
        throw DatabaseError(SQLITE_NOMEM, QStringLiteral("out of memory"));
    std::vector<const char*> keys, values;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val) {
            keys.push_back(o->keyword);
            values.push_back(o->val);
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
    plain(c, "SELECT pg_advisory_xact_lock(1330795073, $1)", {QByteArray::number(schemaLockKey(schema))});
}

qint64 LastInsertRowid(const ServerConnection& c)
{
    return c.lastInsertRowid;
}

QStringList RelationNames(ServerConnection& c, const QString& schema, bool views)
{
    Result res = plain(c, views
                           ? "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = $1 AND c.relkind = 'v' ORDER BY c.oid"
                           : "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') AND c.relname NOT IN ('schema_version', 'orvalis_counters') "
                             "ORDER BY c.oid",
                       {schema.toUtf8()});
    QStringList names;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        names << QString::fromUtf8(PQgetvalue(res.get(), i, 0));
    return names;
}

QStringList ColumnNames(ServerConnection& c, const QString& schema, const QString& table)
{
    Result res = plain(c, "SELECT a.attname, col_description(a.attrelid, a.attnum) FROM pg_attribute a "
                          "JOIN pg_class c ON c.oid = a.attrelid "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2 "
                          "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY a.attnum",
                       {schema.toUtf8(), table.toLower().toUtf8()});
    QStringList names;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        // As the files spell it (see columnsOf).
        const QString name = QString::fromUtf8(PQgetvalue(res.get(), i, 0));
        const QString comment = QString::fromUtf8(PQgetvalue(res.get(), i, 1));
        names << (comment.compare(name, Qt::CaseInsensitive) == 0 ? comment : name);
    }
    return names;
}

QHash<QString, QString> SchemaObjects(ServerConnection& c, const QString& schema)
{
    Result res = plain(c,
                       "SELECT CASE c.relkind WHEN 'v' THEN 'view' WHEN 'i' THEN 'index' ELSE 'table' END, c.relname "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'i') AND c.relname NOT IN ('schema_version', 'orvalis_counters') "
                       "UNION ALL SELECT 'trigger', t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND NOT t.tgisinternal",
                       {schema.toUtf8()});
    QHash<QString, QString> objects;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        objects.insert(QString::fromUtf8(PQgetvalue(res.get(), i, 1)).toLower(), QString::fromUtf8(PQgetvalue(res.get(), i, 0)));
    return objects;
}

QHash<QString, QStringList> TableColumns(ServerConnection& c, const QString& schema)
{
    Result res = plain(c, "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') "
                          "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY c.oid, a.attnum",
                       {schema.toUtf8()});
    QHash<QString, QStringList> columns;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        columns[QString::fromUtf8(PQgetvalue(res.get(), i, 0)).toLower()]
            << QString::fromUtf8(PQgetvalue(res.get(), i, 1)).toLower();
    return columns;
}

qint64 CounterValue(ServerConnection& c, const QString& schema, const QString& table)
{
    const QByteArray counters = (quoteId(schema) + QStringLiteral(".orvalis_counters")).toUtf8();
    Result exists = plain(c, "SELECT to_regclass($1) IS NOT NULL", {counters});
    if (QByteArray(PQgetvalue(exists.get(), 0, 0)) != "t")
        return -1;
    // The counter's row keeps only what no row shows any more: the highest row is counted too.
    const QByteArray qualified = (quoteId(schema) + QLatin1Char('.') + quoteId(table.toLower())).toUtf8();
    Result key = plain(c, "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
                          "WHERE i.indrelid = to_regclass($1) AND i.indisprimary",
                       {qualified});
    const QByteArray highest = PQntuples(key.get()) == 1
                                   ? "(SELECT max(" + quoteId(QString::fromUtf8(PQgetvalue(key.get(), 0, 0))).toUtf8() + ") FROM " + qualified + ")"
                                   : QByteArray("NULL");
    Result res = plain(c, ("SELECT greatest(last, " + highest + ") FROM " + counters + " WHERE name = $1").constData(),
                       {table.toLower().toUtf8()});
    return PQntuples(res.get()) == 1 ? QByteArray(PQgetvalue(res.get(), 0, 0)).toLongLong() : -1;
}

bool IsKeyColumn(ServerConnection& c, const QString& schema, const QString& table, const QString& column)
{
    Result res = plain(c, "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                          "WHERE i.indrelid = to_regclass($1) AND i.indisprimary AND a.attname = $2",
                       {(quoteId(schema) + QLatin1Char('.') + quoteId(table.toLower())).toUtf8(), column.toLower().toUtf8()});
    return PQntuples(res.get()) > 0;
}

bool SchemaExists(ServerConnection& c, const QString& schema)
{
    Result res = plain(c, "SELECT 1 FROM pg_namespace WHERE nspname = $1", {schema.toUtf8()});
    return PQntuples(res.get()) == 1;
}

int SchemaVersion(ServerConnection& c, const QString& schema)
{
    const QByteArray table = (quoteId(schema) + QStringLiteral(".schema_version")).toUtf8();
    Result exists = plain(c, "SELECT to_regclass($1) IS NOT NULL", {table});
    if (QByteArray(PQgetvalue(exists.get(), 0, 0)) != "t")
        return 0;
    Result res = plain(c, ("SELECT max(version) FROM " + table).constData());
    return QByteArray(PQgetvalue(res.get(), 0, 0)).toInt();
}

void SetSchemaVersion(ServerConnection& c, const QString& schema, int version)
{
    const QByteArray table = (quoteId(schema) + QStringLiteral(".schema_version")).toUtf8();
    plain(c, ("CREATE TABLE IF NOT EXISTS " + table + " (version bigint NOT NULL)").constData());
    plain(c, ("DELETE FROM " + table).constData());
    plain(c, ("INSERT INTO " + table + " (version) VALUES ($1)").constData(), {QByteArray::number(version)});
}

} // namespace server
