#include "images/ImageGeometry.h"

#include <cmath>

namespace ImageGeometry {

QSizeF ToTwips(const QSize& pixels)
{
    return QSizeF(pixels.width() * double(TwipsPerPixel), pixels.height() * double(TwipsPerPixel));
}

int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

QSize ToPixels(const QSizeF& twips)
{
    return QSize(RoundHalfEven(twips.width() / TwipsPerPixel), RoundHalfEven(twips.height() / TwipsPerPixel));
}

QRect ToPixels(const QRectF& twips)
{
    return QRect(QPoint(RoundHalfEven(twips.left() / TwipsPerPixel), RoundHalfEven(twips.top() / TwipsPerPixel)),
                 ToPixels(twips.size()));
}

QSize HeightLimitedSize(const QSize& pixels, int limitPixels)
{
    if (pixels.height() <= limitPixels || pixels.height() <= 0)
        return pixels;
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
