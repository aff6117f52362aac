#pragma once
// Window helpers, by form name (objectName, case-sensitive), over the windows in creation order.

#include <QPixmap>
#include <QString>

class QWidget;

bool IsFormLoaded(const QString& formName);
// Brings the first loaded window of that name to the front; false when none is loaded.
bool ActivateForm(const QString& formName);
// A copy of a rectangle (pixels) of what the widget draws.
QPixmap CapturePicture(QWidget* source, int left, int top, int width, int height);
