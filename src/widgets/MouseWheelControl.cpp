/*
 * Samples the global cursor afresh in each getter, so x and y can come from different moments.
 */
#include "widgets/MouseWheelControl.h"

#include <QCursor>

MouseWheelControl::MouseWheelControl(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

int MouseWheelControl::GetMouseX() const
{
    return QCursor::pos().x();
}

int MouseWheelControl::GetMouseY() const
{
    return QCursor::pos().y();
}
