/*
 * Reads typed values out of a row and carries a save from stamp to notice. A save fills an opened
 * row, has it stamped and stored, then journals the change by the id it got back, with all of it
 * meant to run inside one transaction. Local and received saves take the same path and differ by
 * syncMode alone.
 */
#include "core/RecordStore.h"
#include "core/AppState.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/Schema.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"

QString ColumnText(const Recordset& rs, const QString& column)
{
    return NullToEmpty(rs.Fields(column)).toString();
}

qint32 ColumnLong(const Recordset& rs, const QString& column)
{
    return qint32(NullToZero(rs.Fields(column)));
}

qint64 RowVersion(const Recordset& rs)
{
    return NullToZero(rs.Fields(RowVersionColumn));
}

qint64 StoredRowVersion(Database& db, const QString& table, const QString& idColumn, qint64 id)
{
    // A version the database object already holds for this row spares the SELECT below.
    if (const std::optional<qint64> written = db.WrittenRowVersion(table, idColumn, id))
        return *written;
    // The row written a moment ago, not there: something on the table swallowed the write.
    bool found = false;
    const QVariant version = db.Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(RowVersionColumn, table, idColumn), {id}, &found);
    if (!found)
        throw NothingStored(db.Qualified(table));
    return NullToZero(version);
}

qint32 UpdateStamped(Recordset& rs, bool syncMode, qint64& lastUpdate)
{
    // lastUpdate is the caller's own variable, so after a local save the record holds the same
    // stamp as its row.
    if (!syncMode)
        lastUpdate = GetTimeStamp();
    rs.SetField(QStringLiteral("last_update"), lastUpdate);
    rs.SetField(QStringLiteral("update_mode"), syncMode ? 2 : 0);
    rs.Update();
    return qint32(rs.LastModifiedId());
}

void JournalChange(qint32 id, ObjectKind kind, ChangeAction action)
{
    LogLanChange(id, kind, action);
    NotifyChange(kind, id, action);
}

void NoteRemoval(bool syncMode, const QString& uid, qint32 id, const QVariant& desc, ObjectKind kind)
{
    if (!settings().HasWorkgroup || syncMode)
        return;
    dbUser->Execute(QStringLiteral("INSERT INTO sync_removed (item_uid, item_id, item_desc, item_type, rem_date) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {uid, id, desc, qint32(kind), GetTimeStamp()});
}

ChangeAction WriteInTransaction(const std::function<void()>& restore, const std::function<void(ChangeAction&)>& write)
{
    ChangeAction action = ChangeAction::Added;
    try {
        Transaction tr(*dbMain);
        write(action);
        tr.Commit();
    } catch (...) {
        // tr is destroyed before this handler runs, so the members go back once the transaction
        // has ended; a failing Commit comes here too.
        restore();
        throw;
    }
    return action;
}
