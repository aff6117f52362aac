/*
 * While an application exists, construction pushes a wait cursor and destruction pops it.
 */
#include "widgets/WaitCursor.h"

#include <QApplication>

WaitCursor::WaitCursor()
{
    if (qApp)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    if (qApp)
        QApplication::restoreOverrideCursor();
}
