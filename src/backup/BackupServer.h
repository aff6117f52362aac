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
// tallies and the records it says restored read back before the commit; a table of the program
// the server lost is made first, or the restore refused. Refused while any other program has the
// server's office open, when a key of others would refuse it (OthersStopText), and when it would
// take anything from others (ServerRestoreLosses) not agreed in `othersAccepted` (LossAgreed):
// then the result says what to ask again.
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
// Why such a restore can not be done at all (a key of others that would refuse the delete of rows
// it points at), naming each and what the administrator may do, in Greek; empty when it can.
// Asked before the question: no answer makes such a restore go.
QString OthersStopText(const std::vector<OthersLoss>& losses, const QString& address);
// The keys of the losses with what the question counted, as the restore is told which were accepted.
QStringList LossKeys(const std::vector<OthersLoss>& losses);
// Whether `loss` is among `agreed` (LossKeys), with no more rows or values than were agreed to.
bool LossAgreed(const OthersLoss& loss, const QStringList& agreed);

// The programs that have the server's office open, named as ProgramsInTheWay names them.
QStringList ServerProgramsInTheWay(const QString& address);

} // namespace backup
