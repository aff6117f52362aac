#pragma once
// The keeping rules: which backups stay, counted only among backups that passed their check when
// they were taken and still hold every file it wrote, dated by their verified manifest and never
// from the future. A backup that does not count is never removed by the rules either: it is told.

#include "backup/BackupManifest.h"

#include <QStringList>
#include <functional>

// How many backups the keeping rules keep beyond every backup of the last day.
struct KeepRules
{
    int days = 14;     // the newest of each day
    int weeks = 8;     // the newest of each week
    int months = 12;   // the newest of each month
};

// The backups the rules let go at `now`, of `entries` (newest first): only of those `counts`
// accepts, never the newest of them, never the one at `keepPath`.
std::vector<BackupEntry> BackupsToRemove(const std::vector<BackupEntry>& entries, const QDateTime& now, const KeepRules& rules,
                                         const std::function<bool(const BackupEntry&)>& counts, const QString& keepPath = {});

// What a pruning found that the user should know: backups kept because they do not count.
struct PruneReport
{
    bool done = false;    // false: another station held the folder's lock, or it was unusable
    int removed = 0;
    QStringList damaged;  // names and why, in Greek
    QStringList mended;   // found decayed and written anew from a sound copy: whole again, by name
    QStringList future;   // dated after now
    QStringList foreign;  // named for another time than their manifest's
    QStringList others;   // of another office (OfOffice)
    QStringList newOffices;   // the other offices not told before in this folder, as the note names them
    // Greek, for the user; empty when there is nothing to tell.
    QString Text() const;
};

// Removes what the rules let go, under the folder's lock, among the backups of `office` (as its
// newest backup read it, OfOffice), the shared photo copies that this program made and no manifest
// names any more, and the files restores kept aside in the office's folders, each restore's as a
// backup of its time among themselves. Before a backup makes another go, its stored databases are
// read again: one found decayed is marked and counts no more, unless its decayed pieces are written
// anew from another sound copy of theirs in the same run (then it is whole, unmarked, and counts). Reads no other backup's files.
PruneReport PruneBackups(const QString& backupFolder, const QDateTime& now, const KeepRules& rules, const BackupOffice& office);

// The files one restore kept aside beside the ones it replaced ("….kept-before-restore-…", and
// "….damaged-before-restore-…" for a damaged one), with their journals.
struct KeptAside
{
    // When they were kept: their name gives the time of the backup restored over them, so the
    // time their link was made (a file's change of status) is taken where it is later.
    QDateTime time;
    QStringList files;
    bool damaged = false;   // one of them was damaged
    qint64 size = 0;
};
// Those in `folders`, newest first. Only regular files named as a restore names them.
std::vector<KeptAside> FilesKeptAside(const QStringList& folders);

namespace backup {
// What a run cut short or a removal half done left; only ever called under the lock. Only folders
// that carry the program's mark are removed.
void removeLeftovers(const QString& backupFolder);
// The file a backup's folder holds while it is written, so that a cut run's folder is known as the
// program's own.
extern const QString PartialMark;
}
