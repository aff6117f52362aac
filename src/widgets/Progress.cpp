#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <QElapsedTimer>
#include <QPointer>

namespace {
// Not owned by a smart pointer: a window still up when the program ends must not be deleted after the
// application object is gone.
QPointer<ProgressDialog> window;
QElapsedTimer sinceYield;
QElapsedTimer sincePaint;

void yieldNow()
{
    QCoreApplication::processEvents();
    sinceYield.start();
}

// Lets through what the progress window is sent and what only paints; the rest of the program's input
// is dropped, as a modal window drops it, and its timers wait for their next round.
class OnlyTheProgressWindow final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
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

private:
    static bool ofWindow(const QObject* o)
    {
        if (!window)
            return false;
        if (o == window->windowHandle())
            return true;
        for (; o; o = o->parent())
            if (o == window)
                return true;
        return false;
    }
};
}

void ShowProgress(const QString& title, const QString& label, int& maxValue, bool disableCancel)
{
    if (!window)
        window = new ProgressDialog;
    window->Initialize(title, label, maxValue, !disableCancel);
    sincePaint.invalidate();
    window->repaint();
    yieldNow();
}

void UpdateProgress(int value, const QString& label)
{
    if (!window)
        return;
    window->Update(value, label);
    // Long lists call this for every row; painting and yielding each time would cost more than the job.
    if (!sinceYield.isValid() || sinceYield.hasExpired(50))
        yieldNow();
}

void ShowProgressStep(int value)
{
    if (!window)
        return;
    window->Update(value, {});
    // A paint costs as much as hundreds of a list's rows: some twenty a second show the bar moving.
    if (!sincePaint.isValid() || sincePaint.hasExpired(50)) {
        window->repaint();
        sincePaint.start();
    }
}

bool ProgressStepCancelled(int value)
{
    if (!window)
        return false;
    window->Update(value, {});
    if (!sincePaint.isValid() || sincePaint.hasExpired(50)) {
        OnlyTheProgressWindow filter;
        qApp->installEventFilter(&filter);
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        qApp->removeEventFilter(&filter);
        sincePaint.start();
    }
    return window && window->Cancelled();
}

void CloseProgress()
{
    if (!window)
        return;
    window->Terminate();
    delete window;
    yieldNow();
}

ProgressDialog* ProgressWindow()
{
    return window;
}
