#pragma once
// Backups of the office: the main, user and appointment databases and the photo folder, copied
// into one dated folder of the backup folder, checked, and only then given their final name. No
// window and no message here: the schedule, the command line and the restore window call it and
// tell the user what it returns. Safe to run off the user-interface thread: it opens connections
// of its own and reads no global state but what BackupSources carries.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// What is backed up and from where: taken from the settings on the thread that starts the backup.
struct BackupSources
{
    QString databaseFolder;   // holds Orvalis.MDB and User.MDB
    QString appointments;     // the path of Apprem.MDB; empty leaves it out
    QString photosFolder;     // empty or missing: no photos
    QString station;          // what the manifest names as the station that took it
};

// The points a backup passes, in order; tests stop a child process at each.
enum class BackupStep { Locked, DatabasesCopied, PhotosCopied, Verified, ManifestWritten, Renamed, Count };

struct BackupFile
{
    QString role;   // "main", "user", "appointments"
    QString name;   // file name inside the backup's folder
    qint64 size = 0;
    QString sha256;
};

struct BackupPhoto
{
    QString name;
    qint64 size = 0;
    // Where the backup folder allows no hard links: the SHA-256 of the photo, the name of its one
    // copy that every backup holding the same photo shares, and the photo's time of change in
    // nanoseconds, which a restore gives back. Empty: the photo lies in the backup's own folder.
    QString shared;
    qint64 changed = 0;
};

// One backup as its manifest describes it.
struct BackupManifest
{
    QDateTime time;
    QString station;
    QString version;
    int schema = 0;
    QString kind;   // "scheduled", "command", "before-restore"
    qint64 estates = 0, requests = 0, clients = 0, appointments = 0;
    std::vector<BackupFile> files;
    std::vector<BackupPhoto> photos;
    const BackupFile* file(const QString& role) const;
    qint64 totalSize() const;
};

// A folder of the backup folder that is one of the program's backups by its name and manifest.
struct BackupEntry
{
    QString path;   // the dated folder
    QString name;   // its name
    BackupManifest manifest;
};

struct BackupOptions
{
    QDateTime now;                                  // the time the backup is named and dated by
    QString kind = QStringLiteral("scheduled");
    // When above 0: nothing is taken (skipped) when, once the lock is held, the newest backup is
    // younger than this; another station has just taken it.
    qint64 minAgeSecs = 0;
    // Tests: called at each step; and a write that fails as a full disk would.
    std::function<void(BackupStep)> onStep;
    std::function<bool(const QString& path)> failWrite;
    // Tests: a hard link that fails as on a file system without them.
    std::function<bool(const QString& path)> failLink;
    // Tests: called while the databases are held for the copy, between the main file and the user file.
    std::function<void()> whileHeld;
};

struct BackupResult
{
    bool ok = false;
    bool skipped = false;   // another station holds the lock: nothing was done, nothing is wrong
    QString path;           // the new backup's folder
    QString error;          // Greek, for the user
};

// The backup folder the settings name: BackupFolder, or "Backup" in the database folder.
QString DefaultBackupFolder(const QString& databaseFolder);

// Takes one backup into `backupFolder` (made when missing). Both main files are read in one read
// transaction, so a change of another station is in both or in neither. The earlier backups are
// never touched; a backup that fails leaves nothing behind. Without `wait`, returns skipped when
// another station is taking one; with it, waits for that station to finish.
BackupResult TakeBackup(const BackupSources& sources, const QString& backupFolder, const BackupOptions& options,
                        bool wait = false);

// The program's backups in the folder, newest first. Anything else there is passed over.
std::vector<BackupEntry> ListBackups(const QString& backupFolder);
// Empty when every file of the backup is whole (size, checksum, the engine's integrity check and
// the program's database check) and every photo is there with its size; else why not, in Greek.
QString CheckBackup(const BackupEntry& entry);

// The time of the newest backup dated at or before `now`, if any: one dated later is a clock's
// mistake, not the last backup.
std::optional<QDateTime> NewestBackupTime(const QString& backupFolder, const QDateTime& now);

// How many backups the keeping rules keep beyond every backup of the last day.
struct KeepRules
{
    int days = 14;     // the newest of each day
    int weeks = 8;     // the newest of each week
    int months = 12;   // the newest of each month
};
// The backups the rules let go at `now`, of `entries` (newest first): never the newest, never the
// one at `keepPath`, never one dated after `now` (a clock set back keeps what it cannot place).
std::vector<BackupEntry> BackupsToRemove(const std::vector<BackupEntry>& entries, const QDateTime& now, const KeepRules& rules,
                                         const QString& keepPath = {});
// Removes what the rules let go, under the folder's lock, keeping the newest backup that passes
// its check, and the shared photo copies that no backup's manifest names any more; false when
// another station holds the lock.
bool PruneBackups(const QString& backupFolder, const QDateTime& now, const KeepRules& rules);

// The folder's lock, held by one station at a time and let go by the system when its process
// ends however it ends.
class BackupLock
{
public:
    // Tries once, or waits up to waitMs.
    BackupLock(const QString& backupFolder, const QString& station, int waitMs = 0);
    ~BackupLock();
    BackupLock(const BackupLock&) = delete;
    BackupLock& operator=(const BackupLock&) = delete;
    bool held() const { return m_fd >= 0; }
    QString holder() const { return m_holder; }   // when not held: what the holder wrote

private:
    int m_fd = -1;
    QString m_holder;
};

// Restores photo `name` of the backup into `photosFolder` unless the same file is there; false
// when the backup lacks it or it could not be written.
bool RestoreBackupPhoto(const BackupEntry& entry, const QString& name, const QString& photosFolder);
