#pragma once
// A copy of the main and user files taken once and written back over them through the open
// connection, so that a benchmark that removes rows can time the same removal again.

#include "core/Databases.h"

#include <QString>
#include <QStringList>
#include <sqlite3.h>

class DatabaseSnapshot
{
public:
    // folder: where the copies are kept (a benchmark's own temporary folder).
    explicit DatabaseSnapshot(const QString& folder)
    {
        for (auto rs = dbMain->OpenRecordset(QStringLiteral("PRAGMA database_list")); !rs->isEOF(); rs->MoveNext())
            if (rs->Fields(1).toString() != QStringLiteral("temp"))
                m_schemas << rs->Fields(1).toString();
        for (const QString& schema : m_schemas) {
            m_files << folder + QStringLiteral("snapshot-") + schema + QStringLiteral(".db");
            dbMain->Execute(QStringLiteral("VACUUM \"%1\" INTO ?").arg(schema), {m_files.last()});
        }
    }
    // Every file as it was when the snapshot was taken; false when one could not be written back.
    bool Restore() const
    {
        bool ok = true;
        for (int i = 0; i < m_schemas.size(); ++i) {
            sqlite3* copy = nullptr;
            if (sqlite3_open_v2(m_files.at(i).toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                sqlite3_close(copy);
                return false;
            }
            sqlite3_backup* backup = sqlite3_backup_init(dbMain->handle(), m_schemas.at(i).toUtf8().constData(), copy, "main");
            ok &= backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            ok &= sqlite3_backup_finish(backup) == SQLITE_OK;
            sqlite3_close(copy);
        }
        return ok;
    }

private:
    QStringList m_schemas, m_files;
};
