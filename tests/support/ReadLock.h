#pragma once
// Another station in the middle of reading a database file: its shared lock lets our writes into
// the transaction but refuses our COMMIT once the busy timeout runs out.

#include "platform/Database.h"

#include <QString>
#include <sqlite3.h>
#include <memory>

class ReadLock
{
public:
    explicit ReadLock(const QString& file) : m_db(Database::Open(file, 50))
    {
        sqlite3_prepare_v2(m_db->handle(), "SELECT * FROM sqlite_master", -1, &m_cursor, nullptr);
        m_held = sqlite3_step(m_cursor) == SQLITE_ROW;
    }
    ~ReadLock() { release(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

    bool held() const { return m_held; }
    void release()
    {
        if (m_cursor)
            sqlite3_finalize(m_cursor);
        m_cursor = nullptr;
        m_held = false;
    }

private:
    std::unique_ptr<Database> m_db;
    sqlite3_stmt* m_cursor = nullptr;
    bool m_held = false;
};
