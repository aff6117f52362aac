#include "core/DatabaseSwap.h"
#include "core/DatabaseCheck.h"
#include "platform/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Marker = QStringLiteral("Orvalis.swap");
struct SwappedFile
{
    QString name;
    DbFile kind;
};
// The main file first: its copy is renamed first, so a user copy that is gone while the main
// copy is there was never renamed.
const SwappedFile SwappedFiles[] = {{QStringLiteral("Orvalis.MDB"), DbFile::Main}, {QStringLiteral("User.MDB"), DbFile::User}};

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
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

// What a name in the folder is, a link taken as itself: a link or a folder in a copy's place would
// have the rename put it, or what it points at, where the database was.
enum class Entry { Missing, File, Other };

Entry entryAt(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Entry::Missing : Entry::Other;
    return S_ISREG(st.st_mode) ? Entry::File : Entry::Other;
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A rename that takes the place of nothing: what is set aside must not cost another file.
bool moveTo(const QString& from, const QString& to)
{
    if (entryAt(to) != Entry::Missing) {
        errno = EEXIST;
        return false;
    }
    return renameFile(from, to);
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

// One file of the swap: its copy, and where the live file's journal waits while the copy is renamed.
struct SwapPart
{
    SwappedFile file;
    QString copy;
    QString target;
    QString asideJournal;
};

// Why the copy may not take its file's place, for the user; empty when it may.
QString copyFault(const SwapPart& part)
{
    const QString name = QFileInfo(part.copy).fileName();
    if (entryAt(part.copy) != Entry::File)
        return QStringLiteral("το αντίγραφο \"%1\" δεν είναι κανονικό αρχείο").arg(name);
    QString fault;
    try {
        auto db = Database::Open(part.copy);
        fault = ProgramDatabaseFault(*db, part.file.kind, DatabaseCheck::Full);
    } catch (const DatabaseError& e) {
        fault = e.message();
    }
    if (fault.isEmpty())
        return QString();
    std::fprintf(stderr, "swap copy refused: %s: %s\n", qPrintable(part.copy), qPrintable(fault));
    return QStringLiteral("το αντίγραφο \"%1\" είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος").arg(name);
}

// The swap is not made: the live files stay as they are, and what the swap left is kept under new
// names, so that no later start takes it for a swap to finish. The user copy goes before the main
// copy and the marker last: whatever a failure leaves, the next start finds a swap it refuses
// again or one with nothing left to rename. Returns the text for the user.
QString refuse(const QString& folder, const QStringList& faults, const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths) {
        QString aside = path + QStringLiteral(".refused");
        for (int n = 2; n < 1000 && entryAt(aside) != Entry::Missing; ++n)
            aside = path + QStringLiteral(".refused-%1").arg(n);
        if (!moveTo(path, aside))
            fail(QStringLiteral("rename"), path);
        kept << QLatin1Char('"') + QFileInfo(aside).fileName() + QLatin1Char('"');
    }
    syncPath(folder, true);
    return QStringLiteral("Τα αρχεία \"Orvalis.MDB\" και \"User.MDB\" του καταλόγου \"%1\" δεν αντικαταστάθηκαν, γιατί %2· "
                          "έμειναν όπως ήταν, και ό,τι άφησε η αντικατάσταση φυλάχτηκε ως %3.")
        .arg(folder, faults.join(QStringLiteral(" και ")), kept.join(QStringLiteral(", ")));
}

// Renames the copy over its file. A journal beside the live file belongs to the old file (the
// engine would play it into the new one); it waits aside until the rename is done, and comes
// back when the rename fails, because the old file then still needs it.
void swapIn(const QString& folder, const SwapPart& part, const SwapRename& rename)
{
    const QString journal = journalOf(part.target);
    const bool hadJournal = entryAt(journal) != Entry::Missing;
    if (hadJournal && !moveTo(journal, part.asideJournal))
        fail(QStringLiteral("rename"), journal);
    try {
        if (hadJournal)
            syncPath(folder, true);   // never the new file on the disk with the old journal beside it
        if (!(rename ? rename(part.copy, part.target) : renameFile(part.copy, part.target)))
            fail(QStringLiteral("rename"), part.copy);
    } catch (const DatabaseError&) {
        if (hadJournal)
            moveTo(part.asideJournal, journal);   // else the next start puts it back
        throw;
    }
    if (hadJournal)
        QFile::remove(part.asideJournal);
}

QString finishSwap(const QString& folder, const QString& token, const SwapRename& rename)
{
    std::vector<SwapPart> parts;
    for (const SwappedFile& file : SwappedFiles)
        parts.push_back({file, SwapCopyPath(folder, file.name, token), inFolder(folder, file.name),
                         inFolder(folder, file.name + QLatin1Char('.') + token + QStringLiteral(".old-journal"))});
    // A run stopped between moving a journal aside and renaming the copy: the live file is still the
    // old one, and needs its journal back before anything reads it.
    for (const SwapPart& part : parts)
        if (entryAt(part.asideJournal) != Entry::Missing && entryAt(part.copy) != Entry::Missing
            && entryAt(journalOf(part.target)) == Entry::Missing && !moveTo(part.asideJournal, journalOf(part.target)))
            fail(QStringLiteral("rename"), part.asideJournal);

    QStringList faults;
    std::vector<const SwapPart*> present;
    for (const SwapPart& part : parts)
        if (entryAt(part.copy) != Entry::Missing)
            present.push_back(&part);
    if (entryAt(parts[0].copy) != Entry::Missing && entryAt(parts[1].copy) == Entry::Missing)
        faults << QStringLiteral("το αντίγραφο \"%1\" λείπει").arg(QFileInfo(parts[1].copy).fileName());
    for (const SwapPart* part : present) {
        const QString fault = copyFault(*part);
        if (!fault.isEmpty())
            faults << fault;
    }
    if (!faults.isEmpty()) {
        QStringList leftBehind;
        for (auto it = present.rbegin(); it != present.rend(); ++it) {
            if (entryAt(journalOf((*it)->copy)) != Entry::Missing)
                leftBehind << journalOf((*it)->copy);
            leftBehind << (*it)->copy;
        }
        leftBehind << inFolder(folder, Marker);
        return refuse(folder, faults, leftBehind);
    }

    for (const SwapPart* part : present)
        swapIn(folder, *part, rename);
    syncPath(folder, true);
    return QString();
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
    for (const SwappedFile& file : SwappedFiles)
        syncPath(SwapCopyPath(folder, file.name, token), false);
    QSaveFile marker(inFolder(folder, Marker));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(token.toLatin1() + '\n') < 0 || !marker.commit())
        fail(QStringLiteral("write"), marker.fileName());
    syncPath(folder, true);
}

QString FinishDatabaseSwap(const QString& folder, const SwapRename& rename)
{
    const QString marker = inFolder(folder, Marker);
    QString refused;
    switch (entryAt(marker)) {
    case Entry::Missing:
        break;
    case Entry::Other:
        refused = refuse(folder, {QStringLiteral("το \"%1\" δεν είναι κανονικό αρχείο").arg(Marker)}, {marker});
        break;
    case Entry::File: {
        const QString token = markerToken(folder);
        if (isToken(token))
            refused = finishSwap(folder, token, rename);
        // A marker that names no swap of ours is no reason to keep it.
        if (refused.isEmpty()) {
            if (!QFile::remove(marker))
                fail(QStringLiteral("remove"), marker);
            syncPath(folder, true);
        }
        break;
    }
    }
    removeLeftovers(folder);
    return refused;
}
