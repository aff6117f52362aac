#pragma once
// A database file copied while the caller's read transaction holds its shared lock.

#include <QString>

#include <vector>

struct sqlite3;

// A copy made ahead (CopyAhead), while stations may still write: its bytes may be of no one moment,
// so each block is known by a fast hash of the bytes written into it, and under the lock only the
// live file has to be read to find the blocks that changed since.
struct AheadCopy
{
    struct Block
    {
        quint64 low = 0, high = 0;
        qint64 length = -1;   // -1: not known, written again under the lock
    };
    bool made = false;
    std::vector<Block> blocks;
};

// The file behind `schema` of a connection, byte for byte, into the file `to` (made with `mode`),
// while the connection's read transaction holds the file's shared lock: no station writes the file
// meanwhile, so what lies on the disk is the last committed state (a journal a crashed station left
// was rolled back when the transaction first read the file). The stations wait while it runs, so
// the bulk of the copy is made before, without the lock (`ahead`), and under the lock only the file
// is read block by block, each block's hash compared with the copy's, the blocks that changed written
// again. Without a copy made ahead, the file is copied the quickest way the file systems allow: a
// clone of its blocks where both lie on one file system that shares them, else a copy inside the
// kernel, else through a small buffer. Hash, check and packing come after the lock is let go, from
// the copy. The file is read through the engine's own descriptor or file handle, never through one
// of our own, whose closing would drop every lock this process holds on it.
// A read error is the database's (DatabaseError); false with errno set when the copy could not be
// written.
bool CopyLocked(sqlite3* db, const char* schema, const QString& to, unsigned mode, const AheadCopy& ahead);
// The copy made ahead, with its blocks' hashes; not `made` when it could not be made here, and
// CopyLocked then copies the whole file.
AheadCopy CopyAhead(sqlite3* db, const char* schema, const QString& to, unsigned mode);

// Runs one statement, raising the engine's error as a DatabaseError.
void executeSql(sqlite3* db, const char* sql);
