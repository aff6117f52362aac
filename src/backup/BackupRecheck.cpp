#include "backup/BackupRecheck.h"
#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"
#include "backup/BackupMend.h"
#include "backup/BackupStore.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "core/FileHelpers.h"
#include "platform/basics/Counted.h"
#include "platform/files/WholeSave.h"

#include <algorithm>
#include <atomic>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace backup;

namespace {

const QString StampName = QStringLiteral("Orvalis.rechecked");
const QString LockName = QStringLiteral("Orvalis.recheck-lock");
// The photos told as decayed with nothing to mend them from, one copy a line: told once per folder.
const QString PhotosToldName = QStringLiteral("Orvalis.photos-told");

QStringList readLines(const QString& path)
{
    QFile f(path);
    struct stat st;
    if (kindAt(path, &st) != Kind::File || st.st_size > (1 << 20) || !f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeDuplicates();
    lines.sort();
    return lines;
}

void writeLines(const QString& path, const QStringList& lines, const Modes& modes)
{
    QSaveFile f(path);
    const QByteArray text = lines.isEmpty() ? QByteArray() : lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && CommitWhole(f))
        modes.applyTo(path, false);
}

std::optional<QDateTime> lastRecheck(const QString& backupFolder)
{
    QFile stamp(inFolder(backupFolder, StampName));
    if (kindAt(stamp.fileName()) != Kind::File || !stamp.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(stamp.read(64)).trimmed(), Qt::ISODate);
    return t.isValid() ? std::optional(t) : std::nullopt;
}

// A photo's stored copy found decayed, and every backup that names it: one copy, however many backups share it.
struct DecayedCopy
{
    QString sha256;                  // empty in an earlier version's backup: nothing can prove a source
    QStringList names;               // the photo's names in the backups that hold it
    std::vector<StoredPlace> places;
    std::vector<size_t> holders;     // the backups (their place in the list) that name it
};

// What the re-check read of the databases' stored pieces: those that no longer hold their bytes, and a
// sound one of each kind (StoredPiece::key) to write them anew from.
struct DatabasePieces
{
    std::vector<StoredPiece> decayed;
    std::map<QString, QString> sound;
};

// Why the backup's databases are not the bytes it wrote; empty when they are, or when stopped. Each of
// their pieces found decayed goes into `pieces`, and each sound one too. The photos found decayed go
// into `decayed`, by the stored file; each sound one's hash into `sound`.
QString recheck(const BackupEntry& e, size_t at, StoredSeen& seen, const std::function<bool()>& stop, bool& stopped,
                DatabasePieces& pieces, std::map<QString, DecayedCopy>& decayed, std::map<QString, QString>& sound)
{
    stopped = false;
    if (const QString fault = linkedFolderFault(e); !fault.isEmpty())
        return fault;
    QString databases;
    for (const BackupFile& f : e.manifest.files) {
        const QString fault = recheckFile(e.path, f, seen, stop, stopped, &pieces.decayed, &pieces.sound);
        if (stopped)
            return QString();
        if (databases.isEmpty())
            databases = fault;
    }

    for (size_t i = 0; i < e.manifest.photos.size(); ++i) {
        if (stop && (i % 64) == 0 && stop()) {
            stopped = true;
            return QString();
        }
        const BackupPhoto& p = e.manifest.photos[i];
        const QString path = photoPath(e, p);
        struct stat st;
        const Kind kind = kindAt(path, &st);
        // A photo of an earlier version's backup carries no hash: its size is what can be told.
        if (kind == Kind::File && st.st_size == p.size && (p.sha256.isEmpty() || storedHolds(path, p.sha256, seen))) {
            if (!p.sha256.isEmpty())
                sound.emplace(p.sha256, path);
            continue;
        }
        // One stored file, by what it is on the disk; a missing one by its place.
        const QString key = kind == Kind::File ? QStringLiteral("%1:%2:%3").arg(st.st_dev).arg(st.st_ino).arg(p.sha256)
                                               : QStringLiteral("path:") + path;
        DecayedCopy& copy = decayed[key];
        copy.sha256 = p.sha256;
        if (!copy.names.contains(p.name))
            copy.names << p.name;
        copy.places.push_back({path, e.path});
        copy.holders.push_back(at);
    }
    return databases;
}

} // namespace

QString RecheckReport::Text() const
{
    QStringList parts;
    if (!decayed.isEmpty())
        parts << QStringLiteral("Ο έλεγχος των αποθηκευμένων αντιγράφων ασφαλείας βρήκε αλλοιωμένα αντίγραφα, που σημειώθηκαν ως "
                                "τέτοια: δεν μετρούν πια στα αντίγραφα που κρατιούνται και δεν μπορούν να επαναφερθούν: %1.")
                     .arg(decayed.join(QStringLiteral("; ")));
    if (!photos.isEmpty())
        parts << QStringLiteral("Ο έλεγχος των αποθηκευμένων αντιγράφων ασφαλείας βρήκε αλλοιωμένες φωτογραφίες, που δεν υπάρχουν "
                                "πια ακέραιες ούτε στον κατάλογο των φωτογραφιών: %1. Τα αντίγραφα που τις έχουν επαναφέρονται "
                                "χωρίς αυτές.")
                     .arg(photos.join(QStringLiteral("; ")));
    if (!mendedBackups.isEmpty())
        parts << QStringLiteral("Ο έλεγχος των αποθηκευμένων αντιγράφων ασφαλείας βρήκε αλλοιωμένα αντίγραφα και έγραψε ξανά τα "
                                "αλλοιωμένα αρχεία τους από ακέραιο αντίγραφό τους: %1. Τα αντίγραφα αυτά είναι πάλι ακέραια.")
                     .arg(mendedBackups.join(QStringLiteral("; ")));
    if (!mended.isEmpty())
        parts << QStringLiteral("Ο έλεγχος των αποθηκευμένων αντιγράφων ασφαλείας βρήκε αλλοιωμένες φωτογραφίες και τις έγραψε ξανά "
                                "από ακέραιο αρχείο τους: %1. Τα αντίγραφα αυτά είναι πάλι ακέραια.")
                     .arg(mended.join(QStringLiteral("; ")));
    if (parts.isEmpty())
        return QString();
    return parts.join(QLatin1Char('\n')) + QStringLiteral("\nΕλέγξτε το δίσκο των αντιγράφων ασφαλείας.");
}

bool RecheckDue(const QString& backupFolder, const QDateTime& now)
{
    const std::optional<QDateTime> last = lastRecheck(backupFolder);
    return !last || *last > now || last->secsTo(now) >= 24 * 3600;
}

RecheckReport RecheckBackups(const QString& backupFolder, const QDateTime& now, const std::function<bool()>& stop,
                             const QString& photosFolder)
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
    const std::vector<BackupEntry> entries = ListBackups(backupFolder);
    std::map<QString, DecayedCopy> decayedPhotos;
    std::map<QString, QString> sound;
    DatabasePieces pieces;
    std::vector<size_t> whole;   // the backups read to the end and sound, whose photo marks now say what is true
    std::map<size_t, QString> faults;   // the backups marked, and why
    QSet<size_t> newlyMarked;   // those marked by this re-check: a mark told before is not told again
    // What a mend cut short left: this station alone mends now.
    removeMendLeftovers(entries);
    for (size_t at = 0; at < entries.size(); ++at) {
        const BackupEntry& e = entries[at];
        // A backup marked before is read too: its decayed pieces may be mended now, or were already
        // when a re-check was cut short between the mend and taking the mark away.
        const QString marked = decayedMark(e.path);
        mendStep();
        bool stopped = false;
        const QString fault = recheck(e, at, seen, stop, stopped, pieces, decayedPhotos, sound);
        if (stopped) {
            report.stopped = true;
            break;
        }
        ++report.checked;
        if (fault.isEmpty()) {
            if (!marked.isEmpty()) {
                unmarkDecayed(e.path, marked);
                report.mendedBackups << QStringLiteral("%1 (%2: %3)").arg(BackupTimeText(e.manifest.time), e.name, marked);
            }
            whole.push_back(at);
            continue;
        }
        // Marked at once: whatever stops the re-check from here on, the backup is never counted or shared.
        if (marked.isEmpty()) {
            markDecayed(e.path, fault);
            mendStep();
            newlyMarked.insert(at);
        }
        faults[at] = marked.isEmpty() ? fault : marked;
    }
    // A decayed piece of a database written anew from a sound one of the same bytes (another stored
    // copy read whole now, or any other the manifests name), so that every backup sharing it is whole
    // again: one whose every decayed piece was mended is read again and, whole, loses its mark. The
    // others stay marked.
    const QSet<QString> mendedPieces = mendPieces(pieces.decayed, pieces.sound, entries, &seen);
    for (const auto& [at, fault] : faults) {
        const BackupEntry& e = entries[at];
        if (unmarkIfWhole(e, pieces.decayed, mendedPieces)) {
            report.mendedBackups << QStringLiteral("%1 (%2: %3)").arg(BackupTimeText(e.manifest.time), e.name, fault);
            whole.push_back(at);
            continue;
        }
        if (newlyMarked.contains(at))
            report.decayed << QStringLiteral("%1 (%2: %3)").arg(BackupTimeText(e.manifest.time), e.name, fault);
    }
    // Each decayed photo written anew from a file that still holds its bytes (the office's photo of
    // its name, or another stored copy found sound), so that every backup sharing it is whole again;
    // the backups of one with no such file are marked, and restore without it.
    std::map<size_t, QStringList> stillDecayed;
    const QStringList toldBefore = readLines(inFolder(backupFolder, PhotosToldName));
    QStringList unmendable;
    for (auto& found : decayedPhotos) {
        DecayedCopy& copy = found.second;
        std::vector<StoredPlace> mended;
        QStringList sources;
        if (!photosFolder.isEmpty())
            for (const QString& name : std::as_const(copy.names))
                if (const QString own = FileInFolder(photosFolder.endsWith(QLatin1Char('/')) ? photosFolder : photosFolder + QLatin1Char('/'), name);
                    !own.isEmpty())
                    sources << own;
        if (const auto other = sound.find(copy.sha256); !copy.sha256.isEmpty() && other != sound.end())
            sources << other->second;
        for (const QString& source : std::as_const(sources))
            if (mended.empty() && !copy.sha256.isEmpty())
                mended = mendFrom(source, copy.sha256, copy.places);
        const QString names = QStringLiteral("\"%1\"").arg(copy.names.join(QStringLiteral("\", \"")));
        const qsizetype backups = QSet<size_t>(copy.holders.begin(), copy.holders.end()).size();
        if (mended.size() == copy.places.size()) {
            report.mended << QStringLiteral("%1 (%2)").arg(names, Counted(backups, QStringLiteral("αντίγραφο"), QStringLiteral("αντίγραφα")));
            continue;
        }
        // Told once per folder: again only when another copy or another photo is found so.
        const QString told = copy.sha256 + QLatin1Char(' ') + copy.names.join(QLatin1Char('/'));
        unmendable << told;
        if (!toldBefore.contains(told))
            report.photos << QStringLiteral("%1 (%2)").arg(names, Counted(backups, QStringLiteral("αντίγραφο"), QStringLiteral("αντίγραφα")));
        for (size_t i = 0; i < copy.places.size(); ++i) {
            const bool put = std::any_of(mended.begin(), mended.end(), [&](const StoredPlace& m) { return m.path == copy.places[i].path; });
            if (!put)
                for (const BackupPhoto& p : entries[copy.holders[i]].manifest.photos)
                    if (photoPath(entries[copy.holders[i]], p) == copy.places[i].path)
                        stillDecayed[copy.holders[i]] << p.name;
        }
    }
    for (const size_t at : whole) {
        setDecayedPhotos(entries[at].path, stillDecayed[at]);
        noteProvenWhole(entries[at].path, now);
    }
    // A re-check cut short saw only some of them: what it did not see stays told.
    if (report.stopped)
        unmendable += toldBefore;
    unmendable.removeDuplicates();
    unmendable.sort();
    if (unmendable != toldBefore)
        writeLines(inFolder(backupFolder, PhotosToldName), unmendable, modes);
    if (!report.stopped) {
        QSaveFile stamp(inFolder(backupFolder, StampName));
        const QByteArray text = now.toString(Qt::ISODate).toLatin1() + '\n';
        if (stamp.open(QIODevice::WriteOnly) && stamp.write(text) == text.size() && CommitWhole(stamp))
            modes.applyTo(inFolder(backupFolder, StampName), false);
        report.done = true;
    }
    ::close(lock);
    return report;
}

bool DecayRemains(const QString& backupFolder)
{
    const std::vector<BackupEntry> entries = ListBackups(backupFolder);
    return std::any_of(entries.begin(), entries.end(),
                       [](const BackupEntry& e) { return !decayedMark(e.path).isEmpty() || !decayedPhotos(e.path).isEmpty(); });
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

namespace {
std::atomic<bool> priorityKept = false;
}

void SetRecheckPriorityKept(bool kept)
{
    priorityKept = kept;
}

void LowestPriorityForThisThread()
{
    if (priorityKept)
        return;
    // The disk only when nothing else wants it (the idle class), and the processors likewise.
    constexpr int IoprioWhoProcess = 1, IoprioClassIdle = 3, IoprioClassShift = 13;
    ::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, IoprioClassIdle << IoprioClassShift);
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
}
