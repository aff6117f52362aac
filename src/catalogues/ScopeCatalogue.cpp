/*
 * Keeps the scopes table as shared items in memory and carries changes between the two. LoadScopes
 * fills the cache; Update and Remove write the database in a transaction, queue the Changed signal
 * for the commit and pass the change to NotifyChange and LogLanChange. RemoteUpdate works the
 * other way, refreshing one cached item from its stored row, while SyncUpdate turns a received
 * record into an item and hands it to Update. PostAction carries what still has to be published:
 * GetItemsToPost collects the pending items and UpdatePosted marks the confirmed ones.
 */
#include "catalogues/ScopeCatalogue.h"
#include "core/LangTaggedText.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/ElementStrings.h"
#include "core/ChangeKinds.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/ReceivedRecords.h"
#include "platform/desktop/MsgBox.h"

namespace {
}

// A new item has its own UID at once; LoadScopes, RemoteUpdate and SyncUpdate overwrite it with
// the stored or received one.
ScopeItem::ScopeItem() : UID(NewUID()) {}

QString ScopeItem::ScopeName(const QString& LangKey) const
{
    return GetLangTaggedText(NameTags, LangKey);
}

void ScopeItem::SetScopeName(const QString& text, const QString& LangKey)
{
    NameTags = SetLangTaggedText(NameTags, LangKey, text);
}

ScopeCatalogue& ScopeList()
{
    static ScopeCatalogue list;
    return list;
}

void ScopeCatalogue::Clear()
{
    clearCache();
}

void ScopeCatalogue::raiseChanged(qint32 ID, ChangeAction Action)
{
    // Held back until the commit, so handlers that query the table find the finished change. ID
    // and Action are captured by value because the caller has returned by the time this runs.
    dbMain->AfterCommit([this, ID, Action] { emit Changed(ID, Action); });
}

// Update and SyncUpdate alter items, cached ones included, before the commit. If the transaction
// fails, reading the table again is what brings the cache back in line with it, so this is called
// near the start of the work.
void ScopeCatalogue::reloadOnRollback()
{
    dbMain->OnRollback([this] { LoadScopes(); });
}

void ScopeCatalogue::LoadScopes()
{
    // Emptied before anything is read, so a repeated load, such as the one after a rollback,
    // replaces the items instead of doubling them.
    Clear();
    // Without the databases the list stays empty.
    if (!dbMain)
        return;
    // Any unreadable row ends the load silently; what was read stays.
    try {
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM scopes"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            // A NULL in one of these columns ends the whole load, not just this row. last_update
            // is not among them: a NULL there is read as 0, the oldest stamp.
            for (const char* col : {"scope_uid", "scope_id", "scope_name", "scope_postaction", "scope_isstatic", "scope_objtype"})
                if (IsNull(rs->Fields(QString::fromLatin1(col))))
                    return;
            auto item = ScopeItemPtr::create();
            item->UID = rs->Fields(QStringLiteral("scope_uid")).toString();
            item->ID = qint32(StrictNumber(rs->Fields(QStringLiteral("scope_id"))));
            item->NameTags = rs->Fields(QStringLiteral("scope_name")).toString();
            item->PostAction = PostStateOf(StrictNumber(rs->Fields(QStringLiteral("scope_postaction"))));
            item->IsStatic = ToBool(rs->Fields(QStringLiteral("scope_isstatic")));
            item->objType = quint8(StrictNumber(rs->Fields(QStringLiteral("scope_objtype"))));
            item->LastUpdate = NullToZero(rs->Fields(QStringLiteral("last_update")));
            cache(item);
        }
    } catch (const std::exception&) {
    }
}

void ScopeCatalogue::Update(const ScopeItemPtr& scpItem, bool fromSync)
{
    Transaction tr(*dbMain);
    reloadOnRollback();
    bool exists = false;
    // The exists flag, not the returned value, chooses between INSERT and UPDATE.
    dbMain->Scalar(QStringLiteral("SELECT scope_id FROM scopes WHERE scope_id=?"), {scpItem->ID}, &exists);
    // A record from a partner keeps the stamp it came with; restamping it here would make it look
    // newer than the edit it carries and upset the comparison in SyncUpdate.
    if (!fromSync)
        scpItem->LastUpdate = GetTimeStamp();
    ChangeAction action;
    if (!exists) {
        action = ChangeAction::Added;
        scpItem->PostAction = PostState::Add;
        // scope_objtype takes the column's default.
        dbMain->Execute(QStringLiteral("INSERT INTO scopes (scope_uid, scope_name, scope_postaction, scope_isstatic, last_update) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        {scpItem->UID, scpItem->NameTags, StoredPost(scpItem->PostAction), scpItem->IsStatic ? 1 : 0, scpItem->LastUpdate});
        // The database assigns the id, so it has to be read back before the item is cached and
        // before the notices below, which all go by it.
        scpItem->ID = qint32(dbMain->LastInsertId());
        cache(scpItem);
    } else {
        action = ChangeAction::Changed;
        scpItem->PostAction = PostStateAfterChange(scpItem->PostAction);
        dbMain->Execute(QStringLiteral("UPDATE scopes SET scope_uid=?, scope_name=?, scope_postaction=?, scope_isstatic=?, "
                                       "last_update=? WHERE scope_id=?"),
                        {scpItem->UID, scpItem->NameTags, StoredPost(scpItem->PostAction), scpItem->IsStatic ? 1 : 0,
                         scpItem->LastUpdate, scpItem->ID});
        // The caller may have edited the cached object itself, and then there is nothing to copy.
        // For a separate copy, the lambda holds both shared pointers until the commit; it is
        // queued ahead of raiseChanged, so the new values are meant to be in place for the
        // handlers.
        const ScopeItemPtr same = m_byKey.value(scpItem->Key());
        // An edited copy reaches the cache only once its row is committed.
        if (same && same != scpItem)
            dbMain->AfterCommit([same, scpItem] {
                same->NameTags = scpItem->NameTags;
                same->PostAction = scpItem->PostAction;
                same->IsStatic = scpItem->IsStatic;
                same->LastUpdate = scpItem->LastUpdate;
            });
    }
    raiseChanged(scpItem->ID, action);
    NotifyChange(ObjectKind::Scope, scpItem->ID, action);
    LogLanChange(scpItem->ID, ObjectKind::Scope, action);
    tr.Commit();
}

// Takes the scope off each estate, or each request, that names it, and announces every such record
// as changed. Remove calls it once for each kind, inside its own transaction.
void ScopeCatalogue::clearReferences(bool estates, qint32 ID)
{
    const QString table = estates ? QStringLiteral("estates") : QStringLiteral("requests");
    const QString adv = estates ? QStringLiteral("est_advertise") : QStringLiteral("req_advertise");
    const QString id = estates ? QStringLiteral("est_id") : QStringLiteral("req_id");
    const QString scope = estates ? QStringLiteral("est_scope") : QStringLiteral("req_scope");
    // For estates this reads est_id from estates with adv_postaction from est_advertise, matched
    // on est_id, where est_scope is the given ID. The LEFT JOIN keeps records that have no
    // advertisement row; an inner join would leave their scope uncleared.
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT %1.%2, %3.adv_postaction FROM %1 LEFT JOIN %3 ON %1.%2 = %3.%2 "
                                                   "WHERE %1.%4=?").arg(table, id, adv, scope),
                                    {ID});
    for (; !rs->isEOF(); rs->MoveNext()) {
        const qint32 rowID = qint32(NullToZero(rs->Fields(0)));
        dbMain->Execute(QStringLiteral("UPDATE %1 SET %2=0, last_update=? WHERE %3=?").arg(table, scope, id),
                        {GetTimeStamp(), rowID});
        const QVariant post = rs->Fields(1);
        // NULL here means there is no advertisement state to move on. Otherwise the state goes
        // through the same change rule as an edited scope, so the advertisement follows the
        // record's change.
        if (!IsNull(post)) {
            dbMain->Execute(QStringLiteral("UPDATE %1 SET adv_postaction=? WHERE %2=?").arg(adv, id),
                            {StoredPost(PostStateAfterChange(PostStateOf(NullToZero(post)))), rowID});
        }
        const ObjectKind kind = estates ? ObjectKind::Estate : ObjectKind::Request;
        NotifyChange(kind, rowID, ChangeAction::Changed);
        LogLanChange(rowID, kind, ChangeAction::Changed);
    }
}

void ScopeCatalogue::Remove(qint32 ID)
{
    Transaction trMain(*dbMain);
    reloadOnRollback();
    // The references are cleared before the row is deleted, so no estate or request is left naming
    // a scope that is gone.
    clearReferences(true, ID);
    clearReferences(false, ID);
    raiseChanged(ID, ChangeAction::Deleted);
    // A scope still in state Add has not been marked published, so its removal needs no entry in
    // removed_items. One that is not in the cache has an unknown state and is entered as well.
    const ScopeItemPtr removed = List(keyOf(ID));
    if (!removed || removed->PostAction != PostState::Add)
        dbUser->Execute(QStringLiteral("INSERT INTO removed_items (item_id, item_type) VALUES (?, ?)"), {ID, StoredTable(WebTable::Scopes)});
    LogLanChange(ID, ObjectKind::Scope, ChangeAction::Deleted);
    dbMain->Execute(QStringLiteral("DELETE FROM scopes WHERE scope_id=?"), {ID});
    NotifyChange(ObjectKind::Scope, ID, ChangeAction::Deleted);
    // The handlers of Changed, run after the commit, must still find the disposition.
    dbMain->AfterCommit([this, ID] { uncache(ID); });
    trMain.Commit();
}

// Brings the cache up to date with a row that is already stored. It writes nothing and calls
// neither NotifyChange nor LogLanChange, so the change is not passed round a second time. If the
// row of an added or changed scope can't be found, the cached item stays as it was.
void ScopeCatalogue::RemoteUpdate(qint32 ID, ChangeAction Action)
{
    if (Action == ChangeAction::Added || Action == ChangeAction::Changed) {
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM scopes WHERE scope_id=?"), {ID});
        if (!rs->isEOF()) {
            // Positions count from 1 and 0 or less means not cached, hence the pos - 1 below. A
            // cached item is refilled in place, so holders of its pointer see the new values.
            const int pos = GetIndexByID(ID);
            ScopeItemPtr item;
            if (pos <= 0) {
                item = ScopeItemPtr::create();
                item->ID = qint32(NullToZero(rs->Fields(QStringLiteral("scope_id"))));
                item->UID = NullToEmpty(rs->Fields(QStringLiteral("scope_uid"))).toString();
                cache(item);
            } else {
                item = m_items.at(pos - 1);
            }
            item->NameTags = NullToEmpty(rs->Fields(QStringLiteral("scope_name"))).toString();
            item->PostAction = PostStateOf(NullToZero(rs->Fields(QStringLiteral("scope_postaction"))));
            item->IsStatic = ToBool(rs->Fields(QStringLiteral("scope_isstatic")));
            // The stamp goes with the names: a partner's older record must not win over this change.
            item->objType = quint8(NullToZero(rs->Fields(QStringLiteral("scope_objtype"))));
            item->LastUpdate = NullToZero(rs->Fields(QStringLiteral("last_update")));
        }
    } else if (Action == ChangeAction::Deleted) {
        uncache(ID);
    }
    raiseChanged(ID, Action);
}

// Joins one chunk per pending scope, in cache order; the text is empty when nothing is waiting.
// States are left alone here and change in UpdatePosted.
QString ScopeCatalogue::GetItemsToPost() const
{
    QString out;
    for (const auto& item : m_items) {
        if (!IsPostPending(item->PostAction))
            continue;
        const QString data = MakeXMLElement(QStringLiteral("id"), item->ID)
                             + MakeXMLElement(QStringLiteral("name"), MakeLangXML(item->NameTags));
        out += MakeChunk(WebTable::Scopes, item->PostAction, data);
    }
    return out;
}

bool ScopeCatalogue::UpdatePosted(const QString& inData)
{
    return ForEachPublished(
        inData, [](WebTable table) { return table == WebTable::Scopes; },
        [this](WebTable, qint32 id) {
            // The scope may have left the cache in the meantime; the row is updated either way.
            if (const ScopeItemPtr item = List(keyOf(id)))
                item->PostAction = PostState::Published;
            dbMain->Execute(QStringLiteral("UPDATE scopes SET scope_postaction=?, last_update=? WHERE scope_id=?"),
                            {StoredPost(PostState::Published), GetTimeStamp(), id});
        });
}

void ScopeCatalogue::SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData)
{
    Q_UNUSED(objAction);
    ApplyReceived(QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων διάθεσης από την παραλαβή."),
                  QStringLiteral("ScopeCatalogue::SyncUpdate"), objUID, ObjectKind::Scope, [&]() -> QString {
                      reloadOnRollback();
                      const int pos = GetIndexByUID(objUID);
                      // An unknown UID starts a fresh item with no ID. If the table has no such
                      // row either, Update finds nothing under that ID and inserts it.
                      const ScopeItemPtr item = pos > 0 ? m_items.at(pos - 1) : ScopeItemPtr::create();
                      const qint64 stamp = StrictNumber(GetXMLValue(objData, QStringLiteral("update"), ValueKind::Whole));
                      // Compared with the stored row, read inside the transaction: the cache may
                      // not have heard yet of another station's newer edit, or of the row itself.
                      const auto row = dbMain->OpenRecordset(
                          QStringLiteral("SELECT scope_id, last_update FROM scopes WHERE scope_uid=?"), {objUID});
                      if (!row->isEOF()) {
                          // Equal stamps count as already known: with 200 stored, a received 200
                          // is dropped and 201 is applied. Returning here leaves the item and the
                          // row untouched.
                          if (NullToZero(row->Fields(1)) >= stamp)
                              return {};
                          // The row exists but the cache lacks it. Taking over the stored id makes
                          // Update change that row instead of inserting a second one with the same
                          // UID.
                          if (item->ID == 0) {
                              item->ID = qint32(NullToZero(row->Fields(0)));
                              cache(item);
                          }
                      }
                      const qint64 type = StrictNumber(GetXMLValue(objData, QStringLiteral("type"), ValueKind::Whole));
                      // objType is a quint8, so without this check 256 would wrap round to 0. It
                      // stands before the assignments, so a refused record does not overwrite the
                      // item's fields.
                      if (type < 0 || type > 255)
                          throw std::out_of_range("Ο τύπος της διάθεσης που παραλήφθηκε είναι εκτός ορίων.");
                      const qint64 post = StrictNumber(GetXMLValue(objData, QStringLiteral("postaction"), ValueKind::Whole));
                      const QString isStatic = GetXMLValue(objData, QStringLiteral("isstatic"), ValueKind::Text).toString().trimmed();
                      item->UID = objUID;
                      item->NameTags = GetXMLValue(objData, QStringLiteral("name"), ValueKind::Text).toString();
                      item->PostAction = PostStateOf(post);
                      // Just the number 1 counts as true: "1" with spaces around it passes after
                      // trimming, while "true" converts to 0 and gives false.
                      item->IsStatic = isStatic.toLongLong() == 1;
                      item->objType = quint8(type);
                      item->LastUpdate = stamp;
                      Update(item, true);
                      return {};
                  });
}

// Counted in the database, not the cache: two estates and three requests naming the scope give 5.
// These are the references that Remove would set to 0.
qint64 ScopeCatalogue::CountUses(qint32 ID) const
{
    return dbMain->Scalar(QStringLiteral("SELECT count(est_id) FROM estates WHERE est_scope=?"), {ID}).toLongLong()
           + dbMain->Scalar(QStringLiteral("SELECT Count(requests.req_id) AS count_requests FROM requests WHERE requests.req_scope=?"), {ID})
                 .toLongLong();
}
