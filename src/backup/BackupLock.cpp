#include "backup/BackupLock.h"
#include "backup/BackupFiles.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace backup;

namespace {
const QString LockName = QStringLiteral("Orvalis.backup-lock");
}

BackupLock::BackupLock(const QString& backupFolder, const QString& station, int waitMs, const Modes* modes)
{
    const QString path = inFolder(backupFolder, LockName);
    const auto fault = [&](int error) {
        m_error = QStringLiteral("Το αρχείο κλειδώματος των αντιγράφων ασφαλείας \"%1\" δεν μπορεί να χρησιμοποιηθεί (%2), "
                                 "και αντίγραφο ασφαλείας δεν πάρθηκε. Αφαιρέστε το ή δώστε στο λογαριασμό σας δικαίωμα "
                                 "εγγραφής σε αυτό.")
                      .arg(QDir::toNativeSeparators(path), SystemErrorText(error));
    };
    // Never followed, never a pipe that would hang the open; a lock can be taken on a file that
    // this account may only read, as another account of the office may have made it.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | flags, modes ? modes->file : 0660);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(native(path).constData(), O_RDONLY | flags);
    if (fd < 0) {
        fault(errno);
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fault(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return;
    }
    if (modes && st.st_size == 0 && st.st_uid == ::geteuid())
        modes->apply(fd, false);
    for (int waited = 0;; waited += 100) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int e = errno;
            ::close(fd);
            fault(e);
            return;
        }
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
    // Only for the message another station shows: a failed write (a file this account may only
    // read) costs nothing else.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, who.constData(), size_t(who.size()), 0);
}

BackupLock::~BackupLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // lets go of the lock
}
