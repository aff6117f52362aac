/*
 * Prepares pictures for sending, makes thumbnails and downloads a partner's picture text. Both
 * encoders go through preparedFile, which passes a fitting JPEG or GIF on as it is and re-encodes
 * anything else into the work folder; one then writes a .uue file, the other returns the text in
 * memory. ImageDownload sorts each failure into the partner's, the user's or this station's. While
 * it waits, its transfer is reachable through a variable shared with AbortImageDownload, so one
 * download at a time is assumed.
 */
#include "images/ImageConverter.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/FileHelpers.h"
#include "images/ImageGeometry.h"
#include "images/ImageSaver.h"
#include "images/UuCodec.h"
#include "platform/network/HttpTransfer.h"
#include "platform/desktop/MsgBox.h"
#include "platform/files/WholeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>

namespace ImageConverter {

namespace {

const QString Title = QStringLiteral("Μετατροπή Εικόνας");
constexpr int JpegQuality = 60;

QString preparingLine(const QString& SrcFile)
{
    return QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την προετοιμασία της εικόνας \"") + SrcFile +
           QStringLiteral("\" για αποστολή");
}

void showPrepareError(const QString& SrcFile, int number, const QString& description)
{
    MsgBox(QStringList{QStringLiteral("Σφάλμα: ") + QString::number(number), preparingLine(SrcFile),
                       QStringLiteral("στο web."), QStringLiteral("Περιγραφή σφάλματος:"), description}
               .join(u'\n'),
           MsgIcon::Critical, MsgButtons::Ok, Title);
}

// What went wrong in the user's words: the reader's own texts are English.
QString readerErrorText(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("Το αρχείο δεν βρέθηκε.");
    case QImageReader::DeviceError:
        return QStringLiteral("Το αρχείο δεν μπόρεσε να διαβαστεί.");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("Η μορφή του αρχείου δεν είναι μορφή εικόνας που υποστηρίζεται.");
    case QImageReader::InvalidDataError:
        return QStringLiteral("Το αρχείο δεν περιέχει έγκυρη εικόνα ή είναι κατεστραμμένο.");
    // Leaves the switch for the general text below, which also serves a value the cases don't
    // name.
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("Άγνωστο σφάλμα κατά την ανάγνωση της εικόνας.");
}

} // namespace

// A mode other than ExchangeMode gets the lower limit of 300 pixels.
int HeightLimit(int imgMode)
{
    return imgMode == ExchangeMode ? 768 : 300;
}

// Ends in a slash, so callers append a file name directly.
QString WorkFolder()
{
    return DataFolder() + OwnFileName(OwnName::WorkFolder) + u'/';
}

namespace {

// The file whose bytes travel: the source itself, or its JPEG re-encoded into the work folder when
// it is no JPEG or GIF or is too tall; "" after showing what failed. ext gets the extension the
// receiver is to store it under; bytes the file's bytes when they were read on the way.
QString preparedFile(const QString& SrcFile, int imgMode, QString& ext, QByteArray* bytes = nullptr)
{
    const int limit = HeightLimit(imgMode);
    const QString title = FileBaseName(SrcFile);
    ext = FileExtension(SrcFile);
    const QString lowerExt = ext.toLower();
    // Only these two extensions may travel unchanged, so ".png", ".bmp" and also ".jpeg" are
    // encoded anew. A GIF above the height limit becomes a JPEG as well, by the tooTall test
    // below.
    const bool reencode = lowerExt != QLatin1String(".jpg") && lowerExt != QLatin1String(".gif");

    // A photo's size is in its first bytes, and they travel as they are: one read serves both.
    if (bytes && lowerExt == QLatin1String(".jpg")) {
        QFile file(SrcFile);
        if (file.open(QIODevice::ReadOnly)) {
            *bytes = file.readAll();
            // A frame size that can't be found here is no error yet: the picture falls through to
            // QImageReader, which decides and reports.
            const QSize size = ImageGeometry::JpegFrameSize(*bytes);
            if (size.isValid() && size.height() <= limit)
                return SrcFile;
        }
        // UUEncodeImageText takes non-empty bytes as the ones to send, so those of a photo that is
        // too tall must not stay behind.
        bytes->clear();
    }

    QImageReader reader(SrcFile);
    // Height test, scaling and reading all work on the stored orientation.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // reader.size() is invalid for a missing file and for one whose kind or header can't be read;
    // both end in a message and an empty path.
    if (!QFileInfo::exists(SrcFile) || !size.isValid()) {
        reader.read();   // sets the reader's error for the message
        showPrepareError(SrcFile, int(reader.error()), readerErrorText(reader.error()));
        return QString();
    }
    const bool tooTall = size.height() > limit;
    if (!reencode && !tooTall)
        return SrcFile;

    const QSize target = ImageGeometry::HeightLimitedSize(size, limit);
    // A picture re-encoded only for its format may already fit, and is then read at its own size.
    if (target != size)
        reader.setScaledSize(target);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        showPrepareError(SrcFile, int(reader.error()), readerErrorText(reader.error()));
        return QString();
    }
    EnsureTempFolder();
    const QString jpeg = WorkFolder() + title + QStringLiteral(".jpg");
    ImageSaver saver;
    int number = 0;
    QString description;
    // Connected without a receiver object, the lambda runs directly when the signal is emitted, so
    // number and description are filled by the time PictureBoxToFile returns.
    QObject::connect(&saver, &ImageSaver::GdiError, [&](const QString& text, int code) {
        number = code;
        description = text;
    });
    if (!saver.PictureBoxToFile(picture, jpeg, JpegQuality)) {
        showPrepareError(SrcFile, number, description);
        return QString();
    }
    // "plan.png" is to be stored as ".jpg", while a too tall "photo.JPG" keeps the extension as
    // its owner wrote it.
    if (lowerExt != QLatin1String(".jpg"))
        ext = QStringLiteral(".jpg");
    return jpeg;
}

void showEncodeError(const QString& SrcFile)
{
    MsgBox(QStringList{preparingLine(SrcFile), QStringLiteral("στο web."),
                       QStringLiteral("Η αποστολή της εικόνας είναι αδύνατη.")}
               .join(u'\n'),
           MsgIcon::Critical, MsgButtons::Ok, Title);
}

} // namespace

// Returns the bare name of the .uue file in the work folder, not its path, or an empty string
// after a message. NewFileName is the source's base name with the extension the receiver should
// use: "plan.png" gives "plan.uue" and "plan.jpg".
QString UUEncodeImage(const QString& SrcFile, QString& NewFileName, int imgMode)
{
    QString ext;
    const QString encoded = preparedFile(SrcFile, imgMode, ext);
    if (encoded.isEmpty())
        return QString();
    EnsureTempFolder();
    const QString title = FileBaseName(SrcFile);
    const QString uue = title + QStringLiteral(".uue");
    const bool written = UUEncodeFile(encoded, WorkFolder() + uue);
    NewFileName = title + ext;
    if (written)
        return uue;
    showEncodeError(SrcFile);
    return QString();
}

QByteArray UUEncodeImageText(const QString& SrcFile, QString& NewFileName, int imgMode)
{
    QString ext;
    QByteArray bytes;
    const QString encoded = preparedFile(SrcFile, imgMode, ext, &bytes);
    if (encoded.isEmpty())
        return QByteArray();
    NewFileName = FileBaseName(SrcFile) + ext;
    // Empty bytes mean that preparedFile did not hand over what it read: the picture was
    // re-encoded, or is a GIF sent as it is.
    if (bytes.isEmpty()) {
        QFile in(encoded);
        const bool opened = in.open(QIODevice::ReadOnly);
        if (opened)
            bytes = in.readAll();
        // A picture made for the post is not kept: only this one goes, as the work folder is
        // shared with the exchange's batches.
        if (encoded != SrcFile)
            QFile::remove(encoded);
        if (!opened) {
            showEncodeError(SrcFile);
            return QByteArray();
        }
    }
    return UUEncodeText(LastPathPart(encoded), bytes);
}

// Returns a null image for an empty path or an unreadable picture, without a message; otherwise an
// image of the full box size with the picture drawn in its place.
QImage CreateThumb(const QString& path)
{
    using namespace ImageGeometry;
    const QSize box = ToPixels(QSizeF(ThumbBoxWidth, ThumbBoxHeight));
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return QImage();
    const QRectF placed = ThumbPlacement(ToTwips(size));
    // Kept in fractions of a pixel, so that the painter can place the picture more exactly than
    // whole pixels would.
    const QRectF drawn(placed.left() / TwipsPerPixel, placed.top() / TwipsPerPixel, placed.width() / TwipsPerPixel,
                       placed.height() / TwipsPerPixel);
    // A very flat picture may come out 0.3 pixels high, which rounds to 0; at least 1 is read,
    // since a size of 0 would give no picture.
    const QSize readSize(qMax(1, RoundHalfEven(drawn.width())), qMax(1, RoundHalfEven(drawn.height())));
    if (readSize != size)
        reader.setScaledSize(readSize);
    const QImage picture = reader.read();
    if (picture.isNull())
        return QImage();
    QImage thumb(box, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the part around the picture has to be filled.
    thumb.fill(Qt::white);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawn, picture);
    return thumb;
}

namespace {

// Points to a local object of ImageDownload and is set only around its Get call.
HttpTransfer* downloadUnderWay = nullptr;
// 0 leaves the transfer its own time limit.
int downloadTimeout = 0;

} // namespace

// Has an effect only when called while Get is waiting; otherwise it does nothing.
void AbortImageDownload()
{
    if (downloadUnderWay)
        downloadUnderWay->Abort();
}

void SetDownloadTimeout(int ms)
{
    downloadTimeout = ms;
}

// True once the whole answer is in the work folder under the last part of ImgName. On failure
// stationsFault gets a text only when the cause lies on this side, and an empty one when it is the
// partner's; both pointers may be null.
bool ImageDownload(const QString& imgURL, const QString& ImgName, QString* stationsFault, DownloadFault* why)
{
    const auto fault = [stationsFault, why](DownloadFault kind, const QString& text) {
        if (stationsFault)
            *stationsFault = text;
        if (why)
            *why = kind;
        return false;
    };
    if (why)
        *why = DownloadFault::None;
    EnsureTempFolder();
    HttpTransfer transfer;
    if (downloadTimeout > 0)
        transfer.setTimeout(downloadTimeout);
    downloadUnderWay = &transfer;
    const HttpResult answer = transfer.Get(QUrl(imgURL));
    // Cleared at once, as transfer ends with this function and a later abort must not reach it.
    downloadUnderWay = nullptr;
    if (!answer.ok) {
        // What the partner gave (an address that is none, a redirect or a body past its bound) or
        // its server's answer that it has no such picture (4xx) is the partner's; anything else
        // is the way's or this station's, and says nothing of the picture.
        const HttpFailure f = answer.failure;
        // Tested before the general 4xx case, which would otherwise take it: 404 gives NotFound,
        // 403 gives Partners, and 503 falls through to Station.
        if (f == HttpFailure::Status && (answer.status == 404 || answer.status == 410))
            return fault(DownloadFault::NotFound, QString());
        const bool partners = (f == HttpFailure::Status && answer.status >= 400 && answer.status < 500) || f == HttpFailure::Address
            || f == HttpFailure::Redirects || f == HttpFailure::InsecureRedirect || f == HttpFailure::InvalidRedirect
            || f == HttpFailure::TooLarge;
        if (partners)
            return fault(DownloadFault::Partners, QString());
        if (answer.cancelled || f == HttpFailure::Cancelled)
            return fault(DownloadFault::Cancelled, QStringLiteral("η αναμονή της εικόνας διακόπηκε από τον χρήστη"));
        // Both are time running out; the separate kind lets SyncUpdate set SyncServerSilent.
        const bool silent = f == HttpFailure::Stalled || f == HttpFailure::Deadline;
        return fault(silent ? DownloadFault::Silent : DownloadFault::Station, answer.error);
    }
    // QSaveFile writes to a temporary file until it is committed, so a failed write does not leave
    // half an answer under the final name.
    QSaveFile file(WorkFolder() + LastPathPart(ImgName));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(answer.body) == answer.body.size() && CommitWhole(file);
    if (!written) {
        // Saved first, because the disk query on the next line may change errno.
        const int error = errno;
        if (DiskFull(WorkFolder(), answer.body.size()))
            return fault(DownloadFault::NotWritten, FullDiskText(WorkFolder()));
        return fault(DownloadFault::NotWritten, QStringLiteral("το αρχείο \"%1\" δεν γράφτηκε σε αυτόν τον υπολογιστή (%2)")
                                                 .arg(file.fileName(), SystemErrorText(error)));
    }
    return true;
}

bool DiskFull(const QString& folder, qint64 wanted)
{
    QStorageInfo disk(folder);
    disk.refresh();
    // Asks for at least one byte, so a disk with none free counts as full even when wanted is 0. A
    // folder whose storage can't be determined counts as not full.
    return disk.isValid() && disk.bytesAvailable() < std::max<qint64>(wanted, 1);
}

QString FullDiskText(const QString& folder)
{
    return QStringLiteral("ο δίσκος αυτού του υπολογιστή είναι γεμάτος (φάκελος \"%1\")").arg(QDir::toNativeSeparators(QDir::cleanPath(folder)));
}

} // namespace ImageConverter
