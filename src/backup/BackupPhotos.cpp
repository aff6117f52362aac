#include "backup/BackupWriter.h"
#include "core/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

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

// The photo into the backup folder's shared copies, unless the same bytes are there already;
// its SHA-256, the copy's name. A copy this program makes is listed, so that the keeping rules
// remove no file of that folder that the program did not put there.
QString BackupWriter::sharePhoto(const QString& from, const struct stat& st)
{
    const QString folder = inFolder(m_backupFolder, SharedName);
    if (kindAt(folder) == Kind::Missing && !m_modes.makeFolder(folder) && errno != EEXIST)
        writeFailed(m_backupFolder, errno);
    if (kindAt(folder) != Kind::Folder)
        writeFailed(m_backupFolder, ENOTDIR);
    const QString temp = inFolder(folder, QStringLiteral("incoming-%1.part")
                                              .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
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
    if (kindAt(copy, &there) == Kind::File && there.st_size == st.st_size) {
        ::unlink(native(temp).constData());
    } else {
        QFile list(inFolder(m_backupFolder, SharedListName));
        const QByteArray line = sha256.toLatin1() + '\n';
        const bool listed = !sha256.isEmpty() && list.open(QIODevice::Append) && list.write(line) == line.size() && list.flush();
        if (list.isOpen())
            m_modes.apply(list.handle(), false);
        if (!listed || ::rename(native(temp).constData(), native(copy).constData()) != 0) {
            const int e = !listed ? (errno ? errno : EIO) : errno;
            ::unlink(native(temp).constData());
            writeFailed(m_backupFolder, e);
        }
    }
    m_sharedUsed = true;
    return sha256;
}

void BackupWriter::copyPhotos(const BackupEntry* previous)
{
    if (m_sources.photosFolder.isEmpty() || kindAt(m_sources.photosFolder) != Kind::Folder)
        return;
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
        // A photo unchanged since the last backup is the same file again, not a second copy:
        // a hard link to it, or the shared copy the last backup named.
        const BackupPhoto* old = before.value(name);
        struct stat there;
        if (old && old->size == st.st_size && !old->shared.isEmpty() && old->changed == nanoseconds(st.st_mtim)
            && kindAt(inFolder(sharedFolder, old->shared), &there) == Kind::File && there.st_size == st.st_size) {
            manifest.photos.push_back({name, qint64(st.st_size), old->shared, old->changed});
            continue;
        }
        bool share = !m_linksWork;
        if (m_linksWork && old && old->shared.isEmpty() && kindAt(inFolder(earlier, name), &there) == Kind::File
            && there.st_size == st.st_size && there.st_mtim.tv_sec == st.st_mtim.tv_sec
            && there.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
            if (linkPhoto(inFolder(earlier, name), to)) {
                manifest.photos.push_back({name, qint64(st.st_size), {}, 0});
                continue;
            }
            // A file with as many links as the file system allows is shared from then on.
            m_linksWork = !noLinksHere(errno);
            share = !m_linksWork || errno == EMLINK;
        }
        if (share) {
            const QString sha256 = sharePhoto(from, st);
            if (!sha256.isEmpty())
                manifest.photos.push_back({name, qint64(st.st_size), sha256, nanoseconds(st.st_mtim)});
            continue;
        }
        copies.push_back({from, to, st, manifest.photos.size()});
        manifest.photos.push_back({name, qint64(st.st_size), {}, 0});
    }
    copyAll(copies);
}

// The photos to copy, a few at once: the copying of many small files waits on the system more
// than on the disk. A failure is judged in the photos' order once all are done.
void BackupWriter::copyAll(std::vector<PhotoCopy>& all)
{
    std::atomic<size_t> next = 0;
    onPool(4, [&] {
        for (size_t i; (i = next++) < all.size();)
            all[i].error = copyFile(all[i].from, all[i].to, all[i].st, m_modes) ? 0 : (errno ? errno : EIO);
    });
    std::vector<size_t> gone;
    for (const PhotoCopy& c : all) {
        if (c.error == 0)
            continue;
        // A photo deleted while the backup runs is no failure of the backup.
        if (kindAt(c.from) != Kind::Missing)
            writeFailed(m_backupFolder, c.error);
        QFile::remove(c.to);
        gone.push_back(c.entry);
    }
    for (auto at = gone.rbegin(); at != gone.rend(); ++at)
        manifest.photos.erase(manifest.photos.begin() + qsizetype(*at));
    all.clear();
}

} // namespace backup

using namespace backup;

bool RestoreBackupPhoto(const BackupEntry& entry, const QString& name, const QString& photosFolder)
{
    const auto photo = std::find_if(entry.manifest.photos.begin(), entry.manifest.photos.end(),
                                    [&](const BackupPhoto& p) { return p.name == name; });
    if (photo == entry.manifest.photos.end())
        return false;
    const QString from = photoPath(entry, *photo);
    const QString to = FileInFolder(photosFolder.endsWith(QLatin1Char('/')) ? photosFolder : photosFolder + QLatin1Char('/'), name);
    struct stat st, here;
    if (from.isEmpty() || to.isEmpty() || kindAt(from, &st) != Kind::File)
        return false;
    // A shared copy's own time is that of the first photo with its bytes: the photo gets its own back.
    if (!photo->shared.isEmpty())
        st.st_mtim = {time_t(photo->changed / 1000000000), long(photo->changed % 1000000000)};
    if (kindAt(to, &here) == Kind::File && here.st_size == st.st_size && here.st_mtim.tv_sec == st.st_mtim.tv_sec)
        return true;
    const QString temp = to + QStringLiteral(".restoring");
    QFile::remove(temp);
    if (!copyFile(from, temp, st, Modes::Of(photosFolder)) || ::rename(native(temp).constData(), native(to).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}
