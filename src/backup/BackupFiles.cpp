/*
 * Wraps POSIX calls, OpenSSL digests and one Qt thread pool for the steps of a backup. Paths go
 * through `native` before they reach the system, and failure comes back as a return value: false,
 * an empty string, a null `Hash` or `Kind::Missing`. A digest runs from `newHash` through updates
 * to `hexDigest`, and `copyFile` can feed a caller's digest on the way, sparing a second read of
 * the file. `onPool` and `startInPool` share the pool, which `endPoolThreads` drains.
 */
#include "backup/BackupFiles.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace backup {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

Kind kindAt(const QString& path, struct stat* out)
{
    struct stat st;
    // Any failure of `lstat`, a folder that may not be searched as well as an absent name, reads
    // as Missing and leaves `out` untouched.
    if (::lstat(native(path).constData(), &st) != 0)
        return Kind::Missing;
    if (out)
        *out = st;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

void syncPath(const QString& path, bool folder)
{
    const int fd = ::open(native(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool syncFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Hash newHash()
{
    // The context is null when either step fails, so callers test it before they update it.
    Hash hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (hash && EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        hash.reset();
    return hash;
}

QString hexDigest(EVP_MD_CTX* hash)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising ends the digest: the context takes no more bytes until it is initialised again.
    if (EVP_DigestFinal_ex(hash, digest, &length) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString sha256Of(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    auto closeFile = qScopeGuard([fd] { ::close(fd); });
    Hash hash = newHash();
    if (!hash)
        return QString();
    // Most files hashed are photos of a few hundred kB, one for each photo of every backup: a
    // buffer of their size, left unfilled, spares clearing a whole megabyte for each.
    struct stat st {};
    // A file of 300000 bytes gets a buffer of 300001, an empty one 4096, and one of 5 MB the full
    // 1 MiB, read in several rounds.
    const size_t size = ::fstat(fd, &st) == 0 ? size_t(std::clamp<qint64>(st.st_size + 1, 4096, 1 << 20)) : size_t(1) << 20;
    const std::unique_ptr<char[]> buffer(new char[size]);
    ssize_t n;
    while ((n = ::read(fd, buffer.get(), size)) > 0)
        if (EVP_DigestUpdate(hash.get(), buffer.get(), size_t(n)) != 1)
            return QString();
    // A read error gives an empty string, never the digest of the part read so far.
    return n < 0 ? QString() : hexDigest(hash.get());
}

QString sha256OfBytes(const char* bytes, qint64 size)
{
    Hash hash = newHash();
    // Steps of 1 GiB: 2.5 GiB go in as 1, 1 and 0.5. A size of 0 skips the loop and gives the
    // digest of no bytes.
    for (qint64 at = 0; hash && at < size; at += 1 << 30)
        if (EVP_DigestUpdate(hash.get(), bytes + at, size_t(std::min<qint64>(1 << 30, size - at))) != 1)
            return QString();
    return hash ? hexDigest(hash.get()) : QString();
}

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool copyFile(const QString& from, const QString& to, const struct stat& st, const Modes& modes, EVP_MD_CTX* hash)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    // O_EXCL makes an existing `to` a failure, so nothing is overwritten. A failure after this
    // point leaves the partial file there for the caller to deal with.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modes.file);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    modes.apply(out, false);
    bool ok = true;
    for (;;) {
        // Null offsets move both descriptors along, so if the kernel copy gives up midway, the
        // buffer loop carries on from the same place. With `hash`, -1 goes straight to that loop.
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
    // Set after the last write, since each write would change the time again.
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

namespace {
// The backups' one pool of Qt's, shared by every step: its threads end as soon as there is no work,
// so that a program which mostly waits for its user keeps no idle threads for its hourly backup.
QThreadPool& pool()
{
    // Never deleted, so the program's exit runs no pool destructor that would wait for jobs.
    static QThreadPool* shared = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(0);
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return p;
    }();
    return *shared;
}
} // namespace

void startInPool(std::function<void()> job)
{
    pool().start(std::move(job));
}

void endPoolThreads()
{
    // Waits for queued jobs too; called from a pool job it would wait for itself.
    pool().waitForDone();
}

void onPool(int most, const std::function<void()>& work)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool closed = false;
        int running = 0;
    };
    // Held by each helper as well, because one that starts late still locks the mutex after
    // `onPool` has returned.
    auto shared = std::make_shared<Shared>();
    // The caller counts as one: `most` 8 on a pool of 4 gives 3 helpers, `most` 1 gives none.
    const int helpers = std::clamp(std::min(most, pool().maxThreadCount()) - 1, 0, 15);
    for (int i = 0; i < helpers; ++i)
        startInPool([shared, &work] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed)
                    return;   // `work` may be gone: the caller ended
                ++shared->running;
            }
            work();
            std::lock_guard lock(shared->mutex);
            if (--shared->running == 0)
                shared->ended.notify_all();
        });
    work();
    std::unique_lock lock(shared->mutex);
    // Set under the mutex that guards `running`: a helper has either been counted, and is waited
    // for, or sees `closed` and leaves `work` alone.
    shared->closed = true;
    shared->ended.wait(lock, [&] { return shared->running == 0; });
}

bool readWhole(int fd, char* into, qint64 n, qint64 at)
{
    for (qint64 done = 0; done < n;) {
        // `pread` leaves the descriptor's position alone, and a short read just goes round again:
        // 100 wanted and 60 read asks next for 40 at `at + 60`.
        const ssize_t r = ::pread(fd, into + done, size_t(n - done), at + done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = EIO;   // shorter than it was a moment ago
            return false;
        }
        done += r;
    }
    return true;
}

bool writeWhole(int fd, const char* bytes, qint64 n, qint64 at)
{
    for (qint64 done = 0; done < n;) {
        const ssize_t w = at < 0 ? ::write(fd, bytes + done, size_t(n - done))
                                 : ::pwrite(fd, bytes + done, size_t(n - done), at + done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write of 0 bytes sets no errno, so one is given here for the caller to report.
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        done += w;
    }
    return true;
}

} // namespace backup
