#pragma once
// Saves a picture to a file in the format its extension asks for; a JPEG ("j…" extensions) takes a
// quality. Failures are told with the old imaging library's status codes and texts, which the
// conversion's error message carries.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

class ImageSaver : public QObject
{
    Q_OBJECT
public:
    explicit ImageSaver(QObject* parent = nullptr);

    // False without an event when no writer serves the extension; false with GdiError when the
    // picture can not be written.
    bool PictureBoxToFile(const QImage& pic, const QString& sFilename, int lQuality);
    // The text after the last "."; "" without one or when a folder separator follows it.
    static QString GetExtension(const QString& sFile);
    static QString GdiErrorString(int lError);

signals:
    void GdiError(const QString& text, int code);

private:
    QHash<QString, QByteArray> m_patterns;   // "*.JPG" -> writer format, keys in upper case
};
