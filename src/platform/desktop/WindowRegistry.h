#pragma once
// Every window of the program in the order it was created. Qt's own window lists carry no order,
// but "the first window of that name" and the unload of all windows (last loaded first) need it.

#include <QList>
#include <QString>

class QWidget;

namespace WindowRegistry {

// Called from each window's constructor; the window leaves the list when it is destroyed.
void Register(QWidget* window);
// The windows alive now, oldest first.
QList<QWidget*> Windows();
// The first window, in creation order, whose objectName equals name (case-sensitive); nullptr if none.
QWidget* Find(const QString& name);
// Restores a minimised window, shows it, raises it and gives it the focus. A window living in an
// MDI area is brought forward through its sub-window.
void BringToFront(QWidget* window);

} // namespace WindowRegistry
