#pragma once
// The re-check of the stored backups, apart from taking them: every stored byte read again against
// the hashes its backup wrote, so that a copy decayed on the disk is found before a restore needs
// it. A decayed backup is marked (BackupStore.h): the keeping rules no longer count it, later
// backups share nothing with it, and the restore lists show it. Once a day for the backup folder,
// by one station at a time, on a thread of the lowest priority.

#include "backup/BackupManifest.h"

#include <QDateTime>
#include <QStringList>
#include <functional>

struct RecheckReport
{
    bool done = false;      // false: another station is re-checking, or it was stopped
    bool stopped = false;   // `stop` said so before the end
    int checked = 0;        // backups read whole
    QStringList decayed;    // backups found decayed now, each named with why, in Greek
    // Greek, for the user; empty when nothing was found.
    QString Text() const;
};

// Whether the folder's backups were last re-checked whole more than a day before `now` (or never,
// or at a time after it).
bool RecheckDue(const QString& backupFolder, const QDateTime& now);

// Reads every backup of the folder once more (each stored file once, however many backups share
// it), marks those whose bytes are no longer the ones written, and, when it read them all, notes
// `now` as the time of the last re-check. `stop` is asked between files: when it says so the
// re-check ends at once, its finds so far marked. Does nothing while another station re-checks.
RecheckReport RecheckBackups(const QString& backupFolder, const QDateTime& now, const std::function<bool()>& stop = {});

// Says to stop once a station starts a backup in the folder (the backups' lock is taken anew), read
// without taking that lock, so that no backup is ever kept waiting by a re-check.
std::function<bool()> StopWhenABackupStarts(const QString& backupFolder);

// The calling thread's share of the disk and the processors: only what nothing else wants.
void LowestPriorityForThisThread();
