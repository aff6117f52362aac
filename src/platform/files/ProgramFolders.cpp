/*
 * Works out folder paths as text, each ending in a slash so that a file name can be appended; no
 * folder is created here.
 */
#include "platform/files/ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kProgramFolderName = QStringLiteral("Orvalis/");

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
}

QString PackageDataFolder(const QString& programFolder)
{
    // cleanPath resolves the ".." by text, without following links, and drops doubled slashes.
    return withSlash(QDir::cleanPath(programFolder + QStringLiteral("/../../share/orvalis")));
}

bool IsInstalledProgramFolder(const QString& programFolder)
{
    // A program folder that does not exist is not writable either, so it counts as installed.
    return QFileInfo(PackageDataFolder(programFolder)).isDir() || !QFileInfo(programFolder).isWritable();
}

QString UserConfigFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + kProgramFolderName;
}

QString UserDataFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + kProgramFolderName;
}
