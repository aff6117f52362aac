#pragma once
// A window no narrower than its title: the desktop's title bar shortens a title that does not fit,
// and a dialog sized by its few controls is often narrower than the name it carries.

class QWidget;

// Raises the window's minimum width to what its title needs in a title bar: the title in bold, with
// room for the window's icon and buttons. Call it after the title is set.
void KeepTitleWhole(QWidget* window);
