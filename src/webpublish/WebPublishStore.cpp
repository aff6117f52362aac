#include "webpublish/WebPublishStore.h"

#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "platform/AppServices.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAdvertSelect = u"SELECT estates.est_id AS est_id, estates.est_code AS est_code, "
                               "est_advertise.adv_postaction AS adv_postaction "
                               "FROM estates INNER JOIN est_advertise ON estates.est_id = est_advertise.est_id "_s;

} // namespace

QList<WebPublishStore::QueuedRemoval> WebPublishStore::QueuedRemovals()
{
    QList<QueuedRemoval> rows;
    auto queue = dbUser->OpenRecordset(u"SELECT rowid AS rid, item_id, item_type FROM removed_items ORDER BY item_type"_s);
    for (; !queue->isEOF(); queue->MoveNext()) {
        const QVariant id = queue->Fields(u"item_id"_s);
        rows << QueuedRemoval{queue->Fields(u"rid"_s), int(NullToZero(queue->Fields(u"item_type"_s))), id,
                              qint32(NullToZero(id))};
    }
    return rows;
}

void WebPublishStore::RemovalsTaken(const QList<qint32>& fields, const QList<QVariant>& rows,
                                    const QList<qint32>& estates, const QList<qint32>& requests)
{
    Transaction t(*dbMain);
    for (qint32 field : fields)
        dbMain->Execute(u"UPDATE type_fields SET field_postaction=? WHERE field_id=?"_s, {StoredPost(PostState::Add), field});
    for (const QVariant& row : rows)
        dbUser->Execute(u"DELETE FROM removed_items WHERE rowid=?"_s, {row});
    for (qint32 id : estates) {
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=?, adv_lastpost=NULL WHERE est_id=?"_s, {StoredPost(PostState::Add), id});
        dbMain->Execute(u"UPDATE estates SET last_update=?, update_mode=0 WHERE est_id=?"_s, {GetTimeStamp(), id});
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

std::optional<QVariant> WebPublishStore::AdvertPostAction(qint32 estID)
{
    auto rs = dbMain->OpenRecordset(kAdvertSelect + u"WHERE estates.est_id=?"_s, {estID});
    if (rs->isEOF())
        return std::nullopt;
    const QVariant action = rs->Fields(u"adv_postaction"_s);
    return IsNull(action) ? QVariant() : action;
}

QList<QPair<qint32, QString>> WebPublishStore::AdvertsOnSite()
{
    QList<QPair<qint32, QString>> adverts;
    auto rs = dbMain->OpenRecordset(kAdvertSelect + u"WHERE est_advertise.adv_postaction=? OR est_advertise.adv_postaction=?"_s,
                                    {StoredPost(PostState::Update), StoredPost(PostState::Published)});
    for (; !rs->isEOF(); rs->MoveNext())
        adverts << qMakePair(rs->Fields(u"est_id"_s).toInt(), NullToEmpty(rs->Fields(u"est_code"_s)).toString());
    return adverts;
}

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

void WebPublishStore::StoreConfirmed(const QList<Confirmed>& confirmed, const QString& logUid, qint64 through)
{
    Transaction t(*dbMain);
    const auto stampRecord = [](const QString& records, const QString& key, const Confirmed& c) {
        dbMain->Execute(u"UPDATE %1 SET last_update=?, update_mode=0 WHERE %2=?"_s.arg(records, key), {c.stamp, c.id});
    };
    const auto published = [&](const QString& adverts, const QString& records, const QString& key, const Confirmed& c) {
        dbMain->Execute(u"UPDATE %1 SET adv_postaction=?, adv_lastpost=? WHERE %2=?"_s.arg(adverts, key),
                        {StoredPost(PostState::Published), c.day.toString(Qt::ISODate), c.id});
        stampRecord(records, key, c);
    };
    for (const Confirmed& c : confirmed) {
        switch (WebTable(c.table)) {
        case WebTable::Images:
            dbMain->Execute(u"UPDATE est_images SET img_postaction=? WHERE img_id=?"_s, {StoredPost(PostState::Published), c.id});
            break;
        case WebTable::Objects:
            published(u"est_advertise"_s, u"estates"_s, u"est_id"_s, c);
            break;
        case WebTable::Promotions:
            dbMain->Execute(u"UPDATE est_promotions SET prom_postaction=? WHERE est_id=?"_s, {StoredPost(PostState::Published), c.id});
            stampRecord(u"estates"_s, u"est_id"_s, c);
            break;
        case WebTable::Requests:
            published(u"req_advertise"_s, u"requests"_s, u"req_id"_s, c);
            break;
        default:
            break;
        }
    }
    if (!logUid.isEmpty())
        dbMain->Execute(u"UPDATE web_posted SET log_stored=? WHERE log_uid=?"_s, {through, logUid});
    t.Commit();
}

void WebPublishStore::RegisterConfirmationLog(const QString& logUid)
{
    dbMain->Execute(u"INSERT INTO web_posted (log_uid, log_stored) VALUES (?, 0)"_s, {logUid});
}

std::optional<qint64> WebPublishStore::ConfirmationLogStored(const QString& logUid)
{
    bool found = false;
    const QVariant stored = dbMain->Scalar(u"SELECT log_stored FROM web_posted WHERE log_uid=?"_s, {logUid}, &found);
    if (!found)
        return std::nullopt;
    return NullToZero(stored);
}
