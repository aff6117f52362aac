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

// Empty when every file of the backup is whole (size, checksum, the engine's integrity check and
// the program's database check) and every photo is there with its size; else why not, in Greek.
// Reads every byte: for the backup about to be restored, never for the keeping rules.
QString CheckBackup(const BackupEntry& entry);
// Empty when each file the manifest names is there with its size; else why not, in Greek. Reads
// no file: what the keeping rules and the lists can afford for every backup.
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

} // namespace backup
