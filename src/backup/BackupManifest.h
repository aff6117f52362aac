#pragma once
// What a backup is: its dated folder, the manifest that names its files and photos with their
// sizes and checksums, and the names the backup folder holds. The manifest is written only once
// every copy has passed its check, so a folder with a manifest is a backup that was verified
// when it was taken.

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One part of a packed database file: the SHA-256 of its bytes and the size of its frame.
struct BackupChunk
{
    QString sha256;
    qint64 packed = 0;
};

struct BackupFile
{
    QString role;   // "main", "user", "appointments"
    QString name;   // file name inside the backup's folder
    qint64 size = 0;   // of the database file itself
    QString sha256;
    // Packed (BackupStore.h): the size of a part and each part; 0 for the plain file of earlier versions.
    qint64 chunkSize = 0;
    std::vector<BackupChunk> chunks;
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
    // The SHA-256 of its bytes, which a later backup proves again before it shares the copy; empty in
    // backups of earlier versions, whose photos are never shared.
    QString sha256;
};

// One backup as its manifest describes it.
struct BackupManifest
{
    QDateTime time;
    QString station;       // the host that took it
    QString stationCode;   // the installation's code; empty in backups of earlier versions
    QString office;        // the office's name as its details gave it; empty when none was set
    QString identity;      // the office's identity; empty in backups of earlier versions
    QString place;         // the office's place it was taken of (OfficePlace::Normal); empty in earlier ones
    QString user;          // the account that took it; empty in backups of earlier versions
    QString version;
    int schema = 0;
    QString kind;   // "scheduled", "command", "before-restore"
    qint64 estates = 0, requests = 0, clients = 0, appointments = 0;
    std::vector<BackupFile> files;
    std::vector<BackupPhoto> photos;
    // Photos the office's records name that the backup found nowhere in `photosFolder` (a server's
    // office backed up where its shared photos folder is not named or not reached): not held.
    qint64 photosMissing = 0;
    QString photosFolder;
    // What of the program the office lacked when this was taken (a restore's copy of a damaged
    // office as it was: OfficeCopy::Readable::lacks), held as empty parts: never taken for the
    // whole office. Empty in a whole office's backup, and in every backup of earlier versions.
    QStringList lacks;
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

// The office a backup is weighed against: its identity, and for backups of earlier versions, which
// carry none, the station code and the office's name they are matched by.
struct BackupOffice
{
    QString identity;
    QString name;
    QString stationCode;
    // Where the office lives (OfficePlace::Normal): a backup taken of it there is its own where
    // nothing else tells.
    QString place;
    // Where the files kept aside before a restore lie: the database folder, the appointments'.
    QStringList keptAsideIn;
    // An office made anew where one was lost (no records, and an identity other than the one this
    // station knew the place by, or took its own backups of): that earlier identity, whose backups
    // are listed as this office's and restored after one question.
    QString former;
    // Where the main file does not tell the identity and what survives of it disagrees (the copy
    // in the user database, this station's memory, the backups taken of the place), or nothing tells
    // it among backups of several offices: why, in Greek. "latest" then takes nothing by itself.
    QString doubt;
    // What its main file holds; -1 where it can not be read.
    qint64 estates = -1, requests = -1, clients = -1;
    int schema = -1;   // its main file's schema version
    bool holdsRecords() const { return estates > 0 || requests > 0 || clients > 0; }
};

// Whether the backup is of `office`: by the identity (or the one it had before it was made anew),
// when both have one; else by the place it was taken of, when both name one; else (a backup, or an
// office not yet opened, of an earlier version) by the same station code or the same office name. Two empty names are never the same office, and a
// backup of a version that gives every office an identity but carries none (taken where no office
// was whole) is nobody's.
bool OfOffice(const BackupManifest& m, const BackupOffice& office);
// The same for a backup among the folder's others: one of an earlier version, which carries no
// identity, has the identity that the next later backup of its station carries, when one does.
bool OfOffice(const BackupEntry& e, const std::vector<BackupEntry>& all, const BackupOffice& office);
// Whether the backup holds an estate, a request or a client, by its manifest's counts.
bool HoldsRecords(const BackupManifest& m);
// What a backup of an office that lacked a part of the program is without, as the lists and the
// question name it («χωρίς τον πίνακα "estates"»); empty for a whole office's backup.
QString LacksText(const BackupManifest& m);
// A backup without an identity whose files are of a version that had none.
bool OfEarlierVersion(const BackupManifest& m);
// The office a backup is of as the lists show it: its name, or "χωρίς όνομα" with its identity where it has one.
QString OfficeOf(const BackupManifest& m);
// What tells one office's backups from another's: its identity, or for an earlier version's backup
// its station code, or its office's name.
QString OfficeKey(const BackupManifest& m);
// Whether anything tells the two apart: an identity, a place, a station code or a name on both sides.
bool TellsOffice(const BackupManifest& m, const BackupOffice& office);
// The station and the account that took the backup, as the lists show them.
QString TakenBy(const BackupManifest& m);
// The same, and what kind of backup it is: one a restore took first, and what it lacks
// («… (πριν από την επαναφορά — χωρίς τον πίνακα "estates")»).
QString TakenByAndKind(const BackupManifest& m);

// A backup's time as the windows, messages and the command line show it.
QString BackupTimeText(const QDateTime& t);

// The program's backups in the folder, newest first. Anything else there is passed over.
std::vector<BackupEntry> ListBackups(const QString& backupFolder);

// The time of the newest backup dated at or before `now`, if any: one dated later is a clock's
// mistake, not the last backup.
std::optional<QDateTime> NewestBackupTime(const QString& backupFolder, const QDateTime& now);

// The backups as a restore offers them: those dated up to `now` newest first, then those dated after
// it (a clock's mistake), which are never taken first.
std::vector<BackupEntry> InRestoreOrder(const std::vector<BackupEntry>& entries, const QDateTime& now);
// How the restore lists mark a backup dated after now.
QString FutureBackupText();

namespace backup {

extern const QString Program;
extern const QString ManifestName;
extern const QString PhotosName;
extern const QString SharedName;
// The shared copies this program made, one SHA-256 a line: only these are ever removed.
extern const QString SharedListName;
// A backup's folder, and what a run cut short or a removal half done leaves of one.
extern const QRegularExpression FinalName;
extern const QRegularExpression LeftoverName;
extern const QRegularExpression SharedCopyName;

QByteArray toJson(const BackupManifest& m);
// The manifest of a folder, when it is one of the program's; whatever else lies there is nothing.
std::optional<BackupManifest> readManifest(const QString& folder);
// Whether the folder's name gives the time its manifest says, as the program names it: a backup
// renamed, or whose manifest was dated anew, is not placed by either date.
bool namedForItsTime(const BackupEntry& entry);
// Where a backup's photo lies: its shared copy, or the backup's own folder.
QString photoPath(const BackupEntry& entry, const BackupPhoto& photo);
// The newest backup at or before `now` that is named for its time: a later one is a clock's mistake.
const BackupEntry* newestUpTo(const std::vector<BackupEntry>& entries, const QDateTime& now);

} // namespace backup
