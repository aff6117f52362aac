#include "core/AppState.h"
#include "platform/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

bool DBUnavailable = false;
bool ShowHidden = false;
bool HasWorkgroup = false;
bool LanOnline = false;
bool EnterPressed = false;
QString LocalIP;
QString LastImageFolder;

namespace {
QString g_appFolder;
QString g_exeName;
}

QString AppFolder()
{
    if (g_appFolder.isEmpty()) {
        const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        return QDir(dir).absolutePath() + QLatin1Char('/');
    }
    return g_appFolder;
}

void SetAppFolder(const QString& folder)
{
    g_appFolder = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString AppExeName()
{
    if (!g_exeName.isEmpty())
        return g_exeName;
    return QStringLiteral("Orvalis");
}

void SetAppExeName(const QString& name)
{
    g_exeName = name;
}

bool InstalledProgram()
{
    return IsInstalledProgramFolder(AppFolder());
}

QString ConfigFolder()
{
    return InstalledProgram() ? UserConfigFolder() : AppFolder();
}

QString DataFolder()
{
    return InstalledProgram() ? UserDataFolder() : AppFolder();
}

QString BrowseFolder()
{
    return InstalledProgram() ? QDir::homePath() + QLatin1Char('/') : AppFolder();
}

QString ShippedFile(const QString& relativePath)
{
    const QString own = DataFolder() + relativePath;
    if (!InstalledProgram() || QFileInfo::exists(own))
        return own;
    return PackageDataFolder(AppFolder()) + relativePath;
}
