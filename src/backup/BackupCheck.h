#pragma once
// The checks of a backup's copies: the engine's integrity check, run on the copy a backup has just
// made once the databases' lock is let go, and the program's own check that a file is one of its databases,
// with what it holds counted from the copy itself.

#include "backup/BackupManifest.h"
#include "core/Schema.h"

#include <QString>

// What a copy holds, counted from the copy.
struct BackupCounts
{
    qint64 estates = 0, requests = 0, clients = 0, appointments = 0;
    int schema = 0;
    QString office;   // the office's name in its details
    QString identity; // the office's identity; empty in a file of an earlier version
};

// Empty when every database file of the backup is whole (size, checksum, the engine's integrity
// check and the program's database check); else why not, in Greek.
// Reads every byte of them: for the backup about to be restored, never for the keeping rules. A
// restore needs no more: each photo is proven as it is copied back, and one that is not is named.
QString CheckBackupDatabases(const BackupEntry& entry);
// The same, and every photo there with its size and hash.
QString CheckBackup(const BackupEntry& entry);
// Whether the photo's stored copy is there with its size and, where the manifest has one, its hash.
bool photoWhole(const BackupEntry& entry, const BackupPhoto& p);
// Empty when each database file the manifest names is there with its size and the databases were
// not marked decayed; else why not, in Greek. Reads no file: what the keeping rules and the lists
// can afford for every backup. Photos marked decayed (decayedPhotos) are no fault of it.
QString QuickBackupFault(const BackupEntry& entry);
// What the backup's main and appointment copies hold, counted from them; nothing when they can not
// be read.
std::optional<BackupCounts> CountBackup(const BackupEntry& entry);

namespace backup {

DbFile kindOfRole(const QString& role);
// Why the file is no whole database of the given kind; empty when it is one. With `counts`, also
// what the file holds. `ownCopy`: a copy this backup has just written, that nothing else changes
// while it is read, mapped (up to a limit) for speed. `integrity`: with the engine's integrity check.
QString databaseFault(const QString& path, DbFile kind, BackupCounts* counts = nullptr, bool ownCopy = false,
                      bool integrity = true);
// The engine's integrity check of a copy the backup has just made, its parts on up to four threads of
// the shared pool; `name` names the copy in the message.
QString integrityFault(const QString& path, const QString& name);
// Empty unless a folder of the backup (its photos, a packed file's frames, the shared photo copies it
// names) is a link or no folder at all: then why, in Greek. Reads no file.
QString linkedFolderFault(const BackupEntry& entry);
// A backup the quick check refused for `fault` marked decayed at once where its file was cut short
// or went since (not marked yet, no linked folder): it is never counted nor shared again. True when
// it was marked now.
bool markCutShort(const BackupEntry& entry, const QString& fault);

} // namespace backup
