#include "backup/Backup.h"
#include "backup/BackupWriter.h"
#include "core/AboutDialog.h"
#include "platform/OfficePlace.h"
#include "platform/ProgramPresence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        BackupFile& f = manifest.files[i];
        const Checked c = m_checks[i].get();
        // The bytes were read from the office's file under its lock: what the check finds wrong in
        // them is wrong in that file, not in the backup.
        if (!c.fault.isEmpty()) {
            const QString source = f.role == QLatin1String("appointments")
                                       ? m_sources.appointments
                                       : inFolder(m_sources.databaseFolder, f.role == QLatin1String("main") ? QStringLiteral("Orvalis.MDB")
                                                                                                            : QStringLiteral("User.MDB"));
            qWarning("backup: the copy of %s failed its check: %s", qPrintable(source), qPrintable(c.fault));
            throw Failure{LiveDatabaseDamaged(source), true};
        }
        if (!c.decayed.isEmpty() && m_previous)
            noteDecayed(*m_previous, c.decayed);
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
        auto gate = std::make_unique<RestoreGate>(folder, wait ? 10 * 60 * 1000 : 0);
        if (gate->failed())
            return gate->error() + QStringLiteral(" Αντίγραφο ασφαλείας δεν πάρθηκε: ζητήστε από τον διαχειριστή του "
                                                  "υπολογιστή να δώσει στον λογαριασμό σας δικαίωμα ανάγνωσης σε αυτό.");
        if (!gate->held()) {
            restoring = true;
            return QStringLiteral("Μια επαναφορά από αντίγραφο ασφαλείας γίνεται αυτή τη στιγμή στον κατάλογο \"%1\" (%2), "
                                  "και αντίγραφο ασφαλείας δεν πάρθηκε.")
                .arg(QDir::toNativeSeparators(folder), gate->holder());
        }
        gates.push_back(std::move(gate));
    }
    return QString();
}

} // namespace

BackupResult TakeBackup(const BackupSources& sources, const QString& backupFolder, const BackupOptions& options, bool wait)
{
    BackupResult result;
    // Nothing the backup makes is more open than the files it copies.
    const Modes modes = Modes::Of(inFolder(sources.databaseFolder, QStringLiteral("Orvalis.MDB")));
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
    BackupLock lock(backupFolder, sources.station, wait ? 10 * 60 * 1000 : 0, &modes);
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
    for (const BackupEntry& e : earlier)
        if (e.manifest.time <= options.now && namedForItsTime(e) && QuickBackupFault(e).isEmpty()) {
            previous = &e;
            break;
        }
    if (options.minAgeSecs > 0 && previous && previous->manifest.time.secsTo(options.now) < options.minAgeSecs) {
        result.skipped = true;
        return result;
    }

    QString name = Program + QLatin1Char('_') + options.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    for (int n = 2; kindAt(inFolder(backupFolder, name)) != Kind::Missing && n < 1000; ++n)
        name = Program + QLatin1Char('_') + options.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral("_%1").arg(n);
    const QString final = inFolder(backupFolder, name);
    const QString partial = final + QStringLiteral(".partial");
    BackupWriter work(sources, options, backupFolder, partial, modes);
    work.manifest.time = options.now;
    work.manifest.station = sources.station;
    work.manifest.stationCode = sources.stationCode;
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
    result.path = final;
    result.office = {work.manifest.identity, work.manifest.office, sources.stationCode, KeptAsideFolders(sources)};
    return result;
}
