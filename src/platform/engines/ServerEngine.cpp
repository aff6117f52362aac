// The office server's engine: Database's statements, transactions, writer lock, notices and
// catalogue on one connection to the server, kept alive across a restart of the server.

#include "platform/engines/ServerEngine.h"
#include "platform/engines/ServerWire.h"
#include "platform/engines/StatementText.h"
#include "platform/engines/ServerFault.h"
#include "platform/engines/ServerListener.h"

#include <sqlite3.h>
#include <QRegularExpression>
#include <utility>

std::unique_ptr<Database> ServerEngine::open(const QString& address, int busyTimeoutMs)
{
    auto engine = std::make_shared<ServerEngine>();
    engine->m_server = server::Connect(address, busyTimeoutMs);
    engine->m_path = server::DisplayAddress(address);
    std::unique_ptr<Database> db = makeDatabase(engine, engine->m_path, QStringLiteral("main"));
    if (!server::SchemaExists(*engine->m_server, db->m_schema))
        throw ServerFault(ServerFault::Reason::NotOffice, QStringLiteral("no office's schema main: ") + db->m_path);
    return db;
}

std::function<std::unique_ptr<Database>()> ServerEngine::connectionBeside() const
{
    return [address = QString::fromUtf8(m_server->address), ms = m_server->busyTimeoutMs, path = m_path] {
        auto engine = std::make_shared<ServerEngine>();
        engine->m_server = server::Connect(address, ms);
        engine->m_path = path;
        return makeDatabase(engine, path, QStringLiteral("main"));
    };
}

void ServerEngine::CreateSchema(const QString& address, const QString& schema)
{
    auto c = server::Connect(address, 10000);
    server::Run(*c, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + server::quoteId(schema), {}, false, false);
}

void ServerEngine::CreateSchemas(const QString& address, const QStringList& schemas,
                                 const std::function<void(Database& first)>& within)
{
    // Opened without asking for the schemas: they are made here, inside the transaction.
    auto engine = std::make_shared<ServerEngine>();
    engine->m_server = server::Connect(address, 10000);
    engine->m_path = server::DisplayAddress(address);
    std::unique_ptr<Database> db = makeDatabase(engine, engine->m_path, schemas.value(0));
    Transaction tr(*db);
    for (const QString& schema : schemas)
        db->Execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + server::quoteId(schema));
    if (within)
        within(*db);
    tr.Commit();
}

std::optional<quint64> ServerEngine::schemaGeneration() const
{
    return m_server->schemaGeneration;
}

ServerConnection& ServerEngine::server() const
{
    // After a restart of the server a station goes on where no transaction was cut: it connects
    // again. Inside a transaction the broken connection is reported, and the transaction is lost.
    if (m_settingBack && !server::Stands(*m_server))
        throw ServerFault(ServerFault::Reason::Lost, QStringLiteral("the connection broke before a setting was set back: ") + m_path);
    if (transaction().depth() == 0 && server::Revive(*m_server) && m_reconnected) {
        // The new connection serves nothing else before it is what the old one was; refused, it goes.
        const auto again = makeDatabase(std::const_pointer_cast<Engine>(shared_from_this()), m_path, QStringLiteral("main"));
        try {
            m_reconnected(*again);
        } catch (...) {
            server::Drop(*m_server);
            throw;
        }
    }
    return *m_server;
}

std::unique_ptr<Database> ServerEngine::attach(Database& from, const QString&, const QString& schema)
{
    // The user's tables are a schema of the same database, on the same connection.
    if (!server::SchemaExists(server(), schema))
        throw ServerFault(ServerFault::Reason::NotOffice, QStringLiteral("no office's schema ") + schema
                                                              + QStringLiteral(": ") + from.m_path);
    return makeDatabase(shared_from_this(), from.m_path, schema);
}

void ServerEngine::setBusyTimeout(int ms)
{
    // Kept first: a connection made after this one broke waits as long.
    m_server->busyTimeoutMs = ms;
    server::SetBusyTimeout(server(), ms);
}

void ServerEngine::setBack(const std::function<void()>& undo) noexcept
{
    // A connection made again for it would first announce the station and read the move's note,
    // which can fail, for a setting a new connection starts without anyway.
    const bool outer = std::exchange(m_settingBack, true);
    try {
        undo();
    } catch (...) {
    }
    m_settingBack = outer;
}

bool ServerEngine::claimWrite(Database& db)
{
    transaction().markWriting(db.m_schema);
    Controlling controlling(transaction());
    try {
        server::LockSchema(server(), db.m_schema);
    } catch (...) {
        transaction().unmarkWriting(db.m_schema);
        throw;
    }
    return true;
}

void ServerEngine::stillAtWork()
{
    if (m_toldAtWork.isValid() && m_toldAtWork.elapsed() < 500)
        return;
    // A statement of no effect, outside the transaction's savepoints and deferred writes: what the
    // server's bound on a silent transaction counts is that one came.
    server::simple(*m_server, "SELECT 1");
    m_toldAtWork.start();
}

void ServerEngine::quietForLong()
{
    server::simple(*m_server, "SELECT set_config('idle_in_transaction_session_timeout', '0', true)");
}

void ServerEngine::setBatchItem(qint64 item)
{
    m_server->batchItem = item;
    if (item == 0)
        m_server->reservedKeys.clear();
    else if (transaction().depth() > 0)
        server::SendAhead(server());
}

void ServerEngine::undoFailedItem(Database& db)
{
    // The unwinding of the later item's own transaction may have taken it back already.
    if (!m_server->deferredFailure || transaction().depth() == 0)
        return;
    Controlling undoing(transaction());
    db.Execute(QStringLiteral("ROLLBACK TO sp%1").arg(transaction().depth()));
    db.Execute(QStringLiteral("RELEASE sp%1").arg(transaction().depth()));
}

void ServerEngine::sendDeferred()
{
    server::RaiseDeferredFailure(*m_server);
    server::SendDeferred(server());
}

std::optional<std::pair<QString, qint64>> ServerEngine::reserveKey(Database& db, const QString& table, const QStringList& given)
{
    if (transaction().depth() == 0 || transaction().controlling() || m_server->batchItem == 0)
        return std::nullopt;
    const std::optional<std::pair<QByteArray, Oid>> counted = server::CountedKeyOf(server(), table);
    if (!counted)
        return std::nullopt;
    const QString column = QString::fromUtf8(counted->first);
    for (const QString& g : given)
        if (g.compare(column, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    auto next = m_server->reservedKeys.find(counted->second);
    if (next == m_server->reservedKeys.end()) {
        // The number the counter's trigger would give the next row, under the lock that trigger
        // takes, held to the commit: no other writer numbers a row of the table meanwhile.
        const qsizetype dot = table.lastIndexOf(u'.');
        if (dot < 0)
            return std::nullopt;
        QString name = table.mid(dot + 1);
        name.remove(u'"');
        server::RaiseDeferredFailure(*m_server);
        if (!transaction().writes(db.m_schema))
            claimWriteOf(db);
        const ServerResult r = server::Run(server(),
                                           QStringLiteral("SELECT greatest(c.last, (SELECT max(%1) FROM %2)) FROM %3.orvalis_counters c "
                                                          "WHERE c.name = ? FOR UPDATE")
                                               .arg(server::quoteId(column), table, table.left(dot)),
                                           {name}, false, true);
        if (r.rows.empty() || r.rows.front().isEmpty() || r.rows.front().front().isNull())
            return std::nullopt;
        next = m_server->reservedKeys.insert(counted->second, r.rows.front().front().toLongLong() + 1);
    }
    return std::pair{column, (*next)++};
}

void ServerEngine::writeNewRow(Database& db, const QString& sql, const QVariantList& params, qint64 key)
{
    m_server->writtenVersion.reset();
    server::RaiseDeferredFailure(*m_server);
    if (!transaction().writes(db.m_schema))
        claimWriteOf(db);
    transaction().countStatement();
    statement::Record(sql, true);
    if (!server::DeferWrite(server(), sql, params, true)) {
        try {
            server::Run(server(), sql, params, false, true);
        } catch (...) {
            // Its key was not used: the next row takes it, as the counter would give it.
            m_server->reservedKeys.clear();
            throw;
        }
    }
    // As the INSERT would report them: a counted key is also the row's hidden key.
    m_server->lastInsertId = key;
    m_server->lastInsertRowid = key;
}

ServerResult ServerEngine::run(Database& db, const QString& sql, const QVariantList& params, bool dynaset)
{
    m_server->writtenVersion.reset();
    // After a deferred write failed, only a rollback goes on.
    const bool undoing = transaction().controlling() && sql.startsWith(QLatin1String("ROLLBACK"));
    if (!undoing)
        server::RaiseDeferredFailure(*m_server);
    if (transaction().depth() > 0 && !transaction().controlling() && !transaction().writes(db.m_schema))
        claimWriteOf(db);
    transaction().countStatement();
    statement::Record(sql, true);
    // A rollback may give back keys reserved ahead, and the counter's lock with them.
    if (undoing)
        m_server->reservedKeys.clear();
    else if (transaction().depth() > 0 && !transaction().controlling())
        server::ForgetReservedKeys(server(), sql);
    if (transaction().depth() > 0 && transaction().controlling() && server::DeferControl(server(), sql))
        return {};
    try {
        if (transaction().depth() == 0 && !transaction().controlling() && !dynaset && server::IsWrite(sql))
            return server::RunLocked(server(), db.m_schema, sql, params);
        ServerResult result = server::Run(server(), sql, params, dynaset, transaction().depth() > 0 && !transaction().controlling());
        if (undoing)
            server::ForgetDeferredFailure(server());
        return result;
    } catch (const ServerFault& fault) {
        // The server restarted since the last statement. A read, or the start of a transaction,
        // is asked again on a new connection; a write is not, as it may have been done.
        static const QRegularExpression again(QStringLiteral("^\\s*(SELECT|BEGIN)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (transaction().depth() > 0 || m_settingBack || fault.reason() != ServerFault::Reason::Lost || !again.match(sql).hasMatch())
            throw;
        return server::Run(server(), sql, params, dynaset, false);
    }
}

int ServerEngine::execute(Database& db, const QString& sql, const QVariantList& params)
{
    return run(db, sql, params, false).changed;
}

void ServerEngine::write(Database& db, const QString& sql, const QVariantList& params)
{
    m_server->writtenVersion.reset();
    if (transaction().depth() > 0 && !transaction().controlling()) {
        server::RaiseDeferredFailure(*m_server);
        if (!transaction().writes(db.m_schema))
            claimWriteOf(db);
        if (server::DeferWrite(server(), sql, params)) {
            transaction().countStatement();
            statement::Record(sql, true);
            server::SendLargeAhead(server());
            return;
        }
    }
    run(db, sql, params, false);
}

QueryRows ServerEngine::query(Database& db, const QString& sql, const QVariantList& params, bool dynaset)
{
    ServerResult r = run(db, sql, params, dynaset);
    QueryRows rs;
    rs.fields = std::move(r.fields);
    rs.rows = std::move(r.rows);
    rs.rowids = std::move(r.rowids);
    rs.table = std::move(r.table);
    return rs;
}

QVariant ServerEngine::scalar(Database& db, const QString& sql, const QVariantList& params, bool* found)
{
    const ServerResult r = run(db, sql, params, false);
    if (found)
        *found = !r.rows.empty();
    return r.rows.empty() || r.rows.front().isEmpty() ? QVariant() : r.rows.front().front();
}

qint64 ServerEngine::lastInsertId() const
{
    // A deferred INSERT reports its id as the files' would, once it is done.
    server::SendDeferred(server(), true);
    return server::LastInsertId(server());
}

qint64 ServerEngine::lastInsertRowKey() const
{
    server::SendDeferred(server(), true);
    return server::LastInsertRowid(server());
}

std::optional<qint64> ServerEngine::writtenRowVersion(Database& db, const QString& table, const QString& idColumn, qint64 id)
{
    return server::WrittenRowVersion(*m_server, db.Qualified(table), idColumn, id);
}

std::unique_ptr<ServerListener> ServerEngine::listen(const QString& channel)
{
    return std::unique_ptr<ServerListener>(new ServerListener(server::Listen(server(), channel)));
}

void ServerEngine::stream(Database& db, const QString& sql, const QVariantList& params,
                          const std::function<void(const StreamedRow&)>& fn)
{
    m_server->writtenVersion.reset();
    server::RaiseDeferredFailure(*m_server);
    if (transaction().depth() > 0 && !transaction().controlling() && !transaction().writes(db.m_schema))
        claimWriteOf(db);
    transaction().countStatement();
    statement::Record(sql, true);
    // Rows are streamed one statement at a time: what was deferred goes first.
    server::SendDeferred(server());
    // As a read outside a transaction: asked again after a restart of the server, when no row came.
    bool delivered = false;
    try {
        server::Stream(server(), sql, params, [&](const StreamedRow& row) {
            delivered = true;
            fn(row);
        });
    } catch (const ServerFault& fault) {
        if (transaction().depth() > 0 || fault.reason() != ServerFault::Reason::Lost || delivered)
            throw;
        server::Stream(server(), sql, params, fn);
    }
}

QStringList ServerEngine::tableNames(Database& db)
{
    return server::RelationNames(server(), db.m_schema, false);
}

QStringList ServerEngine::viewNames(Database& db)
{
    return server::RelationNames(server(), db.m_schema, true);
}

QHash<QString, QStringList> ServerEngine::fieldNames(Database& db, const QStringList& tables)
{
    return server::ColumnNames(server(), db.m_schema, tables);
}

QHash<QString, QString> ServerEngine::schemaObjects(Database& db)
{
    return server::SchemaObjects(server(), db.m_schema);
}

QHash<QString, QStringList> ServerEngine::tableColumns(Database& db)
{
    return server::TableColumns(server(), db.m_schema);
}

QHash<QString, QString> ServerEngine::columnTypes(Database& db)
{
    return server::ColumnTypes(server(), db.m_schema);
}

int ServerEngine::schemaVersion(Database& db)
{
    return server::SchemaVersion(server(), db.m_schema);
}

void ServerEngine::setSchemaVersion(Database& db, int version)
{
    m_server->writtenVersion.reset();
    server::RaiseDeferredFailure(*m_server);
    server::SendDeferred(server());
    transaction().countStatement();
    server::SetSchemaVersion(server(), db.m_schema, version);
}

qint64 ServerEngine::counterValue(Database& db, const QString& table, bool* found)
{
    const qint64 value = server::CounterValue(server(), db.m_schema, table);
    if (found)
        *found = value >= 0;
    return qMax<qint64>(value, 0);
}

void ServerEngine::setCounterValue(Database& db, const QString& table, qint64 value)
{
    db.Execute(QStringLiteral("INSERT INTO %1 (name, last) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET last = excluded.last")
                   .arg(db.Qualified(QStringLiteral("orvalis_counters"))),
               {table.toLower(), value});
}

bool ServerEngine::isKeyColumn(Database& db, const QString& table, const QString& column)
{
    return server::IsKeyColumn(server(), db.m_schema, table, column);
}

bool ServerEngine::hasRowKey(Database& db, const QString& table)
{
    return server::HasRowKey(server(), db.m_schema, table);
}

std::vector<OthersObject> ServerEngine::othersOn(Database& db, const QHash<QString, QStringList>& own, const QStringList& ownTriggers)
{
    return server::OthersOn(server(), db.m_schema, own, ownTriggers);
}

void ServerEngine::backupTo(Database&, const QString&, const std::function<void(int, int)>&)
{
    throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a server's database is not copied into a file this way"));
}
