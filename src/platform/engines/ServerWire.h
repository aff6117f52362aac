#pragma once
// What the server's files share under ServerParts.h: the connection's state, the reply of a
// statement, the values as the server sends them. Only the server's own files include this.
#include "platform/engines/StatementText.h"

#include "platform/engines/Engine.h"
#include "platform/engines/ServerParts.h"
#include "platform/engines/Database.h"

#include <libpq-fe.h>
#include <array>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

struct StoredValue;

// What the server's types are numbered in its catalogue (pg_type.oid); stable across versions.
namespace server {
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25, OidOid = 26,
              Float4Oid = 700, Float8Oid = 701, NumericOid = 1700;
}

namespace server {
class LockClaim;

// Why the server's client library could not be opened; empty once it is (ServerLibrary.cpp). The
// connection asks first: every other call into the library comes after one.
QString LibraryFault();

// What an INSERT into a table returns after the statement's own RETURNING list, as columns the
// result does not show: the whole-number key the table counts (its new row's id), the hidden row key
// every table of the program has on a server (the same number where the table counts a key), and the
// row's version where the table keeps one, which the server's triggers set before the row is stored.
struct InsertKeys
{
    QByteArrayList columns;       // quoted, in that order
    QByteArray countedKey;        // as the server names it; empty when the table counts none
    Oid table = InvalidOid;       // InvalidOid when the server knows no such table
    bool version = false;         // the last column is the row's version
};

// A one-row INSERT whose row is its parameters alone, as the text of many of its rows is made:
// the text before the row, the row's width (0 for any other statement) and what follows it.
struct RowInsert
{
    QByteArray head;
    int width = 0;
    QByteArray tail;
    std::array<QByteArray, 7> texts;   // of 1, 2, 4 ... 64 rows, as made
};

// A command sent ahead of the connection's next statement, in its round trip, whose reply nobody
// waits for: a savepoint of the transaction, or a write given as one (DeferredWrite), prepared.
struct Deferred
{
    QByteArray text;                          // as the server takes it
    QByteArray name;                          // its prepared statement; empty for the layer's own
    std::vector<std::optional<QByteArray>> values;
    bool reportsKeys = false;                 // an INSERT, which reports its new row's keys
    int rowidColumn = 0;                      // then the column of its hidden row key
    bool write = false;
    QString shown;                            // as the program wrote it, named in its failure
    qint64 item = 0;                          // the batch item that deferred it (Database::SetBatchItem)
    // An INSERT of a row of parameters alone: its one-row text, by which the next like it joins it
    // (mergeRows), and how many rows it now holds.
    QByteArray single;
    int rows = 1;
    qsizetype bytes = 0;                      // of its values
};
}

struct ServerConnection
{
    PGconn* conn = nullptr;
    // The claim of a schema's write lock whose reply is awaited, if any: its wait is shown.
    server::LockClaim* claim = nullptr;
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
    // One-row INSERTs by their text, and where the text of many of its rows is split.
    QHash<QByteArray, server::RowInsert> rowInserts;
    qint64 lastInsertRowid = 0;
    // table as an INSERT names it -> what its RETURNING gives
    QHash<QByteArray, server::InsertKeys> insertKeys;
    // table as a statement names it -> the server's number for it
    QHash<QByteArray, Oid> tableOids;
    // The version the connection's last statement, an INSERT, gave its new row, with the row's
    // table and counted key; cleared by the engine at each statement.
    struct WrittenVersion
    {
        Oid table = InvalidOid;
        QByteArray keyColumn;
        qint64 id = 0;
        qint64 version = 0;
    };
    std::optional<WrittenVersion> writtenVersion;
    QHash<Oid, QString> tableNames;       // a result column's table -> "schema"."table"
    // a result column's table -> its columns by number: the server's name, and the name as the
    // files spell it where that differs in case
    QHash<Oid, QList<QPair<QString, QString>>> columnNames;
    // Inside a transaction: what goes ahead of the next statement.
    std::vector<server::Deferred> deferred;
    // How many of those went already, in pipeline mode, their replies unread (SendAhead): the
    // server works on a batch's records while the next ones are made.
    size_t sentAhead = 0;
    // The place in the deferred commands of the last one that failed, as runWrapped read it; -1 none.
    qsizetype failedDeferred = -1;
    // The batch item whose statements run now; 0 outside a batch.
    qint64 batchItem = 0;
    // Inside a batch: the next counted key of a table (by its number) that no one else can take
    // until the commit, read once under the counter's lock; a key given to a new row ahead spares
    // the INSERT's answer. Forgotten by any rollback, and where a row of the table is numbered
    // otherwise.
    QHash<Oid, qint64> reservedKeys;
    // The failure of a deferred write: every statement but a rollback raises it again until the
    // transaction rolls back past it, so that nothing after it is committed as if it had been done.
    std::exception_ptr deferredFailure;
    // What this connection knows of the schema, told apart from what it knew before each change.
    quint64 schemaGeneration = nextSchemaGeneration();
    static quint64 nextSchemaGeneration()
    {
        static std::atomic<quint64> next{0};
        return ++next;
    }
    void forgetSchema()
    {
        schemaGeneration = nextSchemaGeneration();
        insertKeys.clear();
        tableOids.clear();
        writtenVersion.reset();
        tableNames.clear();
        columnNames.clear();
    }
    ~ServerConnection()
    {
        if (conn)
            PQfinish(conn);
    }
};

namespace server {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

inline QString quoteId(const QString& id)
{
    return QuoteName(id);
}

// Raises the failure of a statement (or of the connection) as the files' engine words it.
[[noreturn]] void raise(PGconn* conn, const PGresult* res, const QString& context = {});
// A stable number per schema: the stations must agree on it.
qint32 schemaLockKey(const QString& schema);

// A claim of a schema's write lock on a connection, while it lives: once its wait has lasted as
// long as the files' would before they tell it, the station that holds the lock is asked for once
// and the writer-wait observer is told of the wait until it ends; when the observer gives up, the
// claim's statement is cancelled.
class LockClaim
{
public:
    explicit LockClaim(ServerConnection& c);
    ~LockClaim();
    LockClaim(const LockClaim&) = delete;
    LockClaim& operator=(const LockClaim&) = delete;
    // Called while the claim's reply is awaited.
    void observe();
    // Rethrows the failure being handled; a claim the user gave up fails as busy, as on the files.
    [[noreturn]] void rethrow(const DatabaseError& e);

private:
    ServerConnection& m_c;
    LockClaim* m_outer;
    QElapsedTimer m_since;
    bool m_asked = false;
    bool m_waitsForLock = true;
    bool m_told = false;
    bool m_givenUp = false;
    QString m_holder;
};

// A table's counted key as the server names it, and the table's number; nothing for a table that
// counts none.
std::optional<std::pair<QByteArray, Oid>> CountedKeyOf(ServerConnection& c, const QString& table);
// An INSERT run as it was written: the key its table's trigger gives may be one reserved ahead.
void ForgetReservedKeys(ServerConnection& c, const QString& sql);

PGresult* nextResult(ServerConnection& c);
bool succeeded(const PGresult* res);
// The reply to what was just sent, waited for under the deadline.
Result reply(ServerConnection& c, int sent);
Result exec(ServerConnection& c, const char* sql);
// A statement of the layer's own, with text parameters; raises when it fails.
Result plain(ServerConnection& c, const char* sql, const QList<QByteArray>& params = {});
void simple(ServerConnection& c, const char* sql);

QByteArray textOf(const StoredValue& v);
Oid typeOf(const StoredValue& v);
QVariant valueOf(const PGresult* res, int row, int col);

// A statement to be run again: prepared before a change of its table, or refused for lack of its
// parameters' types while a transaction of the caller's waits.
struct Replan
{
};

std::vector<Oid> typesOf(const QVariantList& params);
// A statement given a list as one JSON value is planned again at each run, never prepared: the
// server caches a prepared statement's plan, and one made while a table was nearly empty (an
// office's first receive) scans that table whole and reads the list again for each of its rows,
// a look that grows with every record the receive adds.
bool PlannedEachRun(const QByteArray& text);
QByteArray preparedName(ServerConnection& c, const QByteArray& text, const QVariantList& params, bool& typed, QByteArray& key);
// Runs a translated statement, unprepared the first time and prepared from the second.
Result runPrepared(ServerConnection& c, const QByteArray& text, const QVariantList& params, bool typed);

struct BoundValues
{
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    explicit BoundValues(const QVariantList& params);
};

// The layer's own commands sent around a statement in the same round trip: before it (a savepoint,
// or a transaction and its lock) and after it (the release, the commit); undo, sent after a failure,
// leaves the connection as it was before them.
struct Wrapping
{
    QList<QByteArray> before, after;
    const char* undo = nullptr;
};

// With what was deferred sent first; a null text sends that alone (and the result is null).
Result runWrapped(ServerConnection& c, const QByteArray& text, const QVariantList& params, const Wrapping& wrap);
// Before anything is sent outside runWrapped: the replies to what went ahead are read first (what
// waits goes with them), as the next statement would read them, raising a failure among them.
void settleAhead(ServerConnection& c);

// The names a statement gives its result columns as it writes them, by their lower-case form:
// those after AS, and every word with a capital.
struct Spellings
{
    QHash<QString, QString> aliases;
    QHash<QString, QString> words;
    explicit Spellings(const QString& sql);
};

// A row streamed from the server, read in place: each column as the server sent it.
class ServerRow final : public StreamedRow
{
public:
    explicit ServerRow(const PGresult* result) : m_result(result) {}
    bool isNull(int c) const override;
    QByteArrayView bytes(int c) const override;
    qint64 integer(int c) const override;
    double real(int c) const override;
    QVariant value(int c) const override;

private:
    const PGresult* m_result;
};

} // namespace server
