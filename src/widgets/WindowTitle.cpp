#include "widgets/WindowTitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

void KeepTitleWhole(QWidget* window)
{
    // The window manager draws the title in a font of its own: the larger of the program's font and the
    // window's, in bold, stands for it; eight lines' height leaves room for the icon and three buttons.
    QFont font = window->font().pointSizeF() > QApplication::font().pointSizeF() ? window->font() : QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int needed = metrics.horizontalAdvance(window->windowTitle()) + 8 * metrics.height();
    if (window->minimumWidth() < needed)
        window->setMinimumWidth(needed);
}
