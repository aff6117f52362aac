/*
 * Holds one client in memory and moves it between the database row, a partner's received record
 * and the printed HTML page. A snapshot of the fields, taken at construction and after a load or a
 * save, tells whether there is anything to write, so code that changes a field needs no flag to
 * set. Load also remembers the row's version, which the next save hands on for the conflict check.
 * A received record is filled into the same fields and goes through the same Save as the user's
 * edits. Deleting either takes the client's estates and requests along or leaves them without an
 * owner.
 */
#include "parties/Client.h"
#include "adverts/PrintPreviewWindow.h"
#include "parties/PartyHooks.h"
#include "core/DbEvents.h"
#include "core/User.h"
#include "core/LanJournal.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"
#include "core/SystemHelpers.h"
#include "platform/basics/Dates.h"
#include "core/ElementStrings.h"
#include "core/RecordSave.h"
#include "core/ReceivedRecords.h"
#include "core/RecordStore.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DeferredWrite.h"

namespace ClientRoleFlags {
// The index is not checked: it must be 0 to 4, in the order of the ClientRoleFlags constants. A
// list view value of 1 to 5 has to be lowered by one first.
QString Column(int index)
{
    static const char* const columns[] = {"isseller", "isbuyer", "islessor", "islessee", "isfinal"};
    return QString::fromLatin1(columns[index]);
}
}

QString ClientRoleText(int index)
{
    // These are markup, not plain text: each but the last ends in a line break, and GetDocument
    // joins them unescaped. The index must be 0 to 4.
    static const QString texts[] = {QStringLiteral("Πωλητής<br>"), QStringLiteral("Αγοραστής<br>"),
                                    QStringLiteral("Εκμισθωτής<br>"), QStringLiteral("Μισθωτής<br>"),
                                    QStringLiteral("Τελικός")};
    return texts[index];
}

bool CanSeeClientOf(const QVariant& ownerId)
{
    if (IsNull(ownerId) || CurrentUser.VIEW_CLIENTS)
        return true;
    return NullToZero(ownerId) == CurrentUser.ID;
}

Client::Client(QObject* parent) : QObject(parent)
{
    UID = NewUID();
    InDate = Today();
    UserID = CurrentUser.ID;
    // Taken last, after the new UID, date and user are set: a client just made is not dirty until
    // something else changes.
    m_snapshot = Snapshot();
}

// The fields one by one: joined without a separator, text moved between neighbours would look unchanged.
// SnapFName and SnapOccup point into this order.
QStringList Client::Snapshot() const
{
    // The first name must stay at position 1 and the occupation at 5, because Save looks up their
    // former texts there by SnapFName and SnapOccup. New fields are best added behind them.
    QStringList s{LName, FName, AFM, DOY, ADT, Occup, m_phone[0], m_phone[1], Fax, Mobile,
                  Email, Address, City, Zip, Notes};
    for (int f : m_flags)
        s << QString::number(f);
    // The stamp counts as a field: a received record that differs from the local copy in its stamp
    // alone still makes the client dirty and is stored.
    s << IsoDateText(InDate) << QString::number(LastUpdate);
    return s;
}

// The plain text fields besides the surname, which is never Null, and the notes, stored trimmed.
RecordFields Client::TextFields()
{
    // Each entry ties a member to its column and to its name in a received record. Load, Save and
    // SyncUpdate all go through this table, so one new line here covers the three. The pointers
    // lead into this object, so the list must not outlive it.
    return {{&FName, "cl_firstname", "fname"}, {&AFM, "cl_afm", "afm"},          {&DOY, "cl_doy", "doy"},
            {&ADT, "cl_adt", "adt"},            {&Occup, "cl_occup", "occup"},   {&m_phone[0], "cl_phone1", "phone1"},
            {&m_phone[1], "cl_phone2", "phone2"}, {&Fax, "cl_fax", "fax"},       {&Mobile, "cl_mobile", "mobile"},
            {&Email, "cl_email", "email"},      {&Address, "cl_address", "address"}, {&City, "cl_city", "city"},
            {&Zip, "cl_zip", "zip"}};
}

bool Client::IsDirty() const
{
    return Snapshot() != m_snapshot;
}

void Client::SetPhone(int index, const QString& phone)
{
    // An index other than 0 or 1 throws, as at() checks the range. Setting the same number again
    // emits nothing.
    if (m_phone.at(index) == phone)
        return;
    m_phone.at(index) = phone;
    emit Changed();
}

QString Client::DisplayName() const
{
    // Trimming removes the joining blank when one half is empty: a surname "Α" without a first
    // name gives "Α", not "Α ".
    return (LName + u' ' + FName).trimmed();
}

bool Client::VisibleToCurrentUser() const
{
    return CanSeeClientOf(UserID);
}

bool Client::Load(qint32 clID)
{
    // An id of 0 or less keeps the present one, so Load(0) reads the same client again; the editor
    // relies on this to refresh. On a new client, whose ID is still 0, it reads nothing and the
    // constructor's values stay.
    if (clID > 0)
        ID = clID;
    if (ID > 0) {
        // A received client's row may be read ahead with the others of its receive.
        auto rs = ReceivedRows(*dbMain, QStringLiteral("SELECT * FROM clients WHERE cl_id=?"), ID);
        // When no row has this id the fields keep what they held, and the result is still true.
        if (!rs->isEOF()) {
            const auto text = [&](const char* column) { return NullToEmpty(rs->Fields(QString::fromLatin1(column))).toString(); };
            ID = qint32(NullToZero(rs->Fields(QStringLiteral("cl_id"))));
            UID = rs->Fields(QStringLiteral("cl_uid")).toString();
            UserID = qint32(NullToZero(rs->Fields(QStringLiteral("user_id"))));
            LName = text("cl_lastname");
            ReadColumns(*rs, TextFields());
            Notes = text("cl_notes");
            for (int i = 0; i < ClientRoleFlags::Count; ++i)
                m_flags[i] = int(NullToZero(rs->Fields(ClientRoleFlags::Column(i))));
            const QVariant indate = rs->Fields(QStringLiteral("InDate"));
            // Only the first ten characters are read, so "2024-03-05 10:30:00" gives 5 March 2024.
            // A Null date becomes today; a text that is no ISO date leaves the date invalid, which
            // Save writes as Null.
            InDate = IsNull(indate) ? Today() : QDate::fromString(indate.toString().left(10), Qt::ISODate);
            LastUpdate = NullToZero(rs->Fields(QStringLiteral("last_update")));
            m_version = RowVersion(*rs);
        }
    }
    emit Changed();
    // The snapshot follows the signal, so a field changed by a directly connected slot of Changed
    // counts as loaded, not as an edit.
    m_snapshot = Snapshot();
    return true;
}

bool Client::Save()
{
    // False means there was nothing to write: no transaction is begun and neither NewAdded nor
    // Updated is emitted.
    if (!IsDirty())
        return false;
    // The members the write may alter are kept here, and the first function below puts them back,
    // so the object can return to its state before the write. A further member changed in the
    // second function needs its old value kept here too.
    const qint32 oldId = ID;
    const QString oldFName = FName, oldOccup = Occup;
    const qint64 oldStamp = LastUpdate, oldVersion = m_version;
    const ChangeAction action = WriteInTransaction([&] {
        ID = oldId;
        FName = oldFName;
        Occup = oldOccup;
        LastUpdate = oldStamp;
        m_version = oldVersion;
    }, [&](ChangeAction& written) {
        auto rs = OpenForSave(*dbMain, QStringLiteral("SELECT * FROM clients WHERE cl_id=?"), ID, written,
                              ExpectedVersion(SyncMode, OverwriteVersion, m_version));
        rs->SetField(QStringLiteral("cl_uid"), UID);
        rs->SetField(QStringLiteral("user_id"), UserID);
        rs->SetField(QStringLiteral("cl_lastname"), LName);
        // The cuts come before WriteColumns, which reads the same two members through TextFields.
        // The former text goes along because only a changed one is cut: a first name edited to 25
        // characters is stored with 20, while an untouched longer one stays whole.
        CutChanged(FName, m_snapshot.at(SnapFName), FNameWidth);
        CutChanged(Occup, m_snapshot.at(SnapOccup), OccupWidth);
        WriteColumns(*rs, TextFields());
        rs->SetField(QStringLiteral("cl_notes"), EmptyToNull(TrimLines(Notes)));
        for (int i = 0; i < ClientRoleFlags::Count; ++i)
            rs->SetField(ClientRoleFlags::Column(i), m_flags[i]);
        rs->SetField(QStringLiteral("InDate"), InDate.isValid() ? QVariant(IsoDateText(InDate)) : QVariant());
        // A new client receives its id here, so the version query, the notice and the LAN journal
        // entry below must come after it.
        ID = UpdateStamped(*rs, SyncMode, LastUpdate);
        // A received copy is dropped once stored, its version never asked: on an office server the
        // read would cost each record of a receive a round trip of its own.
        if (!SyncMode)
            m_version = StoredRowVersion(*dbMain, QStringLiteral("clients"), QStringLiteral("cl_id"), ID);
        NotifyChange(ObjectKind::Client, ID, written);
        LogLanChange(ID, ObjectKind::Client, written);
    });
    // Reached only when the write did not throw; after an exception the old snapshot stands and
    // the client remains dirty. Being taken after the cuts, it holds the texts as stored.
    m_snapshot = Snapshot();
    // The user's consent to overwrite is good for one save; the next one is checked against the
    // version again.
    OverwriteVersion.reset();
    if (action == ChangeAction::Added)
        emit NewAdded();
    else
        emit Updated();
    return true;
}

// Returns an empty text when the client is gone or was never stored, otherwise the reason it was
// kept. With removeAll the estates and requests are deleted through their hooks; without it they
// stay and lose their owner.
QString Client::Delete(bool removeAll)
{
    // Only a stored client has anything to delete; an id of 0 would match the ownerless rows.
    if (ID <= 0)
        return {};
    const QString name = DisplayName();
    // The ids are gathered before anything is written, because the loops further down change or
    // delete rows of these same tables.
    QList<qint32> estates, requests;
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT est_id FROM estates WHERE est_ownerid=?"), {ID});
         !rs->isEOF(); rs->MoveNext())
        estates << qint32(NullToZero(rs->Fields(0)));
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT req_id FROM requests WHERE client_id=?"), {ID});
         !rs->isEOF(); rs->MoveNext())
        requests << qint32(NullToZero(rs->Fields(0)));

    // Without their own deleters, estates and requests would be left pointing at a missing owner.
    if (removeAll && ((!estates.isEmpty() && !PartyHooks::Get().deleteEstate) ||
                      (!requests.isEmpty() && !PartyHooks::Get().deleteRequest)))
        return QStringLiteral("Τα ακίνητα και οι ζητήσεις του πελάτη δεν μπορούν ακόμη να διαγραφούν "
                              "από αυτό το πρόγραμμα.");

    QString refused;
    Transaction tr(*dbMain);
    for (qint32 estId : estates) {
        if (removeAll) {
            // An empty answer counts as deleted. Other answers are collected, so one refusal does
            // not stop the remaining records from being tried.
            refused += PartyHooks::Get().deleteEstate(estId);
        } else {
            dbMain->Execute(QStringLiteral("UPDATE estates SET est_ownerid=0 WHERE est_id=?"), {estId});
            NotifyChange(ObjectKind::Estate, estId, ChangeAction::Changed);
            LogLanChange(estId, ObjectKind::Estate, ChangeAction::Changed);
        }
    }
    for (qint32 reqId : requests) {
        if (removeAll) {
            refused += PartyHooks::Get().deleteRequest(reqId);
        } else {
            dbMain->Execute(QStringLiteral("UPDATE requests SET client_id=0 WHERE req_id=?"), {reqId});
            NotifyChange(ObjectKind::Request, reqId, ChangeAction::Changed);
            LogLanChange(reqId, ObjectKind::Request, ChangeAction::Changed);
        }
    }
    // A refusal keeps the client but not the records already deleted: the commit makes those
    // deletions final. This happens only with removeAll, as detaching never fills the text.
    if (!refused.isEmpty()) {
        tr.Commit();
        return refused;
    }
    // The history entries outlive the client, so they get its name and numbers as plain text in
    // place of the id that is about to vanish.
    const QString phones = JoinNonEmpty({m_phone[0], m_phone[1], Fax, Mobile});
    LogLanChange(ID, ObjectKind::Client, ChangeAction::Deleted);
    dbMain->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id=?"), {ID});
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT hist_id FROM est_history WHERE cl_id=?"), {ID});
         !rs->isEOF(); rs->MoveNext()) {
        const qint32 histId = qint32(NullToZero(rs->Fields(0)));
        dbMain->Execute(QStringLiteral("UPDATE est_history SET cl_id=0, cl_name=?, cl_phones=? WHERE hist_id=?"),
                        {name, EmptyToNull(phones), histId});
        LogLanChange(histId, ObjectKind::History, ChangeAction::Changed);
    }
    NotifyChange(ObjectKind::Client, ID, ChangeAction::Deleted);
    // In the same transaction: the partners hear of the removal exactly when it happened.
    NoteRemoval(SyncMode, UID, ID, name, ObjectKind::Client);
    tr.Commit();
    emit Changed();
    return {};
}

// The received fields overwrite those of this object, and Save then compares them with the
// snapshot. An ID above 0 inside the function means that a local copy exists.
void Client::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    const ElementIndex record(objData);
    ApplyReceivedRecord(*this, QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων πελάτη από την παραλαβή."),
                        QStringLiteral("Client::SyncUpdate"), objUID, ObjectKind::Client, record, [&](qint64 stamp) {
        UID = objUID;
        LName = ReceivedText(record, QStringLiteral("lname"));
        ReadReceived(record, TextFields());
        Notes = ReceivedText(record, QStringLiteral("notes"));
        // A flag set here that an estate of this receive sets again stays set.
        const QStringList raised = ReceivedRoleFlags::Of(objUID);
        for (int i = 0; i < ClientRoleFlags::Count; ++i) {
            // For example, a local 1 with a received 0 stays 1 if this receive raised that column,
            // and becomes 0 if it did not. A local 0 takes the received value.
            const int here = m_flags[i];
            m_flags[i] = int(ReceivedNumber(record, ClientRoleFlags::Column(i)));
            if (ID > 0 && here == 1 && m_flags[i] == 0 && raised.contains(ClientRoleFlags::Column(i)))
                m_flags[i] = 1;
        }
        // The ISO form is tried first on ten characters. "05/03/2024" fails there and goes whole
        // to the day-month-year reader; if that fails as well, the invalid date is stored as Null.
        const QString indate = ReceivedText(record, QStringLiteral("indate")).trimmed();
        InDate = QDate::fromString(indate.left(10), Qt::ISODate);
        if (!InDate.isValid())
            InDate = DateFromDayMonthYear(indate);
        LastUpdate = stamp;
        // The record's own transaction undoes the whole save when any of it fails: the save's own
        // transactions add no savepoint, and on a server their writes wait for the record's commit.
        const JoinedTransactions joined(*dbMain);
        Save();   // stores only what differs from the local copy
    });
}

QString Client::GetDocument() const
{
    // Names and notes may come from partners: they are shown as text, never read as markup.
    const auto esc = HtmlText;
    QString roles;
    for (int i = 0; i < ClientRoleFlags::Count; ++i)
        if (Flags(i))
            roles += ClientRoleText(i);
    // The value is inserted as it comes, so the caller escapes it. The label brings its own closed
    // cell, while the opening cell tag is closed here.
    const auto row = [](const QString& label, const QString& open, const QString& value) {
        return QStringLiteral("  <tr valign='top'>") + label + open + value + QStringLiteral("</td>  </tr>");
    };
    const QString text = QStringLiteral("    <td class='text'>");
    QString doc = QStringLiteral("<table width='100%' border='0' cellspacing='3' cellpadding='0' align='center'>");
    doc += row(QStringLiteral("    <td class='textb' width='30%'>ΟΝΟΜΑ:</td>"),
               QStringLiteral("    <td class='text' width='70%'>"), esc(DisplayName()));
    doc += row(QStringLiteral("    <td class='textb'>ΕΠΑΓΓΕΛΜΑ:</td>"), text, esc(Occup));
    doc += row(QStringLiteral("    <td class='textb'>ΑΦΜ:</td>"), text, esc(AFM));
    doc += row(QStringLiteral("    <td class='textb'>ΔΟΥ:</td>"), text, esc(DOY));
    // The three parts are escaped one by one because the captions between them are markup.
    doc += row(QStringLiteral("    <td class='textb'>ΔΙΕΥΘΥΝΣΗ:</td>"), text,
               esc(Address) + QStringLiteral(", <b>ΠΟΛΗ:</b> ") + esc(City) + QStringLiteral(", <b>T.K.:</b> ") + esc(Zip));
    doc += row(QStringLiteral("    <td class='textb'>ΤΗΛΕΦΩΝΑ:</td>"), text, esc(JoinNonEmpty({m_phone[0], m_phone[1]})));
    doc += row(QStringLiteral("    <td class='textb'>FAX:</td>"), text, esc(Fax));
    doc += row(QStringLiteral("    <td class='textb'>ΚΙΝΗΤΟ ΤΗΛ.:</td>"), text, esc(Mobile));
    doc += row(QStringLiteral("    <td class='textb'>Email:</td>"), text, esc(Email));
    doc += row(QStringLiteral("    <td class='textb'>ΕΙΔΟΣ ΠΕΛΑΤΗ:</td>"), text, roles);
    doc += row(QStringLiteral("    <td class='textb'>ΗΜ. ΚΑΤΑΧΩΡΗΣΗΣ:</td>"), text, InDate.toString(QStringLiteral("dd/MM/yyyy")));
    if (!Notes.isEmpty())
        doc += row(QStringLiteral("    <td class='textb'>ΣΗΜΕΙΩΣΕΙΣ:</td>"), text,
                   esc(Notes));
    doc += QStringLiteral("</table>");
    return doc;
}

bool Client::PrintData() const
{
    if (!VisibleToCurrentUser())
        return false;
    PreviewRecord(GetDocument(), QStringLiteral("ΦΑΚΕΛΟΣ ΠΕΛΑΤΗ"), 7, 10);
    return true;
}
