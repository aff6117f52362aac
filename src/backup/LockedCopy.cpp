#include "backup/LockedCopy.h"
#include "backup/BackupFiles.h"
#include "platform/Database.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using backup::native;

LockedCopy::LockedCopy(const QString& from, qint64& memoryLeft)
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

LockedCopy::~LockedCopy()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_buffer)
        ::munmap(m_buffer, size_t(m_capacity));
}

bool LockedCopy::read(sqlite3* db, const char* schema, const QString& to, unsigned mode)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no file behind the database ") + QString::fromUtf8(schema));
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    m_size = size;
    m_fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (m_fd >= 0)
        ::fchmod(m_fd, mode);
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

bool LockedCopy::write()
{
    for (qint64 at = 0; at < m_held; at += Block)
        if (!writeAt(m_buffer + at, int(std::min<qint64>(Block, m_held - at)), at))
            return false;
    return ::close(std::exchange(m_fd, -1)) == 0;
}

void LockedCopy::drop()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

bool LockedCopy::writeAt(const char* bytes, int n, qint64 at) const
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

void executeSql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db), text);
    }
}
