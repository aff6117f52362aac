#pragma once
// Keyboard rules the program's dialogs share.

#include <QString>

class QLineEdit;
class QWidget;

// Enter moves the focus to the next control instead of confirming the dialog: it sets EnterPressed
// and passes a Tab to the focused control. Installed on the window and every control it holds at the
// time of the call. The control named `except` (a box of several lines) keeps its Enter.
void EnterMovesFocus(QWidget* window, const QString& except = {});

// A longest input that limits typing only: text the program puts into the box is kept whole, and
// a longer text can still be shortened.
void LimitTyping(QLineEdit* edit, int maxLength);
