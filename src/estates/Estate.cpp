#include "estates/Estate.h"
#include "adverts/Advert.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/ReceivedRecords.h"
#include "core/RecordStore.h"
#include "core/LanJournal.h"
#include "core/SystemHelpers.h"
#include "core/TextHelpers.h"
#include "core/User.h"
#include "images/ImageList.h"
#include "parties/Client.h"
#include "core/RecordSave.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/basics/Dates.h"
#include "types/TypeCatalogue.h"

#include <QLocale>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// In the order KnowReceivedReferences reads them.
constexpr const char* ClientFlagColumns[] = {"isseller", "islessor", "isfinal", "isbuyer", "islessee"};

QString receivedFlagKey(qint32 clientID, const QString& column)
{
    return u"clients/%1/%2"_s.arg(clientID).arg(column.toLower());
}

QString receivedFieldKey(const QString& fieldUID)
{
    return u"type_fields/"_s + fieldUID;
}

// The field of that uid here, as {field_id, type_id}; none for a field unknown here. The first of
// the same uid, should a catalogue hold two.
QVariantList receivedField(const QString& fieldUID)
{
    if (const std::optional<QVariant> known = ReceivedValue(receivedFieldKey(fieldUID)))
        return known->toList();
    auto rs = dbMain->OpenRecordset(u"SELECT field_id, type_id FROM type_fields WHERE field_uid=? ORDER BY field_id"_s, {fieldUID});
    return rs->isEOF() ? QVariantList() : QVariantList{rs->Fields(0), rs->Fields(1)};
}

// Whether a stored value is the one about to be written: Null only as Null, numbers by their value
// whatever type the engine read them as, anything else only as the same type and value (a value
// taken for another is written, as it was before).
bool estateChildValueHeld(const QVariant& held, const QVariant& value)
{
    if (IsNull(held) || IsNull(value))
        return IsNull(held) && IsNull(value);
    return held == value;
}

// An estate's field values as its local copy's read ahead holds them (ReceivedRows).
QString estateHeldFieldValuesRead()
{
    return u"SELECT * FROM type_values WHERE estate_id=?"_s;
}

// Whether the estate holds exactly these field values ({field_id, type_id, estate_id, value} each),
// in whatever order its rows were read.
bool estateHoldsFieldValues(qint32 estID, const QList<QVariantList>& values)
{
    const auto rowText = [](const QVariant& field, const QVariant& type, const QVariant& value) {
        // Null apart from any text, as a value the engine reads back.
        return u"%1\x1f%2\x1f"_s.arg(NullToZero(field)).arg(NullToZero(type))
             + (IsNull(value) ? u"\x1e"_s : u"="_s + value.toString());
    };
    QStringList held, received;
    for (auto rs = ReceivedRows(*dbMain, estateHeldFieldValuesRead(), estID, RecordsetType::Dynaset); !rs->isEOF(); rs->MoveNext())
        held << rowText(rs->Fields(u"field_id"_s), rs->Fields(u"type_id"_s), rs->Fields(u"field_value"_s));
    for (const QVariantList& row : values)
        received << rowText(row.at(0), row.at(1), row.at(3));
    held.sort();
    received.sort();
    return held == received;
}

// An estate's one-to-one child rows (terms, notes, promotion) come and go with its disposition and
// texts: a missing one is added, never taken for a deletion at another station. The child row of an
// estate added in this save can not be there yet (its id was never used): it is written without a
// look, and nothing waits for its answer, nor reads it before the save's transaction ends (a receive
// gathers these). The first column is est_id.
void WriteChildRow(const QString& table, const QStringList& columns, const QVariantList& values, bool added)
{
    if (added) {
        GatheredInsert(*dbMain, table, columns, values);
        return;
    }
    auto rs = ReceivedRows(*dbMain, u"SELECT * FROM "_s + table + u" WHERE est_id=?"_s, values.at(0).toInt(), RecordsetType::Dynaset);
    if (rs->isEOF()) {
        rs->AddNew();
    } else {
        // A row that holds these values already is left as it is: a received estate changed in its
        // notes rewrote its terms and promotion unchanged, work for the server (a row version, its
        // indexes) with nothing to show for it. These rows carry no version of their own.
        bool same = true;
        for (qsizetype i = 0; i < columns.size() && same; ++i)
            same = estateChildValueHeld(rs->Fields(columns.at(i)), values.at(i));
        if (same)
            return;
        rs->Edit();
    }
    for (qsizetype i = 0; i < columns.size(); ++i)
        rs->SetField(columns.at(i), values.at(i));
    rs->Update();
}

// Currency columns keep four decimals, as the original engine's currency did.
double Currency(double amount)
{
    return std::nearbyint(amount * 10000.0) / 10000.0;
}

QString FloatText(float value)
{
    return QString::number(double(value), 'g', 7);
}

// The members a failed or rolled-back save puts back.
struct SavedState
{
    qint32 ID;
    QString Code, ClientName, Notes;
    qint64 LastUpdate, version;
    QStringList snapshot;
};

// The partner agents a received estate names, each by its uid inside its element.
constexpr const char* ReceivedAgentTags[] = {"coworker", "ownerlowyer", "clientlowyer", "notary"};

} // namespace

QString EstatePriceText(double euro)
{
    return QLocale().toString(euro, 'f', 2);
}

QString EstateAreaText(float sm)
{
    return QLocale().toString(double(sm), 'g', 7);
}

Estate::Estate(QObject* parent)
    : QObject(parent), m_adv(new Advert(this)), m_images(new ImageList(this))
{
    m_uid = NewUID();
    UserID = CurrentUser.ID;
    InDate = StoredDateText(Today());
    m_adv->ClassType = Advert::EstateAdvert;
    m_snapshot = GetDataString();
}

Estate::~Estate() = default;

QString Estate::AutoCode(qint64 id)
{
    return QString::number(id).rightJustified(4, u'0');
}

QStringList Estate::GetDataString() const
{
    return {Code, QString::number(typeID), QString::number(ScopeID), QString::number(OwnerID),
            QString::number(ClientID), ClientName, FloatText(SM), Address, QString::number(LocID),
            QString::number(Price, 'f', 4), QString::number(fPrice, 'f', 4), Notes, QString::number(OwLowyerID),
            QString::number(ClLowyerID), QString::number(NotaryID), QString::number(CoworkID),
            QString::number(IsDone), InDate, DoneDate, Briefing, DeadLine, QString::number(Guaranty, 'f', 4),
            FloatText(Stamp), QString::number(IncType), FloatText(Increase), QString::number(IncRate),
            QString::number(IncStart), Contract, Terms, QString::number(LastUpdate)};
}

bool Estate::IsDirty() const
{
    return GetDataString() != m_snapshot;
}

bool Estate::Load(qint32 estID)
{
    if (estID > 0)
        ID = estID;
    bool found = false;
    {
        // A received estate's rows may be read ahead with the others of its receive.
        auto rs = ReceivedRows(*dbMain, u"SELECT * FROM estates WHERE est_id=?"_s, ID);
        if (!rs->isEOF()) {
            found = true;
            m_uid = rs->Fields(u"est_uid"_s).toString();
            ID = ColumnLong(*rs, u"est_id"_s);
            UserID = ColumnLong(*rs, u"user_id"_s);
            Code = ColumnText(*rs, u"est_code"_s);
            typeID = ColumnLong(*rs, u"est_type"_s);
            ScopeID = ColumnLong(*rs, u"est_scope"_s);
            OwnerID = ColumnLong(*rs, u"est_ownerid"_s);
            ClientID = ColumnLong(*rs, u"est_clientid"_s);
            // With a registered final client the name is his, kept by whoever set it.
            if (ClientID == 0)
                ClientName = ColumnText(*rs, u"est_clientname"_s);
            SM = rs->Fields(u"est_sm"_s).toFloat();
            Address = ColumnText(*rs, u"est_address"_s);
            LocID = ColumnLong(*rs, u"est_location"_s);
            Price = rs->Fields(u"est_scopeprice"_s).toDouble();
            fPrice = rs->Fields(u"est_finalprice"_s).toDouble();
            OwLowyerID = ColumnLong(*rs, u"est_ownerlowyer"_s);
            ClLowyerID = ColumnLong(*rs, u"est_clientlowyer"_s);
            NotaryID = ColumnLong(*rs, u"est_notary"_s);
            DeadLine = ColumnText(*rs, u"est_deadline"_s);
            Briefing = ColumnText(*rs, u"est_lastbriefing"_s);
            CoworkID = ColumnLong(*rs, u"est_coworkerid"_s);
            InDate = ColumnText(*rs, u"est_indate"_s);
            IsDone = ColumnLong(*rs, u"est_isdone"_s);
            DoneDate = ColumnText(*rs, u"est_donedate"_s);
            LastUpdate = NullToZero(rs->Fields(u"last_update"_s));
            m_version = RowVersion(*rs);
        }
    }
    if (found) {
        auto rs = ReceivedRows(*dbMain, u"SELECT * FROM est_terms WHERE est_id=?"_s, ID);
        if (!rs->isEOF()) {
            Guaranty = rs->Fields(u"Guaranty"_s).toDouble();
            Stamp = rs->Fields(u"Stamp"_s).toFloat();
            IncType = ColumnLong(*rs, u"inc_type"_s);
            Increase = rs->Fields(u"increase"_s).toFloat();
            IncRate = ColumnLong(*rs, u"inc_rate"_s);
            IncStart = ColumnLong(*rs, u"inc_start"_s);
            Contract = ColumnText(*rs, u"Contract"_s);
            Terms = ColumnText(*rs, u"Terms"_s);
        }
        if (const auto notes = ReceivedRows(*dbMain, u"SELECT * FROM est_notes WHERE est_id=?"_s, ID); !notes->isEOF())
            Notes = ColumnText(*notes, u"est_notes"_s);
        m_adv->Load(ID, Advert::EstateAdvert);
        m_images->LoadImages(ID);
        if (OwnerID > 0)
            emit OwnerChanged();
        if (!ClientName.isEmpty())
            emit ClientChanged();
    }
    m_snapshot = GetDataString();
    emit Changed();
    return found;
}

// A row stored at another station since it was loaded here is not overwritten unasked: the user's
// answer to keep his own values goes over the version he was asked about, and a received record
// writes whatever is stored.
void Estate::writeRow(ChangeAction& action)
{
    auto rs = OpenForSave(*dbMain, u"SELECT * FROM estates WHERE est_id=?"_s, ID, action,
                          ExpectedVersion(SyncMode, OverwriteVersion, m_version));
    rs->SetField(u"est_uid"_s, m_uid);
    rs->SetField(u"user_id"_s, UserID);
    const bool autoCode = Code == AutoCodeMark();
    // The id of a new row is known only once it is stored; the code follows right after.
    rs->SetField(u"est_code"_s, autoCode ? QVariant() : EmptyToNull(Code));
    rs->SetField(u"est_type"_s, typeID);
    rs->SetField(u"est_scope"_s, ScopeID);
    rs->SetField(u"est_ownerid"_s, OwnerID);
    rs->SetField(u"est_clientid"_s, ClientID);
    if (ClientID != 0) {
        rs->SetField(u"est_clientname"_s, QVariant());
    } else {
        CutChanged(ClientName, m_snapshot.at(SnapClientName), 40);
        rs->SetField(u"est_clientname"_s, EmptyToNull(ClientName));
    }
    rs->SetField(u"est_sm"_s, double(SM));
    rs->SetField(u"est_address"_s, EmptyToNull(Address));
    rs->SetField(u"est_location"_s, LocID);
    rs->SetField(u"est_scopeprice"_s, Currency(Price));
    rs->SetField(u"est_finalprice"_s, Currency(fPrice));
    rs->SetField(u"est_ownerlowyer"_s, OwLowyerID);
    rs->SetField(u"est_clientlowyer"_s, ClLowyerID);
    rs->SetField(u"est_notary"_s, NotaryID);
    rs->SetField(u"est_deadline"_s, EmptyToNull(DeadLine));
    rs->SetField(u"est_lastbriefing"_s, EmptyToNull(Briefing));
    rs->SetField(u"est_coworkerid"_s, CoworkID);
    rs->SetField(u"est_indate"_s, InDate);
    rs->SetField(u"est_isdone"_s, IsDone);
    rs->SetField(u"est_donedate"_s, EmptyToNull(DoneDate));
    ID = UpdateStamped(*rs, SyncMode, LastUpdate);
    if (autoCode) {
        Code = AutoCode(ID);
        dbMain->Execute(u"UPDATE estates SET est_code=? WHERE est_id=?"_s, {Code, ID});
    }
    // A received copy is dropped once stored, its version never asked: on an office server the
    // read would cost each record of a receive a round trip of its own.
    if (!SyncMode)
        m_version = StoredRowVersion(*dbMain, u"estates"_s, u"est_id"_s, ID);
    OverwriteVersion.reset();
}

void Estate::SaveWithFields(const std::function<void(qint32 estID)>& saveFields)
{
    Transaction tr(*dbMain);
    Save();
    saveFields(ID);
    AdoptStoredStamp();
    tr.Commit();
}

void Estate::AdoptStoredStamp()
{
    LastUpdate = NullToZero(dbMain->Scalar(u"SELECT last_update FROM estates WHERE est_id=?"_s, {ID}));
    m_version = StoredRowVersion(*dbMain, u"estates"_s, u"est_id"_s, ID);
    m_snapshot = GetDataString();
}

void Estate::writeTerms(bool added)
{
    if (ScopeID != EstateScope::Rent) {
        if (!added)
            removeChildRow(u"est_terms"_s);
        return;
    }
    WriteChildRow(u"est_terms"_s,
                  {u"est_id"_s, u"Guaranty"_s, u"Stamp"_s, u"inc_type"_s, u"increase"_s, u"inc_rate"_s, u"inc_start"_s,
                   u"Contract"_s, u"Terms"_s},
                  {ID, Currency(Guaranty), double(Stamp), IncType, double(Increase), IncRate, IncStart,
                   EmptyToNull(Contract), EmptyToNull(TrimLines(Terms))},
                  added);
}

void Estate::removeChildRow(const QString& table)
{
    // Nobody counts the rows a received copy's removal took: a receive does not wait for it.
    if (SyncMode)
        DeferredWrite(*dbMain, u"DELETE FROM "_s + table + u" WHERE est_id=?"_s, {ID});
    else
        dbMain->Execute(u"DELETE FROM "_s + table + u" WHERE est_id=?"_s, {ID});
}

void Estate::writeNotes(bool added)
{
    Notes = TrimLines(Notes);
    if (Notes.isEmpty()) {
        if (!added)
            removeChildRow(u"est_notes"_s);
        return;
    }
    WriteChildRow(u"est_notes"_s, {u"est_id"_s, u"est_notes"_s}, {ID, Notes}, added);
}

void Estate::Save()
{
    save(IsDirty());
}

void Estate::save(bool dirty)
{
    const SavedState old{ID, Code, ClientName, Notes, LastUpdate, m_version, m_snapshot};
    SaveInTransaction(*this, [this, old] {
        ID = old.ID;
        Code = old.Code;
        ClientName = old.ClientName;
        Notes = old.Notes;
        LastUpdate = old.LastUpdate;
        m_version = old.version;
        m_snapshot = old.snapshot;
    }, [this, dirty]() -> SaveOutcome {
        qint32 action = 0;
        if (dirty) {
            ChangeAction written = ChangeAction::Added;
            writeRow(written);
            writeTerms(written == ChangeAction::Added);
            writeNotes(written == ChangeAction::Added);
            JournalChange(ID, ObjectKind::Estate, written);
            UpdateClientFlags();
            action = qint32(written);
        }
        if (ID > 0) {
            m_adv->SyncMode = SyncMode;
            m_adv->Save(ID, action == qint32(ChangeAction::Added));
            m_images->SaveImages(ID);
        }
        m_snapshot = GetDataString();
        // The hub hears of the save even when this object is gone by the commit.
        const qint32 id = ID;
        return {action == qint32(ChangeAction::Added), [id, action] { DBEvents.RaiseEstateEvent(id, ChangeAction(action)); }};
    });
}

void Estate::setFlag(qint32 clientID, const char* column, bool notify)
{
    const QString col = QString::fromLatin1(column);
    const QString key = receivedFlagKey(clientID, col);
    // A flag never set may be Null: it counts as not set.
    if (const std::optional<QVariant> known = ReceivedValue(key)) {
        // Read in the receive's transaction, which no other station writes in: the row is there.
        if (known->toString() == u"1"_s)
            return;
        // The group reads the flag from here on, never from the row: a receive marks its owners together.
        GatheredUpdate(*dbMain, u"clients"_s, col + u"=1"_s, u"cl_id"_s, clientID);
        KnowReceivedValue(key, 1);
    } else {
        if (GetFirstValue(*dbMain, u"SELECT "_s + col + u" FROM clients WHERE cl_id=?"_s, {clientID}).toString() == u"1"_s)
            return;
        // A client deleted meanwhile has no row to mark, nor anything to journal.
        if (dbMain->Execute(u"UPDATE clients SET "_s + col + u"=1 WHERE cl_id=?"_s, {clientID}) == 0)
            return;
        KnowReceivedValue(key, 1);
    }
    LogLanChange(clientID, ObjectKind::Client, ChangeAction::Changed);
    if (notify)
        NotifyChange(ObjectKind::Client, clientID, ChangeAction::Changed);
}

void Estate::UpdateClientFlags()
{
    const auto raiseFlags = [](qint32 clientID) {
        dbMain->AfterCommit([clientID] { DBEvents.RaiseClientFlagsEvent(clientID); });
    };
    if (OwnerID > 0) {
        if (ScopeID == EstateScope::Sale)
            setFlag(OwnerID, "isseller", true);
        else if (ScopeID == EstateScope::Rent)
            setFlag(OwnerID, "islessor", true);
        raiseFlags(OwnerID);
    }
    if (ClientID > 0) {
        setFlag(ClientID, "isfinal", false);
        if (ScopeID == EstateScope::Sale)
            setFlag(ClientID, "isbuyer", true);
        else if (ScopeID == EstateScope::Rent)
            setFlag(ClientID, "islessee", true);
        raiseFlags(ClientID);
    }
}

QString Estate::Delete(qint32 estID)
{
    if (estID > 0)
        Load(estID);
    if (ID <= 0)
        return {};
    Transaction tr(*dbMain);
    bool exists = false;
    dbMain->Scalar(u"SELECT est_id FROM estates WHERE est_id=?"_s, {ID}, &exists);
    // Another station deleted it already: its journal entry and notice went out from there.
    if (!exists)
        return {};
    if (!SyncMode) {
        const QString quoted = u'"' + Code + u'"';
        if (CurrentUser.ID != UserID && !CurrentUser.ModifyEstates())
            return u"Δέν έχετε το δικαίωμα να διαγράψετε το ακίνητο με αρ. μητρώου "_s + quoted + u".\n"_s;
        if (!m_adv->LastPost.isEmpty())
            return u"Το ακίνητο με αρ. μητρώου "_s + quoted +
                   u" δεν διαγράφεται γιατί είναι δημοσιευμένο στο web.\n"_s +
                   u"Για να το διαγράψετε θα πρέπει πρώτα να καταργήσετε την αγγελία του."_s;
    }
    LogLanChange(ID, ObjectKind::Estate, ChangeAction::Deleted);
    dbMain->Execute(u"DELETE FROM est_notes WHERE est_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM est_terms WHERE est_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM est_advertise WHERE est_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM est_promotions WHERE est_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM type_values WHERE estate_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM est_history WHERE est_id=?"_s, {ID});
    m_images->RemoveAll();
    dbMain->Execute(u"DELETE FROM estates WHERE est_id=?"_s, {ID});
    NotifyChange(ObjectKind::Estate, ID, ChangeAction::Deleted);
    // In the same transaction: the partners hear of the removal exactly when it happened.
    NoteRemoval(SyncMode, m_uid, ID, EmptyToNull(Code), ObjectKind::Estate);
    tr.Commit();
    return {};
}

void Estate::LoadOwner(qint32 ownerID, bool ForceLoad)
{
    if (ownerID == OwnerID && !ForceLoad)
        return;
    OwnerID = ownerID;
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM clients WHERE cl_id=?"_s, {ownerID});
    if (!rs->isEOF()) {
        OwnerName = (ColumnText(*rs, u"cl_lastname"_s) + u' ' + ColumnText(*rs, u"cl_firstname"_s)).trimmed();
        OwnerPhones = JoinNonEmpty({rs->Fields(u"cl_phone1"_s), rs->Fields(u"cl_phone2"_s), rs->Fields(u"cl_fax"_s),
                                    rs->Fields(u"cl_mobile"_s)});
        m_ownerVisible = CanSeeClientOf(rs->Fields(u"user_id"_s));
    }
    emit OwnerChanged();
}

QString Estate::GetDocument()
{
    if (OwnerID > 0)
        LoadOwner(OwnerID, true);
    // An owner the user may not see stays off the page; names and codes are text, never markup.
    const bool showOwner = OwnerID <= 0 || m_ownerVisible;
    const auto esc = HtmlText;
    const auto scopeItem = ScopeList().List(u"ID"_s + QString::number(ScopeID));
    const QString scope = scopeItem ? scopeItem->ScopeName(u"GR"_s) : QString();
    const QString type = typeID > 0 ? TypeList().FullPath(typeID, u"GR"_s) : QString();
    const QString location = LocID > 0 ? LocList().FullPath(LocID, u"GR"_s) : QString();
    const QString end = u"</td>"_s;
    QString doc;
    doc += u"<tr>"_s + u"  <td class='cell'><b>Αρ. Μητρώου:</b> "_s + esc(Code) + end +
           u"  <td class='cell' colspan='2'><b>Είδος:</b> "_s + esc(type) + end +
           u"  <td class='cell'><b>Διάθεση:</b> "_s + esc(scope) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td class='cell' colspan='2'><b>Ιδιωκτήτης:</b> "_s + (showOwner ? esc(OwnerName) : QString()) +
           end + u"  <td class='cell' colspan='2'><b>Τηλέφωνα:</b> "_s + (showOwner ? esc(OwnerPhones) : QString()) + end +
           u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td  class='cell' colspan='2'><b>Διεύθυνση:</b> "_s + esc(Address) + end +
           u"  <td  class='cell' colspan='2'><b>Τοποθεσία:</b> "_s + esc(location) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td class='cell'><b>Τ.μ.:</b> "_s + EstateAreaText(SM) + end +
           u"  <td class='cell'><b>Τιμή:</b> "_s + EstatePriceText(Price) + end +
           u"  <td class='cell'><b>Καταχώρηση:</b> "_s + esc(InDate) + end +
           u"  <td class='cell'><b>Λήξη εντολής: </b>"_s + esc(DeadLine) + end + u"</tr>"_s;
    doc += u"<tr>"_s + u"  <td colspan='4' height='1'><hr size='2' noshade></td>"_s + u"</tr>"_s;
    return doc;
}

Estate::ReceivedReferencesRead Estate::ReadReceivedReferences(Database& main, Database& user, const QStringList& objData)
{
    // Reads only: it may run on a thread of its own, beside the group that writes.
    ReceivedReferencesRead read;
    QStringList clients, agents;
    for (const QString& data : objData) {
        const ElementIndex record(data);
        // The fields their values name: a look for each value would be a statement of its own.
        if (const QString fields = ReceivedText(record, u"fields"_s); !fields.isEmpty())
            for (const QString& field : SplitXMLElements(fields, u"field"_s))
                if (field.contains(u"<fuid>"_s))
                    read.fields.insert(ReceivedText(field, u"fuid"_s));
        for (const char* tag : {"owner", "client"})
            if (const QString element = ReceivedText(record, QString::fromLatin1(tag)); !element.isEmpty())
                clients << ReceivedText(element, u"uid"_s);
        for (const char* tag : ReceivedAgentTags)
            if (const QString element = ReceivedText(record, QString::fromLatin1(tag)); !element.isEmpty())
                agents << ReceivedText(element, u"uid"_s);
    }
    read.clients = GetIDsByUIDs(main, clients, ObjectKind::Client);
    read.agents = GetIDsByUIDs(user, agents, ObjectKind::Coworker);
    // A uid the look by the list leaves out (none valid, or found twice) is looked up alone.
    for (const QString& uid : std::as_const(clients))
        if (!read.clients.contains(uid))
            read.clients.insert(uid, GetIDByUID(main, uid, ObjectKind::Client));
    if (!read.fields.isEmpty())
        for (auto rs = main.OpenRecordset(u"SELECT field_uid, field_id, type_id FROM type_fields "
                                          "WHERE field_uid IN (SELECT value FROM json_each(?)) ORDER BY field_id"_s,
                                          {JsonTextArray(QStringList(read.fields.begin(), read.fields.end()))});
             !rs->isEOF(); rs->MoveNext())
            if (const QString uid = NullToEmpty(rs->Fields(0)).toString(); !read.fieldRows.contains(uid))
                read.fieldRows.insert(uid, QVariantList{rs->Fields(1), rs->Fields(2)});
    // The flags their estates set (setFlag), read together too.
    QStringList ids;
    for (const QString& uid : std::as_const(clients))
        if (const qint32 id = read.clients.value(uid); id > 0)
            ids << QString::number(id);
    if (ids.isEmpty())
        return read;
    for (auto rs = main.OpenRecordset(u"SELECT cl_id, isseller, islessor, isfinal, isbuyer, islessee FROM clients "
                                      "WHERE cl_id IN (SELECT CAST(value AS INTEGER) FROM json_each(?))"_s,
                                      {JsonTextArray(ids)});
         !rs->isEOF(); rs->MoveNext())
        read.flags.emplace_back(qint32(NullToZero(rs->Fields(0))),
                                QVariantList{rs->Fields(1), rs->Fields(2), rs->Fields(3), rs->Fields(4), rs->Fields(5)});
    return read;
}

void Estate::KnowReceivedReferences(const ReceivedReferencesRead& read)
{
    KnowReferencedIDs(ObjectKind::Client, read.clients);
    KnowReferencedIDs(ObjectKind::Coworker, read.agents);
    for (const QString& uid : read.fields)
        KnowReceivedValue(receivedFieldKey(uid), read.fieldRows.value(uid));
    for (const auto& [id, flags] : read.flags)
        for (int i = 0; i < 5; ++i) {
            // A flag the group set already stays as it set it: its change may still wait to be written.
            const QString key = receivedFlagKey(id, QString::fromLatin1(ClientFlagColumns[i]));
            if (!ReceivedValue(key))
                KnowReceivedValue(key, flags.at(i));
        }
}

QHash<QString, QStringList> Estate::RoleFlagsReceivedEstatesSet(Database& main, Database& user)
{
    // Each estate's newest version, as the receive applies it.
    struct Version
    {
        qint64 stamp = -1;
        QString owner, client, scope;
    };
    QHash<QString, Version> estates;
    for (auto rs = user.OpenRecordset(u"SELECT obj_uid, obj_data FROM sync_get WHERE obj_type=? AND obj_action<>?"_s,
                                      {qint32(ObjectKind::Estate), qint32(ChangeAction::Deleted)});
         !rs->isEOF(); rs->MoveNext()) {
        const QString data = NullToEmpty(rs->Fields(1)).toString();
        bool number = false;
        const qint64 stamp = GetXMLValue(data, u"update"_s, ValueKind::Whole).toString().trimmed().toLongLong(&number);
        Version& version = estates[NullToEmpty(rs->Fields(0)).toString()];
        if (!number || stamp <= version.stamp)
            continue;
        version = {stamp, ReceivedText(ReceivedText(data, u"owner"_s), u"uid"_s),
                   ReceivedText(ReceivedText(data, u"client"_s), u"uid"_s), ReceivedText(data, u"scope"_s)};
    }
    QHash<QString, QStringList> flags;
    if (estates.isEmpty())
        return flags;
    QHash<QString, qint64> kept;
    for (auto rs = main.OpenRecordset(u"SELECT est_uid, last_update FROM estates WHERE est_uid IN (SELECT value FROM json_each(?))"_s,
                                      {JsonTextArray(estates.keys())});
         !rs->isEOF(); rs->MoveNext())
        kept.insert(NullToEmpty(rs->Fields(0)).toString(), NullToZero(rs->Fields(1)));
    QHash<QString, qint32> scopes;
    for (auto it = estates.cbegin(); it != estates.cend(); ++it) {
        // One as old as its copy here is not stored, and marks nobody.
        if (const auto copy = kept.constFind(it.key()); copy != kept.cend() && it->stamp <= *copy)
            continue;
        if (!scopes.contains(it->scope))
            scopes.insert(it->scope, it->scope.isEmpty() ? 0 : GetIDByUID(main, it->scope, ObjectKind::Scope));
        const qint32 scope = scopes.value(it->scope);
        // As UpdateClientFlags marks them.
        if (!it->owner.isEmpty() && (scope == EstateScope::Sale || scope == EstateScope::Rent))
            flags[it->owner] << (scope == EstateScope::Sale ? u"isseller"_s : u"islessor"_s);
        if (!it->client.isEmpty()) {
            flags[it->client] << u"isfinal"_s;
            if (scope == EstateScope::Sale || scope == EstateScope::Rent)
                flags[it->client] << (scope == EstateScope::Sale ? u"isbuyer"_s : u"islessee"_s);
        }
    }
    return flags;
}

QStringList Estate::LocalCopyReads()
{
    // Load's and save's own texts (WriteChildRow's, Advert's and ImageList's among them), each
    // read ahead under the text it is asked by.
    return {u"SELECT * FROM estates WHERE est_id=?"_s,       u"SELECT * FROM est_terms WHERE est_id=?"_s,
            u"SELECT * FROM est_notes WHERE est_id=?"_s,     u"SELECT * FROM est_advertise WHERE est_id=?"_s,
            u"SELECT * FROM est_images WHERE est_id=?"_s,    u"SELECT * FROM est_promotions WHERE est_id=?"_s,
            estateHeldFieldValuesRead()};
}

QString Estate::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    ReceivedReferences missing;
    const ElementIndex record(objData);
    const bool applied = ApplyReceivedRecord(
        *this, u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ακινήτου από την παραλαβή."_s,
        u"Estate::SyncUpdate"_s, objUID, ObjectKind::Estate, record, [&](qint64 stamp) {
        m_uid = objUID;
        Code = ReceivedText(record, u"code"_s);
        const struct { const char* tag; ObjectKind kind; qint32* member; QString line; } plain[] = {
            {"type", ObjectKind::Type, &typeID, u"- Το είδος ακινήτου δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς είδος."_s},
            {"scope", ObjectKind::Scope, &ScopeID, u"- Η διάθεση δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς διάθεση."_s},
            {"location", ObjectKind::Location, &LocID,
             u"- Η τοποθεσία δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς τοποθεσία."_s}};
        for (const auto& ref : plain) {
            const QString uid = ReceivedText(record, QString::fromLatin1(ref.tag));
            if (!uid.isEmpty())
                *ref.member = missing.Resolve(*dbMain, uid, ref.kind, ref.line);
        }
        const QString owner = ReceivedText(record, u"owner"_s);
        if (!owner.isEmpty())
            OwnerID = missing.Resolve(*dbMain, ReceivedText(owner, u"uid"_s), ObjectKind::Client,
                                      u"- Ο ιδιοκτήτης \""_s + ReceivedText(owner, u"name"_s) +
                                          u"\" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς ιδιοκτήτη."_s);
        // A final client not found here is kept by name; a record without one clears the local one.
        ClientID = 0;
        ClientName.clear();
        const QString client = ReceivedText(record, u"client"_s);
        if (!client.isEmpty()) {
            const QString uid = ReceivedText(client, u"uid"_s);
            ClientID = ReceivedID(*dbMain, uid, ObjectKind::Client);
            if (ClientID == 0)
                ClientName = ReceivedText(client, u"name"_s);
        }
        SM = float(ReceivedReal(record, u"sm"_s));
        Address = ReceivedText(record, u"address"_s);
        Price = ReceivedReal(record, u"price"_s);
        fPrice = ReceivedReal(record, u"fprice"_s);
        DeadLine = ReceivedText(record, u"deadline"_s);
        Briefing = ReceivedText(record, u"briefing"_s);
        const struct { const char* tag; qint32* member; QString opening, closing; } agents[] = {
            {ReceivedAgentTags[0], &CoworkID, u"- Ο συνεργάτης "_s, u" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς συνεργάτη."_s},
            {ReceivedAgentTags[1], &OwLowyerID, u"- Ο δικηγόρος ιδιοκτήτη "_s,
             u" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς δικηγόρο ιδιοκτήτη."_s},
            {ReceivedAgentTags[2], &ClLowyerID, u"- Ο δικηγόρος πελάτη "_s,
             u" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς δικηγόρο πελάτη."_s},
            {ReceivedAgentTags[3], &NotaryID, u"- Ο συμβολαιογράφος "_s,
             u" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς συμβολαιογράφο."_s}};
        for (const auto& agent : agents) {
            const QString element = ReceivedText(record, QString::fromLatin1(agent.tag));
            if (!element.isEmpty())
                *agent.member = missing.Resolve(*dbUser, ReceivedText(element, u"uid"_s), ObjectKind::Coworker,
                                                agent.opening + u'"' + ReceivedText(element, u"name"_s) + u'"' + agent.closing);
        }
        InDate = ReceivedText(record, u"indate"_s);
        IsDone = int(ReceivedNumber(record, u"isdone"_s));
        DoneDate = ReceivedText(record, u"donedate"_s);
        Notes = ReceivedText(record, u"notes"_s);
        LastUpdate = stamp;
        const ElementIndex terms(ReceivedText(record, u"terms"_s));
        if (!terms.Text().isEmpty()) {
            Guaranty = ReceivedReal(terms, u"guaranty"_s);
            Stamp = float(ReceivedReal(terms, u"stamp"_s));
            IncType = int(ReceivedNumber(terms, u"inctype"_s));
            Increase = float(ReceivedReal(terms, u"increase"_s));
            IncRate = int(ReceivedNumber(terms, u"incrate"_s));
            IncStart = int(ReceivedNumber(terms, u"incstart"_s));
            Contract = ReceivedText(terms, u"contract"_s);
            Terms = ReceivedText(terms, u"text"_s);
        }
        const ElementIndex adv(ReceivedText(record, u"advertisment"_s));
        if (!adv.Text().isEmpty()) {
            m_adv->AdvText = ReceivedText(adv, u"text"_s);
            m_adv->Template = GetXMLText(adv.Text(), u"template"_s);
            m_adv->PostAction = PostStateOf(ReceivedNumber(adv, u"postaction"_s));
            m_adv->LastPost = ReceivedText(adv, u"lastpost"_s);
        }
        const bool added = ID == 0;
        if (IsDirty()) {
            // The record's own transaction undoes the whole save when any of it fails.
            const JoinedTransactions joined(*dbMain);
            save(true);
        }
        const QString promotion = ReceivedText(record, u"promotion"_s);
        if (!promotion.isEmpty() && ID > 0) {
            WriteChildRow(u"est_promotions"_s, {u"est_id"_s, u"on_first_page"_s, u"on_all_pages"_s, u"prom_postaction"_s},
                          {ID, ReceivedNumber(promotion, u"firstpage"_s) == 1 ? 1 : 0,
                           ReceivedNumber(promotion, u"allpages"_s) == 1 ? 1 : 0, ReceivedNumber(promotion, u"postaction"_s)},
                          added);
        }
        const QString fields = ReceivedText(record, u"fields"_s);
        if (typeID > 0 && !fields.isEmpty() && ID > 0) {
            QList<QVariantList> values;
            for (const QString& field : SplitXMLElements(fields, u"field"_s)) {
                if (!field.contains(u"<fuid>"_s))
                    continue;
                // A field unknown here adds no value.
                const QVariantList known = receivedField(ReceivedText(field, u"fuid"_s));
                if (!known.isEmpty())
                    values.append({known.at(0), known.at(1), ID, ReceivedText(field, u"fvalue"_s)});
            }
            // An estate added now has none yet: its id was never used. One that holds these values
            // already keeps them: removed and written again they cost the server as much as a change.
            if (added || !estateHoldsFieldValues(ID, values)) {
                if (!added)
                    DeferredWrite(*dbMain, u"DELETE FROM type_values WHERE estate_id=?"_s, {ID});
                for (const QVariantList& row : values)
                    GatheredInsert(*dbMain, u"type_values"_s, {u"field_id"_s, u"type_id"_s, u"estate_id"_s, u"field_value"_s}, row);
            }
        }
    });
    // A record that failed part way was reported already; its lines would describe a partial store.
    if (!applied)
        return {};
    return missing.Report(u"Η καταχώρηση του ακινήτου με αρ. μητρώου \""_s + Code + u"\" είναι ελλιπής."_s);
}
