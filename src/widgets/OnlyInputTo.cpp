/*
 * Filters events for the whole application during one processEvents call. Yield installs the
 * filter, turns the loop and removes it; eventFilter swallows the listed kinds unless ofWindow
 * finds the window among the receiver's ancestors.
 */
#include "widgets/OnlyInputTo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

bool OnlyInputTo::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::Close:
    case QEvent::InputMethod:
    case QEvent::Timer:
        return !ofWindow(watched);
    default:
        return false;
    }
}

bool OnlyInputTo::ofWindow(const QObject* o) const
{
    if (!m_window)
        return false;
    // Input reaches the native QWindow before any widget, and that object's parents do not lead to
    // the widget.
    if (o == m_window->windowHandle())
        return true;
    for (; o; o = o->parent())
        if (o == m_window)
            return true;
    return false;
}

void OnlyInputTo::Yield(QWidget* window)
{
    OnlyInputTo filter(window);
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::instance()->removeEventFilter(&filter);
}
