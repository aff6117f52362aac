#pragma once
// Bringing a backup back: the current files kept as one more backup (or, when they are damaged,
// missing or not the program's, kept aside in their folder untouched and named as such), the
// chosen main and user files put in place by the swap that a crash can not cut in two, the
// appointments and the photos the restored files name copied back. The office-wide restore lock is
// held from before the check until after the swap, and the restore is refused while any other
// Orvalis or Brinomel has the files open.

#include "backup/Backup.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RestoreLock;

// The points a restore passes, in order; tests start a program at each.
enum class RestoreStep { Locked, Checked, CurrentKept, CopiesWritten, Swapped, AppointmentsRestored, PhotosRestored, Count };

struct RestoreResult
{
    bool ok = false;
    QString text;   // Greek: what was restored, or why nothing was
};

// Whether a restore of `entry` brings back the appointments: only this station's own backup does,
// told by its station code (two accounts of one computer share a host name).
bool RestoresAppointments(const BackupEntry& entry, const BackupSources& sources);

// The programs that have the files the restore of `entry` replaces open now, named by station,
// user and program: every other Orvalis of the database folder, and, when the restore brings the
// appointments back, every Orvalis and Brinomel of the appointments' folder.
QStringList ProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources);
// Those of them that announced themselves in a folder (on a server's office: the appointments').
QStringList FolderProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources);
// The refusal that names them.
QString InTheWayText(const QStringList& programs);

// The databases of this program must be closed. Changes nothing when it refuses. Into a server's
// office, it refuses to take anything from others whose key (LossKeys of ServerRestoreLosses) is
// not in `othersAccepted`: the administrator was asked first.
RestoreResult RestoreBackup(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                            const QDateTime& now, const std::function<void(RestoreStep)>& onStep = {},
                            const QStringList& othersAccepted = {});

// Whether `name` is an administrator in the backup's own copy of the users and `password` is his there:
// where nobody can log in to the current files, the backup's administrator may restore it.
bool IsBackupAdministrator(const BackupEntry& entry, const QString& name, const QString& password);
// Empty when the backup is of this office (OfOffice); else the question naming both offices.
QString OtherOfficeQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office);
// This office as its current main file and this station tell it; its identity and name are empty
// when the file can not be read.
BackupOffice CurrentOffice(const BackupSources& sources);
// Empty when the office's folder holds its files; else the question whether the office is to live
// there from now on (a share not mounted leaves an empty folder, where a restore would make a second
// office nobody else sees). Its answer is "no" unless the user says otherwise.
QString NoOfficeHereQuestion(const BackupSources& sources);
// This office's newest backup that passes the quick check and is not dated after now; where nothing
// of the office can be read (its files damaged or gone), the newest such backup of any office.
const BackupEntry* NewestOfOffice(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office);
// The backups as the restore lists show them: this office's first (InRestoreOrder), then each other
// office's together.
std::vector<BackupEntry> InListOrder(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office);
// What the lists say of a backup's check: sound, restorable without its photos found decayed (named),
// or why not (`fault`, from QuickBackupFault or the counts).
QString CheckedText(const BackupEntry& entry, const QString& fault);
// What a restore's messages say of a backup: its time and the counts of its check.
QString DescribeBackup(const BackupEntry& entry, const BackupCounts& counts);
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
// (", 3 ραντεβού"), or empty when they could not be written and the file stayed as it was.
QString PutBackAppointments(const BackupEntry& entry, const BackupSources& sources, qint64 count);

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

// The photos the restored rows of `restored` name, brought back from the backup into
// `photosFolder` (none when it is empty); counted as brought back or missing from the backup, and
// those found decayed named in `damaged` (counted as missing without it).
void RestorePhotosOf(const BackupEntry& entry, Database& restored, const QString& photosFolder, int& photos, int& missing,
                     QStringList* damaged = nullptr);

// A backup's database file of `role` ("main", "user", "appointments") as a file of its own at
// `to`, flushed: every restore reads a backup's databases through here. False when the backup
// lacks it or it could not be written.
bool ExtractBackupFile(const BackupEntry& entry, const QString& role, const QString& to);

// The next start tells what the restore brought back: the text waits in the data folder.
void NoteRestore(const QString& text);
// Shows the note once, if a restore left one.
void ReportRestore();
