#pragma once
// Picture files for the image tests: made by Qt's writers, JPEG files of the forms Qt does not
// write made by the JPEG library itself, and GIF files made by hand (Qt writes no GIF).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QImageWriter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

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
    // One statement a draw: as a call's arguments their order is the compiler's, and the pictures the
    // tests' floors were set on are those of gcc, which draws them from the right.
    for (int i = 0; i < width * height / 160; ++i) {
        const QColor colour = QColor::fromRgb(random.generate());
        const int y = random.bounded(height);
        const int x = random.bounded(width);
        p.fillRect(x, y, width / 13, height / 13, colour);
    }
    p.end();
    return image;
}

// A picture as a camera takes one: light that changes smoothly over it, soft shapes, and the
// sensor's noise in every pixel, the same for the same seed. Its JPEG data are dense, as a photo's
// are, with no long runs of blocks alike.
inline QImage Photo(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const double fx = 2 + random.bounded(3.0), fy = 1 + random.bounded(3.0), phase = random.bounded(6.28);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double wave = 40 * std::sin(6.28 * fx * u + phase) * std::cos(6.28 * fy * v);
            const auto channel = [&](double base, double slope) {
                return qBound(0, int(base + slope * v + wave + random.bounded(17) - 8), 255);
            };
            // From the right, as gcc draws qRgb's arguments (see Blocks).
            const int blue = channel(210, -140);
            const int green = channel(150, -40 + 60 * u);
            row[x] = qRgb(channel(170, -90), green, blue);
        }
    }
    return image;
}

// The picture as Qt's writer makes a JPEG of it, baseline or progressive.
inline QByteArray QtJpeg(const QImage& image, bool progressive = false, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// The forms of JPEG other programs write: CMYK (with the inverted samples of the print programs),
// restart markers, tables made for the picture, one grey channel, colour kept at full resolution.
struct JpegForm
{
    bool cmyk = false;
    bool progressive = false;
    unsigned int restartInterval = 0;   // in MCUs; 0 for none
    bool optimized = false;
    bool grey = false;
    bool fullColour = false;
    int quality = 75;
};

inline QByteArray LibJpeg(const QImage& picture, const JpegForm& form)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = form.cmyk ? 4 : 3;
    info.in_color_space = form.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, form.quality, TRUE);
    if (form.grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    if (form.progressive)
        jpeg_simple_progression(&info);
    if (form.fullColour)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.restart_interval = form.restartInterval;
    info.optimize_coding = form.optimized;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        const uchar* rgb = image.constScanLine(int(info.next_scanline));
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[size_t(x * info.input_components + c)] = c < 3 ? (form.cmyk ? 255 - rgb[3 * x + c] : rgb[3 * x + c]) : 255;
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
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
