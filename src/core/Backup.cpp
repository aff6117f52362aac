#include "core/Backup.h"
#include "core/AboutDialog.h"
#include "core/DatabaseCheck.h"
#include "core/FileHelpers.h"
#include "core/Schema.h"
#include "platform/Database.h"
#include "platform/SqlFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral("Orvalis");
const QString ManifestName = QStringLiteral("manifest.json");
const QString PhotosName = QStringLiteral("PHOTOS");
const QString LockName = QStringLiteral("Orvalis.backup-lock");
constexpr int ManifestVersion = 1;
constexpr qint64 ManifestLimit = 16 << 20;
// A backup's folder, and what a run cut short or a removal half done leaves of one.
const QRegularExpression FinalName(QStringLiteral("^Orvalis_(\\d{4}-\\d{2}-\\d{2}_\\d{6})(_\\d{1,3})?$"));
const QRegularExpression LeftoverName(QStringLiteral("^Orvalis_\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d{1,3})?\\.(partial|removing)$"));
// Where hard links are impossible: one copy of each photo's content, named by its SHA-256, that the
// manifests of every backup holding it name; and what a copy cut short leaves there.
const QString SharedName = QStringLiteral("Orvalis.shared-photos");
const QRegularExpression SharedCopyName(QStringLiteral("^[0-9a-f]{64}$"));
const QRegularExpression SharedLeftoverName(QStringLiteral("^incoming-[0-9a-f]{16}\\.part$"));
const QRegularExpression AnySharedCopy(QStringLiteral("[0-9a-f]{64}"));

// Why a backup stopped, for the user.
struct Failure
{
    QString text;
};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Kind { Missing, File, Folder, Other };

// What stands at a path, a link taken as itself: a link in a backup is never followed.
Kind kindAt(const QString& path, struct stat* out = nullptr)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return Kind::Missing;
    if (out)
        *out = st;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

[[noreturn]] void writeFailed(const QString& backupFolder, int error)
{
    throw Failure{QStringLiteral("Το αντίγραφο ασφαλείας δεν ολοκληρώθηκε, γιατί η εγγραφή στον κατάλογο \"%1\" απέτυχε (%2). "
                                 "Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                      .arg(backupFolder, systemError(error))};
}

void syncPath(const QString& path, bool folder)
{
    const int fd = ::open(native(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

using Hash = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

Hash newHash()
{
    Hash hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (hash && EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        hash.reset();
    return hash;
}

QString hexDigest(EVP_MD_CTX* hash)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash, digest, &length) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// Empty when the file could not be read whole.
QString sha256Of(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    auto closeFile = qScopeGuard([fd] { ::close(fd); });
    Hash hash = newHash();
    if (!hash)
        return QString();
    std::vector<char> buffer(1 << 20);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        if (EVP_DigestUpdate(hash.get(), buffer.data(), size_t(n)) != 1)
            return QString();
    return n < 0 ? QString() : hexDigest(hash.get());
}

// The file's bytes into a new file, its time of change kept, so that the next backup knows it again;
// with `hash`, the bytes also go through it. False with errno set when either side fails.
bool copyFile(const QString& from, const QString& to, const struct stat& st, EVP_MD_CTX* hash = nullptr)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    bool ok = true;
    for (;;) {
        const ssize_t n = hash ? -1 : ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        if (n > 0)
            continue;
        if (!hash && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            ok = false;
            break;
        }
        // No kernel copy between these file systems, or the bytes are wanted: through a buffer.
        char buffer[1 << 16];
        ssize_t r;
        while ((r = ::read(in, buffer, sizeof buffer)) > 0)
            if (::write(out, buffer, size_t(r)) != r || (hash && EVP_DigestUpdate(hash, buffer, size_t(r)) != 1)) {
                ok = false;
                break;
            }
        ok = ok && r == 0;
        break;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    // The disk starts on the bytes now: the flush of the whole backup at its end then finds little left.
    if (ok)
        ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    const int e = errno;
    ::close(in);
    if (::close(out) != 0 && ok)
        return false;
    errno = e;
    return ok;
}

void execute(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db), text);
    }
}

// The file behind `schema` of a connection, byte for byte, read while the connection's read
// transaction holds the file's shared lock: no station writes the file meanwhile, so what lies on
// the disk is the last committed state (a journal a crashed station left was rolled back when the
// transaction first read the file). Read in large blocks through the engine's own handle of the
// file, never through a descriptor of our own, whose closing would drop every lock the engine holds
// on it. The bytes go to memory made ready before the lock is taken, up to a limit, and are written
// to the backup folder once the lock is let go: the stations wait while the file is read, not while
// memory is handed out or a slow disk or share writes.
class LockedCopy
{
public:
    // Memory for the file at `from` as it is now, taken from `memoryLeft`.
    LockedCopy(const QString& from, qint64& memoryLeft)
    {
        struct stat st;
        if (::stat(native(from).constData(), &st) != 0)
            return;
        // Room for a little growth before the lock; in whole large pages, which the system
        // hands out in far fewer steps.
        constexpr qint64 Large = 2 << 20;
        const qint64 want = std::min<qint64>((qint64(st.st_size) + Large) / Large * Large, memoryLeft / Large * Large);
        if (want <= 0)
            return;
        void* p = ::mmap(nullptr, size_t(want), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        ::madvise(p, size_t(want), MADV_HUGEPAGE);
        if (::madvise(p, size_t(want), MADV_POPULATE_WRITE) != 0)
            for (qint64 at = 0; at < want; at += 4096)
                static_cast<char*>(p)[at] = 0;
        m_buffer = static_cast<char*>(p);
        m_capacity = want;
        memoryLeft -= want;
    }
    ~LockedCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_buffer)
            ::munmap(m_buffer, size_t(m_capacity));
    }
    LockedCopy(const LockedCopy&) = delete;
    LockedCopy& operator=(const LockedCopy&) = delete;

    // A read error is the database's (DatabaseError); false with errno set when the copy could not
    // be written.
    bool read(sqlite3* db, const char* schema, const QString& to)
    {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
            throw DatabaseError(SQLITE_ERROR, QStringLiteral("no file behind the database ") + QString::fromUtf8(schema));
        sqlite3_int64 size = 0;
        if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
            throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        m_size = size;
        m_fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0)
            return false;
        std::unique_ptr<char[]> spill;
        for (sqlite3_int64 at = 0; at < size;) {
            const int n = int(std::min<sqlite3_int64>(Block, size - at));
            // What does not fit the memory (a file grown since, or past the limit) is written at once.
            const bool held = at + n <= m_capacity;
            if (!held && !spill)
                spill.reset(new char[Block]);
            char* into = held ? m_buffer + at : spill.get();
            if (const int rc = file->pMethods->xRead(file, into, n, at); rc != SQLITE_OK)
                throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
            if (held)
                m_held = at + n;
            else if (!writeAt(into, n, at))
                return false;
            at += n;
        }
        return true;
    }

    // Whether the whole file was kept in memory, and its bytes.
    bool whole() const { return m_held == m_size; }
    const char* bytes() const { return m_buffer; }
    qint64 size() const { return m_size; }

    // What was kept in memory into the file; false with errno set when it could not be written.
    bool write()
    {
        for (qint64 at = 0; at < m_held; at += Block)
            if (!writeAt(m_buffer + at, int(std::min<qint64>(Block, m_held - at)), at))
                return false;
        return ::close(std::exchange(m_fd, -1)) == 0;
    }

private:
    static constexpr int Block = 4 << 20;

    bool writeAt(const char* bytes, int n, qint64 at) const
    {
        for (int done = 0; done < n;) {
            const ssize_t w = ::pwrite(m_fd, bytes + done, size_t(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                if (w == 0)
                    errno = ENOSPC;
                return false;
            }
            done += int(w);
        }
        return true;
    }

    char* m_buffer = nullptr;
    qint64 m_capacity = 0;
    qint64 m_held = 0;
    qint64 m_size = -1;
    int m_fd = -1;
};

// A file's bytes on the disk; false when the system could not write them.
bool syncFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

qint64 count(Database& db, const QString& table)
{
    return db.Scalar(QStringLiteral("SELECT count(*) FROM ") + db.Qualified(table)).toLongLong();
}

// What a backup's manifest counts, read from its own copies.
struct Counts
{
    qint64 estates = 0, requests = 0, clients = 0, appointments = 0;
    int schema = 0;
};

// Why the file is no whole database of the given kind; empty when it is one. With `counts`, also
// what the file holds. `ownCopy`: a copy this backup has just written in its own folder, under the
// folder's lock, that nothing else changes while it is read; the engine then maps it whole
// (the check of the indexes reads pages all over the file; through the page cache of a connection
// each read is a system call) instead of reading page by page. A file of an earlier backup is read
// the plain way: mapped, a file cut short meanwhile on a share would end the program.
QString databaseFault(const QString& path, DbFile kind, Counts* counts = nullptr, bool ownCopy = false, bool integrity = true)
{
    struct stat st;
    if (kindAt(path, &st) != Kind::File)
        return QStringLiteral("το \"%1\" δεν είναι κανονικό αρχείο").arg(QFileInfo(path).fileName());
    try {
        auto db = Database::OpenReadOnly(path);
        if (ownCopy)
            db->Scalar(QStringLiteral("PRAGMA mmap_size=%1").arg(qint64(st.st_size)));
        if (integrity && db->Scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            return QStringLiteral("το \"%1\" είναι κατεστραμμένο").arg(QFileInfo(path).fileName());
        if (!ProgramDatabaseFault(*db, kind, DatabaseCheck::Tables).isEmpty())
            return QStringLiteral("το \"%1\" δεν είναι βάση δεδομένων του προγράμματος").arg(QFileInfo(path).fileName());
        if (counts && kind == DbFile::Main) {
            counts->estates = count(*db, QStringLiteral("estates"));
            counts->requests = count(*db, QStringLiteral("requests"));
            counts->clients = count(*db, QStringLiteral("clients"));
            counts->schema = db->Scalar(QStringLiteral("PRAGMA user_version")).toInt();
        } else if (counts && kind == DbFile::Appointments) {
            counts->appointments = count(*db, QStringLiteral("appointments"));
        }
    } catch (const DatabaseError&) {
        return QStringLiteral("το \"%1\" είναι κατεστραμμένο ή δεν είναι βάση δεδομένων").arg(QFileInfo(path).fileName());
    }
    return QString();
}

// Runs work on the calling thread and, when there are jobs for them, on up to three more, and waits
// for all. work takes its jobs from a counter the caller shares with it, and is told whether it runs
// on the calling thread.
void onUpToFourThreads(size_t jobs, const std::function<void(bool caller)>& work)
{
    const size_t helpers = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1, jobs ? jobs - 1 : 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work, false);
    work(true);
    for (std::thread& t : threads)
        t.join();
}

// A read-only connection of its own over a copy's bytes in memory; null when they are no database.
sqlite3* openImage(const LockedCopy& image)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        registerSqlFunctions(db);
        if (sqlite3_deserialize(db, "main", reinterpret_cast<unsigned char*>(const_cast<char*>(image.bytes())), image.size(),
                                image.size(), SQLITE_DESERIALIZE_READONLY)
            == SQLITE_OK)
            return db;
    }
    sqlite3_close(db);
    return nullptr;
}

// Whether the check answers "ok" and nothing else.
bool checkPasses(sqlite3* db, const QByteArray& check)
{
    sqlite3_stmt* statement = nullptr;
    const bool ok = sqlite3_prepare_v2(db, check.constData(), int(check.size()), &statement, nullptr) == SQLITE_OK
                    && sqlite3_step(statement) == SQLITE_ROW
                    && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok") == 0
                    && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return ok;
}

// The parts of the engine's integrity check, the longest first: "quick_check" checks the structure of
// the whole file (every page used once, the free list, each row well-formed) and
// "integrity_check(table)" a table with its indexes (a row missing from one, a double in a unique one);
// together they are what "integrity_check" checks. How long a table takes is guessed from its highest
// row number times its indexes and itself. Empty when the file's list of tables can't be read.
std::vector<QByteArray> integrityChecks(sqlite3* db)
{
    sqlite3_stmt* tables = nullptr;
    std::vector<std::pair<qint64, QByteArray>> parts;
    bool ok = sqlite3_prepare_v2(db,
                                 "SELECT name, (SELECT count(*) FROM sqlite_schema i WHERE i.type='index' AND i.tbl_name=t.name) "
                                 "FROM sqlite_schema t WHERE type='table'",
                                 -1, &tables, nullptr)
              == SQLITE_OK;
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(tables)) == SQLITE_ROW) {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0))).replace('"', "\"\"");
        qint64 rows = 0;
        sqlite3_stmt* highest = nullptr;
        // A table without row numbers, or one the check will find damaged, is guessed at nothing.
        if (sqlite3_prepare_v2(db, "SELECT max(rowid) FROM \"" + name + "\"", -1, &highest, nullptr) == SQLITE_OK
            && sqlite3_step(highest) == SQLITE_ROW)
            rows = sqlite3_column_int64(highest, 0);
        sqlite3_finalize(highest);
        parts.emplace_back(rows * (1 + sqlite3_column_int64(tables, 1)), "PRAGMA integrity_check(\"" + name + "\")");
    }
    sqlite3_finalize(tables);
    if (!ok || step != SQLITE_DONE)
        return {};
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QByteArray> checks{QByteArrayLiteral("PRAGMA quick_check")};
    for (auto& part : parts)
        checks.push_back(std::move(part.second));
    return checks;
}

// The engine's integrity check of a copy's bytes as they were read, in memory, its parts on up to four
// connections at once: it runs while the same bytes are written, and the file read back must then
// hash as they do.
QString imageFault(const LockedCopy& image, const QString& name)
{
    std::atomic<bool> faulty = false;
    std::atomic<size_t> next = 0;
    std::vector<QByteArray> checks;
    sqlite3* first = openImage(image);
    if (first)
        checks = integrityChecks(first);
    if (checks.empty()) {
        sqlite3_close(first);
        return QStringLiteral("το \"%1\" είναι κατεστραμμένο").arg(name);
    }
    onUpToFourThreads(checks.size(), [&](bool caller) {
        sqlite3* db = caller ? first : openImage(image);
        for (size_t at = 0; db && !faulty && (at = next++) < checks.size();)
            if (!checkPasses(db, checks[at]))
                faulty = true;
        if (!db)
            faulty = true;
        sqlite3_close(db);
    });
    return faulty ? QStringLiteral("το \"%1\" είναι κατεστραμμένο").arg(name) : QString();
}

QString sha256OfBytes(const char* bytes, qint64 size)
{
    Hash hash = newHash();
    for (qint64 at = 0; hash && at < size; at += 1 << 30)
        if (EVP_DigestUpdate(hash.get(), bytes + at, size_t(std::min<qint64>(1 << 30, size - at))) != 1)
            return QString();
    return hash ? hexDigest(hash.get()) : QString();
}

DbFile kindOfRole(const QString& role)
{
    return role == QLatin1String("main") ? DbFile::Main : role == QLatin1String("user") ? DbFile::User : DbFile::Appointments;
}

QJsonObject toJson(const BackupManifest& m)
{
    QJsonArray files;
    for (const BackupFile& f : m.files)
        files.append(QJsonObject{{QStringLiteral("role"), f.role}, {QStringLiteral("name"), f.name},
                                 {QStringLiteral("size"), double(f.size)}, {QStringLiteral("sha256"), f.sha256}});
    QJsonArray photos;
    for (const BackupPhoto& p : m.photos)
        photos.append(p.shared.isEmpty() ? QJsonArray{p.name, double(p.size)}
                                         : QJsonArray{p.name, double(p.size), p.shared, QString::number(p.changed)});
    return QJsonObject{{QStringLiteral("program"), Program},
                       {QStringLiteral("format"), ManifestVersion},
                       {QStringLiteral("time"), m.time.toString(Qt::ISODate)},
                       {QStringLiteral("station"), m.station},
                       {QStringLiteral("version"), m.version},
                       {QStringLiteral("schema"), m.schema},
                       {QStringLiteral("kind"), m.kind},
                       {QStringLiteral("counts"), QJsonObject{{QStringLiteral("estates"), double(m.estates)},
                                                              {QStringLiteral("requests"), double(m.requests)},
                                                              {QStringLiteral("clients"), double(m.clients)},
                                                              {QStringLiteral("appointments"), double(m.appointments)}}},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("photos"), photos}};
}

// The manifest of a folder, when it is one of the program's; whatever else lies there is nothing.
std::optional<BackupManifest> readManifest(const QString& folder)
{
    const QString path = inFolder(folder, ManifestName);
    struct stat st;
    if (kindAt(path, &st) != Kind::File || st.st_size > ManifestLimit)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.value(QStringLiteral("program")).toString() != Program || o.value(QStringLiteral("format")).toInt() != ManifestVersion)
        return std::nullopt;
    BackupManifest m;
    m.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!m.time.isValid())
        return std::nullopt;
    m.station = o.value(QStringLiteral("station")).toString();
    m.version = o.value(QStringLiteral("version")).toString();
    m.schema = o.value(QStringLiteral("schema")).toInt();
    m.kind = o.value(QStringLiteral("kind")).toString();
    const QJsonObject counts = o.value(QStringLiteral("counts")).toObject();
    m.estates = qint64(counts.value(QStringLiteral("estates")).toDouble());
    m.requests = qint64(counts.value(QStringLiteral("requests")).toDouble());
    m.clients = qint64(counts.value(QStringLiteral("clients")).toDouble());
    m.appointments = qint64(counts.value(QStringLiteral("appointments")).toDouble());
    const QString dummyFolder = QStringLiteral("/");
    for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        BackupFile file{f.value(QStringLiteral("role")).toString(), f.value(QStringLiteral("name")).toString(),
                        qint64(f.value(QStringLiteral("size")).toDouble()), f.value(QStringLiteral("sha256")).toString()};
        // A name that leads out of the backup's folder is no name of ours.
        if (FileInFolder(dummyFolder, file.name).isEmpty())
            return std::nullopt;
        m.files.push_back(file);
    }
    for (const QJsonValue& v : o.value(QStringLiteral("photos")).toArray()) {
        const QJsonArray p = v.toArray();
        BackupPhoto photo{p.at(0).toString(), qint64(p.at(1).toDouble()), p.at(2).toString(), p.at(3).toString().toLongLong()};
        if (FileInFolder(dummyFolder, photo.name).isEmpty()
            || (!photo.shared.isEmpty() && !SharedCopyName.match(photo.shared).hasMatch()))
            return std::nullopt;
        m.photos.push_back(photo);
    }
    if (!m.file(QStringLiteral("main")) || !m.file(QStringLiteral("user")))
        return std::nullopt;
    return m;
}

// Folders that a run cut short or a removal half done left; only ever called under the lock.
void removeLeftovers(const QString& backupFolder)
{
    const QDir dir(backupFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (LeftoverName.match(name).hasMatch() && kindAt(dir.filePath(name)) == Kind::Folder)
            QDir(dir.filePath(name)).removeRecursively();
    const QString shared = inFolder(backupFolder, SharedName);
    if (kindAt(shared) == Kind::Folder)
        for (const QString& name : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (SharedLeftoverName.match(name).hasMatch() && kindAt(inFolder(shared, name)) == Kind::File)
                ::unlink(native(inFolder(shared, name)).constData());
}

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Where a backup's photo lies: its shared copy, or the backup's own folder.
QString photoPath(const BackupEntry& entry, const BackupPhoto& photo)
{
    return photo.shared.isEmpty() ? FileInFolder(inFolder(entry.path, PhotosName) + QLatin1Char('/'), photo.name)
                                  : inFolder(inFolder(QFileInfo(entry.path).absolutePath(), SharedName), photo.shared);
}

QString datedName(const QString& prefix, const QDateTime& t)
{
    return prefix + t.toString(QStringLiteral("dd-MM-yy_HHmmss")) + QStringLiteral(".MDB");
}

// The newest backup at or before `now`: one dated later is a clock's mistake, not the last backup.
const BackupEntry* newestUpTo(const std::vector<BackupEntry>& entries, const QDateTime& now)
{
    for (const BackupEntry& e : entries)
        if (e.manifest.time <= now)
            return &e;
    return nullptr;
}

struct Work
{
    const BackupSources& sources;
    const BackupOptions& options;
    QString backupFolder;
    QString partial;
    BackupManifest manifest;
    // What the check of each copy found, in the order of manifest.files.
    struct Checked
    {
        QString fault, sha256;
        qint64 size = 0;
        bool synced = false;
        Counts counts;
    };
    std::vector<std::future<Checked>> checks;
    std::deque<std::promise<bool>> writes;   // one for each check
    size_t settled = 0;
    bool linksWork = true;
    bool sharedUsed = false;

    void step(BackupStep s) const
    {
        if (options.onStep)
            options.onStep(s);
    }
    void checkWrite(const QString& path) const
    {
        if (options.failWrite && options.failWrite(path))
            writeFailed(backupFolder, ENOSPC);
    }

    // The three files copied, each under its name with ".part": counted and checked afterwards,
    // on the copies, so that the stations wait only while the bytes are copied.
    void copyDatabases()
    {
        const QString mainPath = inFolder(sources.databaseFolder, QStringLiteral("Orvalis.MDB"));
        const QString userPath = inFolder(sources.databaseFolder, QStringLiteral("User.MDB"));
        const QDateTime t = options.now;
        const struct { QString role, name; } names[] = {{QStringLiteral("main"), datedName(QStringLiteral("QZ_"), t)},
                                                        {QStringLiteral("user"), datedName(QStringLiteral("QZUser_"), t)},
                                                        {QStringLiteral("appointments"), datedName(QStringLiteral("QZApprem_"), t)}};
        // What the copies may keep in memory while the databases are locked; past it, the rest
        // is written while the lock is held.
        constexpr qint64 Memory = qint64(512) << 20;
        std::vector<std::shared_ptr<LockedCopy>> copies;
        const auto read = [&](LockedCopy& copy, sqlite3* db, const char* schema, int i) {
            const QString to = inFolder(partial, names[i].name + QStringLiteral(".part"));
            checkWrite(to);
            if (!copy.read(db, schema, to))
                writeFailed(backupFolder, errno);
            manifest.files.push_back({names[i].role, names[i].name, 0, QString()});
        };
        // Once the lock is let go: each copy's check begins on what was read, while it is written.
        const auto write = [&] {
            for (const std::shared_ptr<LockedCopy>& c : copies)
                startCheck(manifest.files[checks.size()], c);
            for (const std::shared_ptr<LockedCopy>& c : copies) {
                const bool ok = c->write();
                const int e = errno;
                settle(ok);
                if (!ok)
                    writeFailed(backupFolder, e);
            }
            copies.clear();
        };
        QString reading = mainPath;
        // Stations that save one after the other can keep a reader out for the whole busy timeout;
        // the backup waits for a gap, longer than any save does.
        for (int attempt = 1;; ++attempt)
        try {
            manifest.files.clear();
            qint64 memoryLeft = Memory;
            copies.clear();
            copies.push_back(std::make_shared<LockedCopy>(mainPath, memoryLeft));
            copies.push_back(std::make_shared<LockedCopy>(userPath, memoryLeft));
            auto source = Database::Open(mainPath);
            reading = userPath;
            auto user = source->Attach(userPath, QStringLiteral("user"));
            reading = mainPath;
            // One read transaction over both files, so that both copies are of one moment. Every
            // station's transaction takes the main file's lock before the user file's, so taking
            // the main file's first can not deadlock.
            execute(source->handle(), "BEGIN");
            auto endRead = qScopeGuard([&] { sqlite3_exec(source->handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
            source->Scalar(QStringLiteral("SELECT count(*) FROM ") + source->Qualified(QStringLiteral("sqlite_master")));
            reading = userPath;
            user->Scalar(QStringLiteral("SELECT count(*) FROM ") + user->Qualified(QStringLiteral("sqlite_master")));
            reading = mainPath;
            read(*copies[0], source->handle(), "main", 0);
            if (options.whileHeld)
                options.whileHeld();
            reading = userPath;
            read(*copies[1], source->handle(), "user", 1);
            break;
        } catch (const DatabaseError& e) {
            if (!e.isBusy() || attempt >= 6)
                failed(reading, e);
        }
        write();
        if (!sources.appointments.isEmpty()) {
            try {
                qint64 memoryLeft = Memory;
                copies.push_back(std::make_shared<LockedCopy>(sources.appointments, memoryLeft));
                auto source = Database::Open(sources.appointments);
                execute(source->handle(), "BEGIN");
                auto endRead = qScopeGuard([&] { sqlite3_exec(source->handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
                source->Scalar(QStringLiteral("SELECT count(*) FROM ") + source->Qualified(QStringLiteral("sqlite_master")));
                read(*copies[0], source->handle(), "main", 2);
            } catch (const DatabaseError& e) {
                failed(sources.appointments, e);
            }
            write();
        }
    }

    [[noreturn]] void failed(const QString& source, const DatabaseError& e) const
    {
        // The engine names the file it failed on: a copy that could not be written is the backup
        // folder's fault, not the database's.
        if (e.message().contains(partial))
            writeFailed(backupFolder, (e.code() & 0xff) == SQLITE_FULL ? ENOSPC : EIO);
        throw Failure{QStringLiteral("Το αντίγραφο ασφαλείας δεν ολοκληρώθηκε, γιατί το αρχείο \"%1\" δεν μπόρεσε να διαβαστεί: %2")
                          .arg(source, e.message())};
    }

    // Whether the backup folder takes hard links; a test can say it does not.
    bool linkPhoto(const QString& from, const QString& to) const
    {
        if (options.failLink && options.failLink(to)) {
            errno = EPERM;
            return false;
        }
        return ::link(native(from).constData(), native(to).constData()) == 0;
    }
    static bool noLinksHere(int error)
    {
        return error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS
               || error == EACCES;
    }

    // The photo into the backup folder's shared copies, unless the same bytes are there already;
    // its SHA-256, the copy's name.
    QString sharePhoto(const QString& from, const struct stat& st)
    {
        const QString folder = inFolder(backupFolder, SharedName);
        if (kindAt(folder) == Kind::Missing && ::mkdir(native(folder).constData(), 0755) != 0 && errno != EEXIST)
            writeFailed(backupFolder, errno);
        if (kindAt(folder) != Kind::Folder)
            writeFailed(backupFolder, ENOTDIR);
        const QString temp = inFolder(folder, QStringLiteral("incoming-%1.part")
                                                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
        Hash hash = newHash();
        checkWrite(temp);
        if (!hash || !copyFile(from, temp, st, hash.get())) {
            const int e = errno;
            ::unlink(native(temp).constData());
            if (kindAt(from) == Kind::Missing)
                return QString();
            writeFailed(backupFolder, e);
        }
        const QString sha256 = hexDigest(hash.get());
        const QString copy = inFolder(folder, sha256);
        struct stat there;
        if (kindAt(copy, &there) == Kind::File && there.st_size == st.st_size) {
            ::unlink(native(temp).constData());
        } else if (sha256.isEmpty() || ::rename(native(temp).constData(), native(copy).constData()) != 0) {
            const int e = sha256.isEmpty() ? EIO : errno;
            ::unlink(native(temp).constData());
            writeFailed(backupFolder, e);
        }
        sharedUsed = true;
        return sha256;
    }

    void copyPhotos(const BackupEntry* previous)
    {
        if (sources.photosFolder.isEmpty() || kindAt(sources.photosFolder) != Kind::Folder)
            return;
        const QString target = inFolder(partial, PhotosName);
        if (!QDir().mkpath(target))
            writeFailed(backupFolder, errno);
        // Whether this folder takes hard links at all; where it does not, every photo goes to the
        // shared copies from the first backup on, not to each backup's folder.
        {
            const QString probe = inFolder(partial, QStringLiteral("link-probe"));
            QFile(probe).open(QIODevice::WriteOnly);
            linksWork = linkPhoto(probe, probe + QStringLiteral("-2")) || !noLinksHere(errno);
            ::unlink(native(probe).constData());
            ::unlink(native(probe + QStringLiteral("-2")).constData());
        }
        const QString earlier = previous ? inFolder(previous->path, PhotosName) : QString();
        QHash<QString, const BackupPhoto*> before;
        if (previous)
            for (const BackupPhoto& p : previous->manifest.photos)
                before.insert(p.name, &p);
        const QString sharedFolder = inFolder(backupFolder, SharedName);
        std::vector<PhotoCopy> copies;
        const QDir dir(sources.photosFolder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
            const QString from = dir.filePath(name);
            struct stat st;
            if (kindAt(from, &st) != Kind::File)
                continue;
            const QString to = inFolder(target, name);
            checkWrite(to);
            // A photo unchanged since the last backup is the same file again, not a second copy:
            // a hard link to it, or the shared copy the last backup named.
            const BackupPhoto* old = before.value(name);
            struct stat there;
            if (old && old->size == st.st_size && !old->shared.isEmpty() && old->changed == nanoseconds(st.st_mtim)
                && kindAt(inFolder(sharedFolder, old->shared), &there) == Kind::File && there.st_size == st.st_size) {
                manifest.photos.push_back({name, qint64(st.st_size), old->shared, old->changed});
                continue;
            }
            bool share = !linksWork;
            if (linksWork && old && old->shared.isEmpty() && kindAt(inFolder(earlier, name), &there) == Kind::File
                && there.st_size == st.st_size && there.st_mtim.tv_sec == st.st_mtim.tv_sec
                && there.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
                if (linkPhoto(inFolder(earlier, name), to)) {
                    manifest.photos.push_back({name, qint64(st.st_size), {}, 0});
                    continue;
                }
                // A file with as many links as the file system allows is shared from then on.
                linksWork = !noLinksHere(errno);
                share = !linksWork || errno == EMLINK;
            }
            if (share) {
                const QString sha256 = sharePhoto(from, st);
                if (!sha256.isEmpty())
                    manifest.photos.push_back({name, qint64(st.st_size), sha256, nanoseconds(st.st_mtim)});
                continue;
            }
            copies.push_back({from, to, st, manifest.photos.size()});
            manifest.photos.push_back({name, qint64(st.st_size), {}, 0});
        }
        copyAll(copies);
    }

    struct PhotoCopy
    {
        QString from, to;
        struct stat st;
        size_t entry;   // its line in the manifest
        int error = 0;
    };

    // The photos to copy, a few at once: the copying of many small files waits on the system more
    // than on the disk. A failure is judged in the photos' order once all are done.
    void copyAll(std::vector<PhotoCopy>& all)
    {
        std::atomic<size_t> next = 0;
        onUpToFourThreads(all.size(), [&](bool) {
            for (size_t i; (i = next++) < all.size();)
                all[i].error = copyFile(all[i].from, all[i].to, all[i].st) ? 0 : (errno ? errno : EIO);
        });
        std::vector<size_t> gone;
        for (const PhotoCopy& c : all) {
            if (c.error == 0)
                continue;
            // A photo deleted while the backup runs is no failure of the backup.
            if (kindAt(c.from) != Kind::Missing)
                writeFailed(backupFolder, c.error);
            QFile::remove(c.to);
            gone.push_back(c.entry);
        }
        for (auto at = gone.rbegin(); at != gone.rend(); ++at)
            manifest.photos.erase(manifest.photos.begin() + qsizetype(*at));
        all.clear();
    }

    // A copy's check, on threads of its own while the next files and the photos are copied: the
    // engine's integrity check of the bytes read, in memory, while they are written; then the copy
    // flushed, read back through the program's check and hashed, all at once. A copy that did not
    // fit in memory is checked whole on the file. Named only in finishChecks.
    void startCheck(const BackupFile& f, std::shared_ptr<LockedCopy> image)
    {
        writes.emplace_back();
        checks.push_back(std::async(std::launch::async, [part = inFolder(partial, f.name + QStringLiteral(".part")),
                                                         kind = kindOfRole(f.role), name = f.name, image = std::move(image),
                                                         written = writes.back().get_future().share()]() mutable {
            Checked c;
            const bool inMemory = image->whole();
            std::future<QString> imageHash;
            if (inMemory) {
                imageHash = std::async(std::launch::async, sha256OfBytes, image->bytes(), image->size());
                c.fault = imageFault(*image, name);
            }
            if (!written.get())
                return c;   // the write's failure is told, not this
            std::future<QString> sha256 = std::async(std::launch::async, sha256Of, part);
            std::future<bool> synced = std::async(std::launch::async, syncFile, part);
            if (c.fault.isEmpty())
                c.fault = databaseFault(part, kind, &c.counts, true, !inMemory);
            c.sha256 = sha256.get();
            c.synced = synced.get();
            if (inMemory && imageHash.get() != c.sha256)
                c.sha256.clear();   // the disk holds other bytes than were checked
            c.size = QFileInfo(part).size();
            image.reset();
            return c;
        }));
    }

    // The write of the copy whose check waits longest for it, done or failed.
    void settle(bool ok)
    {
        writes[settled++].set_value(ok);
    }

    // Before the backup's folder goes, nothing may still read it.
    void waitChecks()
    {
        while (settled < writes.size())
            settle(false);
        for (std::future<Checked>& c : checks)
            if (c.valid())
                c.wait();
    }

    void finishChecks()
    {
        waitChecks();
        for (size_t i = 0; i < manifest.files.size(); ++i) {
            BackupFile& f = manifest.files[i];
            const Checked c = checks[i].get();
            if (!c.fault.isEmpty())
                throw Failure{QStringLiteral("Το αντίγραφο ασφαλείας δεν πέρασε τον έλεγχο και διαγράφηκε: %1. "
                                             "Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                                  .arg(c.fault)};
            if (c.sha256.isEmpty() || !c.synced)
                writeFailed(backupFolder, EIO);
            f.sha256 = c.sha256;
            f.size = c.size;
            if (f.role == QLatin1String("main")) {
                manifest.estates = c.counts.estates;
                manifest.requests = c.counts.requests;
                manifest.clients = c.counts.clients;
                manifest.schema = c.counts.schema;
            } else if (f.role == QLatin1String("appointments")) {
                manifest.appointments = c.counts.appointments;
            }
            const QString part = inFolder(partial, f.name + QStringLiteral(".part"));
            if (::rename(native(part).constData(), native(inFolder(partial, f.name)).constData()) != 0)
                writeFailed(backupFolder, errno);
        }
    }

    void writeManifest()
    {
        const QString path = inFolder(partial, ManifestName);
        checkWrite(path);
        QFile f(path);
        const QByteArray data = QJsonDocument(toJson(manifest)).toJson(QJsonDocument::Indented);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(data) != data.size() || !f.flush())
            writeFailed(backupFolder, errno ? errno : EIO);
        ::fsync(f.handle());
        f.close();
        // Photos are flushed by the whole file system at once: one call, not one per photo.
        const int fd = ::open(native(partial).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::fsync(fd);
            ::close(fd);
        }
        syncPath(inFolder(partial, PhotosName), true);
        if (sharedUsed)
            syncPath(inFolder(backupFolder, SharedName), true);
    }
};

} // namespace

const BackupFile* BackupManifest::file(const QString& role) const
{
    for (const BackupFile& f : files)
        if (f.role == role)
            return &f;
    return nullptr;
}

qint64 BackupManifest::totalSize() const
{
    qint64 total = 0;
    for (const BackupFile& f : files)
        total += f.size;
    return total;
}

QString DefaultBackupFolder(const QString& databaseFolder)
{
    return inFolder(databaseFolder, QStringLiteral("Backup"));
}

BackupLock::BackupLock(const QString& backupFolder, const QString& station, int waitMs)
{
    const QString path = inFolder(backupFolder, LockName);
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_holder = systemError();
        return;
    }
    for (int waited = 0;; waited += 100) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (waited >= waitMs) {
            char text[256] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            m_holder = QString::fromUtf8(text, n > 0 ? int(n) : 0).trimmed();
            ::close(fd);
            return;
        }
        QThread::msleep(100);
    }
    m_fd = fd;
    const QByteArray who = (station + QLatin1Char(' ') + QDateTime::currentDateTime().toString(Qt::ISODate)).toUtf8() + '\n';
    // Only for the message another station shows: a failed write costs nothing else.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, who.constData(), size_t(who.size()), 0);
}

BackupLock::~BackupLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // lets go of the lock
}

BackupResult TakeBackup(const BackupSources& sources, const QString& backupFolder, const BackupOptions& options, bool wait)
{
    BackupResult result;
    if (kindAt(backupFolder) == Kind::Missing && !QDir().mkpath(backupFolder)) {
        result.error = QStringLiteral("Ο κατάλογος των αντιγράφων ασφαλείας \"%1\" δεν υπάρχει και δεν μπόρεσε να δημιουργηθεί "
                                      "(ίσως ο δίσκος του δεν είναι συνδεδεμένος). Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                           .arg(backupFolder);
        return result;
    }
    if (!QFileInfo(backupFolder).isDir() || !QFileInfo(backupFolder).isWritable()) {
        result.error = QStringLiteral("Ο κατάλογος των αντιγράφων ασφαλείας \"%1\" δεν επιτρέπει την εγγραφή. "
                                      "Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                           .arg(backupFolder);
        return result;
    }
    BackupLock lock(backupFolder, sources.station, wait ? 10 * 60 * 1000 : 0);
    if (!lock.held()) {
        result.skipped = !wait;
        result.error = QStringLiteral("Ένας άλλος σταθμός (%1) παίρνει αυτή τη στιγμή αντίγραφο ασφαλείας στον κατάλογο \"%2\".")
                           .arg(lock.holder(), backupFolder);
        return result;
    }
    removeLeftovers(backupFolder);
    const std::vector<BackupEntry> earlier = ListBackups(backupFolder);
    if (options.minAgeSecs > 0)
        if (const BackupEntry* newest = newestUpTo(earlier, options.now); newest && newest->manifest.time.secsTo(options.now) < options.minAgeSecs) {
            result.skipped = true;
            return result;
        }

    QString name = Program + QLatin1Char('_') + options.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    for (int n = 2; kindAt(inFolder(backupFolder, name)) != Kind::Missing && n < 1000; ++n)
        name = Program + QLatin1Char('_') + options.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral("_%1").arg(n);
    const QString final = inFolder(backupFolder, name);
    Work work{sources, options, backupFolder, final + QStringLiteral(".partial"), {}, {}, {}, 0, true, false};
    work.manifest.time = options.now;
    work.manifest.station = sources.station;
    work.manifest.version = ProgramVersion();
    work.manifest.kind = options.kind;
    try {
        work.step(BackupStep::Locked);
        if (!QDir().mkdir(work.partial))
            writeFailed(backupFolder, errno);
        work.copyDatabases();
        work.step(BackupStep::DatabasesCopied);
        work.copyPhotos(earlier.empty() ? nullptr : &earlier.front());
        work.step(BackupStep::PhotosCopied);
        work.finishChecks();
        work.step(BackupStep::Verified);
        work.writeManifest();
        work.step(BackupStep::ManifestWritten);
        if (::rename(native(work.partial).constData(), native(final).constData()) != 0)
            writeFailed(backupFolder, errno);
        syncPath(backupFolder, true);
        work.step(BackupStep::Renamed);
    } catch (const Failure& f) {
        work.waitChecks();
        QDir(work.partial).removeRecursively();
        result.error = f.text;
        return result;
    }
    result.ok = true;
    result.path = final;
    return result;
}

std::vector<BackupEntry> ListBackups(const QString& backupFolder)
{
    std::vector<BackupEntry> entries;
    const QDir dir(backupFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        if (!FinalName.match(name).hasMatch() || kindAt(path) != Kind::Folder)
            continue;
        if (std::optional<BackupManifest> m = readManifest(path))
            entries.push_back({path, name, std::move(*m)});
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.manifest.time != b.manifest.time ? a.manifest.time > b.manifest.time : a.name > b.name;
    });
    return entries;
}

QString CheckBackup(const BackupEntry& entry)
{
    for (const BackupFile& f : entry.manifest.files) {
        const QString path = inFolder(entry.path, f.name);
        struct stat st;
        if (kindAt(path, &st) != Kind::File)
            return QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name);
        if (st.st_size != f.size || sha256Of(path) != f.sha256)
            return QStringLiteral("το αρχείο \"%1\" άλλαξε μετά τη λήψη του αντιγράφου").arg(f.name);
        const QString fault = databaseFault(path, kindOfRole(f.role));
        if (!fault.isEmpty())
            return fault;
    }
    for (const BackupPhoto& p : entry.manifest.photos) {
        struct stat st;
        if (kindAt(photoPath(entry, p), &st) != Kind::File || st.st_size != p.size)
            return QStringLiteral("η φωτογραφία \"%1\" λείπει ή άλλαξε").arg(p.name);
    }
    return QString();
}

std::optional<QDateTime> NewestBackupTime(const QString& backupFolder, const QDateTime& now)
{
    const std::vector<BackupEntry> entries = ListBackups(backupFolder);
    if (const BackupEntry* newest = newestUpTo(entries, now))
        return newest->manifest.time;
    return std::nullopt;
}

std::vector<BackupEntry> BackupsToRemove(const std::vector<BackupEntry>& entries, const QDateTime& now, const KeepRules& rules,
                                         const QString& keepPath)
{
    std::vector<BackupEntry> removed;
    QSet<qint64> days, weeks, months;
    const BackupEntry* newest = newestUpTo(entries, now);
    for (const BackupEntry& e : entries) {
        const QDateTime t = e.manifest.time;
        if (&e == newest || e.path == keepPath || t > now || t.secsTo(now) <= 24 * 3600)
            continue;
        const QDate d = t.date();
        int weekYear = 0;
        const int week = d.weekNumber(&weekYear);
        // Newest first: the first backup met in a day, week or month is the newest of it.
        const qint64 day = d.toJulianDay();
        const qint64 weekKey = qint64(weekYear) * 100 + week;
        const qint64 month = qint64(d.year()) * 12 + d.month();
        bool keep = false;
        if (d.daysTo(now.date()) < rules.days && !days.contains(day)) {
            days.insert(day);
            keep = true;
        }
        if (d.daysTo(now.date()) < qint64(rules.weeks) * 7 && !weeks.contains(weekKey)) {
            weeks.insert(weekKey);
            keep = true;
        }
        if (t > now.addMonths(-rules.months) && !months.contains(month)) {
            months.insert(month);
            keep = true;
        }
        if (!keep)
            removed.push_back(e);
    }
    return removed;
}

namespace {
// The shared photo copies that no manifest in the folder names. A manifest is read as text, not
// understood: one that this program can not read (damaged, of a later version) still keeps every
// copy it names.
void removeUnnamedSharedCopies(const QString& backupFolder)
{
    const QString shared = inFolder(backupFolder, SharedName);
    if (kindAt(shared) != Kind::Folder)
        return;
    QSet<QString> named;
    const QDir dir(backupFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!FinalName.match(name).hasMatch() || kindAt(dir.filePath(name)) != Kind::Folder)
            continue;
        const QString manifest = inFolder(dir.filePath(name), ManifestName);
        struct stat st;
        if (kindAt(manifest, &st) != Kind::File)
            continue;
        QFile f(manifest);
        if (st.st_size > ManifestLimit || !f.open(QIODevice::ReadOnly))
            return;   // a manifest that can not be read may name any copy
        const QString text = QString::fromLatin1(f.readAll());
        for (QRegularExpressionMatchIterator i = AnySharedCopy.globalMatch(text); i.hasNext();)
            named.insert(i.next().captured());
    }
    for (const QString& name : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (SharedCopyName.match(name).hasMatch() && !named.contains(name) && kindAt(inFolder(shared, name)) == Kind::File)
            ::unlink(native(inFolder(shared, name)).constData());
}
} // namespace

bool PruneBackups(const QString& backupFolder, const QDateTime& now, const KeepRules& rules)
{
    BackupLock lock(backupFolder, QString());
    if (!lock.held())
        return false;
    const std::vector<BackupEntry> entries = ListBackups(backupFolder);
    QString verified;
    for (const BackupEntry& e : entries)
        if (e.manifest.time <= now && CheckBackup(e).isEmpty()) {
            verified = e.path;
            break;
        }
    for (const BackupEntry& e : BackupsToRemove(entries, now, rules, verified)) {
        // Renamed first, so that a removal cut short leaves no backup that looks whole.
        const QString aside = e.path + QStringLiteral(".removing");
        if (::rename(native(e.path).constData(), native(aside).constData()) == 0)
            QDir(aside).removeRecursively();
    }
    removeUnnamedSharedCopies(backupFolder);
    return true;
}

bool RestoreBackupPhoto(const BackupEntry& entry, const QString& name, const QString& photosFolder)
{
    const auto photo = std::find_if(entry.manifest.photos.begin(), entry.manifest.photos.end(),
                                    [&](const BackupPhoto& p) { return p.name == name; });
    if (photo == entry.manifest.photos.end())
        return false;
    const QString from = photoPath(entry, *photo);
    const QString to = FileInFolder(photosFolder.endsWith(QLatin1Char('/')) ? photosFolder : photosFolder + QLatin1Char('/'), name);
    struct stat st, here;
    if (from.isEmpty() || to.isEmpty() || kindAt(from, &st) != Kind::File)
        return false;
    // A shared copy's own time is that of the first photo with its bytes: the photo gets its own back.
    if (!photo->shared.isEmpty())
        st.st_mtim = {time_t(photo->changed / 1000000000), long(photo->changed % 1000000000)};
    if (kindAt(to, &here) == Kind::File && here.st_size == st.st_size && here.st_mtim.tv_sec == st.st_mtim.tv_sec)
        return true;
    const QString temp = to + QStringLiteral(".restoring");
    QFile::remove(temp);
    if (!copyFile(from, temp, st) || ::rename(native(temp).constData(), native(to).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}
