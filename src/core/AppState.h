#pragma once
// The program's folders: where it runs from and where it keeps its files. The run-wide flags
// live in the settings object (core/Settings.h).

#include <QString>

// The program folder, ending in "/". Tests point it at a temporary folder.
QString AppFolder();
void SetAppFolder(const QString& folder);
// The executable's base name: "Orvalis" names the settings and options files.
QString AppExeName();
void SetAppExeName(const QString& name);
// Whether the program folder is an installed package's (platform/ProgramFolders.h): then the files
// the program writes live in the user's folders, not beside the program.
bool InstalledProgram();
// The folder of the settings and options files, ending in "/": the program folder, or
// $XDG_CONFIG_HOME/Orvalis/ for an installed program.
QString ConfigFolder();
// The folder of the appointment database and of "Temp", "PostLog" and "Templates", ending in "/":
// the program folder, or $XDG_DATA_HOME/Orvalis/ for an installed program.
QString DataFolder();
// Where file and folder pickers begin: the program folder, or the home folder for an installed program.
QString BrowseFolder();
// A data file the installation ships ("Templates/LABELS.TPL"): the user's own copy in DataFolder
// when there is one, else the package's.
QString ShippedFile(const QString& relativePath);
