/*
 * Keeps the property types and their fields in memory and writes their changes to the database.
 * Writers open a transaction, register a full reload in case of rollback, and put off their
 * announcements until the commit, so that the cache follows the stored rows. Changes come from
 * local edits, from other stations, whose rows are already stored, and from partner records, which
 * SyncUpdate checks before passing them to UpdateType. The posting methods collect what waits for
 * the web site and later mark it as published. Positions in the lists count from 1.
 */
#include "types/TypeCatalogue.h"
#include "core/ReceivedRecords.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/ElementStrings.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeServices.h"
#include "core/AppState.h"
#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {


} // namespace

TypeCatalogue::TypeCatalogue()
{
    // Whoever stamps a type through this handler brings the cached LastUpdate along. The handler
    // holds this pointer, so the catalogue must outlive its use.
    SetTypeStampedHandler([this](qint32 typeID, qint64 stamp) { StampType(typeID, stamp); });
}

TypeCatalogue& TypeList()
{
    // Built on the first call, which is also when the stamp handler is registered.
    static TypeCatalogue list;
    return list;
}

// Runs fn once the work is committed, or at once when there is no database. As it may run after
// the caller has returned, fn must not capture the caller's locals by reference.
void TypeCatalogue::afterCommit(std::function<void()> fn)
{
    if (dbMain)
        dbMain->AfterCommit(std::move(fn));
    else
        fn();
}

// Writers touch cached items before the outcome is known, and reading everything again undoes
// that. Item pointers taken before the rollback then no longer belong to the cache.
void TypeCatalogue::reloadOnRollback()
{
    dbMain->OnRollback([this] { LoadTypes(); });
}

void TypeCatalogue::LoadTypes()
{
    Clear();
    // Without a database the program still starts, with an empty catalogue.
    if (!dbMain)
        return;
    try {
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM types ORDER BY type_order NULLS FIRST, type_id"_s);
        for (; !rs->isEOF(); rs->MoveNext()) {
            // A NULL in one of these columns ends the load just as a broken row does. type_order
            // and last_update may be NULL and are read as 0 in rowItem.
            for (const char* column : {"type_uid", "type_name", "type_parentid", "type_isstatic", "type_postaction"})
                if (IsNull(rs->Fields(QString::fromLatin1(column))))
                    return;
            cache(rowItem(*rs));
        }
    } catch (const std::exception&) {
        // A broken row ends the load where it is; what was read stays.
    }
}

// Makes an item from the current row without caching it; that is left to the caller. The fields
// are loaded last, when the ID is in place.
TypeItemPtr TypeCatalogue::rowItem(Recordset& rs)
{
    auto item = TypeItemPtr::create();
    item->UID = rs.Fields(u"type_uid"_s).toString();
    item->ID = qint32(NullToZero(rs.Fields(u"type_id"_s)));
    item->NameTags = rs.Fields(u"type_name"_s).toString();
    item->parentID = qint32(NullToZero(rs.Fields(u"type_parentid"_s)));
    item->IsStatic = ToBool(rs.Fields(u"type_isstatic"_s));
    item->PostAction = PostStateOf(NullToZero(rs.Fields(u"type_postaction"_s)));
    item->Order = qint16(NullToZero(rs.Fields(u"type_order"_s)));
    item->LastUpdate = NullToZero(rs.Fields(u"last_update"_s));
    item->LoadTypeFields();
    return item;
}

// Whether this adds or changes depends on type_id being in the table, not on the caller. fromSync
// marks a partner's record.
void TypeCatalogue::UpdateType(const TypeItemPtr& tpItem, bool fromSync)
{
    struct Saved
    {
        // The members this method alters on the caller's item, put back if anything fails.
        qint32 ID;
        PostState PostAction;
        qint64 LastUpdate;
    } const saved{tpItem->ID, tpItem->PostAction, tpItem->LastUpdate};
    try {
        Transaction tx(*dbMain);
        reloadOnRollback();
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM types WHERE type_id=?"_s, {tpItem->ID}, RecordsetType::Dynaset);
        ChangeAction action;
        if (rs->isEOF()) {
            rs->AddNew();
            // A new row starts as not yet posted, whatever state the item came with.
            tpItem->PostAction = PostState::Add;
            action = ChangeAction::Added;
        } else {
            const TypeItemPtr cached = m_byKey.value(tpItem->Key());
            // A stored row must have a cached item, because the edited values have to end up
            // there.
            if (!cached)
                throw std::runtime_error("Το είδος ακινήτου που αποθηκεύεται δεν βρίσκεται στον κατάλογο.");
            rs->Edit();
            tpItem->PostAction = PostStateAfterChange(tpItem->PostAction);
            action = ChangeAction::Changed;
            // An edited copy reaches the cache only once its row is committed.
            if (cached != tpItem)
                afterCommit([cached, tpItem] {
                    // Needed only when the caller edited a copy. The cached object stays in place
                    // and takes over the values, so pointers held to it remain in use.
                    cached->NameTags = tpItem->NameTags;
                    cached->parentID = tpItem->parentID;
                    cached->PostAction = tpItem->PostAction;
                    cached->LastUpdate = tpItem->LastUpdate;
                });
        }
        rs->SetField(u"type_uid"_s, tpItem->UID);
        rs->SetField(u"type_name"_s, tpItem->NameTags);
        rs->SetField(u"type_parentid"_s, tpItem->parentID);
        rs->SetField(u"type_isstatic"_s, tpItem->IsStatic ? 1 : 0);
        rs->SetField(u"type_postaction"_s, StoredPost(tpItem->PostAction));
        // A received record keeps the sender's stamp. When the same record arrives again it is not
        // newer, and SyncUpdate leaves the row alone.
        if (!fromSync)
            tpItem->LastUpdate = GetTimeStamp();
        rs->SetField(u"last_update"_s, tpItem->LastUpdate);
        rs->SetField(u"update_mode"_s, fromSync ? 2 : 0);
        rs->Update();
        if (action == ChangeAction::Added) {
            // The id is known only after Update has inserted the row, and the notices below need
            // it.
            tpItem->ID = qint32(rs->LastModifiedId());
            afterCommit([this, tpItem] { cache(tpItem); });
        }
        const qint32 id = tpItem->ID;
        TypeServices::NotifyChange(ObjectKind::Type, id, action);
        TypeServices::LogLanChange(id, ObjectKind::Type, action);
        afterCommit([this, id, action] { emit Changed(id, action); });
        tx.Commit();
    } catch (...) {
        // The caller gets its item back with the former id, state and stamp, and the exception
        // goes on to it.
        tpItem->ID = saved.ID;
        tpItem->PostAction = saved.PostAction;
        tpItem->LastUpdate = saved.LastUpdate;
        throw;
    }
}

// False means the type is not cached, or a partner asked to delete one that is still in use. A
// mismatch between cache and database throws instead.
bool TypeCatalogue::RemoveType(qint32 ID, bool SyncMode)
{
    const TypeItemPtr item = m_byKey.value(keyOf(ID));
    if (!item)
        return false;
    // Partners may not take away a type this office still uses, no more than the type window may.
    if (SyncMode && item->dbCountEstates() + item->dbCountRequests() > 0) {
        MsgBox(u"Η διαγραφή του είδους  \""_s + item->TypeName(u"GR"_s) + u"\" δεν είναι δυνατή."_s + u"\n"_s
                   + u"Υπάρχουν ακίνητα ή ζητήσεις ακινήτων που έχουν συσχετιστεί με αυτό το είδος."_s,
               MsgIcon::Information, MsgButtons::Ok, u"Διαγραφή Είδους"_s);
        return false;
    }
    // The types under a category go before it. The journal and the notices go item by item, in the
    // order the other stations replay them; the rows go in a few statements for the whole set: a
    // statement per field and value held the window on a category with many fields.
    QList<TypeItemPtr> victims;
    // Takes the direct children: category 5 with types 7 and 9 gives the order 7, 9, 5.
    for (const TypeItemPtr& child : std::as_const(m_items))
        if (child->parentID == ID)
            victims << child;
    victims << item;
    QJsonArray ids, publishedFields, partners;
    // A deletion that came from a partner is not queued for the partners again.
    const bool tellPartners = !SyncMode && settings().HasWorkgroup;
    for (const TypeItemPtr& victim : std::as_const(victims)) {
        ids.append(victim->ID);
        if (tellPartners)
            partners.append(QJsonArray{victim->UID, victim->ID, victim->TypeName(u"GR"_s)});
        for (int pos = 1; pos <= victim->FieldCount(); ++pos) {
            const TypeFieldPtr field = victim->Fields(pos);
            if (field->mayBeOnSite())
                publishedFields.append(field->ID);
        }
    }
    // The whole set of ids travels as one bound text such as [7,9,5], which json_each turns back
    // into rows, so the SQL is the same for any number of ids.
    const auto json = [](const QJsonArray& values) { return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)); };
    const QString typeIds = json(ids);
    const QString inTypes = u" IN (SELECT CAST(value AS INTEGER) FROM json_each(?))"_s;

    Transaction mainTx(*dbMain);
    reloadOnRollback();
    // Checked before the first write: if a cached victim has no row, the removal stops with
    // nothing deleted.
    if (dbMain->Scalar(u"SELECT COUNT(*) FROM types WHERE type_id"_s + inTypes, {typeIds}).toInt() != victims.size())
        throw std::runtime_error("Το είδος ακινήτου που διαγράφεται δεν βρέθηκε στη βάση δεδομένων.");
    // Never posted (Add) is not queued for the web site.
    dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) SELECT type_id, ? FROM types "
                    "WHERE type_postaction<>? AND type_id"_s + inTypes,
                    {StoredTable(WebTable::Types), StoredPost(PostState::Add), typeIds});
    // The state of the types was read from their rows just above, and that of the fields from the
    // cache, so the queues must be filled before the deletes below.
    if (!publishedFields.isEmpty())
        dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) SELECT CAST(value AS INTEGER), ? FROM json_each(?)"_s,
                        {StoredTable(WebTable::TypeFields), json(publishedFields)});
    if (!partners.isEmpty())
        dbUser->Execute(u"INSERT INTO sync_removed SELECT json_extract(value, '$[0]'), CAST(json_extract(value, '$[1]') AS INTEGER), "
                        "json_extract(value, '$[2]'), ?, ? FROM json_each(?)"_s,
                        {int(ObjectKind::Type), GetTimeStamp(), json(partners)});
    for (const TypeItemPtr& victim : std::as_const(victims)) {
        // A copy of the id, because the callbacks run after this loop has ended.
        const qint32 id = victim->ID;
        afterCommit([this, id] { emit Changed(id, ChangeAction::Deleted); });
        TypeServices::LogLanChange(id, ObjectKind::Type, ChangeAction::Deleted);
        for (int pos = 1; pos <= victim->FieldCount(); ++pos) {
            TypeServices::LogLanChange(victim->Fields(pos)->ID, ObjectKind::TypeField, ChangeAction::Deleted);
            TypeServices::LogLanChange(id, ObjectKind::Type, ChangeAction::Changed);
        }
        TypeServices::NotifyChange(ObjectKind::Type, id, ChangeAction::Deleted);
        afterCommit([this, id] { uncache(id); });
    }
    // The values are found through the rows of type_fields, so they must go before those rows do.
    dbMain->Execute(u"DELETE FROM type_values WHERE field_id IN (SELECT field_id FROM type_fields WHERE type_id"_s + inTypes
                        + u")"_s,
                    {typeIds});
    dbMain->Execute(u"DELETE FROM type_fields WHERE type_id"_s + inTypes, {typeIds});
    dbMain->Execute(u"DELETE FROM types WHERE type_id"_s + inTypes, {typeIds});
    // Not earlier, since the loops above still read the fields. If the transaction rolls back, the
    // reload restores them.
    for (const TypeItemPtr& victim : std::as_const(victims))
        victim->ClearFields();
    mainTx.Commit();
    return true;
}

// Follows a change another station has already stored: the cache is brought up to date from the
// row, and nothing is written here.
void TypeCatalogue::RemoteUpdate(qint32 ID, ChangeAction Action)
{
    if (Action == ChangeAction::Added || Action == ChangeAction::Changed) {
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM types WHERE type_id=?"_s, {ID});
        if (!rs->isEOF()) {
            const int index = GetIndexByID(ID);
            // The index counts from 1, hence the minus one; a result not above 0 means the type is
            // not cached.
            TypeItemPtr item = index > 0 ? m_items.at(index - 1) : TypeItemPtr();
            if (!item) {
                item = TypeItemPtr::create();
                // ID and UID are set before caching because lookups go by them. The rest is filled
                // in below, for new and known items alike.
                item->ID = qint32(NullToZero(rs->Fields(u"type_id"_s)));
                item->UID = NullToEmpty(rs->Fields(u"type_uid"_s)).toString();
                cache(item);
                // A change to a type this station did not know yet is announced as an addition.
                Action = ChangeAction::Added;
            }
            item->NameTags = NullToEmpty(rs->Fields(u"type_name"_s)).toString();
            item->parentID = qint32(NullToZero(rs->Fields(u"type_parentid"_s)));
            item->IsStatic = ToBool(rs->Fields(u"type_isstatic"_s));
            item->PostAction = PostStateOf(NullToZero(rs->Fields(u"type_postaction"_s)));
            item->LoadTypeFields();
        }
    } else if (Action == ChangeAction::Deleted) {
        if (const TypeItemPtr item = m_byKey.value(keyOf(ID))) {
            item->Clear();
            uncache(ID);
        }
    }
    // Listeners hear of the action even when there was no row or cached item to act on.
    afterCommit([this, ID, Action] { emit Changed(ID, Action); });
}

int TypeCatalogue::ListCount(qint32 typeID) const
{
    // 0 asks for all types, categories included, and not just for those without a parent; another
    // id counts its direct children.
    if (typeID == 0)
        return int(m_items.size());
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [typeID](const TypeItemPtr& i) { return i->parentID == typeID; }));
}

// The fields are emptied first, so an item still held elsewhere loses them as well.
void TypeCatalogue::Clear()
{
    for (const TypeItemPtr& item : m_items)
        item->ClearFields();
    clearCache();
}

// Shows at most two levels, such as "Homes › Flat". An unknown ID gives an empty string, and a
// parent that is not found leaves just the name.
QString TypeCatalogue::FullPath(qint32 ID, const QString& LangKey) const
{
    if (ID == 0)
        return QString();
    const TypeItemPtr item = List(keyOf(ID));
    if (!item)
        return QString();
    const QString name = item->TypeName(LangKey);
    if (const TypeItemPtr parent = item->parentID > 0 ? List(keyOf(item->parentID)) : TypeItemPtr())
        return parent->TypeName(LangKey) + u" \u203A "_s + name;
    return name;
}

QString TypeCatalogue::GetFieldPath(qint32 fldID) const
{
    const qint32 owner = GetFieldTypeID(fldID);
    return owner ? FullPath(owner, u"GR"_s) : QString();
}

// Searches the fields of the cached types one after another; 0 means that none has this id.
qint32 TypeCatalogue::GetFieldTypeID(qint32 fldID) const
{
    for (const TypeItemPtr& item : m_items)
        for (int f = 1; f <= item->FieldCount(); ++f)
            if (item->Fields(f)->ID == fldID)
                return item->ID;
    return 0;
}

// Builds the web record of one field. ftype is 1 for FieldSingle and 2 for the other kinds.
QString TypeCatalogue::fieldChunk(const TypeFieldItem& field) const
{
    const QString data = MakeXMLElement(u"id"_s, field.ID) + MakeXMLElement(u"name"_s, MakeLangXML(field.CaptionTags))
        + MakeXMLElement(u"parent"_s, field.typeID) + MakeXMLElement(u"ftype"_s, field.FieldType == FieldSingle ? 1 : 2);
    return MakeChunk(WebTable::TypeFields, field.PostAction, data);
}

QString TypeCatalogue::GetItemsToPost() const
{
    // A snapshot of the cache: a remote change arriving meanwhile cannot shift the walk.
    const QList<TypeItemPtr> items = m_items;
    QString result;
    for (const TypeItemPtr& item : items) {
        // A type with nothing pending is passed over together with its fields; GetFieldsToPost
        // picks those up if the type is published.
        if (!IsPostPending(item->PostAction))
            continue;
        const QString data = MakeXMLElement(u"id"_s, item->ID) + MakeXMLElement(u"name"_s, MakeLangXML(item->NameTags))
            + MakeXMLElement(u"parent"_s, item->parentID) + MakeXMLElement(u"order"_s, item->Order);
        // The chunk of the type goes before the chunks of its fields.
        QString text = MakeChunk(WebTable::Types, item->PostAction, data);
        for (int f = 1; f <= item->FieldCount(); ++f) {
            const TypeFieldPtr field = item->Fields(f);
            if (field->WebField && IsPostPending(field->PostAction))
                text += fieldChunk(*field);
        }
        result += text;
    }
    return result;
}

QString TypeCatalogue::GetFieldsToPost() const
{
    const QList<TypeItemPtr> items = m_items;
    QString result;
    for (const TypeItemPtr& item : items) {
        // Only fields whose type is already published go out alone; those of a pending type travel
        // with it in GetItemsToPost.
        if (item->PostAction != PostState::Published)
            continue;
        for (int f = 1; f <= item->FieldCount(); ++f) {
            const TypeFieldPtr field = item->Fields(f);
            if (field->WebField && IsPostPending(field->PostAction))
                result += fieldChunk(*field);
        }
    }
    return result;
}

// Marks the types and fields reported in inData as published, in the cache and in the tables. The
// commit does not depend on ok, so entries handled before a false result are kept.
bool TypeCatalogue::UpdatePosted(const QString& inData)
{
    Transaction tx(*dbMain);
    reloadOnRollback();
    const bool ok = ForEachPublished(
        inData, [](WebTable table) { return table == WebTable::Types || table == WebTable::TypeFields; },
        [this](WebTable table, qint32 id) {
            if (table == WebTable::Types) {
                // The row is updated even when the type is not cached.
                if (const TypeItemPtr item = List(keyOf(id)))
                    item->PostAction = PostState::Published;
                dbMain->Execute(u"UPDATE types SET type_postaction=?, last_update=? WHERE type_id=?"_s,
                                {StoredPost(PostState::Published), GetTimeStamp(), id});
            } else {
                // When no cached type owns the field, only its row is updated.
                if (const TypeItemPtr owner = List(keyOf(GetFieldTypeID(id))))
                    owner->Fields(keyOf(id))->PostAction = PostState::Published;
                dbMain->Execute(u"UPDATE type_fields SET field_postaction=?, last_update=? WHERE field_id=?"_s,
                                {StoredPost(PostState::Published), GetTimeStamp(), id});
            }
        });
    tx.Commit();
    return ok;
}

// Stores a partner's record of one type. The UID, not objAction, decides between adding and
// changing. The queue row in sync_get is removed after success and after a refusal; after other
// errors it stays.
void TypeCatalogue::SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData)
{
    Q_UNUSED(objAction);
    auto consume = [&objUID] {
        dbUser->Execute(u"DELETE FROM sync_get WHERE obj_uid=? AND obj_type=?"_s, {objUID, int(ObjectKind::Type)});
    };
    auto report = [&objUID](qint64 number, const QString& description) {
        ReportReceivedFailure(u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων είδους από την παραλαβή."_s,
                              u"TypeCatalogue::SyncUpdate"_s, objUID, number, description);
    };
    try {
        if (!IsValidUID(objUID))
            throw RefusedRecord("Το είδος που παραλήφθηκε έχει μη έγκυρο κωδικό.");
        const int index = GetIndexByUID(objUID);
        TypeItemPtr item = index > 0 ? m_items.at(index - 1) : TypeItemPtr::create();
        const qint64 received = GetXMLValue(objData, u"update"_s, ValueKind::Whole).toLongLong();
        const QString fields = GetXMLValue(objData, u"fields"_s, ValueKind::Text).toString();
        {
            Transaction tx(*dbMain);
            reloadOnRollback();
            // Compared with the stored row, read inside the transaction: the cache may not have heard
            // yet of another station's newer edit, or of the row itself.
            bool newer = true;
            const auto row = dbMain->OpenRecordset(u"SELECT * FROM types WHERE type_uid=?"_s, {objUID});
            if (!row->isEOF()) {
                // Only a strictly newer record counts: with 500 stored, 500 is ignored and 501 is
                // taken. Without a stored row the record is treated as newer.
                newer = NullToZero(row->Fields(u"last_update"_s)) < received;
                // The row exists but the cache lacks it. It is cached now because UpdateType
                // throws for a stored row that has no cached item.
                if (item->ID == 0) {
                    item = rowItem(*row);
                    cache(item);
                }
            }
            if (newer) {
                const QString parentUid = GetXMLValue(objData, u"parent"_s, ValueKind::Text).toString();
                // Stays 0, meaning top level, when the record names no parent.
                qint32 parent = 0;
                if (!parentUid.isEmpty()) {
                    if (!IsValidUID(parentUid))
                        throw RefusedRecord("Το είδος που παραλήφθηκε αναφέρει μη έγκυρο κωδικό κατηγορίας.");
                    // A type under itself could never be removed, nor shown under a category.
                    const auto refuseLoop = [] {
                        throw RefusedRecord(
                            "Το είδος που παραλήφθηκε ορίζει ως κατηγορία του τον εαυτό του ή ένα είδος που ανήκει σε αυτό.");
                    };
                    if (parentUid == objUID)
                        refuseLoop();
                    bool found = false;
                    parent = qint32(NullToZero(dbMain->Scalar(u"SELECT type_id FROM types WHERE type_uid=?"_s, {parentUid}, &found)));
                    // This is not a refusal, so the record stays queued and can still be stored
                    // once its category is there.
                    if (!found)
                        throw std::runtime_error("Η κατηγορία του είδους που παραλήφθηκε δεν υπάρχει σε αυτόν τον υπολογιστή.");
                    // Climbs from the new parent to the top. With type 9 under type 4, a record
                    // placing 4 under 9 visits 9, then 4, and is refused. The step limit ends the
                    // walk should the cached parents already form a ring.
                    for (qint32 above = parent, steps = 0; above != 0 && steps <= m_items.size(); ++steps) {
                        if (above == item->ID)
                            refuseLoop();
                        const TypeItemPtr next = m_byKey.value(keyOf(above));
                        above = next ? next->parentID : 0;
                    }
                }
                // For a known type this is the cached item itself, changed before the commit; a
                // rollback reloads the catalogue and drops these values.
                item->UID = objUID;
                item->NameTags = GetXMLValue(objData, u"name"_s, ValueKind::Text).toString();
                item->IsStatic = GetXMLValue(objData, u"isstatic"_s, ValueKind::Whole).toLongLong() == 1;
                item->PostAction = PostStateOf(GetXMLValue(objData, u"postaction"_s, ValueKind::Whole).toLongLong());
                item->Order = qint16(GetXMLValue(objData, u"order"_s, ValueKind::Whole).toLongLong());
                item->LastUpdate = received;
                item->parentID = parent;
                UpdateType(item, true);
            }
            // Runs even when the type's own row was not newer. A new item has received its ID from
            // UpdateType by now.
            item->ApplyReceivedFields(fields);
            tx.Commit();
        }
        // Asked only now: no question may wait on the user while the write lock is held.
        if (!fields.isEmpty()) {
            item->RemoveFieldsNotReceived(fields);
            item->LoadTypeFields();
        }
        // Reached only when all steps above succeeded, so a failure on the way leaves the record
        // queued.
        consume();
    } catch (const RefusedRecord& e) {
        // The same data would be refused again, so the record is reported and then taken out of
        // the queue.
        report(0, QString::fromUtf8(e.what()));
        consume();
    } catch (const DatabaseError& e) {
        // Reported without consume, so the record remains in sync_get; the same holds for the
        // handler below.
        report(e.code(), DescribeForUser(e));
    } catch (const std::exception& e) {
        report(0, QString::fromUtf8(e.what()));
    }
}

// Changes the cached stamp alone; a type that is not cached is ignored.
void TypeCatalogue::StampType(qint32 typeID, qint64 stamp)
{
    if (const TypeItemPtr item = m_byKey.value(keyOf(typeID)))
        item->LastUpdate = stamp;
}

