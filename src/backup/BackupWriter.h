#pragma once
// One backup being written: the databases copied under their read lock and checked while they are
// written, the photos linked or copied, the manifest last. Used by TakeBackup only.

#include "backup/Backup.h"
#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"

#include <future>
#include <memory>
#include <sys/stat.h>

class DatabaseError;

namespace backup {

// Why a backup stopped, for the user.
struct Failure
{
    QString text;
    bool liveDamaged = false;   // the office's own file, not the backup, is damaged
};

[[noreturn]] void writeFailed(const QString& backupFolder, int error);
// The message that names the office's damaged file and the way out.
QString LiveDatabaseDamaged(const QString& path);

class BackupWriter
{
public:
    BackupWriter(const BackupSources& sources, const BackupOptions& options, const QString& backupFolder,
                 const QString& partial, const Modes& modes);

    void step(BackupStep s) const;
    // The three databases copied into the backup's folder under their lock, then each copy checked and
    // packed on the pool. A file with the same bytes as the previous backup's is linked to it instead,
    // and its earlier check stands.
    void copyDatabases(const BackupEntry* previous);
    // The photos: a hard link to the previous backup's copy of a photo that did not change, or one
    // shared copy where the folder takes no links.
    void copyPhotos(const BackupEntry* previous);
    // Each copy's check done and told; every copy given its final name.
    void finishChecks();
    void writeManifest();
    // Before the backup's folder goes, nothing may still read it.
    void waitChecks();

    BackupManifest manifest;

private:
    struct Checked
    {
        QString fault;
        BackupFile file;   // as the manifest will name it; its hash empty when the copy could not be made
        int error = 0;     // why not
        BackupCounts counts;
    };
    struct PhotoCopy
    {
        QString from, to;
        struct stat st;
        size_t entry;   // its line in the manifest
        int error = 0;
    };

    void checkWrite(const QString& path) const;
    [[noreturn]] void failed(const QString& source, const DatabaseError& e) const;
    // The copy made under the lock, checked and packed, or found in the previous backup.
    void keep(size_t file, const BackupEntry* previous);
    Checked settle(const QString& copy, BackupFile file, const BackupEntry* previous) const;
    bool linkPhoto(const QString& from, const QString& to) const;
    QString sharePhoto(const QString& from, const struct stat& st);
    void copyAll(std::vector<PhotoCopy>& all);

    const BackupSources& m_sources;
    const BackupOptions& m_options;
    QString m_backupFolder;
    QString m_partial;
    Modes m_modes;
    // What the check of each copy found, in the order of manifest.files; a file found in the
    // previous backup is settled at once.
    std::vector<std::future<Checked>> m_checks;
    bool m_linksWork = true;
    bool m_sharedUsed = false;
};

} // namespace backup
