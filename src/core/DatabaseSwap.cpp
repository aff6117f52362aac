#include "core/DatabaseSwap.h"
#include "platform/Database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString Marker = QStringLiteral("Orvalis.swap");
const QString SwappedFiles[] = {QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB")};

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isToken(const QString& token)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(token).hasMatch();
}

[[noreturn]] void fail(const QString& what, const QString& path)
{
    const int error = errno;
    const int code = (error == EACCES || error == EPERM || error == EROFS) ? SQLITE_PERM : SQLITE_IOERR;
    throw DatabaseError(code, what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// A rename or a new file is only durable once the folder that lists it is flushed too.
void syncPath(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("open"), path);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        fail(QStringLiteral("fsync"), path);
}

QString markerToken(const QString& folder)
{
    QFile marker(inFolder(folder, Marker));
    if (!marker.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(marker.read(64)).trimmed();
}

// Copies whose run stopped before it wrote its marker, with the journals the engine left beside them.
void removeLeftovers(const QString& folder)
{
    static const QRegularExpression copy(QStringLiteral("^(Orvalis|User)\\.MDB\\.[0-9a-f]{32}\\.new(-journal)?$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (copy.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
}

} // namespace

QString SwapCopyPath(const QString& folder, const QString& file, const QString& token)
{
    return inFolder(folder, file + QLatin1Char('.') + token + QStringLiteral(".new"));
}

QString NewSwapToken()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

void BeginDatabaseSwap(const QString& folder, const QString& token)
{
    for (const QString& file : SwappedFiles)
        syncPath(SwapCopyPath(folder, file, token), false);
    QSaveFile marker(inFolder(folder, Marker));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(token.toLatin1() + '\n') < 0 || !marker.commit())
        fail(QStringLiteral("write"), marker.fileName());
    syncPath(folder, true);
}

void FinishDatabaseSwap(const QString& folder)
{
    const QString token = markerToken(folder);
    if (isToken(token)) {
        for (const QString& file : SwappedFiles) {
            const QString copy = SwapCopyPath(folder, file, token);
            if (!QFile::exists(copy))
                continue;   // renamed before the run stopped
            const QString target = inFolder(folder, file);
            // A journal left by a crash belongs to the old file; the engine would play it into the new one.
            QFile::remove(target + QStringLiteral("-journal"));
            if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData()) != 0)
                fail(QStringLiteral("rename"), copy);
        }
        syncPath(folder, true);
    }
    // A marker that names no swap of ours is no reason to keep it.
    if (QFile::exists(inFolder(folder, Marker))) {
        if (!QFile::remove(inFolder(folder, Marker)))
            fail(QStringLiteral("remove"), inFolder(folder, Marker));
        syncPath(folder, true);
    }
    removeLeftovers(folder);
}
