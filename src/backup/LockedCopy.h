#pragma once
// A database file copied byte for byte while the caller's read transaction holds its shared lock.

#include <QString>

struct sqlite3;

// The file behind `schema` of a connection, byte for byte, read while the connection's read
// transaction holds the file's shared lock: no station writes the file meanwhile, so what lies on
// the disk is the last committed state (a journal a crashed station left was rolled back when the
// transaction first read the file). Read in large blocks through the engine's own handle of the
// file, never through a descriptor of our own, whose closing would drop every lock the engine holds
// on it. The bytes go to memory made ready before the lock is taken, up to a limit, and are written
// to the backup folder once the lock is let go: the stations wait while the file is read, not while
// memory is handed out or a slow disk or share writes.
class LockedCopy
{
public:
    // Memory for the file at `from` as it is now, taken from `memoryLeft`.
    LockedCopy(const QString& from, qint64& memoryLeft);
    ~LockedCopy();
    LockedCopy(const LockedCopy&) = delete;
    LockedCopy& operator=(const LockedCopy&) = delete;

    // A read error is the database's (DatabaseError); false with errno set when the copy could not
    // be written. The copy is made with `mode`.
    bool read(sqlite3* db, const char* schema, const QString& to, unsigned mode);

    // Whether the whole file was kept in memory, and its bytes.
    bool whole() const { return m_held == m_size; }
    const char* bytes() const { return m_buffer; }
    qint64 size() const { return m_size; }

    // What was kept in memory into the file; false with errno set when it could not be written.
    bool write();
    // The copy is not wanted after all (the same bytes are in the previous backup).
    void drop();

private:
    static constexpr int Block = 4 << 20;
    bool writeAt(const char* bytes, int n, qint64 at) const;

    char* m_buffer = nullptr;
    qint64 m_capacity = 0;
    qint64 m_held = 0;
    qint64 m_size = -1;
    int m_fd = -1;
};

// Runs one statement, raising the engine's error as a DatabaseError.
void executeSql(sqlite3* db, const char* sql);
