#pragma once
// What of others runs on the program's tables whenever a statement of the program writes them:
// their triggers and rules, each named for the user as the restore's question names them.

#include <QString>
#include <QStringList>

class Database;
enum class DbFile;

// Those on the program's tables of `file` in db, or on `table` alone where one is named; none
// where the engine keeps none apart from the program's (the files).
QStringList OthersActingOn(Database& db, DbFile file, const QString& table = {});
// The same for the table a write stored nothing in, in the open office (schema "user": the user
// database); none where the office is not open or could not be asked.
QStringList OthersActingOnTable(const QString& schema, const QString& table);
// The start's word on them, in a box, where the office has any: once on this station for each set
// of them it finds (their names' fingerprint kept in the station's data, StationNote).
void TellOthersActingOnOffice();
