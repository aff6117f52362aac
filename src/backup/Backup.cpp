#include "backup/Backup.h"
#include "platform/files/OwnFiles.h"
#include "backup/BackupWriter.h"
#include "backup/BackupCheck.h"
#include "backup/BackupStore.h"
#include "core/AboutDialog.h"
#include "core/DatabaseSwap.h"
#include "core/NewerOffice.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

#include <fcntl.h>
#include <unistd.h>

using namespace backup;

namespace backup {

void BackupWriter::waitChecks()
{
    for (std::future<Checked>& c : m_checks)
        if (c.valid())
            c.wait();
}

void BackupWriter::finishChecks()
{
    waitChecks();
    std::vector<Checked> checked;
    for (std::future<Checked>& c : m_checks)
        checked.push_back(c.get());
    mendDecayed(checked);
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        BackupFile& f = manifest.files[i];
        const Checked& c = checked[i];
        // The bytes were read from the office's file under its lock: what the check finds wrong in
        // them is wrong in that file, not in the backup.
        if (!c.fault.isEmpty()) {
            const QString source = f.role == QLatin1String("appointments")
                                       ? m_sources.appointments
                                       : inFolder(m_sources.databaseFolder, f.role == QLatin1String("main") ? OwnFileName(OwnName::MainDatabase)
                                                                                                            : OwnFileName(OwnName::UserDatabase));
            qWarning("backup: the copy of %s failed its check: %s", qPrintable(source), qPrintable(c.fault));
            throw Failure{LiveDatabaseDamaged(source), true};
        }
        if (c.error != 0)
            writeFailed(m_backupFolder, c.error);
        f = c.file;
        if (f.role == QLatin1String("main")) {
            manifest.estates = c.counts.estates;
            manifest.requests = c.counts.requests;
            manifest.clients = c.counts.clients;
            manifest.schema = c.counts.schema;
            manifest.office = c.counts.office;
            manifest.identity = c.counts.identity;
        } else if (f.role == QLatin1String("appointments")) {
            manifest.appointments = c.counts.appointments;
        }
    }
}

void BackupWriter::mendDecayed(std::vector<Checked>& checked)
{
    if (!m_previous)
        return;
    // Each backup marked for what this one found: with what it was marked, and whether every piece
    // of it found decayed was put right.
    struct Holder
    {
        const BackupEntry* entry = nullptr;
        QStringList marks;
        bool mended = true;
    };
    std::map<QString, Holder> holders;
    QStringList firstFound;
    for (size_t i = 0; i < checked.size() && i < manifest.files.size(); ++i) {
        const Checked& c = checked[i];
        if (c.decayed.isEmpty())
            continue;
        firstFound << c.decayed;
        holders[m_previous->path].entry = m_previous;
        holders[m_previous->path].marks << c.decayed;
        for (const StoredPiece& piece : c.decayedPieces) {
            const std::vector<StoredPlace> places = markHolders(piece, manifest.files[i].role, c.decayed);
            for (const StoredPlace& p : places)
                if (p.backup != m_previous->path) {
                    Holder& h = holders[p.backup];
                    if (!h.entry)
                        for (const BackupEntry& e : *earlier)
                            if (e.path == p.backup)
                                h.entry = &e;
                    h.marks << c.decayed;
                }
            // This backup's own piece of the same bytes, read back whole as the copy was kept.
            const size_t at = piece.index;
            const bool sound = c.error == 0 && !c.file.sha256.isEmpty() && (!piece.frame || at < c.file.chunks.size());
            std::vector<StoredPlace> mended;
            if (sound && kindAt(m_previous->path) == Kind::Folder)
                mended = mendFrom(pieceOf(m_partial, c.file, at).place.path, places,
                                  [&](const QString& fresh) { return pieceHolds(fresh, piece); });
            if (mended.size() != places.size() || places.empty())
                for (const StoredPlace& p : places)
                    holders[p.backup].mended = false;
        }
        if (c.decayedPieces.empty())
            holders[m_previous->path].mended = false;
    }
    // Each read again, its files once however many share them, before it counts again.
    StoredSeen seen;
    QStringList mendedNames;
    std::vector<const Holder*> whole;
    for (auto& [path, h] : holders) {
        if (!h.entry)
            continue;
        bool provenWhole = h.mended && linkedFolderFault(*h.entry).isEmpty();
        for (const BackupFile& f : h.entry->manifest.files) {
            bool stopped = false;
            provenWhole = provenWhole && recheckFile(path, f, seen, {}, stopped).isEmpty();
        }
        if (provenWhole) {
            for (const QString& why : std::as_const(h.marks))
                unmarkDecayed(path, why);
            provenWhole = decayedMark(path).isEmpty();
        }
        if (provenWhole)
            whole.push_back(&h);
        else
            noteDecayed(*h.entry, h.marks.front());
    }
    if (whole.empty())
        return;
    decayed << QStringLiteral("Το αντίγραφο ασφαλείας της %1 (\"%2\") βρέθηκε αλλοιωμένο: %3. Τα αλλοιωμένα αρχεία του γράφτηκαν "
                              "ξανά από το νέο αντίγραφο· %4.")
                   .arg(BackupTimeText(m_previous->manifest.time), m_previous->name, firstFound.front(),
                        whole.size() == 1 ? QStringLiteral("το αντίγραφο είναι πάλι ακέραιο")
                                          : QStringLiteral("τα %1 αντίγραφα που τα μοιράζονται είναι πάλι ακέραια").arg(whole.size()));
}

std::vector<StoredPlace> BackupWriter::markHolders(const StoredPiece& piece, const QString& role, const QString& what)
{
    struct stat decayedAt;
    std::vector<StoredPlace> places{piece.place};
    if (!earlier || kindAt(piece.place.path, &decayedAt) != Kind::File)
        return places;
    const qsizetype frame = piece.frame ? qsizetype(piece.index) : -1;
    for (const BackupEntry& e : *earlier) {
        const BackupFile* f = e.manifest.file(role);
        if (e.path == piece.place.backup || !f || isPacked(*f) != piece.frame || (frame >= 0 && size_t(frame) >= f->chunks.size()))
            continue;
        const QString path = frame >= 0 ? inFolder(inFolder(e.path, chunkFolder(*f)), chunkName(size_t(frame))) : inFolder(e.path, f->name);
        struct stat st;
        if (kindAt(path, &st) == Kind::File && st.st_dev == decayedAt.st_dev && st.st_ino == decayedAt.st_ino) {
            // Another's mark stays, and names this backup as it was.
            if (!decayedMark(e.path).isEmpty() && decayedMark(e.path) != what.trimmed())
                continue;
            markDecayed(e.path, what);
            places.push_back({path, e.path});
        }
    }
    return places;
}

void BackupWriter::noteDecayed(const BackupEntry& previous, const QString& what)
{
    const QString named = QStringLiteral("\"%1\"").arg(previous.name);
    for (const QString& told : std::as_const(decayed))
        if (told.contains(named))
            return;
    decayed << QStringLiteral("Το αντίγραφο ασφαλείας της %1 (%2) βρέθηκε αλλοιωμένο: %3. Δεν μετρά πια στα αντίγραφα που "
                              "κρατιούνται και δεν μοιράζεται τίποτα με νεότερα· το νέο αντίγραφο κράτησε δικά του ακέραια "
                              "αρχεία.")
                   .arg(BackupTimeText(previous.manifest.time), named, what);
}

void BackupWriter::writeManifest()
{
    const QString path = inFolder(m_partial, ManifestName);
    checkWrite(path);
    QFile f(path);
    const QByteArray data = toJson(manifest);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(data) != data.size() || !f.flush())
        writeFailed(m_backupFolder, errno ? errno : EIO);
    m_modes.apply(f.handle(), false);
    ::fsync(f.handle());
    f.close();
    ::unlink(native(inFolder(m_partial, PartialMark)).constData());
    // Photos are flushed by the whole file system at once: one call, not one per photo.
    const int fd = ::open(native(m_partial).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::fsync(fd);
        ::close(fd);
    }
    syncPath(inFolder(m_partial, PhotosName), true);
    if (m_sharedUsed)
        syncPath(inFolder(m_backupFolder, SharedName), true);
}

} // namespace backup

QStringList KeptAsideFolders(const BackupSources& sources)
{
    QStringList folders;
    if (const QString databases = OfficePlace::Of(sources.databaseFolder)->FilesFolder(); !databases.isEmpty())
        folders << QDir::cleanPath(databases);
    if (!sources.appointments.isEmpty() && !folders.contains(QFileInfo(sources.appointments).absolutePath()))
        folders << QFileInfo(sources.appointments).absolutePath();
    return folders;
}

namespace {

// The restore locks of the folders whose files the backup reads, held shared until it returns: no
// restore, and no swap of a copy-back, renames a file under it. The database folder's first, as a
// restore takes them. Empty when all were taken, else why not, in Greek; `skipped` when a restore
// runs there (and `wait` ran out).
QString holdRestoreGates(const BackupSources& sources, bool wait, std::vector<std::unique_ptr<RestoreGate>>& gates, bool& restoring)
{
    QStringList folders;
    if (const auto place = OfficePlace::Of(sources.databaseFolder); !place->ReachedByConnecting())
        folders << QDir(place->FilesFolder()).absolutePath();
    if (!sources.appointments.isEmpty()) {
        const QString appointments = QFileInfo(sources.appointments).absolutePath();
        if (folders.isEmpty() || QDir(appointments).canonicalPath() != QDir(folders[0]).canonicalPath())
            folders << appointments;
    }
    for (const QString& folder : std::as_const(folders)) {
        if (!QFileInfo(folder).isDir())
            continue;   // told as a missing file by the copy
        auto gate = std::make_unique<RestoreGate>(folder, wait ? LockWaitMs : 0);
        if (gate->failed())
            return gate->error() + QStringLiteral(" Αντίγραφο ασφαλείας δεν πάρθηκε: ζητήστε από τον διαχειριστή του "
                                                  "υπολογιστή να δώσει στον λογαριασμό σας δικαίωμα ανάγνωσης σε αυτό.");
        if (!gate->held()) {
            restoring = true;
            return QStringLiteral("Στον κατάλογο \"%1\" γίνεται αυτή τη στιγμή %2, και αντίγραφο ασφαλείας δεν πάρθηκε.")
                .arg(QDir::toNativeSeparators(folder), DescribeGateHolder(gate->holder()));
        }
        gates.push_back(std::move(gate));
    }
    return QString();
}

// A swap of the office's files cut short leaves the main file of one moment beside the user file of
// another, which no backup may keep as the office. It is finished here, under the gate the backup
// holds (the swap's lock is that same hold, made exclusive once no other station reads the files),
// or the backup is refused, naming the mark. Empty when no mark is left.
QString finishCutSwap(const BackupSources& sources, bool wait)
{
    const auto place = OfficePlace::Of(sources.databaseFolder);
    if (place->ReachedByConnecting())
        return QString();
    const QString folder = place->FilesFolder();
    const QString mark = inFolder(folder, OwnFileName(OwnName::SwapMark));
    const auto marked = [&mark] {
        const QFileInfo f(mark);
        return f.exists() || f.isSymLink();
    };
    if (!marked())
        return QString();
    QString why;
    try {
        why = FinishDatabaseSwap(folder, {}, [wait] { return wait; });
    } catch (const HalfDoneSwap& e) {
        why = e.text();
    } catch (const DatabaseError& e) {
        why = e.message();
    }
    if (why.isEmpty() && !marked())
        return QString();
    return QStringLiteral("Στον κατάλογο \"%1\" βρέθηκε το \"%2\": μια αντικατάσταση των αρχείων της βάσης δεδομένων "
                          "(μιας επαναφοράς ή μιας μεταφοράς) είχε διακοπεί και δεν ολοκληρώθηκε τώρα.\n%3\n"
                          "Αντίγραφο ασφαλείας δεν πάρθηκε, για να μη φυλαχτούν ως το γραφείο αρχεία που δεν ταιριάζουν "
                          "μεταξύ τους· πάρτε το ξανά όταν το πρόγραμμα ανοίγει κανονικά τα αρχεία του γραφείου.")
        .arg(QDir::toNativeSeparators(folder), OwnFileName(OwnName::SwapMark), why);
}

} // namespace

BackupResult TakeBackup(const BackupSources& sources, const QString& backupFolder, const BackupOptions& options, bool wait)
{
    BackupResult result;
    // The check of the copy would call an office a newer program brought further damaged.
    if (const QString newer = NewerOfficeRefusal(sources.databaseFolder); !newer.isEmpty()) {
        result.error = newer + QStringLiteral("\nΑντίγραφο ασφαλείας δεν πάρθηκε.");
        return result;
    }
    // Nothing the backup makes is more open than the files it copies.
    const Modes modes = Modes::Of(inFolder(sources.databaseFolder, OwnFileName(OwnName::MainDatabase)));
    if (kindAt(backupFolder) == Kind::Missing) {
        const QString parent = QFileInfo(backupFolder).absolutePath();
        if (!QDir().mkpath(parent) || (!modes.makeFolder(backupFolder) && errno != EEXIST)) {
            result.error = QStringLiteral("Ο κατάλογος των αντιγράφων ασφαλείας \"%1\" δεν υπάρχει και δεν μπόρεσε να δημιουργηθεί "
                                          "(ίσως ο δίσκος του δεν είναι συνδεδεμένος). Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                               .arg(backupFolder);
            return result;
        }
    }
    if (!QFileInfo(backupFolder).isDir() || !QFileInfo(backupFolder).isWritable()) {
        result.error = QStringLiteral("Ο κατάλογος των αντιγράφων ασφαλείας \"%1\" δεν επιτρέπει την εγγραφή. "
                                      "Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                           .arg(backupFolder);
        return result;
    }
    // Before the backup folder's lock, as a restore takes them: neither ever waits for the other.
    std::vector<std::unique_ptr<RestoreGate>> gates;
    bool restoring = false;
    if (QString refused = holdRestoreGates(sources, wait, gates, restoring); !refused.isEmpty()) {
        result.skipped = restoring && !wait;
        result.error = refused;
        return result;
    }
    if (QString refused = finishCutSwap(sources, wait); !refused.isEmpty()) {
        result.error = refused;
        return result;
    }
    BackupLock lock(backupFolder, sources.station, wait ? LockWaitMs : 0, &modes);
    if (lock.failed()) {
        result.error = lock.error();
        return result;
    }
    if (!lock.held()) {
        result.skipped = !wait;
        result.error = QStringLiteral("Ένας άλλος σταθμός (%1) παίρνει αυτή τη στιγμή αντίγραφο ασφαλείας στον κατάλογο \"%2\", "
                                      "και αντίγραφο ασφαλείας δεν πάρθηκε τώρα.")
                           .arg(lock.holder(), backupFolder);
        return result;
    }
    removeLeftovers(backupFolder);
    const std::vector<BackupEntry> earlier = ListBackups(backupFolder);
    // The previous backup, whose unchanged files and photos this one shares: one that was verified,
    // still holds its files, and is not dated in the future.
    const BackupEntry* previous = nullptr;
    // A newer one whose files were cut short or went since it was taken is told, and marked so once.
    QStringList cut;
    for (const BackupEntry& e : earlier) {
        if (e.manifest.time > options.now || !namedForItsTime(e))
            continue;
        const QString fault = QuickBackupFault(e);
        if (fault.isEmpty()) {
            previous = &e;
            break;
        }
        if (markCutShort(e, fault)) {
            cut << QStringLiteral("Το αντίγραφο ασφαλείας της %1 (\"%2\") βρέθηκε αλλοιωμένο: %3. Δεν μετρά πια στα αντίγραφα που "
                                  "κρατιούνται και δεν μοιράζεται τίποτα με νεότερα.")
                       .arg(BackupTimeText(e.manifest.time), e.name, fault);
        }
    }
    if (options.minAgeSecs > 0 && previous && previous->manifest.time.secsTo(options.now) < options.minAgeSecs) {
        result.skipped = true;
        result.decayed = cut;
        return result;
    }

    QString name = Program + QLatin1Char('_') + options.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    for (int n = 2; kindAt(inFolder(backupFolder, name)) != Kind::Missing && n < 1000; ++n)
        name = Program + QLatin1Char('_') + options.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral("_%1").arg(n);
    const QString final = inFolder(backupFolder, name);
    const QString partial = final + QStringLiteral(".partial");
    BackupWriter work(sources, options, backupFolder, partial, modes);
    work.earlier = &earlier;
    work.decayed = cut;
    work.manifest.time = options.now;
    work.manifest.station = sources.station;
    work.manifest.stationCode = sources.stationCode;
    work.manifest.place = OfficePlace::Of(sources.databaseFolder)->Normal();
    work.manifest.user = ThisUser();
    work.manifest.version = ProgramVersion();
    work.manifest.kind = options.kind;
    try {
        work.step(BackupStep::Locked);
        if (!modes.makeFolder(partial))
            writeFailed(backupFolder, errno);
        QFile mark(inFolder(partial, PartialMark));
        if (!mark.open(QIODevice::WriteOnly))
            writeFailed(backupFolder, errno ? errno : EIO);
        mark.close();
        work.copyDatabases(previous);
        work.step(BackupStep::DatabasesCopied);
        work.copyPhotos(previous);
        work.step(BackupStep::PhotosCopied);
        work.finishChecks();
        work.step(BackupStep::Verified);
        work.writeManifest();
        work.step(BackupStep::ManifestWritten);
        if (::rename(native(partial).constData(), native(final).constData()) != 0)
            writeFailed(backupFolder, errno);
        syncPath(backupFolder, true);
        work.step(BackupStep::Renamed);
    } catch (const Failure& f) {
        work.waitChecks();
        QDir(partial).removeRecursively();
        result.error = f.text;
        result.liveDamaged = f.liveDamaged;
        result.decayed = work.decayed;
        return result;
    }
    result.ok = true;
    result.decayed = work.decayed;
    result.leftOut = work.leftOut;
    result.path = final;
    result.office.identity = work.manifest.identity;
    result.office.name = work.manifest.office;
    result.office.stationCode = sources.stationCode;
    result.office.place = work.manifest.place;
    result.office.keptAsideIn = KeptAsideFolders(sources);
    return result;
}
