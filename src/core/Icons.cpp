/*
 * Paints the program's pictures with QPainter at run time; no image file is read here. A static
 * table maps a text key to a function that paints on a 24 by 24 grid, and render scales that grid
 * to the pixel size wanted. AppIcon bundles four sizes into one QIcon and caches it by key, while
 * AppPicture renders a single size anew at every call. The language tag, the sort arrows and the
 * splash picture skip the table and are laid out in pixels. The caches have no lock and QPixmap
 * needs a running GUI application, so all of this belongs to the GUI thread.
 */
#include "core/Icons.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolBar>
#include <functional>

namespace {

// One palette for every picture, so the set looks like one family.
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kBlueDark(0x1d, 0x4a, 0x80);
const QColor kOrange(0xe8, 0x89, 0x3a);
const QColor kGreen(0x3f, 0x93, 0x4a);
const QColor kRed(0xc8, 0x3c, 0x32);
const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kLine(0x3a, 0x3f, 0x47);

using Painter = std::function<void(QPainter&)>;

QPen outline(qreal width = 1.2)
{
    return QPen(kLine, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Every icon is drawn on a 24 by 24 grid and scaled to the size asked for.
QPixmap render(const Painter& paint, int size)
{
    QPixmap pm(size, size);
    // A new pixmap holds undefined pixels, so it has to be cleared before the shapes go on, or
    // noise would show around them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor must stay a floating-point number: 16 / 24.0 gives 0.667, where whole-number
    // division would give 0 and an empty picture.
    p.scale(size / 24.0, size / 24.0);
    paint(p);
    return pm;
}

// The point (x, y) is the centre of the head. The shoulders reach 6 units to either side and the
// body ends 12 units below, so x from 6 to 18 and y up to 12 keep the figure on the grid.
void person(QPainter& p, qreal x, qreal y, const QColor& c)
{
    p.setPen(outline());
    p.setBrush(QColor(0xf1, 0xc2, 0x9a));
    p.drawEllipse(QPointF(x, y), 3.4, 3.4);
    QPainterPath body;
    body.moveTo(x - 6, y + 12);
    // Both control points at y + 5 pull the top of the curve to y + 6.75, clear of the head, which
    // ends at y + 3.4.
    body.cubicTo(x - 6, y + 5, x + 6, y + 5, x + 6, y + 12);
    body.closeSubpath();
    p.setBrush(c);
    p.drawPath(body);
}

// The day book's alarm pictures: a bell, struck through when no alarm is set.
void bell(QPainter& p, bool off)
{
    QPainterPath shape;
    shape.moveTo(5, 17);
    shape.cubicTo(7, 15, 6, 5, 12, 5);
    shape.cubicTo(18, 5, 17, 15, 19, 17);
    shape.closeSubpath();
    p.setPen(outline());
    // The body turns from yellow to grey when off, so the two states differ by more than the
    // stroke at small sizes.
    p.setBrush(off ? QColor(0xc8, 0xcc, 0xd2) : QColor(0xf2, 0xc1, 0x2e));
    p.drawPath(shape);
    p.drawEllipse(QPointF(12, 19), 2, 2);
    p.drawLine(QPointF(12, 3), QPointF(12, 5));
    // Painted last, so the stroke lies over the bell and its clapper.
    if (off) {
        p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    }
}

// All parts are fractions of r, except that the eaves stick out 1 unit on both sides. For the
// usual rectangle (3, 3, 18, 18) the roof spans x 2 to 22, so r needs that margin inside the grid.
void house(QPainter& p, const QRectF& r, const QColor& wall, const QColor& roof)
{
    const qreal w = r.width(), h = r.height();
    QPolygonF roofShape({QPointF(r.left() - 1, r.top() + h * 0.45), QPointF(r.center().x(), r.top()),
                         QPointF(r.right() + 1, r.top() + h * 0.45)});
    p.setPen(outline());
    p.setBrush(wall);
    p.drawRect(QRectF(r.left() + w * 0.1, r.top() + h * 0.42, w * 0.8, h * 0.58));
    // The roof goes on after the wall to cover the wall's top edge: the wall starts at 42% of the
    // height and the eaves hang at 45%.
    p.setBrush(roof);
    p.drawPolygon(roofShape);
    // The door stands on the bottom edge in the middle, a fifth of the width and three tenths of
    // the height.
    p.setBrush(kBlueDark);
    p.drawRect(QRectF(r.center().x() - w * 0.1, r.bottom() - h * 0.3, w * 0.2, h * 0.3));
}

// The cut corner (4 units) and the text margins are fixed sizes and do not follow r, so a much
// smaller rectangle would distort the sheet.
void page(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(outline());
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(QPen(QColor(0x9a, 0xa4, 0xb0), 1.0));
    // Text lines every 3 units, stopping short of the bottom edge. With top 2 and bottom 21 they
    // fall at y 7, 10, 13 and 16; 19 is no longer below the limit of 19.
    for (qreal y = r.top() + 5; y < r.bottom() - 2; y += 3)
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
}

// Takes no position: it lies at the lower right of the grid with its point at (11.5, 21). Call it
// after page, so that it covers the sheet.
void pencil(QPainter& p)
{
    p.setPen(outline(1.0));
    p.setBrush(kOrange);
    p.drawPolygon(QPolygonF({QPointF(21, 9), QPointF(23, 11), QPointF(14, 20), QPointF(11.5, 21), QPointF(12, 18.5)}));
}

void magnifier(QPainter& p, const QPointF& centre, qreal radius)
{
    // The handle leaves at 45 degrees, where the rim is about 0.707 of the radius away on both
    // axes; 0.72 starts it just outside the rim.
    const qreal reach = radius * 0.72;
    p.setPen(QPen(kLine, radius * 0.45, Qt::SolidLine, Qt::RoundCap));
    // The handle ends 1.75 radii right of and below the centre, which limits where a lens fits:
    // centre 10 with radius 6.5 reaches 21.4, centre 15.5 with radius 4 reaches 22.5.
    p.drawLine(centre + QPointF(reach, reach), centre + QPointF(radius * 1.75, radius * 1.75));
    // The rim thins with the lens but not below 1.2: radius 6.5 gives 1.625, while radius 4 would
    // give 1.0 and is raised to 1.2.
    p.setPen(QPen(kBlueDark, qMax<qreal>(1.2, radius * 0.25)));
    // The glass is slightly transparent, so what was painted before it shows through faintly. It
    // also covers the handle's inner end.
    p.setBrush(QColor(0xd8, 0xe8, 0xf8, 220));
    p.drawEllipse(centre, radius, radius);
}

void arrow(QPainter& p, bool forward)
{
    QPolygonF shape({QPointF(5, 7.5), QPointF(12, 7.5), QPointF(12, 3), QPointF(20, 12), QPointF(12, 21),
                     QPointF(12, 16.5), QPointF(5, 16.5)});
    if (!forward) {
        // Qt applies the scale to a point before the translation, so x becomes 24 - x: the tip
        // moves from 20 to 4. Mapping the points leaves the painter's own transform untouched.
        QTransform mirror;
        mirror.translate(24, 0);
        mirror.scale(-1, 1);
        shape = mirror.map(shape);
    }
    p.setPen(outline());
    p.setBrush(kBlue);
    p.drawPolygon(shape);
}

// A grid cell, with a Greek letter when it stands for the Greek column.
void cell(QPainter& p, const QRectF& r, const QColor& fill, bool greek)
{
    p.setPen(outline(1.0));
    p.setBrush(fill);
    p.drawRect(r);
    if (!greek)
        return;
    QFont f(QStringLiteral("DejaVu Sans"));
    // The letter follows the shorter side and is cut to a whole number: a 9 by 12 cell gives 7, a
    // 9 by 8 cell gives 6. These are grid units, which render scales with the rest.
    f.setPixelSize(int(qMin(r.width(), r.height()) * 0.8));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("Α"));
}

void dot(QPainter& p, const QColor& c)
{
    // The gradient's centre lies up and left of the dot's centre at (12, 12), which gives a
    // highlight. Beyond its radius of 8 the gradient goes on in the plain colour, so the far edge
    // of the dot is still filled.
    QRadialGradient g(QPointF(10, 10), 8);
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(1, c);
    p.setPen(QPen(c.darker(140), 1.0));
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
}

// A greyed house with a tick in the colour of who completed the deal.
void doneHouse(QPainter& p, const QColor& tick)
{
    // Wall and roof are both neutral greys, so the tick's colour alone tells who completed the
    // deal.
    house(p, QRectF(3, 3, 18, 18), QColor(0xdd, 0xdd, 0xdd), QColor(0x8a, 0x8a, 0x8a));
    p.setPen(QPen(tick, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(11.5, 18), QPointF(20, 8)}));
}

// The table is built at the first call and does not change afterwards, so iterators into it stay
// valid. Keys match exactly, with case. A new picture needs an entry here and has to stay within
// the 24 by 24 grid.
const QHash<QString, Painter>& painters()
{
    static const QHash<QString, Painter> table = {
        {QStringLiteral("clients"), [](QPainter& p) {
             // Painted from back to front: the blue figure comes second and overlaps the green
             // one.
             person(p, 15.5, 6.5, kGreen);
             person(p, 8.5, 9.5, kBlue);
         }},
        {QStringLiteral("estates"), [](QPainter& p) { house(p, QRectF(3, 3, 18, 18), kPaper, kRed); }},
        {QStringLiteral("requests"), [](QPainter& p) {
             // The house takes 14 units instead of 18 to leave the lower right corner to the lens.
             house(p, QRectF(2, 2, 14, 14), kPaper, kOrange);
             p.setPen(QPen(kLine, 2.4, Qt::SolidLine, Qt::RoundCap));
             // The handle starts at 18 because the rim of the lens, centre 15 and radius 4.2,
             // crosses the diagonal at about 17.97.
             p.drawLine(QPointF(18, 18), QPointF(22, 22));
             p.setPen(QPen(kBlueDark, 1.6));
             p.setBrush(QColor(0xd8, 0xe8, 0xf8, 200));
             p.drawEllipse(QPointF(15, 15), 4.2, 4.2);
         }},
        {QStringLiteral("cowork"), [](QPainter& p) {
             person(p, 7, 7, kOrange);
             person(p, 17, 7, kBlue);
             p.setPen(outline());
             p.setBrush(QColor(0xf1, 0xc2, 0x9a));
             // In the skin colour of the heads, across the strip from x 11 to 13 where the two
             // bodies overlap.
             p.drawRoundedRect(QRectF(9, 15, 6, 3.4), 1.5, 1.5);
         }},
        {QStringLiteral("appoint"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kPaper);
             p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
             // The red band repeats the sheet's corner radius and width, so its top corners fall
             // exactly on the sheet's.
             p.setBrush(kRed);
             p.drawRoundedRect(QRectF(3, 5, 18, 5), 2, 2);
             p.setPen(QPen(kLine, 1.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(8, 3), QPointF(8, 7));
             p.drawLine(QPointF(16, 3), QPointF(16, 7));
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             // Two rows of three days. The columns start at 6, 10.5 and 15 and the last square
             // ends at (17.8, 19.1), inside the sheet's edge at 21.
             for (int row = 0; row < 2; ++row)
                 for (int col = 0; col < 3; ++col)
                     p.drawRect(QRectF(6 + col * 4.5, 12.5 + row * 4, 2.8, 2.6));
         }},
        {QStringLiteral("book"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kGreen);
             p.drawRoundedRect(QRectF(4, 3, 15, 18), 1.5, 1.5);
             p.setBrush(kPaper);
             // The block of pages is painted over the cover and sticks out beyond it, to x 20
             // against the cover's 19.
             p.drawRect(QRectF(17, 5, 3, 15));
             p.setPen(QPen(kPaper, 1.4));
             p.drawLine(QPointF(8, 8), QPointF(15, 8));
             p.drawLine(QPointF(8, 11), QPointF(13, 11));
         }},
        {QStringLiteral("publish"), [](QPainter& p) {
             QRadialGradient g(QPointF(10, 9), 11);
             g.setColorAt(0, QColor(0x8c, 0xc4, 0xf0));
             g.setColorAt(1, kBlue);
             p.setPen(outline());
             p.setBrush(g);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             // Without this the inner ellipse, meant as a meridian, would be filled too and would
             // paint over the globe.
             p.setBrush(Qt::NoBrush);
             p.setPen(QPen(QColor(255, 255, 255, 190), 1.0));
             p.drawEllipse(QPointF(12, 12), 4, 9);
             p.drawLine(QPointF(3, 12), QPointF(21, 12));
             p.drawLine(QPointF(12, 3), QPointF(12, 21));
         }},
        {QStringLiteral("wordpad"), [](QPainter& p) {
             page(p, QRectF(4, 2, 14, 19));
             pencil(p);
         }},
        {QStringLiteral("hidden"), [](QPainter& p) {
             p.setPen(outline(1.4));
             p.setBrush(kPaper);
             QPainterPath eye;
             eye.moveTo(2, 12);
             // A quadratic curve reaches half way to its control point, so the lids peak at y 7
             // and 17 and leave room for the iris from 8 to 16.
             eye.quadTo(12, 2, 22, 12);
             eye.quadTo(12, 22, 2, 12);
             p.drawPath(eye);
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(12, 12), 4, 4);
             p.setBrush(kLine);
             p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
         }},
        {QStringLiteral("app"), [](QPainter& p) {
             p.setPen(Qt::NoPen);
             QLinearGradient g(0, 0, 0, 24);
             g.setColorAt(0, kBlue);
             g.setColorAt(1, kBlueDark);
             p.setBrush(g);
             p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
             // The missing pen concerns the tile alone: house sets its own pen and brushes.
             house(p, QRectF(5, 4, 14, 15), kPaper, kOrange);
         }},
        {QStringLiteral("exit"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(QColor(0xb8, 0x8a, 0x5a));
             p.drawRect(QRectF(4, 3, 10, 18));
             p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawLine(QPointF(11, 12), QPointF(21, 12));
             // The middle point of the arrowhead is the end of the shaft, so move both together.
             p.drawPolyline(QPolygonF({QPointF(17.5, 8.5), QPointF(21, 12), QPointF(17.5, 15.5)}));
         }},
        {QStringLiteral("about"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(12, 11), QPointF(12, 17));
             // A point takes the shape of the pen: the round cap makes it a disc 2.4 units wide,
             // the dot above the stroke.
             p.drawPoint(QPointF(12, 7.2));
         }},
        {QStringLiteral("options"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(QColor(0x8a, 0x94, 0xa0));
             QPainterPath gear;
             for (int i = 0; i < 8; ++i) {
                 QTransform t;
                 t.translate(12, 12);
                 t.rotate(i * 45);
                 // The tooth is laid out around the origin, then turned and moved to the centre.
                 // Tooth 0 points up and covers y 2 to 7, tooth 2 points right. The inner ends lie
                 // 5 units from the centre, under the disc of radius 7, so no gap opens between
                 // tooth and disc.
                 gear.addPolygon(t.map(QPolygonF(QRectF(-1.8, -10, 3.6, 5))));
             }
             gear.addEllipse(QPointF(12, 12), 7, 7);
             p.drawPath(gear.simplified());
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
         }},
        {QStringLiteral("office"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(QColor(0xc9, 0xd3, 0xde));
             p.drawRect(QRectF(5, 3, 14, 19));
             p.setBrush(kBlue);
             // Four rows of two windows; the last one ends at (16.5, 19.9), within the walls at 19
             // and 22.
             for (int row = 0; row < 4; ++row)
                 for (int col = 0; col < 2; ++col)
                     p.drawRect(QRectF(7.5 + col * 6, 5.5 + row * 4, 3, 2.4));
         }},
        {QStringLiteral("logout"), [](QPainter& p) {
             person(p, 10, 6, kBlue);
             p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             // The arrow starts at x 15, on the edge of the body, which reaches x 16 and ends at y
             // 18.
             p.drawLine(QPointF(15, 18), QPointF(22, 18));
             p.drawPolyline(QPolygonF({QPointF(19, 15), QPointF(22, 18), QPointF(19, 21)}));
         }},
        {QStringLiteral("calendar"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kPaper);
             p.drawRoundedRect(QRectF(3, 4, 18, 17), 2, 2);
             p.setBrush(kGreen);
             p.drawRoundedRect(QRectF(3, 4, 18, 5), 2, 2);
             p.setPen(QPen(kRed, 1.6));
             p.setBrush(QColor(0xf5, 0xa0, 0xa0));
             p.drawEllipse(QPointF(12, 15), 3.2, 3.2);
         }},
        {QStringLiteral("phone"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kBlueDark);
             p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
             p.setBrush(QColor(0xbf, 0xdc, 0xf5));
             p.drawRect(QRectF(8.5, 4.5, 7, 12));
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(12, 19), 1.2, 1.2);
         }},
        {QStringLiteral("labels"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kPaper);
             p.drawRect(QRectF(4, 2, 16, 20));
             p.setBrush(QColor(0xfd, 0xe2, 0xb8));
             // Three rows of two labels; the last one ends at (18.5, 20.9) on a sheet that ends at
             // (20, 22).
             for (int row = 0; row < 3; ++row)
                 for (int col = 0; col < 2; ++col)
                     p.drawRoundedRect(QRectF(5.5 + col * 7, 3.5 + row * 6.2, 6, 5), 1, 1);
         }},
        {QStringLiteral("web"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(QColor(0x6f, 0xaf, 0xe4));
             p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
             p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
             // o'clock. The arc runs from 30 to 300 degrees and leaves a quarter open at the
             // right, where the arrowhead sits.
             p.drawArc(QRectF(11, 11, 10, 10), 30 * 16, 270 * 16);
             p.drawPolyline(QPolygonF({QPointF(21, 12.5), QPointF(21.3, 16), QPointF(18, 15.5)}));
         }},
        {QStringLiteral("add"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(12, 7), QPointF(12, 17));
             p.drawLine(QPointF(7, 12), QPointF(17, 12));
         }},
        {QStringLiteral("default"), [](QPainter& p) {
             p.setPen(QPen(kGreen, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 6.5)}));
         }},
        {QStringLiteral("untick"), [](QPainter& p) {
             p.setPen(QPen(kLine, 1.6));
             p.setBrush(Qt::white);
             p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 2, 2);
         }},
        {QStringLiteral("edit"), [](QPainter& p) {
             page(p, QRectF(3, 2, 14, 19));
             pencil(p);
         }},
        {QStringLiteral("remove"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kRed);
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
             p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
         }},
        {QStringLiteral("search"), [](QPainter& p) { magnifier(p, QPointF(10, 10), 6.5); }},
        {QStringLiteral("findprev"), [](QPainter& p) { arrow(p, false); }},
        {QStringLiteral("findnext"), [](QPainter& p) { arrow(p, true); }},
        {QStringLiteral("fromgreek"), [](QPainter& p) {
             // The blue cell with the letter is the source and the blank one the target; the
             // orange stroke above runs from left to right and ends over the target.
             cell(p, QRectF(1.5, 6, 9, 12), kBlue, true);
             cell(p, QRectF(13.5, 6, 9, 12), kPaper, false);
             p.setPen(QPen(kOrange, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawPolyline(QPolygonF({QPointF(10, 2), QPointF(14, 2.5), QPointF(16.5, 5.5)}));
         }},
        {QStringLiteral("rowfromgreek"), [](QPainter& p) {
             for (int row = 0; row < 2; ++row) {
                 // The rows cover y 3 to 11 and 13 to 21, which leaves the gap at 12 for the
                 // arrow's shaft.
                 cell(p, QRectF(1.5, 3 + row * 10, 9, 8), kBlue, true);
                 cell(p, QRectF(13.5, 3 + row * 10, 9, 8), kPaper, false);
             }
             p.setPen(QPen(kOrange, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawLine(QPointF(9, 12), QPointF(15, 12));
             p.drawPolyline(QPolygonF({QPointF(12.5, 9.5), QPointF(15, 12), QPointF(12.5, 14.5)}));
         }},
        {QStringLiteral("nextblank"), [](QPainter& p) {
             p.setPen(outline(1.0));
             for (int row = 0; row < 3; ++row)
                 for (int col = 0; col < 2; ++col) {
                     // Only the last cell is yellow. It covers x 11 to 20 and y 14 to 20, so the
                     // lens centred on 15.5 lies over it.
                     const bool blank = row == 2 && col == 1;
                     p.setBrush(blank ? QColor(0xff, 0xf0, 0xa8) : QColor(0xd8, 0xe6, 0xf5));
                     p.drawRect(QRectF(2 + col * 9, 2 + row * 6, 9, 6));
                 }
             magnifier(p, QPointF(15.5, 15.5), 4);
         }},
        {QStringLiteral("category"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(QColor(0xe0, 0xa8, 0x3c));
             // The back of the folder with its tab, whose top slopes down from x 9 to 11. The
             // lighter front is painted over it from y 10 downwards.
             QPainterPath back;
             back.moveTo(2, 5);
             back.lineTo(9, 5);
             back.lineTo(11, 7.5);
             back.lineTo(22, 7.5);
             back.lineTo(22, 20);
             back.lineTo(2, 20);
             back.closeSubpath();
             p.drawPath(back);
             p.setBrush(QColor(0xf6, 0xcd, 0x6a));
             p.drawRect(QRectF(2, 10, 20, 10));
         }},
        {QStringLiteral("type"), [](QPainter& p) { house(p, QRectF(3, 3, 18, 18), kPaper, kBlue); }},
        {QStringLiteral("print"), [](QPainter& p) {
             p.setPen(outline());
             p.setBrush(kPaper);
             // The sheet going in is painted before the body, which hides its lower edge from y 9.
             p.drawRect(QRectF(7, 3, 10, 7));
             p.setBrush(QColor(0x9a, 0xa3, 0xad));
             p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
             p.setBrush(kPaper);
             // The printed sheet is painted after the body, so it seems to come out of the front:
             // it starts at 14 and hangs 4 units below the body's end at 17.
             p.drawRect(QRectF(7, 14, 10, 7));
             p.setPen(QPen(kLine, 1.0));
             p.drawLine(QPointF(9, 17), QPointF(15, 17));
             p.drawLine(QPointF(9, 19), QPointF(13, 19));
         }},
        {QStringLiteral("alarm"), [](QPainter& p) { bell(p, false); }},
        {QStringLiteral("noalarm"), [](QPainter& p) { bell(p, true); }},
        {QStringLiteral("dot1"), [](QPainter& p) { dot(p, kBlueDark); }},
        {QStringLiteral("dot2"), [](QPainter& p) { dot(p, kGreen); }},
        {QStringLiteral("dot3"), [](QPainter& p) { dot(p, kOrange); }},
        {QStringLiteral("dot4"), [](QPainter& p) { dot(p, kRed); }},
        // An estate's row: open, completed by the agency, completed by the owner.
        {QStringLiteral("isdone0"), [](QPainter& p) { house(p, QRectF(3, 3, 18, 18), kPaper, kRed); }},
        {QStringLiteral("isdone1"), [](QPainter& p) { doneHouse(p, kGreen); }},
        {QStringLiteral("isdone2"), [](QPainter& p) { doneHouse(p, kOrange); }},
    };
    return table;
}

} // namespace

// The first request for a key renders four pixmaps; later ones return the cached icon, which
// shares its pixels with the copy handed out. An unknown key is not cached and is looked up again
// at each call.
QIcon AppIcon(const QString& key)
{
    static QHash<QString, QIcon> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const auto found = painters().constFind(key);
    if (found == painters().constEnd())
        return {};
    QIcon icon;
    // Each size is drawn from the shapes rather than shrunk from a larger one, so lines stay
    // crisp. QIcon does not enlarge a pixmap, so a request above 48 still yields 48.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(render(*found, size));
    cache.insert(key, icon);
    return icon;
}

// Nothing is cached here, so a caller that paints often should keep the result. The size must be
// above 0, as a null pixmap cannot be painted on.
QPixmap AppPicture(const QString& key, int size)
{
    const auto found = painters().constFind(key);
    return found == painters().constEnd() ? QPixmap() : render(*found, size);
}

// Kept on the style, which they leave with; another style makes its own.
QIcon StyleIcon(QStyle::StandardPixmap which)
{
    QStyle* style = QApplication::style();
    // One property for each standard picture: the value 9 is kept under StyleIcon9.
    const QByteArray name = "StyleIcon" + QByteArray::number(int(which));
    QVariant icon = style->property(name.constData());
    // A property that was not set yet reads as an invalid variant. A null icon from the style is
    // stored as a valid one, so the style is not asked for it again.
    if (!icon.isValid()) {
        icon = QVariant::fromValue(style->standardIcon(which));
        style->setProperty(name.constData(), icon);
    }
    return icon.value<QIcon>();
}

QAction* AddToolButton(QToolBar* bar, const char* key, const QString& icon, const QString& tip)
{
    // The bar creates the action and owns it; the caller gets a pointer that is valid as long as
    // the bar keeps the action.
    QAction* action = bar->addAction(AppIcon(icon), tip);
    action->setObjectName(QLatin1String(key));
    // Set explicitly, because Qt would otherwise derive the tip from the text and drop an
    // ampersand meant for a shortcut key.
    action->setToolTip(tip);
    return action;
}

QPixmap LanguageTag(const QString& code)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    // Four pixels of margin on both sides of the text, and at least 22 in all: a text 10 wide
    // gives 22 rather than 18, one 20 wide gives 28.
    const int width = qMax(22, QFontMetrics(f).horizontalAdvance(code) + 8);
    QPixmap pm(width, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlueDark, 1.0));
    // The comparison is exact; any code other than GR gets the grey.
    p.setBrush(code == QLatin1String("GR") ? kBlue : QColor(0x5a, 0x67, 0x78));
    // The half-pixel inset puts the one-pixel border on whole pixels, so it stays sharp and is not
    // cut off at the edges.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 15), 3, 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, width, 16), Qt::AlignCenter, code);
    return pm;
}

QIcon Images8x8(const QString& key)
{
    // Key matching is exact, and anything but the two names ends in a null icon before a pixmap is
    // made.
    const bool up = key == QLatin1String("up");
    if (!up && key != QLatin1String("down"))
        return {};
    QPixmap pm(8, 8);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x5c, 0x66));
    // Both triangles fill the same box, 0.5 to 7.5 by 1.5 to 6.5, so a header's arrow does not
    // shift when the order flips.
    p.drawPolygon(up ? QPolygonF({QPointF(4, 1.5), QPointF(7.5, 6.5), QPointF(0.5, 6.5)})
                     : QPolygonF({QPointF(0.5, 1.5), QPointF(7.5, 1.5), QPointF(4, 6.5)}));
    return QIcon(pm);
}

// Positions are fractions of the width and height, so the scene follows the size given. The
// emblem's corner radius and the house's outline stay fixed in pixels.
QPixmap SplashPicture(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1b, 0x3f, 0x72));
    sky.setColorAt(0.65, QColor(0x2f, 0x6d, 0xb5));
    sky.setColorAt(1, QColor(0xe8, 0x9a, 0x52));
    // Covers the whole pixmap, which is why it is not cleared first.
    p.fillRect(pm.rect(), sky);

    // A row of roofs along the bottom edge.
    p.setPen(Qt::NoPen);
    const QColor ridge(0x12, 0x2b, 0x4d, 230);
    p.setBrush(ridge);
    QPainterPath town;
    town.moveTo(0, h);
    const qreal base = h * 0.80;
    // Eight houses of two units each fill the width exactly.
    const qreal unit = w / 16.0;
    const qreal heights[] = {0.70, 0.60, 0.74, 0.52, 0.66, 0.58, 0.72, 0.62};
    for (int i = 0; i < 8; ++i) {
        // A smaller number makes a higher roof. At a height of 300 the first ridge lies at 210 -
        // 24 = 186 and the foot of the houses at 240.
        const qreal x = i * 2 * unit, top = h * heights[i] - h * 0.08;
        town.lineTo(x, base);
        // The eaves hang 0.6 units below the ridge, and the unit comes from the width. In a
        // picture wider than about 3.7 times its height the lowest roof's eaves would drop below
        // base.
        town.lineTo(x, top + unit * 0.6);
        town.lineTo(x + unit, top);
        town.lineTo(x + 2 * unit, top + unit * 0.6);
        town.lineTo(x + 2 * unit, base);
    }
    // Closes the outline along the bottom edge; the part below base is hidden later by the ground.
    town.lineTo(w, h);
    town.closeSubpath();
    p.drawPath(town);
    p.setBrush(QColor(0xff, 0xd8, 0x8a));
    for (int i = 0; i < 8; ++i) {
        // The window is half a unit wide and starts at 0.75, so its middle falls under the ridge
        // at one unit.
        const qreal x = i * 2 * unit + unit * 0.75;
        p.drawRect(QRectF(x, base - h * 0.06, unit * 0.5, h * 0.04));
    }
    p.setBrush(QColor(0x0d, 0x20, 0x3a));
    p.drawRect(QRectF(0, base, w, h - base));

    // The emblem and the program's name.
    const QRectF emblem(w * 0.07, h * 0.12, h * 0.34, h * 0.34);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(emblem, 10, 10);
    house(p, emblem.adjusted(emblem.width() * 0.2, emblem.height() * 0.16, -emblem.width() * 0.2, -emblem.height() * 0.16),
          kPaper, kOrange);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(int(h * 0.22));
    title.setBold(true);
    p.setFont(title);
    // Needed after house, which leaves its own dark outline pen on the painter.
    p.setPen(Qt::white);
    // The box is a full picture width, so the name is cut by the picture's edge and not by the
    // box.
    p.drawText(QRectF(emblem.right() + w * 0.04, emblem.top(), w, emblem.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orvalis"));
    return pm;
}
