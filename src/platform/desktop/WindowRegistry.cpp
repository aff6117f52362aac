/*
 * Keeps one process-wide list of live windows, appended to on registration and pruned by each
 * window's destroyed() signal, so lookups walk it oldest first.
 */
#include "platform/desktop/WindowRegistry.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QWidget>

namespace {
// Raw pointers: an entry is removed by the window's destroyed() signal before the pointer dangles.
QList<QWidget*>& windows()
{
    static QList<QWidget*> list;
    return list;
}
} // namespace

namespace WindowRegistry {

void Register(QWidget* window)
{
    if (!window || windows().contains(window))
        return;
    windows().append(window);
    // The window is already being destructed here, so its address is only compared, not
    // dereferenced.
    QObject::connect(window, &QObject::destroyed, [window] { windows().removeAll(window); });
}

QList<QWidget*> Windows()
{
    // A copy, so a caller may close windows while looping over it.
    return windows();
}

QWidget* Find(const QString& name)
{
    for (QWidget* w : windows())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

void BringToFront(QWidget* window)
{
    QWidget* frame = window;
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (sub)
        frame = sub;
    // show() alone would leave a minimised frame minimised.
    if (frame->isMinimized())
        frame->showNormal();
    frame->show();
    window->show();
    frame->raise();
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        frame->activateWindow();
}

} // namespace WindowRegistry
