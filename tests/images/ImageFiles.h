#pragma once
// Picture files for the image tests: made by Qt's writers, and GIF files made by hand (Qt writes
// no GIF).

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

namespace ImageFiles {

// A picture with a diagonal so that scaling shows; saved in the format the extension names.
inline bool Write(const QString& path, int width, int height, const char* format = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter p(&image);
    p.setPen(Qt::yellow);
    p.drawLine(0, 0, width - 1, height - 1);
    p.end();
    return image.save(path, format);
}

// A picture strewn with blocks of colour, the same for the same seed: compressed, its data outweigh
// its tables, as a photo's do, so a loss in its middle falls in the data.
inline QImage Blocks(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter p(&image);
    QRandomGenerator random(seed);
    for (int i = 0; i < width * height / 160; ++i)
        p.fillRect(random.bounded(width), random.bounded(height), width / 13, height / 13, QColor::fromRgb(random.generate()));
    p.end();
    return image;
}

// A GIF of one colour. Its LZW stream restarts after every two pixels, so the codes stay 3 bits.
inline bool WriteGif(const QString& path, int width, int height)
{
    QByteArray gif("GIF89a");
    const auto le16 = [&gif](int v) { gif.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    le16(width);
    le16(height);
    gif.append(char(0x81)).append('\0').append('\0');               // global table of 4 colours
    gif.append(QByteArray("\xC8\x50\x28\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00", 12));
    gif.append(',');
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    gif.append('\0').append(char(2));                                // min code size 2
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    const int pixels = width * height;
    for (int i = 0; i < pixels; i += 2) {
        put(4);   // clear
        put(0);
        if (i + 1 < pixels)
            put(0);
    }
    put(5);       // end
    if (count > 0)
        data.append(char(bits & 0xFF));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append('\0').append(';');
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(gif) == gif.size();
}

} // namespace ImageFiles
