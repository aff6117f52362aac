#pragma once
// Where and how large the pictures are drawn: the conversion's height limit, the publishing
// thumbnail, the manager's thumbnails, the slide show and the open dialog's preview. Sizes in
// twips are pixels × 15, fixed, so the results do not depend on the screen a test runs on;
// whole pixels are rounded halves to even.

#include <QByteArrayView>
#include <QRectF>
#include <QSize>

namespace ImageGeometry {

constexpr int TwipsPerPixel = 15;

QSizeF ToTwips(const QSize& pixels);
int RoundHalfEven(double value);
QSize ToPixels(const QSizeF& twips);
QRect ToPixels(const QRectF& twips);

// A JPEG's stored size (its orientation not applied), read from its frame header; invalid when the
// bytes are no JPEG or end before the header.
QSize JpegFrameSize(QByteArrayView bytes);

// The size a picture is sent at: unchanged up to the limit, else the limit's height with the
// width in proportion (single precision, as the saved files were always made).
QSize HeightLimitedSize(const QSize& pixels, int limitPixels);

// The publishing thumbnail box, 1035 × 1005 twips, and the picture fitted into it by its longer side.
constexpr double ThumbBoxWidth = 1035;
constexpr double ThumbBoxHeight = 1005;
QRectF ThumbPlacement(const QSizeF& pictureTwips);

// The image manager's thumbnails: 120 × 90 pixels, never enlarged.
constexpr int StripThumbWidth = 120;
constexpr int StripThumbHeight = 90;
QSize StripThumbSize(const QSize& pixels);

// The slide show: only the longer side is fitted to the screen; stretch tells whether the picture
// is drawn at another than its own size (also when the fitted size equals it).
QRectF SlidePlacement(const QSizeF& pictureTwips, const QSizeF& screenTwips, bool* stretch = nullptr);

// The open dialog's preview frame, 3855 × 3315 twips, and the picture placed in it 80 twips below the middle.
constexpr double PreviewFrameWidth = 3855;
constexpr double PreviewFrameHeight = 3315;
QRectF PreviewPlacement(const QSizeF& pictureTwips, const QSizeF& frameTwips = {PreviewFrameWidth, PreviewFrameHeight});

} // namespace ImageGeometry
