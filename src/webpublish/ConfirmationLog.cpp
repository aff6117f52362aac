#include "webpublish/ConfirmationLog.h"

#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "platform/AppServices.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Magic = "OrvalisWebPosted 1 ";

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

// "number table id day stamp check": the check covers the rest of the line.
QByteArray lineOf(qint64 number, const Confirmed& c)
{
    const QByteArray text = QByteArray::number(number) + ' ' + QByteArray::number(c.table) + ' ' + QByteArray::number(c.id)
        + ' ' + c.day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(c.stamp);
    return text + ' ' + checkOf(text) + '\n';
}

struct Line
{
    qint64 number = 0;
    Confirmed confirmed;
};

std::optional<Line> parseLine(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 6 || checkOf(QByteArrayView(line).first(line.size() - parts[5].size() - 1)) != parts[5])
        return std::nullopt;
    bool numberOk = false, tableOk = false, idOk = false, stampOk = false;
    Line l;
    l.number = parts[0].toLongLong(&numberOk);
    Confirmed& c = l.confirmed;
    c.table = parts[1].toInt(&tableOk);
    c.id = parts[2].toInt(&idOk);
    c.day = QDate::fromString(QString::fromLatin1(parts[3]), Qt::ISODate);
    c.stamp = parts[4].toLongLong(&stampOk);
    if (!numberOk || !tableOk || !idOk || !stampOk || l.number <= 0 || c.table < 8 || c.table > 11 || c.id <= 0
        || !c.day.isValid() || c.stamp < 0)
        return std::nullopt;
    return l;
}

// Opens the file and takes its lock; -1 when another run holds it or it can not be opened.
int openLocked(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        if (!lockFile(fd)) {
            ::close(fd);
            return -1;
        }
        // The run that held the lock may have kept the file aside meanwhile: the lock must be the
        // named file's.
        struct stat held = {}, named = {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev)
            return fd;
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

ConfirmationLog::~ConfirmationLog()
{
    Release();
}

void ConfirmationLog::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ConfirmationLog::Take(const QString& path, Found& found)
{
    Release();
    found = Found();
    m_path = path;
    m_uid.clear();
    m_last = 0;
    m_fd = openLocked(path);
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
    const QString uid = QString::fromLatin1(header.mid(Magic.size()));
    const std::optional<qint64> stored = eol > 0 && header.startsWith(Magic) && IsValidUID(uid)
        ? WebPublishStore::ConfirmationLogStored(uid)
        : std::nullopt;
    if (!stored) {
        found.foreign = true;
        return setAside(found);
    }
    m_uid = uid;
    m_headerBytes = eol + 1;
    m_last = *stored;
    // A last line without its end is the one the crash cut short: its post is sent again.
    for (qsizetype pos = eol + 1, next; pos < content.size() && (next = content.indexOf('\n', pos)) >= 0; pos = next + 1) {
        const std::optional<Line> line = parseLine(content.mid(pos, next - pos));
        if (!line) {
            found.damaged = true;
            continue;
        }
        m_last = std::max(m_last, line->number);
        if (line->number > *stored) {
            found.unstored << line->confirmed;
            found.through = std::max(found.through, line->number);
        }
    }
    return true;
}

bool ConfirmationLog::begin()
{
    m_uid = NewUID();
    WebPublishStore::RegisterConfirmationLog(m_uid);
    const QByteArray header = Magic + m_uid.toLatin1() + '\n';
    if (::ftruncate(m_fd, 0) != 0 || !writeAll(m_fd, header) || ::fdatasync(m_fd) != 0) {
        Release();
        return false;
    }
    syncFolder(m_path);
    m_headerBytes = header.size();
    m_last = 0;
    return true;
}

bool ConfirmationLog::setAside(Found& found)
{
    QString aside = m_path + u'.' + Now().toString(QStringLiteral("yyMMddHHmmss"));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + u'.' + Now().toString(QStringLiteral("yyMMddHHmmss")) + u'-' + QString::number(n);
    const bool moved = QFile::rename(m_path, aside);
    Release();
    if (!moved)
        return false;
    found.keptAside = aside;
    m_uid.clear();
    m_last = 0;
    m_fd = openLocked(m_path);
    return m_fd >= 0 && sizeOf(m_fd) == 0 ? begin() : (Release(), false);
}

bool ConfirmationLog::Append(const QList<Confirmed>& confirmed)
{
    if (m_fd < 0)
        return false;
    QByteArray lines;
    for (const Confirmed& c : confirmed)
        lines += lineOf(++m_last, c);
    // The numbers stay taken even when the writing fails: the lines may be on the disk in part,
    // and the group that stores them notes them as stored.
    if (!writeAll(m_fd, lines) || ::fdatasync(m_fd) != 0) {
        Release();
        return false;
    }
    return true;
}

void ConfirmationLog::Stored(Found* found)
{
    if (m_fd < 0)
        return;
    if (found && found->damaged) {
        setAside(*found);
        return;
    }
    // The database notes how far the log is stored: a cut that does not reach the disk costs
    // nothing but lines read and passed over.
    if (::ftruncate(m_fd, m_headerBytes) != 0)
        Release();
}
