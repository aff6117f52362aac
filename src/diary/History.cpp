/*
 * Holds one viewing and moves it between the est_history table, the editor and the partners. A
 * text snapshot of the stored fields tells whether anything has changed, and Save writes nothing
 * when it has not. Load and Save renew that snapshot together with the row version, so the two
 * must stay in step with the row. Client and estate details are looked up from their own tables,
 * and the estate's scope then decides which flag a save sets on the client. SyncUpdate fills the
 * same object from a received record and saves it by the same path.
 */
#include "diary/History.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/LanJournal.h"
#include "core/ReceivedRecords.h"
#include "core/RecordStore.h"
#include "core/SystemHelpers.h"
#include "core/TextHelpers.h"
#include "core/User.h"
#include "estates/Estate.h"
#include "core/RecordSave.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/basics/Dates.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

QString HistoryDateText(const QDate& date)
{
    return StoredDateText(date);
}

QString HistoryTimeText(const QTime& time)
{
    return time.toString(u"HH:mm:ss"_s);
}

QDate ReadHistoryDate(const QString& text)
{
    return ParseUserDate(text);
}

// Accepts a 24-hour time, or a 12-hour one with a marker, and returns an invalid QTime for text of
// another form.
QTime ReadHistoryTime(const QString& text)
{
    // The groups are hour, minutes, optional seconds and optional marker. The pattern is anchored
    // at both ends, so trailing text makes the whole time unreadable.
    static const QRegularExpression form(
        u"^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(πμ|μμ|π\\.μ\\.|μ\\.μ\\.)?$"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    int hour = m.captured(1).toInt();
    // Without its dots "μ.μ." equals "μμ", which leaves two markers to tell apart.
    const QString marker = m.captured(4).remove(u'.').toLower();
    if (!marker.isEmpty()) {
        if (hour < 1 || hour > 12)
            return {};
        // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 πμ gives 0, 12 μμ
        // gives 12 and 3 μμ gives 15.
        hour = hour % 12 + (marker == u"μμ"_s ? 12 : 0);
    }
    // QTime checks the ranges itself: 25:00 or 10:75 fits the pattern but gives an invalid time.
    return QTime(hour, m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

History::History(QObject* parent) : QObject(parent)
{
    UID = NewUID();
    const QDateTime now = Now();
    EventDate = HistoryDateText(now.date());
    EventTime = HistoryTimeText(now.time());
    // Taken after the defaults are set, so a new viewing counts as unchanged until something is
    // entered.
    m_snapshot = GetDataString();
}

// A linked client counts by id alone, so a new name or phone in the client's own record does not
// make the viewing dirty. For a visitor the typed name and phones count. The copied estate details
// are left out; a field that must trigger a save has to be added here.
QString History::GetDataString() const
{
    return QString::number(EstateID) + (ClientID > 0 ? QString::number(ClientID) : ClientName + ClientPhones) +
           EventDate + EventTime + Notes + QString::number(LastUpdate);
}

bool History::IsDirty() const
{
    return GetDataString() != m_snapshot;
}

// With histID 0 it reads the object's own ID again. If there is no such row the fields stay as
// they were and the result is false, but Changed is still emitted.
bool History::Load(qint32 histID)
{
    if (histID > 0)
        ID = histID;
    bool found = false;
    {
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM est_history WHERE hist_id=?"_s, {ID});
        if (!rs->isEOF()) {
            found = true;
            UID = ColumnText(*rs, u"hist_uid"_s);
            ID = ColumnLong(*rs, u"hist_id"_s);
            EstateID = ColumnLong(*rs, u"est_id"_s);
            ClientID = ColumnLong(*rs, u"cl_id"_s);
            ClientName = ColumnText(*rs, u"cl_name"_s);
            ClientPhones = ColumnText(*rs, u"cl_phones"_s);
            EventDate = ColumnText(*rs, u"hist_date"_s);
            EventTime = ColumnText(*rs, u"hist_time"_s);
            Notes = ColumnText(*rs, u"hist_notes"_s);
            LastUpdate = NullToZero(rs->Fields(u"last_update"_s));
            m_version = RowVersion(*rs);
        }
    }
    // Names and phones of a linked client are not stored with the viewing, so they are fetched
    // here. In SyncMode both lookups are skipped.
    if (!SyncMode) {
        if (ClientID > 0)
            LoadClient(ClientID);
        if (EstateID > 0)
            LoadEstate({}, EstateID);
    }
    // Must follow the lookups: LoadClient sets ClientID to 0 when the client no longer exists, and
    // an earlier snapshot would report that as an edit by the user.
    m_snapshot = GetDataString();
    emit Changed();
    return found;
}

void History::LoadClient(qint32 id)
{
    ClientID = id;
    auto rs = dbMain->OpenRecordset(
        u"SELECT cl_lastname, cl_firstname, cl_phone1, cl_phone2, cl_fax, cl_mobile FROM clients WHERE cl_id=?"_s, {id});
    if (rs->isEOF()) {
        ClientName.clear();
        ClientPhones.clear();
        ClientID = 0;
    } else {
        // Trimming removes the space that is left when one of the two names is missing.
        ClientName = (ColumnText(*rs, u"cl_lastname"_s) + u' ' + ColumnText(*rs, u"cl_firstname"_s)).trimmed();
        ClientPhones = JoinNonEmpty({rs->Fields(u"cl_phone1"_s), rs->Fields(u"cl_phone2"_s), rs->Fields(u"cl_fax"_s),
                                     rs->Fields(u"cl_mobile"_s)});
    }
    emit ClientChanged();
}

// A code that is not empty takes precedence, and estID is then ignored. The left join keeps an
// estate that has no owner, and if several estates share a code the one with the lowest est_id is
// taken.
bool History::LoadEstate(const QString& Code, qint32 estID)
{
    // Two tables carry a client's name: every joined column has a name of its own.
    const QString sql =
        u"SELECT estates.est_id, estates.user_id, estates.est_code, estates.est_type, estates.est_scope, "
        "estates.est_address, estates.est_location, client_names.cl_name AS owner_name, "
        "client_names.cl_phone1 AS owner_phone1, client_names.cl_phone2 AS owner_phone2, "
        "client_names.cl_fax AS owner_fax, client_names.cl_mobile AS owner_mobile "
        "FROM estates LEFT JOIN client_names ON estates.est_ownerid = client_names.cl_id WHERE "_s +
        (Code.isEmpty() ? u"estates.est_id=?"_s : u"estates.est_code=?"_s) + u" ORDER BY estates.est_id LIMIT 1"_s;
    auto rs = dbMain->OpenRecordset(sql, {Code.isEmpty() ? QVariant(estID) : QVariant(Code)});
    if (rs->isEOF()) {
        EstateID = 0;
        return false;
    }
    EstateID = ColumnLong(*rs, u"est_id"_s);
    estCode = ColumnText(*rs, u"est_code"_s);
    estTypeID = ColumnLong(*rs, u"est_type"_s);
    estScopeID = ColumnLong(*rs, u"est_scope"_s);
    estLocID = ColumnLong(*rs, u"est_location"_s);
    estAddress = ColumnText(*rs, u"est_address"_s);
    estOwner = ColumnText(*rs, u"owner_name"_s);
    estOwnerPhones = JoinNonEmpty({rs->Fields(u"owner_phone1"_s), rs->Fields(u"owner_phone2"_s),
                                   rs->Fields(u"owner_fax"_s), rs->Fields(u"owner_mobile"_s)});
    // Someone without the right to view clients still sees the owner of an estate entered under
    // their own user id.
    OwnerVisible = CurrentUser.VIEW_CLIENTS || ColumnLong(*rs, u"user_id"_s) == CurrentUser.ID;
    emit EstateChanged();
    return true;
}

bool History::Save()
{
    const bool dirty = IsDirty();
    // The write below changes these members before the transaction is complete. The first lambda
    // puts them back, so that after a failure the object does not claim an id, stamp or version
    // that was never stored, and it remains dirty for another try.
    const qint32 oldID = ID;
    const qint64 oldStamp = LastUpdate, oldVersion = m_version;
    const QString oldSnapshot = m_snapshot;
    SaveInTransaction(*this, [this, oldID, oldStamp, oldVersion, oldSnapshot] {
        ID = oldID;
        LastUpdate = oldStamp;
        m_version = oldVersion;
        m_snapshot = oldSnapshot;
    }, [this, dirty]() -> SaveOutcome {
        if (!dirty)
            return {};
        ChangeAction written = ChangeAction::Changed;
        // OpenForSave reports through written whether the row is new or existing. Both the journal
        // entry and the returned outcome depend on it.
        auto rs = OpenForSave(*dbMain, u"SELECT * FROM est_history WHERE hist_id=?"_s, ID, written,
                              ExpectedVersion(SyncMode, OverwriteVersion, m_version));
        rs->SetField(u"hist_uid"_s, UID);
        rs->SetField(u"est_id"_s, EstateID);
        rs->SetField(u"cl_id"_s, ClientID);
        // For a linked client the name and phones are stored as Null, so the client's own record
        // remains their one source. A visitor has no such record, and the typed text is kept here.
        const bool visitor = ClientID <= 0;
        rs->SetField(u"cl_name"_s, visitor ? EmptyToNull(ClientName) : QVariant());
        rs->SetField(u"cl_phones"_s, visitor ? EmptyToNull(ClientPhones) : QVariant());
        rs->SetField(u"hist_date"_s, EventDate);
        rs->SetField(u"hist_time"_s, EventTime);
        rs->SetField(u"hist_notes"_s, EmptyToNull(TrimLines(Notes)));
        ID = UpdateStamped(*rs, SyncMode, LastUpdate);
        // Read back after the update, so that a second save from this object expects the version
        // it has just written and not the one it loaded.
        m_version = StoredRowVersion(*dbMain, u"est_history"_s, u"hist_id"_s, ID);
        JournalChange(ID, ObjectKind::History, written);
        m_snapshot = GetDataString();
        UpdateClientFlags();
        return {written == ChangeAction::Added, {}};
    });
    // Permission to overwrite another station's change holds for one completed save; a later
    // conflict has to be confirmed again.
    OverwriteVersion.reset();
    return true;
}

// Marks the client as buyer or lessee according to the estate's scope. The scope comes from
// LoadEstate, so without a loaded estate nothing happens.
void History::UpdateClientFlags()
{
    if (ClientID <= 0 || EstateID <= 0 || estScopeID <= 0)
        return;
    // The column name is joined into the SQL below, which works because it can be just one of
    // these two fixed names. Another scope leaves it empty and no flag is written.
    const QString column = estScopeID == EstateScope::Sale ? u"isbuyer"_s
                         : estScopeID == EstateScope::Rent ? u"islessee"_s
                                                           : QString();
    const qint32 clientID = ClientID;
    // A flag that is already 1 is not written again, which avoids a needless journal entry for the
    // client. A Null flag reads as an empty text and is therefore set.
    if (!column.isEmpty()
        && NullToEmpty(GetFirstValue(*dbMain, u"SELECT "_s + column + u" FROM clients WHERE cl_id=?"_s, {clientID}))
                   .toString() != u"1"_s
        // A client deleted meanwhile has no row to mark, nor anything to journal.
        && dbMain->Execute(u"UPDATE clients SET "_s + column + u"=1 WHERE cl_id=?"_s, {clientID}) > 0) {
        JournalChange(clientID, ObjectKind::Client, ChangeAction::Changed);
    }
    // Raised after the commit, so listeners that read the client again find the stored flag. The
    // id is captured by value because this object may be gone by then.
    dbMain->AfterCommit([clientID] { DBEvents.RaiseClientFlagsEvent(clientID); });
}

void History::Delete(qint32 hstID)
{
    if (hstID > 0)
        ID = hstID;
    // The log entry, the deletion and the partners' removal note succeed or fail together; leaving
    // before Commit keeps none of them.
    Transaction tr(*dbMain);
    LogLanChange(ID, ObjectKind::History, ChangeAction::Deleted);
    dbMain->Execute(u"DELETE FROM est_history WHERE hist_id=?"_s, {ID});
    NotifyChange(ObjectKind::History, ID, ChangeAction::Deleted);
    // In the same transaction: the partners hear of the removal exactly when it happened.
    NoteRemoval(SyncMode, UID, ID, EmptyToNull(estCode), ObjectKind::History);
    tr.Commit();
}

QString History::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    QString result;
    const ElementIndex record(objData);
    ApplyReceivedRecord(*this, u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ιστορικού από την παραλαβή."_s,
                        u"History::SyncUpdate"_s, objUID, ObjectKind::History, record, [&](qint64 stamp) {
        UID = objUID;
        // A partner's local ids mean nothing here, so estate and client are found by their uids.
        // Without the estate the viewing is not saved, and the message names the estate's code.
        EstateID = GetIDByUID(*dbMain, ReceivedText(record, u"estuid"_s), ObjectKind::Estate);
        if (EstateID == 0) {
            result = u"Μία καταχώρηση ιστορικού απέτυχε. Το ακίνητο με αρ. μητρώου \""_s +
                     ReceivedText(record, u"estcode"_s) + u" στο οποίο ανήκει η καταχώρηση δεν βρέθηκε."_s;
            return;
        }
        // Also supplies the scope that UpdateClientFlags needs when this viewing is saved.
        LoadEstate({}, EstateID);
        ClientID = GetIDByUID(*dbMain, ReceivedText(record, u"cluid"_s), ObjectKind::Client);
        if (ClientID > 0) {
            LoadClient(ClientID);
        } else {
            // An unknown client becomes a visitor with the name and phones that were sent. If the
            // name is missing as well, the viewing is still saved and the user gets a message.
            ClientName = ReceivedText(record, u"clname"_s);
            ClientPhones = ReceivedText(record, u"clphones"_s);
            if (ClientName.isEmpty())
                result = u"Σε μία από τις καταχωρήσεις ιστορικού δεν βρέθηκε ο ενδιαφερόμενος πελάτης."_s;
        }
        // Stored in the sender's own form; ReadHistoryDate and ReadHistoryTime cope with the
        // variants when the texts are read.
        EventDate = ReceivedText(record, u"date"_s);
        EventTime = ReceivedText(record, u"time"_s);
        Notes = ReceivedText(record, u"notes"_s);
        // The stamp is part of the snapshot text, so it must be set before IsDirty. A record with
        // the same contents but a new stamp is then saved, while an exact repeat is not.
        LastUpdate = stamp;
        if (IsDirty())
            Save();
    });
    return result;
}
