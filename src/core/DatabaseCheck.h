#pragma once
// Whether a file is a database of this program at all: another program's SQLite file, an empty one
// or one whose tables were dropped opens without complaint, and only fails later, somewhere else,
// with the engine's words. Start-up and the copy-back ask here before they use a file.

#include "core/Schema.h"
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class Database;

enum class DatabaseCheck {
    Tables,   // a schema version this program knows, every declared table and column that a file
              // of that version holds, and no declared index, trigger or view name taken by another
              // kind of object (what is missing of those, an open makes again)
    Full,     // and the engine's integrity check of every page and index: for a copy about to
              // replace a good file
};

// Empty when the file behind db is a database of this program of the given kind; else what is
// wrong, for the error output. Reads only. A server that refuses to be read raises its ServerFault.
QString ProgramDatabaseFault(Database& db, DbFile file, DatabaseCheck depth = DatabaseCheck::Tables);
// Raises NewerOffice where a newer version of the program brought the database to a schema this one
// does not know: told as such wherever the office is read, never as damaged nor as another program's.
void RequireKnownVersion(Database& db);
// What a fault ProgramDatabaseFault returned names, as the user reads it: the table or column of
// the program by name («λείπει ο πίνακας "clients" του προγράμματος»); empty where the check could
// say no more than the engine's words.
QString ProgramDatabaseFaultNamed(const QString& fault);
// What ProgramDatabaseFault found in `db`, told to the user in Greek: what of the program it lacks or
// holds otherwise, by name, and the restore as the way on (a part made again empty would pass an
// office that lost rows for a whole one).
QString ProgramDatabaseFaultText(Database& db, const QString& fault);
// The same as ProgramDatabaseFault, raising a DatabaseError whose code (SQLITE_NOTADB) users read as
// "damaged, or not a database of the program"; its message names the file and the fault. An office of
// a newer schema raises NewerOffice (RequireKnownVersion); a server's schema with no version, which
// the program never made whole, ServerFault (no office there); any other fault NotProgramDatabase,
// whose text is ProgramDatabaseFaultText's.
void RequireProgramDatabase(Database& db, DbFile file, DatabaseCheck depth = DatabaseCheck::Tables);
// An office's user database attached to its main one at `path`. A server's office made whole once
// that lost the user's schema since raises NotProgramDatabase naming it, as a lost table is named;
// a place never made, its ServerFault.
std::unique_ptr<Database> AttachProgramUser(Database& main, const QString& path);
// A column of a server's office whose type ProgramDatabaseFault found changed, told in Greek with
// the statement that gives it back its type; empty for any other fault, and on the files.
QString ColumnTypeText(Database& db, const QString& fault);
// What of the program's objects beside the tables (DifferingSchemaObjects) a server's office lacks
// or holds off, told with the setup step as the way on.
QString ProgramObjectsText(const QString& shown, const QStringList& differing);
// Those objects (DifferingSchemaObjects) of each of a server's office's databases at this schema
// version, in Greek; empty for the files and an office of an earlier version.
QStringList DifferingProgramObjects(const std::vector<std::pair<Database*, DbFile>>& office);
// Raises NotProgramDatabase (ProgramObjectsText) where a server's office at this schema version
// lacks such an object or holds one off: a station would save over another's change unseen. An
// office of an earlier version is left to its upgrade, which makes them; the files' open makes
// them again itself.
void RequireProgramObjects(const std::vector<std::pair<Database*, DbFile>>& office);
