#pragma once
// Mending what a re-check or the keeping rules found decayed: each decayed stored piece of a
// database written anew from any sound piece of the same bytes, and a marked backup that then reads
// whole unmarked. Shared by the daily re-check and the pruning, so that a backup marked by one is
// mended by either as soon as a sound copy is there.

#include "backup/BackupStore.h"
#include "backup/MendStep.h"

#include <QDateTime>
#include <QSet>
#include <map>
#include <vector>

namespace backup {

// The pieces at `decayed` written anew, each stored file once however many backups name it, from a
// sound piece of its kind (StoredPiece::key): first one of `sound` (read whole by the caller), then
// any piece that a manifest of `entries` says holds the same bytes, each proven once copied (a
// decayed one proves nothing and is passed over; what `seen` knows of a stored file is not read
// again). The places mended.
QSet<QString> mendPieces(const std::vector<StoredPiece>& decayed, const std::map<QString, QString>& sound,
                         const std::vector<BackupEntry>& entries, StoredSeen* seen = nullptr);

// Whether every decayed piece of the backup at `e` was mended and its databases now read whole; then
// its mark, whatever it says, goes.
bool unmarkIfWhole(const BackupEntry& e, const std::vector<StoredPiece>& decayed, const QSet<QString>& mended);

// What a mend cut short left in the backups' folders (its fresh copy and its link), removed: no
// backup names them.
void removeMendLeftovers(const std::vector<BackupEntry>& entries);

// When the backup's stored databases were last read whole against their hashes: when it was taken
// (its manifest is written only once its check passed), or since, by a re-check, the keeping rules'
// proof or a restore's check. Invalid when the manifest holds no hash to read them against.
QDateTime lastProvenWhole(const BackupEntry& e);
// Notes that the backup's databases were read whole at `when`.
void noteProvenWhole(const QString& backupPath, const QDateTime& when);

// What the lists say of a backup neither marked nor short of a file: when it was last proven whole,
// or that only its files and their sizes were ever looked at. Never that it is sound now: a byte may
// have decayed since.
QString ProvenText(const BackupEntry& e);

// A backup the restore's whole check refused: its stored databases read again, and, when pieces of
// them decayed, it and every other backup of `entries` that names one of those very files marked at
// once (each then mended where another sound copy is there). The backups marked and still so.
QStringList MarkRefusedBackup(const BackupEntry& refused, const QString& fault, const std::vector<BackupEntry>& entries);

} // namespace backup
