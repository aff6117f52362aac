/*
 * Works out the sizes and rectangles pictures are sent and drawn at, by plain arithmetic with no
 * state kept between calls. The placement functions take and return twips, so a caller converts
 * with ToTwips first and brings the result back with ToPixels, while the height limit and the
 * strip thumbnails stay in pixels. The JPEG reader stands apart: it walks the raw bytes and
 * decodes nothing.
 */
#include "images/ImageGeometry.h"

#include <cmath>

namespace ImageGeometry {

QSizeF ToTwips(const QSize& pixels)
{
    return QSizeF(pixels.width() * double(TwipsPerPixel), pixels.height() * double(TwipsPerPixel));
}

// nearbyint follows the rounding mode in force; the default one takes 2.5 to 2 and 3.5 to 4.
int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

QSize ToPixels(const QSizeF& twips)
{
    return QSize(RoundHalfEven(twips.width() / TwipsPerPixel), RoundHalfEven(twips.height() / TwipsPerPixel));
}

// Position and size round separately: left 22.5 and width 22.5 twips give 2 and 2 pixels, ending
// at 4, not 3.
QRect ToPixels(const QRectF& twips)
{
    return QRect(QPoint(RoundHalfEven(twips.left() / TwipsPerPixel), RoundHalfEven(twips.top() / TwipsPerPixel)),
                 ToPixels(twips.size()));
}

QSize JpegFrameSize(QByteArrayView bytes)
{
    // Without the cast a signed char would never equal 0xFF.
    const auto at = [&](qsizetype i) { return uchar(bytes[i]); };
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return {};
    qsizetype i = 2;
    while (i + 1 < bytes.size()) {
        if (at(i) != 0xFF)
            return {};
        // Any number of fill bytes may stand before a marker.
        while (i + 1 < bytes.size() && at(i + 1) == 0xFF)
            ++i;
        if (i + 1 >= bytes.size())
            return {};
        const uchar marker = at(i + 1);
        i += 2;
        // These markers stand alone, with no length after them to skip by.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        // The picture's data begins, or the file ends, before any frame header.
        if (marker == 0xD9 || marker == 0xDA || i + 2 > bytes.size())
            return {};
        // The length is big-endian and counts its own two bytes, so less than 2 is malformed.
        const int length = (at(i) << 8) | at(i + 1);
        if (length < 2)
            return {};
        // C4, C8 and CC lie within the range but start no frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Seven bytes reach the end of the width: length 2, precision 1, height 2, width 2.
            if (length < 7 || i + 7 > bytes.size())
                return {};
            const int height = (at(i + 3) << 8) | at(i + 4);
            const int width = (at(i + 5) << 8) | at(i + 6);
            // A height of 0 is given later in the data: only a full read knows it.
            return height > 0 && width > 0 ? QSize(width, height) : QSize();
        }
        i += length;
    }
    return {};
}

QSize HeightLimitedSize(const QSize& pixels, int limitPixels)
{
    if (pixels.height() <= limitPixels || pixels.height() <= 0)
        return pixels;
    // 800 × 600 limited to 300 gives 4500 × 12000 / 9000 = 6000 twips, so 400 × 300 pixels.
    const float newHeight = float(limitPixels * TwipsPerPixel);
    const float newWidth = newHeight * float(pixels.width() * TwipsPerPixel) / float(pixels.height() * TwipsPerPixel);
    return QSize(RoundHalfEven(newWidth / TwipsPerPixel), limitPixels);
}

QRectF ThumbPlacement(const QSizeF& pictureTwips)
{
    const float boxW = float(ThumbBoxWidth), boxH = float(ThumbBoxHeight);
    const float picW = float(pictureTwips.width()), picH = float(pictureTwips.height());
    float w = picW, h = picH;
    if (picW >= picH && picW > boxW) {
        // 3000 × 1500 twips becomes 1035 × 517.5, placed at (0, 243.75).
        h = boxW * picH / picW;
        w = picW * h / picH;
    } else if (picW < picH && picH > boxH) {
        w = picW * boxH / picH;
        h = picH * w / picW;
    }
    return QRectF(boxW / 2 - w / 2, boxH / 2 - h / 2, w, h);
}

QSize StripThumbSize(const QSize& pixels)
{
    int w = pixels.width(), h = pixels.height();
    // The height test sees the already reduced height: 400 × 400 becomes 120 × 120, then 90 × 90.
    if (w > StripThumbWidth) {
        h = RoundHalfEven(double(h * StripThumbWidth) / w);
        w = StripThumbWidth;
    }
    if (h > StripThumbHeight) {
        w = RoundHalfEven(double(w * StripThumbHeight) / h);
        h = StripThumbHeight;
    }
    return QSize(w, h);
}

QRectF SlidePlacement(const QSizeF& pictureTwips, const QSizeF& screenTwips, bool* stretch)
{
    const double W = pictureTwips.width(), H = pictureTwips.height();
    const double SW = screenTwips.width(), SH = screenTwips.height();
    double w = W, h = H;
    bool stretched = false;
    // A tall picture exactly as high as the screen counts as stretched; a wide one exactly as wide
    // does not.
    if (W < H && H >= SH) {
        stretched = true;
        w = SH * W / H;
        h = SH;
    } else if (W >= H && W > SW) {
        stretched = true;
        h = SW * H / W;
        w = SW;
    }
    if (stretch)
        *stretch = stretched;
    return QRectF(SW / 2 - w / 2, SH / 2 - h / 2, w, h);
}

QRectF PreviewPlacement(const QSizeF& pictureTwips, const QSizeF& frameTwips)
{
    double w = pictureTwips.width(), h = pictureTwips.height();
    const double fw = frameTwips.width(), fh = frameTwips.height();
    const int w0 = RoundHalfEven(w);
    // 12000 × 9000 twips in the default frame becomes 3755 × 2816.25; that height is under 3015,
    // so the second step leaves it.
    if (w0 > fw - 150) {
        w = fw - 100;
        h = w / w0 * h;
    }
    const int h0 = RoundHalfEven(h);
    if (h0 > fh - 300) {
        h = fh - 300;
        w = h / h0 * w;
    }
    return QRectF(fw / 2 - w / 2, fh / 2 - h / 2 + 80, w, h);
}

} // namespace ImageGeometry
