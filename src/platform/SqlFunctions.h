#pragma once
#include <QString>

struct sqlite3;

// GREEKCI: Greek-aware comparison without regard to case, as the original engine compared text.
// jetlike(value, pattern): the original engine's patterns (* ? # [..] [!..]) with Unicode case folding.
void registerSqlFunctions(sqlite3* db);

// The pattern match itself, for callers that filter in C++.
bool JetLike(const QString& value, const QString& pattern);
int GreekCompare(QStringView a, QStringView b);
