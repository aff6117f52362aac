#pragma once
// Where a program's own files live. A program folder the user can write (a build folder, a copied
// folder) holds them itself; an installed package's folder can not be written, and its files live in
// the user's folders instead: the settings in $XDG_CONFIG_HOME/Orvalis/, the rest in
// $XDG_DATA_HOME/Orvalis/. Orvalis and Brinomel ask here alike, so they find the same files.

#include <QString>

// The folder holding the package's shipped data ("/usr/share/orvalis/" for "/usr/lib/orvalis/"),
// ending in "/": two levels up from the program folder, then "share/orvalis".
QString PackageDataFolder(const QString& programFolder);
// Whether the program runs from an installed place: the package's data folder lies beside it, or the
// folder takes no writes. Root can write /usr/lib, and a package's folder is still no place for a
// user's files.
bool IsInstalledProgramFolder(const QString& programFolder);
// "$XDG_CONFIG_HOME/Orvalis/" and "$XDG_DATA_HOME/Orvalis/" (the home folder's defaults when unset).
QString UserConfigFolder();
QString UserDataFolder();
