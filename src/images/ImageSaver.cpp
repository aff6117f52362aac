/*
 * Writes a picture through the Qt image writer that its file extension picks from a table filled
 * in the constructor, and turns a failed write into a numeric code with its text. The extension is
 * looked up first, then the picture is tested for null, and after that a writer is made. Past the
 * extension check a failure both emits GdiError and returns false, so a caller that wants the
 * reason must be connected before the call.
 */
#include "images/ImageSaver.h"

#include <QImageWriter>

namespace {

// The status codes of the imaging library the saved files were first made with.
constexpr int InvalidParameter = 2;
constexpr int Win32Error = 7;
constexpr int AccessDenied = 12;
constexpr int UnknownImageFormat = 13;
constexpr int GenericError = 1;

} // namespace

ImageSaver::ImageSaver(QObject* parent) : QObject(parent)
{
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        m_patterns.insert(QStringLiteral("*.") + QString::fromLatin1(format).toUpper(), format);
}

QString ImageSaver::GetExtension(const QString& sFile)
{
    const qsizetype dot = sFile.lastIndexOf(u'.');
    // A dot in a folder name does not count: "a.b/photo" has its last dot at 1 and a slash after
    // it, so the result is empty.
    if (dot < 0 || sFile.indexOf(u'\\', dot) >= 0 || sFile.indexOf(u'/', dot) >= 0)
        return QString();
    return sFile.mid(dot + 1);
}

QString ImageSaver::GdiErrorString(int lError)
{
    static const char* const texts[] = {"Generic Error", "Invalid Parameter", "Out Of Memory", "Object Busy",
                                        "Insufficient Buffer", "Not Implemented", "Win32 Error", "Wrong State",
                                        "Aborted", "File Not Found", "Value Overflow", "Access Denied",
                                        "Unknown Image Format", "FontFamily Not Found", "FontStyle Not Found",
                                        "Not TrueType Font", "Unsupported Gdiplus Version",
                                        "Gdiplus Not Initialized", "Property Not Found", "Property Not Supported"};
    // Codes start at 1 and the array at 0, so code 12 reads texts[11], "Access Denied". The bound
    // 20 is the array's length and must change with it.
    if (lError >= 1 && lError <= 20)
        return QString::fromLatin1(texts[lError - 1]);
    return QStringLiteral("Unknown GDI+ Error");
}

bool ImageSaver::PictureBoxToFile(const QImage& pic, const QString& sFilename, int lQuality)
{
    const QString ext = GetExtension(sFilename);
    const auto format = m_patterns.constFind(QStringLiteral("*.") + ext.toUpper());
    if (ext.isEmpty() || format == m_patterns.cend())
        return false;
    if (pic.isNull()) {
        emit GdiError(GdiErrorString(InvalidParameter), InvalidParameter);
        return false;
    }
    QImageWriter writer(sFilename, *format);
    if (ext.startsWith(u'J', Qt::CaseInsensitive))
        writer.setQuality(lQuality);
    if (writer.write(pic))
        return true;
    int status = GenericError;
    switch (writer.error()) {
    case QImageWriter::DeviceError:
        // A device that is not open after the failed write is told as 12, one that is open as 7.
        status = writer.device() && !writer.device()->isOpen() ? AccessDenied : Win32Error;
        break;
    case QImageWriter::UnsupportedFormatError:
        status = UnknownImageFormat;
        break;
    case QImageWriter::InvalidImageError:
        status = InvalidParameter;
        break;
    default:
        break;
    }
    emit GdiError(GdiErrorString(status), status);
    return false;
}
