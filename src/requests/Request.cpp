/*
 * Keeps a client request in memory and carries it between its members, its row in `requests`, the
 * advertisement it owns and the records that partner agencies send. Load fills the members and
 * then takes a snapshot of them as text; IsDirty compares the present values with that snapshot,
 * and Save uses the answer to decide whether the row needs writing. Save does its work inside a
 * transaction and puts the changed members back if it fails. SyncUpdate fills the same members
 * from a received record and goes through the same Save, so both ways of storing a request share
 * one path to the row. The text helpers turn slots and areas into what the user reads, and
 * GetDocument puts them together for display.
 */
#include "requests/Request.h"
#include "adverts/Advert.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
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
#include "filter/PricePair.h"
#include "core/RecordSave.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/Dates.h"
#include "types/TypeCatalogue.h"

#include <QLocale>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Seven significant digits are about what a float holds, so the noise of widening to double stays
// out: 0.1f becomes 0.1000000015 as a double and is written as "0.1".
QString FloatText(float value)
{
    return QString::number(double(value), 'g', 7);
}

// An area as the user reads it, without thousands separators.
QString AreaNumber(float sm)
{
    // With Greek settings 1234.5 is first written "1.234,5"; removing the group separator leaves
    // "1234,5", with the decimal comma kept.
    return QLocale().toString(double(sm), 'g', 7).remove(QLocale().groupSeparator());
}

// The names of the filled slots after " • ", the one a missing first slot leaves in front dropped.
QString SlotNames(const std::array<qint32, 3>& ids, const std::function<QString(qint32)>& name)
{
    // Ids {0, 5, 7} build " • A • B", and cutting the separator's whole length from the front
    // gives "A • B". With no filled slot the text stays empty and nothing is cut.
    const QString separator = u" • "_s;
    QString text;
    for (const qint32 id : ids)
        if (id > 0)
            text += separator + name(id);
    return text.startsWith(separator) ? text.mid(separator.size()) : text;
}

// Endings of the numbered columns and of the numbered tags in received records: slot 0 belongs to
// `req_type1` and `type1`, slot 2 to `req_type3` and `type3`.
const QString kSlotColumns[3] = {u"1"_s, u"2"_s, u"3"_s};

// The members a failed or rolled-back save puts back.
struct SavedState
{
    // The id and the code are here because a first save assigns both inside the transaction. If
    // they outlived a rollback, the object would name a row that does not exist.
    qint32 ID;
    QString Code;
    qint64 LastUpdate, version;
    QStringList snapshot;
};

} // namespace

// The advertisement is a child of the request and is destroyed with it.
Request::Request(QObject* parent) : QObject(parent), m_adv(new Advert(this))
{
    m_uid = NewUID();
    UserID = CurrentUser.ID;
    InDate = StoredDateText(Today());
    m_adv->ClassType = Advert::RequestAdvert;
    // Taken after the defaults are set, because the entry date is part of it: a new request then
    // counts as unchanged until somebody edits it.
    m_snapshot = GetDataString();
}

Request::~Request() = default;

// Requests borrow the estates' rule, so that the automatic codes of both are formed alike.
QString Request::AutoCode(qint64 id)
{
    return Estate::AutoCode(id);
}

QString Request::AreaText(float from, float to)
{
    QString text;
    if (from > 0)
        text = u"από "_s + AreaNumber(from);
    if (to > 0)
        text += u" έως "_s + AreaNumber(to);
    // The upper part brings its own leading space. For 0 and 100 the text is " έως 100", and the
    // trim removes the space that has nothing before it.
    return text.trimmed();
}

QString Request::TypesText(const std::array<qint32, 3>& types)
{
    // The catalogue is searched by a key such as "ID12". An id it does not know gives an empty
    // name.
    return SlotNames(types, [](qint32 id) {
        const auto item = TypeList().List(u"ID"_s + QString::number(id));
        return item ? item->TypeName(u"GR"_s) : QString();
    });
}

QString Request::LocationsText(const std::array<qint32, 3>& locations)
{
    return SlotNames(locations, [](qint32 id) {
        const auto item = LocList().List(u"ID"_s + QString::number(id));
        return item ? item->LocName(u"GR"_s) : QString();
    });
}

QStringList Request::GetDataString() const
{
    // The values that decide whether the request is dirty. The owner, the unique id and the row
    // version are left out, so a change to one of those alone does not trigger an unforced save. A
    // new stored field that the user can edit has to be added here, or its changes go unnoticed.
    // The price is compared to four decimals: 100 and 100.00001 count as equal.
    QStringList data{Code,
                     QString::number(ClientID),
                     QString::number(ScopeID),
                     FloatText(SMFrom),
                     FloatText(SMTo),
                     QString::number(Price, 'f', 4),
                     Notes,
                     InDate};
    for (const qint32 id : m_types)
        data << QString::number(id);
    for (const qint32 id : m_locations)
        data << QString::number(id);
    data << QString::number(IsDone) << QString::number(LastUpdate);
    return data;
}

bool Request::IsDirty() const
{
    return GetDataString() != m_snapshot;
}

// With 0 the id already in the object is used, which is how the editor calls it. When no row is
// found the answer is false, no signal goes out and the other members keep their values.
bool Request::Load(qint32 RequestID)
{
    if (RequestID > 0)
        ID = RequestID;
    {
        // The inner block ends the recordset's life before the advertisement is read from the same
        // database.
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM requests WHERE req_id=?"_s, {ID});
        if (rs->isEOF())
            return false;
        m_uid = rs->Fields(u"req_uid"_s).toString();
        ID = ColumnLong(*rs, u"req_id"_s);
        UserID = ColumnLong(*rs, u"user_id"_s);
        Code = ColumnText(*rs, u"req_code"_s);
        ClientID = ColumnLong(*rs, u"client_id"_s);
        ScopeID = ColumnLong(*rs, u"req_scope"_s);
        SMFrom = rs->Fields(u"req_fromsm"_s).toFloat();
        SMTo = rs->Fields(u"req_tosm"_s).toFloat();
        Price = rs->Fields(u"req_price"_s).toDouble();
        Notes = ColumnText(*rs, u"req_notes"_s);
        InDate = ColumnText(*rs, u"req_indate"_s);
        IsDone = ColumnLong(*rs, u"req_done"_s);
        for (int i = 0; i < 3; ++i) {
            m_types[size_t(i)] = ColumnLong(*rs, u"req_type"_s + kSlotColumns[i]);
            m_locations[size_t(i)] = ColumnLong(*rs, u"req_location"_s + kSlotColumns[i]);
        }
        LastUpdate = NullToZero(rs->Fields(u"last_update"_s));
        // Kept for writeRow, which hands it over as the version the stored row is expected to have
        // still.
        m_version = RowVersion(*rs);
    }
    m_adv->Load(ID, Advert::RequestAdvert);
    // The snapshot comes before the signals, so that a listener asking IsDirty gets false.
    m_snapshot = GetDataString();
    // A row stored without a code gets one at its next save; a row that has a code keeps it, even
    // if the user empties the box without ticking the automatic code.
    AutoSetCode = Code.isEmpty() ? 1 : 0;
    emit Changed();
    emit Loaded();
    return true;
}

// The one place a save opens the stored row, checking that no other station stored it after the load.
void Request::writeRow(ChangeAction& action)
{
    // `action` comes back saying whether the row is new or changed; Save needs it for the journal
    // and for its outcome.
    auto rs = OpenForSave(*dbMain, u"SELECT * FROM requests WHERE req_id=?"_s, ID, action,
                          ExpectedVersion(SyncMode, OverwriteVersion, m_version));
    rs->SetField(u"req_uid"_s, m_uid);
    rs->SetField(u"user_id"_s, UserID);
    rs->SetField(u"req_code"_s, EmptyToNull(Code));
    rs->SetField(u"client_id"_s, ClientID);
    rs->SetField(u"req_scope"_s, ScopeID);
    rs->SetField(u"req_fromsm"_s, double(SMFrom));
    rs->SetField(u"req_tosm"_s, double(SMTo));
    rs->SetField(u"req_price"_s, PricePair::FromCurrency(PricePair::ToCurrency(Price)));
    // The member keeps what the user typed until the next load.
    rs->SetField(u"req_notes"_s, EmptyToNull(TrimLines(Notes)));
    rs->SetField(u"req_indate"_s, InDate);
    for (int i = 0; i < 3; ++i) {
        rs->SetField(u"req_location"_s + kSlotColumns[i], m_locations[size_t(i)]);
        rs->SetField(u"req_type"_s + kSlotColumns[i], m_types[size_t(i)]);
    }
    rs->SetField(u"req_done"_s, IsDone);
    ID = UpdateStamped(*rs, SyncMode, LastUpdate);
    // The id of a new row is known only once it is stored; the code follows right after.
    if (Code.isEmpty() && AutoSetCode != 0) {
        // The recordset has been written by now, so the code goes in with a statement of its own,
        // still inside the transaction of Save.
        Code = AutoCode(ID);
        dbMain->Execute(u"UPDATE requests SET req_code=? WHERE req_id=?"_s, {Code, ID});
    }
    // Read last, after the code's UPDATE, so that it is the version of the row as this save leaves
    // it. An earlier one could make the next save from this window look like a conflict with
    // another station.
    m_version = StoredRowVersion(*dbMain, u"requests"_s, u"req_id"_s, ID);
}

bool Request::Save(bool ForceSave)
{
    LastError.clear();
    // Copied before anything is touched, and captured by value in the restoring function.
    const SavedState old{ID, Code, LastUpdate, m_version, m_snapshot};
    try {
        SaveInTransaction(*this, [this, old] {
            ID = old.ID;
            Code = old.Code;
            LastUpdate = old.LastUpdate;
            m_version = old.version;
            m_snapshot = old.snapshot;
        }, [this, ForceSave]() -> SaveOutcome {
            bool added = false;
            // An unchanged row is skipped, but the advertisement below is saved all the same: a
            // new advertisement text leaves the request itself clean.
            if (ForceSave || IsDirty()) {
                ChangeAction action = ChangeAction::Added;
                writeRow(action);
                added = action == ChangeAction::Added;
                // writeRow may have changed the code and the time stamp, both part of the
                // snapshot, so it is taken anew.
                m_snapshot = GetDataString();
                JournalChange(ID, ObjectKind::Request, action);
            }
            // An advertisement without its request's id would be filed under no request.
            if (ID > 0) {
                m_adv->SyncMode = SyncMode;
                m_adv->Save(ID);
            }
            return {added, {}};
        });
    } catch (const ChangedElsewhere&) {
        // Passed on with LastError empty. It stands before the general handlers, so that none of
        // them turns the question for the user into a plain failure.
        throw;
    } catch (const DeletedElsewhere& gone) {
        LastError = gone.message();
        return false;
    } catch (const DatabaseError& e) {
        LastError = DescribeForUser(e);
        return false;
    } catch (const std::exception& e) {
        LastError = QString::fromLocal8Bit(e.what());
        return false;
    }
    // The user's consent covers one successful save; kept any longer, it would overwrite a later
    // change by another station without asking.
    OverwriteVersion.reset();
    return true;
}

QString Request::Delete(qint32 reqID)
{
    // Gone already, deleted here or at another station: its journal entry and notice went out then.
    if (reqID > 0 && !Load(reqID))
        return {};
    // A request that was never stored has nothing to delete, and that counts as success.
    if (ID <= 0)
        return {};
    // The user must withdraw the advertisement first. A removal that comes from a partner passes
    // this check, as SyncMode is set for it.
    if (!SyncMode && !m_adv->LastPost.isEmpty())
        return u"Η ζήτηση με αρ. μητρώου \""_s + Code + u"\" δεν διαγράφεται γιατί είναι δημοσιευμένη στο web.\n"_s +
               u"Για να διαγράψετε την ζήτηση θα πρέπει πρώτα να καταργήσετε την αγγελία της."_s;
    Transaction tr(*dbMain);
    bool exists = false;
    // Looked up again inside the transaction, since another station may have deleted the row after
    // it was loaded. No second journal entry or notice is made then.
    dbMain->Scalar(u"SELECT req_id FROM requests WHERE req_id=?"_s, {ID}, &exists);
    if (!exists)
        return {};
    LogLanChange(ID, ObjectKind::Request, ChangeAction::Deleted);
    // The advertisement rows hang on the request's id and go with it, so that none is left without
    // its request.
    dbMain->Execute(u"DELETE FROM req_advertise WHERE req_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM requests WHERE req_id=?"_s, {ID});
    NotifyChange(ObjectKind::Request, ID, ChangeAction::Deleted);
    // In the same transaction: the partners hear of the removal exactly when it happened.
    NoteRemoval(SyncMode, m_uid, ID, EmptyToNull(Code), ObjectKind::Request);
    tr.Commit();
    return {};
}

// Makes the given client the request's own as well as reading the name and phones. The surname
// comes first, and a missing half leaves no stray space.
void Request::LoadClient(qint32 clID)
{
    if (clID != ClientID)
        ClientID = clID;
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM clients WHERE cl_id=?"_s, {ClientID});
    if (rs->isEOF())
        return;
    ClientName = (ColumnText(*rs, u"cl_lastname"_s) + u' ' + ColumnText(*rs, u"cl_firstname"_s)).trimmed();
    ClientPhones = JoinNonEmpty({rs->Fields(u"cl_phone1"_s), rs->Fields(u"cl_phone2"_s), rs->Fields(u"cl_fax"_s),
                                 rs->Fields(u"cl_mobile"_s)});
}

// Gives table rows alone; the caller supplies the table around them and the `cell` and `cellb`
// styles. The client is read afresh, because Load does not fill the name and phones.
QString Request::GetDocument()
{
    if (ClientID > 0)
        LoadClient(ClientID);
    // Names and codes are text, never markup.
    const auto esc = HtmlText;
    const auto scopeItem = ScopeList().List(u"ID"_s + QString::number(ScopeID));
    const QString scope = scopeItem ? scopeItem->ScopeName(u"GR"_s) : QString();
    const QString end = u"</td>"_s;
    QString doc;
    doc += u"<tr>"_s + u"  <td class='cell'><b>Αρ. Μητρώου:</b> "_s + esc(Code) + end +
           u"  <td class='cell' colspan='2'><b>Είδος:</b> "_s + esc(TypesText(m_types)) + end +
           u"  <td class='cell'><b>Διάθεση:</b> "_s + esc(scope) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td class='cell'><b>Τ.μ.:</b> "_s + AreaText(SMFrom, SMTo) + end +
           u"  <td  class='cell' colspan='2'><b>Τοποθεσία:</b> "_s + esc(LocationsText(m_locations)) + end +
           u"  <td class='cell'><b>Τιμή:</b> "_s + EstatePriceText(Price) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td class='cell' colspan='2'><b>Ενδιαφερόμενος:</b> "_s + esc(ClientName) + end +
           u"  <td class='cell' colspan='2'><b>Τηλέφωνα:</b> "_s + esc(ClientPhones) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td class='cell'><b>Καταχώρηση:</b> "_s + esc(InDate) + end +
           u"  <td class='cellb' colspan='2'>"_s + (IsDone == 1 ? u"Ολοκληρώθηκε"_s : QString()) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td colspan='4'><hr size='2' noshade></td>"_s + u"</tr>"_s;
    return doc;
}

// The action is not looked at: whatever it says, the record is applied as data to store.
// References that cannot be found are gathered in `missing` and do not stop the storing.
QString Request::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    ReceivedReferences missing;
    const ElementIndex record(objData);
    const bool applied = ApplyReceivedRecord(
        *this, u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ζήτησης από την παραλαβή."_s,
        u"Request::SyncUpdate"_s, objUID, ObjectKind::Request, record, [&](qint64 stamp) {
        // The row takes the sender's unique id in place of the one made at construction, so that
        // later records about the same request can be matched to it.
        m_uid = objUID;
        // Emptied first, so that a record without a client also clears the one stored here.
        ClientID = 0;
        const QString client = ReceivedText(record, u"client"_s);
        if (!client.isEmpty()) {
            const QString uid = ReceivedText(client, u"uid"_s);
            if (!uid.isEmpty())
                ClientID = missing.Resolve(*dbMain, uid, ObjectKind::Client,
                                           u"- O ενδιαφερόμενος πελάτης \""_s + ReceivedText(client, u"name"_s) +
                                               u"\" δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς πελάτη."_s);
        }
        // A tag the record leaves out empties its slot and is not reported.
        const auto resolve = [&](const QString& tag, ObjectKind kind, const QString& line) -> qint32 {
            const QString uid = ReceivedText(record, tag);
            return uid.isEmpty() ? 0 : missing.Resolve(*dbMain, uid, kind, line);
        };
        ScopeID = resolve(u"scope"_s, ObjectKind::Scope,
                          u"- Η διάθεση δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς διάθεση."_s);
        // Slot 1 reads `loc2`, for example. Each slot is resolved by itself, so an unknown
        // location empties its own slot and leaves the others where they are.
        for (int i = 0; i < 3; ++i)
            m_locations[size_t(i)] = resolve(u"loc"_s + kSlotColumns[i], ObjectKind::Location,
                                             u"- Η τοποθεσία δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς τοποθεσία."_s);
        for (int i = 0; i < 3; ++i)
            m_types[size_t(i)] = resolve(u"type"_s + kSlotColumns[i], ObjectKind::Type,
                                         u"- Το είδος ακινήτου δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς είδος."_s);
        Code = ReceivedText(record, u"code"_s);
        SMFrom = float(ReceivedReal(record, u"fromsm"_s));
        SMTo = float(ReceivedReal(record, u"tosm"_s));
        Price = ReceivedReal(record, u"price"_s);
        Notes = ReceivedText(record, u"notes"_s);
        IsDone = int(ReceivedNumber(record, u"done"_s));
        InDate = ReceivedText(record, u"indate"_s);
        // The stamp is part of the snapshot, so a new stamp alone makes the request dirty and gets
        // it stored.
        LastUpdate = stamp;
        m_adv->AdvText = ReceivedText(record, u"text"_s);
        m_adv->PostAction = PostStateOf(ReceivedNumber(record, u"postaction"_s));
        m_adv->LastPost = ReceivedText(record, u"lastpost"_s);
        // A save that fails leaves the received record queued for another try.
        if ((IsDirty() || m_adv->IsDirty()) && !Save(true))
            throw std::runtime_error(LastError.toStdString());
    });
    // A record that failed part way was reported already; its lines would describe a partial store.
    if (!applied)
        return {};
    // Composed after the save, which may have given a request without a code its automatic one.
    return missing.Report(u"Η ζήτηση με αρ. μητρώου \""_s + Code + u"\" αποθηκεύτηκε με ελλιπή στοιχεία."_s);
}
