/*
 * Holds the tree of locations in memory, keeps it in step with the locations table, and exchanges
 * its changes with the web site and with partners. LoadLocations fills the cache; Update and
 * Remove write inside a transaction, register a reload in case it rolls back, and pass their
 * signals to AfterCommit. Changes by another station enter through RemoteUpdate, which only
 * rereads a row, and records from partners through SyncUpdate, which checks them and ends in
 * Update. Items point to their parents by ID, with 0 for none, and LocType is the level from 0 to
 * 3. Path lookups walk these links in the cache.
 */
#include "catalogues/LocationCatalogue.h"
#include "core/AppState.h"
#include "core/LangTaggedText.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "core/ElementStrings.h"
#include "core/ChangeKinds.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/ReceivedRecords.h"
#include "platform/desktop/MsgBox.h"
#include "widgets/Progress.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>

namespace {
const QString Separator = QStringLiteral(" \u203A ");

// The site keeps each location level in a table of its own, Countries first.
WebTable webTableOf(const LocationItem& item)
{
    // Relies on the level tables having consecutive stored numbers: level 0 gives Countries and
    // level 3 gives Territories.
    return WebTableOf(StoredTable(WebTable::Countries) + int(item.LocType));
}

// A list of values as one bound parameter, which json_each() turns back into rows inside a statement.
QString asJson(const QJsonArray& values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}
}

// A new item has its own UID from the start; the load and the received records overwrite it with
// the stored or sent one.
LocationItem::LocationItem() : UID(NewUID()) {}

QString LocationItem::LocName(const QString& LangKey) const
{
    return GetLangTaggedText(NameTags, LangKey);
}

void LocationItem::SetLocName(const QString& text, const QString& LangKey)
{
    // Changes the text in memory only; Update() stores it.
    NameTags = SetLangTaggedText(NameTags, LangKey, text);
}

LocationCatalogue& LocList()
{
    static LocationCatalogue list;
    return list;
}

void LocationCatalogue::Clear()
{
    clearCache();
}

void LocationCatalogue::LoadLocations()
{
    Clear();
    // Without the databases the list stays empty.
    if (!dbMain)
        return;
    // Any unreadable row ends the load silently; what was read stays.
    try {
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM locations ORDER BY loc_name COLLATE GREEKCI NULLS FIRST, loc_id"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            const QStringList required = {QStringLiteral("loc_uid"), QStringLiteral("loc_id"), QStringLiteral("loc_name"),
                                          QStringLiteral("loc_parent"), QStringLiteral("loc_type"), QStringLiteral("loc_postaction")};
            // Only last_update may be NULL, and it is then read as 0.
            for (const QString& col : required)
                if (IsNull(rs->Fields(col)))
                    return;
            auto item = LocItemPtr::create();
            item->UID = rs->Fields(QStringLiteral("loc_uid")).toString();
            item->ID = qint32(StrictNumber(rs->Fields(QStringLiteral("loc_id"))));
            item->NameTags = rs->Fields(QStringLiteral("loc_name")).toString();
            item->parentID = qint32(StrictNumber(rs->Fields(QStringLiteral("loc_parent"))));
            item->LocType = quint8(StrictNumber(rs->Fields(QStringLiteral("loc_type"))));
            item->PostAction = PostStateOf(StrictNumber(rs->Fields(QStringLiteral("loc_postaction"))));
            item->LastUpdate = NullToZero(rs->Fields(QStringLiteral("last_update")));
            // Cached only after all its fields have been read, so a row that fails halfway leaves
            // no partial item.
            cache(item);
        }
    } catch (const std::exception&) {
    }
}

void LocationCatalogue::raiseChanged(qint32 ID, ChangeAction Action)
{
    // Listeners may read the table or the cache when they hear of a change, so the signal waits
    // for the commit.
    dbMain->AfterCommit([this, ID, Action] { emit Changed(ID, Action); });
}

void LocationCatalogue::reloadOnRollback()
{
    // Update and removeSubtree change the cache before the commit, so a rollback must rebuild it
    // from the table. The reload creates new objects: an LocItemPtr held from before is then no
    // longer the cached one.
    dbMain->OnRollback([this] { LoadLocations(); });
}

void LocationCatalogue::Update(const LocItemPtr& locItem, bool fromSync)
{
    // The transaction must be open before reloadOnRollback, which attaches its callback to it.
    Transaction tr(*dbMain);
    reloadOnRollback();
    bool exists = false;
    dbMain->Scalar(QStringLiteral("SELECT loc_id FROM locations WHERE loc_id=?"), {locItem->ID}, &exists);
    // A received record keeps the sender's stamp, because applyReceived compares stamps to tell
    // which version is newer.
    if (!fromSync)
        locItem->LastUpdate = GetTimeStamp();
    ChangeAction action;
    const QVariantList values = {locItem->UID, locItem->NameTags, locItem->parentID, int(locItem->LocType)};
    // The table decides between insert and update, not the cache, which may lag behind it.
    if (!exists) {
        action = ChangeAction::Added;
        locItem->PostAction = PostState::Add;
        dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, "
                                       "last_update, update_mode) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        values + QVariantList{StoredPost(locItem->PostAction), locItem->LastUpdate, fromSync ? 2 : 0});
        // The database assigns the number, so whatever ID the item carried is replaced before it
        // is cached and announced.
        locItem->ID = qint32(dbMain->LastInsertId());
        cache(locItem);
    } else {
        action = ChangeAction::Changed;
        locItem->PostAction = PostStateAfterChange(locItem->PostAction);
        dbMain->Execute(QStringLiteral("UPDATE locations SET loc_uid=?, loc_name=?, loc_parent=?, loc_type=?, "
                                       "loc_postaction=?, last_update=?, update_mode=? WHERE loc_id=?"),
                        values + QVariantList{StoredPost(locItem->PostAction), locItem->LastUpdate, fromSync ? 2 : 0, locItem->ID});
        // Callers may pass the cached object itself, already edited in place, or a separate copy
        // of it.
        const LocItemPtr same = cached(locItem->ID);
        if (!same) {
            cache(locItem);
        } else if (same != locItem) {
            // An edited copy reaches the cache only once its row is committed.
            dbMain->AfterCommit([same, locItem] {
                same->NameTags = locItem->NameTags;
                same->LocType = locItem->LocType;
                same->parentID = locItem->parentID;
                same->PostAction = locItem->PostAction;
                same->LastUpdate = locItem->LastUpdate;
            });
        }
    }
    // These calls come last because a new location has its ID only after the insert.
    NotifyChange(ObjectKind::Location, locItem->ID, action);
    LogLanChange(locItem->ID, ObjectKind::Location, action);
    raiseChanged(locItem->ID, action);
    tr.Commit();
}

QList<qint32> LocationCatalogue::Subtree(qint32 ID) const
{
    // The children of every location, found in one pass: a country holds thousands of places.
    QHash<qint32, QList<qint32>> children;
    // An item that names itself as parent is not listed as its own child.
    for (const auto& item : m_items)
        if (item->ID != item->parentID)
            children[item->parentID] << item->ID;
    QList<qint32> order;
    QSet<qint32> seen;
    // Depth first, children before their parent; the children are taken before any is removed.
    std::function<void(qint32)> visit = [&](qint32 id) {
        // Guards against loops in the parent links, which would otherwise recurse without end.
        if (seen.contains(id))
            return;
        seen.insert(id);
        for (qint32 child : children.value(id))
            visit(child);
        // With 5 and 6 under 1, and 9 under 5, the order is 9, 5, 6, 1. An ID that is not cached
        // and has no children gives just itself.
        order << id;
    };
    visit(ID);
    return order;
}

void LocationCatalogue::Remove(qint32 ID, bool SyncMode)
{
    // 0 stands for no location, so there is nothing to remove.
    if (ID < 1)
        return;
    const QList<qint32> subtree = Subtree(ID);
    // A removal the user started shows its steps; one inside another job's transaction (a received
    // deletion) must not open a window, which yields to the event loop.
    const bool showProgress = !SyncMode && dbMain->TransactionDepth() == 0;
    int steps = 4;
    if (showProgress)
        ShowProgress(QStringLiteral("Διαγραφή Τοποθεσίας"), QStringLiteral("Παρακαλώ περιμένετε ..."), steps, true);
    // Closes the window on an exception too. Being declared before trMain, it runs after the
    // transaction has ended.
    const auto closeProgress = qScopeGuard([showProgress] {
        if (showProgress)
            CloseProgress();
    });
    // The one transaction covers the user file's removal queues too: they never announce a
    // removal that did not happen.
    Transaction trMain(*dbMain);
    reloadOnRollback();
    removeSubtree(subtree, SyncMode, showProgress);
    trMain.Commit();
}

// The whole subtree in a handful of statements: a statement per place and table took minutes on a
// country with thousands of places and a database of 100,000 estates and requests.
void LocationCatalogue::removeSubtree(const QList<qint32>& subtree, bool SyncMode, bool showProgress)
{
    QJsonArray idArray;
    for (qint32 id : subtree)
        idArray.append(id);
    // One JSON text carries every ID, so the number of bound parameters does not grow with the
    // subtree.
    const QString ids = asJson(idArray);
    // Each use of this fragment holds one placeholder and needs ids bound once more.
    const QString inSubtree = QStringLiteral(" IN (SELECT CAST(value AS INTEGER) FROM json_each(?))");
    const auto step = [showProgress](int value) {
        if (showProgress)
            ShowProgressStep(value);
    };
    const auto idsOf = [](Database& db, const QString& sql, const QVariantList& params) {
        QList<qint32> found;
        for (auto rs = db.OpenRecordset(sql, params); !rs->isEOF(); rs->MoveNext())
            found << qint32(NullToZero(rs->Fields(0)));
        return found;
    };

    // Estates and requests keep the location 0 (none); their published advertisements are posted again.
    const QString estatesInSubtree = QStringLiteral("SELECT est_id FROM estates WHERE est_location") + inSubtree;
    const QList<qint32> estates = idsOf(*dbMain, estatesInSubtree, {ids});
    if (!estates.isEmpty()) {
        // Must run before est_location is cleared, because the inner query finds the estates by
        // that very column. The IDs were collected above for the same reason.
        dbMain->Execute(QStringLiteral("UPDATE est_advertise SET adv_postaction=? WHERE adv_postaction=? AND est_id IN (")
                            + estatesInSubtree + QLatin1Char(')'),
                        {StoredPost(PostState::Update), StoredPost(PostState::Published), ids});
        dbMain->Execute(QStringLiteral("UPDATE estates SET est_location=0, last_update=? WHERE est_location") + inSubtree,
                        {GetTimeStamp(), ids});
        for (qint32 estID : estates) {
            NotifyChange(ObjectKind::Estate, estID, ChangeAction::Changed);
            LogLanChange(estID, ObjectKind::Estate, ChangeAction::Changed);
        }
    }
    step(1);

    const QString requestsInSubtree = QStringLiteral("SELECT req_id FROM requests WHERE req_location1") + inSubtree
                                      + QStringLiteral(" OR req_location2") + inSubtree
                                      + QStringLiteral(" OR req_location3") + inSubtree;
    // Three location columns use the fragment, hence ids three times; the update below binds its
    // two post states first, in the order of the placeholders.
    const QList<qint32> requests = idsOf(*dbMain, requestsInSubtree, {ids, ids, ids});
    if (!requests.isEmpty()) {
        dbMain->Execute(QStringLiteral("UPDATE req_advertise SET adv_postaction=? WHERE adv_postaction=? AND req_id IN (")
                            + requestsInSubtree + QLatin1Char(')'),
                        {StoredPost(PostState::Update), StoredPost(PostState::Published), ids, ids, ids});
        const qint64 stamp = GetTimeStamp();
        // Only the slots that point into the subtree are cleared. If 5 is removed, a request with
        // 5, 8 and 0 keeps 8 in its second slot.
        for (int slot = 1; slot <= 3; ++slot)
            dbMain->Execute(QStringLiteral("UPDATE requests SET req_location%1=0, last_update=? WHERE req_location%1").arg(slot)
                                + inSubtree,
                            {stamp, ids});
        for (qint32 reqID : requests) {
            NotifyChange(ObjectKind::Request, reqID, ChangeAction::Changed);
            LogLanChange(reqID, ObjectKind::Request, ChangeAction::Changed);
        }
    }
    step(2);

    // The journal reads each location's uid, so it is written while the rows still exist.
    for (qint32 id : subtree)
        LogLanChange(id, ObjectKind::Location, ChangeAction::Deleted);
    dbMain->Execute(QStringLiteral("DELETE FROM locations WHERE loc_id") + inSubtree, {ids});
    step(3);

    // A location that may be on the web site (not new) is removed there by its level's table; the
    // partners hear of the deletion unless it came from them.
    QJsonArray published, partners;
    const bool tellPartners = !SyncMode && settings().HasWorkgroup;
    const qint64 stamp = GetTimeStamp();
    // The rows are gone by now, but the cache still has the UID, level, name and post state that
    // the queues need, so uncache() has to wait until they are written.
    for (qint32 id : subtree) {
        const LocItemPtr item = List(keyOf(id));
        if (!item)
            continue;
        // Each entry pairs the ID with its level's table: a location of level 1 is queued under
        // the table after Countries.
        if (item->PostAction != PostState::Add)
            published.append(QJsonArray{id, StoredTable(webTableOf(*item))});
        if (tellPartners)
            partners.append(QJsonArray{item->UID, id, item->LocName()});
    }
    if (!published.isEmpty())
        dbUser->Execute(QStringLiteral("INSERT INTO removed_items (item_id, item_type) "
                                       "SELECT CAST(json_extract(value, '$[0]') AS INTEGER), "
                                       "CAST(json_extract(value, '$[1]') AS INTEGER) FROM json_each(?)"),
                        {asJson(published)});
    // The placeholders for the type and the date stand in the select list, before the one inside
    // json_each, so the JSON is bound last.
    if (!partners.isEmpty())
        dbUser->Execute(QStringLiteral("INSERT INTO sync_removed (item_uid, item_id, item_desc, item_type, rem_date) "
                                       "SELECT json_extract(value, '$[0]'), CAST(json_extract(value, '$[1]') AS INTEGER), "
                                       "json_extract(value, '$[2]'), ?, ? FROM json_each(?)"),
                        {int(ObjectKind::Location), stamp, asJson(partners)});
    // Children come before their parents here as well, so listeners hear of a place before the one
    // that contained it.
    for (qint32 id : subtree) {
        uncache(id);
        raiseChanged(id, ChangeAction::Deleted);
        NotifyChange(ObjectKind::Location, id, ChangeAction::Deleted);
    }
    step(4);
}

// The row has already been written elsewhere, so nothing is stored here. Action is passed by
// reference because a change to a location that was not cached is turned into an addition for the
// caller and the listeners.
void LocationCatalogue::RemoteUpdate(qint32 ID, ChangeAction& Action)
{
    if (Action == ChangeAction::Added || Action == ChangeAction::Changed) {
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM locations WHERE loc_id=?"), {ID});
        if (!rs->isEOF()) {
            // A cached item is refreshed in place, so code that holds its pointer sees the new
            // values.
            LocItemPtr item = cached(ID);
            if (!item) {
                item = LocItemPtr::create();
                item->ID = qint32(NullToZero(rs->Fields(QStringLiteral("loc_id"))));
                cache(item);
                Action = ChangeAction::Added;
            }
            item->UID = NullToEmpty(rs->Fields(QStringLiteral("loc_uid"))).toString();
            item->NameTags = NullToEmpty(rs->Fields(QStringLiteral("loc_name"))).toString();
            item->parentID = qint32(NullToZero(rs->Fields(QStringLiteral("loc_parent"))));
            item->LocType = quint8(NullToZero(rs->Fields(QStringLiteral("loc_type"))));
            item->PostAction = PostStateOf(NullToZero(rs->Fields(QStringLiteral("loc_postaction"))));
            item->LastUpdate = NullToZero(rs->Fields(QStringLiteral("last_update")));
        }
    } else if (Action == ChangeAction::Deleted) {
        uncache(ID);
    }
    // Raised even when the row was not found, in which case the cache stays as it was.
    raiseChanged(ID, Action);
}

int LocationCatalogue::ListCount(int LocType) const
{
    // A negative level counts the locations of all levels.
    if (LocType < 0)
        return int(m_items.size());
    int n = 0;
    for (const auto& item : m_items)
        if (item->LocType == LocType)
            ++n;
    return n;
}

LocItemPtr LocationCatalogue::levelItem(qint32 ID, int k) const
{
    if (ID <= 0)
        return {};
    LocItemPtr item = cached(ID);
    if (!item)
        return {};
    // The levels bound the walk: a looping chain can not take more steps than this.
    for (int steps = int(item->LocType) - k; steps > 0 && item; --steps)
        item = cached(item->parentID);
    return item;
}

QString LocationCatalogue::levelName(qint32 ID, int k) const
{
    const LocItemPtr item = levelItem(ID, k);
    return item ? item->LocName() : QString();
}

QString LocationCatalogue::levelID(qint32 ID, int k) const
{
    const LocItemPtr item = levelItem(ID, k);
    return item ? QString::number(item->ID) : QStringLiteral("0");
}

QString LocationCatalogue::GetTerritory(qint32 ID) const
{
    const LocItemPtr item = ID > 0 ? cached(ID) : LocItemPtr();
    // Only a location that is itself of level 3 has a territory; nothing is looked up among its
    // parents.
    return item && item->LocType == 3 ? item->LocName() : QString();
}

QString LocationCatalogue::GetTerritoryID(qint32 ID) const
{
    const LocItemPtr item = ID > 0 ? cached(ID) : LocItemPtr();
    return item && item->LocType == 3 ? QString::number(item->ID) : QStringLiteral("0");
}

QList<LocItemPtr> LocationCatalogue::chainOf(qint32 ID) const
{
    QList<LocItemPtr> chain;
    if (ID <= 0)
        return chain;
    // Walks from the location up to the one with parent 0 and prepends each, so the list starts at
    // the top. A missing ancestor gives an empty list, not a partial path.
    qint32 id = ID;
    // A chain longer than the catalogue loops; that is a failure like a missing parent.
    for (int steps = 0; steps <= m_items.size(); ++steps) {
        const LocItemPtr item = cached(id);
        if (!item)
            return {};
        chain.prepend(item);
        if (item->parentID == 0)
            return chain;
        id = item->parentID;
    }
    return {};
}

QString LocationCatalogue::FullPath(qint32 ID, const QString& LangKey) const
{
    QStringList parts;
    for (const LocItemPtr& item : chainOf(ID)) {
        // The settings hide only ancestors: the path of a country asked for by its own ID still
        // shows its name.
        const bool hidden = item->ID != ID && ((item->LocType == 0 && settings().HideCountries) || (item->LocType == 1 && settings().HideRegions));
        if (!hidden)
            parts << item->LocName(LangKey);
    }
    return parts.join(Separator);
}

QString LocationCatalogue::FullPathID(qint32 ID) const
{
    QStringList parts;
    // Unlike FullPath this ignores the hiding settings, so the path always lists each level, as in
    // "1>5>9".
    for (const LocItemPtr& item : chainOf(ID))
        parts << QString::number(item->ID);
    return parts.join(u'>');
}

QString LocationCatalogue::GetItemsToPost() const
{
    QString out;
    for (const auto& item : m_items) {
        // Works from the cache alone and leaves the post states as they are; UpdatePosted marks
        // the items once the site has confirmed them.
        if (!IsPostPending(item->PostAction))
            continue;
        const QString data = MakeXMLElement(QStringLiteral("id"), item->ID)
                             + MakeXMLElement(QStringLiteral("name"), MakeLangXML(item->NameTags))
                             + MakeXMLElement(QStringLiteral("parent"), item->parentID);
        out += MakeChunk(webTableOf(*item), item->PostAction, data);
    }
    return out;
}

bool LocationCatalogue::UpdatePosted(const QString& inData)
{
    // Countries to Territories are the four location levels.
    return ForEachPublished(
        inData, [](WebTable table) { return table >= WebTable::Countries && table <= WebTable::Territories; },
        [this](WebTable, qint32 id) {
            // The cached item may be missing; the row is updated in either case.
            if (const LocItemPtr item = List(keyOf(id)))
                item->PostAction = PostState::Published;
            dbMain->Execute(QStringLiteral("UPDATE locations SET loc_postaction=?, last_update=? WHERE loc_id=?"),
                            {StoredPost(PostState::Published), GetTimeStamp(), id});
        });
}

void LocationCatalogue::SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData)
{
    Q_UNUSED(objAction);
    // A record that can never be applied (a malformed uid, a parent below itself) is reported
    // once and consumed; any other failure keeps it for the next try.
    ApplyReceived(QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων τοποθεσίας από την παραλαβή."),
                  QStringLiteral("LocationCatalogue::SyncUpdate"), objUID, ObjectKind::Location, [&] {
                      // Registered inside the callback, as it needs the transaction in which the
                      // record is applied.
                      reloadOnRollback();
                      return applyReceived(objUID, objData);
                  });
}

// Returns the reason when the record is refused for good, and an empty string when it was applied
// or had nothing new. Exceptions pass to the caller, which keeps the record.
QString LocationCatalogue::applyReceived(const QString& objUID, const QString& objData)
{
    if (!IsValidUID(objUID))
        return QStringLiteral("Μη έγκυρος κωδικός αντικειμένου");
    LocItemPtr item;
    // Partners know a location by its UID, since the ID is numbered by each database on its own.
    for (const auto& candidate : m_items)
        if (candidate->UID == objUID) {
            item = candidate;
            break;
        }
    if (!item)
        item = LocItemPtr::create();
    const qint64 stamp = StrictNumber(GetXMLValue(objData, QStringLiteral("update"), ValueKind::Whole));
    // Compared with the stored row, read inside the transaction: the cache may not have heard yet
    // of another station's newer edit, or of the row itself.
    const auto row = dbMain->OpenRecordset(QStringLiteral("SELECT loc_id, last_update FROM locations WHERE loc_uid=?"), {objUID});
    if (!row->isEOF()) {
        // An equal stamp counts as already known: with 500 stored, a record of 500 is skipped and
        // one of 501 is applied.
        if (stamp <= NullToZero(row->Fields(1)))
            return {};
        // The row exists but is not cached yet; taking over its ID makes Update change that row
        // and not insert a second one.
        if (item->ID == 0)
            item->ID = qint32(NullToZero(row->Fields(0)));
    }
    const QString parentUID = GetXMLValue(objData, QStringLiteral("parent"), ValueKind::Text).toString();
    qint32 parentID = 0;
    if (!parentUID.isEmpty()) {
        if (!IsValidUID(parentUID) || parentUID == objUID)
            return QStringLiteral("Μη έγκυρος κωδικός γονικής τοποθεσίας");
        // The record names its parent by UID, which is translated here into the local number.
        parentID = GetIDByUID(*dbMain, parentUID, ObjectKind::Location);
    }
    // Hanging a location below one of its own descendants would close a loop. A location without
    // an ID yet has no descendants to check.
    if (item->ID != 0 && parentID != 0 && Subtree(item->ID).contains(parentID))
        return QStringLiteral("Η γονική τοποθεσία βρίσκεται μέσα στην ίδια την τοποθεσία");
    const qint64 level = StrictNumber(GetXMLValue(objData, QStringLiteral("type"), ValueKind::Whole));
    if (level < 0 || level > 3)
        throw std::invalid_argument("Το επίπεδο της περιοχής είναι εκτός ορίων.");
    // The tree hangs each level under the one above it: a location anywhere else would vanish from
    // it and could never be removed.
    const LocItemPtr parent = parentID != 0 ? cached(parentID) : LocItemPtr();
    // Level 0 must have no parent, and any other level needs a cached parent exactly one level
    // higher: level 2 fits under level 1 but is refused under level 0.
    if (level == 0 ? parentID != 0 : !parent || parent->LocType != level - 1)
        return QStringLiteral("Η γονική τοποθεσία δεν βρίσκεται στο επίπεδο πάνω από την τοποθεσία");
    // The last value that can fail is read before the item is touched, because item may be the
    // cached object and a refused record must not alter it.
    const qint64 post = StrictNumber(GetXMLValue(objData, QStringLiteral("postaction"), ValueKind::Whole));
    item->UID = objUID;
    item->NameTags = GetXMLValue(objData, QStringLiteral("name"), ValueKind::Text).toString();
    item->LocType = quint8(level);
    item->PostAction = PostStateOf(post);
    item->LastUpdate = stamp;
    item->parentID = parentID;
    // The flag keeps the sender's stamp and marks the row as received. Update still adjusts the
    // post state: a location that is new here becomes Add whatever the record said.
    Update(item, true);
    return {};
}
