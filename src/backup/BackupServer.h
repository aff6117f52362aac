#pragma once
// Backups of an office whose databases are on an office server: the server's two schemas read in
// one read-only repeatable-read transaction into two database files of the program, which the
// backup then copies and checks as it copies a folder's files, so that every backup restores into
// either engine; and a backup put back into the server's schemas.

#include "backup/BackupRestore.h"

namespace backup {

// The office's main and user schemas at `address`, as they stood at one moment, written into the
// new files `mainFile` and `userFile` and compared table by table with what was read. Raises
// Failure naming the server (or the backup folder, when a file could not be written).
void SnapshotServer(const QString& address, const QString& mainFile, const QString& userFile, const QString& backupFolder);

// RestoreBackup for an office whose databases are on a server: the server's current rows kept as
// one more backup, then replaced, in one transaction, by the rows of the backup's files, their
// tallies compared. Refused while any other program has the server's office open.
RestoreResult RestoreIntoServer(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                                const QDateTime& now, const std::function<void(RestoreStep)>& onStep);

// The programs that have the server's office open, named as ProgramsInTheWay names them.
QStringList ServerProgramsInTheWay(const QString& address);

} // namespace backup
