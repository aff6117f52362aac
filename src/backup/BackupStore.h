#pragma once
// How a backup keeps a database file. A backup of this version packs it: the file is cut into parts of
// a fixed size, each compressed into a zstd frame of its own in a folder beside the manifest, and a
// part whose bytes did not change since the previous backup is a hard link to that backup's frame.
// An office database changes in place, page by page, so an hour's work touches few parts, and the
// backups the keeping rules hold share the rest. The frames, read in order, are one zstd stream of
// the whole file. A small file (BackupOptions::packFrom), and every file of a backup of an earlier
// version, is kept plain. Whatever reads a backup's
// database file back (the check, the counts, the restore) goes through readBackupFile, which knows
// both forms.

#include "backup/BackupManifest.h"

#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <map>
#include <sys/types.h>
#include <tuple>
#include <vector>
#include <memory>

namespace backup {

struct Modes;

// The size of a part; a multiple of every page size the engine uses.
constexpr qint64 ChunkSize = qint64(256) << 10;

// The folder of a packed file's frames inside its backup's folder, and a frame's name in it.
QString chunkFolder(const BackupFile& f);
QString chunkName(size_t index);
// Whether the backup keeps this file packed (else: the plain file of an earlier version).
inline bool isPacked(const BackupFile& f)
{
    return f.chunkSize > 0;
}

// What packing a file did with the previous backup's frames.
struct PackedFrames
{
    size_t written = 0;    // frames written anew; the others are the previous backup's, proven
    QString decayed;       // when one of the previous backup's frames no longer held its bytes: the first, in Greek
    std::vector<size_t> decayedFrames;   // the places of all such frames
};

// The plain copy at `copy` packed into `backupPath`: `into` gets its size, its parts and their frames
// (its whole hash is the caller's, who read the copy back through readBackupFile against it). A part
// that the previous backup's file (`previous`, in `previousPath`) holds with the same bytes is linked
// to its frame, unless `failLink` says the link fails, and kept only once the linked frame, read
// back, gives the copy's bytes: a manifest's hash or a frame's size is no proof that the bytes are
// still there. False with errno set when a frame could not be written.
bool packFile(const QString& copy, const QString& backupPath, BackupFile& into, const BackupFile* previous,
              const QString& previousPath, const Modes& modes, const std::function<bool(const QString&)>& failLink,
              PackedFrames* packed = nullptr);

// Whether a backup taken at `now` may share its database files with one taken at `earlier`: only
// within one week of one month, so that each week and month the keeping rules keep holds copies of
// its own and one decayed file spoils at most one of them.
bool mayShareFiles(const QDateTime& earlier, const QDateTime& now);

// The mark a backup found decayed carries in its folder: why, in Greek. Such a backup is never
// shared, never counted by the keeping rules and never offered first for a restore.
extern const QString DecayedMark;
// Marks the backup at `path` decayed, naming what was found; the first mark stays.
void markDecayed(const QString& path, const QString& why);
// The mark taken away once what it named was mended and the databases were read whole again; only a
// mark that says `why`, so that another's find stays.
void unmarkDecayed(const QString& path, const QString& why);
// Why the backup's databases were marked decayed; empty when they were not. A mark an earlier version
// wrote for one photo alone is that photo's (decayedPhotos), not the databases'.
QString decayedMark(const QString& path);

// The photos of a backup found decayed, apart from its databases: one name a line in a mark of their
// own. The backup still restores its databases and every other photo, and still counts for the
// keeping rules: a photo's one stored copy is every backup's that shares it.
extern const QString DecayedPhotosMark;
QStringList decayedPhotos(const QString& path);
// The mark made to name exactly `names` (none: no mark), written through a temporary name.
void setDecayedPhotos(const QString& path, QStringList names);
void addDecayedPhotos(const QString& path, const QStringList& names);

// The stored file at `target` replaced by the file at `sound`, which holds the bytes it should: a
// link to it under a name of the backup at `backupPath`, then renamed over `target`, so that a copy
// found decayed is whole again for the backup that names it. False when the folder takes no link or
// the rename failed; `target` then stays as it was.
bool relinkOver(const QString& sound, const QString& target, const QString& backupPath);
// The name of a mend's temporary file of `kind` ("Orvalis.mended", "Orvalis.mending"), its own.
QString mendName(const QString& kind);

// One stored file that backups name, and the backup (its folder) that names it there.
struct StoredPlace
{
    QString path;
    QString backup;
};
// The stored copies at `places`, all of one file found decayed, written anew from `source`: one fresh
// copy, written beside the first place and proven by `holds` once on the disk, put in place of each
// (a shared copy's one path renamed over, a hard-linked one's every name). The places mended; none
// when the fresh copy is not proven or nothing could be written.
std::vector<StoredPlace> mendFrom(const QString& source, const std::vector<StoredPlace>& places,
                                  const std::function<bool(const QString&)>& holds);
// The same for a photo or a plain file, whose whole bytes must hash to `sha256`.
std::vector<StoredPlace> mendFrom(const QString& source, const QString& sha256, const std::vector<StoredPlace>& places);

// One stored piece of a database file: a frame of a packed file, or the plain file. What a piece must
// hold is the hash of the bytes it gives back (the part's, or the whole plain file's) and its size on
// the disk (the frame's packed size, or the plain file's): a piece found decayed is mended only by
// one with both, so that the manifest of every backup that names it holds again as written.
struct StoredPiece
{
    StoredPlace place;
    QString sha256;
    qint64 stored = 0;
    bool frame = false;
    size_t index = 0;   // a frame's place in its file
    // Which other pieces may stand in for this one.
    QString key() const;
};
// Whether the file at `path` is such a piece: its size, and its bytes (a frame's unpacked) hashing so.
bool pieceHolds(const QString& path, const StoredPiece& piece);
// The stored piece of `f` in the backup at `backupPath`: frame `frame` of a packed file, or the plain file.
StoredPiece pieceOf(const QString& backupPath, const BackupFile& f, size_t frame);

// The one way back from a backup's database file to its bytes: into `fd` (nowhere when -1), each part
// checked against its hash and the whole against the manifest's size and hash. Empty when the bytes
// are the ones the backup's check passed; else why not, in Greek, naming the file.
QString readBackupFile(const QString& backupPath, const BackupFile& f, int fd);

// What a re-check has read already, by device, inode and the hash its bytes must have: whether they
// had it. A file that many backups share is read once.
using StoredSeen = std::map<std::tuple<dev_t, ino_t, QString>, bool>;
// Each stored piece of the file read again against its hash (no read back into a file, no whole
// hash: the pieces' hashes were made of the bytes the whole hash was). Empty when all hold their
// bytes, else why not, in Greek; also empty with `stopped` set when `stop` said so first.
// With `decayed`, every piece that does not hold its bytes is added there (the first still told), and
// with `sound` every one that does, by its key (StoredPiece::key), so that a re-check can mend the
// first from the second.
QString recheckFile(const QString& backupPath, const BackupFile& f, StoredSeen& seen, const std::function<bool()>& stop,
                    bool& stopped, std::vector<StoredPiece>* decayed = nullptr, std::map<QString, QString>* sound = nullptr);
// Whether the file at `path` still hashes to `sha256`, asked once per stored file.
bool storedHolds(const QString& path, const QString& sha256, StoredSeen& seen);

// Empty when each part of the file is there with its size; reads no frame.
QString quickFileFault(const QString& backupPath, const BackupFile& f);

} // namespace backup

// A backup's database file where the engine can open it: the plain file of an earlier backup as it
// lies, or a packed one read back into a temporary file of the user's alone, which goes with this.
class BackupFileCopy
{
public:
    // `verify`: a plain file is also hashed against the manifest (a packed one always is).
    BackupFileCopy(const BackupEntry& entry, const BackupFile& f, bool verify);
    QString path() const { return m_path; }
    // Why the file could not be read back whole; empty when path() holds its bytes.
    QString fault() const { return m_fault; }

private:
    std::unique_ptr<QTemporaryFile> m_temp;
    QString m_path, m_fault;
};
