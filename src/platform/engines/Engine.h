#pragma once
// The seam under Database: one Engine per connection, the files' (FileEngine) or the office
// server's (ServerEngine). Database does what both share (its API, the transaction's nesting and
// queues, which the engine holds for its connection, Recordset) and hands every statement and
// catalogue question to its engine; where the two differ, the difference lives in the engine's own
// class. Only the platform layer sees this header. It only declares Database's types: Database.cpp
// includes it, and an include back would tie the two into one.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct ColumnDeclaration;
struct OthersObject;
class Database;
class SchemaDialect;
class ServerListener;
class StreamedRow;

// A name as a statement quotes it: in double quotes, its own doubled.
QString QuoteName(const QString& id);

// The rows of a query held in memory, as a Recordset keeps them.
struct QueryRows
{
    QStringList fields;
    std::vector<QVariantList> rows;
    std::vector<qint64> rowids;   // with a dynaset: each row's hidden key
    QString table;                // with a dynaset: "schema"."table" of its first column
};

class ConnectionTransaction;

// Marks the transaction's own statements (begin, savepoints, commit, rollback) while they run.
class Controlling
{
public:
    explicit Controlling(ConnectionTransaction& t);
    ~Controlling() { release(); }
    Controlling(const Controlling&) = delete;
    Controlling& operator=(const Controlling&) = delete;
    void release();

private:
    ConnectionTransaction& m_t;
    bool m_was;
};

// The transaction of one connection, which every file (or schema) on it shares, with its queues.
// Database begins, joins, commits and rolls it back; an engine only asks where it stands, and marks
// the files whose write lock it took and the statements it ran, so that no engine can unbalance it.
class ConnectionTransaction
{
public:
    int depth() const { return m_depth; }
    // The transaction's own statements (begin, savepoints, commit, rollback) are running.
    bool controlling() const { return m_controlling; }
    // The open transaction holds the write lock of the file (schema).
    bool writes(const QString& schema) const { return m_writing.contains(schema); }
    void markWriting(const QString& schema) { m_writing << schema; }
    void unmarkWriting(const QString& schema) { m_writing.removeOne(schema); }
    void countStatement() { ++m_statements; }

private:
    friend class Database;
    friend class JoinedTransactions;
    friend class Controlling;

    int m_depth = 0;
    qint64 m_statements = 0;
    std::vector<std::function<void()>> m_afterCommit;
    std::vector<std::function<void()>> m_onRollback;
    // The files (by schema) whose write lock the open transaction holds.
    QStringList m_writing;
    bool m_controlling = false;
    // Transactions begun deeper than joinAt are part of the one at joinAt, with no savepoint of
    // their own (JoinedTransactions); 0 when none join. spoiledAt: the depth whose work holds a
    // joined part that rolled back, which it can no longer undo alone; 0 when none.
    int m_joinAt = 0;
    int m_spoiledAt = 0;
};

inline Controlling::Controlling(ConnectionTransaction& t) : m_t(t), m_was(std::exchange(t.m_controlling, true)) {}
inline void Controlling::release() { m_t.m_controlling = m_was; }

class Engine : public std::enable_shared_from_this<Engine>
{
public:
    virtual ~Engine() = default;

    // Both go with Database::IsServer and Database::handle.
    virtual bool isServer() const = 0;
    virtual const SchemaDialect& dialect() const = 0;
    virtual bool canListen() const = 0;
    virtual bool canAttachFiles() const = 0;
    virtual bool collatesByCallback() const = 0;
    virtual bool showsPresenceOnConnection() const = 0;
    // Database::AfterReconnect: engines whose connection never breaks keep nothing.
    virtual void afterReconnect(std::function<void(Database&)>) {}
    virtual sqlite3* handle() const { return nullptr; }

    // Another file (or schema) on this connection, read and written through the object returned.
    virtual std::unique_ptr<Database> attach(Database& from, const QString& path, const QString& schema) = 0;
    virtual std::function<std::unique_ptr<Database>()> connectionBeside() const { return {}; }
    // db's file leaves the connection with its object (outside a transaction).
    virtual void detach(Database& db) = 0;
    virtual bool isReadOnly(const Database& db) const = 0;
    virtual void setBusyTimeout(int ms) = 0;
    // Database::SetBack: where the connection can break, undo runs on it as it stands, never on one
    // made again for it.
    virtual void setBack(const std::function<void()>& undo) noexcept
    {
        try {
            undo();
        } catch (...) {
        }
    }

    virtual int execute(Database& db, const QString& sql, const QVariantList& params) = 0;
    // A write whose changed rows nobody counts (DeferredWrite).
    virtual void write(Database& db, const QString& sql, const QVariantList& params) { execute(db, sql, params); }
    static void writeOf(Database& db, const QString& sql, const QVariantList& params);
    virtual QueryRows query(Database& db, const QString& sql, const QVariantList& params, bool dynaset) = 0;
    virtual QVariant scalar(Database& db, const QString& sql, const QVariantList& params, bool* found) = 0;
    virtual qint64 lastInsertId() const = 0;
    // The hidden key of the row the last INSERT added, by which a dynaset finds it again.
    virtual qint64 lastInsertRowKey() const = 0;
    // Database::WrittenRowVersion: the engines that can not tell it without a read answer nothing.
    virtual std::optional<qint64> writtenRowVersion(Database&, const QString&, const QString&, qint64) { return std::nullopt; }
    // Database::OpenForNewRow: a number that changes whenever the engine learns that the schema
    // changed; nothing where running the statement again costs no round trip.
    virtual std::optional<quint64> schemaGeneration() const { return std::nullopt; }
    virtual void stream(Database& db, const QString& sql, const QVariantList& params,
                        const std::function<void(const StreamedRow&)>& fn) = 0;
    virtual std::unique_ptr<ServerListener> listen(const QString& channel) = 0;

    // The writer lock. learnLockTable: what the engine needs before db's first transaction;
    // claimWrite: db's write lock in the open transaction, false where db's file can not take it
    // alone; claimConnection: then the lock of the whole connection.
    virtual void learnLockTable(Database& db) = 0;
    virtual bool knowsLockTable(const Database&) const { return true; }
    virtual bool claimWrite(Database& db) = 0;
    virtual void claimConnection(Database& db) = 0;
    // The transaction has ended, committed or rolled back; writing still names the files it wrote.
    virtual void transactionEnded(Database&) {}
    // Inside a transaction that waits on other work: Database::StillAtWork.
    virtual void stillAtWork() {}
    // Database::QuietForLong.
    virtual void quietForLong() {}
    // Database::SetBatchItem, UndoFailedItem, SendDeferred: nothing where every write is done at once.
    virtual void setBatchItem(qint64) {}
    virtual void undoFailedItem(Database&) {}
    virtual void sendDeferred() {}
    // Database::JoinedRunItems
    virtual qsizetype joinedRunItems() const = 0;
    // A new row of table added by a dynaset inside a batch item, given these columns: its counted
    // key's column and the key it is to take, given ahead where the engine would otherwise have to
    // answer it; nothing where the row is numbered as it is written, or the key is among the
    // columns given. Such a row is written by writeNewRow.
    virtual std::optional<std::pair<QString, qint64>> reserveKey(Database&, const QString&, const QStringList&)
    {
        return std::nullopt;
    }
    virtual void writeNewRow(Database& db, const QString& sql, const QVariantList& params, qint64) { execute(db, sql, params); }

    // The catalogue, as Database's questions of the same names describe it.
    virtual QStringList tableNames(Database& db) = 0;
    virtual QStringList viewNames(Database& db) = 0;
    virtual QHash<QString, QStringList> fieldNames(Database& db, const QStringList& tables) = 0;   // by the name given
    virtual QHash<QString, QString> schemaObjects(Database& db) = 0;
    virtual QHash<QString, QStringList> tableColumns(Database& db) = 0;
    // None but on a server.
    virtual QHash<QString, QString> columnTypes(Database&) { return {}; }
    virtual int schemaVersion(Database& db) = 0;
    virtual void setSchemaVersion(Database& db, int version) = 0;
    virtual qint64 counterValue(Database& db, const QString& table, bool* found) = 0;
    virtual void setCounterValue(Database& db, const QString& table, qint64 value) = 0;
    virtual bool isKeyColumn(Database& db, const QString& table, const QString& column) = 0;
    // Every table of the files has its rowid.
    virtual bool hasRowKey(Database&, const QString&) { return true; }
    virtual std::optional<ColumnDeclaration> declaredColumn(Database& db, const QString& table, const QString& column) = 0;
    // None but on a server.
    virtual std::vector<OthersObject> othersOn(Database& db, const QHash<QString, QStringList>& own, const QStringList& ownTriggers);
    virtual QString pagesFault(Database& db) = 0;

    virtual void backupTo(Database& db, const QString& path, const std::function<void(int, int)>& progress) = 0;

protected:
    // What the files (or schemas) of this connection share.
    ConnectionTransaction& transaction() { return m_transaction; }
    const ConnectionTransaction& transaction() const { return m_transaction; }
    // A Database on this connection, for the engines' opens and attaches.
    static std::unique_ptr<Database> makeDatabase(std::shared_ptr<Engine> engine, const QString& path, const QString& schema);
    // Database's own step of taking db's write lock, which calls claimWrite above once per transaction.
    static bool claimWriteOf(Database& db);

private:
    friend class Database;
    ConnectionTransaction m_transaction;
};
