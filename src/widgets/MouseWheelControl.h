#pragma once
// A small control of fixed size that tells its host where the mouse pointer is on the screen.

#include <QWidget>

class MouseWheelControl : public QWidget
{
    Q_OBJECT
public:
    explicit MouseWheelControl(QWidget* parent = nullptr);

    // Screen pixels, read at the moment of the call.
    int GetMouseX() const;
    int GetMouseY() const;
};
