// Database's API over its connection's engine, and the transactions every file of a connection
// shares: what both engines do alike is here; each engine's own ways are in its class.

#include "platform/engines/Database.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/desktop/Application.h"
#include "platform/engines/Engine.h"
#include "platform/engines/FileEngine.h"
#include "platform/engines/ServerEngine.h"
#include "platform/engines/ServerListener.h"

#include <sqlite3.h>
#include <QFileInfo>
#include <cctype>
#include <utility>

bool DatabaseError::isBusy() const
{
    return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED;
}

std::unique_ptr<Database> Engine::makeDatabase(std::shared_ptr<Engine> engine, const QString& path, const QString& schema)
{
    std::unique_ptr<Database> db(new Database);
    db->m_engine = std::move(engine);
    db->m_path = path;
    db->m_schema = schema;
    return db;
}

bool Engine::claimWriteOf(Database& db)
{
    return db.claimWrite();
}

// ---------------------------------------------------------------- Database

QString QuoteName(const QString& id)
{
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool Database::IsServerAddress(const QString& place)
{
    return place.startsWith(QStringLiteral("postgresql://")) || place.startsWith(QStringLiteral("postgres://"));
}

QString Database::DisplayAddress(const QString& address)
{
    return server::DisplayAddress(address);
}

void Database::SetServerReplyMargin(int ms)
{
    server::SetReplyMargin(ms);
}

void Database::CreateServerSchema(const QString& address, const QString& schema)
{
    ServerEngine::CreateSchema(address, schema);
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

std::unique_ptr<Database> Database::Open(const QString& path, int busyTimeoutMs)
{
    if (IsServerAddress(path))
        return ServerEngine::open(path, busyTimeoutMs);
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    FileEngine::requirePlainCompanions(path);
    return FileEngine::open(path, SQLITE_OPEN_READWRITE, busyTimeoutMs);
}

std::unique_ptr<Database> Database::OpenReadOnly(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    return FileEngine::open(path, SQLITE_OPEN_READONLY, 10000);
}

std::unique_ptr<Database> Database::Create(const QString& path)
{
    return FileEngine::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 10000);
}

std::unique_ptr<Database> Database::Attach(const QString& path, const QString& schema)
{
    if (m_engine->depth > 0)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a file can not be attached inside a transaction"));
    return m_engine->attach(*this, path, schema);
}

Database::~Database()
{
    // An attached file leaves the connection with its object; inside a transaction it can not,
    // and goes when the connection closes.
    if (m_schema != QStringLiteral("main") && m_engine && m_engine->depth == 0)
        m_engine->detach(*this);
}

QString Database::Qualified(const QString& name) const
{
    const auto quoteId = [](const QString& id) {
        return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    return quoteId(m_schema) + QLatin1Char('.') + quoteId(name);
}

sqlite3* Database::handle() const
{
    return m_engine->handle();
}

int Database::TransactionDepth() const
{
    return m_engine->depth;
}

qint64 Database::StatementCount() const
{
    return m_engine->statements;
}

void Database::StillAtWork()
{
    if (m_engine->depth > 0)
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

void Database::learnLockTable()
{
    m_engine->learnLockTable(*this);
}

bool Database::claimWrite()
{
    if (m_engine->writing.contains(m_schema))
        return true;
    return m_engine->claimWrite(*this);
}

int Database::Execute(const QString& sql, const QVariantList& params)
{
    return m_engine->execute(*this, sql, params);
}

void DeferredWrite(Database& db, const QString& sql, const QVariantList& params)
{
    Engine::writeOf(db, sql, params);
}

void DeferredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    DeferredWrite(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                          .arg(table, columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(columns.size() - 1)),
                  values);
}

void Engine::writeOf(Database& db, const QString& sql, const QVariantList& params)
{
    db.m_engine->write(db, sql, params);
}

std::unique_ptr<Recordset> Database::OpenForNewRow(const QString& sql, const QVariantList& params)
{
    const std::optional<quint64> generation = m_engine->schemaGeneration();
    if (const auto known = m_newRowShapes.constFind(sql);
        generation && known != m_newRowShapes.cend() && known->schemaGeneration == *generation) {
        auto rs = std::make_unique<Recordset>();
        rs->m_db = this;
        rs->m_type = RecordsetType::Dynaset;
        rs->m_fields = known->fields;
        rs->m_table = known->table;
        return rs;
    }
    auto rs = OpenRecordset(sql, params, RecordsetType::Dynaset);
    if (generation && rs->isEOF())
        m_newRowShapes.insert(sql, {rs->m_fields, rs->m_table, *generation});
    return rs;
}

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
        qsizetype end = at + 6;
        const bool select = QStringView(text).mid(at, 6).compare(u"SELECT", Qt::CaseInsensitive) == 0 && blank(end);
        if (!select)
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset needs a SELECT: ") + sql);
        while (blank(end))
            ++end;
        text.replace(0, end, QStringLiteral("SELECT rowid AS __rowid__, "));
    }
    QueryRows r = m_engine->query(*this, text, params, type == RecordsetType::Dynaset);
    rs->m_fields = std::move(r.fields);
    rs->m_rows = std::move(r.rows);
    rs->m_rowids = std::move(r.rowids);
    rs->m_table = std::move(r.table);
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
    if (!TableNames().contains(table) && !ViewNames().contains(table))
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no such table: ") + table);
    return m_engine->fieldNames(*this, table);
}

bool Database::TableExists(const QString& name)
{
    // SQLite matches names without regard to case; the design's test is exact.
    return TableNames().contains(name, Qt::CaseSensitive);
}

bool Database::FieldExists(const QString& table, const QString& field)
{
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
    if (m_engine->depth == 0)
        fn();
    else
        m_engine->afterCommit.push_back(std::move(fn));
}

void Database::OnRollback(std::function<void()> fn)
{
    if (m_engine->depth > 0)
        m_engine->onRollback.push_back(std::move(fn));
}

Database::QueuedHandlers Database::Queued() const
{
    return {m_engine->afterCommit.size(), m_engine->onRollback.size()};
}

void Database::DropQueuedSince(const QueuedHandlers& mark)
{
    if (m_engine->afterCommit.size() > mark.afterCommit)
        m_engine->afterCommit.resize(mark.afterCommit);
    if (m_engine->onRollback.size() > mark.onRollback)
        m_engine->onRollback.resize(mark.onRollback);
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

void Database::begin()
{
    Engine& c = *m_engine;
    Controlling controlling(c.controlling);
    if (c.depth == 0) {
        if (!c.knowsLockTable(*this))
            learnLockTable();
        // Only the files the operation writes take part in its commit: SQLite commits one file
        // without a super-journal, where BEGIN IMMEDIATE would lock and commit every attached file.
        Execute(QStringLiteral("BEGIN"));
        c.depth = 1;
        c.writing.clear();
        try {
            if (!claimWrite())
                c.claimConnection(*this);
        } catch (...) {
            try {
                Execute(QStringLiteral("ROLLBACK"));
            } catch (const DatabaseError&) {}
            c.depth = 0;
            c.writing.clear();
            throw;
        }
        return;
    }
    if (c.joinAt > 0 && c.depth >= c.joinAt) {
        claimWrite();
        ++c.depth;
        return;
    }
    Execute(QStringLiteral("SAVEPOINT sp%1").arg(c.depth));
    ++c.depth;
    try {
        claimWrite();
    } catch (...) {
        --c.depth;
        try {
            Execute(QStringLiteral("ROLLBACK TO sp%1").arg(c.depth));
            Execute(QStringLiteral("RELEASE sp%1").arg(c.depth));
        } catch (const DatabaseError&) {}
        throw;
    }
}

void Database::commit()
{
    Engine& c = *m_engine;
    Controlling controlling(c.controlling);
    if (c.joinAt > 0 && c.depth > c.joinAt) {
        --c.depth;
        return;
    }
    if (c.spoiledAt == c.depth)
        throw DatabaseError(SQLITE_ABORT, QStringLiteral("Ένα μέρος της εργασίας απέτυχε· δεν αποθηκεύτηκε τίποτα από αυτήν."));
    if (c.depth > 1) {
        Execute(QStringLiteral("RELEASE sp%1").arg(c.depth - 1));
        --c.depth;
        return;
    }
    Execute(QStringLiteral("COMMIT"));
    c.depth = 0;
    c.transactionEnded(*this);
    c.writing.clear();
    c.onRollback.clear();
    controlling.release();
    // A handler may open a transaction of its own and queue more: take the queue first.
    auto queued = std::move(c.afterCommit);
    c.afterCommit.clear();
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
    Engine& c = *m_engine;
    Controlling controlling(c.controlling);
    if (c.joinAt > 0 && c.depth > c.joinAt) {
        // Its statements are the joined transaction's own: only that one can undo them.
        --c.depth;
        c.spoiledAt = c.joinAt;
        return;
    }
    if (c.spoiledAt >= c.depth)
        c.spoiledAt = 0;
    if (c.depth > 1) {
        // An inner failure undoes its own statements; the outer operation decides about the rest.
        try {
            Execute(QStringLiteral("ROLLBACK TO sp%1").arg(c.depth - 1));
            Execute(QStringLiteral("RELEASE sp%1").arg(c.depth - 1));
        } catch (const DatabaseError&) {}
        --c.depth;
        return;
    }
    try {
        Execute(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError&) {}
    c.depth = 0;
    c.transactionEnded(*this);
    c.writing.clear();
    controlling.release();
    c.afterCommit.clear();
    auto restore = std::move(c.onRollback);
    c.onRollback.clear();
    for (auto& fn : restore)
        fn();
}

// ---------------------------------------------------------------- Transaction

JoinedTransactions::JoinedTransactions(Database& db) : m_db(db), m_before(db.m_engine->joinAt)
{
    if (m_before == 0)
        m_db.m_engine->joinAt = m_db.m_engine->depth;
}

JoinedTransactions::~JoinedTransactions()
{
    m_db.m_engine->joinAt = m_before;
}

Transaction::Transaction(Database& db) : m_db(db)
{
    m_db.begin();
    m_level = m_db.TransactionDepth();
}

Transaction::~Transaction()
{
    if (!m_done && m_db.TransactionDepth() == m_level)
        m_db.rollback();
}

void Transaction::Commit()
{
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
