#include "backup/Backup.h"
#include "backup/BackupStore.h"
#include "backup/BackupWriter.h"
#include "backup/RestoreSteps.h"
#include "core/FileHelpers.h"
#include "core/PhotosFolder.h"
#include "core/Settings.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/Counted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace backup {

namespace {

bool noLinksHere(int error)
{
    return error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EACCES;
}

} // namespace

const QString SharedListName = QStringLiteral("Orvalis.shared-photos.list");

// Whether the backup folder takes hard links; a test can say it does not.
bool BackupWriter::linkPhoto(const QString& from, const QString& to) const
{
    if (m_options.failLink && m_options.failLink(to)) {
        errno = EPERM;
        return false;
    }
    return ::link(native(from).constData(), native(to).constData()) == 0;
}

bool BackupWriter::listShared(const QString& name) const
{
    QFile list(inFolder(m_backupFolder, SharedListName));
    const QByteArray line = name.toLatin1() + '\n';
    const bool listed = list.open(QIODevice::Append) && list.write(line) == line.size() && list.flush();
    if (list.isOpen())
        m_modes.apply(list.handle(), false);
    return listed;
}

// The photo into the backup folder's shared copies, unless the same bytes are there already;
// its SHA-256, the copy's name. A copy this program makes is listed, so that the keeping rules
// remove no file of that folder that the program did not put there.
QString BackupWriter::sharePhoto(const QString& from, const struct stat& st, bool renew)
{
    const QString folder = inFolder(m_backupFolder, SharedName);
    if (kindAt(folder) == Kind::Missing && !m_modes.makeFolder(folder) && errno != EEXIST)
        writeFailed(m_backupFolder, errno);
    if (kindAt(folder) != Kind::Folder)
        writeFailed(m_backupFolder, ENOTDIR);
    // The copy is written under a name of its own first, listed before it is made: what a run cut
    // short leaves there is removed by the next, and only that, never a user's file of such a name.
    if (m_incoming.isEmpty()) {
        const QString name = QStringLiteral("incoming-%1.part").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        if (!listShared(name))
            writeFailed(m_backupFolder, errno ? errno : EIO);
        m_incoming = name;
    }
    const QString temp = inFolder(folder, m_incoming);
    Hash hash = newHash();
    checkWrite(temp);
    if (!hash || !copyFile(from, temp, st, m_modes, hash.get())) {
        const int e = errno;
        ::unlink(native(temp).constData());
        if (kindAt(from) == Kind::Missing)
            return QString();
        writeFailed(m_backupFolder, e);
    }
    const QString sha256 = hexDigest(hash.get());
    const QString copy = inFolder(folder, sha256);
    struct stat there;
    // A copy already there with these bytes stays, unless it was found decayed: then the fresh copy,
    // whose bytes were hashed as they were written, takes its place for every backup that names it.
    if (kindAt(copy, &there) == Kind::File && there.st_size == st.st_size && !renew && sha256Of(copy) == sha256) {
        ::unlink(native(temp).constData());
    } else if (kindAt(copy) == Kind::File) {
        if (::rename(native(temp).constData(), native(copy).constData()) != 0) {
            const int e = errno;
            ::unlink(native(temp).constData());
            writeFailed(m_backupFolder, e);
        }
    } else {
        const bool listed = !sha256.isEmpty() && listShared(sha256);
        if (!listed || ::rename(native(temp).constData(), native(copy).constData()) != 0) {
            const int e = !listed ? (errno ? errno : EIO) : errno;
            ::unlink(native(temp).constData());
            writeFailed(m_backupFolder, e);
        }
    }
    m_sharedUsed = true;
    return sha256;
}

void BackupWriter::tellPhotosMissing()
{
    QSet<QString> held;
    for (const BackupPhoto& p : manifest.photos)
        held.insert(p.name);
    qint64 missing = 0;
    for (const QString& name : std::as_const(m_namedPhotos))
        missing += held.contains(name) ? 0 : 1;
    if (missing == 0)
        return;
    manifest.photosMissing = missing;
    manifest.photosFolder = m_sources.photosFolder;
    const bool reached = !m_sources.photosFolder.isEmpty() && kindAt(m_sources.photosFolder) == Kind::Folder;
    QString text = QStringLiteral("Το αντίγραφο ασφαλείας δεν περιέχει %1 που ονομάζουν οι εγγραφές του γραφείου, γιατί %2.")
                       .arg(Counted(missing, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")),
                            reached ? QStringLiteral("δεν βρέθηκαν στον φάκελο των φωτογραφιών \"%1\"").arg(m_sources.photosFolder)
                                    : QStringLiteral("ο φάκελος των φωτογραφιών \"%1\" δεν υπάρχει ή δεν διαβάζεται από αυτόν τον "
                                                     "υπολογιστή")
                                          .arg(m_sources.photosFolder));
    // A server's office has no folder of its own: its photos are where the settings say the stations share them.
    if (OfficePlace::Of(m_sources.databaseFolder)->CopiedAsRows())
        text += QStringLiteral(" Οι φωτογραφίες ενός γραφείου σε διακομιστή βρίσκονται στον φάκελο που μοιράζονται οι σταθμοί: "
                               "ορίστε τον, όπως τον βλέπει αυτός ο υπολογιστής, με τη γραμμή «Photos Folder = …» στο αρχείο "
                               "\"%1\", και δώστε στον χρήστη που παίρνει τα αντίγραφα δικαίωμα ανάγνωσης σε αυτόν.")
                    .arg(OptionsFilePath());
    leftOut += (leftOut.isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

void BackupWriter::copyPhotos(const BackupEntry* previous)
{
    if (m_sources.photosFolder.isEmpty() || kindAt(m_sources.photosFolder) != Kind::Folder) {
        tellPhotosMissing();
        return;
    }
    // Read only where the folder proves the office's: an empty mount point holds no photos of it,
    // and a folder another office uses holds none of this one's. Photos the records name and the
    // folder lacks are told below as they are anywhere.
    if (const QString why = PhotosFolderRefusal(m_sources.photosFolder, m_officeIdentity, {}, NamedAsShare(m_sources.photosFolder));
        !why.isEmpty()) {
        leftOut += (leftOut.isEmpty() ? QString() : QStringLiteral("\n")) + why;
        manifest.photosMissing = m_namedPhotos.size();
        manifest.photosFolder = m_sources.photosFolder;
        return;
    }
    const QString target = inFolder(m_partial, PhotosName);
    if (!m_modes.makeFolder(target))
        writeFailed(m_backupFolder, errno);
    // Whether this folder takes hard links at all; where it does not, every photo goes to the
    // shared copies from the first backup on, not to each backup's folder.
    {
        const QString probe = inFolder(m_partial, QStringLiteral("link-probe"));
        QFile(probe).open(QIODevice::WriteOnly);
        m_linksWork = linkPhoto(probe, probe + QStringLiteral("-2")) || !noLinksHere(errno);
        ::unlink(native(probe).constData());
        ::unlink(native(probe + QStringLiteral("-2")).constData());
    }
    const QString earlier = previous ? inFolder(previous->path, PhotosName) : QString();
    QHash<QString, const BackupPhoto*> before;
    if (previous)
        for (const BackupPhoto& p : previous->manifest.photos)
            before.insert(p.name, &p);
    const QString sharedFolder = inFolder(m_backupFolder, SharedName);
    std::vector<PhotoCopy> copies;
    const QDir dir(m_sources.photosFolder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString from = dir.filePath(name);
        struct stat st;
        if (kindAt(from, &st) != Kind::File)
            continue;
        const QString to = inFolder(target, name);
        checkWrite(to);
        // A photo unchanged since the last backup is the same file again, not a second copy: a hard
        // link to it, or the shared copy the last backup named, each kept only once its bytes, read
        // again on the pool, hash as they did when they were copied.
        const BackupPhoto* old = before.value(name);
        struct stat there;
        if (old && old->size == st.st_size && !old->shared.isEmpty() && old->changed == nanoseconds(st.st_mtim)
            && kindAt(inFolder(sharedFolder, old->shared), &there) == Kind::File && there.st_size == st.st_size) {
            copies.push_back({PhotoCopy::ProveShared, from, inFolder(sharedFolder, old->shared), st, manifest.photos.size(), old->shared});
            manifest.photos.push_back({name, qint64(st.st_size), old->shared, old->changed, old->shared});
            m_sharedUsed = true;
            continue;
        }
        bool share = !m_linksWork;
        const Kind stored = old && old->shared.isEmpty() ? kindAt(inFolder(earlier, name), &there) : Kind::Missing;
        if (m_linksWork && old && old->shared.isEmpty() && !old->sha256.isEmpty() && stored == Kind::File
            && there.st_size == st.st_size && there.st_mtim.tv_sec == st.st_mtim.tv_sec
            && there.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
            if (linkPhoto(inFolder(earlier, name), to)) {
                copies.push_back({PhotoCopy::Prove, from, to, st, manifest.photos.size(), old->sha256});
                copies.back().stored = inFolder(earlier, name);
                copies.back().storedSha256 = old->sha256;
                manifest.photos.push_back({name, qint64(st.st_size), {}, 0, old->sha256});
                continue;
            }
            // A file with as many links as the file system allows is shared from then on.
            m_linksWork = !noLinksHere(errno);
            share = !m_linksWork || errno == EMLINK;
        }
        if (share) {
            const QString sha256 = sharePhoto(from, st);
            if (!sha256.isEmpty())
                manifest.photos.push_back({name, qint64(st.st_size), sha256, nanoseconds(st.st_mtim), sha256});
            continue;
        }
        copies.push_back({PhotoCopy::Copy, from, to, st, manifest.photos.size(), {}});
        // The previous backup's copy of a photo of the same size cut short, grown or gone: told and
        // mended as a decayed one, once this backup's copy shows the photo's bytes are the same.
        if (old && old->shared.isEmpty() && !old->sha256.isEmpty() && old->size == st.st_size
            && (stored != Kind::File || there.st_size != old->size)) {
            copies.back().decayed = true;
            copies.back().stored = inFolder(earlier, name);
            copies.back().storedSha256 = old->sha256;
        }
        manifest.photos.push_back({name, qint64(st.st_size), {}, 0, {}});
    }
    copyAll(copies, previous);
    tellPhotosMissing();
}

// The photos to copy or to prove, a few at once: the copying of many small files waits on the system
// more than on the disk. A failure is judged in the photos' order once all are done.
void BackupWriter::copyAll(std::vector<PhotoCopy>& all, const BackupEntry* previous)
{
    std::atomic<size_t> next = 0;
    const auto copy = [this](PhotoCopy& c) {
        Hash hash = newHash();
        c.error = hash && copyFile(c.from, c.to, c.st, m_modes, hash.get()) ? 0 : (errno ? errno : EIO);
        if (c.error == 0)
            c.sha256 = hexDigest(hash.get());
    };
    onPool(4, [&] {
        for (size_t i; (i = next++) < all.size();) {
            PhotoCopy& c = all[i];
            if (c.work == PhotoCopy::Copy) {
                copy(c);
                continue;
            }
            if (sha256Of(c.to) == c.sha256)
                continue;
            c.decayed = true;
            // A link is let go and the photo copied anew; a shared copy is shared anew below.
            if (c.work == PhotoCopy::Prove) {
                ::unlink(native(c.to).constData());
                copy(c);
            }
        }
    });
    std::vector<size_t> gone;
    for (PhotoCopy& c : all) {
        BackupPhoto& photo = manifest.photos[c.entry];
        if (c.work == PhotoCopy::ProveShared) {
            if (c.decayed) {
                // Put right in its place, for every backup that names it, when the office's photo
                // still has its bytes.
                const QString old = c.sha256;
                photo.shared = photo.sha256 = sharePhoto(c.from, c.st, true);
                if (previous)
                    photoDecayed(photo.name, inFolder(inFolder(m_backupFolder, SharedName), old), old,
                                 inFolder(inFolder(m_backupFolder, SharedName), photo.shared), photo.shared, *previous);
                if (photo.shared.isEmpty())
                    gone.push_back(c.entry);
            }
            continue;
        }
        if (c.decayed && previous)
            photoDecayed(photo.name, c.stored, c.storedSha256, c.error == 0 ? c.to : QString(), c.error == 0 ? c.sha256 : QString(),
                         *previous);
        if (c.error == 0) {
            photo.sha256 = c.sha256;
            continue;
        }
        // A photo deleted while the backup runs is no failure of the backup.
        if (kindAt(c.from) != Kind::Missing)
            writeFailed(m_backupFolder, c.error);
        QFile::remove(c.to);
        gone.push_back(c.entry);
    }
    std::sort(gone.begin(), gone.end());
    for (auto at = gone.rbegin(); at != gone.rend(); ++at)
        manifest.photos.erase(manifest.photos.begin() + qsizetype(*at));
    all.clear();
}

void BackupWriter::photoDecayed(const QString& name, const QString& stored, const QString& sha256, const QString& fresh,
                                const QString& freshSha256, const BackupEntry& previous)
{
    // Every earlier backup that names this very file: a shared copy by its name, a linked one by
    // what it is on the disk (a copy gone is the previous backup's alone).
    struct stat decayedAt;
    const bool there = kindAt(stored, &decayedAt) == Kind::File;
    const bool sharedCopy = QFileInfo(stored).absolutePath() == QFileInfo(inFolder(m_backupFolder, SharedName)).absoluteFilePath();
    std::vector<StoredPlace> places;
    std::vector<const BackupEntry*> holders;
    std::vector<const BackupEntry*> all{&previous};
    if (earlier) {
        all.clear();
        for (const BackupEntry& e : *earlier)
            all.push_back(&e);
    }
    for (const BackupEntry* entry : all) {
        const BackupEntry& e = *entry;
        for (const BackupPhoto& p : e.manifest.photos) {
            if (p.sha256 != sha256)
                continue;
            const QString path = photoPath(e, p);
            struct stat st;
            const bool holds = sharedCopy ? path == stored
                                          : (there ? kindAt(path, &st) == Kind::File && st.st_dev == decayedAt.st_dev
                                                         && st.st_ino == decayedAt.st_ino
                                                   : path == stored);
            if (!holds)
                continue;
            places.push_back({path, e.path});
            if (std::find(holders.begin(), holders.end(), &e) == holders.end())
                holders.push_back(&e);
        }
    }
    // Marked at once; then the marks of those put right taken back.
    for (const BackupEntry* e : holders)
        addDecayedPhotos(e->path, {name});
    size_t mended = 0;
    if (!fresh.isEmpty() && freshSha256 == sha256) {
        for (const StoredPlace& p : places)
            if (p.path == fresh || (sharedCopy ? p.path == fresh : relinkOver(fresh, p.path, p.backup)))
                ++mended;
    }
    if (mended == places.size() && !places.empty()) {
        for (const BackupEntry* e : holders) {
            QStringList marked = decayedPhotos(e->path);
            marked.removeAll(name);
            setDecayedPhotos(e->path, marked);
        }
        decayed << QStringLiteral("Η φωτογραφία \"%1\" του αντιγράφου ασφαλείας της %2 (\"%3\") βρέθηκε αλλοιωμένη και γράφτηκε "
                                  "ξανά από το αρχείο του γραφείου· %4.")
                       .arg(name, BackupTimeText(previous.manifest.time), previous.name,
                            holders.size() == 1 ? QStringLiteral("το αντίγραφο είναι πάλι ακέραιο")
                                                : QStringLiteral("τα %1 αντίγραφα που τη μοιράζονται είναι πάλι ακέραια").arg(holders.size()));
        return;
    }
    if (holders.empty()) {
        addDecayedPhotos(previous.path, {name});
        holders.push_back(&previous);
    }
    decayed << QStringLiteral("Η φωτογραφία \"%1\" του αντιγράφου ασφαλείας της %2 (\"%3\") βρέθηκε αλλοιωμένη και σημειώθηκε "
                              "σε %4: επαναφέρονται χωρίς αυτήν. Το νέο αντίγραφο κράτησε δικό του ακέραιο αρχείο της.")
                   .arg(name, BackupTimeText(previous.manifest.time), previous.name,
                        Counted(qint64(holders.size()), QStringLiteral("αντίγραφο"), QStringLiteral("αντίγραφα")));
}

} // namespace backup

using namespace backup;

namespace {
const BackupPhoto* photoOf(const BackupEntry& entry, const QString& name)
{
    const auto photo = std::find_if(entry.manifest.photos.begin(), entry.manifest.photos.end(),
                                    [&](const BackupPhoto& p) { return p.name == name; });
    return photo == entry.manifest.photos.end() ? nullptr : &*photo;
}

bool holdsPhoto(const BackupPhoto& photo, const QString& path)
{
    struct stat here;
    return !photo.sha256.isEmpty() && kindAt(path, &here) == Kind::File && here.st_size == photo.size && sha256Of(path) == photo.sha256;
}
} // namespace

bool HoldsBackupPhoto(const BackupEntry& entry, const QString& name, const QString& path)
{
    const BackupPhoto* photo = photoOf(entry, name);
    return photo && holdsPhoto(*photo, path);
}

PhotoBack RestoreBackupPhoto(const BackupEntry& entry, const QString& name, const QString& photosFolder, QString* why, const QString& as,
                             QString* unshared)
{
    const BackupPhoto* photo = photoOf(entry, name);
    if (!photo)
        return PhotoBack::Missing;
    const QString from = photoPath(entry, *photo);
    const QString to = FileInFolder(photosFolder.endsWith(QLatin1Char('/')) ? photosFolder : photosFolder + QLatin1Char('/'),
                                    as.isEmpty() ? name : as);
    struct stat st;
    if (from.isEmpty() || to.isEmpty())
        return PhotoBack::Missing;
    const Kind stored = kindAt(from, &st);
    if (stored == Kind::Missing)
        return PhotoBack::Missing;
    // A copy cut short or grown is no photo to put back; the office's own file stays as it is.
    if (stored != Kind::File || st.st_size != photo->size)
        return PhotoBack::Damaged;
    // A shared copy's own time is that of the first photo with its bytes: the photo gets its own back.
    if (!photo->shared.isEmpty())
        st.st_mtim = {time_t(photo->changed / 1000000000), long(photo->changed % 1000000000)};
    // The office's file is left as it is only when its bytes are proven the ones the backup wrote: a
    // size and a time say nothing of a byte decayed in place.
    if (holdsPhoto(*photo, to))
        return PhotoBack::Restored;
    const QString temp = to + QStringLiteral(".restoring");
    QFile::remove(temp);
    const auto unwritten = [&] {
        if (why)
            *why = SystemErrorText(errno);
        QFile::remove(temp);
        return PhotoBack::Unwritten;
    };
    // Proven as it is copied: bytes that are no longer the ones the backup wrote never take the
    // place of the office's file.
    Hash hash = newHash();
    if (!hash)
        return PhotoBack::Missing;
    // This account's alone until it is given who could open the file it replaces.
    if (!copyFile(from, temp, st, Modes(), hash.get()))
        return unwritten();
    if (!photo->sha256.isEmpty() && hexDigest(hash.get()) != photo->sha256) {
        QFile::remove(temp);
        return PhotoBack::Damaged;
    }
    const int fd = ::open(native(temp).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return unwritten();
    const QString told = ShareAsReplaced(fd, to);
    ::close(fd);
    if (!told.isEmpty() && unshared)
        *unshared = told;
    if (::rename(native(temp).constData(), native(to).constData()) != 0)
        return unwritten();
    return PhotoBack::Restored;
}
