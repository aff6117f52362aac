#pragma once
// Opening, upgrading and closing the three databases (dbMain, dbUser and dbAppointments themselves are
// in core/DatabaseHandles.h, which this includes), and the helpers every record class, list and
// editor calls.

#include "core/ChangeKinds.h"
#include "core/DatabaseHandles.h"
#include "core/Settings.h"
#include <QHash>
#include <QStringList>

class QComboBox;

// The backup folder of a database folder when the options name none: "Backup" in it.
QString DefaultBackupFolder(const QString& databaseFolder);
// The backup folder the options name, or the default one of the database folder.
QString CurrentBackupFolder();

void OpenAppointmentsDatabase();   // failure: message, then the program ends
// The same for a command, which ends by its own exit code: empty once open; else, with
// dbAppointments empty, why not in Greek, naming the file.
QString OpenAppointmentsFault();
bool OpenDatabases();              // sets DBUnavailable
// Whether a folder holds any of the office's files (either database, or a swap of them begun): a
// mount point whose share is not mounted holds none, and is no place to work or restore into unasked.
bool HoldsOfficeFiles(const QString& folder);
// Opens the main file and attaches the user file to it as dbMain and dbUser; raises on failure,
// leaving both closed.
// failedPath, when given, names the file that could not be opened.
void OpenDatabasePair(const QString& mainPath, const QString& userPath, QString* failedPath = nullptr);
// The database folder and both files take writes; a read-only share reads but saves nothing.
bool IsDatabaseFolderWritable();
// Start-up tells the user once when the database folder does not allow writing.
void ReportReadOnlyDatabaseFolder();
void CloseDatabases();
// May end the program (a restart is needed after step 3). A server's office it brings up from an
// earlier schema is written to the server's log, and this station says so: no other station nor
// later start finds the step to run again, so none says it twice.
void UpgradeDatabase();

QVariant GetFirstValue(Database& db, const QString& sql, const QVariantList& params = {});
// Kinds: client, estate, request, partner agent, disposition, type, location, history entry. A
// malformed uid finds nothing; any other kind raises.
qint32 GetIDByUID(Database& db, const QString& uid, ObjectKind kind);
// GetIDByUID's answer for each uid of the list it answers alike in one read (0 where none is found);
// a uid it would not look up, or one found on more than one row, is left out.
QHash<QString, qint32> GetIDsByUIDs(Database& db, const QStringList& uids, ObjectKind kind);
// Texts as one JSON array, bound as a single value and read back by json_each: a list of any length
// in one statement, with no value written into its text.
QString JsonTextArray(const QStringList& texts);
bool IsValidUID(const QString& uid);
// A whole number received from outside or read from a row, parsed strictly; raises std::invalid_argument.
qint64 StrictNumber(const QVariant& v);
bool TableExists(Database& db, const QString& name);
bool FieldExists(Database& db, const QString& table, const QString& field);

// The clients' and partner agents' first names and occupations, read once per database and kept
// current from the change hub (core/NameLists.h).
void FillFirstNames(QComboBox* combo, bool withEmpty);
void FillOccupations(QComboBox* combo, bool withEmpty);
void AddComboItemSorted(QComboBox* combo, const QString& text);
