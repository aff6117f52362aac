// Database's API over its connection's engine, and the transactions every file of a connection
// shares: what both engines do alike is here; each engine's own ways are in its class.

#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/Engine.h"
#include "platform/engines/ServerListener.h"

#include <sqlite3.h>
#include <cctype>
#include <utility>

std::unique_ptr<Database> Engine::makeDatabase(std::shared_ptr<Engine> engine, const QString& path, const QString& schema)
{
    // The default constructor is private and open to Engine only as a friend, so std::make_unique
    // could not call it.
    std::unique_ptr<Database> db(new Database);
    db->m_engine = std::move(engine);
    db->m_path = path;
    db->m_schema = schema;
    return db;
}

std::vector<OthersObject> Engine::othersOn(Database&, const QHash<QString, QStringList>&, const QStringList&)
{
    return {};
}

// Const, yet it gives a reference that can be changed: the state belongs to the engine, which the
// Database only points at. Two Database objects with the same engine therefore count one depth and
// share one set of queues.
ConnectionTransaction& Database::transaction() const
{
    return m_engine->m_transaction;
}

bool Engine::claimWriteOf(Database& db)
{
    return db.claimWrite();
}

// ---------------------------------------------------------------- Database

QString QuoteName(const QString& id)
{
    // A quote inside the name is doubled, so it can not end the quoted name early: a"b becomes
    // "a""b".
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool Database::IsServerAddress(const QString& place)
{
    return place.startsWith(QStringLiteral("postgresql://")) || place.startsWith(QStringLiteral("postgres://"));
}

bool Database::IsServer() const
{
    return m_engine->isServer();
}

const SchemaDialect& Database::Dialect() const
{
    return m_engine->dialect();
}

bool Database::CanListen() const
{
    return m_engine->canListen();
}

bool Database::CanAttachFiles() const
{
    return m_engine->canAttachFiles();
}

bool Database::CollatesByCallback() const
{
    return m_engine->collatesByCallback();
}

bool Database::ShowsPresenceOnConnection() const
{
    return m_engine->showsPresenceOnConnection();
}

void Database::AfterReconnect(std::function<void(Database&)> fn)
{
    m_engine->afterReconnect(std::move(fn));
}

bool Database::IsReadOnly() const
{
    return m_engine->isReadOnly(*this);
}

std::unique_ptr<Database> Database::Attach(const QString& path, const QString& schema)
{
    // A server's schema is no file: one made inside the transaction is attached inside it.
    if (transaction().depth() > 0 && m_engine->canAttachFiles())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a file can not be attached inside a transaction"));
    return m_engine->attach(*this, path, schema);
}

std::function<std::unique_ptr<Database>()> Database::ConnectionBeside() const
{
    return m_engine->connectionBeside();
}

// The object of the schema "main" detaches nothing, as that one is the connection's own. The
// engine pointer is tested before transaction() is asked, because transaction() goes through it.
Database::~Database()
{
    // An attached file leaves the connection with its object; inside a transaction it can not,
    // and goes when the connection closes.
    if (m_schema != QStringLiteral("main") && m_engine && transaction().depth() == 0)
        m_engine->detach(*this);
}

QString Database::Qualified(const QString& name) const
{
    const auto quoteId = [](const QString& id) {
        return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    // Each part is quoted on its own, so a dot in a name stays part of it: the schema main and the
    // name a.b give "main"."a.b".
    return quoteId(m_schema) + QLatin1Char('.') + quoteId(name);
}

sqlite3* Database::handle() const
{
    return m_engine->handle();
}

int Database::TransactionDepth() const
{
    return transaction().depth();
}

bool Database::JoinedPartFailed() const
{
    // The mark is the depth of the transaction whose joined part rolled back; 0 means that none
    // did.
    return transaction().m_spoiledAt > 0;
}

qsizetype Database::JoinedRunItems() const
{
    return m_engine->joinedRunItems();
}

qint64 Database::StatementCount() const
{
    return transaction().m_statements;
}

void Database::StillAtWork()
{
    if (transaction().depth() > 0)
        m_engine->stillAtWork();
}

void Database::QuietForLong()
{
    m_engine->quietForLong();
}

void Database::SetBusyTimeout(int ms)
{
    m_engine->setBusyTimeout(ms);
}

void Database::SetBack(const std::function<void()>& undo) noexcept
{
    m_engine->setBack(undo);
}

void Database::learnLockTable()
{
    m_engine->learnLockTable(*this);
}

bool Database::claimWrite()
{
    // A schema this transaction already writes answers at once, so repeated calls cost the engine
    // nothing.
    if (transaction().writes(m_schema))
        return true;
    return m_engine->claimWrite(*this);
}

int Database::Execute(const QString& sql, const QVariantList& params)
{
    return m_engine->execute(*this, sql, params);
}

void Engine::writeOf(Database& db, const QString& sql, const QVariantList& params)
{
    db.m_engine->write(db, sql, params);
}

std::unique_ptr<Recordset> Database::OpenForNewRow(const QString& sql, const QVariantList& params)
{
    // Read before the query runs, so a shape is stored under the number that held when its reading
    // began. An engine that gives no number gets nothing remembered, and each call runs the query.
    const std::optional<quint64> generation = m_engine->schemaGeneration();
    // The key is the statement's text without its parameters, whose values do not change which
    // columns come back. A shape kept under another generation is passed over here and replaced
    // below.
    if (const auto known = m_newRowShapes.constFind(sql);
        generation && known != m_newRowShapes.cend() && known->schemaGeneration == *generation) {
        // No MoveFirst() is needed: a new Recordset stands at -1 with no rows, so isEOF() is true
        // just as after a query that found nothing.
        auto rs = std::make_unique<Recordset>();
        rs->m_db = this;
        rs->m_type = RecordsetType::Dynaset;
        rs->m_fields = known->fields;
        rs->m_table = known->table;
        return rs;
    }
    auto rs = OpenRecordset(sql, params, RecordsetType::Dynaset);
    // Only an answer without a row is remembered, since the shortcut above can give back nothing
    // else. A result that has rows goes to the caller as it was read.
    if (generation && rs->isEOF())
        m_newRowShapes.insert(sql, {rs->m_fields, rs->m_table, *generation});
    return rs;
}

// A snapshot's text goes to the engine untouched. A dynaset's is first rewritten to carry the
// row's id in front, and the ids come back in a list of their own, beside the rows.
std::unique_ptr<Recordset> Database::OpenRecordset(const QString& sql, const QVariantList& params,
                                                   RecordsetType type)
{
    auto rs = std::make_unique<Recordset>();
    rs->m_db = this;
    rs->m_type = type;
    QString text = sql;
    if (type == RecordsetType::Dynaset) {
        // The hidden first column finds each row again when it is edited.
        // Read by hand, not by a pattern: a record's every save opens one.
        const auto blank = [&](qsizetype i) {
            return i < text.size() && text.at(i).unicode() < 0x80 && std::isspace(text.at(i).unicode());
        };
        qsizetype at = 0;
        while (blank(at))
            ++at;
        // The blank after the sixth letter is required, so "SELECTED" is refused, and so is a bare
        // "SELECT" with nothing behind it. A text that begins with WITH or with a comment is
        // refused too.
        qsizetype end = at + 6;
        const bool select = QStringView(text).mid(at, 6).compare(u"SELECT", Qt::CaseInsensitive) == 0 && blank(end);
        if (!select)
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset needs a SELECT: ") + sql);
        while (blank(end))
            ++end;
        // The blanks before and after the word go with it. For "  select  a FROM t", at is 2 and
        // end moves from 8 to 10, so the first ten characters are replaced and the text becomes
        // "SELECT rowid AS __rowid__, a FROM t".
        text.replace(0, end, QStringLiteral("SELECT rowid AS __rowid__, "));
    }
    QueryRows r = m_engine->query(*this, text, params, type == RecordsetType::Dynaset);
    rs->m_fields = std::move(r.fields);
    rs->m_rows = std::move(r.rows);
    rs->m_rowids = std::move(r.rowids);
    rs->m_table = std::move(r.table);
    // Comes after the rows are moved in, because it chooses between position 0 and -1 by whether
    // there are any.
    rs->MoveFirst();
    return rs;
}

QVariant Database::Scalar(const QString& sql, const QVariantList& params, bool* found)
{
    return m_engine->scalar(*this, sql, params, found);
}

std::unique_ptr<ServerListener> Database::Listen(const QString& channel)
{
    return m_engine->listen(channel);
}

void Database::StreamRows(const QString& sql, const QVariantList& params, const std::function<void(const StreamedRow&)>& fn)
{
    m_engine->stream(*this, sql, params, fn);
}

qint64 Database::LastInsertId() const
{
    return m_engine->lastInsertId();
}

std::optional<qint64> Database::WrittenRowVersion(const QString& table, const QString& idColumn, qint64 id)
{
    return m_engine->writtenRowVersion(*this, table, idColumn, id);
}

QStringList Database::TableNames()
{
    return m_engine->tableNames(*this);
}

QStringList Database::ViewNames()
{
    return m_engine->viewNames(*this);
}

QStringList Database::FieldNames(const QString& table)
{
    // The views are asked for only when no table has the name. Both tests are of exact case.
    if (!TableNames().contains(table) && !ViewNames().contains(table))
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no such table: ") + table);
    return ListedTableFields(table);
}

QStringList Database::ListedTableFields(const QString& table)
{
    // A table missing from the engine's answer gives an empty list, not an error.
    return m_engine->fieldNames(*this, {table}).value(table);
}

QHash<QString, QStringList> Database::ListedTablesFields(const QStringList& tables)
{
    return m_engine->fieldNames(*this, tables);
}

bool Database::TableExists(const QString& name)
{
    // SQLite matches names without regard to case; the design's test is exact.
    return TableNames().contains(name, Qt::CaseSensitive);
}

bool Database::FieldExists(const QString& table, const QString& field)
{
    // A missing table raises here, through FieldNames(), and does not answer false; ask
    // TableExists() first where the table may be absent.
    return FieldNames(table).contains(field, Qt::CaseSensitive);
}

QHash<QString, QString> Database::SchemaObjects()
{
    return m_engine->schemaObjects(*this);
}

QHash<QString, QStringList> Database::TableColumns()
{
    return m_engine->tableColumns(*this);
}

QHash<QString, QString> Database::ColumnTypes()
{
    return m_engine->columnTypes(*this);
}

// Version 0 alone does not tell a missing table from an empty one. to_regclass gives NULL for a
// name that does not exist where a plain SELECT from it would fail, so only a table that is there
// yields 1. IsServer() stands first to keep this PostgreSQL function away from the files.
bool Database::VersionEmptied()
{
    // The catalogue's table names leave the version's table out: asked of the server itself.
    return IsServer() && SchemaVersion() == 0
           && Scalar(QStringLiteral("SELECT CASE WHEN to_regclass(?) IS NULL THEN 0 ELSE 1 END"), {Qualified(QStringLiteral("schema_version"))})
                      .toInt() == 1;
}

int Database::SchemaVersion()
{
    return m_engine->schemaVersion(*this);
}

void Database::SetSchemaVersion(int version)
{
    m_engine->setSchemaVersion(*this, version);
}

qint64 Database::CounterValue(const QString& table, bool* found)
{
    return m_engine->counterValue(*this, table, found);
}

void Database::SetCounterValue(const QString& table, qint64 value)
{
    m_engine->setCounterValue(*this, table, value);
}

bool Database::IsKeyColumn(const QString& table, const QString& column)
{
    return m_engine->isKeyColumn(*this, table, column);
}

bool Database::HasRowKey(const QString& table)
{
    return m_engine->hasRowKey(*this, table);
}

std::vector<OthersObject> Database::OthersOn(const QHash<QString, QStringList>& own, const QStringList& ownTriggers)
{
    return m_engine->othersOn(*this, own, ownTriggers);
}

std::optional<ColumnDeclaration> Database::DeclaredColumn(const QString& table, const QString& column)
{
    return m_engine->declaredColumn(*this, table, column);
}

QString Database::PagesFault()
{
    return m_engine->pagesFault(*this);
}

void Database::BackupTo(const QString& path, const std::function<void(int done, int total)>& progress)
{
    m_engine->backupTo(*this, path, progress);
}

void Database::AfterCommit(std::function<void()> fn)
{
    // With no transaction open, fn runs before this returns and what it raises reaches the caller;
    // a queued one's std::exception is caught in commit(). The commit of an inner transaction
    // leaves the queue waiting.
    ConnectionTransaction& t = transaction();
    if (t.m_depth == 0)
        fn();
    else
        t.m_afterCommit.push_back(std::move(fn));
}

void Database::OnRollback(std::function<void()> fn)
{
    // Outside a transaction fn is dropped without being run, as there is nothing left to roll
    // back.
    ConnectionTransaction& t = transaction();
    if (t.m_depth > 0)
        t.m_onRollback.push_back(std::move(fn));
}

Database::QueuedHandlers Database::Queued() const
{
    const ConnectionTransaction& t = transaction();
    return {t.m_afterCommit.size(), t.m_onRollback.size()};
}

void Database::DropQueuedSince(const QueuedHandlers& mark)
{
    // Rolling back a savepoint leaves both queues as they are, so whoever undoes a part must cut
    // its handlers off here. With a mark of 2 and 1 and queues of 5 and 1, the first is cut to 2
    // and the second stays. The size tests matter when the queues have been emptied since the
    // mark: resize would then add empty functions, which throw when called.
    ConnectionTransaction& t = transaction();
    if (t.m_afterCommit.size() > mark.afterCommit)
        t.m_afterCommit.resize(mark.afterCommit);
    if (t.m_onRollback.size() > mark.onRollback)
        t.m_onRollback.resize(mark.onRollback);
}

void Database::SetBatchItem(qint64 item)
{
    m_engine->setBatchItem(item);
}

void Database::UndoFailedItem()
{
    m_engine->undoFailedItem(*this);
}

void Database::SendDeferred()
{
    m_engine->sendDeferred();
}

// Takes one of three ways: the outermost call sends BEGIN, a call inside a joined transaction only
// counts, and any other opens a savepoint. If it raises, the depth is as it was before, which
// matters because a Transaction whose constructor throws never runs its destructor.
void Database::begin()
{
    ConnectionTransaction& c = transaction();
    Controlling controlling(c);
    if (c.m_depth == 0) {
        // Done ahead of BEGIN, so a failure here leaves no transaction to undo.
        if (!m_engine->knowsLockTable(*this))
            learnLockTable();
        // Only the files the operation writes take part in its commit: SQLite commits one file
        // without a super-journal, where BEGIN IMMEDIATE would lock and commit every attached file.
        Execute(QStringLiteral("BEGIN"));
        // Counted only once BEGIN has succeeded, and before the claim, which runs inside the
        // transaction.
        c.m_depth = 1;
        c.m_writing.clear();
        try {
            // False means this file has no table to take its lock through, so the engine is asked
            // to claim the connection in another way.
            if (!claimWrite())
                m_engine->claimConnection(*this);
        } catch (...) {
            // A failure of the ROLLBACK is swallowed so that the throw below passes on the claim's
            // own error, which is the one the caller needs.
            try {
                Execute(QStringLiteral("ROLLBACK"));
            } catch (const DatabaseError&) {}
            c.m_depth = 0;
            c.m_writing.clear();
            throw;
        }
        return;
    }
    // With a join at depth 1, a begin at depth 1 sends no savepoint and only raises the depth to
    // 2. The claim comes before the count, so if it raises, the depth still fits.
    if (c.m_joinAt > 0 && c.m_depth >= c.m_joinAt) {
        claimWrite();
        ++c.m_depth;
        return;
    }
    // Named by the depth before it is raised: at depth 1 this opens sp1 and the depth becomes 2.
    // commit() and rollback() find the same name as depth minus 1.
    Execute(QStringLiteral("SAVEPOINT sp%1").arg(c.m_depth));
    ++c.m_depth;
    try {
        claimWrite();
    } catch (...) {
        --c.m_depth;
        try {
            Execute(QStringLiteral("ROLLBACK TO sp%1").arg(c.m_depth));
            Execute(QStringLiteral("RELEASE sp%1").arg(c.m_depth));
        } catch (const DatabaseError&) {}
        throw;
    }
}

void Database::commit()
{
    ConnectionTransaction& c = transaction();
    Controlling controlling(c);
    // The end of a joined part: no savepoint was opened for it, so there is nothing to release and
    // its work waits for the transaction it joined.
    if (c.m_joinAt > 0 && c.m_depth > c.m_joinAt) {
        --c.m_depth;
        return;
    }
    // Refused before anything is sent and with the depth unchanged, so the Transaction's
    // destructor still finds its own level and rolls back.
    if (c.m_spoiledAt == c.m_depth)
        throw DatabaseError(SQLITE_ABORT, QStringLiteral("Ένα μέρος της εργασίας απέτυχε· δεν αποθηκεύτηκε τίποτα από αυτήν."));
    if (c.m_depth > 1) {
        Execute(QStringLiteral("RELEASE sp%1").arg(c.m_depth - 1));
        --c.m_depth;
        return;
    }
    Execute(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded. The depth must be 0 before the handlers run, so that a
    // transaction opened by one of them starts with a BEGIN of its own and its AfterCommit calls
    // are not mistaken for this one's.
    c.m_depth = 0;
    m_engine->transactionEnded(*this);
    c.m_writing.clear();
    c.m_onRollback.clear();
    controlling.release();
    // A handler may open a transaction of its own and queue more: take the queue first.
    auto queued = std::move(c.m_afterCommit);
    // A vector that was moved from holds nothing certain, so it is emptied explicitly before a
    // handler can queue into it.
    c.m_afterCommit.clear();
    // The data is stored: a handler that fails must not make the operation look failed to its caller
    // (who would undo its record and save it twice), nor keep the handlers after it from running.
    for (auto& fn : queued) {
        try {
            fn();
        } catch (const std::exception& error) {
            ShowUnexpectedError(error);
        }
    }
}

void Database::rollback()
{
    ConnectionTransaction& c = transaction();
    Controlling controlling(c);
    if (c.m_joinAt > 0 && c.m_depth > c.m_joinAt) {
        // Its statements are the joined transaction's own: only that one can undo them.
        --c.m_depth;
        // With a join at depth 1, a rollback at depth 3 lowers the depth to 2 and marks level 1:
        // the commit at level 1 is then refused, though the parts between may still end normally.
        c.m_spoiledAt = c.m_joinAt;
        return;
    }
    // Undoing the marked level, or one outside it, takes the failed part's statements along, so
    // the mark goes. A mark at 1 stays when a savepoint at depth 2 is rolled back, because the
    // spoiled work lies outside that savepoint.
    if (c.m_spoiledAt >= c.m_depth)
        c.m_spoiledAt = 0;
    if (c.m_depth > 1) {
        // An inner failure undoes its own statements; the outer operation decides about the rest.
        try {
            // ROLLBACK TO undoes the statements but leaves the savepoint open, so RELEASE must
            // follow to remove it.
            Execute(QStringLiteral("ROLLBACK TO sp%1").arg(c.m_depth - 1));
            Execute(QStringLiteral("RELEASE sp%1").arg(c.m_depth - 1));
        } catch (const DatabaseError&) {}
        --c.m_depth;
        return;
    }
    // SQLite ends a transaction by itself on some errors, such as a full disk, and ROLLBACK then
    // fails. The error is dropped so that the state below is reset either way.
    try {
        Execute(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError&) {}
    c.m_depth = 0;
    m_engine->transactionEnded(*this);
    c.m_writing.clear();
    controlling.release();
    c.m_afterCommit.clear();
    auto restore = std::move(c.m_onRollback);
    c.m_onRollback.clear();
    // These run with no transaction open, in the order they were queued. A handler must not raise:
    // rollback() is also called from ~Transaction, and an exception leaving a destructor ends the
    // program.
    for (auto& fn : restore)
        fn();
}

// ---------------------------------------------------------------- Transaction

JoinedTransactions::JoinedTransactions(Database& db) : m_db(db), m_before(db.transaction().m_joinAt)
{
    ConnectionTransaction& t = m_db.transaction();
    // An outer join stays in force, so nested guards keep its depth. Made with no transaction
    // open, this stores 0, which means no join, and later transactions nest as usual.
    if (m_before == 0)
        t.m_joinAt = t.m_depth;
}

JoinedTransactions::~JoinedTransactions()
{
    // Puts back what the constructor found, so guards must end in the reverse order of their
    // making, as scopes do.
    m_db.transaction().m_joinAt = m_before;
}

Transaction::Transaction(Database& db) : m_db(db)
{
    m_db.begin();
    // Read after begin(), so it counts this transaction: 1 for the outermost, 2 for the first one
    // inside it.
    m_level = m_db.TransactionDepth();
}

Transaction::~Transaction()
{
    // The depth is compared so that only a transaction still standing at its own level is rolled
    // back; at another depth, the rollback would strike a different one.
    if (!m_done && m_db.TransactionDepth() == m_level)
        m_db.rollback();
}

void Transaction::Commit()
{
    // A second call does nothing, so it can not commit a transaction opened later at the same
    // level.
    if (m_done)
        return;
    // Committing an outer transaction while an inner one is open would release the inner one's work.
    if (m_db.TransactionDepth() != m_level)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a transaction committed while an inner one is open"));
    // A COMMIT refused (another station still reading) leaves the transaction open: the destructor
    // must then roll it back, or the write lock would stay held for the rest of the run.
    m_db.commit();
    m_done = true;
}
