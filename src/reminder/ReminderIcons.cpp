/*
 * Draws the reminder program's pictures with QPainter instead of loading image files. The clock is
 * laid out once in 24-unit coordinates and scaled to the wanted size, and the icon holds that
 * drawing at five sizes. The two window buttons share one 16-pixel frame and pass in a function
 * that adds their sign.
 */
#include "reminder/ReminderIcons.h"

#include <QPainter>
#include <QRadialGradient>
#include <functional>

namespace reminder {

namespace {

const QColor kAccent(0, 200, 160);
const QColor kLine(0x3a, 0x3f, 0x47);
const QColor kBell(0xe8, 0xa3, 0x2a);
const QColor kFace(0xff, 0xfd, 0xf0);

QPixmap canvas(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

// An alarm clock on a 24 by 24 grid: two bells, a round face, hands at ten to two.
QPixmap ProgramPicture(int size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // One unit is now size / 24 pixels, pen widths included: at size 48 the factor is 2 and the
    // 1.3 outline comes out 2.6 pixels wide.
    p.scale(size / 24.0, size / 24.0);
    const QPen line(kLine, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    p.setPen(line);
    p.drawLine(QPointF(6.5, 19), QPointF(4.5, 22));
    p.drawLine(QPointF(17.5, 19), QPointF(19.5, 22));
    p.setBrush(kBell);
    // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock: this
    // half runs from 45 to 225 degrees and the next from -45 to 135, so the bells lean outwards.
    p.drawPie(QRectF(1.5, 1.5, 8, 8), 45 * 16, 180 * 16);
    p.drawPie(QRectF(14.5, 1.5, 8, 8), -45 * 16, 180 * 16);

    QRadialGradient face(QPointF(10, 10), 10);
    face.setColorAt(0, kFace);
    face.setColorAt(1, QColor(0xf2, 0xe8, 0xc0));
    p.setBrush(face);
    p.setPen(QPen(kAccent, 2.2));
    p.drawEllipse(QPointF(12, 13.5), 8.5, 8.5);

    p.setPen(QPen(kLine, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 13.5), QPointF(12, 8));
    p.drawLine(QPointF(12, 13.5), QPointF(15.5, 15.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kLine);
    p.drawEllipse(QPointF(12, 13.5), 1.1, 1.1);
    return pm;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(ProgramPicture(size));
    return icon;
}

namespace {

// A white square in the accent colour, with the button's sign drawn on it.
QPixmap buttonPicture(const std::function<void(QPainter&)>& sign)
{
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setPen(QPen(kAccent, 1));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 15, 15);
    sign(p);
    return pm;
}

} // namespace

QPixmap MinimizePicture()
{
    return buttonPicture([](QPainter& p) { p.fillRect(QRect(4, 10, 8, 2), kAccent); });
}

QPixmap ClosePicture()
{
    return buttonPicture([](QPainter& p) {
        // Switched on only after the frame is drawn, so the diagonals are smoothed and the frame
        // stays sharp.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    });
}

} // namespace reminder
