#pragma once
// The steps every restore takes, whichever engine it restores into: the locks of the folders whose
// files it replaces, the programs in its way, the backup checked and counted, the current files
// looked at and kept aside, the appointments and the photos brought back, a backup's file written
// out, and the words its result is told in.

#include "backup/Backup.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeCopy.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Database;
class RestoreLock;

// The points a restore passes, in order; tests start a program, or end the restore, at each.
// Into a server, CopiesWritten is passed with the rows written and journalled, not yet committed.
// AppointmentsWritten: the backup's appointments written beside the station's file, not yet in its
// place; PhotoRestored: after each photo brought back.
enum class RestoreStep {
    Locked,
    Checked,
    CurrentKept,
    CopiesWritten,
    Swapped,
    AppointmentsWritten,
    AppointmentsRestored,
    PhotoRestored,
    PhotosRestored,
    Count
};

struct RestoreResult
{
    bool ok = false;
    QString text;   // Greek: what was restored, or why nothing was
    // Restored, but what it owed was not all written (photos): told in `text`, finished by the next
    // program of the office, and the command exits as failed.
    bool unfinished = false;
    // Refused under the gate because it would take from others more than was agreed (what nobody
    // was asked about, or more rows than the question counted): what to ask again, counted as it
    // stands now. Agreed to, the restore may be run again with their keys.
    std::vector<OthersLoss> othersToAsk;
};

// A file as a restore found it before it put the backup's in its place: one written since (a save
// after the restore was cut short) no longer stands so, and is kept. Known by its size, time and
// inode, never by its folder's path, which another station reaches by another.
struct FileBefore
{
    QString name;   // a photo's; empty for the appointments
    bool missing = true;
    qint64 size = 0;
    qint64 changed = 0;   // its time, in nanoseconds
    quint64 inode = 0;
};
FileBefore FileBeforeAt(const QString& path, const QString& name = {});
bool StandsAsBefore(const FileBefore& before, const QString& path);

// What a restore still owes once it began to replace the office (a folder's swap, a server's
// commit), kept so that whichever program of the office comes next finishes it (FinishCutRestore):
// written before, taken away once the photos are back. It names the office and the backup, never a
// station's folder: the photos go back into the finishing program's own photos folder of the office.
struct RestoreJournal
{
    QString backup;          // the backup's folder
    QDateTime time;          // its manifest's time, so that another backup of that name is not taken for it
    QString stagedMain;      // a folder's: the file name of the swap's copy of the main file in the office's folder
    QString server;          // a server's: its address
    QString transaction;     // a server's: the transaction that writes the rows, until it is known committed
    QString stationCode;     // the station that ran it, whose appointments it brings back
    QString appointments;    // that station's file, empty when none are brought back or they are back
    bool photosDone = false;
    QString identity;        // the office's identity as the restore leaves it
    QString office;          // and its name, which a journal of another office is told by
    FileBefore appointmentsBefore;
    std::vector<FileBefore> photos;   // each the restored rows name, as the office's file stood
};
// Where the journal of a restore into the office of `sources` is kept: a folder's beside the
// office's files, a server's in the station's data folder beside the appointments it brings back
// (the server keeps no file); each is read there by the same finishing step.
QString RestoreJournalFolder(const BackupSources& sources);
QString RestoreJournalPath(const QString& folder);
bool WriteRestoreJournal(const QString& folder, const RestoreJournal& journal);
// Nothing when there is no journal; a journal that is no plain file of ours is told apart (`foreign`).
std::optional<RestoreJournal> ReadRestoreJournal(const QString& folder, bool& foreign);
// The refusal of a restore whose journal could not be written in `folder`, in Greek.
QString JournalUnwrittenText(const QString& folder);

// The estates, requests and clients the restored office holds, read back from it (a table's own
// rows), into `restored`; empty when they are the backup's, else which differs, in Greek.
QString RestoredShort(Database& main, const BackupCounts& backup, BackupCounts& restored);

// Whether a restore of `entry` brings back the appointments: only this station's own backup does,
// told by its station code (two accounts of one computer share a host name).
bool RestoresAppointments(const BackupEntry& entry, const BackupSources& sources);

// The programs in a restore's way (ProgramsInTheWay) that announced themselves in a folder (on a
// server's office: the appointments').
QStringList FolderProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources);
// The refusal that names them.
QString InTheWayText(const QStringList& programs);

// The estates, requests and clients a backup holds, each count agreeing with its noun
// ("1 ακίνητο, 4 ζητήσεις, 2 πελάτες").
QString CountedRecords(const BackupCounts& counts);
// The restore's sentence on the photos its files name and the backup lacked, and those whose stored
// bytes were found decayed, by name; empty for none.
QString MissingPhotosText(qint64 missing, const QStringList& damaged = {});

// The restore locks of the folders whose files a restore of `entry` replaces (a server's office:
// the appointments' folder alone), held in `locks` until the restore returns, and the
// announcements of programs that ended there cleared. Empty when all were taken, else why not.
QString LockRestoredFolders(const BackupEntry& entry, const BackupSources& sources, std::vector<std::unique_ptr<RestoreLock>>& locks);
// The station's appointments before a restore replaces them: `sound` when the file may go into the
// backup of what was there; a damaged one is kept aside untouched beside itself, named in `aside`.
// False when it could not be kept.
bool KeepAppointmentsBefore(const BackupEntry& entry, const BackupSources& sources, bool& sound, QString& aside);
// The backup's appointments put in place of the station's file: the restore's words for them
// (", 3 ραντεβού"), or empty when they could not be written and the file stayed as it was. Where
// the station's file no longer stands as `before` found it (saved since), it is kept, and the
// backup's written beside it, named in `aside` (empty when that could not be written either).
QString PutBackAppointments(const BackupEntry& entry, const BackupSources& sources, qint64 count,
                            const std::function<void(RestoreStep)>& step = {}, const FileBefore* before = nullptr,
                            QString* aside = nullptr);
// The name beside `path` that a backup's version of a file changed since a cut restore is kept under.
QString BackupVersionBeside(const QString& path, const QDateTime& backupTime);

// Empty while the backup is still in its folder as its manifest named it; else that it went (the
// keeping rules of another station removed it while the restore waited for its administrator), in
// Greek, so that the refusal is not told as a wrong password.
QString BackupGoneText(const BackupEntry& entry);

// A backup the whole check refused for `fault`, marked at once with every backup that shares its
// decayed file (MarkRefusedBackup): where that marking wrote its decayed pieces anew and it reads
// whole again, what to tell instead of the refusal, in Greek; else empty.
QString MarkRefused(const BackupEntry& entry, const QString& fault);

// The backup checked whole and what it holds counted from its files: empty when it may be
// restored, else why not, in Greek.
QString CheckForRestore(const BackupEntry& entry, std::optional<BackupCounts>& counts);

// The steps every restore takes before it touches a file, whichever engine it restores into: the
// restore locks (held in `locks` until the restore returns), no program in the way (`inTheWay`,
// asked under the locks), the backup checked and counted. Empty when the restore may go on, else
// why not, in Greek.
QString LockAndCheckForRestore(const BackupEntry& entry, const BackupSources& sources,
                               std::vector<std::unique_ptr<RestoreLock>>& locks,
                               const std::function<QStringList()>& inTheWay, std::optional<BackupCounts>& counts,
                               const std::function<void(RestoreStep)>& step);

// The photos the restored rows of `restored` name, each as the office's file in `photosFolder` stands
// now (FileBefore): what a restore puts back, and what it counts as missing from the backup.
std::vector<FileBefore> PhotosBefore(Database& restored, const QString& photosFolder);

// What putting the photos back came to.
struct PhotosBack
{
    int restored = 0;
    int missing = 0;          // named by the restored rows, not in the backup
    QStringList damaged;      // stored bytes found decayed
    QStringList unwritten;    // "name" (why)
    QStringList keptAside;    // changed since the cut: the office's kept, the backup's beside it under this name
    QString folderFault;      // the photos folder not there: nothing was put back
    QString unshared;         // the first photo that could not be given the office's group: why (ShareAsReplaced)
    // Not all that was owed is in place: the journal stays, and the command says it failed.
    bool failed() const { return !unwritten.isEmpty() || !folderFault.isEmpty(); }
};
// The photos of `photos` brought back from the backup into `photosFolder` (none when it is empty),
// which must already be there (the office's own is made beside its main file, never a share's): a
// photo whose file no longer stands as `photos` found it and is not the backup's is kept, the
// backup's written beside it. The folder is given the mark of the office `identity` names.
PhotosBack RestorePhotos(const BackupEntry& entry, const std::vector<FileBefore>& photos, const QString& photosFolder,
                         const QString& identity, const std::function<void(RestoreStep)>& step = {});
// The restore's sentences on what of the photos was not put back as the backup holds it; empty for none.
QString PhotosBackText(const PhotosBack& back);

// A backup's database file of `role` ("main", "user", "appointments") as a file of its own at
// `to`, flushed: every restore reads a backup's databases through here. False when the backup
// lacks it or it could not be written. A file that `replaces` one of the office takes that file's
// owner, group and mode (its folder's where none is left); `told` gets why, naming the group, when
// the group could not be given. Without it the file is this account's alone.
bool ExtractBackupFile(const BackupEntry& entry, const QString& role, const QString& to, const QString& replaces = {},
                       QStringList* told = nullptr);
// The file open at `fd` given the owner (by an administrator's account), group and mode of
// `replaced`, or its folder's group and mode, narrowed to read and write, where it is gone: who could
// open the office before a restore opens it after, whoever restores it. Never the backup's own
// copy's, which are those of whoever took it. Greek, naming the file and the group, when the group
// could not be given; the file is then this account's alone.
QString ShareAsReplaced(int fd, const QString& replaced);

// One current file the restore replaces, and what is wrong with it.
struct CurrentFile
{
    QString path;
    DbFile kind;
    bool missing = false;
    QString fault;   // empty: a sound file of the program
};
CurrentFile ExamineCurrent(const QString& path, DbFile kind, DatabaseCheck depth);
// A second name for the file and its journal, beside it: the file itself stays untouched until
// the swap renames the backup's copy over it. Returns the name given, or empty with nothing made.
QString KeepAside(const CurrentFile& c, const QString& label, const QDateTime& backupTime);
