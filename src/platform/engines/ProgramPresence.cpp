#include "platform/engines/ProgramPresence.h"
#include "platform/files/OwnFiles.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/files/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Infix = OwnFileName(OwnName::Announcement);
const QString RestoreLockName = OwnFileName(OwnName::RestoreLock);

// The announcements of this process: never counted as another program. Never destroyed, as an
// announcement held by a static object may end after it.
QMutex ownMutex;
QSet<QString>& ownSet()
{
    static auto* files = new QSet<QString>;
    return *files;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A name as part of a file name: letters, digits, '-' and '_' only, so that no name leads elsewhere.
QString safePart(const QString& part)
{
    QString safe = part;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return safe.left(64);
}

QString readText(int fd)
{
    char text[512] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return QString::fromUtf8(text, n > 0 ? int(n) : 0).trimmed();
}

void writeText(int fd, const QString& text)
{
    // For the messages of others only: a failed write costs nothing else.
    const QByteArray bytes = text.toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0);
}

// The modes of the folder's databases (the office's main file, or the appointments where only they
// lie there); none when the folder holds neither yet.
std::optional<FileModes> databaseModes(const QString& folder)
{
    for (const QString& name : {OwnFileName(OwnName::MainDatabase), OwnFileName(OwnName::Appointments)})
        if (const QString path = QDir(folder).filePath(name); QFileInfo::exists(path))
            return FileModes::Of(path);
    return std::nullopt;
}

// A file this account owns gets the databases' group and modes, whatever its umask made of it: one
// readable only to its maker would keep the other accounts of the office from announcing
// themselves, or from seeing this one.
void shareAsTheDatabases(int fd, const QString& folder)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return;
    if (const std::optional<FileModes> modes = databaseModes(folder))
        modes->apply(fd, false);
}

// The restore lock's file, opened without following a link and without hanging on a pipe; one this
// account may only read (another account of the office made it) still takes a lock. -1 with errno.
int openLockFile(const QString& folder)
{
    const QByteArray path = native(QDir(folder).filePath(RestoreLockName));
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | flags, 0660);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(path.constData(), O_RDONLY | flags);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    shareAsTheDatabases(fd, folder);
    return fd;
}

// The same for a lock's holder, which names the file (`path`) in what it tells; -1 with `error` in Greek.
int openLockFileTold(const QString& folder, QString& path, QString& error)
{
    path = QDir::toNativeSeparators(QDir(folder).filePath(RestoreLockName));
    const int fd = openLockFile(folder);
    if (fd < 0)
        error = QStringLiteral("Το αρχείο κλειδώματος \"%1\" δεν μπορεί να χρησιμοποιηθεί (%2).").arg(path, SystemErrorText(errno));
    return fd;
}

// A descriptor of the lock this process opened while it does not hold it yet: opened once for all
// the tries of a wait, closed unless the process came to hold the lock through it (taken).
struct FirstDescriptor
{
    int fd = -1;
    QString path;
    FirstDescriptor() = default;
    FirstDescriptor(const FirstDescriptor&) = delete;
    FirstDescriptor& operator=(const FirstDescriptor&) = delete;
    ~FirstDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open(const QString& folder, QString& error) { return fd >= 0 || (fd = openLockFileTold(folder, path, error)) >= 0; }
    int take() { return std::exchange(fd, -1); }
};

// Held shared or exclusively, the lock has no exclusive holder but this: a text left in it is that of
// a restore that was killed, and would be read as a restore running.
void clearStaleText(int fd)
{
    if (!readText(fd).isEmpty())
        (void)!::ftruncate(fd, 0);
}

// The folders whose restore lock this process holds, each through one descriptor: the system locks
// descriptors, not processes, so a second one would wait on the first (a swap finished under the
// gate of the backup that found it would wait on that backup, which waits on the swap).
struct HeldLock
{
    int fd = -1;
    Qt::HANDLE owner = nullptr;   // the thread holding it exclusively
    int exclusive = 0;            // that thread's holders
    QHash<Qt::HANDLE, int> shared;   // the gates, by thread
};
QMutex heldMutex;
QHash<QString, HeldLock>& heldLocks()
{
    static auto* held = new QHash<QString, HeldLock>;
    return *held;
}

QString folderKey(const QString& folder)
{
    const QString canonical = QDir(folder).canonicalPath();
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

// Whether a thread of this process other than `self` holds the lock shared.
bool sharedByAnotherThread(const HeldLock& held, Qt::HANDLE self)
{
    for (auto it = held.shared.constBegin(); it != held.shared.constEnd(); ++it)
        if (it.key() != self)
            return true;
    return false;
}

// The lock from shared to exclusive on the descriptor that holds it; false while others hold it.
// The system lets go of the shared lock when that fails: it is taken again at once, and a restore
// elsewhere that got in between is waited for. The gate's holder is this very thread, waiting here,
// so nothing of it reads the files meanwhile.
bool upgrade(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return false;
}

} // namespace

bool IsPresenceFileName(const QString& fileName)
{
    return fileName == RestoreLockName || fileName.indexOf(Infix) > 0;
}

QString ThisStation()
{
    return QSysInfo::machineHostName();
}

QString ThisUser()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

QString RunningProgram::describe() const
{
    return QStringLiteral("%1 (χρήστης %2, %3)").arg(station, user, program);
}

ProgramPresence::ProgramPresence(const QString& folder, const QString& program,
                                 const std::function<bool(const QString& holder)>& waiting, const QString& station,
                                 const QString& user)
{
    const QString who = station.isEmpty() ? ThisStation() : station;
    const QString account = user.isEmpty() ? ThisUser() : user;
    const QString lockPath = QDir(folder).filePath(RestoreLockName);
    const int gate = openLockFile(folder);
    if (gate < 0) {
        m_error = QStringLiteral("Το αρχείο \"%1\" δεν μπορεί να χρησιμοποιηθεί (%2).").arg(QDir::toNativeSeparators(lockPath), SystemErrorText(errno));
        return;
    }
    // Alone at the gate for a moment (nobody announcing, restoring or backing up): the files of
    // programs that ended without going (killed, or their computer lost) are cleared. Then shared:
    // programs starting together do not wait for each other, only for a restore.
    if (::flock(gate, LOCK_EX | LOCK_NB) == 0) {
        clearStaleText(gate);
        RemoveEndedPresences(folder);
    }
    while (::flock(gate, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = QStringLiteral("Το αρχείο \"%1\" δεν μπορεί να κλειδωθεί (%2).").arg(QDir::toNativeSeparators(lockPath), SystemErrorText(errno));
            ::close(gate);
            return;
        }
        if (waiting && !waiting(readText(gate))) {
            m_error = QStringLiteral("Μια επαναφορά από αντίγραφο ασφαλείας γίνεται στον κατάλογο \"%1\".").arg(QDir::toNativeSeparators(folder));
            ::close(gate);
            return;
        }
        QThread::msleep(100);
    }
    clearStaleText(gate);
    m_path = QDir(folder).filePath(program + Infix + safePart(who) + QLatin1Char('.') + safePart(account) + QLatin1Char('.')
                                   + QString::number(::getpid()));
    {
        // A second announcement of one process (a test's) gets a name of its own.
        QMutexLocker locker(&ownMutex);
        for (int n = 2; n < 100 && ownSet().contains(m_path); ++n)
            m_path = m_path.section(QLatin1Char('~'), 0, 0) + QLatin1Char('~') + QString::number(n);
    }
    const int fd = ::open(native(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0660);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        m_error = QStringLiteral("Το αρχείο \"%1\" δεν μπορεί να χρησιμοποιηθεί (%2).").arg(QDir::toNativeSeparators(m_path), SystemErrorText(errno));
        if (fd >= 0)
            ::close(fd);
        ::close(gate);
        return;
    }
    shareAsTheDatabases(fd, folder);
    writeText(fd, who + QLatin1Char('\n') + account + QLatin1Char('\n') + program);
    m_fd = fd;
    {
        QMutexLocker locker(&ownMutex);
        ownSet().insert(m_path);
    }
    ::close(gate);   // lets go of the shared lock: the announcement is in place
}

ProgramPresence::~ProgramPresence()
{
    if (m_fd < 0)
        return;
    {
        QMutexLocker locker(&ownMutex);
        ownSet().remove(m_path);
    }
    ::unlink(native(m_path).constData());
    ::close(m_fd);
}

QString GateHolderText(GateWork work, const QString& station, const QString& user)
{
    return QStringLiteral("%1 (χρήστης %2, %3)")
        .arg(station.isEmpty() ? ThisStation() : station, user.isEmpty() ? ThisUser() : user,
             work == GateWork::Move ? QStringLiteral("μεταφορά του γραφείου") : QStringLiteral("επαναφορά από αντίγραφο ασφαλείας"));
}

QString DescribeGateHolder(const QString& holder)
{
    static const QRegularExpression form(QStringLiteral("^(.*) \\(χρήστης (.*), (μεταφορά του γραφείου|επαναφορά από αντίγραφο ασφαλείας)\\)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(holder.trimmed());
    if (m.hasMatch())
        return QStringLiteral("μια %1, από τον σταθμό %2 (χρήστης %3)").arg(m.captured(3), m.captured(1), m.captured(2));
    if (holder.trimmed().isEmpty())
        return QStringLiteral("μια επαναφορά ή μεταφορά του γραφείου");
    return QStringLiteral("μια επαναφορά ή μεταφορά του γραφείου (%1)").arg(holder.trimmed());
}

QString NotAnnouncedText(const QString& folder, const QString& error)
{
    return QStringLiteral("Το πρόγραμμα δεν άνοιξε τα αρχεία του καταλόγου \"%1\", γιατί δεν μπόρεσε να δηλώσει εκεί ότι "
                          "τα χρησιμοποιεί: %2\n"
                          "Χωρίς τη δήλωση αυτή, μια επαναφορά από αντίγραφο ασφαλείας σε άλλον σταθμό δεν θα το έβλεπε και "
                          "ό,τι αποθήκευε θα χανόταν. Ζητήστε από τον διαχειριστή του υπολογιστή να δώσει στον λογαριασμό "
                          "\"%3\" δικαίωμα ανάγνωσης και εγγραφής σε αυτό το αρχείο και στον κατάλογο, για παράδειγμα "
                          "βάζοντάς τον στην ομάδα των αρχείων της βάσης δεδομένων.")
        .arg(QDir::toNativeSeparators(folder), error, ThisUser());
}

QList<RunningProgram> RunningPrograms(const QString& folder, const QStringList& programs)
{
    QList<RunningProgram> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QLatin1Char('*') + Infix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString path = dir.filePath(name);
        const QString program = name.section(Infix, 0, 0);
        if (!programs.isEmpty() && !programs.contains(program))
            continue;
        {
            QMutexLocker locker(&ownMutex);
            if (ownSet().contains(path))
                continue;
        }
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const QStringList lines = readText(fd).split(QLatin1Char('\n'));
            const QStringList parts = name.mid(program.size() + Infix.size()).split(QLatin1Char('.'));
            RunningProgram p;
            p.program = lines.value(2, program).trimmed();
            p.station = lines.value(0, parts.value(0)).trimmed();
            p.user = lines.value(1, parts.value(1)).trimmed();
            p.file = path;
            found << p;
        }
        ::close(fd);
    }
    return found;
}

void RemoveEndedPresences(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QLatin1Char('*') + Infix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(native(path).constData());
        ::close(fd);
    }
}

RestoreLock::RestoreLock(const QString& folder, const QString& who, int waitMs, const std::function<bool()>& waiting)
    : m_folder(folderKey(folder))
{
    const Qt::HANDLE self = QThread::currentThreadId();
    FirstDescriptor first;
    // Shared holders that wrote nothing are programs announcing themselves, for a moment, or backups
    // reading the files, for as long as that takes: both waited for. Another restore is not.
    for (int waited = 0;; waited += 50) {
        {
            QMutexLocker locker(&heldMutex);
            auto it = heldLocks().find(m_folder);
            if (it != heldLocks().end()) {
                if (it->exclusive > 0) {
                    if (it->owner != self) {
                        m_holder = readText(it->fd);
                        return;
                    }
                    ++it->exclusive;
                    m_held = true;
                    return;
                }
                if (!sharedByAnotherThread(*it, self) && upgrade(it->fd)) {
                    it->owner = self;
                    it->exclusive = 1;
                    writeText(it->fd, who);
                    m_held = true;
                    return;
                }
                m_holder = readText(it->fd);
            } else {
                if (!first.open(folder, m_error))
                    return;
                if (::flock(first.fd, LOCK_EX | LOCK_NB) == 0) {
                    writeText(first.fd, who);
                    heldLocks().insert(m_folder, HeldLock{first.take(), self, 1, {}});
                    m_held = true;
                    return;
                }
                if (errno != EWOULDBLOCK) {
                    m_error = QStringLiteral("Το αρχείο κλειδώματος \"%1\" δεν μπορεί να κλειδωθεί (%2).").arg(first.path, SystemErrorText(errno));
                    return;
                }
                m_holder = readText(first.fd);
            }
        }
        if (!m_holder.isEmpty() || waited >= waitMs || (waited >= 1000 && waiting && !waiting()))
            return;
        QThread::msleep(50);
    }
}

RestoreLock::~RestoreLock()
{
    if (!m_held)
        return;
    QMutexLocker locker(&heldMutex);
    const auto it = heldLocks().find(m_folder);
    if (it == heldLocks().end() || --it->exclusive > 0)
        return;
    it->owner = nullptr;
    // Empty again: a holder that wrote nothing is a program announcing itself, not a restore.
    (void)!::ftruncate(it->fd, 0);
    if (!it->shared.isEmpty()) {
        // The gate it was taken under holds on, as it was.
        while (::flock(it->fd, LOCK_SH) != 0 && errno == EINTR) {
        }
        return;
    }
    ::close(it->fd);
    heldLocks().erase(it);
}

RestoreGate::RestoreGate(const QString& folder, int waitMs)
    : m_folder(folderKey(folder)), m_thread(QThread::currentThreadId())
{
    FirstDescriptor first;
    for (int waited = 0;; waited += 100) {
        {
            QMutexLocker locker(&heldMutex);
            auto it = heldLocks().find(m_folder);
            if (it != heldLocks().end()) {
                if (it->exclusive == 0 || it->owner == m_thread) {
                    ++it->shared[m_thread];
                    m_held = true;
                    return;
                }
                m_holder = readText(it->fd);   // a restore on another thread of this process
            } else {
                if (!first.open(folder, m_error))
                    return;
                if (::flock(first.fd, LOCK_SH | LOCK_NB) == 0) {
                    m_holder.clear();
                    clearStaleText(first.fd);
                    HeldLock held{first.take(), nullptr, 0, {}};
                    held.shared.insert(m_thread, 1);
                    heldLocks().insert(m_folder, held);
                    m_held = true;
                    return;
                }
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    m_error = QStringLiteral("Το αρχείο κλειδώματος \"%1\" δεν μπορεί να κλειδωθεί (%2).").arg(first.path, SystemErrorText(errno));
                    return;
                }
                // A holder that wrote nothing is a program clearing what ended programs left, for a
                // moment: no restore to wait for or to skip for.
                m_holder = readText(first.fd);
            }
        }
        if (waited >= waitMs && (!m_holder.isEmpty() || waited >= 3000))
            return;
        QThread::msleep(100);
    }
}

RestoreGate::~RestoreGate()
{
    if (!m_held)
        return;
    QMutexLocker locker(&heldMutex);
    const auto it = heldLocks().find(m_folder);
    if (it == heldLocks().end())
        return;
    if (auto own = it->shared.find(m_thread); own != it->shared.end() && --*own == 0)
        it->shared.erase(own);
    if (it->shared.isEmpty() && it->exclusive == 0) {
        ::close(it->fd);
        heldLocks().erase(it);
    }
}
