#pragma once
// A database file copied while the caller's read transaction holds its shared lock.

#include <QString>

struct sqlite3;

// The file behind `schema` of a connection, byte for byte, into the new file `to` (made with `mode`),
// copied while the connection's read transaction holds the file's shared lock: no station writes the
// file meanwhile, so what lies on the disk is the last committed state (a journal a crashed station
// left was rolled back when the transaction first read the file). The stations wait while it runs,
// so it does nothing but copy, the quickest way the file systems allow: a clone of the file's blocks
// where both lie on one file system that shares them, else a copy inside the kernel, else through a
// small buffer. Hash, check and packing come after the lock is let go, from the copy. The file is
// read through the engine's own descriptor or file handle, never through one of our own, whose
// closing would drop every lock this process holds on it.
// A read error is the database's (DatabaseError); false with errno set when the copy could not be
// written.
bool CopyLocked(sqlite3* db, const char* schema, const QString& to, unsigned mode);

// Runs one statement, raising the engine's error as a DatabaseError.
void executeSql(sqlite3* db, const char* sql);
