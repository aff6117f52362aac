#include "backup/BackupCommand.h"
#include "backup/RestoreCommand.h"
#include "core/Startup.h"
#include "lansync/LanSyncWindow.h"
#include "mainwindow/CommandLineExport.h"
#include "mainwindow/InstallMainWindow.h"
#include "platform/Application.h"

#include <QTextStream>

int main(int argc, char* argv[])
{
    // A backup for the office's own scheduler: no display, no window, no login.
    if (IsBackupCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout), err(stderr);
        return RunBackupCommand(out, err);
    }
    // A restore for a script or an administrator at a terminal: no display, no window.
    if (IsRestoreCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout), err(stderr);
        return RunRestoreCommand(app.arguments(), out, err);
    }
    // An export for a script runs where there is no display.
    const bool exportOnly = CommandLineExportRequested(argc, argv);
    if (exportOnly)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    InstallMainWindow();
    InstallLanSync();
    if (exportOnly)
        return RunCommandLineExport(argc, argv);
    try {
        return RunOrvalis(app);
    } catch (const std::exception& error) {
        // Start-up failed before the window loop could report it (a locked database during the upgrade).
        ShowUnexpectedError(error);
        return 1;
    }
}
