/*
 * Decides whether a folder may serve as an office's photos folder, and marks it once that is
 * proven. ReadyPhotosFolder deals with the folder's existence and makes it only in two known
 * places. The refusal checks first read the office's mark, and fall back on the folder's contents
 * and its device only when no mark is there. A refusal is a text for the user, and an empty string
 * means acceptance.
 */
#include "core/PhotosFolder.h"
#include "core/AppState.h"
#include "core/OfficeIdentity.h"
#include "core/Settings.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/files/OwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// A folder already there is accepted at once, whatever it holds; whose it is, PhotosFolderRefusal
// answers.
QString ReadyPhotosFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(folder);
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    // exists() follows links, so a link whose target is gone shows only through isSymLink().
    if (info.exists() || info.isSymLink())
        return u"Ο φάκελος φωτογραφιών \"%1\" δεν είναι φάκελος. Ελέγξτε τον φάκελο φωτογραφιών στις ρυθμίσεις."_s.arg(folder);
    const QString parent = info.absolutePath();
    // The name alone is not enough: the office's main file must lie beside it, which an empty
    // mount point does not have.
    const bool officesOwn = info.fileName() == OwnFileName(OwnName::OfficePhotos)
        && QFileInfo(parent + u'/' + OwnFileName(OwnName::MainDatabase)).isFile();
    const bool stationsOwn = info.fileName() == OwnFileName(OwnName::StationPhotos)
        && QFileInfo(parent) == QFileInfo(QDir::cleanPath(DataFolder()));
    if (officesOwn || stationsOwn) {
        // One level only: the folder it lies in is there already.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST)
            return {};
        return u"Ο φάκελος φωτογραφιών \"%1\" δεν μπόρεσε να δημιουργηθεί: %2."_s.arg(folder, SystemErrorText(errno));
    }
    return u"Ο φάκελος φωτογραφιών \"%1\" δεν υπάρχει: ο κοινόχρηστος φάκελος του γραφείου ίσως δεν είναι συνδεδεμένος σε "
           "αυτόν τον υπολογιστή. Συνδέστε τον και δοκιμάστε ξανά."_s.arg(folder);
}

QString PhotoCopySuffix()
{
    return u".lancopy"_s;
}

QString PhotosMarkName()
{
    return u".Orvalis.office"_s;
}

namespace {

QByteArray inFolder(const QString& folder, const QString& name)
{
    return QFile::encodeName(QDir::cleanPath(folder) + u'/' + name);
}

// Absent lets the caller judge by the folder's contents, while Unreadable ends in a refusal, so
// the two must stay apart.
enum class Mark { Absent, Held, Unreadable };

// The identity a folder's mark holds. Read through the descriptor that was checked, and only as
// much of it as an identity takes: whatever lies there under the name is outside input.
Mark readMark(const QString& folder, QString& identity, int& error)
{
    // A link under the mark's name fails to open instead of being followed, and O_NONBLOCK keeps a
    // pipe lying there from hanging the open.
    const int fd = ::open(inFolder(folder, PhotosMarkName()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        // A missing folder gives ENOENT too and counts as Absent; PhotosFolderRefusal then meets
        // it at opendir.
        return error == ENOENT ? Mark::Absent : Mark::Unreadable;
    }
    struct stat st {};
    char text[512];
    // Stays -1 unless the read succeeds, so one test after the close covers all three failures.
    ssize_t n = -1;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EISDIR;
    else if ((n = ::read(fd, text, sizeof text)) < 0)
        error = errno;
    ::close(fd);
    if (n < 0)
        return Mark::Unreadable;
    // Trimming drops the line feed WritePhotosMark ends the file with; without it no mark would
    // equal its identity.
    identity = QString::fromUtf8(text, n).trimmed();
    // A mark cut to nothing names no office: it proves nothing, and is told as damaged.
    if (identity.isEmpty()) {
        error = EIO;
        return Mark::Unreadable;
    }
    return Mark::Held;
}

} // namespace

bool WritePhotosMark(const QString& folder, const QString& identity)
{
    if (identity.isEmpty())
        return true;
    QString held;
    int error = 0;
    // A mark that already names this office is left untouched.
    if (readMark(folder, held, error) == Mark::Held && held == identity)
        return true;
    const QByteArray mark = inFolder(folder, PhotosMarkName());
    // The new text is written beside the mark and renamed over it, so a reader finds the old mark
    // or the whole new one. A leftover from an interrupted write is removed first, as O_EXCL would
    // fail on it.
    const QByteArray temp = mark + ".new";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray text = identity.toUtf8() + '\n';
    // A short write counts as failed, and the data is flushed before the rename can put it in the
    // mark's place.
    bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    const int writeError = errno;
    // close() stands first so that it runs even when the write failed.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temp.constData(), mark.constData()) == 0)
        return true;
    const int failed = written ? errno : writeError;
    ::unlink(temp.constData());
    // Restored because the unlink above may have changed it, and callers are promised the reason
    // in errno.
    errno = failed;
    return false;
}

QString PhotosFolderRefusal(const QString& folder, const QString& identity, const QStringList& namedPhotos, bool namedShare)
{
    QString held;
    int error = 0;
    switch (readMark(folder, held, error)) {
    case Mark::Held:
        // With no identity to compare, any readable mark is accepted.
        if (identity.isEmpty() || held == identity)
            return {};
        return u"Ο φάκελος φωτογραφιών \"%1\" είναι φάκελος άλλου γραφείου: το σημάδι του (\"%2\") δεν ονομάζει αυτό το γραφείο. "
               "Δεν γράφεται ούτε διαβάζεται τίποτα εκεί· ελέγξτε τον φάκελο φωτογραφιών στις ρυθμίσεις."_s
            .arg(folder, PhotosMarkName());
    case Mark::Unreadable:
        return u"Το σημάδι του γραφείου \"%1\" στον φάκελο φωτογραφιών \"%2\" δεν διαβάζεται (%3), και χωρίς αυτό ο φάκελος "
               "δεν αναγνωρίζεται ως φάκελος του γραφείου. Ελέγξτε τον φάκελο και τα δικαιώματά του."_s
            .arg(PhotosMarkName(), folder, SystemErrorText(error));
    case Mark::Absent: break;
    }
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    QSet<QString> there;
    if (DIR* dir = ::opendir(path.constData())) {
        // Dot entries are skipped, so a folder holding only hidden files counts as empty below.
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                there.insert(QFile::decodeName(entry->d_name));
        ::closedir(dir);
    } else {
        return u"Ο φάκελος φωτογραφιών \"%1\" δεν διαβάζεται: %2."_s.arg(folder, SystemErrorText(errno));
    }
    const auto isThere = [&there](const QString& name) { return there.contains(name); };
    // One match is enough: with three photos named and one found, the folder passes; with none
    // found, it is refused.
    if (!namedPhotos.isEmpty() && std::none_of(namedPhotos.cbegin(), namedPhotos.cend(), isThere))
        return u"Ο φάκελος φωτογραφιών \"%1\" δεν έχει καμία από τις %2 φωτογραφίες που ονομάζουν οι εγγραφές του γραφείου: δεν "
               "είναι ο φάκελος του γραφείου, και ο κοινόχρηστος φάκελος ίσως δεν είναι συνδεδεμένος σε αυτόν τον υπολογιστή. "
               "Συνδέστε τον και δοκιμάστε ξανά."_s
            .arg(folder)
            .arg(namedPhotos.size());
    // A mounted share normally has another device number than the folder above it, so equal
    // numbers on an empty folder mean nothing is mounted. If either stat fails, this test refuses
    // nothing.
    struct stat self {}, parent {};
    if (namedShare && there.isEmpty() && ::stat(path.constData(), &self) == 0
        && ::stat(QFile::encodeName(QDir::cleanPath(folder + u"/.."_s)).constData(), &parent) == 0 && self.st_dev == parent.st_dev)
        return u"Ο φάκελος φωτογραφιών \"%1\" είναι άδειος και βρίσκεται στον δίσκο αυτού του υπολογιστή: ο κοινόχρηστος φάκελος "
               "του γραφείου δεν είναι συνδεδεμένος εκεί. Συνδέστε τον και δοκιμάστε ξανά."_s
            .arg(folder);
    return {};
}

bool NamedAsShare(const QString& folder)
{
    // Both paths are cleaned, so "/mnt/photos/" and "/mnt/photos" match; an empty setting names no
    // folder.
    const QString share = settings().ServerPhotosFolder;
    return !share.isEmpty() && QDir::cleanPath(share) == QDir::cleanPath(folder);
}

QString OfficePhotosRefusal(const QString& folder, Database& main, bool markIt)
{
    const QString identity = OfficeIdentity(main);
    QString held;
    int error = 0;
    // The mark alone proves it: the office's records are not read for a folder already known.
    if (!identity.isEmpty() && readMark(folder, held, error) == Mark::Held && held == identity)
        return {};
    QStringList named;
    for (auto rs = main.OpenRecordset(u"SELECT DISTINCT img_name FROM %1 WHERE img_name IS NOT NULL AND img_name <> ''"_s.arg(
             main.Qualified(u"est_images"_s)));
         !rs->isEOF(); rs->MoveNext())
        named << rs->Fields(0).toString();
    // Reads the mark again, this time to tell another office's or an unreadable mark from none.
    QString why = PhotosFolderRefusal(folder, identity, named, NamedAsShare(folder));
    // An empty answer means the mark is absent, already this office's, or there is no identity to
    // write, so another office's mark is not overwritten here. A failed write does not change the
    // answer; the next call simply goes through the records again.
    if (why.isEmpty() && markIt)
        WritePhotosMark(folder, identity);
    return why;
}
