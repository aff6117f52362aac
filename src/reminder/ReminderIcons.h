#pragma once
// Brinomel's own pictures, drawn by the program: the alarm clock of the icon and the splash, and the
// two buttons of the alarm window.

#include <QIcon>
#include <QPixmap>

namespace reminder {

QIcon ProgramIcon();
QPixmap ProgramPicture(int size);
// The alarm window's buttons, 16 by 16 pixels, in the window's accent colour.
QPixmap MinimizePicture();
QPixmap ClosePicture();

} // namespace reminder
