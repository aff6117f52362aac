#pragma once
// Keyboard rules the program's dialogs share.

class QLineEdit;
class QWidget;

// Enter moves the focus to the next control instead of confirming the dialog: it sets EnterPressed
// and passes a Tab to the focused control. Installed on the window and every control it holds at the
// time of the call.
void EnterMovesFocus(QWidget* window);

// A longest input that limits typing only: text the program puts into the box is kept whole, and
// a longer text can still be shortened.
void LimitTyping(QLineEdit* edit, int maxLength);
