#include "backup/BackupRecheck.h"
#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"
#include "backup/BackupStore.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace backup;

namespace {

const QString StampName = QStringLiteral("Orvalis.rechecked");
const QString LockName = QStringLiteral("Orvalis.recheck-lock");

std::optional<QDateTime> lastRecheck(const QString& backupFolder)
{
    QFile stamp(inFolder(backupFolder, StampName));
    if (kindAt(stamp.fileName()) != Kind::File || !stamp.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(stamp.read(64)).trimmed(), Qt::ISODate);
    return t.isValid() ? std::optional(t) : std::nullopt;
}

// Why the backup's stored bytes are not those it wrote; empty when they are, or when stopped.
QString recheck(const BackupEntry& e, StoredSeen& seen, const std::function<bool()>& stop, bool& stopped)
{
    stopped = false;
    if (const QString fault = linkedFolderFault(e); !fault.isEmpty())
        return fault;
    for (const BackupFile& f : e.manifest.files)
        if (const QString fault = recheckFile(e.path, f, seen, stop, stopped); !fault.isEmpty() || stopped)
            return fault;
    for (size_t i = 0; i < e.manifest.photos.size(); ++i) {
        if (stop && (i % 64) == 0 && stop()) {
            stopped = true;
            return QString();
        }
        const BackupPhoto& p = e.manifest.photos[i];
        const QString path = photoPath(e, p);
        struct stat st;
        // A photo of an earlier version's backup carries no hash: its size is what can be told.
        if (kindAt(path, &st) != Kind::File || st.st_size != p.size || (!p.sha256.isEmpty() && !storedHolds(path, p.sha256, seen)))
            return QStringLiteral("η φωτογραφία \"%1\" λείπει ή δεν έχει πια τα δεδομένα που γράφτηκαν").arg(p.name);
    }
    return QString();
}

} // namespace

QString RecheckReport::Text() const
{
    if (decayed.isEmpty())
        return QString();
    return QStringLiteral("Ο έλεγχος των αποθηκευμένων αντιγράφων ασφαλείας βρήκε αλλοιωμένα αντίγραφα, που σημειώθηκαν ως "
                          "τέτοια: δεν μετρούν πια στα αντίγραφα που κρατιούνται και δεν μπορούν να επαναφερθούν: %1. "
                          "Ελέγξτε το δίσκο των αντιγράφων ασφαλείας.")
        .arg(decayed.join(QStringLiteral("; ")));
}

bool RecheckDue(const QString& backupFolder, const QDateTime& now)
{
    const std::optional<QDateTime> last = lastRecheck(backupFolder);
    return !last || *last > now || last->secsTo(now) >= 24 * 3600;
}

RecheckReport RecheckBackups(const QString& backupFolder, const QDateTime& now, const std::function<bool()>& stop)
{
    RecheckReport report;
    // One station at a time; the lock goes with the process however it ends. Its files are as open
    // as the backup folder, so that every account of the office may re-check.
    const Modes modes = Modes::Of(backupFolder);
    const int lock = ::open(native(inFolder(backupFolder, LockName)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0660);
    if (lock < 0)
        return report;
    struct stat st;
    if (::fstat(lock, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return report;
    }
    if (st.st_uid == ::geteuid())
        modes.apply(lock, false);
    // Another station may have just done it.
    if (!RecheckDue(backupFolder, now)) {
        ::close(lock);
        report.done = true;
        return report;
    }
    StoredSeen seen;
    for (const BackupEntry& e : ListBackups(backupFolder)) {
        if (!decayedMark(e.path).isEmpty())
            continue;
        bool stopped = false;
        const QString fault = recheck(e, seen, stop, stopped);
        if (stopped) {
            report.stopped = true;
            break;
        }
        ++report.checked;
        if (fault.isEmpty())
            continue;
        markDecayed(e.path, fault);
        report.decayed << QStringLiteral("%1 (%2: %3)").arg(BackupTimeText(e.manifest.time), e.name, fault);
    }
    if (!report.stopped) {
        QSaveFile stamp(inFolder(backupFolder, StampName));
        const QByteArray text = now.toString(Qt::ISODate).toLatin1() + '\n';
        if (stamp.open(QIODevice::WriteOnly) && stamp.write(text) == text.size() && stamp.commit())
            modes.applyTo(inFolder(backupFolder, StampName), false);
        report.done = true;
    }
    ::close(lock);
    return report;
}

std::function<bool()> StopWhenABackupStarts(const QString& backupFolder)
{
    // A station that takes the lock writes its name and the time into the lock file.
    const QString lock = inFolder(backupFolder, QStringLiteral("Orvalis.backup-lock"));
    const auto changed = [lock] {
        struct stat st;
        return kindAt(lock, &st) == Kind::Missing ? qint64(0) : nanoseconds(st.st_mtim);
    };
    return [changed, at = changed()] { return changed() != at; };
}

void LowestPriorityForThisThread()
{
    // The disk only when nothing else wants it (the idle class), and the processors likewise.
    constexpr int IoprioWhoProcess = 1, IoprioClassIdle = 3, IoprioClassShift = 13;
    ::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, IoprioClassIdle << IoprioClassShift);
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
}
