#pragma once
// What the record classes share when they read, save and delete their rows: the column readers,
// the stamped write, the journal entry and change notice of a save, the partners' removal row and
// the one transaction a save runs in.

#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "platform/engines/Database.h"

#include <QPointer>
#include <QString>
#include <functional>

// A column of the current row, a Null read as "" or 0.
QString ColumnText(const Recordset& rs, const QString& column);
qint32 ColumnLong(const Recordset& rs, const QString& column);

// The row's version (row_version, kept by the schema's triggers): 0 for a row written before the
// column came, or no row at all.
qint64 RowVersion(const Recordset& rs);
qint64 StoredRowVersion(Database& db, const QString& table, const QString& idColumn, qint64 id);

// Stamps the row a save opened and stores it; the id of the stored row. A record received from a
// partner keeps the stamp it came with and is marked as received, so it is not sent back.
qint32 UpdateStamped(Recordset& rs, bool syncMode, qint64& lastUpdate);

// The LAN journal entry and the change notice of a saved record, in the save's transaction.
void JournalChange(qint32 id, ObjectKind kind, ChangeAction action);

// Tells the partner agencies, in the delete's own transaction, that a record went; a delete
// received from a partner tells no one.
void NoteRemoval(bool syncMode, const QString& uid, qint32 id, const QVariant& desc, ObjectKind kind);

// A save that announces itself right after its own commit (clients, partner agents): write() stores
// the row in one transaction over both database files and sets the action it took, Added unless it
// changed a stored row; when it fails, restore() puts back the members it changed and the error goes
// on. Returns that action.
ChangeAction WriteInTransaction(const std::function<void()>& restore, const std::function<void(ChangeAction&)>& write);

// What a save's write did: whether it added the record, and what the change hub hears after the
// commit right before the record announces itself (even when the record is destroyed by then).
struct SaveOutcome
{
    bool added = false;
    std::function<void()> hubEvent;
};

// One save of a record in one transaction over both database files: write() stores it. When write()
// fails, or the outer transaction it joins rolls back later, restore() puts back the members the
// save changed (not on a record destroyed meanwhile); after the outermost commit the hub hears what
// write() asked, then the record says NewSaved when the save added it, else Changed.
template <class Record>
void SaveInTransaction(Record& record, const std::function<void()>& restore, const std::function<SaveOutcome()>& write)
{
    const QPointer<Record> self(&record);
    const auto restoreLive = [self, restore] {
        if (self)
            restore();
    };
    try {
        Transaction tr(*dbMain);
        const SaveOutcome outcome = write();
        dbMain->OnRollback(restoreLive);
        dbMain->AfterCommit([self, outcome] {
            if (outcome.hubEvent)
                outcome.hubEvent();
            if (!self)
                return;
            if (outcome.added)
                emit self->NewSaved();
            else
                emit self->Changed();
        });
        tr.Commit();
    } catch (...) {
        restoreLive();
        throw;
    }
}
