#pragma once
// Names a screen reader says for the controls of a window. A form's boxes carry no text of their own:
// each is named by the caption before it in its row, with the unit after it where one follows
// ("Τιμή διάθεσης" and "€"); a button that shows only a sign ("...") is named by what its tool tip
// says it does. A name given by hand is kept.

class QWidget;

void NameControls(QWidget* window);
