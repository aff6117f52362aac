/*
 * Keeps the publishing state in the databases: which post each record still needs, a number
 * standing for what a post of it would carry, and how far each confirmation log has been stored. A
 * confirmation brings the state and epoch of its post, and StoreConfirmed compares them with the
 * present ones, so an edit made after the post is not marked as published. Removals take the
 * opposite path: QueuedRemovals reads the queue, and RemovalsTaken clears the rows and turns their
 * records back into adds. Changes that span several main tables share one transaction on the main
 * database.
 */
#include "webpublish/WebPublishStore.h"

#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"

#include <QCryptographicHash>
#include <QDate>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The inner join leaves out estates without an advertisement row. The trailing space lets callers
// append their own WHERE clause.
const QString kAdvertSelect = u"SELECT estates.est_id AS est_id, estates.est_code AS est_code, "
                               "est_advertise.adv_postaction AS adv_postaction "
                               "FROM estates INNER JOIN est_advertise ON estates.est_id = est_advertise.est_id "_s;

// What a picture's post carries, as stored.
const QString pictureStateColumns =
    u"img_uid, est_id, img_name, img_descr, img_basic, img_webimage, img_postaction, last_update"_s;

// The row's columns from the first on, each with its kind and length, hashed: a number that any
// change of them changes.
qint64 stateOf(Recordset& rs, int first)
{
    // Kind and byte length go in ahead of each value, so neighbouring columns cannot run together:
    // the text "ab" is hashed as "T2:ab", empty text as "T0:" and null as "N0:". Thus "ab","c"
    // differs from "a","bc", and null from empty.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = first; i < rs.FieldCount(); ++i) {
        const QVariant v = rs.Fields(i);
        QByteArray bytes;
        char kind = 'N';
        if (!IsNull(v)) {
            const int type = v.typeId();
            kind = type == QMetaType::QByteArray ? 'B' : type == QMetaType::Double ? 'R'
                 : type == QMetaType::QString ? 'T' : 'I';
            // Blobs are hashed as their raw bytes, since going through text could alter bytes that
            // are not valid UTF-8.
            bytes = kind == 'B' ? v.toByteArray() : v.toString().toUtf8();
        }
        hash.addData(QByteArray(1, kind) + QByteArray::number(bytes.size()) + ':' + bytes);
    }
    // Only the first eight bytes of the digest are kept, enough to fill the integer; the sign bit
    // is then cleared.
    qint64 state = 0;
    memcpy(&state, hash.result().constData(), sizeof state);
    // 0 says "not known"; negatives would read as damage in the log.
    state &= std::numeric_limits<qint64>::max();
    return state == 0 ? 1 : state;
}

// What a post of each table carries, as stored: the record's row version stands for the record's
// columns, the rest are the thing's own row (its post state included, so a reset changes it).
QString stateSelect(WebTable table)
{
    switch (table) {
    case WebTable::Images:
        return u"SELECT "_s + pictureStateColumns + u" FROM est_images WHERE img_id=?"_s;
    case WebTable::Objects:
        return u"SELECT e.row_version, a.adv_title, a.adv_text, a.adv_template, a.adv_postaction, a.adv_lastpost "
               "FROM estates e INNER JOIN est_advertise a ON a.est_id = e.est_id WHERE e.est_id=?"_s;
    case WebTable::Promotions:
        return u"SELECT on_first_page, on_all_pages, prom_postaction FROM est_promotions WHERE est_id=?"_s;
    case WebTable::Requests:
        return u"SELECT r.row_version, a.adv_text, a.adv_postaction, a.adv_lastpost "
               "FROM requests r INNER JOIN req_advertise a ON a.req_id = r.req_id WHERE r.req_id=?"_s;
    default:
        return {};
    }
}

// The epoch is kept beside the logs, under a key no log's uid can have.
const QString kEpochKey = u"epoch"_s;

} // namespace

// Gives 0 both for a table that has no state query and for a row that does not exist;
// StoreConfirmed passes over such things.
qint64 WebPublishStore::PostedState(WebTable table, qint32 id)
{
    const QString sql = stateSelect(table);
    if (sql.isEmpty())
        return 0;
    auto rs = dbMain->OpenRecordset(sql, {id});
    return rs->isEOF() ? 0 : stateOf(*rs, 0);
}

// Reads the states of all of an estate's pictures with one query. The id comes first and hashing
// starts at column 1, so each number equals what PostedState gives for the same picture; both must
// keep using the same column list in the same order.
QHash<qint32, qint64> WebPublishStore::PostedPictureStates(qint32 estID)
{
    QHash<qint32, qint64> states;
    auto rs = dbMain->OpenRecordset(u"SELECT img_id, "_s + pictureStateColumns + u" FROM est_images WHERE est_id=?"_s, {estID});
    for (; !rs->isEOF(); rs->MoveNext())
        states.insert(rs->Fields(0).toInt(), stateOf(*rs, 1));
    return states;
}

qint64 WebPublishStore::WebEpoch()
{
    return NullToZero(dbMain->Scalar(u"SELECT log_stored FROM web_posted WHERE log_uid=?"_s, {kEpochKey}));
}

void WebPublishStore::NewWebEpoch()
{
    // No row changed means that no epoch is kept yet, so the row is inserted with 1; the next call
    // makes it 2. Once the number has moved, StoreConfirmed ignores confirmations that carry an
    // earlier one.
    if (dbMain->Execute(u"UPDATE web_posted SET log_stored=log_stored+1 WHERE log_uid=?"_s, {kEpochKey}) == 0)
        dbMain->Execute(u"INSERT INTO web_posted (log_uid, log_stored) VALUES (?, 1)"_s, {kEpochKey});
}

// Each entry keeps its rowid, by which RemovalsTaken later deletes exactly that row. The item id
// is given both as stored and as a number, so a null id can still be told from 0.
QList<WebPublishStore::QueuedRemoval> WebPublishStore::QueuedRemovals()
{
    QList<QueuedRemoval> rows;
    auto queue = dbUser->OpenRecordset(u"SELECT rowid AS rid, item_id, item_type FROM removed_items ORDER BY item_type NULLS FIRST"_s);
    for (; !queue->isEOF(); queue->MoveNext()) {
        const QVariant id = queue->Fields(u"item_id"_s);
        rows << QueuedRemoval{queue->Fields(u"rid"_s), WebTableOf(NullToZero(queue->Fields(u"item_type"_s))), id,
                              qint32(NullToZero(id))};
    }
    return rows;
}

// Brings the records into line with removals that are done: fields, advertisements and requests go
// back to Add with no last post date, so publishing them later sends them as new.
void WebPublishStore::RemovalsTaken(const QList<qint32>& fields, const QList<QVariant>& rows,
                                    const QList<qint32>& estates, const QList<qint32>& requests)
{
    Transaction t(*dbMain);
    for (qint32 field : fields)
        dbMain->Execute(u"UPDATE type_fields SET field_postaction=? WHERE field_id=?"_s, {StoredPost(PostState::Add), field});
    // Deleting by rowid rather than by item leaves alone another queue entry for the same item.
    for (const QVariant& row : rows)
        dbUser->Execute(u"DELETE FROM removed_items WHERE rowid=?"_s, {row});
    for (qint32 id : estates) {
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=?, adv_lastpost=NULL WHERE est_id=?"_s, {StoredPost(PostState::Add), id});
        dbMain->Execute(u"UPDATE estates SET last_update=?, update_mode=0 WHERE est_id=?"_s, {GetTimeStamp(), id});
        // The estate's web pictures go back to Add along with it; pictures not meant for the web
        // keep their post state.
        dbMain->Execute(u"UPDATE est_images SET img_postaction=?, last_update=?, update_mode=0 "
                        "WHERE img_webimage<>0 AND est_id=?"_s,
                        {StoredPost(PostState::Add), GetTimeStamp(), id});
    }
    for (qint32 id : requests) {
        dbMain->Execute(u"UPDATE req_advertise SET adv_postaction=?, adv_lastpost=NULL WHERE req_id=?"_s, {StoredPost(PostState::Add), id});
        dbMain->Execute(u"UPDATE requests SET last_update=?, update_mode=0 WHERE req_id=?"_s, {GetTimeStamp(), id});
    }
    t.Commit();
}

// Has three outcomes: nullopt when the estate has no advertisement, an empty QVariant when there
// is one with no action stored, and otherwise the stored action.
std::optional<QVariant> WebPublishStore::AdvertPostAction(qint32 estID)
{
    auto rs = dbMain->OpenRecordset(kAdvertSelect + u"WHERE estates.est_id=?"_s, {estID});
    if (rs->isEOF())
        return std::nullopt;
    const QVariant action = rs->Fields(u"adv_postaction"_s);
    return IsNull(action) ? QVariant() : action;
}

// Returns nullopt for an unknown estate but an empty string for one whose code is null, so callers
// can tell the two apart.
std::optional<QString> WebPublishStore::EstateCode(qint32 estID)
{
    bool found = false;
    const QVariant code = dbMain->Scalar(u"SELECT est_code FROM estates WHERE est_id=?"_s, {estID}, &found);
    if (!found)
        return std::nullopt;
    return NullToEmpty(code).toString();
}

// An advertisement counts as on the site when its action is Update or Published; one still at Add
// does not.
QList<QPair<qint32, QString>> WebPublishStore::AdvertsOnSite()
{
    QList<QPair<qint32, QString>> adverts;
    auto rs = dbMain->OpenRecordset(kAdvertSelect + u"WHERE est_advertise.adv_postaction=? OR est_advertise.adv_postaction=?"_s,
                                    {StoredPost(PostState::Update), StoredPost(PostState::Published)});
    for (; !rs->isEOF(); rs->MoveNext())
        adverts << qMakePair(rs->Fields(u"est_id"_s).toInt(), NullToEmpty(rs->Fields(u"est_code"_s)).toString());
    return adverts;
}

// An advertisement found on the site becomes Update rather than Published, because its presence
// there does not show that its content is current. One that is not there goes back to Add and
// loses its last post date.
void WebPublishStore::RepairAdvert(qint32 estID, bool published)
{
    Transaction t(*dbMain);
    if (published)
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=?, adv_lastpost=? WHERE est_id=?"_s,
                        {StoredPost(PostState::Update), Today().toString(Qt::ISODate), estID});
    else
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=?, adv_lastpost=NULL WHERE est_id=?"_s, {StoredPost(PostState::Add), estID});
    dbMain->Execute(u"UPDATE estates SET last_update=?, update_mode=0 WHERE est_id=?"_s, {GetTimeStamp(), estID});
    t.Commit();
}

// Applies a group of confirmations and moves the log's mark in the same transaction, so in the
// main database the mark cannot run ahead of the changes it stands for.
void WebPublishStore::StoreConfirmed(const QList<Confirmed>& confirmed, const QString& logUid, qint64 through)
{
    Transaction t(*dbMain);
    // The time written is the one the confirmation carries, not the time of storing, which may be
    // a later run.
    const auto stampRecord = [](const QString& records, const QString& key, const Confirmed& c) {
        dbMain->Execute(u"UPDATE %1 SET last_update=?, update_mode=0 WHERE %2=?"_s.arg(records, key), {c.stamp, c.id});
    };
    const auto published = [&](const QString& adverts, const QString& records, const QString& key, const Confirmed& c) {
        dbMain->Execute(u"UPDATE %1 SET adv_postaction=?, adv_lastpost=? WHERE %2=?"_s.arg(adverts, key),
                        {StoredPost(PostState::Published), c.day.toString(Qt::ISODate), c.id});
        stampRecord(records, key, c);
    };
    // The site holds an older state: what it would add again it is to update instead.
    const auto onSite = [&](const QString& adverts, const QString& records, const QString& key, const Confirmed& c) {
        // Only a row still at Add is changed, so other pending actions stand. COALESCE keeps a
        // last post date that is already there, and the record is stamped only if its
        // advertisement row really changed.
        if (dbMain->Execute(u"UPDATE %1 SET adv_postaction=?, adv_lastpost=COALESCE(adv_lastpost, ?) "
                            "WHERE %2=? AND adv_postaction=?"_s.arg(adverts, key),
                            {StoredPost(PostState::Update), c.day.toString(Qt::ISODate), c.id, StoredPost(PostState::Add)}) > 0)
            stampRecord(records, key, c);
    };
    const qint64 epoch = WebEpoch();
    for (const Confirmed& c : confirmed) {
        // The confirmation belongs to another epoch, so it says nothing about the present one and
        // is dropped.
        if (c.epoch != epoch)
            continue;
        const qint64 now = PostedState(c.table, c.id);
        if (now == 0)
            continue;
        // If the post carried state 500 and an edit has since made it 731, the site holds the
        // older content and the record must not become Published. A confirmation with state 0, not
        // known, cannot match either, as a present state of 0 was passed over above.
        const bool same = c.state == now;
        switch (c.table) {
        case WebTable::Images:
            // The conditions run in order. An unchanged picture becomes Published; a changed one
            // still at Add and wanted on the web becomes Update. If that updates no row, because
            // the picture is at Add but its web flag is now 0, a removal is queued, unless the
            // queue already has one for it.
            if (same)
                dbMain->Execute(u"UPDATE est_images SET img_postaction=? WHERE img_id=?"_s, {StoredPost(PostState::Published), c.id});
            else if (dbMain->Execute(u"UPDATE est_images SET img_postaction=? WHERE img_id=? AND img_postaction=? AND img_webimage<>0"_s,
                                     {StoredPost(PostState::Update), c.id, StoredPost(PostState::Add)}) == 0
                     && dbMain->Scalar(u"SELECT COUNT(*) FROM est_images WHERE img_id=? AND img_postaction=? AND img_webimage=0"_s,
                                       {c.id, StoredPost(PostState::Add)}).toInt() > 0
                     && dbUser->Scalar(u"SELECT COUNT(*) FROM removed_items WHERE item_id=? AND item_type=?"_s,
                                       {c.id, StoredTable(c.table)}).toInt() == 0)
                // Taken off the web before the site's word was stored: it still stands there.
                dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (?, ?)"_s, {c.id, StoredTable(c.table)});
            break;
        case WebTable::Objects:
            if (same)
                published(u"est_advertise"_s, u"estates"_s, u"est_id"_s, c);
            else
                onSite(u"est_advertise"_s, u"estates"_s, u"est_id"_s, c);
            break;
        case WebTable::Promotions:
            // A promotion always goes as an add, which the site takes again: a changed one is sent.
            if (same) {
                dbMain->Execute(u"UPDATE est_promotions SET prom_postaction=? WHERE est_id=?"_s, {StoredPost(PostState::Published), c.id});
                stampRecord(u"estates"_s, u"est_id"_s, c);
            }
            break;
        case WebTable::Requests:
            if (same)
                published(u"req_advertise"_s, u"requests"_s, u"req_id"_s, c);
            else
                onSite(u"req_advertise"_s, u"requests"_s, u"req_id"_s, c);
            break;
        default:
            break;
        }
    }
    // With an empty uid the confirmations are stored without moving any log's mark.
    if (!logUid.isEmpty())
        dbMain->Execute(u"UPDATE web_posted SET log_stored=? WHERE log_uid=?"_s, {through, logUid});
    t.Commit();
}

// Puts pictures and requests back to Add whatever their present state; doubts about other tables
// are ignored.
void WebPublishStore::SettleRemoved(const QList<Confirmed>& doubts)
{
    Transaction t(*dbMain);
    for (const Confirmed& d : doubts) {
        if (d.table == WebTable::Images) {
            dbMain->Execute(u"UPDATE est_images SET img_postaction=? WHERE img_id=?"_s, {StoredPost(PostState::Add), d.id});
        } else if (d.table == WebTable::Requests) {
            dbMain->Execute(u"UPDATE req_advertise SET adv_postaction=?, adv_lastpost=NULL WHERE req_id=?"_s,
                            {StoredPost(PostState::Add), d.id});
            dbMain->Execute(u"UPDATE requests SET last_update=?, update_mode=0 WHERE req_id=?"_s, {GetTimeStamp(), d.id});
        }
    }
    t.Commit();
}

// Returns the estate's id, or 0 when the picture should not go again: it is gone, no longer meant
// for the web, or its estate's advertisement is not on the site.
qint32 WebPublishStore::PictureToAddAgain(qint32 imgID)
{
    return qint32(NullToZero(dbMain->Scalar(
        u"SELECT i.est_id FROM est_images i INNER JOIN est_advertise a ON a.est_id = i.est_id "
        "WHERE i.img_id=? AND i.img_webimage<>0 AND a.adv_postaction IN (?, ?)"_s,
        {imgID, StoredPost(PostState::Update), StoredPost(PostState::Published)})));
}

// The advertisement row need only exist; its post action is not looked at.
bool WebPublishStore::RequestToAddAgain(qint32 reqID)
{
    return dbMain->Scalar(u"SELECT COUNT(*) FROM req_advertise WHERE req_id=?"_s, {reqID}).toInt() > 0;
}

// Starts the log's mark at 0. StoreConfirmed only updates this row, so a log must be registered
// before its progress can be kept.
void WebPublishStore::RegisterConfirmationLog(const QString& logUid)
{
    dbMain->Execute(u"INSERT INTO web_posted (log_uid, log_stored) VALUES (?, 0)"_s, {logUid});
}

// Returns nullopt for a log that was not registered here, as opposed to 0 for one that was but has
// had nothing stored.
std::optional<qint64> WebPublishStore::ConfirmationLogStored(const QString& logUid)
{
    bool found = false;
    const QVariant stored = dbMain->Scalar(u"SELECT log_stored FROM web_posted WHERE log_uid=?"_s, {logUid}, &found);
    if (!found)
        return std::nullopt;
    return NullToZero(stored);
}
