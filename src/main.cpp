#include "core/Startup.h"
#include "mainwindow/InstallMainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallMainWindow();
    return RunOrvalis(app);
}
