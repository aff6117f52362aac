#pragma once
// Keyboard rules the program's dialogs share.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Enter moves the focus to the next control instead of confirming the dialog: it sets EnterPressed
// and passes a Tab to the focused control; on a focused button it presses the button. Installed on the window and every control it holds at the
// time of the call. The control named `except` (a box of several lines) keeps its Enter.
void EnterMovesFocus(QWidget* window, const QString& except = {});
// The same where several controls keep their Enter.
void EnterMovesFocus(QWidget* window, const QStringList& except);
// Enter on a focused push or tool button presses it; false (nothing done) for any other control.
bool PressFocusedButton(QWidget* focused);

// Enter (either key) on the control runs the action and goes no further: a list acts on its
// current row as a double click would.
void EnterRuns(QWidget* control, std::function<void()> action);

// Esc has no binding in the dialog: only its buttons and its close box end it, so typed edits are
// never dropped by a stray key.
void EscapeKeepsOpen(QWidget* dialog);

// A click on the label (a language's flag) puts the focus in its box and selects the box's whole
// text; a disabled box is left alone.
void ClickSelectsBox(QWidget* label, QLineEdit* box);

// The name boxes (one a language) first in the window's Tab order, in their order, with `next`
// after them, and the keys in the first of them the user may change, its text chosen whole, so that
// a name typed as the window opens replaces it.
void TypeFirstIn(const QList<QLineEdit*>& boxes, QWidget* next);

// A longest input that limits typing only: text the program puts into the box is kept whole, and
// a longer text can still be shortened.
void LimitTyping(QLineEdit* edit, int maxLength);

// Every line box the window holds at the time of the call, those of its combo boxes too, keeps
// whatever text the program puts into it. Qt cuts a box's text at 32,767 characters, and an editor
// would then store a long stored value cut when the user saves another field.
void HoldWholeTexts(QWidget* window);

// The OK and Cancel pair of the user dialogs, right-aligned, neither one taking Enter for itself;
// OK starts disabled until something is typed.
QHBoxLayout* OkCancelButtons(QWidget* dialog, QPushButton*& cmdOK, QPushButton*& cmdCancel);
