/*
 * Keeps a database file inside a backup folder either plain or split into parts, each packed as a
 * zstd frame of its own, and proves by SHA-256 what is read back. Packing fills in the part list
 * of a BackupFile; reading, re-checking and the quick look then hold the files on disk against
 * that list. Frames can be hard links shared between backups, so stored files are replaced by
 * rename and not written over, and a re-check remembers its answers by inode. What is found bad is
 * either mended from a sound copy that was proven first, or noted in mark files beside the
 * manifest. A reader gets a path to open from BackupFileCopy, which unpacks into a temporary file
 * when it has to.
 */
#include "backup/BackupStore.h"
#include "backup/BackupFiles.h"
#include "backup/MendStep.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace backup {

namespace {

// Fast enough to keep up with the disk, and within a little of what slower levels save on a database.
constexpr int Level = 3;

// A new frame of `modes`, never in place of something already there.
bool writeFrame(const QString& path, const char* bytes, qint64 n, const Modes& modes)
{
    // With O_EXCL a name already there, even a dangling symbolic link, makes the open fail.
    // Without it a frame hard-linked from an earlier backup could be overwritten through this
    // name, changing both backups.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modes.file);
    if (fd < 0)
        return false;
    modes.apply(fd, false);
    const bool ok = writeWhole(fd, bytes, n);
    // close may overwrite errno, and packFile reads it to say why the write failed. When only the
    // close fails, its own errno is the one left.
    const int error = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = error;
    return ok;
}

// Whether the frame at `path` is `packedSize` bytes that unpack to the `n` bytes at `bytes`.
bool frameHolds(const QString& path, qint64 packedSize, ZSTD_DCtx* reader, std::vector<char>& frame, std::vector<char>& unpacked,
                const char* bytes, qint64 n)
{
    // `frame` is sized once by the caller to the largest a part can pack into; a recorded size
    // above that would read past the buffer.
    if (packedSize > qint64(frame.size()))
        return false;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    const bool read = ::fstat(fd, &st) == 0 && st.st_size == packedSize && readWhole(fd, frame.data(), packedSize, 0);
    ::close(fd);
    if (!read)
        return false;
    // Compared with the very bytes in memory and not by hash, since the caller has just read them
    // from the copy being packed.
    const size_t got = ZSTD_decompressDCtx(reader, unpacked.data(), unpacked.size(), frame.data(), size_t(packedSize));
    return !ZSTD_isError(got) && qint64(got) == n && std::memcmp(unpacked.data(), bytes, size_t(n)) == 0;
}

} // namespace

// "User.MDB" keeps its parts in "User.MDB.chunks". Packing, reading and checking all find the
// frames through this name, so changing it would lose the parts of backups already taken.
QString chunkFolder(const BackupFile& f)
{
    return f.name + QStringLiteral(".chunks");
}

// Index 12 gives "000012.zst". Names count from 0, while the messages that name a part show index
// + 1.
QString chunkName(size_t index)
{
    return QStringLiteral("%1.zst").arg(index, 6, 10, QLatin1Char('0'));
}

// Four workers take part numbers from one counter, and each part is either linked from the
// previous backup or packed anew. `into.name` must be set beforehand; size, part size and part
// list are filled here, but not the hash of the whole file, which readBackupFile also checks. A
// false return can leave frames in the folder and the list half filled.
bool packFile(const QString& copy, const QString& backupPath, BackupFile& into, const BackupFile* previous,
              const QString& previousPath, const Modes& modes, const std::function<bool(const QString&)>& failLink,
              PackedFrames* packed)
{
    // Counts only the frames packed anew; linked ones are left out. The workers share it without a
    // lock, while the two decayed variables need `decayedLock`.
    std::atomic<size_t> written = 0;
    std::mutex decayedLock;
    QString decayed;
    std::vector<size_t> decayedFrames;
    const int fd = ::open(native(copy).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto closeCopy = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    const QString folder = inFolder(backupPath, chunkFolder(into));
    if (!modes.makeFolder(folder))
        return false;
    into.size = st.st_size;
    into.chunkSize = ChunkSize;
    // Rounded up: two full parts and one byte more make three, and an empty file makes none. The
    // list gets its full length before the workers start, so each can fill its own element without
    // a lock and nothing is moved under them.
    into.chunks.assign(size_t((into.size + ChunkSize - 1) / ChunkSize), BackupChunk());
    // Parts of the previous backup's file that may be shared: only a packed file of the same part size.
    const bool sharing = previous && isPacked(*previous) && previous->chunkSize == ChunkSize;
    const QString previousFolder = sharing ? inFolder(previousPath, chunkFolder(*previous)) : QString();
    std::atomic<size_t> next = 0;
    std::atomic<int> error = 0;
    // The workers use `fd` and the locals by reference, and the code below reads their results, so
    // all of them must have ended when onPool returns.
    onPool(4, [&] {
        // Buffers and zstd contexts belong to one worker each, because a context can not serve two
        // threads at once. They are reused from part to part.
        std::vector<char> bytes(static_cast<size_t>(ChunkSize));
        std::vector<char> frame(ZSTD_compressBound(size_t(ChunkSize)));
        std::vector<char> earlierBytes;
        std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
        std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> reader(sharing ? ZSTD_createDCtx() : nullptr, ZSTD_freeDCtx);
        if (!context || (sharing && !reader)) {
            error = ENOMEM;
            return;
        }
        // Each frame carries its own checksum, so that zstd alone can also test a backup.
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, Level);
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
        // `next++` hands every index to one worker only, and an index past the end stops the
        // worker that drew it. An error set by one worker ends the others before their next part.
        for (size_t i; error == 0 && (i = next++) < into.chunks.size();) {
            const qint64 at = qint64(i) * ChunkSize;
            // The last part is whatever remains: of a file two and a half parts long, part 2
            // starts at two part sizes and holds half of one.
            const qint64 n = std::min(ChunkSize, into.size - at);
            if (!readWhole(fd, bytes.data(), n, at)) {
                error = errno;
                return;
            }
            BackupChunk& chunk = into.chunks[i];
            // The hash is of the unpacked bytes, so sharing depends on the data and not on how
            // zstd packed it.
            chunk.sha256 = sha256OfBytes(bytes.data(), n);
            const QString path = inFolder(folder, chunkName(i));
            // Only the part at the same index is looked at; the same bytes moved to another
            // position are packed again.
            if (sharing && i < previous->chunks.size() && previous->chunks[i].sha256 == chunk.sha256) {
                const QString earlier = inFolder(previousFolder, chunkName(i));
                // Linked first, then the frame read back through the link: what is proven is what this
                // backup holds, whatever happens to the earlier name meanwhile.
                if (kindAt(earlier) == Kind::File && !(failLink && failLink(path))
                    && ::link(native(earlier).constData(), native(path).constData()) == 0) {
                    // Allocated at the first link that succeeds; later calls leave the size as it
                    // is.
                    earlierBytes.resize(bytes.size());
                    if (frameHolds(path, previous->chunks[i].packed, reader.get(), frame, earlierBytes, bytes.data(), n)) {
                        // The linked frame keeps the size recorded for it earlier, which readers
                        // compare with the file before unpacking.
                        chunk.packed = previous->chunks[i].packed;
                        continue;
                    }
                    ::unlink(native(path).constData());
                    // The bad link has been removed, so its name is free again for writeFrame, and
                    // the part is packed from the copy below. Every such index is collected, but
                    // the text names only the part whose worker got here first.
                    const std::lock_guard hold(decayedLock);
                    decayedFrames.push_back(i);
                    if (decayed.isEmpty())
                        decayed = QStringLiteral("το μέρος %1 του αρχείου \"%2\" δεν έχει πια τα δεδομένα που γράφτηκαν")
                                      .arg(i + 1)
                                      .arg(previous->name);
                }
            }
            // The output buffer has the bound zstd gives for a full part, so any part fits. Each
            // call starts a new frame and keeps the level and checksum settings.
            const size_t size = ZSTD_compress2(context.get(), frame.data(), frame.size(), bytes.data(), size_t(n));
            if (ZSTD_isError(size)) {
                error = ENOMEM;
                return;
            }
            ++written;
            chunk.packed = qint64(size);
            if (!writeFrame(path, frame.data(), chunk.packed, modes)) {
                // Zero in `error` means success to the other workers and to the check after the
                // pool, so a failure without an errno is given EIO.
                error = errno ? errno : EIO;
                return;
            }
        }
    });
    if (error != 0) {
        // errno belongs to each thread; the worker's value is carried over to the thread that
        // called packFile.
        errno = error;
        return false;
    }
    syncPath(folder, true);
    if (packed) {
        packed->written = written;
        packed->decayed = decayed;
        // Workers finish in no fixed order, so the indexes are put in ascending order for the
        // caller.
        std::sort(decayedFrames.begin(), decayedFrames.end());
        packed->decayedFrames = decayedFrames;
    }
    return true;
}

// True only within one ISO week and one calendar month. Monday 29 and Wednesday 31 January 2024
// may share; Thursday 1 February 2024 is in the same week 5 but may not, as the month differs. The
// ISO year is compared too, because week numbers repeat every year.
bool mayShareFiles(const QDateTime& earlier, const QDateTime& now)
{
    const QDate a = earlier.date(), b = now.date();
    int yearA = 0, yearB = 0;
    return a.year() == b.year() && a.month() == b.month() && a.weekNumber(&yearA) == b.weekNumber(&yearB) && yearA == yearB;
}

// The file's presence marks the backup; its text is the reason.
const QString DecayedMark = QStringLiteral("Orvalis.decayed");

namespace {

// The photo an earlier version's mark named, when it named one alone: "η φωτογραφία "…" …".
QString photoOfMark(const QString& why)
{
    // The text must begin this way, but anything may follow. The name is matched greedily, so
    // quotation marks inside it stay part of it.
    static const QRegularExpression named(QStringLiteral("^η φωτογραφία \"(.+)\" (λείπει|δεν έχει)"));
    const QRegularExpressionMatch m = named.match(why);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Empty means there is no mark. Something of that name that is no regular file, is empty, can not
// be opened or has 4096 bytes or more still counts, and gets a general reason, so that a marked
// backup is not taken for an unmarked one.
QString markText(const QString& path)
{
    const QString mark = inFolder(path, DecayedMark);
    struct stat st;
    const Kind kind = kindAt(mark, &st);
    if (kind == Kind::Missing)
        return QString();
    QFile f(mark);
    QString why;
    if (kind == Kind::File && st.st_size < 4096 && f.open(QIODevice::ReadOnly))
        why = QString::fromUtf8(f.readAll()).trimmed();
    return why.isEmpty() ? QStringLiteral("βρέθηκε αλλοιωμένο") : why;
}

} // namespace

// Takes the mark away only while it still holds the reason the caller knows, so a mark made for
// another reason stays. Both texts are compared trimmed, as markText trims what it reads.
void unmarkDecayed(const QString& path, const QString& why)
{
    if (!why.isEmpty() && markText(path) == why.trimmed())
        ::unlink(native(inFolder(path, DecayedMark)).constData());
}

// The first reason for the databases stays: a later call finds the mark and leaves it alone. A
// failure is only logged, since nothing is returned.
void markDecayed(const QString& path, const QString& why)
{
    const QString mark = inFolder(path, DecayedMark);
    if (kindAt(mark) != Kind::Missing) {
        // A mark that named one photo alone becomes that photo's: the databases' mark takes its place.
        const QString photo = photoOfMark(markText(path));
        if (photo.isEmpty())
            return;
        addDecayedPhotos(path, {photo});
        ::unlink(native(mark).constData());
    }
    const QByteArray text = why.toUtf8();
    mendStep();
    // If another process makes the mark after the look above, O_EXCL keeps its text and this call
    // ends with the warning.
    const int fd = ::open(native(mark).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        qWarning("backup: %s could not be marked decayed: %s", qPrintable(path), std::strerror(errno));
        return;
    }
    // As open as the backup's own manifest, whoever marks it.
    Modes::Of(inFolder(path, ManifestName)).apply(fd, false);
    writeWhole(fd, text.constData(), text.size());
    ::fsync(fd);
    ::close(fd);
}

// Gives only the reason that concerns the databases; a mark naming one photo comes out through
// decayedPhotos.
QString decayedMark(const QString& path)
{
    const QString why = markText(path);
    return photoOfMark(why).isEmpty() ? why : QString();
}

// Holds one photo name a line, in UTF-8, each line ended by a newline.
const QString DecayedPhotosMark = QStringLiteral("Orvalis.decayed-photos");

// Joins the list file with the photo an older mark may name, without duplicates. A list that is
// missing, is no regular file or has reached 4 MiB adds nothing.
QStringList decayedPhotos(const QString& path)
{
    QStringList names;
    const QString mark = inFolder(path, DecayedPhotosMark);
    struct stat st;
    QFile f(mark);
    if (kindAt(mark, &st) == Kind::File && st.st_size < (4 << 20) && f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty() && !names.contains(QString::fromUtf8(line)))
                names << QString::fromUtf8(line);
    if (const QString photo = photoOfMark(markText(path)); !photo.isEmpty() && !names.contains(photo))
        names << photo;
    return names;
}

// Replaces the whole list; with no names the list file is removed. The older mark goes only after
// the new list is in place, so a stop in between leaves its photo named twice and not lost.
void setDecayedPhotos(const QString& path, QStringList names)
{
    names.removeDuplicates();
    names.sort();
    const QString mark = inFolder(path, DecayedPhotosMark);
    // An earlier version's mark of one photo is folded into this one.
    const QString older = inFolder(path, DecayedMark);
    const bool olderIsPhoto = !photoOfMark(markText(path)).isEmpty();
    // This already includes the photo of an older mark, so equal lists do not prove that the list
    // file holds it; hence the second condition below.
    QStringList now = decayedPhotos(path);
    now.sort();
    if (now == names && !olderIsPhoto)
        return;
    if (names.isEmpty()) {
        ::unlink(native(mark).constData());
        if (olderIsPhoto)
            ::unlink(native(older).constData());
        return;
    }
    const QByteArray text = names.join(QLatin1Char('\n')).toUtf8() + '\n';
    // Written under another name and renamed, so that a reader finds the old list or the new one
    // whole. A leftover of an interrupted write is removed first, or O_EXCL would refuse the name.
    const QString temp = mark + QStringLiteral(".new");
    ::unlink(native(temp).constData());
    const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        qWarning("backup: %s could not be marked: %s", qPrintable(path), std::strerror(errno));
        return;
    }
    Modes::Of(inFolder(path, ManifestName)).apply(fd, false);
    // The bytes are flushed before the rename, so that the final name does not reach the disk
    // ahead of its contents.
    const bool written = writeWhole(fd, text.constData(), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(native(temp).constData(), native(mark).constData()) != 0) {
        ::unlink(native(temp).constData());
        return;
    }
    if (olderIsPhoto)
        ::unlink(native(older).constData());
}

// Names already listed do no harm, as setDecayedPhotos drops duplicates.
void addDecayedPhotos(const QString& path, const QStringList& names)
{
    setDecayedPhotos(path, decayedPhotos(path) + names);
}

// Without a recorded hash a source can not be proven, so nothing is mended.
std::vector<StoredPlace> mendFrom(const QString& source, const QString& sha256, const std::vector<StoredPlace>& places)
{
    if (sha256.isEmpty())
        return {};
    return mendFrom(source, places, [&](const QString& fresh) { return sha256Of(fresh) == sha256; });
}

// One copy of `source` is made and proven by `holds`, then put in every place by link or rename,
// so the mended places share one file. All places must therefore be on one file system. The result
// lists the places that were mended; one that failed is missing from it, and the others are still
// tried.
std::vector<StoredPlace> mendFrom(const QString& source, const std::vector<StoredPlace>& places,
                                  const std::function<bool(const QString&)>& holds)
{
    struct stat st;
    if (places.empty() || kindAt(source, &st) != Kind::File)
        return {};
    // Written beside the first place's backup, on the disk of every place, and proven once there.
    const QString fresh = inFolder(places.front().backup, mendName(QStringLiteral("Orvalis.mended")));
    ::unlink(native(fresh).constData());
    if (!copyFile(source, fresh, st, Modes::Of(inFolder(places.front().backup, ManifestName))) || !syncFile(fresh)
        || !holds(fresh)) {
        ::unlink(native(fresh).constData());
        return {};
    }
    std::vector<StoredPlace> mended;
    // Paths already replaced. A path listed again is reported as mended without a second
    // replacement.
    QStringList done;
    for (const StoredPlace& p : places) {
        mendStep();
        if (done.contains(p.path)) {
            mended.push_back(p);
            continue;
        }
        // The one place of a shared copy takes the fresh copy itself: such a folder may take no links.
        const bool last = &p == &places.back() || std::all_of(&p + 1, places.data() + places.size(),
                                                                [&](const StoredPlace& o) { return o.path == p.path; });
        // The rename uses up the fresh copy, so it waits until no different path follows. For
        // places A, B, B the copy is linked over A, renamed onto the first B, and the second B is
        // found in `done`.
        const bool put = last ? ::rename(native(fresh).constData(), native(p.path).constData()) == 0 : relinkOver(fresh, p.path, p.backup);
        if (put) {
            done << p.path;
            mended.push_back(p);
            syncPath(QFileInfo(p.path).absolutePath(), true);
        }
    }
    ::unlink(native(fresh).constData());
    return mended;
}

// link can not replace an existing name, so the link is made under a temporary one and renamed
// over the target, which is thus at no moment missing. `sound` keeps its own name. The backup's
// folder must be on the file system of both.
bool relinkOver(const QString& sound, const QString& target, const QString& backupPath)
{
    const QString temp = inFolder(backupPath, mendName(QStringLiteral("Orvalis.mending")));
    ::unlink(native(temp).constData());
    if (::link(native(sound).constData(), native(temp).constData()) != 0)
        return false;
    mendStep();
    if (::rename(native(temp).constData(), native(target).constData()) != 0) {
        ::unlink(native(temp).constData());
        return false;
    }
    return true;
}

// The number is written as 16 hexadecimal digits padded with zeros: 255 ends the name in
// ".00000000000000ff".
QString mendName(const QString& kind)
{
    // A name of each mend's own: a backup, the keeping rules and a re-check of another station may
    // mend in one backup's folder at once, and none may rename another's copy into place.
    return QStringLiteral("%1.%2").arg(kind).arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// Empty means the file is whole; otherwise the text says what is wrong. With `out` below 0 it only
// checks. Bytes go to `out` before the hash of the whole file is known, so what was written counts
// only if the result is empty.
QString readBackupFile(const QString& backupPath, const BackupFile& f, int out)
{
    const QString damaged = QStringLiteral("το αρχείο \"%1\" άλλαξε μετά τη λήψη του αντιγράφου").arg(f.name);
    const QString missing = QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name);
    const QString unwritten = QStringLiteral("το αρχείο \"%1\" δεν μπόρεσε να γραφτεί (%2)");
    Hash whole = newHash();
    if (!whole)
        return damaged;
    qint64 total = 0;
    if (!isPacked(f)) {
        const int fd = ::open(native(inFolder(backupPath, f.name)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return missing;
        auto closeFile = qScopeGuard([fd] { ::close(fd); });
        std::vector<char> buffer(size_t(1) << 20);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            EVP_DigestUpdate(whole.get(), buffer.data(), size_t(n));
            total += n;
            if (out >= 0 && !writeWhole(out, buffer.data(), n))
                return unwritten.arg(f.name, SystemErrorText(errno));
        }
        if (n < 0)
            return damaged;
    } else {
        std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
        std::vector<char> bytes(static_cast<size_t>(f.chunkSize));
        std::vector<char> frame(ZSTD_compressBound(size_t(f.chunkSize)));
        const QString folder = inFolder(backupPath, chunkFolder(f));
        for (size_t i = 0; i < f.chunks.size(); ++i) {
            const BackupChunk& chunk = f.chunks[i];
            // Every part but the last must unpack to a full part size. For a size of two and a
            // half parts, index 2 must give half a part.
            const qint64 expected = std::min(f.chunkSize, f.size - qint64(i) * f.chunkSize);
            struct stat st;
            if (kindAt(inFolder(folder, chunkName(i)), &st) != Kind::File)
                return missing;
            // A frame larger than any part packs into is not read at all.
            if (st.st_size != chunk.packed || chunk.packed > qint64(frame.size()))
                return damaged;
            const int fd = ::open(native(inFolder(folder, chunkName(i))).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                return missing;
            const bool read = readWhole(fd, frame.data(), chunk.packed, 0);
            ::close(fd);
            if (!read || !context)
                return damaged;
            const size_t n = ZSTD_decompressDCtx(context.get(), bytes.data(), bytes.size(), frame.data(), size_t(chunk.packed));
            // The length is compared before hashing, so that the hash covers only bytes this frame
            // has just unpacked and not some left by the part before.
            if (ZSTD_isError(n) || qint64(n) != expected || sha256OfBytes(bytes.data(), expected) != chunk.sha256)
                return damaged;
            // The unpacked bytes are hashed, so `f.sha256` is that of the database file itself,
            // whether it is stored plain or packed.
            EVP_DigestUpdate(whole.get(), bytes.data(), n);
            total += qint64(n);
            if (out >= 0 && !writeWhole(out, bytes.data(), qint64(n)))
                return unwritten.arg(f.name, SystemErrorText(errno));
        }
    }
    // Each part may be good while the list is too short for the file; only the total and the whole
    // hash show that.
    if (total != f.size || hexDigest(whole.get()) != f.sha256)
        return damaged;
    return QString();
}

// Answers are remembered by device, inode and expected hash, so a file hard-linked into many
// backups is read once. An answer lasts as long as `seen` does, even if the bytes change
// meanwhile. A missing file is not remembered.
bool storedHolds(const QString& path, const QString& sha256, StoredSeen& seen)
{
    struct stat st;
    if (kindAt(path, &st) != Kind::File)
        return false;
    const auto key = std::make_tuple(st.st_dev, st.st_ino, sha256);
    if (const auto at = seen.find(key); at != seen.end())
        return at->second;
    return seen[key] = sha256Of(path) == sha256;
}

// Two pieces with one key can stand in for each other. The stored size is part of it because the
// same data may pack to another length, which would not match the size the other backup recorded.
// A frame of 5000 bytes gives "f:5000:" and its hash.
QString StoredPiece::key() const
{
    return QStringLiteral("%1:%2:%3").arg(frame ? u'f' : u'p').arg(stored).arg(sha256);
}

// For a packed file `frame` must be a valid index, which is not checked here; for a plain one it
// is ignored. The size is that on disk, while the hash of a frame is of its unpacked bytes.
StoredPiece pieceOf(const QString& backupPath, const BackupFile& f, size_t frame)
{
    if (!isPacked(f))
        return {{inFolder(backupPath, f.name), backupPath}, f.sha256, f.size, false};
    return {{inFolder(inFolder(backupPath, chunkFolder(f)), chunkName(frame)), backupPath}, f.chunks[frame].sha256,
            f.chunks[frame].packed, true, frame};
}

// Proves a file without its backup's part list, so the unpacked length comes from the frame's own
// header.
bool pieceHolds(const QString& path, const StoredPiece& piece)
{
    struct stat st;
    if (kindAt(path, &st) != Kind::File || st.st_size != piece.stored)
        return false;
    if (!piece.frame)
        return sha256Of(path) == piece.sha256;
    // Both sizes are bounded before memory is taken for them: the packed one here, the unpacked
    // one by ChunkSize below.
    if (piece.stored > qint64(ZSTD_compressBound(size_t(ChunkSize))))
        return false;
    std::vector<char> frame(static_cast<size_t>(piece.stored));
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool read = readWhole(fd, frame.data(), piece.stored, 0);
    ::close(fd);
    const unsigned long long size = read ? ZSTD_getFrameContentSize(frame.data(), frame.size()) : ZSTD_CONTENTSIZE_ERROR;
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (unsigned long long)(ChunkSize))
        return false;
    std::vector<char> bytes(static_cast<size_t>(size));
    const size_t n = ZSTD_decompress(bytes.data(), bytes.size(), frame.data(), frame.size());
    return !ZSTD_isError(n) && n == size && sha256OfBytes(bytes.data(), qint64(n)) == piece.sha256;
}

// Returns the first fault, or empty. When `stopped` is set the empty text says nothing about the
// file, though `decayed` and `sound` keep what was found so far. Packed files are proven part by
// part, without the whole-file hash that readBackupFile adds.
QString recheckFile(const QString& backupPath, const BackupFile& f, StoredSeen& seen, const std::function<bool()>& stop,
                    bool& stopped, std::vector<StoredPiece>* decayed, std::map<QString, QString>* sound)
{
    const QString damaged = QStringLiteral("το αρχείο \"%1\" δεν έχει πια τα δεδομένα που γράφτηκαν").arg(f.name);
    stopped = false;
    if (stop && stop()) {
        stopped = true;
        return QString();
    }
    if (!isPacked(f)) {
        struct stat st;
        const StoredPiece piece = pieceOf(backupPath, f, 0);
        QString fault;
        if (kindAt(piece.place.path, &st) != Kind::File)
            fault = QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name);
        else if (st.st_size != f.size || !storedHolds(piece.place.path, f.sha256, seen))
            fault = damaged;
        if (!fault.isEmpty() && decayed)
            decayed->push_back(piece);
        else if (fault.isEmpty() && sound)
            sound->emplace(piece.key(), piece.place.path);
        return fault;
    }
    QString first;
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::vector<char> bytes(static_cast<size_t>(f.chunkSize));
    std::vector<char> frame(ZSTD_compressBound(size_t(f.chunkSize)));
    const QString folder = inFolder(backupPath, chunkFolder(f));
    for (size_t i = 0; i < f.chunks.size(); ++i) {
        // Asked once in 64 parts, at index 63, 127 and so on.
        if (stop && (i % 64) == 63 && stop()) {
            stopped = true;
            return QString();
        }
        const BackupChunk& chunk = f.chunks[i];
        const QString path = inFolder(folder, chunkName(i));
        // The first fault is what is told; with `decayed` the rest are still read, to be mended.
        const auto bad = [&](const QString& fault) {
            if (first.isEmpty())
                first = fault;
            if (decayed)
                decayed->push_back(pieceOf(backupPath, f, i));
            // True ends the check: with no list to fill, one fault is enough.
            return decayed == nullptr;
        };
        struct stat st;
        if (kindAt(path, &st) != Kind::File) {
            if (bad(QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name)))
                return first;
            continue;
        }
        // The same memory storedHolds uses, so a frame linked into several backups is unpacked
        // once in a pass.
        const auto key = std::make_tuple(st.st_dev, st.st_ino, chunk.sha256);
        auto at = seen.find(key);
        if (at == seen.end()) {
            const qint64 expected = std::min(f.chunkSize, f.size - qint64(i) * f.chunkSize);
            bool good = false;
            // A frame of the wrong size is not opened; it stays not good, and that answer is
            // remembered too.
            const int fd = st.st_size == chunk.packed && chunk.packed <= qint64(frame.size())
                               ? ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)
                               : -1;
            if (fd >= 0) {
                const bool read = readWhole(fd, frame.data(), chunk.packed, 0);
                ::close(fd);
                // zstd takes size_t(-1) for an error code, so a failed read or a missing context
                // counts as not good below.
                const size_t n = read && context ? ZSTD_decompressDCtx(context.get(), bytes.data(), bytes.size(), frame.data(),
                                                                       size_t(chunk.packed))
                                                 : size_t(-1);
                good = !ZSTD_isError(n) && qint64(n) == expected && sha256OfBytes(bytes.data(), expected) == chunk.sha256;
            }
            at = seen.emplace(key, good).first;
        }
        if (!at->second) {
            if (bad(QStringLiteral("το μέρος %1 του αρχείου \"%2\" δεν έχει πια τα δεδομένα που γράφτηκαν").arg(i + 1).arg(f.name)))
                return first;
        } else if (sound) {
            sound->emplace(pieceOf(backupPath, f, i).key(), path);
        }
    }
    return first;
}

// Looks only at kind and size and reads no contents, so a byte changed in place is not noticed
// here; recheckFile finds that.
QString quickFileFault(const QString& backupPath, const BackupFile& f)
{
    struct stat st;
    if (!isPacked(f)) {
        if (kindAt(inFolder(backupPath, f.name), &st) != Kind::File)
            return QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name);
        if (st.st_size != f.size)
            return QStringLiteral("το αρχείο \"%1\" άλλαξε μετά τη λήψη του αντιγράφου").arg(f.name);
        return QString();
    }
    const QString folder = inFolder(backupPath, chunkFolder(f));
    for (size_t i = 0; i < f.chunks.size(); ++i) {
        if (kindAt(inFolder(folder, chunkName(i)), &st) != Kind::File)
            return QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name);
        if (st.st_size != f.chunks[i].packed)
            return QStringLiteral("το αρχείο \"%1\" άλλαξε μετά τη λήψη του αντιγράφου").arg(f.name);
    }
    return QString();
}

} // namespace backup

using namespace backup;

// A plain file is given by its stored path, so whoever opens it must not write: that would change
// the backup and any other sharing the file. A packed one is unpacked and fully checked whatever
// `verify` says. The path is of use only while the fault is empty.
BackupFileCopy::BackupFileCopy(const BackupEntry& entry, const BackupFile& f, bool verify)
{
    if (!isPacked(f)) {
        m_path = inFolder(entry.path, f.name);
        if (verify)
            m_fault = readBackupFile(entry.path, f, -1);
        else if (kindAt(m_path) != Kind::File)
            m_fault = QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name);
        return;
    }
    // The system's folder for temporary files, never the backup's: a reader may not write there, and a
    // copy left by a crash must not be taken for a part of a backup.
    m_temp = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("Orvalis-backup-XXXXXX.MDB")));
    if (!m_temp->open()) {
        m_fault = QStringLiteral("το αρχείο \"%1\" δεν μπόρεσε να γραφτεί (%2)").arg(f.name, m_temp->errorString());
        return;
    }
    m_fault = readBackupFile(entry.path, f, m_temp->handle());
    // Closing does not remove the file. QTemporaryFile deletes it when `m_temp` is destroyed, so
    // the path is good only as long as this object lives.
    m_temp->close();
    m_path = m_temp->fileName();
}
