#include "diary/History.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/LanJournal.h"
#include "core/ReceivedRecords.h"
#include "core/SystemHelpers.h"
#include "core/TextHelpers.h"
#include "core/User.h"
#include "estates/Estate.h"
#include "parties/PartyRecord.h"
#include "platform/AppServices.h"
#include "platform/Database.h"
#include "platform/Dates.h"

#include <QPointer>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

QString HistoryDateText(const QDate& date)
{
    return date.toString(u"dd/MM/yy"_s);
}

QString HistoryTimeText(const QTime& time)
{
    return time.toString(u"HH:mm:ss"_s);
}

QDate ReadHistoryDate(const QString& text)
{
    return ParseUserDate(text);
}

QTime ReadHistoryTime(const QString& text)
{
    static const QRegularExpression form(
        u"^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(πμ|μμ|π\\.μ\\.|μ\\.μ\\.)?$"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    int hour = m.captured(1).toInt();
    const QString marker = m.captured(4).remove(u'.').toLower();
    if (!marker.isEmpty()) {
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (marker == u"μμ"_s ? 12 : 0);
    }
    return QTime(hour, m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

namespace {

QString Text(const Recordset& rs, const QString& column)
{
    return NullToEmpty(rs.Fields(column)).toString();
}

qint32 Long(const Recordset& rs, const QString& column)
{
    return qint32(NullToZero(rs.Fields(column)));
}

QString Received(const QString& data, const QString& tag)
{
    return GetXMLValue(data, tag, 1).toString();
}

} // namespace

History::History(QObject* parent) : QObject(parent)
{
    UID = NewUID();
    const QDateTime now = Now();
    EventDate = HistoryDateText(now.date());
    EventTime = HistoryTimeText(now.time());
    m_snapshot = GetDataString();
}

QString History::GetDataString() const
{
    return QString::number(EstateID) + (ClientID > 0 ? QString::number(ClientID) : ClientName + ClientPhones) +
           EventDate + EventTime + Notes + QString::number(LastUpdate);
}

bool History::IsDirty() const
{
    return GetDataString() != m_snapshot;
}

bool History::Load(qint32 histID)
{
    if (histID > 0)
        ID = histID;
    bool found = false;
    {
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM est_history WHERE hist_id=?"_s, {ID});
        if (!rs->isEOF()) {
            found = true;
            UID = Text(*rs, u"hist_uid"_s);
            ID = Long(*rs, u"hist_id"_s);
            EstateID = Long(*rs, u"est_id"_s);
            ClientID = Long(*rs, u"cl_id"_s);
            ClientName = Text(*rs, u"cl_name"_s);
            ClientPhones = Text(*rs, u"cl_phones"_s);
            EventDate = Text(*rs, u"hist_date"_s);
            EventTime = Text(*rs, u"hist_time"_s);
            Notes = Text(*rs, u"hist_notes"_s);
            LastUpdate = NullToZero(rs->Fields(u"last_update"_s));
        }
    }
    if (!SyncMode) {
        if (ClientID > 0)
            LoadClient(ClientID);
        if (EstateID > 0)
            LoadEstate({}, EstateID);
    }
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
        ClientName = (Text(*rs, u"cl_lastname"_s) + u' ' + Text(*rs, u"cl_firstname"_s)).trimmed();
        ClientPhones = JoinNonEmpty({rs->Fields(u"cl_phone1"_s), rs->Fields(u"cl_phone2"_s), rs->Fields(u"cl_fax"_s),
                                     rs->Fields(u"cl_mobile"_s)});
    }
    emit ClientChanged();
}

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
    EstateID = Long(*rs, u"est_id"_s);
    estCode = Text(*rs, u"est_code"_s);
    estTypeID = Long(*rs, u"est_type"_s);
    estScopeID = Long(*rs, u"est_scope"_s);
    estLocID = Long(*rs, u"est_location"_s);
    estAddress = Text(*rs, u"est_address"_s);
    estOwner = Text(*rs, u"owner_name"_s);
    estOwnerPhones = JoinNonEmpty({rs->Fields(u"owner_phone1"_s), rs->Fields(u"owner_phone2"_s),
                                   rs->Fields(u"owner_fax"_s), rs->Fields(u"owner_mobile"_s)});
    OwnerVisible = CurrentUser.VIEW_CLIENTS || Long(*rs, u"user_id"_s) == CurrentUser.ID;
    emit EstateChanged();
    return true;
}

bool History::Save()
{
    const bool dirty = IsDirty();
    const qint32 oldID = ID;
    const qint64 oldStamp = LastUpdate;
    const QString oldSnapshot = m_snapshot;
    QPointer<History> self(this);
    const auto restore = [self, oldID, oldStamp, oldSnapshot] {
        if (!self)
            return;
        self->ID = oldID;
        self->LastUpdate = oldStamp;
        self->m_snapshot = oldSnapshot;
    };
    try {
        Transaction tr(*dbMain);
        ChangeAction written = ChangeAction::Changed;
        if (dirty) {
            auto rs = OpenForSave(*dbMain, u"SELECT * FROM est_history WHERE hist_id=?"_s, ID, written);
            rs->SetField(u"hist_uid"_s, UID);
            rs->SetField(u"est_id"_s, EstateID);
            rs->SetField(u"cl_id"_s, ClientID);
            const bool visitor = ClientID <= 0;
            rs->SetField(u"cl_name"_s, visitor ? EmptyToNull(ClientName) : QVariant());
            rs->SetField(u"cl_phones"_s, visitor ? EmptyToNull(ClientPhones) : QVariant());
            rs->SetField(u"hist_date"_s, EventDate);
            rs->SetField(u"hist_time"_s, EventTime);
            rs->SetField(u"hist_notes"_s, EmptyToNull(TrimLines(Notes)));
            if (!SyncMode)
                LastUpdate = GetTimeStamp();
            rs->SetField(u"last_update"_s, LastUpdate);
            rs->SetField(u"update_mode"_s, SyncMode ? 2 : 0);
            rs->Update();
            ID = qint32(rs->LastModifiedId());
            LogLanChange(ID, ObjectKind::History, written);
            NotifyChange(ObjectKind::History, ID, written);
            m_snapshot = GetDataString();
            UpdateClientFlags();
        }
        dbMain->OnRollback(restore);
        const bool added = dirty && written == ChangeAction::Added;
        dbMain->AfterCommit([self, added] {
            if (!self)
                return;
            if (added)
                emit self->NewSaved();
            else
                emit self->Changed();
        });
        tr.Commit();
    } catch (...) {
        restore();
        throw;
    }
    return true;
}

void History::UpdateClientFlags()
{
    if (ClientID <= 0 || EstateID <= 0 || estScopeID <= 0)
        return;
    const QString column = estScopeID == EstateScope::Sale ? u"isbuyer"_s
                         : estScopeID == EstateScope::Rent ? u"islessee"_s
                                                           : QString();
    const qint32 clientID = ClientID;
    if (!column.isEmpty()
        && NullToEmpty(GetFirstValue(*dbMain, u"SELECT "_s + column + u" FROM clients WHERE cl_id=?"_s, {clientID}))
                   .toString() != u"1"_s
        // A client deleted meanwhile has no row to mark, nor anything to journal.
        && dbMain->Execute(u"UPDATE clients SET "_s + column + u"=1 WHERE cl_id=?"_s, {clientID}) > 0) {
        LogLanChange(clientID, ObjectKind::Client, ChangeAction::Changed);
        NotifyChange(ObjectKind::Client, clientID, ChangeAction::Changed);
    }
    dbMain->AfterCommit([clientID] { DBEvents.RaiseClientFlagsEvent(clientID); });
}

void History::Delete(qint32 hstID)
{
    if (hstID > 0)
        ID = hstID;
    Transaction tr(*dbMain);
    LogLanChange(ID, ObjectKind::History, ChangeAction::Deleted);
    dbMain->Execute(u"DELETE FROM est_history WHERE hist_id=?"_s, {ID});
    NotifyChange(ObjectKind::History, ID, ChangeAction::Deleted);
    // In the same transaction: the partners hear of the removal exactly when it happened.
    if (HasWorkgroup && !SyncMode)
        dbUser->Execute(u"INSERT INTO sync_removed (item_uid, item_id, item_desc, item_type, rem_date) "
                        "VALUES (?, ?, ?, ?, ?)"_s,
                        {UID, ID, EmptyToNull(estCode), qint32(ObjectKind::History), GetTimeStamp()});
    tr.Commit();
}

QString History::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    SyncMode = true;
    QString result;
    ApplyReceived(u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ιστορικού από την παραλαβή."_s,
                  u"clsHistory.SyncUpdate"_s, objUID, ObjectKind::History, [&]() -> QString {
        ID = GetIDByUID(*dbMain, objUID, int(ObjectKind::History));
        if (ID > 0)
            Load(ID);
        // Stamps of 2000-2009 have nine digits: compared as numbers, never as texts.
        const qint64 stamp = ReceivedNumber(objData, u"update"_s);
        if (ID != 0 && stamp <= LastUpdate)
            return {};
        UID = objUID;
        EstateID = GetIDByUID(*dbMain, Received(objData, u"estuid"_s), int(ObjectKind::Estate));
        if (EstateID == 0) {
            result = u"Μία καταχώρηση ιστορικού απέτυχε. Το ακίνητο με αρ. μητρώου \""_s +
                     Received(objData, u"estcode"_s) + u" στο οποίο ανήκει η καταχώρηση δεν βρέθηκε."_s;
            return {};
        }
        LoadEstate({}, EstateID);
        ClientID = GetIDByUID(*dbMain, Received(objData, u"cluid"_s), int(ObjectKind::Client));
        if (ClientID > 0) {
            LoadClient(ClientID);
        } else {
            ClientName = Received(objData, u"clname"_s);
            ClientPhones = Received(objData, u"clphones"_s);
            if (ClientName.isEmpty())
                result = u"Σε μία από τις καταχωρήσεις ιστορικού δεν βρέθηκε ο ενδιαφερόμενος πελάτης."_s;
        }
        EventDate = Received(objData, u"date"_s);
        EventTime = Received(objData, u"time"_s);
        Notes = Received(objData, u"notes"_s);
        LastUpdate = stamp;
        if (IsDirty())
            Save();
        return {};
    });
    return result;
}
