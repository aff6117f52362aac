#pragma once
// Backups of the office: the main, user and appointment databases and the photo folder, copied
// into one dated folder of the backup folder, checked, and only then given their final name. No
// window and no message here: the schedule, the command line and the restore window call it and
// tell the user what it returns. Safe to run off the user-interface thread: it opens connections
// of its own and reads no global state but what BackupSources carries.

#include "backup/BackupCheck.h"
#include "backup/BackupKeeping.h"
#include "backup/BackupLock.h"
#include "backup/BackupManifest.h"
#include "backup/BackupSources.h"
#include "core/Databases.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

struct BackupResult
{
    bool ok = false;
    bool skipped = false;       // another station holds the lock: nothing was done, nothing is wrong
    bool liveDamaged = false;   // the office's own file is damaged: the way out is a restore
    QString path;               // the new backup's folder
    BackupOffice office;        // the office as the new backup read it
    QString error;              // Greek, for the user
    // Earlier backups found decayed while this one was taken, each named in a Greek sentence; they
    // are marked and never shared again.
    QStringList decayed;
    // Greek: what others added to the server's office that the backup does not hold, as it is not
    // the program's; empty for none.
    QString leftOut;
};

// Takes one backup into `backupFolder` (made when missing, as open as the databases). Both main
// files are read in one read transaction, so a change of another station is in both or in
// neither. The earlier backups are never touched; a backup that fails leaves nothing behind.
// Without `wait`, returns skipped when another station is taking one; with it, waits for that
// station to finish.
BackupResult TakeBackup(const BackupSources& sources, const QString& backupFolder, const BackupOptions& options,
                        bool wait = false);

// The folders where a restore keeps the files it replaces aside: the database folder (not on a
// server) and the appointments'.
QStringList KeptAsideFolders(const BackupSources& sources);

// Restores photo `name` of the backup into `photosFolder` (under the file name `as`, when given)
// unless the file there hashes as the backup wrote it (its size and time prove nothing): Missing when
// the backup lacks it, Damaged when its stored bytes are no longer the ones the backup wrote (the
// office's file then stays as it was), Unwritten when it could not be written there (`why`, in Greek).
// The photo written takes the owner, group and mode of the file it replaces, as a restored database
// file does (ShareAsReplaced); `unshared` gets why, when the group could not be given.
enum class PhotoBack { Restored, Missing, Damaged, Unwritten };
PhotoBack RestoreBackupPhoto(const BackupEntry& entry, const QString& name, const QString& photosFolder, QString* why = nullptr,
                             const QString& as = {}, QString* unshared = nullptr);
// Whether the file at `path` holds photo `name` as the backup wrote it, its bytes hashed.
bool HoldsBackupPhoto(const BackupEntry& entry, const QString& name, const QString& path);
