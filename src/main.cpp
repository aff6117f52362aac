#include "core/Startup.h"
#include "lansync/LanSyncWindow.h"
#include "mainwindow/InstallMainWindow.h"
#include "platform/Application.h"

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    InstallMainWindow();
    InstallLanSync();
    try {
        return RunOrvalis(app);
    } catch (const std::exception& error) {
        // Start-up failed before the window loop could report it (a locked database during the upgrade).
        ShowUnexpectedError(error);
        return 1;
    }
}
