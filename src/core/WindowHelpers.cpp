/*
 * Looks windows up by form name through WindowRegistry, where a null result means that none is
 * loaded, and grabs part of a widget as a picture.
 */
#include "core/WindowHelpers.h"
#include "platform/desktop/WindowRegistry.h"

#include <QWidget>

bool IsFormLoaded(const QString& formName)
{
    return WindowRegistry::Find(formName) != nullptr;
}

bool ActivateForm(const QString& formName)
{
    QWidget* window = WindowRegistry::Find(formName);
    if (!window)
        return false;
    WindowRegistry::BringToFront(window);
    return true;
}

QPixmap CapturePicture(QWidget* source, int left, int top, int width, int height)
{
    if (!source)
        return QPixmap();
    return source->grab(QRect(left, top, width, height));
}
