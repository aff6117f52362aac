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

// SQL upper() and lower() on the files, as the server's ICU makes them: every letter's full
// mapping (ß to SS), and a capital sigma that ends a word lowered to the final ς.
QString SqlUpper(const QString& s);
QString SqlLower(const QString& s);

// The pattern match itself, for callers that filter in C++. `steps`, where given, has the steps of
// the match added to it (a character of the value taken or tried again), which a test bounds.
bool JetLike(const QString& value, const QString& pattern, qint64* steps = nullptr);
int GreekCompare(QStringView a, QStringView b);
// The key GREEKCI orders a text by, written at `into` when it fits in `room` bytes: its length
// (its closing zero byte included) is returned, and may be more than room; 0 when the collator
// makes no keys (it could not be opened). The keys of two texts
// that are not empty compare as bytes (strcmp) as GreekCompare compares the texts; it puts the
// empty text first. A sort of many rows makes one key a row, where comparing the texts would
// collate both at each of its some twenty comparisons a row.
int GreekSortKey(QStringView text, uchar* into, int room);
