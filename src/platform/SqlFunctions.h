#pragma once
#include <QString>

struct sqlite3;
class Database;

// GREEKCI: Greek-aware comparison without regard to case, as the original engine compared text.
// jetlike(value, pattern): the original engine's patterns (* ? # [..] [!..]) with Unicode case folding.
void registerSqlFunctions(sqlite3* db);
// The same on an office server, made once in its schema "main" (which the other schemas' columns
// and the connections' search path reach): the collation greekci, jetlike, and the few functions
// of the files' engine that the program's statements and views use (ifnull, instr, group_concat,
// json_each, json_extract).
void InstallServerFunctions(Database& db);

// The pattern match itself, for callers that filter in C++.
bool JetLike(const QString& value, const QString& pattern);
int GreekCompare(QStringView a, QStringView b);
