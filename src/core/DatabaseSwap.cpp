#include "core/DatabaseSwap.h"
#include "platform/files/OwnFiles.h"
#include "core/DatabaseCheck.h"
#include "platform/engines/Database.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/files/WholeSave.h"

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

void (*swapStepHook)(SwapStep, const QString&) = nullptr;

void swapStep(SwapStep step, const QString& file)
{
    if (swapStepHook)
        swapStepHook(step, file);
}

const QString Marker = OwnFileName(OwnName::SwapMark);
struct SwappedFile
{
    QString name;
    DbFile kind;
};
// The main file first: its copy is renamed first, so a user copy that is gone while the main
// copy is there was never renamed.
const SwappedFile SwappedFiles[] = {{OwnFileName(OwnName::MainDatabase), DbFile::Main}, {OwnFileName(OwnName::UserDatabase), DbFile::User}};

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

// The names the engine reads beside a database file when it opens it.
QStringList companionsOf(const QString& path)
{
    return {journalOf(path), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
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

// The token the marker names, exactly as BeginDatabaseSwap writes it; empty for anything else.
QString markerToken(const QString& folder)
{
    QFile marker(inFolder(folder, Marker));
    if (!marker.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = marker.read(64);
    if (text.endsWith('\n'))
        text.chop(1);
    const QString token = QString::fromLatin1(text);
    return isToken(token) ? token : QString();
}

const QRegularExpression& copyName()
{
    static const QRegularExpression copy(QStringLiteral("^(Orvalis|User)\\.MDB\\.([0-9a-f]{32})\\.new$"));
    return copy;
}

// The copies of every swap in the folder, whatever their token, with what the engine left beside them.
QStringList swapCopies(const QString& folder)
{
    const QDir dir(folder);
    QStringList found;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (copyName().match(name).hasMatch())
            for (const QString& path : QStringList{dir.filePath(name)} + companionsOf(dir.filePath(name)))
                if (entryAt(path) != Entry::Missing)
                    found << path;
    return found;
}

// A run stopped between moving a live file's journal aside and renaming the copy over the file:
// the live file is still the old one, and needs its journal back before anything reads it or the
// marker is looked at.
void restoreAsideJournals(const QString& folder)
{
    static const QRegularExpression aside(QStringLiteral("^((Orvalis|User)\\.MDB)\\.([0-9a-f]{32})\\.old-journal$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto journal = aside.match(name);
        if (!journal.hasMatch())
            continue;
        const QString live = dir.filePath(journal.captured(1));
        if (entryAt(SwapCopyPath(folder, journal.captured(1), journal.captured(3))) != Entry::Missing
            && entryAt(journalOf(live)) == Entry::Missing && !moveTo(dir.filePath(name), journalOf(live)))
            fail(QStringLiteral("rename"), dir.filePath(name));
    }
}

// Copies whose run stopped before it wrote its marker, with the journals the engine left beside
// them, and the live files' journals that a run stopped right after its rename left aside: the
// file they belonged to is gone. An aside journal whose copy is still there is the live file's.
void removeLeftovers(const QString& folder)
{
    static const QRegularExpression copy(QStringLiteral("^(Orvalis|User)\\.MDB\\.[0-9a-f]{32}\\.new(-journal|-wal|-shm)?$"));
    static const QRegularExpression aside(QStringLiteral("^((Orvalis|User)\\.MDB\\.[0-9a-f]{32})\\.old-journal$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto journal = aside.match(name);
        if (copy.match(name).hasMatch()
            || (journal.hasMatch() && entryAt(dir.filePath(journal.captured(1) + QStringLiteral(".new"))) == Entry::Missing))
            QFile::remove(dir.filePath(name));
    }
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
    // The copy was flushed whole before the marker, and nothing writes it after: a journal beside
    // it is no part of the swap, and the engine would read it (a pipe there never answers).
    for (const QString& companion : companionsOf(part.copy))
        if (entryAt(companion) != Entry::Missing)
            return QStringLiteral("δίπλα στο αντίγραφο \"%1\" βρέθηκε το \"%2\", που δεν το αφήνει η αντικατάσταση")
                .arg(name, QFileInfo(companion).fileName());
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
    swapStep(SwapStep::Renamed, part.file.name);
}

QString finishSwap(const QString& folder, const QString& token, const SwapRename& rename)
{
    std::vector<SwapPart> parts;
    for (const SwappedFile& file : SwappedFiles)
        parts.push_back({file, SwapCopyPath(folder, file.name, token), inFolder(folder, file.name),
                         inFolder(folder, file.name + QLatin1Char('.') + token + QStringLiteral(".old-journal"))});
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
    // The main copy is renamed first: gone while the user copy is there, it is the main file now.
    const bool mainReplaced = entryAt(parts[0].copy) == Entry::Missing && entryAt(parts[1].copy) != Entry::Missing;
    if (!faults.isEmpty() && mainReplaced)
        throw HalfDoneSwap(
            QStringLiteral("Η αντικατάσταση των αρχείων της βάσης δεδομένων στον κατάλογο \"%1\" έμεινε στη μέση: "
                           "το \"Orvalis.MDB\" είναι ήδη το αντίγραφο της βάσης του γραφείου, ενώ το \"User.MDB\" είναι "
                           "ακόμη το παλιό, γιατί %2.\n"
                           "Τα δύο αρχεία δεν ταιριάζουν μεταξύ τους και το πρόγραμμα δεν τα ανοίγει. Κανένα αρχείο δεν "
                           "άλλαξε ούτε διαγράφηκε. Αντιγράψτε ξανά και τα δύο αρχεία από τη βάση του γραφείου, ή "
                           "επαναφέρετε τα από ένα αντίγραφο ασφαλείας.")
                .arg(folder, faults.join(QStringLiteral(" και "))),
            QStringLiteral("half-done swap in %1: %2").arg(folder, faults.join(QStringLiteral("; "))));
    if (!faults.isEmpty()) {
        QStringList leftBehind;
        for (auto it = present.rbegin(); it != present.rend(); ++it) {
            for (const QString& companion : companionsOf((*it)->copy))
                if (entryAt(companion) != Entry::Missing)
                    leftBehind << companion;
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
    if (!marker.open(QIODevice::WriteOnly) || marker.write(token.toLatin1() + '\n') < 0 || !CommitWhole(marker))
        fail(QStringLiteral("write"), marker.fileName());
    syncPath(folder, true);
    swapStep(SwapStep::Marked, Marker);
}

void SetSwapStepHook(void (*hook)(SwapStep step, const QString& file))
{
    swapStepHook = hook;
}

// Whether finishing would rename anything: a marker, or a live file's journal set aside.
bool renamesLeft(const QString& folder)
{
    static const QRegularExpression aside(QStringLiteral("^(Orvalis|User)\\.MDB\\.[0-9a-f]{32}\\.old-journal$"));
    if (entryAt(inFolder(folder, Marker)) != Entry::Missing)
        return true;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (aside.match(name).hasMatch())
            return true;
    return false;
}

QString FinishDatabaseSwap(const QString& folder, const SwapRename& rename, const std::function<bool()>& waitingForBackup)
{
    const QString marker = inFolder(folder, Marker);
    // The renames happen only under the folder's restore lock, which a backup holds shared while it
    // reads the files: a backup never holds the main file of one moment and the user file of another.
    // A restore's own swap holds it already.
    std::unique_ptr<RestoreLock> lock;
    if (renamesLeft(folder)) {
        lock = std::make_unique<RestoreLock>(folder, GateHolderText(GateWork::Restore), LockWaitMs, waitingForBackup);
        if (!lock->held())
            throw DatabaseError(SQLITE_BUSY, lock->error().isEmpty()
                                                 ? QStringLiteral("swap in %1 waits for a restore: %2").arg(folder, lock->holder())
                                                 : lock->error());
    }
    restoreAsideJournals(folder);
    QString refused;
    switch (entryAt(marker)) {
    case Entry::Missing:
        break;
    case Entry::Other:
        refused = refuse(folder, {QStringLiteral("το \"%1\" δεν είναι κανονικό αρχείο").arg(Marker)}, swapCopies(folder) << marker);
        break;
    case Entry::File: {
        const QString token = markerToken(folder);
        // A marker that is not what a swap writes names no copy for sure: whatever copies lie
        // here are kept aside with it, not taken for leftovers of runs cut off before their marker.
        if (token.isEmpty())
            refused = refuse(folder, {QStringLiteral("το \"%1\" δεν ονομάζει αντικατάσταση του προγράμματος").arg(Marker)},
                             swapCopies(folder) << marker);
        else
            refused = finishSwap(folder, token, rename);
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
