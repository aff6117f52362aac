/*
 * Holds one `coworkers` row in memory and writes it back only when a field differs from the
 * snapshot taken at the last load or save. Load and Save both renew that snapshot together with
 * the row version, and Save hands the version on when it opens the row. The row is in the user
 * database, while the estates that link to it are in the main one, so Delete clears the links
 * first and removes the row second. SyncUpdate reuses Load and Save to apply a received record,
 * provided its stamp is newer than the stored one.
 */
#include "parties/Coworker.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"
#include "core/SystemHelpers.h"
#include "core/ElementStrings.h"
#include "core/RecordSave.h"
#include "core/ReceivedRecords.h"
#include "core/RecordStore.h"

Coworker::Coworker(QObject* parent) : QObject(parent)
{
    UID = NewUID();
    // Without this first snapshot an untouched new record would compare 17 values with an empty
    // list and count as changed, and Save would read SnapOccup out of range.
    m_snapshot = Snapshot();
}

// Field by field, so that text moved between two neighbouring fields still counts as a change.
// SnapOccup points into this order.
QStringList Coworker::Snapshot() const
{
    // LastUpdate is included, so a new stamp alone makes the record dirty. UID, ID and the row
    // version are not, so changing only those saves nothing.
    return {LName, FName, Occup, Company, AFM, DOY, City, Address, Zip, m_phone[0], m_phone[1],
            Fax, Mobile, URL, Email, Notes, QString::number(LastUpdate)};
}

// The plain text fields besides the surname, which is never Null, and the notes, stored trimmed.
RecordFields Coworker::TextFields()
{
    // The entries point at this object's own members, so the list must not outlive it. Load, Save
    // and SyncUpdate all go through it; a field added here also belongs in Snapshot, or a change
    // to it alone would not be saved.
    return {{&FName, "co_fname", "fname"},     {&Occup, "co_occup", "occup"},       {&Company, "co_company", "company"},
            {&AFM, "co_afm", "afm"},           {&DOY, "co_doy", "doy"},             {&City, "co_city", "city"},
            {&Address, "co_address", "address"}, {&Zip, "co_zip", "zip"},           {&m_phone[0], "co_phone1", "phone1"},
            {&m_phone[1], "co_phone2", "phone2"}, {&Fax, "co_fax", "fax"},          {&Mobile, "co_mobile", "mobile"},
            {&URL, "co_url", "url"},           {&Email, "co_email", "email"}};
}

bool Coworker::IsDirty() const
{
    return Snapshot() != m_snapshot;
}

bool Coworker::Load(qint32 coID)
{
    // Zero or a negative number keeps the current ID, so Load(0) reads the same row again.
    if (coID > 0)
        ID = coID;
    bool found = false;
    {
        auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT * FROM coworkers WHERE co_id=?"), {ID});
        if (!rs->isEOF()) {
            const auto text = [&](const char* column) { return NullToEmpty(rs->Fields(QString::fromLatin1(column))).toString(); };
            const QVariant uid = rs->Fields(QStringLiteral("co_uid"));
            const QVariant lname = rs->Fields(QStringLiteral("co_lname"));
            // Thrown before any field is assigned, so the texts held so far are not half replaced.
            if (IsNull(uid) || IsNull(lname))
                throw DatabaseError(94, QStringLiteral("Invalid use of Null (coworkers.co_uid or co_lname)"));
            UID = uid.toString();
            LName = lname.toString();
            ID = qint32(NullToZero(rs->Fields(QStringLiteral("co_id"))));
            ReadColumns(*rs, TextFields());
            Notes = text("co_notes");
            LastUpdate = NullToZero(rs->Fields(QStringLiteral("last_update")));
            m_version = RowVersion(*rs);
            // Taken after every field is read, so a freshly loaded record is not dirty.
            m_snapshot = Snapshot();
            found = true;
        }
    }
    emit Changed();
    return found;
}

void Coworker::Save()
{
    if (!IsDirty())
        return;
    // These are the four members the write below changes; the first lambda puts them back. The
    // snapshot is renewed only after the write returns, so a save that throws leaves the record
    // dirty.
    const qint32 oldId = ID;
    const QString oldOccup = Occup;
    const qint64 oldStamp = LastUpdate, oldVersion = m_version;
    // The row lives in the user file and its change notice in the main one: one transaction covers both.
    const ChangeAction action = WriteInTransaction([&] {
        ID = oldId;
        Occup = oldOccup;
        LastUpdate = oldStamp;
        m_version = oldVersion;
    }, [&](ChangeAction& written) {
        auto rs = OpenForSave(*dbUser, QStringLiteral("SELECT * FROM coworkers WHERE co_id=?"), ID, written,
                              ExpectedVersion(SyncMode, OverwriteVersion, m_version));
        rs->SetField(QStringLiteral("co_uid"), UID);
        rs->SetField(QStringLiteral("co_lname"), LName);
        // The cut has to come before WriteColumns, which reads Occup through the pointers from
        // TextFields.
        CutChanged(Occup, m_snapshot.at(SnapOccup), 30);
        WriteColumns(*rs, TextFields());
        rs->SetField(QStringLiteral("co_notes"), EmptyToNull(TrimLines(Notes)));
        // A new record gets its ID here, and the version lookup and the journal entry below both
        // need it.
        ID = UpdateStamped(*rs, SyncMode, LastUpdate);
        m_version = StoredRowVersion(*dbUser, QStringLiteral("coworkers"), QStringLiteral("co_id"), ID);
        JournalChange(ID, ObjectKind::Coworker, written);
    });
    m_snapshot = Snapshot();
    // The user's consent to overwrite covers one save only.
    OverwriteVersion.reset();
    if (action == ChangeAction::Added)
        emit NewSaved();
    else
        emit Changed();
}

void Coworker::Delete()
{
    LogLanChange(ID, ObjectKind::Coworker, ChangeAction::Deleted);
    // The estates let go of the partner agent before his row goes, so that a failure in between never
    // leaves an estate pointing at a missing partner agent.
    {
        Transaction tr(*dbMain);
        auto rs = dbMain->OpenRecordset(
            QStringLiteral("SELECT est_id, est_coworkerid, est_ownerlowyer, est_clientlowyer, est_notary FROM estates "
                           "WHERE est_coworkerid=?1 OR est_ownerlowyer=?1 OR est_clientlowyer=?1 OR est_notary=?1"),
            {ID});
        static const char* const links[] = {"est_coworkerid", "est_ownerlowyer", "est_clientlowyer", "est_notary"};
        for (; !rs->isEOF(); rs->MoveNext()) {
            const qint32 estId = qint32(NullToZero(rs->Fields(0)));
            // One partner may fill several roles in an estate, and only the matching ones are
            // cleared. With ID 7, an estate holding 7, 0, 3, 7 in these columns gets two updates
            // and keeps the 3.
            for (const char* link : links) {
                const QString column = QString::fromLatin1(link);
                if (NullToZero(rs->Fields(column)) == ID)
                    dbMain->Execute(QStringLiteral("UPDATE estates SET %1=0 WHERE est_id=?").arg(column), {estId});
            }
            LogLanChange(estId, ObjectKind::Estate, ChangeAction::Changed);
            NotifyChange(ObjectKind::Estate, estId, ChangeAction::Changed);
        }
        tr.Commit();
    }
    {
        Transaction tm(*dbMain);
        dbUser->Execute(QStringLiteral("DELETE FROM coworkers WHERE co_id=?"), {ID});
        // Copied so that the callback does not depend on this object.
        const qint32 id = ID;
        dbMain->AfterCommit([id] { DBEvents.RaiseCoworkerEvent(id, ChangeAction::Deleted); });
        NotifyChange(ObjectKind::Coworker, ID, ChangeAction::Deleted);
        NoteRemoval(SyncMode, UID, ID, DisplayName(), ObjectKind::Coworker);
        tm.Commit();
    }
}

void Coworker::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    SyncMode = true;
    const ElementIndex record(objData);
    ApplyReceived(QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων συνεργάτη από την παραλαβή."),
                  QStringLiteral("Coworker::SyncUpdate"), objUID, ObjectKind::Coworker, [&]() -> QString {
        const qint32 found = GetIDByUID(*dbUser, objUID, ObjectKind::Coworker);
        const bool known = found > 0 && Load(found);
        // Compared as numbers: as texts a nine-digit stamp of 2009 would beat one of 2010.
        const qint64 stamp = ReceivedNumber(record, QStringLiteral("update"));
        // An equal stamp is skipped too: with 500 stored, 500 changes nothing and 501 is applied.
        if (known && stamp <= LastUpdate)
            return {};
        // Load may have set ID to a row it then did not find; zero makes Save add a new one.
        if (!known)
            ID = 0;
        UID = objUID;
        LName = ReceivedText(record, QStringLiteral("lname"));
        ReadReceived(record, TextFields());
        Notes = ReceivedText(record, QStringLiteral("notes"));
        // Set before the dirty check: for a known record the stamp is newer by now, so it is saved
        // even when no text differs.
        LastUpdate = stamp;
        if (IsDirty())
            Save();
        return {};
    });
}
