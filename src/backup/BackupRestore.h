#pragma once
// Bringing a backup back: the current files kept as one more backup (or, when they are damaged,
// missing or not the program's, kept aside in their folder untouched and named as such), the
// chosen main and user files put in place by the swap that a crash can not cut in two, the
// appointments and the photos the restored files name copied back. The office-wide restore lock is
// held from before the check until after the swap, and the restore is refused while any other
// Orvalis or Brinomel has the files open.

#include "backup/Backup.h"
#include "backup/RestoreSteps.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The programs that have the files the restore of `entry` replaces open now, named by station,
// user and program: every other Orvalis of the database folder, and, when the restore brings the
// appointments back, every Orvalis and Brinomel of the appointments' folder.
QStringList ProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources);
// The databases of this program must be closed. Changes nothing when it refuses. Into a server's
// office, it refuses to take anything from others whose key (LossKeys of ServerRestoreLosses) is
// not in `othersAccepted`, or more of it than was agreed: the administrator was asked first, and
// is asked again for what the result's othersToAsk names.
RestoreResult RestoreBackup(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                            const QDateTime& now, const std::function<void(RestoreStep)>& onStep = {},
                            const QStringList& othersAccepted = {});

// Whether `name` is an administrator in the backup's own copy of the users and `password` is his there:
// where nobody can log in to the current files, the backup's administrator may restore it.
bool IsBackupAdministrator(const BackupEntry& entry, const QString& name, const QString& password);
// Empty when the backup is of this office (OfOffice); else the question naming both offices; for an
// office made anew, whether it is the office its earlier identity's backups are of. Its answer is
// "no" unless the user says otherwise.
QString OtherOfficeQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office);
// Empty unless the backup (`counts`, of its check) holds no estate, request or client while the office
// holds some; else the question naming both counts.
QString EmptyBackupQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office);
// Empty unless the backup was taken of the office while it lacked a part of the program; else the
// question naming what it lacks. Its answer is "no" unless the user says otherwise.
QString LackingBackupQuestion(const BackupEntry& entry);
// Empty unless the backup (`counts`, of its check) is of an earlier schema than the office's; else the
// question naming both versions. Its answer is "no" unless the user says otherwise.
QString OlderSchemaQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office);
// This office as its current main file and this station tell it. Where the main file does not tell
// the identity (damaged, emptied, gone), what survives does: the identity this station last read
// at the place (RememberedIdentities), else that of this station's newest backup among `entries`
// that holds records; an office whose file is whole but empty under an identity other than those
// is one made anew (`former`). Its name and counts are unknown when the file can not be read. The
// identity it reads is remembered.
BackupOffice CurrentOffice(const BackupSources& sources, const std::vector<BackupEntry>& entries = {});
// Empty when the office's folder holds its files; else the question whether the office is to live
// there from now on (a share not mounted leaves an empty folder, where a restore would make a second
// office nobody else sees). Its answer is "no" unless the user says otherwise.
QString NoOfficeHereQuestion(const BackupSources& sources);
// This office's newest backup that passes the quick check, is not dated after now and lacked nothing
// of the office (BackupManifest::lacks), one that holds
// no records only where the office holds none; where nothing of the office is known, the newest
// such backup of any office that names its office and holds records. None while the office's
// identity is in doubt.
const BackupEntry* NewestOfOffice(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office);
// Empty unless the office's identity is in doubt (BackupOffice::doubt); else why, with each office
// "latest" could take here named with its newest backup and its counts, and how to name one.
QString IdentityDoubtText(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office,
                          const QString& databaseFolder);
// The backups as the restore lists show them: this office's first (InRestoreOrder), then each other
// office's together.
std::vector<BackupEntry> InListOrder(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office);
// What the lists say of a backup's check: when its databases were last proven whole (ProvenText),
// restorable without its photos found decayed (named), or why not (`fault`, from QuickBackupFault or
// the counts).
QString CheckedText(const BackupEntry& entry, const QString& fault);
// What a restore's messages say of a backup: its time and the counts of its check.
QString DescribeBackup(const BackupEntry& entry, const BackupCounts& counts);
// A restore of a folder's office cut short once its swap had begun (a crash, a kill): what it still
// owed, brought to an end from its journal beside the office's files (the swap, the appointments by
// the station that ran it, the photos, counted), or, where its backup can no longer be read, what the
// office now holds and how to go on. Empty when no restore was cut short; else in Greek. Before the
// office's databases are opened: the start, "--backup" and "--restore" run it first.
// Nothing is acted on for a journal of another office (set aside, told once), and nothing written
// over what was saved since the cut (kept; the backup's version beside it, told). `failed`: what it
// owed was not all put in place (a photo not written, the appointments' file open), told in the text.
QString FinishCutRestore(const BackupSources& sources, bool* failed = nullptr);
// The next start tells what the restore brought back: the text waits in the data folder.
void NoteRestore(const QString& text);
// Shows the note once, if a restore left one.
void ReportRestore();
