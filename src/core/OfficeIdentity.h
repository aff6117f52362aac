#pragma once
// The office's identity: made with the office and kept in its main database (the details' row), so
// every station and both engines see the same one, and a move or a copy of the office's rows
// carries it. Backups name it; an office made by an earlier version gets one at its first open by
// this version.

#include <QString>

class Database;

// Empty when the file has none: one of an earlier version.
QString OfficeIdentity(Database& main);
// Written inside the caller's transaction.
void SetOfficeIdentity(Database& main, const QString& identity);
// A new identity where the office has none; one it has stays.
void GiveOfficeIdentity(Database& main);
