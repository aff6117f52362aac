#pragma once
// The files' engine: one SQLite connection, opened on one file, with further files attached to
// it; each file is reached through its own Database object. Its statements are kept prepared, its
// writer lock is taken per file (the first write of no row through a table of the file), and its
// copy goes through the engine's backup interface.

#include "platform/engines/Database.h"
#include "platform/engines/Engine.h"
#include "platform/engines/WriterQueue.h"

#include <QByteArray>
#include <QHash>

struct sqlite3_stmt;

// Raises the files' failure rc (the connection's own message where there is one), naming context.
[[noreturn]] void RaiseFileError(sqlite3* db, int rc, const QString& context = {});

class FileEngine final : public Engine
{
public:
    // Opens (or, with the create flag, makes) the file with sqlite3_open_v2's flags.
    static std::unique_ptr<Database> open(const QString& path, int flags, int busyTimeoutMs);
    ~FileEngine() override;

    bool isServer() const override { return false; }
    // A savepoint keeps its pages in a journal in memory, a KiB at a time (open), and each statement
    // that ends inside it walks that journal from its start: a long run costs every statement more
    // with each item before it. Most of a received record's writes wait for the run's end
    // (GatheredWrites), so few of its statements end inside it: twenty records share one.
    qsizetype joinedRunItems() const override { return 20; }
    const SchemaDialect& dialect() const override;   // FileDialect
    bool canListen() const override { return false; }
    bool canAttachFiles() const override { return true; }
    bool collatesByCallback() const override { return true; }
    bool showsPresenceOnConnection() const override { return false; }
    sqlite3* handle() const override { return m_db; }
    std::unique_ptr<Database> attach(Database& from, const QString& path, const QString& schema) override;
    void detach(Database& db) override;
    bool isReadOnly(const Database& db) const override;
    void setBusyTimeout(int ms) override;

    int execute(Database& db, const QString& sql, const QVariantList& params) override;
    QueryRows query(Database& db, const QString& sql, const QVariantList& params, bool dynaset) override;
    QVariant scalar(Database& db, const QString& sql, const QVariantList& params, bool* found) override;
    qint64 lastInsertId() const override;
    qint64 lastInsertRowKey() const override { return lastInsertId(); }
    void stream(Database& db, const QString& sql, const QVariantList& params,
                const std::function<void(const StreamedRow&)>& fn) override;
    // The files can not tell of a change: none.
    std::unique_ptr<ServerListener> listen(const QString& channel) override;

    void learnLockTable(Database& db) override;
    bool knowsLockTable(const Database& db) const override { return m_lockTable.contains(db.m_schema); }
    bool claimWrite(Database& db) override;
    void claimConnection(Database& db) override;
    void transactionEnded(Database& db) override;

    QStringList tableNames(Database& db) override;
    QStringList viewNames(Database& db) override;
    QHash<QString, QStringList> fieldNames(Database& db, const QStringList& tables) override;
    QHash<QString, QString> schemaObjects(Database& db) override;
    QHash<QString, QStringList> tableColumns(Database& db) override;
    int schemaVersion(Database& db) override;
    void setSchemaVersion(Database& db, int version) override;
    qint64 counterValue(Database& db, const QString& table, bool* found) override;
    void setCounterValue(Database& db, const QString& table, qint64 value) override;
    bool isKeyColumn(Database& db, const QString& table, const QString& column) override;
    std::optional<ColumnDeclaration> declaredColumn(Database& db, const QString& table, const QString& column) override;
    QString pagesFault(Database& db) override;
    void backupTo(Database& db, const QString& path, const std::function<void(int, int)>& progress) override;

    // Raises where a journal beside the file is no plain file.
    static void requirePlainCompanions(const QString& path);
    // A statement done with: kept, reset, by its text, for its next run.
    void giveBack(sqlite3_stmt* st, const QByteArray& text);
    // A statement has had the lock it waited for, or has given up: its place among the writers goes.
    void lockAnswered() { m_writerWait.ReadEnded(); }

private:
    // text: the statement's key among the kept ones.
    sqlite3_stmt* prepare(Database& db, const QString& sql, const QVariantList& params, QByteArray& text);
    void finalize(sqlite3_stmt* st);
    sqlite3_stmt* takeIdle(const QByteArray& text) { return m_idle.take(text); }

    sqlite3* m_db = nullptr;
    WriterWait m_writerWait;   // m_db's busy handler: stations take turns
    // Statements that ran before, reset, by their text: preparing one costs more than running most
    // of the program's, and a replay or a save runs the same few thousands of times.
    QHash<QByteArray, sqlite3_stmt*> m_idle;
    // The columns a query's statement was last seen with, while the engine has not prepared it
    // anew (SQLITE_STMTSTATUS_REPREPARE).
    struct Columns
    {
        int prepared = 0;
        bool dynaset = false;
        QStringList fields;
        QString table;
    };
    QHash<sqlite3_stmt*, Columns> m_columns;
    // A table of each file (by schema) that a write of no row names to take the file's write lock.
    QHash<QString, QString> m_lockTable;
    // The page cache of each file (by schema) the open transaction has enlarged, as it was before;
    // the engine's own size, as a file opens with it.
    QHash<QString, qint64> m_cacheBefore;
    qint64 m_engineCache = 0;
};
