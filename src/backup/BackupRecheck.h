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
    QStringList decayed;    // backups whose databases were found decayed now, each named with why, in Greek
    QStringList mendedBackups;   // backups whose databases were found decayed now and written anew from a sound copy
    QStringList photos;     // photos found decayed with no sound file to write them anew from, with how many backups hold them
    QStringList mended;     // photos found decayed and written anew, with how many backups hold them
    // Greek, for the user; empty when nothing was found.
    QString Text() const;
};

// Whether the folder's backups were last re-checked whole more than a day before `now` (or never,
// or at a time after it).
bool RecheckDue(const QString& backupFolder, const QDateTime& now);

// Reads every backup of the folder once more (each stored file once, however many backups share
// it), those marked before too, marks those whose databases are no longer the bytes written (each
// decayed piece of them written anew from another stored piece of the same bytes, where one is sound,
// then the backup read again and its mark taken away once whole; a marked one read whole loses its
// mark at once), tells only the marks it made and the photos not told before in the folder, and,
// when it read them all, notes
// `now` as the time of the last re-check. A photo found decayed is written anew from a file that
// still hashes as the manifest says (the office's photo of its name in `photosFolder`, or another
// stored copy), for every backup that shares it; one without such a file is marked in each of them,
// apart from the databases. `stop` is asked between files: when it says so the re-check ends at
// once, its finds so far marked. Does nothing while another station re-checks.
RecheckReport RecheckBackups(const QString& backupFolder, const QDateTime& now, const std::function<bool()>& stop = {},
                             const QString& photosFolder = {});

// Whether a backup of the folder is still marked decayed, in its databases or in a photo: decay
// that no run could write anew, whichever found it (a re-check, a pruning, a restore's check, or a
// run ended before it could tell).
bool DecayRemains(const QString& backupFolder);

// Says to stop once a station starts a backup in the folder (the backups' lock is taken anew), read
// without taking that lock, so that no backup is ever kept waiting by a re-check.
std::function<bool()> StopWhenABackupStarts(const QString& backupFolder);

// The calling thread's share of the disk and the processors: only what nothing else wants.
void LowestPriorityForThisThread();
// For tests: the re-check's thread keeps the priority it has, so that the other work of a loaded
// machine does not hold a test's re-check back for many times its length.
void SetRecheckPriorityKept(bool kept);
