#pragma once
// One backup being written: the databases copied under their read lock and checked while they are
// written, the photos linked or copied, the manifest last. Used by TakeBackup only.

#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"
#include "backup/BackupSources.h"
#include "backup/BackupStore.h"

#include <QStringList>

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
    // The photos the office's records name that the copy did not find: counted in the manifest with
    // the folder looked in, and told in `leftOut`.
    void tellPhotosMissing();
    // Each copy's check done and told; every copy given its final name.
    void finishChecks();
    void writeManifest();
    // Before the backup's folder goes, nothing may still read it.
    void waitChecks();

    BackupManifest manifest;
    // What this backup found decayed in the earlier ones it would have shared with: Greek, naming them.
    QStringList decayed;
    // Greek: what of the office this backup could not hold: a server's tables and columns of others,
    // photos the records name that the photos folder does not hold.
    QString leftOut;
    // The backups already in the folder, newest first: every one that shares a copy found decayed is
    // marked with it.
    const std::vector<BackupEntry>* earlier = nullptr;
    // Every earlier backup that holds the stored piece `piece` (of `role`, the same file on the disk),
    // each marked decayed with `what` unless marked already; the previous backup, marked as the piece
    // was found, among them.
    std::vector<StoredPlace> markHolders(const StoredPiece& piece, const QString& role, const QString& what);

private:
    struct Checked
    {
        QString fault;
        BackupFile file;   // as the manifest will name it; its hash empty when the copy could not be made
        int error = 0;     // why not
        BackupCounts counts;
        QString decayed;   // what of the previous backup's file was found no longer to hold its bytes
        std::vector<StoredPiece> decayedPieces;   // each such piece in the previous backup
    };
    struct PhotoCopy
    {
        // Copy: `from` into `to`, hashed. Prove: `to`, just linked to the previous backup's copy, must
        // hash to `sha256`, else it is copied anew. ProveShared: the shared copy `to` must hash to
        // `sha256`, else the photo is shared anew.
        enum Work { Copy, Prove, ProveShared } work = Copy;
        QString from, to;
        struct stat st;
        size_t entry;   // its line in the manifest
        QString sha256;
        int error = 0;
        bool decayed = false;
        // Prove: the previous backup's copy that the link was made to; Copy: that copy, found cut short
        // or gone while the office's photo is as it was, so `decayed` too. With the hash it must give.
        QString stored, storedSha256;
    };

    void checkWrite(const QString& path) const;
    [[noreturn]] void failed(const QString& source, const DatabaseError& e) const;
    // The copy made under the lock, checked and packed, or found in the previous backup.
    void keep(size_t file, const BackupEntry* previous);
    Checked settle(const QString& copy, BackupFile file, const BackupEntry* previous) const;
    bool linkPhoto(const QString& from, const QString& to) const;
    // `name` added to the list of what this program made in the shared photo folder.
    bool listShared(const QString& name) const;
    // `renew`: the copy with these bytes was found decayed and is written anew.
    QString sharePhoto(const QString& from, const struct stat& st, bool renew = false);
    void copyAll(std::vector<PhotoCopy>& all, const BackupEntry* previous);
    void noteDecayed(const BackupEntry& previous, const QString& what);
    // The earlier backups' pieces found decayed written anew from this backup's own of the same bytes,
    // for every backup that shares them; each whose every such piece was put right and whose databases
    // then read whole loses the mark. Told either way.
    void mendDecayed(std::vector<Checked>& checked);
    // A photo's stored copy at `stored` found decayed: every earlier backup holding it marked, then
    // mended from `fresh` (this backup's copy, hashed as written) when it has the same bytes; told.
    void photoDecayed(const QString& name, const QString& stored, const QString& sha256, const QString& fresh,
                      const QString& freshSha256, const BackupEntry& previous);

    const BackupSources& m_sources;
    const BackupOptions& m_options;
    QString m_backupFolder;
    QString m_partial;
    Modes m_modes;
    // What the check of each copy found, in the order of manifest.files; a file found in the
    // previous backup is settled at once.
    std::vector<std::future<Checked>> m_checks;
    // Whether the database files may be shared with the previous backup (mayShareFiles).
    bool m_shareFiles = false;
    const BackupEntry* m_previous = nullptr;
    bool m_linksWork = true;
    bool m_sharedUsed = false;
    QString m_incoming;   // the listed name a shared copy is written under first
    QStringList m_namedPhotos;   // the photos the office's records name
    QString m_officeIdentity;    // the office's, whose mark its photos folder carries
};

} // namespace backup
