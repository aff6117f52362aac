// The files' engine: statements, their results and streamed rows, the writer lock of each file,
// the opening and attaching of files.

#include "platform/engines/FileEngine.h"
#include "platform/engines/DatabaseCompanion.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/SqlFunctions.h"
#include "platform/engines/StatementText.h"
#include "platform/engines/StoredValue.h"
#include "platform/engines/ServerListener.h"

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>
#include <sys/stat.h>

namespace {

// While a transaction writes a file, its page cache may hold this much (in kibibytes, as the engine
// counts a negative size). Changed pages that outgrow the cache are written into the file before
// the commit, and from then on the transaction holds the file shut to every other station's reads
// until it ends: at the engine's default of 2 MB a receive of a few thousand records did, and spent
// a tenth of its time writing those pages and reading them back. Between transactions the cache is
// the engine's own again: a large cache costs a reader fresh memory for every page it reads once.
constexpr qint64 WritingCacheKiB = 32768;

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
        RaiseFileError(db, rc);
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

struct Statement
{
    FileEngine* conn = nullptr;
    QByteArray text;   // as prepared: the key it is kept by
    sqlite3_stmt* st = nullptr;
    ~Statement()
    {
        conn->lockAnswered();
        if (st)
            conn->giveBack(st, text);
    }
};

} // namespace

// The engine opens a journal it finds beside a file before the first read: a pipe there would
// never answer, and a link or a folder is no journal the engine left. Only a plain file, or none.
void FileEngine::requirePlainCompanions(const QString& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        struct stat st;
        if (::lstat(QFile::encodeName(companion).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CompanionNotAFile(companion);
    }
}

namespace {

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

// A streamed row of the files: stream() holds the connection while the rows are read, so each
// value is taken from the row once, under that hold, and read without taking the connection's
// lock again for its type and content.
class FileRow final : public StreamedRow
{
public:
    explicit FileRow(sqlite3_stmt* st) : m_st(st) {}
    bool isNull(int c) const override { return sqlite3_value_type(at(c)) == SQLITE_NULL; }
    QByteArrayView bytes(int c) const override
    {
        sqlite3_value* v = at(c);
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return p ? QByteArrayView(p, sqlite3_value_bytes(v)) : QByteArrayView();
    }
    qint64 integer(int c) const override
    {
        sqlite3_value* v = at(c);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return sqlite3_value_int64(v);
        case SQLITE_NULL: return 0;
        default: return NullToZero(value(c));
        }
    }
    double real(int c) const override { return sqlite3_value_double(at(c)); }
    QVariant value(int c) const override
    {
        sqlite3_value* v = at(c);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return sqlite3_value_double(v);
        case SQLITE_NULL: return QVariant();
        case SQLITE_BLOB: {
            const void* p = sqlite3_value_blob(v);
            return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_value_bytes(v)));
        }
        default: {
            const QByteArrayView b = bytes(c);
            return QString::fromUtf8(b.data(), b.size());
        }
        }
    }

private:
    sqlite3_value* at(int c) const { return sqlite3_column_value(m_st, c); }
    sqlite3_stmt* m_st;
};

} // namespace

FileEngine::~FileEngine()
{
    for (sqlite3_stmt* st : std::as_const(m_idle))
        sqlite3_finalize(st);
    if (m_db)
        sqlite3_close_v2(m_db);
}

void FileEngine::giveBack(sqlite3_stmt* st, const QByteArray& text)
{
    constexpr qsizetype MaxIdle = 200;
    // Reset, it holds no lock and keeps no transaction from ending.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (m_idle.size() >= MaxIdle || m_idle.contains(text))
        finalize(st);
    else
        m_idle.insert(text, st);
}

void FileEngine::finalize(sqlite3_stmt* st)
{
    // The engine may give the address to a statement prepared later: its columns are not these.
    m_columns.remove(st);
    sqlite3_finalize(st);
}

void RaiseFileError(sqlite3* db, int rc, const QString& context)
{
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg += QStringLiteral(" (") + context + QLatin1Char(')');
    throw DatabaseError(db ? sqlite3_extended_errcode(db) : rc, msg);
}

std::unique_ptr<Database> FileEngine::open(const QString& path, int flags, int busyTimeoutMs)
{
    auto engine = std::make_shared<FileEngine>();
    std::unique_ptr<Database> db = makeDatabase(engine, path, QStringLiteral("main"));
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
    // The engine's count of its own memory takes a lock on every block it takes or gives back
    // (many for every statement); nothing here reads that count.
    static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(uncounted);
    sqlite3*& handle = engine->m_db;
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
    engine->m_writerWait.QueueReadsAt(db->m_path);
    // Reading the schema at once makes a file that is no database fail here, not at first use.
    db->learnLockTable();
    // Several stations may share the folder over a network share: WAL is not safe there.
    db->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    db->Execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
    engine->m_engineCache = db->Scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
    return db;
}

bool FileEngine::isReadOnly(const Database& db) const
{
    return sqlite3_db_readonly(m_db, db.m_schema.toUtf8().constData()) == 1 || !QFileInfo(db.m_path).isWritable();
}

std::unique_ptr<Database> FileEngine::attach(Database& from, const QString& path, const QString& schema)
{
    // ATTACH would create a missing file: the design opens only files that exist.
    if (!QFileInfo(path).isFile())
        throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file: ") + path);
    requirePlainCompanions(path);
    std::unique_ptr<Database> db = makeDatabase(shared_from_this(), path, schema);
    from.Execute(QStringLiteral("ATTACH DATABASE ? AS ") + QuoteName(schema), {QFileInfo(path).absoluteFilePath()});
    try {
        db->learnLockTable();
        db->Execute(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(QuoteName(schema)));
    } catch (const DatabaseError& e) {
        db.reset();
        throw DatabaseError(e.code(), e.message() + QStringLiteral(": ") + path);
    }
    return db;
}

void FileEngine::detach(Database& db)
{
    try {
        db.Execute(QStringLiteral("DETACH DATABASE ") + QuoteName(db.m_schema));
    } catch (const DatabaseError&) {}
}

void FileEngine::setBusyTimeout(int ms)
{
    m_writerWait.Install(m_db, ms);
}

void FileEngine::learnLockTable(Database& db)
{
    const QVariant name = db.Scalar(QStringLiteral("SELECT name FROM %1 WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                                   "ESCAPE '\\' ORDER BY rowid LIMIT 1")
                                        .arg(db.Qualified(QStringLiteral("sqlite_master"))));
    if (!IsNull(name))
        m_lockTable.insert(db.m_schema, name.toString());
}

bool FileEngine::claimWrite(Database& db)
{
    const QString table = m_lockTable.value(db.m_schema);
    if (table.isEmpty())
        return false;
    // A write that names the file and changes no row: the file's write lock, waited for through the
    // busy timeout, as long as nothing of the file was read yet in this transaction.
    transaction().markWriting(db.m_schema);
    Controlling controlling(transaction());
    try {
        WriterWait::Turn turn(m_writerWait, db.m_path);
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE 0").arg(db.Qualified(table)));
        turn.Taken();
        requireUnmoved(m_db, db.m_schema, db.m_path);
        // A program that has the office's files open unannounced (or got in as a move began) saves
        // nothing once the office went elsewhere.
        RequireOfficeStillIn(db.m_path);
    } catch (...) {
        transaction().unmarkWriting(db.m_schema);
        throw;
    }
    // Only the engine's own size: a size set on purpose, larger or smaller, is left as it was.
    const QString schema = QuoteName(db.m_schema);
    const qint64 before = db.Scalar(QStringLiteral("PRAGMA %1.cache_size").arg(schema)).toLongLong();
    if (before == m_engineCache) {
        db.Execute(QStringLiteral("PRAGMA %1.cache_size=%2").arg(schema).arg(-WritingCacheKiB));
        m_cacheBefore.insert(db.m_schema, before);
    }
    return true;
}

void FileEngine::transactionEnded(Database& db)
{
    Controlling controlling(transaction());
    for (auto it = m_cacheBefore.cbegin(); it != m_cacheBefore.cend(); ++it) {
        try {
            db.Execute(QStringLiteral("PRAGMA %1.cache_size=%2").arg(QuoteName(it.key())).arg(it.value()));
        } catch (const DatabaseError&) {
            // A file detached meanwhile took its cache with it.
        }
    }
    m_cacheBefore.clear();
}

void FileEngine::claimConnection(Database& db)
{
    // A file without a table yet: the whole connection, as before.
    db.Execute(QStringLiteral("ROLLBACK"));
    db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
    requireUnmoved(m_db, db.m_schema, db.m_path);
    RequireOfficeStillIn(db.m_path);
}

sqlite3_stmt* FileEngine::prepare(Database& db, const QString& sql, const QVariantList& params, QByteArray& text)
{
    // The first statement of a transaction on a file takes its write lock before it reads: the
    // other files of the connection stay out of the commit unless the operation uses them.
    if (transaction().depth() > 0 && !transaction().controlling() && !transaction().writes(db.m_schema))
        claimWriteOf(db);
    statement::Record(sql, false);
    text = sql.toUtf8();
    sqlite3_stmt* st = takeIdle(text);
    if (!st) {
        // A shape that answers apart on the engines is refused here as on the server (Translate).
        if (const QString refused = statement::ShapeOf(text).refused; !refused.isEmpty())
            throw DatabaseError(SQLITE_MISUSE, refused);
        const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK)
            RaiseFileError(m_db, rc, sql);
    }
    if (!st)   // an empty statement
        return nullptr;
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size()) {
        finalize(st);
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("%1 parameters given, %2 expected (%3)")
                                              .arg(params.size()).arg(expected).arg(sql));
    }
    try {
        for (int i = 0; i < params.size(); ++i)
            bindValue(m_db, st, i + 1, params.at(i));
    } catch (...) {
        finalize(st);
        throw;
    }
    transaction().countStatement();
    return st;
}

int FileEngine::execute(Database& db, const QString& sql, const QVariantList& params)
{
    Statement s{this, {}, nullptr};
    s.st = prepare(db, sql, params, s.text);
    if (!s.st)
        return 0;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE)
        RaiseFileError(m_db, rc, sql);
    return sqlite3_changes(m_db);
}

QueryRows FileEngine::query(Database& db, const QString& sql, const QVariantList& params, bool dynaset)
{
    QueryRows rs;
    Statement s{this, {}, nullptr};
    s.st = prepare(db, sql, params, s.text);
    if (!s.st)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("empty query"));
    // The columns are read after the first step: a statement kept from before a change of the
    // schema is prepared anew by it.
    int rc = sqlite3_step(s.st);
    lockAnswered();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        RaiseFileError(m_db, rc, sql);
    const int cols = sqlite3_column_count(s.st);
    const int first = dynaset ? 1 : 0;
    // A record's save opens the same row's statement again and again: its columns are named once
    // for as long as the engine has not prepared it anew (after a change of the schema).
    const int prepared = sqlite3_stmt_status(s.st, SQLITE_STMTSTATUS_REPREPARE, 0);
    const auto known = m_columns.constFind(s.st);
    if (known != m_columns.constEnd() && known->prepared == prepared && known->dynaset == dynaset
        && known->fields.size() == cols - first) {
        rs.fields = known->fields;
        rs.table = known->table;
    } else {
        for (int i = first; i < cols; ++i)
            rs.fields << QString::fromUtf8(sqlite3_column_name(s.st, i));
        if (dynaset) {
            const char* table = sqlite3_column_table_name(s.st, 0);
            if (!table)
                throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a dynaset reads one table: ") + sql);
            // Named with its file: an attached file's table is edited there even if another file had its name.
            const char* schema = sqlite3_column_database_name(s.st, 0);
            rs.table = QuoteName(QString::fromUtf8(schema ? schema : "main")) + QLatin1Char('.') + QuoteName(QString::fromUtf8(table));
        }
        m_columns.insert(s.st, {prepared, dynaset, rs.fields, rs.table});
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.st)) {
        QVariantList row;
        row.reserve(cols - first);
        for (int i = first; i < cols; ++i)
            row << columnValue(s.st, i);
        rs.rows.push_back(std::move(row));
        if (dynaset)
            rs.rowids.push_back(sqlite3_column_int64(s.st, 0));
    }
    if (rc != SQLITE_DONE)
        RaiseFileError(m_db, rc, sql);
    return rs;
}

QVariant FileEngine::scalar(Database& db, const QString& sql, const QVariantList& params, bool* found)
{
    Statement s{this, {}, nullptr};
    s.st = prepare(db, sql, params, s.text);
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
        RaiseFileError(m_db, rc, sql);
    return {};
}

std::unique_ptr<ServerListener> FileEngine::listen(const QString&)
{
    return nullptr;
}

qint64 FileEngine::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void FileEngine::stream(Database& db, const QString& sql, const QVariantList& params,
                        const std::function<void(const StreamedRow&)>& fn)
{
    Statement s{this, {}, nullptr};
    s.st = prepare(db, sql, params, s.text);
    if (!s.st)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("empty query"));
    const FileRow row(s.st);
    int rc;
    {
        // The connection is held once for all the rows: each value read would otherwise take and
        // give back its lock, some forty times a row.
        sqlite3_mutex* lock = sqlite3_db_mutex(m_db);
        sqlite3_mutex_enter(lock);
        struct Unlock
        {
            sqlite3_mutex* lock;
            ~Unlock() { sqlite3_mutex_leave(lock); }
        } unlock{lock};
        rc = sqlite3_step(s.st);
        lockAnswered();
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s.st))
            fn(row);
    }
    if (rc != SQLITE_DONE)
        RaiseFileError(m_db, rc, sql);
}
