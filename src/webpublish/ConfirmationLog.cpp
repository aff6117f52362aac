#include "webpublish/ConfirmationLog.h"

#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Magic = "OrvalisWebPosted 2 ";
// The form before lines named the state they confirm.
const QByteArray OlderMagic = "OrvalisWebPosted 1 ";

// An open file description's own lock: the system drops it when the process ends, however it ends,
// and no other opening of the file in this process lets it go.
bool lockFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The folder's entry of a new file survives a power cut only once the folder is synced.
void syncFolder(const QString& path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

QByteArray checkOf(QByteArrayView text)
{
    return QByteArray::number(qChecksum(text), 16).rightJustified(4, '0');
}

// "number kind table id day stamp epoch state check", kind C for a confirmation and P for a post
// in doubt; the check covers the rest of the line.
QByteArray lineOf(qint64 number, char kind, const Confirmed& c)
{
    const QByteArray text = QByteArray::number(number) + ' ' + kind + ' ' + QByteArray::number(StoredTable(c.table)) + ' '
        + QByteArray::number(c.id) + ' ' + c.day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(c.stamp)
        + ' ' + QByteArray::number(c.epoch) + ' ' + QByteArray::number(c.state);
    return text + ' ' + checkOf(text) + '\n';
}

struct Line
{
    qint64 number = 0;
    char kind = 'C';
    Confirmed confirmed;
};

// The older form: "number table id day stamp check".
std::optional<Line> parseLine(const QByteArray& line, bool olderForm)
{
    const QList<QByteArray> parts = line.split(' ');
    const qsizetype count = olderForm ? 6 : 9;
    if (parts.size() != count || checkOf(QByteArrayView(line).first(line.size() - parts.last().size() - 1)) != parts.last())
        return std::nullopt;
    bool numberOk = false, tableOk = false, idOk = false, stampOk = false, epochOk = true, stateOk = true;
    Line l;
    qsizetype at = 0;
    l.number = parts[at++].toLongLong(&numberOk);
    if (!olderForm) {
        const QByteArray kind = parts[at++];
        l.kind = kind.size() == 1 ? kind[0] : '?';
    }
    Confirmed& c = l.confirmed;
    c.table = WebTableOf(parts[at++].toInt(&tableOk));
    c.id = parts[at++].toInt(&idOk);
    c.day = QDate::fromString(QString::fromLatin1(parts[at++]), Qt::ISODate);
    c.stamp = parts[at++].toLongLong(&stampOk);
    if (!olderForm) {
        c.epoch = parts[at++].toLongLong(&epochOk);
        c.state = parts[at++].toLongLong(&stateOk);
    }
    if (!numberOk || !tableOk || !idOk || !stampOk || !epochOk || !stateOk || l.number <= 0 || c.table < WebTable::Images
        || c.table > WebTable::Requests || c.id <= 0 || !c.day.isValid() || c.stamp < 0 || c.epoch < 0 || c.state < 0
        || (l.kind != 'C' && l.kind != 'P'))
        return std::nullopt;
    return l;
}

bool sameThing(const Confirmed& a, const Confirmed& b)
{
    return a.table == b.table && a.id == b.id;
}

enum class Refused { No, Held, NotAFile };

// Opens the file and takes its lock; -1 when another run holds it or it can not be opened. A link
// is not followed, and neither a link nor any other special file is taken for the log.
int openLocked(const QString& path, Refused& refused)
{
    refused = Refused::Held;
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        struct stat link = {};
        if (fd < 0 && ::lstat(name.constData(), &link) == 0 && !S_ISREG(link.st_mode))
            refused = Refused::NotAFile;
        if (fd < 0)
            return -1;
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            refused = Refused::NotAFile;
            return -1;
        }
        if (!lockFile(fd)) {
            ::close(fd);
            return -1;
        }
        // The run that held the lock may have kept the file aside meanwhile: the lock must be the
        // named file's.
        struct stat held = {}, named = {};
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev) {
            refused = Refused::No;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

qint64 sizeOf(int fd)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace

// Syncs the log's file on a thread of its own, so that the disk's wait falls while a post waits for
// the site. Asked for a count of writings, it syncs whatever was written by then.
class ConfirmationLog::Syncer
{
public:
    explicit Syncer(int fd) : m_fd(fd), m_thread([this] { loop(); }) {}
    ~Syncer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Syncer(const Syncer&) = delete;
    Syncer& operator=(const Syncer&) = delete;

    // Every writing through `written` is done: a sync begun from now on covers them.
    void Ask(qint64 written)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (written <= m_asked)
                return;
            m_asked = written;
        }
        m_changed.notify_all();
    }
    bool Wait(qint64 written)
    {
        Ask(written);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_synced >= written || m_failed; });
        return !m_failed;
    }
    bool Failed()
    {
        const std::lock_guard lock(m_mutex);
        return m_failed;
    }
    qint64 Synced()
    {
        const std::lock_guard lock(m_mutex);
        return m_synced;
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || (m_asked > m_synced && !m_failed); });
            if (m_stop)
                return;
            const qint64 through = m_asked;
            lock.unlock();
            int result;
            do
                result = ::fdatasync(m_fd);
            while (result != 0 && errno == EINTR);
            lock.lock();
            if (result != 0)
                m_failed = true;
            else
                m_synced = std::max(m_synced, through);
            m_changed.notify_all();
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_asked = 0;
    qint64 m_synced = 0;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_thread;
};

ConfirmationLog::ConfirmationLog() = default;

ConfirmationLog::~ConfirmationLog()
{
    Release();
}

void ConfirmationLog::Release()
{
    // A sync under way ends before the file closes; what no sync covered yet is synced now, unless
    // a sync failed (then whether the lines reached the disk is not known either way).
    bool failed = false;
    qint64 synced = 0;
    if (m_syncer) {
        failed = m_syncer->Failed();
        synced = m_syncer->Synced();
        m_syncer.reset();
    }
    if (m_fd >= 0) {
        if (!failed && synced < m_written)
            ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_written = m_writtenBeforePost = m_announcedThrough = 0;
}

bool ConfirmationLog::Take(const QString& path, Found& found)
{
    Release();
    found = Found();
    m_path = path;
    m_uid.clear();
    m_last = 0;
    m_olderForm = false;
    m_doubts.clear();
    m_inFlight.reset();
    m_announced.clear();
    Refused refused = Refused::No;
    m_fd = openLocked(path, refused);
    if (refused == Refused::NotAFile) {
        found.notAFile = true;
        return setAside(found);
    }
    if (m_fd < 0)
        return false;
    const qint64 size = sizeOf(m_fd);
    if (size == 0)
        return begin();
    if (size < 0 || size > MaxBytes) {
        found.foreign = true;
        return setAside(found);
    }
    QByteArray content(size, Qt::Uninitialized);
    qsizetype read = 0;
    while (read < size) {
        const ssize_t n = ::pread(m_fd, content.data() + read, size_t(size - read), read);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        read += n;
    }
    content.truncate(read);
    const qsizetype eol = content.indexOf('\n');
    const QByteArray header = content.left(eol);
    const bool olderForm = header.startsWith(OlderMagic);
    const QString uid = QString::fromLatin1(header.mid(Magic.size()));
    const std::optional<qint64> stored = eol > 0 && (header.startsWith(Magic) || olderForm) && IsValidUID(uid)
        ? WebPublishStore::ConfirmationLogStored(uid)
        : std::nullopt;
    if (!stored) {
        found.foreign = true;
        return setAside(found);
    }
    m_uid = uid;
    m_olderForm = olderForm;
    m_headerBytes = eol + 1;
    m_last = *stored;
    const qint64 epoch = WebPublishStore::WebEpoch();
    // A last line without its end is the one the crash cut short: its post is sent again.
    for (qsizetype pos = eol + 1, next; pos < content.size() && (next = content.indexOf('\n', pos)) >= 0; pos = next + 1) {
        const std::optional<Line> line = parseLine(content.mid(pos, next - pos), olderForm);
        if (!line) {
            found.damaged = true;
            continue;
        }
        m_last = std::max(m_last, line->number);
        if (line->number <= *stored)
            continue;
        found.through = std::max(found.through, line->number);
        Confirmed c = line->confirmed;
        if (olderForm) {
            // Its state can not be checked: what the site holds decides. A promotion, which always
            // goes as an add the site takes again, is simply sent again.
            c.epoch = epoch;
            if (c.table != WebTable::Promotions)
                Carry({c});
            continue;
        }
        // Posted before a web reset: the reset emptied the site after it.
        if (c.epoch != epoch)
            continue;
        Settled(c);
        if (line->kind == 'P')
            m_doubts << c;
        else
            found.unstored << c;
    }
    found.inDoubt = m_doubts;
    return true;
}

bool ConfirmationLog::begin()
{
    m_uid = NewUID();
    WebPublishStore::RegisterConfirmationLog(m_uid);
    const QByteArray header = Magic + m_uid.toLatin1() + '\n';
    if (::ftruncate(m_fd, 0) != 0 || !writeAll(m_fd, header) || !syncedThrough(++m_written)) {
        Release();
        return false;
    }
    syncFolder(m_path);
    m_headerBytes = header.size();
    m_last = 0;
    m_olderForm = false;
    return writeCarried();
}

bool ConfirmationLog::setAside(Found& found)
{
    QString aside = m_path + u'.' + Now().toString(QStringLiteral("yyMMddHHmmss"));
    for (int n = 2; QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++n)
        aside = m_path + u'.' + Now().toString(QStringLiteral("yyMMddHHmmss")) + u'-' + QString::number(n);
    // The entry itself, a link included, not what a link points to.
    const bool moved = ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0;
    Release();
    if (!moved)
        return false;
    found.keptAside = aside;
    m_uid.clear();
    m_last = 0;
    Refused refused = Refused::No;
    m_fd = openLocked(m_path, refused);
    return m_fd >= 0 && sizeOf(m_fd) == 0 ? begin() : (Release(), false);
}

QByteArray ConfirmationLog::numbered(char kind, const Confirmed& c)
{
    return lineOf(++m_last, kind, c);
}

bool ConfirmationLog::write(const QByteArray& lines, bool sync)
{
    if (m_fd < 0)
        return false;
    if (!writeAll(m_fd, lines)) {
        Release();
        return false;
    }
    ++m_written;
    if (sync)
        return syncedThrough(m_written);
    syncLater();
    return true;
}

bool ConfirmationLog::syncedThrough(qint64 written)
{
    if (m_fd < 0)
        return false;
    if (!m_syncer)
        m_syncer = std::make_unique<Syncer>(m_fd);
    if (!m_syncer->Wait(written)) {
        // Whether the lines reached the disk is not known: what holds them must store them.
        Release();
        return false;
    }
    return true;
}

void ConfirmationLog::syncLater()
{
    if (m_fd < 0)
        return;
    if (!m_syncer)
        m_syncer = std::make_unique<Syncer>(m_fd);
    m_syncer->Ask(m_written);
}

bool ConfirmationLog::Sync()
{
    return syncedThrough(m_written);
}

bool ConfirmationLog::BeforePost()
{
    if (m_fd < 0)
        return false;
    if (m_syncer && m_syncer->Failed()) {
        Release();
        return false;
    }
    if (!syncedThrough(m_writtenBeforePost))
        return false;
    m_writtenBeforePost = m_written;
    syncLater();
    return true;
}

bool ConfirmationLog::Announce(const QList<Confirmed>& posts)
{
    if (posts.isEmpty())
        return true;
    if (m_fd < 0 || m_last > RenumberAt)
        return false;
    QByteArray lines;
    for (const Confirmed& post : posts) {
        m_announced.removeIf([&](const Confirmed& a) { return sameThing(a, post); });
        m_announced << post;
        lines += numbered('P', post);
    }
    if (!write(lines, false))
        return false;
    m_announcedThrough = m_written;
    return true;
}

bool ConfirmationLog::Withdraw()
{
    return !std::exchange(m_announced, {}).isEmpty();
}

bool ConfirmationLog::writeCarried()
{
    QList<Confirmed> carried = m_doubts + m_announced;
    if (m_inFlight)
        carried << *m_inFlight;
    if (carried.isEmpty())
        return true;
    if (m_last > RenumberAt)
        return (Release(), false);
    QByteArray lines;
    for (const Confirmed& c : std::as_const(carried))
        lines += numbered('P', c);
    return write(lines);
}

bool ConfirmationLog::Append(const QList<Confirmed>& confirmed)
{
    for (const Confirmed& c : confirmed) {
        Settled(c);
        if (m_inFlight && sameThing(*m_inFlight, c))
            m_inFlight.reset();
        m_announced.removeIf([&](const Confirmed& a) { return sameThing(a, c); });
    }
    if (m_fd < 0)
        return false;
    // Never past the counter's end: the confirmations are then stored at once.
    if (m_last > RenumberAt) {
        Release();
        return false;
    }
    QByteArray lines;
    for (const Confirmed& c : confirmed)
        lines += numbered('C', c);
    // The numbers stay taken even when the writing fails: the lines may be on the disk in part,
    // and the group that stores them notes them as stored. They reach the disk while the next post
    // waits for its reply.
    return write(lines, false);
}

bool ConfirmationLog::Posting(const Confirmed& post)
{
    const auto announced = std::find_if(m_announced.cbegin(), m_announced.cend(), [&](const Confirmed& a) { return sameThing(a, post); });
    const bool noted = announced != m_announced.cend();
    if (noted)
        m_announced.erase(announced);
    m_inFlight = post;
    if (m_fd < 0 || (!noted && m_last > RenumberAt))
        return false;
    // Announced, its line was written already and is on the disk by now, or nearly.
    return noted ? syncedThrough(m_announcedThrough) : write(numbered('P', post));
}

void ConfirmationLog::Unanswered()
{
    if (!m_inFlight)
        return;
    Carry({*m_inFlight});
    m_inFlight.reset();
}

void ConfirmationLog::Carry(const QList<Confirmed>& doubts)
{
    for (const Confirmed& c : doubts) {
        Settled(c);
        m_doubts << c;
    }
}

void ConfirmationLog::Settled(const Confirmed& doubt)
{
    m_doubts.removeIf([&](const Confirmed& d) { return sameThing(d, doubt); });
}

void ConfirmationLog::Stored(Found* found)
{
    if (m_fd < 0)
        return;
    if (found && found->damaged) {
        setAside(*found);
        return;
    }
    // A log of the older form, or one whose numbers near their end, goes on as a new log.
    if (m_olderForm || m_last > RenumberAt) {
        begin();
        return;
    }
    // The database notes how far the log is stored: a cut that does not reach the disk costs
    // nothing but lines read and passed over.
    if (::ftruncate(m_fd, m_headerBytes) != 0) {
        Release();
        return;
    }
    writeCarried();
}
