#pragma once
// Another station in the middle of reading a database file: its shared lock lets our writes into
// the transaction but refuses our COMMIT once the busy timeout runs out. With the office on a
// server (support/ServerCluster.h), another station in the middle of a write to the file's schema:
// our write waits for its lock through the busy timeout and is refused.

#include "core/Settings.h"
#include "platform/engines/Database.h"
#include "support/ServerCluster.h"

#include <QFileInfo>
#include <QString>
#include <sqlite3.h>
#include <memory>

class ReadLock
{
public:
    // `file` names the main database as the folder's file or as the open database's own place
    // (Database::Path(), the server's address).
    explicit ReadLock(const QString& file)
    {
        const QString name = Database::IsServerAddress(file) ? QStringLiteral("Orvalis.MDB") : QFileInfo(file).fileName();
        if (ServerCluster::Selected() && Database::IsServerAddress(settings().DBFolder)
            && (name == QLatin1String("Orvalis.MDB") || name == QLatin1String("User.MDB"))) {
            m_db = Database::Open(settings().DBFolder, 50);
            if (name == QLatin1String("User.MDB"))
                m_user = m_db->Attach(settings().DBFolder, QStringLiteral("user"));
            m_writing = std::make_unique<Transaction>(m_user ? *m_user : *m_db);
            m_held = true;
            return;
        }
        m_db = Database::Open(file, 50);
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
        m_writing.reset();
        m_held = false;
    }

private:
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Database> m_user;
    std::unique_ptr<Transaction> m_writing;
    sqlite3_stmt* m_cursor = nullptr;
    bool m_held = false;
};
