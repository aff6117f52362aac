#include "mainwindow/InstallMainWindow.h"
#include "core/Startup.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"

#include <QPointer>

namespace {
QPointer<frmSplash> g_splash;
}

void InstallMainWindow()
{
    StartupParts& parts = Startup();
    parts.ShowSplash = [] {
        g_splash = new frmSplash;
        g_splash->show();
        g_splash->activateWindow();
    };
    parts.ShowMainWindow = [] {
        auto* main = new frmMain;
        main->Load();
        main->show();
        // The splash window stays in front until it closes.
        main->lower();
        if (g_splash) {
            g_splash->raise();
            g_splash->activateWindow();
        }
    };
}
