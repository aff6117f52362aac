#include "platform/Database.h"
#include "platform/DatabaseCompanion.h"
#include "platform/Application.h"
#include "platform/SqlFunctions.h"
#include "platform/ServerEngine.h"
#include "platform/ServerListener.h"
#include "platform/ServerFault.h"
#include "platform/StatementText.h"
#include "platform/StoredValue.h"
#include "platform/WriterQueue.h"

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QDate>
#include <QDateTime>
#include <cmath>
#include <limits>
#include <utility>
#include <sys/stat.h>

bool DatabaseError::isBusy() const
{
    return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED;
}

namespace {

[[noreturn]] void raise(sqlite3* db, int rc, const QString& context = {})
{
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg += QStringLiteral(" (") + context + QLatin1Char(')');
    throw DatabaseError(db ? sqlite3_extended_errcode(db) : rc, msg);
}

void bindValue(sqlite3* db, sqlite3_stmt* st, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    const StoredValue value = StoredValue::Of(v);
    switch (value.kind) {
    case StoredValue::Kind::Null:
        rc = sqlite3_bind_null(st, index);
        break;
    case StoredValue::Kind::Integer:
        rc = sqlite3_bind_int64(st, index, value.integer);
        break;
    case StoredValue::Kind::Real:
        rc = sqlite3_bind_double(st, index, value.real);
        break;
    case StoredValue::Kind::Bytes:
        rc = sqlite3_bind_blob64(st, index, value.bytes.constData(), sqlite3_uint64(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    case StoredValue::Kind::Text:
        rc = sqlite3_bind_text(st, index, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK)
        raise(db, rc);
}

QVariant columnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        // Stored as UTF-8: Qt decodes it faster than the engine's own translation to UTF-16.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, i);
        return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i)));
    }
    default:
        return QVariant();
    }
}

QString quoteId(const QString& id)
{
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Marks the transaction's own statements (begin, savepoints, commit, rollback) while they run.
struct Controlling
{
    bool& flag;
    bool was;
    explicit Controlling(bool& f) : flag(f), was(std::exchange(f, true)) {}
    ~Controlling() { flag = was; }
    void release() { flag = was; }
};

} // namespace

// What the files of one connection share: the handle, the transaction and its queues.
struct DatabaseConnection
{
    sqlite3* db = nullptr;
    WriterWait writerWait;                      // db's busy handler: stations take turns
    std::shared_ptr<ServerConnection> server;   // instead of db, on an office server
    int depth = 0;
    qint64 statements = 0;
    std::vector<std::function<void()>> afterCommit;
    std::vector<std::function<void()>> onRollback;
    // Statements that ran before, reset, by their text: preparing one costs more than running most
    // of the program's, and a replay or a save runs the same few thousands of times.
    QHash<QByteArray, sqlite3_stmt*> idle;
    // The files (by schema) whose write lock the open transaction holds, and a table of each file
    // that a write of no row names to take it.
    QStringList writing;
    QHash<QString, QString> lockTable;
    // Set while the transaction's own statements run (begin, savepoints, commit, rollback).
    bool controlling = false;
    ~DatabaseConnection()
    {
        for (sqlite3_stmt* st : std::as_const(idle))
            sqlite3_finalize(st);
        if (db)
            sqlite3_close_v2(db);
    }
    sqlite3_stmt* takeIdle(const QByteArray& text) { return idle.take(text); }
    void giveBack(sqlite3_stmt* st)
    {
        constexpr qsizetype MaxIdle = 200;
        // Reset, it holds no lock and keeps no transaction from ending.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        const QByteArray text(sqlite3_sql(st));
        if (idle.size() >= MaxIdle || idle.contains(text))
            sqlite3_finalize(st);
        else
            idle.insert(text, st);
    }
};

namespace {

struct Statement
{
    sqlite3_stmt* st = nullptr;
    DatabaseConnection* conn = nullptr;
    ~Statement()
    {
        if (st)
            conn->giveBack(st);
    }
};

// The engine opens a journal it finds beside a file before the first read: a pipe there would
// never answer, and a link or a folder is no journal the engine left. Only a plain file, or none.
void requirePlainCompanions(const QString& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        struct stat st;
        if (::lstat(QFile::encodeName(companion).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CompanionNotAFile(companion);
    }
}

// A restore renamed other files over the ones this connection opened: whatever it wrote now would
// go into files that no longer belong to the office. Raised as the write transaction begins.
void requireUnmoved(sqlite3* db, const QString& schema, const QString& path)
{
    int moved = 0;
    if (sqlite3_file_control(db, schema.toUtf8().constData(), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        throw DatabaseError(SQLITE_READONLY_DBMOVED,
                            QStringLiteral("Το αρχείο \"%1\" αντικαταστάθηκε όσο ήταν ανοιχτό· η αλλαγή δεν αποθηκεύτηκε.").arg(path));
}

} // namespace

CompanionNotAFile::CompanionNotAFile(const QString& path)
    : DatabaseError(SQLITE_IOERR, QStringLiteral("not a plain file beside the database: ") + path), m_path(path)
{
}

namespace {
int serverFaultCode(ServerFault::Reason reason)
{
    switch (reason) {
    case ServerFault::Reason::Unreachable:
    case ServerFault::Reason::Untrusted:
        return SQLITE_CANTOPEN;
    case ServerFault::Reason::Login:
        return SQLITE_AUTH;
    case ServerFault::Reason::NoDatabase:
    case ServerFault::Reason::NotOffice:
        return SQLITE_NOTADB;
    default:
        return SQLITE_IOERR;
    }
}
} // namespace

ServerFault::ServerFault(Reason reason, const QString& message)
    : DatabaseError(serverFaultCode(reason), message), m_reason(reason)
{
}

// ---------------------------------------------------------------- Database

std::unique_ptr<Database> Database::openFile(const QString& path, int flags, int busyTimeoutMs)
{
    std::unique_ptr<Database> db(new Database);
    db->m_conn = std::make_shared<DatabaseConnection>();
    db->m_path = path;
    const QByteArray p = QFileInfo(path).absoluteFilePath().toUtf8();
    // An operation inside a larger transaction (a record of a receive, a row of a LAN replay, a save
    // inside a delete) is a savepoint, which keeps the pages it changes in a journal of its own. In
    // memory, that is a copy per page; past the engine's default of 64 KiB (one estate's save) it
    // was a write to a temporary file per page. A limit of its own would not serve: the engine
    // holds a limited journal in one block of the limit's size, taken and given back by every
    // savepoint that writes (4 MiB for each row of a replay). Unlimited, the journal grows in
    // blocks of 1 KiB as pages come, and is given back when the savepoint ends; it holds no more
    // than the pages the savepoint changed. Only possible before the engine's first use.
    static const int spill = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, -1);
    Q_UNUSED(spill);
    sqlite3*& handle = db->m_conn->db;
    int rc = sqlite3_open_v2(p.constData(), &handle, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw DatabaseError(rc, msg + QStringLiteral(": ") + path);
    }
    sqlite3_extended_result_codes(handle, 1);
    // Double-quoted text is a column name, never a string: a value can not pass itself off as SQL.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerSqlFunctions(handle);
    db->SetBusyTimeout(busyTimeoutMs);
    // Reading the schema at once makes a file that is no database fail here, not at first use.
    db->learnLockTable();
    // Several stations may share the folder over a network share: WAL is not safe there.
    db->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    db->Execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
    return db;
}

bool Database::IsServerAddress(const QString& place)
{
    return place.startsWith(QStringLiteral("postgresql://")) || place.startsWith(QStringLiteral("postgres://"));
}

QString Database::DisplayAddress(const QString& address)
{
    return server::DisplayAddress(address);
}

std::unique_ptr<Database> Database::openServer(const QString& address, int busyTimeoutMs)
{
    std::unique_ptr<Database> db(new Database);
    db->m_conn = std::make_shared<DatabaseConnection>();
    db->m_conn->server = server::Connect(address, busyTimeoutMs);
    db->m_path = server::DisplayAddress(address);
    if (!server::SchemaExists(*db->m_conn->server, db->m_schema))
        throw ServerFault(ServerFault::Reason::NotOffice, QStringLiteral("no office's schema main: ") + db->m_path);
    return db;
}

void Database::SetServerReplyMargin(int ms)
{
    server::SetReplyMargin(ms);
}

void Database::CreateServerSchema(const QString& address, const QString& schema)
{
    auto c = server::Connect(address, 10000);
    server::Run(*c, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoteId(schema), {}, false, false);
}

ServerConnection& Database::server() const
{
    // After a restart of the server a station goes on where no transaction was cut: it connects
    // again. Inside a transaction the broken connection is reported, and the transaction is lost.
    if (m_conn->depth == 0)
        server::Revive(*m_conn->server);
    return *m_conn->server;
}

bool Database::IsServer() const
{
    return m_conn->server != nullptr;
}

bool Database::IsReadOnly() const
{
    if (IsServer())
        return false;
    return sqlite3_db_readonly(m_conn->db, m_schema.toUtf8().constData()) == 1 || !QFileInfo(m_path).isWritable();
}

std::unique_ptr<Database> Database::Open(const QString& path, int busyTimeoutMs)
{
    if (IsServerAddress(path))
        return openServer(path, busyTimeoutMs);
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    requirePlainCompanions(path);
    return openFile(path, SQLITE_OPEN_READWRITE, busyTimeoutMs);
}

std::unique_ptr<Database> Database::OpenReadOnly(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    return openFile(path, SQLITE_OPEN_READONLY, 10000);
}

std::unique_ptr<Database> Database::Create(const QString& path)
{
    return openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 10000);
}

std::unique_ptr<Database> Database::Attach(const QString& path, const QString& schema)
{
    if (m_conn->depth > 0)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a file can not be attached inside a transaction"));
    if (IsServer()) {
        // The user's tables are a schema of the same database, on the same connection.
        if (!server::SchemaExists(server(), schema))
            throw ServerFault(ServerFault::Reason::NotOffice, QStringLiteral("no office's schema ") + schema
                                                                  + QStringLiteral(": ") + m_path);
        std::unique_ptr<Database> db(new Database);
        db->m_conn = m_conn;
        db->m_path = m_path;
        db->m_schema = schema;
        return db;
    }
    // ATTACH would create a missing file: the design opens only files that exist.
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    requirePlainCompanions(path);
    std::unique_ptr<Database> db(new Database);
    db->m_conn = m_conn;
    db->m_path = path;
    db->m_schema = schema;
    Execute(QStringLiteral("ATTACH DATABASE ? AS ") + quoteId(schema), {QFileInfo(path).absoluteFilePath()});
    try {
        db->learnLockTable();
        db->Execute(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(quoteId(schema)));
    } catch (const DatabaseError& e) {
        db.reset();
        throw DatabaseError(e.code(), e.message() + QStringLiteral(": ") + path);
    }
    return db;
}

Database::~Database()
{
    // An attached file leaves the connection with its object; inside a transaction it can not,
    // and goes when the connection closes.
    if (m_schema != QStringLiteral("main") && m_conn && m_conn->db && !m_conn->server && m_conn->depth == 0) {
        try {
            Execute(QStringLiteral("DETACH DATABASE ") + quoteId(m_schema));
        } catch (const DatabaseError&) {}
    }
}

QString Database::Qualified(const QString& name) const
{
    return quoteId(m_schema) + QLatin1Char('.') + quoteId(name);
}

sqlite3* Database::handle() const
{
    return m_conn->db;
}

int Database::TransactionDepth() const
{
    return m_conn->depth;
}

qint64 Database::StatementCount() const
{
    return m_conn->statements;
}

void Database::SetBusyTimeout(int ms)
{
    if (IsServer())
        return server::SetBusyTimeout(server(), ms);
    m_conn->writerWait.Install(m_conn->db, ms);
}

void Database::learnLockTable()
{
    if (IsServer())
        return;
    const QVariant name = Scalar(QStringLiteral("SELECT name FROM %1 WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                                "ESCAPE '\\' ORDER BY rowid LIMIT 1")
                                     .arg(Qualified(QStringLiteral("sqlite_master"))));
    if (!IsNull(name))
        m_conn->lockTable.insert(m_schema, name.toString());
}

bool Database::claimWrite()
{
    DatabaseConnection& c = *m_conn;
    if (c.writing.contains(m_schema))
        return true;
    if (IsServer()) {
        c.writing << m_schema;
        Controlling controlling(c.controlling);
        try {
            server::LockSchema(server(), m_schema);
        } catch (...) {
            c.writing.removeOne(m_schema);
            throw;
        }
        return true;
    }
    const QString table = c.lockTable.value(m_schema);
    if (table.isEmpty())
        return false;
    // A write that names the file and changes no row: the file's write lock, waited for through the
    // busy timeout, as long as nothing of the file was read yet in this transaction.
    c.writing << m_schema;
    Controlling controlling(c.controlling);
    try {
        WriterWait::Turn turn(c.writerWait, m_path);
        Execute(QStringLiteral("DELETE FROM %1 WHERE 0").arg(Qualified(table)));
        turn.Taken();
        requireUnmoved(c.db, m_schema, m_path);
    } catch (...) {
        c.writing.removeOne(m_schema);
        throw;
    }
    return true;
}

sqlite3_stmt* Database::prepare(const QString& sql, const QVariantList& params)
{
    // The first statement of a transaction on a file takes its write lock before it reads: the
    // other files of the connection stay out of the commit unless the operation uses them.
    if (m_conn->depth > 0 && !m_conn->controlling && !m_conn->writing.contains(m_schema))
        claimWrite();
    statement::Record(sql, false);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = m_conn->takeIdle(text);
    if (!st) {
        const int rc = sqlite3_prepare_v3(m_conn->db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK)
            raise(m_conn->db, rc, sql);
    }
    if (!st)   // an empty statement
        return nullptr;
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size()) {
        sqlite3_finalize(st);
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("%1 parameters given, %2 expected (%3)")
                                              .arg(params.size()).arg(expected).arg(sql));
    }
    try {
        for (int i = 0; i < params.size(); ++i)
            bindValue(m_conn->db, st, i + 1, params.at(i));
    } catch (...) {
        sqlite3_finalize(st);
        throw;
    }
    ++m_conn->statements;
    return st;
}

ServerResult Database::runOnServer(const QString& sql, const QVariantList& params, bool dynaset)
{
    DatabaseConnection& c = *m_conn;
    if (c.depth > 0 && !c.controlling && !c.writing.contains(m_schema))
        claimWrite();
    ++c.statements;
    statement::Record(sql, true);
    try {
        if (c.depth == 0 && !c.controlling && !dynaset && server::IsWrite(sql))
            return server::RunLocked(server(), m_schema, sql, params);
        return server::Run(server(), sql, params, dynaset, c.depth > 0 && !c.controlling);
    } catch (const ServerFault& fault) {
        // The server restarted since the last statement. A read, or the start of a transaction,
        // is asked again on a new connection; a write is not, as it may have been done.
        static const QRegularExpression again(QStringLiteral("^\\s*(SELECT|BEGIN)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (c.depth > 0 || fault.reason() != ServerFault::Reason::Lost || !again.match(sql).hasMatch())
            throw;
        return server::Run(server(), sql, params, dynaset, false);
    }
}

int Database::Execute(const QString& sql, const QVariantList& params)
{
    if (IsServer())
        return runOnServer(sql, params, false).changed;
    Statement s{prepare(sql, params), m_conn.get()};
    if (!s.st)
        return 0;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE)
        raise(m_conn->db, rc, sql);
    return sqlite3_changes(m_conn->db);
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
        static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+"),
                                               QRegularExpression::CaseInsensitiveOption);
        const auto m = select.match(text);
        if (!m.hasMatch())
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset needs a SELECT: ") + sql);
        text.replace(0, m.capturedLength(), QStringLiteral("SELECT rowid AS __rowid__, "));
    }
    if (IsServer()) {
        ServerResult r = runOnServer(text, params, type == RecordsetType::Dynaset);
        rs->m_fields = std::move(r.fields);
        rs->m_rows = std::move(r.rows);
        rs->m_rowids = std::move(r.rowids);
        rs->m_table = std::move(r.table);
        rs->MoveFirst();
        return rs;
    }
    Statement s{prepare(text, params), m_conn.get()};
    if (!s.st)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("empty query"));
    // The columns are read after the first step: a statement kept from before a change of the
    // schema is prepared anew by it.
    int rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(m_conn->db, rc, sql);
    const int cols = sqlite3_column_count(s.st);
    const int first = type == RecordsetType::Dynaset ? 1 : 0;
    for (int i = first; i < cols; ++i)
        rs->m_fields << QString::fromUtf8(sqlite3_column_name(s.st, i));
    if (type == RecordsetType::Dynaset) {
        const char* table = sqlite3_column_table_name(s.st, 0);
        if (!table)
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset reads one table: ") + sql);
        // Named with its file: an attached file's table is edited there even if another file had its name.
        const char* schema = sqlite3_column_database_name(s.st, 0);
        rs->m_table = quoteId(QString::fromUtf8(schema ? schema : "main")) + QLatin1Char('.') + quoteId(QString::fromUtf8(table));
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.st)) {
        QVariantList row;
        row.reserve(cols - first);
        for (int i = first; i < cols; ++i)
            row << columnValue(s.st, i);
        rs->m_rows.push_back(std::move(row));
        if (type == RecordsetType::Dynaset)
            rs->m_rowids.push_back(sqlite3_column_int64(s.st, 0));
    }
    if (rc != SQLITE_DONE)
        raise(m_conn->db, rc, sql);
    rs->MoveFirst();
    return rs;
}

QVariant Database::Scalar(const QString& sql, const QVariantList& params, bool* found)
{
    if (IsServer()) {
        const ServerResult r = runOnServer(sql, params, false);
        if (found)
            *found = !r.rows.empty();
        return r.rows.empty() || r.rows.front().isEmpty() ? QVariant() : r.rows.front().front();
    }
    Statement s{prepare(sql, params), m_conn.get()};
    if (found)
        *found = false;
    if (!s.st)
        return {};
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_ROW) {
        if (found)
            *found = true;
        return columnValue(s.st, 0);
    }
    if (rc != SQLITE_DONE)
        raise(m_conn->db, rc, sql);
    return {};
}

std::unique_ptr<ServerListener> Database::Listen(const QString& channel)
{
    if (!IsServer())
        return nullptr;
    return std::unique_ptr<ServerListener>(new ServerListener(server::Listen(server(), channel)));
}

void Database::StreamRows(const QString& sql, const QVariantList& params, const std::function<void(const ServerRow&)>& fn)
{
    if (!IsServer())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("rows are streamed from a server only"));
    DatabaseConnection& c = *m_conn;
    if (c.depth > 0 && !c.controlling && !c.writing.contains(m_schema))
        claimWrite();
    ++c.statements;
    statement::Record(sql, true);
    // As a read outside a transaction: asked again after a restart of the server, when no row came.
    bool delivered = false;
    try {
        server::Stream(server(), sql, params, [&](const ServerRow& row) {
            delivered = true;
            fn(row);
        });
    } catch (const ServerFault& fault) {
        if (c.depth > 0 || fault.reason() != ServerFault::Reason::Lost || delivered)
            throw;
        server::Stream(server(), sql, params, fn);
    }
}

qint64 Database::LastInsertId() const
{
    if (IsServer())
        return server::LastInsertId(server());
    return sqlite3_last_insert_rowid(m_conn->db);
}

QStringList Database::TableNames()
{
    if (IsServer())
        return server::RelationNames(server(), m_schema, false);
    QStringList names;
    auto rs = OpenRecordset(QStringLiteral("SELECT name FROM %1 WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                           "ESCAPE '\\' ORDER BY rowid").arg(Qualified(QStringLiteral("sqlite_master"))));
    for (; !rs->isEOF(); rs->MoveNext())
        names << rs->Fields(0).toString();
    return names;
}

QStringList Database::ViewNames()
{
    if (IsServer())
        return server::RelationNames(server(), m_schema, true);
    QStringList names;
    auto rs = OpenRecordset(QStringLiteral("SELECT name FROM %1 WHERE type='view' ORDER BY rowid")
                                .arg(Qualified(QStringLiteral("sqlite_master"))));
    for (; !rs->isEOF(); rs->MoveNext())
        names << rs->Fields(0).toString();
    return names;
}

QStringList Database::FieldNames(const QString& table)
{
    if (!TableNames().contains(table) && !ViewNames().contains(table))
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no such table: ") + table);
    if (IsServer())
        return server::ColumnNames(server(), m_schema, table);
    QStringList names;
    auto rs = OpenRecordset(QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, m_schema});
    for (; !rs->isEOF(); rs->MoveNext())
        names << rs->Fields(0).toString();
    return names;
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
    if (IsServer())
        return server::SchemaObjects(server(), m_schema);
    QHash<QString, QString> types;
    const auto rs = OpenRecordset(QStringLiteral("SELECT type, name FROM %1").arg(Qualified(QStringLiteral("sqlite_master"))));
    for (const QVariantList& row : rs->rows())
        types.insert(row.at(1).toString().toLower(), row.at(0).toString());
    return types;
}

QHash<QString, QStringList> Database::TableColumns()
{
    if (IsServer())
        return server::TableColumns(server(), m_schema);
    QHash<QString, QStringList> have;
    const auto rs = OpenRecordset(QStringLiteral("SELECT m.name, c.name FROM %1 AS m, pragma_table_info(m.name, ?) AS c "
                                                 "WHERE m.type = 'table'")
                                      .arg(Qualified(QStringLiteral("sqlite_master"))),
                                  {m_schema});
    for (const QVariantList& row : rs->rows())
        have[row.at(0).toString().toLower()] << row.at(1).toString().toLower();
    return have;
}

int Database::SchemaVersion()
{
    if (IsServer())
        return server::SchemaVersion(server(), m_schema);
    return Scalar(QStringLiteral("PRAGMA %1.user_version").arg(quoteId(m_schema))).toInt();
}

void Database::SetSchemaVersion(int version)
{
    if (IsServer()) {
        ++m_conn->statements;
        return server::SetSchemaVersion(server(), m_schema, version);
    }
    Execute(QStringLiteral("PRAGMA %1.user_version = %2").arg(quoteId(m_schema)).arg(version));
}

qint64 Database::CounterValue(const QString& table, bool* found)
{
    if (IsServer()) {
        const qint64 value = server::CounterValue(server(), m_schema, table);
        if (found)
            *found = value >= 0;
        return qMax<qint64>(value, 0);
    }
    bool have = false;
    const QVariant seq = Scalar(QStringLiteral("SELECT seq FROM %1 WHERE name=?").arg(Qualified(QStringLiteral("sqlite_sequence"))),
                                {table}, &have);
    if (found)
        *found = have;
    return have ? NullToZero(seq) : 0;
}

void Database::SetCounterValue(const QString& table, qint64 value)
{
    if (IsServer()) {
        Execute(QStringLiteral("INSERT INTO %1 (name, last) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET last = excluded.last")
                    .arg(Qualified(QStringLiteral("orvalis_counters"))),
                {table.toLower(), value});
        return;
    }
    const QString sequence = Qualified(QStringLiteral("sqlite_sequence"));
    if (Execute(QStringLiteral("UPDATE %1 SET seq=? WHERE name=?").arg(sequence), {value, table}) == 0)
        Execute(QStringLiteral("INSERT INTO %1 (name, seq) VALUES (?, ?)").arg(sequence), {table, value});
}

bool Database::IsKeyColumn(const QString& table, const QString& column)
{
    if (IsServer())
        return server::IsKeyColumn(server(), m_schema, table, column);
    auto rs = OpenRecordset(QStringLiteral("SELECT pk FROM pragma_table_info(?, ?) WHERE name = ?"), {table, m_schema, column});
    return !rs->isEOF() && NullToZero(rs->Fields(0)) != 0;
}

void Database::BackupTo(const QString& path, const std::function<void(int done, int total)>& progress)
{
    if (IsServer())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a server's database is not copied into a file this way"));
    constexpr int PagesPerStep = 256;
    constexpr int BusyPauseMs = 50;
    constexpr int BusyLimitMs = 10000;
    auto target = Create(path);
    sqlite3* to = target->handle();
    const QByteArray schema = m_schema.toUtf8();
    sqlite3_backup* b = sqlite3_backup_init(to, "main", m_conn->db, schema.constData());
    if (!b)
        raise(to, sqlite3_errcode(to));
    int rc;
    int busyMs = 0;
    do {
        rc = sqlite3_backup_step(b, PagesPerStep);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (busyMs >= BusyLimitMs)
                break;
            sqlite3_sleep(BusyPauseMs);
            busyMs += BusyPauseMs;
        } else if (rc == SQLITE_OK) {
            busyMs = 0;
        }
        if (progress) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        raise(to, rc);
}

void Database::AfterCommit(std::function<void()> fn)
{
    if (m_conn->depth == 0)
        fn();
    else
        m_conn->afterCommit.push_back(std::move(fn));
}

void Database::OnRollback(std::function<void()> fn)
{
    if (m_conn->depth > 0)
        m_conn->onRollback.push_back(std::move(fn));
}

void Database::begin()
{
    DatabaseConnection& c = *m_conn;
    Controlling controlling(c.controlling);
    if (c.depth == 0) {
        if (!c.lockTable.contains(m_schema))
            learnLockTable();
        // Only the files the operation writes take part in its commit: SQLite commits one file
        // without a super-journal, where BEGIN IMMEDIATE would lock and commit every attached file.
        Execute(QStringLiteral("BEGIN"));
        c.depth = 1;
        c.writing.clear();
        try {
            if (!claimWrite()) {
                // A file without a table yet: the whole connection, as before.
                Execute(QStringLiteral("ROLLBACK"));
                Execute(QStringLiteral("BEGIN IMMEDIATE"));
                requireUnmoved(c.db, m_schema, m_path);
            }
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
    DatabaseConnection& c = *m_conn;
    Controlling controlling(c.controlling);
    if (c.depth > 1) {
        Execute(QStringLiteral("RELEASE sp%1").arg(c.depth - 1));
        --c.depth;
        return;
    }
    Execute(QStringLiteral("COMMIT"));
    c.depth = 0;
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
    DatabaseConnection& c = *m_conn;
    Controlling controlling(c.controlling);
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
    c.writing.clear();
    controlling.release();
    c.afterCommit.clear();
    auto restore = std::move(c.onRollback);
    c.onRollback.clear();
    for (auto& fn : restore)
        fn();
}

// ---------------------------------------------------------------- Transaction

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

// ---------------------------------------------------------------- Recordset

int Recordset::fieldIndex(const QString& name) const
{
    int i = m_fields.indexOf(name);
    if (i < 0) {
        for (int k = 0; k < m_fields.size(); ++k)
            if (m_fields.at(k).compare(name, Qt::CaseInsensitive) == 0)
                return k;
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no such field: ") + name);
    }
    return i;
}

QVariant Recordset::Fields(const QString& name) const
{
    return Fields(fieldIndex(name));
}

QVariant Recordset::Fields(int index) const
{
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    if (m_mode != EditMode::None && index >= 0 && index < m_fields.size()) {
        auto it = m_buffer.constFind(m_fields.at(index));
        if (it != m_buffer.constEnd())
            return it.value();
    }
    return m_rows.at(size_t(m_pos)).value(index);
}

void Recordset::requireDynaset() const
{
    if (m_type != RecordsetType::Dynaset)
        throw DatabaseError(SQLITE_READONLY, QStringLiteral("a snapshot can not be changed"));
}

void Recordset::AddNew()
{
    requireDynaset();
    m_mode = EditMode::Add;
    m_buffer.clear();
}

void Recordset::Edit()
{
    requireDynaset();
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    m_mode = EditMode::Edit;
    m_buffer.clear();
}

void Recordset::SetField(const QString& name, const QVariant& value)
{
    if (m_mode == EditMode::None)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("SetField without Edit or AddNew"));
    m_buffer.insert(m_fields.at(fieldIndex(name)), value);
}

void Recordset::Update()
{
    requireDynaset();
    if (m_mode == EditMode::None)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("Update without Edit or AddNew"));
    QStringList cols;
    QVariantList values;
    for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it) {
        cols << it.key();
        values << it.value();
    }
    if (m_mode == EditMode::Add) {
        QStringList quoted, marks;
        for (const auto& c : cols) { quoted << quoteId(c); marks << QStringLiteral("?"); }
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        m_db->Execute(sql, values);
        m_lastId = m_db->LastInsertId();
        QVariantList row;
        for (const auto& f : m_fields)
            row << m_buffer.value(f);
        m_rows.push_back(row);
        // On a server the hidden key is a column of its own where the table counts none.
        m_rowids.push_back(m_db->IsServer() ? server::LastInsertRowid(m_db->server()) : m_lastId);
    } else if (!cols.isEmpty()) {
        QStringList sets;
        for (const auto& c : cols) sets << quoteId(c) + QStringLiteral("=?");
        values << m_rowids.at(size_t(m_pos));
        m_db->Execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(m_table, sets.join(QLatin1Char(','))), values);
        m_lastId = m_rowids.at(size_t(m_pos));
        for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it)
            m_rows[size_t(m_pos)][m_fields.indexOf(it.key())] = it.value();
    }
    m_mode = EditMode::None;
    m_buffer.clear();
}

void Recordset::Delete()
{
    requireDynaset();
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    m_db->Execute(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(m_table), {m_rowids.at(size_t(m_pos))});
}

// ---------------------------------------------------------------- null helpers

QVariant NullToEmpty(const QVariant& v)
{
    return IsNull(v) ? QVariant(QString()) : v;
}

QVariant EmptyToNull(const QVariant& v)
{
    if (IsNull(v))
        return QVariant();
    if ((v.typeId() == QMetaType::QString && v.toString().isEmpty())
        || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty()))
        return QVariant();
    return v;
}

namespace {

// A stored real beyond the 64-bit range (another program wrote it) is held to the range: converting
// it as it stands is undefined and gave an arbitrary number.
qint64 wholeNumber(double d)
{
    if (std::isnan(d))
        return 0;
    constexpr double limit = 9223372036854775807.0;   // 2^63, the first value that does not fit
    if (d >= limit)
        return std::numeric_limits<qint64>::max();
    if (d <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::nearbyint(d));
}

} // namespace

qint64 NullToZero(const QVariant& v)
{
    if (IsNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return v.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return qint64(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return wholeNumber(v.toDouble());
    default:
        break;
    }
    const QString s = v.toString().trimmed();
    bool ok = false;
    const qint64 whole = s.toLongLong(&ok);
    if (ok)
        return whole;
    double d = s.toDouble(&ok);
    if (!ok)
        d = QLocale().toDouble(s, &ok);
    if (!ok || !std::isfinite(d))
        throw std::invalid_argument("Ασυμφωνία τύπου: η τιμή δεν είναι αριθμός.");
    return wholeNumber(d);
}

QString NullToNbsp(const QVariant& v)
{
    if (IsNull(v))
        return QStringLiteral("&nbsp;");
    const QString s = v.toString();
    return s.isEmpty() ? QStringLiteral("&nbsp;") : s;
}

bool ToBool(const QVariant& v)
{
    if (IsNull(v))
        return false;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return ok ? d != 0 : v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toDouble() != 0;
}

StoredValue StoredValue::Of(const QVariant& v)
{
    StoredValue value;
    if (IsNull(v))
        return value;
    switch (v.typeId()) {
    case QMetaType::Bool:
        value.kind = Kind::Integer;
        value.integer = v.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        value.kind = Kind::Integer;
        value.integer = v.toLongLong();
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        value.kind = Kind::Integer;
        value.integer = qint64(v.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        value.kind = Kind::Real;
        value.real = v.toDouble();
        break;
    case QMetaType::QByteArray:
        value.kind = Kind::Bytes;
        value.bytes = v.toByteArray();
        break;
    case QMetaType::QDate:
        value.kind = Kind::Text;
        value.bytes = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        break;
    case QMetaType::QDateTime:
        value.kind = Kind::Text;
        value.bytes = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        break;
    default:
        value.kind = Kind::Text;
        value.bytes = v.toString().toUtf8();
        break;
    }
    return value;
}
