#pragma once
// What a new installation needs, made by the same code for the setup step of a program folder and for
// the first start of an installed program: a settings file with a station code of its own, and the
// databases with the whole schema.

#include <QString>

// Creates "Orvalis.MDB" and "User.MDB" in databaseFolder and "Apprem.MDB" in appointmentsFolder (an
// empty folder name skips its files); a file already there is left alone. A server's address in
// place of databaseFolder makes the office's schemas there instead, where they are missing. Raises
// DatabaseError.
void CreateMissingDatabases(const QString& databaseFolder, const QString& appointmentsFolder);
// Writes a default settings file naming databaseFolder (empty: the program's own data folder), with a
// new station code. False when it could not be written.
bool WriteNewSettings(const QString& databaseFolder);
// Empty when the folder holds both databases of an office and each is the program's; else the
// reason, in Greek, naming the folder or the file. Reads only.
QString OfficeFolderFault(const QString& folder);
