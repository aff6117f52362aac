#include "core/PhotosFolder.h"
#include "core/AppState.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/files/OwnFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

QString ReadyPhotosFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(folder);
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    if (info.exists() || info.isSymLink())
        return u"Ο φάκελος φωτογραφιών \"%1\" δεν είναι φάκελος. Ελέγξτε τον φάκελο φωτογραφιών στις ρυθμίσεις."_s.arg(folder);
    const QString parent = info.absolutePath();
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
