/*
 * Carries out the stages of putting a backup back into an office and words their results in Greek.
 * LockAndCheckForRestore comes first and strings together the locks, the search for open programs
 * and the check of the backup; in these stages an empty text means go on and any other text is the
 * refusal. The state of the files to be replaced is taken as FileBefore values, which the journal
 * carries across a cut, and PutBackAppointments and RestorePhotos compare against them to choose
 * between replacing a file and writing the backup's beside it. That state must be taken before
 * anything is replaced, or a later save could not be told apart.
 */
#include "backup/RestoreSteps.h"
#include "backup/BackupFiles.h"
#include "backup/BackupMend.h"
#include "backup/BackupStore.h"
#include "core/AppState.h"
#include "core/DatabaseCheck.h"
#include "core/FileHelpers.h"
#include "core/PhotosFolder.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/SchemaDialect.h"
#include "platform/files/CommandLog.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace backup;

namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The folders whose programs must have ended, with the programs each is checked for.
std::vector<std::pair<QString, QStringList>> watchedFolders(const BackupEntry& entry, const BackupSources& sources)
{
    // A server's office is watched on the server; the appointments stay in the station's folder.
    const bool server = OfficePlace::Of(sources.databaseFolder)->ReachedByConnecting();
    // Resolved to its canonical form so that the comparison below recognises one folder reached by
    // two paths, through a symbolic link for example. It stays empty for a server's office, whose
    // folder is not watched here.
    const QString databases = server ? QString() : QDir(sources.databaseFolder).canonicalPath();
    std::vector<std::pair<QString, QStringList>> folders;
    if (!server)
        folders.push_back({sources.databaseFolder, {QStringLiteral("Orvalis")}});
    if (RestoresAppointments(entry, sources)) {
        const QString appointments = folderOf(sources.appointments);
        // Where the appointments lie in the office's own folder, that folder keeps its single
        // entry and only gains a program to look for, so LockRestoredFolders takes one lock there
        // and not two. The index 0 is valid because the office's folder was pushed above whenever
        // `server` is false.
        if (!server && QDir(appointments).canonicalPath() == databases)
            folders[0].second << QStringLiteral("Brinomel");
        else
            folders.push_back({appointments, {QStringLiteral("Orvalis"), QStringLiteral("Brinomel")}});
    }
    return folders;
}

// A journal is a line for each photo the restore puts back; anything larger is none of ours.
constexpr qint64 JournalLimit = 64 * 1024 * 1024;

// "size:time:inode", or empty for a file that was not there: in text, as JSON's numbers would lose
// a time in nanoseconds.
QString stateText(const FileBefore& f)
{
    // A file of 1024 bytes changed at 5 s and 20 ns with inode 77 becomes "1024:5000000020:77".
    // stateFrom splits on the same colons, so the two must change together.
    return f.missing ? QString() : QStringLiteral("%1:%2:%3").arg(f.size).arg(f.changed).arg(f.inode);
}

FileBefore stateFrom(const QString& name, const QString& text)
{
    FileBefore f;
    f.name = name;
    const QStringList parts = text.split(QLatin1Char(':'));
    // Text without exactly three parts leaves `missing` true, which is how the empty text that
    // stateText writes for an absent file comes back as one.
    if (parts.size() != 3)
        return f;
    f.missing = false;
    f.size = parts[0].toLongLong();
    f.changed = parts[1].toLongLong();
    f.inode = parts[2].toULongLong();
    return f;
}

} // namespace

QString RestoreJournalFolder(const BackupSources& sources)
{
    // An office copied as rows has its journal in this station's data folder; any other has it in
    // the database folder itself.
    return OfficePlace::Of(sources.databaseFolder)->CopiedAsRows() ? DataFolder() : sources.databaseFolder;
}

QString RestoreJournalPath(const QString& folder)
{
    return inFolder(folder, QStringLiteral("Orvalis.restore-journal"));
}

FileBefore FileBeforeAt(const QString& path, const QString& name)
{
    FileBefore f;
    f.name = name;
    struct stat st;
    // Whatever makes stat fail, not just an absent file, is recorded as missing with size, time
    // and inode at zero. A symbolic link is followed, so the state is that of the file it leads
    // to.
    if (::stat(native(path).constData(), &st) != 0)
        return f;
    f.missing = false;
    f.size = st.st_size;
    // The seconds are widened to 64 bits before the multiplication, and the nanoseconds are kept
    // so that two saves within one second can still differ: 5 s and 20 ns give 5000000020.
    f.changed = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.inode = st.st_ino;
    return f;
}

bool StandsAsBefore(const FileBefore& before, const QString& path)
{
    const FileBefore now = FileBeforeAt(path, before.name);
    // Two missing files compare equal, since their other fields are all zero. The inode catches a
    // file replaced by a rename even where its size and time were kept.
    return now.missing == before.missing && now.size == before.size && now.changed == before.changed && now.inode == before.inode;
}

bool WriteRestoreJournal(const QString& folder, const RestoreJournal& journal)
{
    QJsonArray photos;
    // Each photo is written as a pair of name and state, for example
    // ["a.jpg","1024:5000000020:77"], with an empty second part for a photo that was not there.
    // ReadRestoreJournal refuses a journal with a pair of any other length or with an empty name.
    for (const FileBefore& p : journal.photos)
        photos.append(QJsonArray{p.name, stateText(p)});
    const QJsonObject o{{QStringLiteral("backup"), journal.backup},
                        {QStringLiteral("time"), journal.time.toString(Qt::ISODateWithMs)},
                        {QStringLiteral("stagedMain"), journal.stagedMain},
                        {QStringLiteral("server"), journal.server},
                        {QStringLiteral("transaction"), journal.transaction},
                        {QStringLiteral("stationCode"), journal.stationCode},
                        {QStringLiteral("appointments"), journal.appointments},
                        {QStringLiteral("photosDone"), journal.photosDone},
                        {QStringLiteral("identity"), journal.identity},
                        {QStringLiteral("office"), journal.office},
                        {QStringLiteral("appointmentsBefore"), stateText(journal.appointmentsBefore)},
                        {QStringLiteral("photos"), photos}};
    QSaveFile file(RestoreJournalPath(folder));
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The new text takes the journal's place only at the commit. If the open or the write fails,
    // the QSaveFile is dropped uncommitted and a journal already there stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && CommitWhole(file);
}

std::optional<RestoreJournal> ReadRestoreJournal(const QString& folder, bool& foreign)
{
    foreign = false;
    struct stat st;
    const Kind kind = kindAt(RestoreJournalPath(folder), &st);
    if (kind == Kind::Missing)
        return std::nullopt;
    QFile file(RestoreJournalPath(folder));
    // The order matters: something that is no plain file, or is over the limit, is turned away
    // before it is opened. An unreadable journal also counts as foreign, so a caller can tell it
    // from having no journal at all.
    foreign = kind != Kind::File || st.st_size > JournalLimit || !file.open(QIODevice::ReadOnly);
    if (foreign)
        return std::nullopt;
    // Text that is not valid JSON gives an empty object, so every field below reads as empty and
    // the test at the end marks the journal foreign.
    const QJsonObject o = QJsonDocument::fromJson(file.read(JournalLimit)).object();
    const auto text = [&o](const char* key) { return o.value(QLatin1StringView(key)).toString(); };
    RestoreJournal j;
    j.backup = text("backup");
    j.time = QDateTime::fromString(text("time"), Qt::ISODateWithMs);
    // A name in the office's folder: an earlier version wrote the restoring station's whole path.
    j.stagedMain = QFileInfo(text("stagedMain")).fileName();
    j.server = text("server");
    j.transaction = text("transaction");
    j.stationCode = text("stationCode");
    j.appointments = text("appointments");
    j.photosDone = o.value(QStringLiteral("photosDone")).toBool();
    j.identity = text("identity");
    j.office = text("office");
    j.appointmentsBefore = stateFrom(QString(), text("appointmentsBefore"));
    bool photosRead = true;
    // One malformed entry is enough to refuse the whole journal: `photosRead` never returns to
    // true once false. The entries are still pushed meanwhile, but the list is thrown away with
    // the journal.
    for (const QJsonValue& p : o.value(QStringLiteral("photos")).toArray()) {
        const QJsonArray pair = p.toArray();
        photosRead = photosRead && pair.size() == 2 && !pair[0].toString().isEmpty();
        j.photos.push_back(stateFrom(pair[0].toString(), pair[1].toString()));
    }
    // A folder's names its swap's copy, a server's its address; a transaction is a number.
    bool number = true;
    // An empty transaction is allowed and leaves `number` true; "12x" turns it false. The value
    // itself is not kept, only whether it parses as an unsigned 64-bit number.
    if (!j.transaction.isEmpty())
        j.transaction.toULongLong(&number);
    // The equality of the two isEmpty() results refuses a journal that names both a staged copy
    // and a server, and one that names neither. A transaction is accepted only along with a
    // server.
    foreign = j.backup.isEmpty() || !j.time.isValid() || j.stagedMain.isEmpty() == j.server.isEmpty() || !number
              || (!j.transaction.isEmpty() && j.server.isEmpty()) || !photosRead;
    if (foreign)
        return std::nullopt;
    return j;
}

QString JournalUnwrittenText(const QString& folder)
{
    return QStringLiteral("Το ημερολόγιο της επαναφοράς δεν μπόρεσε να γραφτεί στον κατάλογο \"%1\", "
                          "και η επαναφορά δεν έγινε.")
        .arg(QDir::toNativeSeparators(folder));
}

CurrentFile ExamineCurrent(const QString& path, DbFile kind, DatabaseCheck depth)
{
    CurrentFile c;
    c.path = path;
    c.kind = kind;
    // A missing file gets a fault as well as the flag, so a test of `fault` alone treats it as
    // unsound. Callers that must keep a damaged file but have nothing to keep of a missing one
    // look at `missing` too.
    if (kindAt(path) == Kind::Missing) {
        c.missing = true;
        c.fault = QStringLiteral("λείπει");
        return c;
    }
    // A file that can not be opened and one that opens but fails the check get the same words for
    // the user; the engine's own message goes to stderr only. A DatabaseError therefore does not
    // leave this function.
    try {
        auto db = Database::OpenReadOnly(path);
        if (!ProgramDatabaseFault(*db, kind, depth).isEmpty())
            c.fault = QStringLiteral("είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος");
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "current file unusable: %s: %s\n", qPrintable(path), qPrintable(e.message()));
        c.fault = QStringLiteral("είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος");
    }
    return c;
}

QString KeepAside(const CurrentFile& c, const QString& label, const QDateTime& backupTime)
{
    // For a file "x.db", the label "damaged" and a backup of 5 March 2024, 14:15:00, this gives
    // "x.db.damaged-before-restore-2024-03-05_141500". The time is the backup's, not the current
    // one, so a second attempt with the same backup meets the same name and the loop below moves
    // on to "-2", "-3" and so forth.
    const QString base = c.path + QLatin1Char('.') + label + QStringLiteral("-before-restore-")
                         + backupTime.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString aside = base;
    for (int n = 2; n < 1000 && kindAt(aside) != Kind::Missing; ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    const auto keep = [](const QString& from, const QString& to) {
        // A hard link keeps the old content without copying it: a later rename over the original
        // name replaces that name alone, and this one still leads to the old file. Where no link
        // can be made the file is copied and flushed. Both link and QFile::copy refuse an existing
        // target, so nothing is overwritten even if the loop ran out of free names.
        return ::link(native(from).constData(), native(to).constData()) == 0 || (QFile::copy(from, to) && syncFile(to));
    };
    if (!keep(c.path, aside))
        return QString();
    const QString journal = c.path + QStringLiteral("-journal");
    // The journal is given the matching name, since it belongs to the database file beside it. If
    // it can not be kept, the first name is taken back too, so the caller never gets a database
    // parted from its journal.
    if (kindAt(journal) == Kind::File && !keep(journal, aside + QStringLiteral("-journal"))) {
        QFile::remove(aside);
        return QString();
    }
    // Syncs the folder after both names exist, because the new names are entries of the folder and
    // not part of the files' content.
    syncPath(folderOf(c.path), true);
    return aside;
}

// An empty station code is refused before the comparison, as two empty codes would otherwise count
// as the same station.
bool RestoresAppointments(const BackupEntry& entry, const BackupSources& sources)
{
    // The appointments are a station's own: only this station's backup brings them back.
    return entry.manifest.file(QStringLiteral("appointments")) && !sources.appointments.isEmpty()
           && !entry.manifest.stationCode.isEmpty() && entry.manifest.stationCode == sources.stationCode;
}

QStringList FolderProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources)
{
    QStringList named;
    QStringList seen;
    // A program announced in both watched folders is named once: `seen` holds the announcement's
    // `file`, and the order in which programs were found is kept.
    for (const auto& [folder, programs] : watchedFolders(entry, sources))
        for (const RunningProgram& p : RunningPrograms(folder, programs))
            if (!seen.contains(p.file)) {
                seen << p.file;
                named << p.describe();
            }
    return named;
}

QString InTheWayText(const QStringList& programs)
{
    return QStringLiteral("Η επαναφορά δεν είναι δυνατή όσο τα αρχεία είναι ανοιχτά σε άλλα προγράμματα: %1.\n"
                          "Κλείστε τα και δοκιμάστε ξανά.")
        .arg(programs.join(QStringLiteral(", ")));
}

// Locks are taken one folder after another. If a later one fails, those already in `locks` stay
// held until the caller lets the vector go, so a refusal here does not by itself release them.
QString LockRestoredFolders(const BackupEntry& entry, const BackupSources& sources, std::vector<std::unique_ptr<RestoreLock>>& locks)
{
    const QString who = GateHolderText(GateWork::Restore, sources.station);
    const auto folders = watchedFolders(entry, sources);
    for (const auto& folder : folders) {
        // A backup reading the files is waited for; whoever waits at a terminal is told.
        bool told = false;
        // `told` is new for each folder and std::exchange sets it as it is read, so the message
        // appears at most once for a folder however often the wait calls back.
        auto lock = std::make_unique<RestoreLock>(folder.first, who, LockWaitMs, [&] {
            if (!std::exchange(told, true))
                WriteToTerminal(QStringLiteral("Η επαναφορά περιμένει να ολοκληρωθεί ένα αντίγραφο ασφαλείας που παίρνεται "
                                               "αυτή τη στιγμή από τον κατάλογο \"%1\".\n")
                                    .arg(QDir::toNativeSeparators(folder.first)));
            return true;
        });
        // Two different failures: without an error text somebody else holds the folder and is
        // described, while an error text means the lock itself could not be had.
        if (!lock->held())
            return lock->error().isEmpty()
                       ? QStringLiteral("Στον κατάλογο \"%1\" γίνεται αυτή τη στιγμή %2, και η επαναφορά δεν έγινε.")
                             .arg(QDir::toNativeSeparators(folder.first), DescribeGateHolder(lock->holder()))
                       : lock->error() + QStringLiteral(" Η επαναφορά δεν έγινε.");
        locks.push_back(std::move(lock));
    }
    // Done in a second loop, so that no announcement is cleared until every folder's lock is held.
    for (const auto& folder : folders)
        RemoveEndedPresences(folder.first);
    return QString();
}

// A missing file returns true with `sound` false and `aside` empty: there is nothing to back up
// and nothing to lose. Only a file that is there, damaged, and could not be kept aside returns
// false.
bool KeepAppointmentsBefore(const BackupEntry& entry, const BackupSources& sources, bool& sound, QString& aside)
{
    const CurrentFile c = ExamineCurrent(sources.appointments, DbFile::Appointments, DatabaseCheck::Tables);
    sound = c.fault.isEmpty();
    if (sound || c.missing)
        return true;
    aside = KeepAside(c, QStringLiteral("damaged"), entry.manifest.time);
    return !aside.isEmpty();
}

// "a.jpg" with a backup of 5 March 2024, 14:15:00 gives "a.jpg.from-backup-2024-03-05_141500". The
// name depends on nothing else, so finishing the same restore again arrives at the same file.
QString BackupVersionBeside(const QString& path, const QDateTime& backupTime)
{
    return path + QStringLiteral(".from-backup-") + backupTime.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

QString PutBackAppointments(const BackupEntry& entry, const BackupSources& sources, qint64 count,
                            const std::function<void(RestoreStep)>& step, const FileBefore* before, QString* aside)
{
    // The copy is prepared in the same folder as the station's file, so that the rename below
    // stays within one folder and replaces the file in one step.
    const QString temp = sources.appointments + QStringLiteral(".restoring");
    if (before && !StandsAsBefore(*before, sources.appointments)) {
        // Saved since the restore was cut short: the station's stays, the backup's goes beside it.
        QFile::remove(temp);
        const QString beside = BackupVersionBeside(sources.appointments, entry.manifest.time);
        if (aside && ExtractBackupFile(entry, QStringLiteral("appointments"), beside, sources.appointments))
            *aside = beside;
        // Empty both here and on a failed write; a caller that must tell them apart looks at
        // `aside`, which is set only when the backup's version was written beside the station's.
        return QString();
    }
    const bool written = ExtractBackupFile(entry, QStringLiteral("appointments"), temp, sources.appointments);
    if (written && step)
        step(RestoreStep::AppointmentsWritten);
    // Until this rename succeeds the station's file is untouched, so a failed extraction or rename
    // only leaves the temporary copy to remove.
    if (written && ::rename(native(temp).constData(), native(sources.appointments).constData()) == 0)
        return QStringLiteral(", %1 ραντεβού").arg(count);
    QFile::remove(temp);
    return QString();
}

QString BackupGoneText(const BackupEntry& entry)
{
    // The manifest's time is compared as well as its presence, so another backup now standing at
    // the same path counts as this one gone.
    const std::optional<BackupManifest> now = backup::readManifest(entry.path);
    if (now && now->time == entry.manifest.time)
        return QString();
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν βρίσκεται πια στον κατάλογο \"%2\": διαγράφηκε ή μετακινήθηκε "
                          "όσο περίμενε η επαναφορά, και η επαναφορά δεν έγινε.")
        .arg(BackupTimeText(entry.manifest.time), QDir::toNativeSeparators(QFileInfo(entry.path).path()));
}

QString MarkRefused(const BackupEntry& entry, const QString& fault)
{
    // The list is read anew from the folder that holds the backup, so the marking sees its
    // neighbours as they are now. An empty return means nothing was mended, and CheckForRestore
    // then gives the ordinary refusal.
    if (!backup::MarkRefusedBackup(entry, fault, ListBackups(QFileInfo(entry.path).path())).mended(entry))
        return QString();
    // Refused all the same: what was checked is not what is there now, and the administrator chooses
    // again knowing it, rather than an older backup that loses the days between.
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν πέρασε τον έλεγχο (%2), και δεν έγινε επαναφορά. Τα αλλοιωμένα "
                          "κομμάτια του γράφτηκαν όμως ξανά ακέραια από άλλο αντίγραφο ασφαλείας που τα είχε, και διαβάστηκε "
                          "ξανά ολόκληρο: μπορεί τώρα να επαναφερθεί. Ζητήστε ξανά την επαναφορά του.")
        .arg(BackupTimeText(entry.manifest.time), fault);
}

QString CheckForRestore(const BackupEntry& entry, std::optional<BackupCounts>& counts)
{
    if (const QString fault = CheckBackupDatabases(entry); !fault.isEmpty()) {
        // Refused by the whole check, it is marked at once with every backup that shares the decayed
        // file, as the restore window marks it: no list or "latest" offers it as sound again.
        if (const QString mended = MarkRefused(entry, fault); !mended.isEmpty())
            return mended;
        return QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν πέρασε τον έλεγχο (%2) και δεν επαναφέρθηκε.")
            .arg(BackupTimeText(entry.manifest.time), fault);
    }
    // Counted only after the check has passed. An empty return therefore guarantees that `counts`
    // holds a value, which callers may rely on.
    counts = CountBackup(entry);
    if (!counts)
        return QStringLiteral("Τα αρχεία του αντιγράφου ασφαλείας της %1 δεν διαβάζονται, και η επαναφορά δεν έγινε.")
            .arg(BackupTimeText(entry.manifest.time));
    return QString();
}

QString LockAndCheckForRestore(const BackupEntry& entry, const BackupSources& sources,
                               std::vector<std::unique_ptr<RestoreLock>>& locks,
                               const std::function<QStringList()>& inTheWay, std::optional<BackupCounts>& counts,
                               const std::function<void(RestoreStep)>& step)
{
    if (QString refused = LockRestoredFolders(entry, sources, locks); !refused.isEmpty())
        return refused;
    // Called without testing it first, unlike in PutBackAppointments and RestorePhotos: an empty
    // std::function here would throw, so the caller must pass a callable one.
    step(RestoreStep::Locked);
    if (const QStringList others = inTheWay(); !others.isEmpty())
        return InTheWayText(others);
    if (QString refused = CheckForRestore(entry, counts); !refused.isEmpty())
        return refused;
    step(RestoreStep::Checked);
    return {};
}

std::vector<FileBefore> PhotosBefore(Database& restored, const QString& photosFolder)
{
    std::vector<FileBefore> photos;
    if (photosFolder.isEmpty())
        return photos;
    const QString folder = photosFolder.endsWith(QLatin1Char('/')) ? photosFolder : photosFolder + QLatin1Char('/');
    // DISTINCT gives a photo named by several rows one entry, so it is put back and counted once.
    auto rs = restored.OpenRecordset(QStringLiteral("SELECT DISTINCT img_name FROM est_images WHERE img_name IS NOT NULL"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString name = rs->Fields(0).toString();
        const QString path = FileInFolder(folder, name);
        // A name for which FileInFolder gives no path is still listed, as missing, so that it is
        // not silently left out of the restore's account.
        photos.push_back(path.isEmpty() ? FileBefore{name} : FileBeforeAt(path, name));
    }
    return photos;
}

PhotosBack RestorePhotos(const BackupEntry& entry, const std::vector<FileBefore>& photos, const QString& photosFolder,
                         const QString& identity, const std::function<void(RestoreStep)>& step)
{
    PhotosBack back;
    if (photosFolder.isEmpty())
        return back;
    // The folder the photos come back to is the restored office's from now on.
    const auto marked = qScopeGuard([&photosFolder, &identity, &back] {
        // Runs at each return below, including the one for an office without photos. That return
        // comes before the folder has been readied, which is why its existence is tested here; a
        // folder fault leaves the folder unmarked.
        if (back.folderFault.isEmpty() && QFileInfo(photosFolder).isDir())
            WritePhotosMark(photosFolder, identity);
    });
    if (photos.empty())
        return back;
    // Never made where a share should be: a folder missing here is told, and the photos wait for it.
    if (back.folderFault = ReadyPhotosFolder(photosFolder); !back.folderFault.isEmpty())
        return back;
    const QString folder = photosFolder.endsWith(QLatin1Char('/')) ? photosFolder : photosFolder + QLatin1Char('/');
    for (const FileBefore& photo : photos) {
        const QString path = FileInFolder(folder, photo.name);
        // Not as the restore found it: put back before the cut, or saved anew since, which is kept.
        QString as;
        // `as` left empty means the photo goes back under its own name. If "a.jpg" was recorded as
        // missing and now holds the backup's bytes, an earlier run put it back, and writing it
        // again is harmless; if it holds other bytes, the backup's goes to a ".from-backup-" name
        // beside it.
        if (!path.isEmpty() && !StandsAsBefore(photo, path) && !HoldsBackupPhoto(entry, photo.name, path))
            as = QFileInfo(BackupVersionBeside(path, entry.manifest.time)).fileName();
        QString why;
        // The pointer is handed over only while `unshared` is empty, so the first reason is kept
        // and later photos do not overwrite it or repeat it.
        switch (RestoreBackupPhoto(entry, photo.name, photosFolder, &why, as, back.unshared.isEmpty() ? &back.unshared : nullptr)) {
        case PhotoBack::Restored:
            if (as.isEmpty())
                ++back.restored;
            else
                back.keptAside << as;
            if (step)
                step(RestoreStep::PhotoRestored);
            break;
        // Missing and damaged photos are counted but do not make failed() true; of the four
        // outcomes only Unwritten does.
        case PhotoBack::Missing:
            ++back.missing;
            break;
        case PhotoBack::Damaged:
            back.damaged << photo.name;
            break;
        case PhotoBack::Unwritten:
            back.unwritten << QStringLiteral("\"%1\" (%2)").arg(as.isEmpty() ? photo.name : as, why);
            break;
        }
    }
    return back;
}

QString PhotosBackText(const PhotosBack& back)
{
    // Each sentence added below opens with a space, because the whole is appended to the restore's
    // result; with nothing to tell the text stays empty.
    QString text = MissingPhotosText(back.missing, back.damaged);
    if (back.keptAside.size() == 1)
        text += QStringLiteral(" Μια φωτογραφία που άλλαξε στο γραφείο μετά τη διακοπή της επαναφοράς κρατήθηκε όπως είναι· "
                               "του αντιγράφου φυλάχτηκε δίπλα της ως \"%1\".")
                    .arg(back.keptAside.front());
    else if (!back.keptAside.isEmpty())
        text += QStringLiteral(" %1 φωτογραφίες που άλλαξαν στο γραφείο μετά τη διακοπή της επαναφοράς κρατήθηκαν όπως είναι· "
                               "του αντιγράφου φυλάχτηκαν δίπλα τους: \"%2\".")
                    .arg(back.keptAside.size())
                    .arg(back.keptAside.join(QStringLiteral("\", \"")));
    if (!back.unwritten.isEmpty())
        text += QStringLiteral(" Δεν γράφτηκαν στον φάκελο των φωτογραφιών: %1. Διορθώστε το και εκτελέστε ξανά την εντολή "
                               "ή ξεκινήστε ξανά το πρόγραμμα, για να γραφτούν.")
                    .arg(back.unwritten.join(QStringLiteral(", ")));
    if (!back.folderFault.isEmpty())
        text += QStringLiteral(" Οι φωτογραφίες δεν επαναφέρθηκαν: ") + back.folderFault;
    if (!back.unshared.isEmpty())
        text += u' ' + back.unshared;
    return text;
}

QString ShareAsReplaced(int fd, const QString& replaced)
{
    struct stat was;
    mode_t mode = 0;
    if (::stat(native(replaced).constData(), &was) == 0 && S_ISREG(was.st_mode)) {
        // The execute bits are dropped: a file of mode 0754 gives 0644.
        mode = was.st_mode & 0666;
    } else if (::stat(native(QFileInfo(replaced).absolutePath()).constData(), &was) == 0) {
        // A folder lends its group and mode but nothing for others: 0775 gives 0660 and 0750 gives
        // 0640. The owner is set to the current account, so an administrator's restore does not
        // hand the file to the folder's owner.
        mode = was.st_mode & 0660;
        was.st_uid = ::geteuid();
    } else {
        return QString();   // the file stays this account's alone
    }
    // Only an administrator's account may give the file to another account; any account may give it
    // to a group it belongs to, or keep the group a setgid folder gave it.
    if (::geteuid() != 0 || ::fchown(fd, was.st_uid, was.st_gid) != 0) {
        // The owner is left alone (uid -1) and the group tried by itself, for an ordinary account
        // or after the full change failed. If this fails too, the file still has the wrong group,
        // so the group and other bits are cut off: 0640 becomes 0600.
        if (::fchown(fd, uid_t(-1), was.st_gid) != 0) {
            ::fchmod(fd, mode & 0600);
            // A group id without an entry in the system gives null, and the number is shown in
            // place of the name.
            const group* named = ::getgrgid(was.st_gid);
            const QString groupName = named ? QString::fromLocal8Bit(named->gr_name) : QString::number(was.st_gid);
            return QStringLiteral("Το αρχείο \"%1\" δεν δόθηκε στην ομάδα \"%2\" των αρχείων του γραφείου, γιατί ο λογαριασμός "
                                  "\"%3\" δεν ανήκει σε αυτήν: οι άλλοι λογαριασμοί του γραφείου δεν μπορούν να το ανοίξουν. "
                                  "Ζητήστε από τον διαχειριστή του υπολογιστή να το δώσει στην ομάδα \"%2\" (chgrp %2 \"%1\"), ή να "
                                  "βάλει τον λογαριασμό στην ομάδα.")
                .arg(QDir::toNativeSeparators(replaced), groupName, ThisUser());
        }
    }
    ::fchmod(fd, mode);
    return QString();
}

bool ExtractBackupFile(const BackupEntry& entry, const QString& role, const QString& to, const QString& replaces, QStringList* told)
{
    // Clears a copy left by a cut run, which O_EXCL below would refuse. It happens even when the
    // backup lacks the role, so `to` must be a spare name and never the file being replaced.
    QFile::remove(to);
    const BackupFile* f = entry.manifest.file(role);
    if (!f)
        return false;
    // Created for this account alone, and opened to others only by ShareAsReplaced, once the group
    // is right. O_EXCL and O_NOFOLLOW make the open fail if something, a link included, has taken
    // the name since the removal.
    const int fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (!replaces.isEmpty()) {
        // A group that could not be given does not fail the extraction: the content is still
        // written, and the reason reaches the caller only through `told`.
        if (const QString unshared = ShareAsReplaced(fd, replaces); !unshared.isEmpty() && told)
            *told << unshared;
    }
    const QString fault = readBackupFile(entry.path, *f, fd);
    // Closed on its own line so that the descriptor is released even when the reading failed; a
    // failed close counts as a failed write.
    const bool closed = ::close(fd) == 0;
    if (fault.isEmpty() && closed && syncFile(to))
        return true;
    std::fprintf(stderr, "backup file not written back: %s\n", qPrintable(fault));
    QFile::remove(to);
    return false;
}

QString RestoredShort(Database& main, const BackupCounts& backup, BackupCounts& restored)
{
    const auto count = [&main](const QString& table) {
        return main.Scalar(QStringLiteral("SELECT count(*) FROM ") + main.Dialect().OwnRows(main.Qualified(table))).toLongLong();
    };
    // Starts as a copy of the backup's counts, so the fields not read back here keep the backup's
    // figures, and only the three tables below are compared.
    restored = backup;
    restored.estates = count(QStringLiteral("estates"));
    restored.requests = count(QStringLiteral("requests"));
    restored.clients = count(QStringLiteral("clients"));
    const struct
    {
        const char* table;
        qint64 wanted, found;
    } read[] = {{"estates", backup.estates, restored.estates},
                {"requests", backup.requests, restored.requests},
                {"clients", backup.clients, restored.clients}};
    // Stops at the first table that differs. With 120 estates in the backup and 118 found, the
    // text names "estates" with 118 instead of 120, and the other tables go unmentioned.
    for (const auto& r : read)
        if (r.found != r.wanted)
            return QStringLiteral("ο πίνακας \"%1\" έχει μετά την επαναφορά %2 αντί για %3")
                .arg(QLatin1String(r.table), Counted(r.found, QStringLiteral("εγγραφή"), QStringLiteral("εγγραφές")))
                .arg(r.wanted);
    return QString();
}

QString CountedRecords(const BackupCounts& counts)
{
    return Counted(counts.estates, QStringLiteral("ακίνητο"), QStringLiteral("ακίνητα")) + QStringLiteral(", ")
        + Counted(counts.requests, QStringLiteral("ζήτηση"), QStringLiteral("ζητήσεις")) + QStringLiteral(", ")
        + Counted(counts.clients, QStringLiteral("πελάτης"), QStringLiteral("πελάτες"));
}

QString MissingPhotosText(qint64 missing, const QStringList& damaged)
{
    QString text;
    if (missing > 0)
        text = missing == 1 ? QStringLiteral(" 1 φωτογραφία που ονομάζουν τα αρχεία δεν υπήρχε στο αντίγραφο.")
                            : QStringLiteral(" %1 φωτογραφίες που ονομάζουν τα αρχεία δεν υπήρχαν στο αντίγραφο.").arg(missing);
    // The join puts quotes and commas between the names and the outer pattern adds the first and
    // last quote: a.jpg and b.jpg become "a.jpg", "b.jpg".
    if (!damaged.isEmpty())
        text += (damaged.size() == 1 ? QStringLiteral(" Η φωτογραφία %1 ήταν αλλοιωμένη στο αντίγραφο και δεν επαναφέρθηκε.")
                                     : QStringLiteral(" Οι φωτογραφίες %1 ήταν αλλοιωμένες στο αντίγραφο και δεν επαναφέρθηκαν."))
                    .arg(QStringLiteral("\"%1\"").arg(damaged.join(QStringLiteral("\", \""))));
    return text;
}
