#include "platform/desktop/RunningJob.h"

#include <QApplication>
#include <QCloseEvent>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

int g_jobs = 0;
bool g_scheduled = false;

QList<QPointer<QWidget>>& waiting()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

void closeWaiting();

void schedule(int ms)
{
    if (g_scheduled || waiting().isEmpty())
        return;
    g_scheduled = true;
    QTimer::singleShot(ms, qApp, [] {
        g_scheduled = false;
        closeWaiting();
    });
}

bool isWaiting(const QWidget* widget)
{
    for (const QPointer<QWidget>& w : std::as_const(waiting()))
        if (w == widget)
            return true;
    return false;
}

void closeWaiting()
{
    // The end of the next job tries again.
    if (g_jobs > 0)
        return;
    // A dialog's loop may sit on a frame of a waiting window: a window deleted now would be returned into.
    // A waiting window that is itself the modal dialog closes.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !isWaiting(modal)) {
        schedule(50);
        return;
    }
    const QList<QPointer<QWidget>> windows = std::exchange(waiting(), {});
    for (const QPointer<QWidget>& w : windows) {
        if (!w)
            continue;
        // A list window in the main window's area goes with its frame.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            frame->close();
        else
            w->close();
    }
}

class CloseFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || g_jobs == 0)
            return false;
        auto* window = static_cast<QWidget*>(watched);
        event->ignore();
        if (!isWaiting(window))
            waiting() << window;
        return true;
    }
};

} // namespace

RunningJob::RunningJob()
{
    ++g_jobs;
}

RunningJob::~RunningJob()
{
    if (--g_jobs == 0)
        // Posted, not called: the job's own frames unwind before a window it used goes.
        schedule(0);
}

bool RunningJob::Any()
{
    return g_jobs > 0;
}

void CloseAfterJobs(QWidget* window)
{
    static QPointer<CloseFilter> filter;
    if (!filter)
        filter = new CloseFilter(qApp);
    window->installEventFilter(filter);
}
