#include "backup/LockedCopy.h"
#include "backup/BackupFiles.h"
#include "platform/Database.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The copy made ahead, made the file's bytes as they are now: every block compared with the file's,
// the ones that differ written again, on several threads. It reads what lies in memory already (the
// file and the copy were both just read or written), so it costs the stations far less than a copy.
bool mend(int fd, int from, sqlite3_int64 size)
{
    if (::ftruncate(fd, size) != 0)
        return false;
    constexpr qint64 Part = qint64(1) << 20;
    std::atomic<qint64> next = 0;
    std::atomic<int> error = 0;
    backup::onPool(4, [&] {
        std::unique_ptr<char[]> theirs(new char[Part]), ours(new char[Part]);
        for (qint64 at; error == 0 && (at = next.fetch_add(Part)) < size;) {
            const qint64 n = std::min(Part, size - at);
            if (!backup::readWhole(from, theirs.get(), n, at) || !backup::readWhole(fd, ours.get(), n, at)
                || (std::memcmp(theirs.get(), ours.get(), size_t(n)) != 0 && !backup::writeWhole(fd, theirs.get(), n, at)))
                error = errno ? errno : EIO;
        }
    });
    errno = error;
    return error == 0;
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

bool CopyAhead(sqlite3* db, const char* schema, const QString& to, unsigned mode)
{
    sqlite3_file* file = fileOf(db, schema);
    const int from = engineDescriptor(db, schema, file);
    struct stat st;
    if (from < 0 || ::fstat(from, &st) != 0)
        return false;
    const int fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    return finish(fd, copyInKernel(from, fd, st.st_size) > 0);
}

bool CopyLocked(sqlite3* db, const char* schema, const QString& to, unsigned mode, bool ahead)
{
    sqlite3_file* file = fileOf(db, schema);
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    const int from = ahead ? engineDescriptor(db, schema, file) : -1;
    if (from >= 0) {
        const int fd = ::open(native(to).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            return finish(fd, mend(fd, from, size));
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
