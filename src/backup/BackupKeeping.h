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
    QStringList future;   // dated after now
    QStringList foreign;  // of another office, or named for another time than their manifest's
    // Greek, for the user; empty when there is nothing to tell.
    QString Text() const;
};

// Removes what the rules let go, under the folder's lock, among the backups of `office` (the
// office's name as its newest backup read it; backups of earlier versions name none and count as
// the office's own), and the shared photo copies that this program made and no manifest names
// any more. Reads no backup's files: what counts was checked when it was taken.
PruneReport PruneBackups(const QString& backupFolder, const QDateTime& now, const KeepRules& rules, const QString& office);

namespace backup {
// What a run cut short or a removal half done left; only ever called under the lock. Only folders
// that carry the program's mark are removed.
void removeLeftovers(const QString& backupFolder);
// The file a backup's folder holds while it is written, so that a cut run's folder is known as the
// program's own.
extern const QString PartialMark;
}
