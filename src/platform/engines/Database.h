#pragma once
// The engine layer under every record class: one SQLite file per database, or one schema of an
// office's PostgreSQL database, values as QVariant (a null QVariant is the database Null), every
// value bound as a parameter. The code above it writes one dialect; where the engines differ, this
// layer and the schema give the server the same functions.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QByteArrayView>
#include <QHash>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <optional>

#include "platform/engines/DatabaseError.h"

struct sqlite3;
class ServerListener;
class ConnectionTransaction;
class Engine;
class SchemaDialect;

// One row of a query as it is streamed, read in place: each column as the engine holds it, valid
// until the next row. Either engine gives the same reading of the same stored value.
class StreamedRow
{
public:
    virtual bool isNull(int c) const = 0;
    // The text form, UTF-8; empty for Null.
    virtual QByteArrayView bytes(int c) const = 0;
    // A whole number as NullToZero reads it (Null 0).
    virtual qint64 integer(int c) const = 0;
    // A number; Null reads as 0.
    virtual double real(int c) const = 0;
    // Typed as a snapshot's values are.
    virtual QVariant value(int c) const = 0;

protected:
    ~StreamedRow() = default;
};

// What someone other than the program made that hangs on one of a database's tables: emptying
// that table and filling it again (a restore) empties a column of it, deletes or changes the rows
// of a table that points at it (or at one whose rows go with it), is refused by a key that points
// at it, leaves the rows of a table that inherits it, or sets off a trigger or a rule.
// Database::OthersOn finds them.
struct OthersObject
{
    // InsteadRule: a rule that runs in place of a delete or insert the restore counts on.
    enum class Kind { Column, PointingTable, Refusing, Child, Trigger, Rule, InsteadRule };
    Kind kind = Kind::Column;
    QString table;      // the database's table it is on or points at, in lower case; a cascade's
                        // further table as "schema.table"; a cascading table's, every table whose
                        // going takes its rows, joined by ", "
    QString name;       // the column; the pointing, refusing or inheriting table ("schema.table"); the trigger; the rule
    QString onDelete;   // a pointing table's: "CASCADE", "SET NULL" or "SET DEFAULT"; a rule's event: "DELETE", "INSERT",
                        // "UPDATE"; a refusing key's: empty (it refuses the delete), "SET DEFAULT" (its default names
                        // a row that goes) or "DEFERRED" (checked at the commit)
    qint64 count = 0;   // a column's values that are not empty; the rows of a pointing, refusing or inheriting table
                        // it concerns (each row once, however many keys reach it)
    QString key = {};   // a refusing key's name
};

// How a column is declared where the engine keeps the declaration as it was written.
struct ColumnDeclaration
{
    bool found = false;    // the table has the column
    QString type;          // as declared; empty for none
    bool key = false;      // (part of) the table's primary key
    bool counted = false;  // a counted key that never takes a deleted row's number again
};

// Raised inside a batch (Database::SetBatchItem) where a later item runs, when a write an earlier
// item deferred failed: the server did nothing after that write, so the items after the failed one
// are to be run again once UndoFailedItem() took the failed one back. Not a DatabaseError: no
// handler of the later item's own failures may take it for one.
struct EarlierItemFailed
{
    qint64 item;
    DatabaseError error;
};

enum class RecordsetType { Snapshot, Dynaset };

class Database;

// A result held in memory. A snapshot only reads; a dynaset also edits the rows of the one
// table it reads, each row found again by its rowid.
class Recordset
{
public:
    bool isEOF() const { return m_pos < 0 || m_pos >= int(m_rows.size()); }
    void MoveFirst() { m_pos = m_rows.empty() ? -1 : 0; }
    void MoveNext() { if (m_pos < int(m_rows.size())) ++m_pos; }
    int RecordCount() const { return int(m_rows.size()); }
    int position() const { return m_pos; }

    int FieldCount() const { return int(m_fields.size()); }
    const QStringList& FieldNames() const { return m_fields; }
    // Missing column names raise: a typo must not read as Null.
    QVariant Fields(const QString& name) const;
    QVariant Fields(int index) const;
    QVariant operator[](const QString& name) const { return Fields(name); }

    // Dynaset editing. AddNew/Edit start a buffer, SetField fills it, Update writes it.
    void AddNew();
    void Edit();
    void SetField(const QString& name, const QVariant& value);
    void Update();
    void Delete();
    qint64 LastModifiedId() const { return m_lastId; }

    const std::vector<QVariantList>& rows() const { return m_rows; }

    // A dynaset of the rows at these positions of this one (none: a dynaset that found no row),
    // editing them through db, which reaches the same table (this one may have been read on a
    // connection beside db's). Read ahead for a write that comes later in db's open transaction: its
    // changes and new rows are deferred writes (DeferredWrite.h), sent without waiting for their
    // answers, and its new row's key is not read back.
    std::unique_ptr<Recordset> Part(Database& db, const std::vector<int>& positions) const;

private:
    friend class Database;
    int fieldIndex(const QString& name) const;
    void requireDynaset() const;

    Database* m_db = nullptr;
    RecordsetType m_type = RecordsetType::Snapshot;
    QString m_table;                 // dynaset only: "schema"."table", quoted
    QStringList m_fields;            // without the hidden rowid
    std::vector<QVariantList> m_rows;
    std::vector<qint64> m_rowids;    // dynaset only
    int m_pos = -1;
    enum class EditMode { None, Add, Edit } m_mode = EditMode::None;
    QHash<QString, QVariant> m_buffer;
    qint64 m_lastId = 0;
    bool m_deferred = false;   // a Part: its writes do not wait
};

// One SQLite connection, opened on one file, with further files attached to it. Each file is
// reached through its own Database object; all of them share the connection, so one transaction
// covers every file and SQLite commits them together or not at all (rollback journal, super-journal).
class Database
{
public:
    // Opens an existing file; a missing file or one that is no database raises. A server's address
    // (IsServerAddress) opens its office database instead, at the schema "main".
    static std::unique_ptr<Database> Open(const QString& path, int busyTimeoutMs = 10000);
    // "postgresql://…" or "postgres://…": an office server, not a folder or file. The layer's own:
    // above it, a place is asked what differs (OfficePlace).
    static bool IsServerAddress(const QString& place);
    // The address without its password, as it may be shown or logged.
    static QString DisplayAddress(const QString& address);
    // How long an office server may stay silent beyond the busy timeout before a statement gives
    // up (ServerFault, stalled): 20 s unless a test asks for less.
    static void SetServerReplyMargin(int ms);
    // Makes the schema `schema` in the server's database if it lacks it; only the setup step and
    // tests call this. Opening it is then Open / Attach.
    static void CreateServerSchema(const QString& address, const QString& schema);
    // Makes each of `schemas` the server's database lacks and runs `within` on the first of them,
    // all in one transaction: cut anywhere, none of it is there. Raises DatabaseError.
    static void CreateServerSchemas(const QString& address, const QStringList& schemas,
                                    const std::function<void(Database& first)>& within);
    // The same, for reading only: a copy that is checked must not be changed by the check.
    static std::unique_ptr<Database> OpenReadOnly(const QString& path);
    // Creates a new, empty file; only the setup step and tests call this.
    static std::unique_ptr<Database> Create(const QString& path);
    // Attaches another existing file to this connection as `schema`; the object returned reads and
    // writes that file. On a server, `path` is the same address and `schema` a schema of the same
    // database, which must exist; unqualified names find the tables of either. Its unqualified table names resolve through the connection, so the files
    // must not share a table name; DDL qualifies its names with Qualified(). Raises inside a
    // transaction (a file; a server's schema attaches inside one, which may have made it), on a
    // missing file and on one that is no database.
    std::unique_ptr<Database> Attach(const QString& path, const QString& schema);
    // How to make a second connection to the same office server, with this one's parameters, for
    // reads beside this connection's transaction: it sees only what is committed, never this
    // connection's own writes. The function may run on another thread, and holds nothing of this
    // connection's. Empty on the files, whose one connection serves every read.
    std::function<std::unique_ptr<Database>()> ConnectionBeside() const;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString Path() const { return m_path; }
    QString Schema() const { return m_schema; }      // "main", or the name it was attached as
    QString Qualified(const QString& name) const;    // "schema"."name", quoted
    // Both to go: the callers above this layer move to the engine's own questions.
    sqlite3* handle() const;          // null on a server
    bool IsServer() const;
    // How this engine keeps the declared schema.
    const SchemaDialect& Dialect() const;
    // Listen() can tell of other stations' notices, so that they need not be polled for.
    bool CanListen() const;
    // Further files can be attached to the connection, one transaction covering them all.
    bool CanAttachFiles() const;
    // Each comparison under GREEKCI calls back into the program, which collates both texts anew:
    // a caller that orders many rows by such a text does better to order them itself, a key a row.
    bool CollatesByCallback() const;
    // The programs that have the database open show themselves on their connections
    // (AnnounceOnServer), where a move or a restore looks for them, not by files in a folder.
    bool ShowsPresenceOnConnection() const;
    // On a server: fn runs on the connection each time it is made again after a break (a restart
    // of the server, a network that dropped it), before the statement that found it broken; what
    // fn raises is that statement's failure, and the connection is made again for the next one.
    // What a program set up on the old connection (its announcement) is lost with it. Nothing on
    // the files, whose connection never breaks so.
    void AfterReconnect(std::function<void(Database& again)> fn);
    // Neither the file nor its folder take writes (a read-only share). A server decides per statement.
    bool IsReadOnly() const;
    void SetBusyTimeout(int ms);
    // What a guard set on the connection (a wait, a lock) set back as it goes, from a destructor:
    // on a connection that broke the setting went with it, and the next connection starts from the
    // program's own, so undo is not run again on a new one and what it raises is dropped.
    void SetBack(const std::function<void()>& undo) noexcept;

    int Execute(const QString& sql, const QVariantList& params = {});  // returns rows changed
    std::unique_ptr<Recordset> OpenRecordset(const QString& sql, const QVariantList& params = {},
                                             RecordsetType type = RecordsetType::Snapshot);
    // First column of the first row; an invalid QVariant and found=false when there is no row.
    QVariant Scalar(const QString& sql, const QVariantList& params = {}, bool* found = nullptr);
    qint64 LastInsertId() const;
    // The row_version of the row of table whose key idColumn is id, when the engine was told it by
    // the connection's last statement (the INSERT that added the row, on a server); nothing when a
    // read must ask for it.
    std::optional<qint64> WrittenRowVersion(const QString& table, const QString& idColumn, qint64 id);
    // The dynaset through which a new row is added: sql (a dynaset's SELECT that finds no row with
    // params) gives its columns and no row. On a server the columns are read once for each text
    // and kept while the connection knows of no change of the schema: each new record's save
    // would otherwise wait for a round trip that can only answer "no row".
    std::unique_ptr<Recordset> OpenForNewRow(const QString& sql, const QVariantList& params);
    // On a server: a connection of its own that is told of every notice sent on channel (a
    // trigger's pg_notify); null on the files, which can not tell. Raises when it can not connect.
    std::unique_ptr<ServerListener> Listen(const QString& channel);
    // Runs a query and hands its rows to fn one at a time as they arrive, none kept; fn must not
    // yield to the event loop (the files' connection is held while the rows are read).
    void StreamRows(const QString& sql, const QVariantList& params, const std::function<void(const StreamedRow&)>& fn);

    QStringList TableNames();
    QStringList ViewNames();
    QStringList FieldNames(const QString& table);   // raises when the table is missing
    // The columns of a table as TableNames() just named it, without asking the catalogue again
    // whether it is there: for a walk over every table, where FieldNames would list them all once a
    // table. Empty for a table that is gone.
    QStringList ListedTableFields(const QString& table);
    // The same for each of tables, by the name given: on a server one question for them all, where
    // the walk would wait for a round trip a table.
    QHash<QString, QStringList> ListedTablesFields(const QStringList& tables);
    bool TableExists(const QString& name);           // exact case
    bool FieldExists(const QString& table, const QString& field);  // exact case
    // The tables, views, indexes and triggers of this database: "table", "view", "index" or
    // "trigger" by lower-case name; on a server also "sequence" ("sequence behind" for one whose next
    // number a row of its column already holds), "disabled trigger" for one that a session of the
    // program does not fire, and "earlier trigger" for an earlier version's counter that this
    // station may make again.
    QHash<QString, QString> SchemaObjects();
    // Every table's columns, by lower-case table name, in lower case.
    QHash<QString, QStringList> TableColumns();
    // Every table's column types as the server holds them ("bigint", "double precision", "text"),
    // by "table.column" in lower case; empty on the files, whose declarations DeclaredColumn reads.
    QHash<QString, QString> ColumnTypes();
    // The version of the program's schema the database holds; 0 when none was recorded.
    int SchemaVersion();
    // A server's schema whose version table is there and empty: emptied since it was made whole, as
    // the table is written in the transaction that made the schema. Never on the files.
    bool VersionEmptied();
    void SetSchemaVersion(int version);
    // The highest number a counted key of the table ever took, also when its rows are gone;
    // found=false when the table never counted one.
    qint64 CounterValue(const QString& table, bool* found = nullptr);
    // Sets that highest number, as a copy of the database carries it over with the rows.
    void SetCounterValue(const QString& table, qint64 value);
    // The column is (part of) the table's primary key.
    bool IsKeyColumn(const QString& table, const QString& column);
    // The table has the key every table the program makes has, that orders its rows as they were
    // written (a file's rowid, a server's "rowid" column): a table without it was made by others.
    bool HasRowKey(const QString& table);
    // What others made on the tables of `own` (by lower-case name, each with the columns that are
    // the program's, in lower case): their other columns, the tables of any schema whose foreign
    // keys delete or change their rows with a row of one of them (followed to the cascade's end),
    // the keys that would refuse the delete of a row that goes (only where some row points at one),
    // the tables that inherit them, their rules but a view's own, and the enabled triggers on them
    // but those named in `ownTriggers` (lower case); and the rules and enabled triggers of every
    // table of others whose rows such a key deletes or changes, at any depth. None on the files, which a restore replaces
    // whole and keeps whole in its backup of what was there.
    std::vector<OthersObject> OthersOn(const QHash<QString, QStringList>& own, const QStringList& ownTriggers);
    // The column as the engine keeps its declaration (found false when the table lacks it); none
    // at all where the engine keeps no declaration as written (a server's tables are made by the
    // program's schema only).
    std::optional<ColumnDeclaration> DeclaredColumn(const QString& table, const QString& column);
    // The first damage the engine's check of its stored pages finds; empty for none, and on a
    // server, which keeps its own pages whole.
    QString PagesFault();

    // Copies the whole database into a new file through the backup interface, a bounded number of
    // pages at a time so other stations can write between the steps; progress(pages done, page count)
    // after each step. Gives up, raising, when other stations keep the file busy for the busy timeout.
    void BackupTo(const QString& path, const std::function<void(int done, int total)>& progress = {});

    // Transactions (see Transaction below) belong to the connection: every file attached to it
    // shares them.
    int TransactionDepth() const;
    // Runs fn now when no transaction is open, else right after the outermost commit, in order.
    // A rollback drops what was queued.
    void AfterCommit(std::function<void()> fn);
    // Runs fn when the outermost transaction rolls back (a cache reloads, a record restores itself).
    void OnRollback(std::function<void()> fn);

    // How many handlers the open transaction has queued (AfterCommit, OnRollback), and the drop of
    // those queued after such a count: the handlers of work that was undone on its own.
    struct QueuedHandlers
    {
        size_t afterCommit = 0, onRollback = 0;
    };
    QueuedHandlers Queued() const;
    void DropQueuedSince(const QueuedHandlers& mark);

    // A batch of items run one after another in the open transaction, each in a savepoint of its
    // own at the same depth: the statements from now on are item's (a number above 0; 0 ends the
    // batch). On an office server an item's end does not wait for its deferred writes: they go
    // with a later item's statements, and when one failed, that later statement raises
    // EarlierItemFailed. On the files every write is done at once, and nothing changes.
    void SetBatchItem(qint64 item);
    // After EarlierItemFailed: takes the failed item back to its savepoint (nothing sent after its
    // failure was done), so the transaction goes on without it.
    void UndoFailedItem();
    // Sends what waits (EarlierItemFailed when an earlier item's write failed).
    void SendDeferred();

    // A part of the open transaction that joined it (JoinedTransactions) rolled back: the
    // transaction can no longer commit, only roll back past the place the parts joined it.
    bool JoinedPartFailed() const;
    // How many items (a receive's records) one savepoint should hold when they join it, each with
    // the transactions it opens: what a savepoint costs this engine against what a long one does.
    qsizetype JoinedRunItems() const;
    // Statements executed so far on the connection; tests read it to show that nothing ran.
    qint64 StatementCount() const;
    // Called again and again while a transaction waits on work of its own between two statements
    // (a file copied to a share): an office server ends a transaction that stays silent for a few
    // seconds, as it would a station that stopped answering, so it is told, at most twice a
    // second, that this one is still at work. Nothing on the files, nor outside a transaction.
    void StillAtWork();
    // The open transaction may stay silent as long as it needs: a backup's snapshot, or a move's hold
    // of the place it leaves, whose statements wait on the other place's writes. Until its end;
    // nothing on the files.
    void QuietForLong();

private:
    friend class Transaction;
    friend class JoinedTransactions;
    friend class GatheredWrites;
    friend class Recordset;
    friend class Engine;
    friend class FileEngine;
    friend class ServerEngine;
    Database() = default;
    // The connection's transaction, which every file on it shares.
    ConnectionTransaction& transaction() const;
    void begin();
    void commit();
    void rollback();
    // Remembers a table of this file, through which a transaction takes the file's write lock.
    void learnLockTable();
    // Takes this file's write lock in the open transaction (once); false for a file without a table.
    bool claimWrite();

    std::shared_ptr<Engine> m_engine;
    struct NewRowShape
    {
        QStringList fields;
        QString table;
        quint64 schemaGeneration = 0;
    };
    QHash<QString, NewRowShape> m_newRowShapes;   // OpenForNewRow's, by statement
    QString m_path;
    QString m_schema = QStringLiteral("main");
    class GatheredWrites* m_gathering = nullptr;
};

// RAII transaction. The outermost one takes the write lock of its file at once (waiting through the
// busy timeout), and each further file of the connection when its first statement in the
// transaction, read or write, goes through that file's object; a commit of one file needs no
// super-journal. Inner ones are savepoints, so operations that call each other nest. Leaving the
// scope without Commit() rolls back.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& m_db;
    int m_level;
    bool m_done = false;
};

// While it lives, transactions begun inside the one open when it was made add no savepoint of their
// own: they are part of that one, as if their statements were its own. For code whose failures all
// go up through that transaction, where each nested savepoint only copies the same pages again.
// A part that rolls back anyway (its failure caught on the way) leaves that transaction unable to
// commit: its commit then fails and it rolls back whole, never keeping half of the work.
class JoinedTransactions
{
public:
    explicit JoinedTransactions(Database& db);
    ~JoinedTransactions();
    JoinedTransactions(const JoinedTransactions&) = delete;
    JoinedTransactions& operator=(const JoinedTransactions&) = delete;

private:
    Database& m_db;
    int m_before;
};

// The design's null helpers.
QVariant NullToEmpty(const QVariant& v);
QVariant EmptyToNull(const QVariant& v);
qint64 NullToZero(const QVariant& v);     // raises std::invalid_argument on a text that is no number
QString NullToNbsp(const QVariant& v);
inline bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
// A yes/no column reads as "not zero".
bool ToBool(const QVariant& v);
