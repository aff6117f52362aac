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
// Empty when the folder holds both databases of an office, each is the program's and the station
// may write them (OfficeFolderWriteFault); else the reason, in Greek, naming the folder or the file.
QString OfficeFolderFault(const QString& folder);
// Empty when the folder exists and the station may write there: a new file can be made and removed
// (the engine writes its journal beside each database) and each office database there opens for
// writing. Else the reason, in Greek, naming the folder or the file. Tried, not judged by the
// permission bits, which neither a read-only share nor a server's own rules show. Empty for a
// server's address: the server answers for its own writes.
QString OfficeFolderWriteFault(const QString& folder);
// Empty when the address reaches an office server whose database holds this program's office, at
// the schema this program writes or an earlier one (which the station's start brings up to date);
// else the reason, in Greek: the server not reached, the login refused, no such database or no
// office in it, a schema of a newer program.
QString OfficeServerFault(const QString& address);
// Why the setup step makes or upgrades nothing at `place`: a move's note lies there (a move into
// it not complete, or the office moved away from it), or, on a server, the program's schemas are
// there but not whole (an empty one among them: what a cut move of an earlier version left), which
// it tells with how to go on. With `existingOnly` (a station's own office, not one it was asked to
// prepare) a place that holds no office is refused too. Empty when it may go on; in Greek, naming
// the place. Raises DatabaseError when the place can not be asked.
QString OfficeSetupRefusal(const QString& place, bool existingOnly);
// What of the program's objects beside the tables a server's office at this schema version lacks or
// holds off (DifferingSchemaObjects of both schemas), in Greek; empty where there is no office yet.
QStringList ServerObjectsDiffering(const QString& address);
