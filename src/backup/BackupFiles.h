#pragma once
// The file work every step of a backup shares: paths, what stands at one, copies that keep a
// file's time, SHA-256, flushes, the modes the backup's files get, and work spread over one
// thread pool of Qt's. Used by the backup module only.

#include "platform/files/FileModes.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace backup {

QByteArray native(const QString& path);
QString inFolder(const QString& folder, const QString& name);

enum class Kind { Missing, File, Folder, Other };
// What stands at a path, a link taken as itself: a link in a backup is never followed.
Kind kindAt(const QString& path, struct stat* out = nullptr);

void syncPath(const QString& path, bool folder);
// A file's bytes on the disk; false when the system could not write them.
bool syncFile(const QString& path);

// `n` bytes read whole from offset `at`; false with errno set (EIO when the file ended first).
bool readWhole(int fd, char* into, qint64 n, qint64 at);
// `n` bytes written whole at offset `at`, or where the descriptor stands when `at` is negative;
// false with errno set (ENOSPC when the disk took nothing more).
bool writeWhole(int fd, const char* bytes, qint64 n, qint64 at = -1);

using Hash = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;
Hash newHash();
QString hexDigest(EVP_MD_CTX* hash);
// Empty when the file could not be read whole.
QString sha256Of(const QString& path);
QString sha256OfBytes(const char* bytes, qint64 size);

qint64 nanoseconds(const struct timespec& t);

// How open the files a backup makes may be: never more than the database files they copy, with
// their group (FileModes), so that the accounts of one office's group can each take and read the
// backups and nobody else can.
struct Modes : FileModes
{
    Modes() = default;
    Modes(const FileModes& modes) : FileModes(modes) {}
    static Modes Of(const QString& databaseFile) { return FileModes::Of(databaseFile); }
};

// The file's bytes into a new file of `modes`, its time of change kept, so that the next backup
// knows it again; with `hash`, the bytes also go through it. False with errno set when either side fails.
bool copyFile(const QString& from, const QString& to, const struct stat& st, const Modes& modes, EVP_MD_CTX* hash = nullptr);

// Runs `work` on the calling thread and on up to `most - 1` threads of the backups' pool, and returns
// when the calling thread's run ends and every pool run that started has ended. `work` takes its
// jobs from a counter it shares with the caller. A pool run that starts after the caller finished
// does nothing, so a busy pool never keeps the caller waiting for work that is already done.
void onPool(int most, const std::function<void()>& work);

// `job` on a thread of the backups' pool; its result through the future. A job never waits for
// another pool job, so that a small pool can not lock.
template <class F>
auto inPool(F job) -> std::future<decltype(job())>
{
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> result = task->get_future();
    startInPool([task] { (*task)(); });
    return result;
}
void startInPool(std::function<void()> job);
// Returns once every thread of the pool has ended. A process about to fork calls it: the child would
// inherit a locked pool of threads it does not have.
void endPoolThreads();

} // namespace backup
