#pragma once
// Backups of an office whose databases are on an office server: the server's two schemas read in
// one read-only repeatable-read transaction into two database files of the program, which the
// backup then copies and checks as it copies a folder's files, so that every backup restores into
// either engine; and a backup put back into the server's schemas.

#include "backup/RestoreSteps.h"
#include "core/OfficeCopy.h"

namespace backup {

// RestoreBackup for an office whose databases are on a server: the server's current rows kept as
// one more backup, then replaced, in one transaction, by the rows of the backup's files, their
// tallies compared. Refused while any other program has the server's office open, and when it
// would take anything from others (ServerRestoreLosses) whose key is not in `othersAccepted`.
RestoreResult RestoreIntoServer(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                                const QDateTime& now, const std::function<void(RestoreStep)>& onStep,
                                const QStringList& othersAccepted);

// What a restore of `entry` into the server's office would take from others, counted as the
// server stands (OthersLostBy, for both databases); none for a folder's office, and none when the
// backup or the server can not be read now (the restore reads them again, and refuses what it
// finds unasked).
std::vector<OthersLoss> ServerRestoreLosses(const BackupEntry& entry, const BackupSources& sources);
// The question before such a restore, in Greek, naming each and saying that the backup of what
// is there will not hold them; empty for none. Its answer is «Όχι» unless the administrator says
// otherwise.
QString OthersLossQuestion(const std::vector<OthersLoss>& losses, const QString& address);
// The keys of the losses, as the restore is told which were accepted.
QStringList LossKeys(const std::vector<OthersLoss>& losses);

// The programs that have the server's office open, named as ProgramsInTheWay names them.
QStringList ServerProgramsInTheWay(const QString& address);

} // namespace backup
