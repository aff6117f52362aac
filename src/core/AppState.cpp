#include "core/AppState.h"
#include "platform/files/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {
QString g_appFolder;
QString g_exeName;
// Whether the program folder is an installed one: asked for every data file's path, and the answer
// stays while the program runs from one folder.
std::optional<bool> g_installed;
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
    g_installed.reset();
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
    if (g_installed)
        return *g_installed;
    const bool installed = IsInstalledProgramFolder(AppFolder());
    // Before the application exists its folder is not known yet.
    if (!g_appFolder.isEmpty() || QCoreApplication::instance())
        g_installed = installed;
    return installed;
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
