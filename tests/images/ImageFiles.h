#pragma once
// Picture files for the image tests: made by Qt's writers, JPEG files of the forms Qt does not
// write made by the JPEG library itself, and GIF files made by hand (Qt writes no GIF).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QImageWriter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What QRandomGenerator::bounded(n) makes of a draw.
inline int drawnBelow(quint32 draw, int n)
{
    return int((quint64(draw) * quint32(n)) >> 32);
}

// A sample of a smooth level and a draw of the sensor's noise, as Photo makes it.
inline int boundedChannel(double level, quint32 draw)
{
    const int sample = int(level + drawnBelow(draw, 17) - 8);
    return sample < 0 ? 0 : sample > 255 ? 255 : sample;
}

// A picture as a camera takes one: light that changes smoothly over it, soft shapes, and the
// sensor's noise in every pixel, the same for the same seed. Its JPEG data are dense, as a photo's
// are, with no long runs of blocks alike.
inline QImage Photo(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const double fx = 2 + random.bounded(3.0), fy = 1 + random.bounded(3.0), phase = random.bounded(6.28);
    // The wave's factors once a column and once a row, and the row's draws at once: the tests run
    // without the compiler's optimisation, where a call a pixel is most of a picture's cost.
    std::vector<double> across(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        across[size_t(x)] = std::sin(6.28 * fx * (double(x) / width) + phase);
    std::vector<quint32> draws(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / height;
        const double down = std::cos(6.28 * fy * v);
        random.fillRange(draws.data(), qsizetype(draws.size()));
        const quint32* draw = draws.data();
        for (int x = 0; x < width; ++x, draw += 3) {
            const double u = double(x) / width;
            const double wave = 40 * across[size_t(x)] * down;
            // From the right, as gcc draws qRgb's arguments (see Blocks).
            const int blue = boundedChannel(210 + -140 * v + wave, draw[0]);
            const int green = boundedChannel(150 + (-40 + 60 * u) * v + wave, draw[1]);
            row[x] = qRgb(boundedChannel(170 + -90 * v + wave, draw[2]), green, blue);
        }
    }
    return image;
}

// A photo of a house as an estate agent takes one: a sky graded to the horizon, the house's wall in
// side light with its roof and framed windows, a tree's soft crown, grass, and a camera's mild
// noise; the same for the same seed. Smooth areas and sharp detail, at positions that ignore the
// 8-pixel grid, so that its JPEG data are as a photo's: dense where the detail is, sparse elsewhere.
inline QImage Scene(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QRandomGenerator random(seed);
    // One draw a statement, so that every compiler draws them in the same order (see Blocks).
    const auto draw = [&random](double range) { return random.bounded(range); };
    const auto between = [&random](int low, int range) { return low + int(random.bounded(range)); };
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double horizon = height * (0.45 + draw(0.2));
    QLinearGradient sky(0, 0, 0, horizon);
    QColor top;
    top.setRed(between(40, 40));
    top.setGreen(between(90, 40));
    top.setBlue(between(170, 60));
    sky.setColorAt(0, top);
    sky.setColorAt(1, QColor(between(190, 40), 215, 230));
    p.fillRect(QRectF(0, 0, width, horizon), sky);
    QLinearGradient ground(0, horizon, 0, height);
    ground.setColorAt(0, QColor(110, between(120, 40), 70));
    ground.setColorAt(1, QColor(60, between(80, 30), 40));
    p.fillRect(QRectF(0, horizon, width, height - horizon), ground);
    const double houseLeft = width * (0.15 + draw(0.3));
    const double houseWidth = width * (0.35 + draw(0.2));
    const double houseHeight = height * (0.25 + draw(0.15));
    const double houseTop = horizon + height * 0.1 - houseHeight;
    QLinearGradient wall(houseLeft, 0, houseLeft + houseWidth, 0);
    wall.setColorAt(0, QColor(225, between(205, 30), 170));
    wall.setColorAt(1, QColor(170, 150, 120));
    p.fillRect(QRectF(houseLeft, houseTop, houseWidth, houseHeight), wall);
    QPainterPath roof;
    roof.moveTo(houseLeft - houseWidth * 0.05, houseTop);
    roof.lineTo(houseLeft + houseWidth / 2, houseTop - houseHeight * 0.45);
    roof.lineTo(houseLeft + houseWidth * 1.05, houseTop);
    roof.closeSubpath();
    p.fillPath(roof, QColor(between(150, 40), 60, 40));
    const int columns = between(3, 3);
    p.setPen(QPen(QColor(245, 245, 240), std::max(1.0, width / 400.0)));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < columns; ++c) {
            const QRectF window(houseLeft + houseWidth * (0.08 + c * 0.9 / columns), houseTop + houseHeight * (0.15 + r * 0.45),
                                houseWidth * 0.5 / columns, houseHeight * 0.28);
            p.fillRect(window, QColor(60, 80, 100));
            p.drawRect(window);
            p.drawLine(QLineF(window.center().x(), window.top(), window.center().x(), window.bottom()));
        }
    const double crownX = width * (0.7 + draw(0.2));
    const QPointF crown(crownX, horizon - height * 0.12);
    const double radius = height * (0.12 + draw(0.08));
    p.fillRect(QRectF(crown.x() - radius * 0.08, crown.y(), radius * 0.16, horizon + height * 0.08 - crown.y()), QColor(80, 55, 35));
    QRadialGradient leaves(crown, radius);
    leaves.setColorAt(0, QColor(70, 140, 60));
    leaves.setColorAt(0.8, QColor(40, 100, 40));
    leaves.setColorAt(1, QColor(40, 100, 40, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(leaves);
    p.drawEllipse(crown, radius, radius * 0.9);
    p.end();
    const int grass = int(horizon + height * 0.12);
    // A row's draws at once (see Photo): one a pixel, two in the grass.
    std::vector<quint32> draws(size_t(width) * 2);
    const auto clamped = [](int level) { return level < 0 ? 0 : level > 255 ? 255 : level; };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const bool inGrass = y > grass;
        random.fillRange(draws.data(), qsizetype(width) * (inGrass ? 2 : 1));
        const quint32* draw = draws.data();
        for (int x = 0; x < width; ++x) {
            int noise = drawnBelow(*draw++, 7) - 3;
            if (inGrass)
                noise += drawnBelow(*draw++, 21) - 10;
            const QRgb c = row[x];
            row[x] = qRgb(clamped(qRed(c) + noise), clamped(qGreen(c) + noise), clamped(qBlue(c) + noise));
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
    bool wideColour = false;            // colour at half the width, full height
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
    if (form.wideColour)
        info.comp_info[0].v_samp_factor = 1;
    info.restart_interval = form.restartInterval;
    info.optimize_coding = form.optimized;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        const uchar* rgb = image.constScanLine(int(info.next_scanline));
        JSAMPLE* out = row.data();
        if (form.cmyk) {
            // The inverted samples of the print programs, and no black.
            for (const uchar* end = rgb + 3 * image.width(); rgb != end; rgb += 3, out += 4) {
                out[0] = JSAMPLE(255 - rgb[0]);
                out[1] = JSAMPLE(255 - rgb[1]);
                out[2] = JSAMPLE(255 - rgb[2]);
                out[3] = 255;
            }
        } else {
            std::memcpy(out, rgb, row.size());
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

// The JPEG with the segments cameras and editors put after its start: an EXIF block (APP1) with a
// thumbnail's worth of bytes, a colour profile's first part (APP2) and a comment.
inline QByteArray WithAppSegments(const QByteArray& jpeg)
{
    const auto segment = [](unsigned char marker, const QByteArray& body) {
        const int length = int(body.size()) + 2;
        return QByteArray("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
    };
    QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08", 14);
    for (int i = 0; i < 600; ++i)
        exif.append(char((i * 37) & 0xFF));
    QByteArray profile("ICC_PROFILE\0\x01\x01", 14);
    profile.append(QByteArray(300, '\x11'));
    const QByteArray segments = segment(0xE1, exif) + segment(0xE2, profile) + segment(0xFE, "Φωτογραφία ακινήτου");
    return jpeg.left(2) + segments + jpeg.mid(2);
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
