#include "backup/LockedCopy.h"
#include "backup/BackupFiles.h"
#include "platform/engines/Database.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

using backup::native;

namespace {

constexpr int Block = 4 << 20;

// The engine's descriptor of the file, or -1. The engine names no way to it; its own file object for
// Unix begins with the methods, the file system that opened it and the lock record, then the
// descriptor, and has for many years. Taken only when the object names the file system that the
// connection reports and the descriptor is of the very file the connection has open; anything else
// is copied through the engine's reads instead. It is only ever read from, never closed.
int engineDescriptor(sqlite3* db, const char* schema, sqlite3_file* file)
{
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !vfs->zName
        || qstrncmp(vfs->zName, "unix", 4) != 0)
        return -1;
    struct Head
    {
        const sqlite3_io_methods* methods;
        sqlite3_vfs* vfs;
        void* inode;
        int fd;
    };
    const Head* head = reinterpret_cast<const Head*>(file);
    const char* name = sqlite3_db_filename(db, schema);
    struct stat mine, theirs;
    if (head->vfs != vfs || head->fd < 0 || !name || ::stat(name, &mine) != 0 || ::fstat(head->fd, &theirs) != 0
        || mine.st_dev != theirs.st_dev || mine.st_ino != theirs.st_ino || !S_ISREG(theirs.st_mode))
        return -1;
    return head->fd;
}

// Inside the kernel, from the engine's descriptor: 1 done, 0 not possible here (nothing written), -1
// failed with errno set.
int copyInKernel(int from, int to, qint64 size)
{
    if (::ioctl(to, FICLONE, from) == 0)
        return 1;
    loff_t in = 0, out = 0;
    while (in < size) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(std::min<qint64>(qint64(1) << 30, size - in)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && in == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return 0;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;   // the file ended before its size: the lock did not hold it
            return -1;
        }
    }
    return 1;
}

} // namespace

namespace {

sqlite3_file* fileOf(sqlite3* db, const char* schema)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no file behind the database ") + QString::fromUtf8(schema));
    return file;
}

bool copyTo(int fd, sqlite3* db, const char* schema, sqlite3_file* file, sqlite3_int64 size)
{
    if (const int from = engineDescriptor(db, schema, file); from >= 0)
        if (const int done = copyInKernel(from, fd, size); done != 0)
            return done > 0;
    std::unique_ptr<char[]> buffer(new char[Block]);
    for (sqlite3_int64 at = 0; at < size;) {
        const int n = int(std::min<sqlite3_int64>(Block, size - at));
        if (const int rc = file->pMethods->xRead(file, buffer.get(), n, at); rc != SQLITE_OK)
            throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        if (!backup::writeWhole(fd, buffer.get(), n, at))
            return false;
        at += n;
    }
    return true;
}

// A block small enough to stay in a core's cache between its read and its hash.
constexpr qint64 Part = qint64(256) << 10;

AheadCopy::Block hashOf(const char* bytes, qint64 n)
{
    const XXH128_hash_t h = XXH3_128bits(bytes, size_t(n));
    return {h.low64, h.high64, n};
}

bool same(const AheadCopy::Block& a, const AheadCopy::Block& b)
{
    return a.length == b.length && a.low == b.low && a.high == b.high;
}

// What one thread of eachPiece has: a buffer, made when first needed, and the piece it wrote last.
struct Worker
{
    std::unique_ptr<char[]> bytes;
    qint64 lastAt = -1, lastN = 0;
    char* buffer(qint64 n)
    {
        if (!bytes)
            bytes.reset(new char[size_t(n)]);
        return bytes.get();
    }
};

// `work` for each piece of `step` bytes of a file of `size` bytes, on up to `threads` threads;
// false with errno set when a piece's work failed, and no piece is started after that.
bool eachPiece(qint64 size, qint64 step, int threads, const std::function<bool(qint64 at, qint64 n, Worker& w)>& work)
{
    std::atomic<qint64> next = 0;
    std::atomic<int> error = 0;
    backup::onPool(threads, [&] {
        Worker w;
        for (qint64 at; error == 0 && (at = next.fetch_add(step)) < size;)
            if (!work(at, std::min(step, size - at), w))
                error = errno ? errno : EIO;
    });
    errno = error;
    return error == 0;
}

// The copy made ahead, made the file's bytes as they are now: every block of the file read and
// hashed, the ones whose hash is not the copy's written again. The copy is not read at all, and
// the file's pages lie in memory (the copy ahead just read them): this is bound by how fast memory
// is read, and every core of the pool takes part, as the stations wait meanwhile. (Hashing the
// pages where they lie, through a mapping, was slower: the copy into a small buffer runs through
// the kernel's own large pages, and the hash then reads the core's cache.)
bool mend(int fd, int from, sqlite3_int64 size, const std::vector<AheadCopy::Block>& blocks)
{
    if (::ftruncate(fd, size) != 0)
        return false;
    return eachPiece(size, Part, 16, [&](qint64 at, qint64 n, Worker& w) {
        char* bytes = w.buffer(Part);
        if (!backup::readWhole(from, bytes, n, at))
            return false;
        const size_t i = size_t(at / Part);
        return (i < blocks.size() && same(blocks[i], hashOf(bytes, n))) || backup::writeWhole(fd, bytes, n, at);
    });
}

bool finish(int fd, bool copied)
{
    const int error = errno;
    // A share reports a write it could not make at the latest when the file is closed.
    if (::close(fd) != 0)
        return false;
    errno = error;
    return copied;
}

} // namespace

AheadCopy CopyAhead(sqlite3* db, const char* schema, const QString& to, unsigned mode)
{
    AheadCopy copy;
    sqlite3_file* file = fileOf(db, schema);
    const int from = engineDescriptor(db, schema, file);
    struct stat st;
    if (from < 0 || ::fstat(from, &st) != 0)
        return copy;
    const int fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return copy;
    ::fchmod(fd, mode);
    // Each block hashed as it is written: the hash is of the copy's bytes, whatever the stations
    // wrote meanwhile. A block that could not be read whole (the file shrank) is left unknown.
    // A large copy is sent to the disk as it is written, each thread waiting for its block before
    // last: left to the system's write-back, it goes out at once half a minute later, while it is
    // still checked and packed, and the stations' saves wait behind it meanwhile. A smaller one is
    // packed and gone before that, never written out at all.
    const bool sendAsWritten = st.st_size >= qint64(256) << 20;
    copy.blocks.resize(size_t((st.st_size + Part - 1) / Part));
    const bool copied = eachPiece(st.st_size, Part, 4, [&](qint64 at, qint64 n, Worker& w) {
        if (!backup::readWhole(from, w.buffer(Part), n, at))
            return errno == EIO || errno == 0;
        copy.blocks[size_t(at / Part)] = hashOf(w.buffer(Part), n);
        if (!backup::writeWhole(fd, w.buffer(Part), n, at))
            return false;
        if (!sendAsWritten)
            return true;
        ::sync_file_range(fd, at, n, SYNC_FILE_RANGE_WRITE);
        if (w.lastAt >= 0)
            ::sync_file_range(fd, w.lastAt, w.lastN, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        w.lastAt = at;
        w.lastN = n;
        return true;
    });
    copy.made = finish(fd, copied);
    return copy;
}

bool CopyLocked(sqlite3* db, const char* schema, const QString& to, unsigned mode, const AheadCopy& ahead)
{
    sqlite3_file* file = fileOf(db, schema);
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    const int from = ahead.made ? engineDescriptor(db, schema, file) : -1;
    if (from >= 0) {
        const int fd = ::open(native(to).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            return finish(fd, mend(fd, from, size, ahead.blocks));
    }
    const int fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    bool copied = false;
    try {
        copied = copyTo(fd, db, schema, file, size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return finish(fd, copied);
}

void executeSql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db), text);
    }
}
