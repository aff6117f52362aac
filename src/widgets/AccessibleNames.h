#pragma once
// Names a screen reader says for the controls of a window. A form's boxes carry no text of their own:
// each is named by the caption before it in its row, with the unit after it where one follows
// ("Τιμή διάθεσης" and "€"); a button that shows only a sign ("...") is named by what its tool tip
// says it does. A name given by hand is kept. A box a drop-down lets the user type in says the
// drop-down's name.

class QWidget;

void NameControls(QWidget* window);

// From now on every drop-down tells a screen reader its name (the one given, else its caption's)
// as its name, and what it shows as its value: Qt's own says its value as both on this desktop,
// which leaves a drop-down without a name. Called once at start; NameControls calls it too.
void NameDropDowns();
