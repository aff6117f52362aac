#include "mainwindow/TimedOpening.h"
#include "mainwindow/MainWindow.h"
#include "platform/desktop/WindowRegistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>

namespace {
double CpuMillisSinceStart()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (double(use.ru_utime.tv_sec) + double(use.ru_stime.tv_sec)) * 1e3
        + (double(use.ru_utime.tv_usec) + double(use.ru_stime.tv_usec)) / 1e3;
}
} // namespace

void StartTimedOpening(MainWindow* main)
{
    const QString item = qEnvironmentVariable(TimedOpeningVariable);
    if (item.isEmpty())
        return;
    const QPointer<MainWindow> window(main);
    // Queued: the start-up's own work after the main window shows (the backups, the page check)
    // starts first, as it does when the user is the one who clicks.
    QTimer::singleShot(0, main, [window, item] {
        if (QWidget* splash = WindowRegistry::Find(QStringLiteral("frmSplash")))
            splash->close();
        QAction* action = window ? window->item(item) : nullptr;
        if (!action || !action->isEnabled()) {
            std::fprintf(stderr, "%s: no menu item %s to choose\n", TimedOpeningVariable, qPrintable(item));
            QCoreApplication::exit(2);
            return;
        }
        action->trigger();
        // After the layouts and events the opening queued, the window painted as the user sees it.
        QTimer::singleShot(0, window, [window] {
            window->repaint();
            std::printf("%.3f\n", CpuMillisSinceStart());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
}
