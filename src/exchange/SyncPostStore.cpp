/*
 * Reads, for the send window, the pending deletions, single records, related ids and the records
 * of a day. Nothing here writes. Coworkers and the pending deletions are read from the user
 * database, the other kinds from the main one. Related and ChangedOn return bare ids, which Find
 * turns into the texts and uids of a listed line.
 */
#include "exchange/SyncPostStore.h"

#include "core/Databases.h"
#include "exchange/SyncEngine.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace {

QString text(const QVariant& v)
{
    return NullToEmpty(v).toString();
}

} // namespace

QList<SyncPostStore::PendingDeletion> SyncPostStore::PendingDeletions()
{
    QList<PendingDeletion> rows;
    for (auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_removed"_s); !rs->isEOF(); rs->MoveNext())
        rows.append({ObjectKind(rs->Fields(u"item_type"_s).toInt()), text(rs->Fields(u"item_uid"_s)),
                     rs->Fields(u"item_id"_s), text(rs->Fields(u"item_desc"_s))});
    return rows;
}

// The kind picks a query, and the query's shape says which columns go into which fields; fields a
// shape does not name keep their defaults.
std::optional<SyncPostStore::Listed> SyncPostStore::Find(ObjectKind kind, qint32 id)
{
    // How a kind's row reads after its uid.
    enum class Shape { Person, Coded, Named, HistoryEntry };
    // Column order matters, since the fields are read by position. LEFT JOIN keeps an estate,
    // request, type or location that has no parent record, with an empty parentUid; the INNER JOIN
    // of history entries and pictures finds nothing when their estate is missing.
    static const struct { ObjectKind kind; bool user; Shape shape; const char* sql; } queries[] = {
        {ObjectKind::Client, false, Shape::Person, "SELECT cl_uid, cl_lastname, cl_firstname FROM clients WHERE cl_id=?"},
        {ObjectKind::Estate, false, Shape::Coded,
         "SELECT estates.est_uid, estates.est_code, estates.est_scope, estates.est_type, clients.cl_uid "
         "FROM estates LEFT JOIN clients ON clients.cl_id = estates.est_ownerid WHERE estates.est_id=?"},
        {ObjectKind::Request, false, Shape::Coded,
         "SELECT requests.req_uid, requests.req_code, requests.req_scope, requests.req_type1, clients.cl_uid "
         "FROM requests LEFT JOIN clients ON clients.cl_id = requests.client_id WHERE requests.req_id=?"},
        {ObjectKind::Coworker, true, Shape::Person, "SELECT co_uid, co_lname, co_fname FROM coworkers WHERE co_id=?"},
        {ObjectKind::Type, false, Shape::Named,
         "SELECT types.type_uid, types.type_name, type_parent.type_uid FROM types "
         "LEFT JOIN types AS type_parent ON types.type_parentid = type_parent.type_id WHERE types.type_id=?"},
        {ObjectKind::Location, false, Shape::Named,
         "SELECT locations.loc_uid, locations.loc_name, locparent.loc_uid FROM locations "
         "LEFT JOIN locations AS locparent ON locations.loc_parent = locparent.loc_id WHERE locations.loc_id=?"},
        {ObjectKind::History, false, Shape::HistoryEntry,
         "SELECT est_history.hist_uid, estates.est_uid, estates.est_code, est_history.hist_date, est_history.hist_time "
         "FROM est_history INNER JOIN estates ON est_history.est_id = estates.est_id WHERE est_history.hist_id=?"},
        {ObjectKind::Image, false, Shape::Named,
         "SELECT est_images.img_uid, est_images.img_descr, estates.est_uid FROM est_images "
         "INNER JOIN estates ON est_images.est_id = estates.est_id WHERE est_images.img_id=?"},
    };
    for (const auto& q : queries) {
        if (q.kind != kind)
            continue;
        const auto rs = (q.user ? *dbUser : *dbMain).OpenRecordset(QString::fromUtf8(q.sql), {id});
        if (rs->isEOF())
            return std::nullopt;
        Listed found;
        found.uid = text(rs->Fields(0));
        switch (q.shape) {
        case Shape::Person: found.name = PersonName(rs->Fields(1), rs->Fields(2)); break;
        case Shape::Coded:
            found.code = text(rs->Fields(1));
            found.scope = rs->Fields(2).toInt();
            found.type = rs->Fields(3).toInt();
            found.parentUid = text(rs->Fields(4));
            break;
        case Shape::Named:
            // For a type or location this is the stored text as it is; the window picks the GR
            // element out of it.
            found.name = text(rs->Fields(1));
            found.parentUid = text(rs->Fields(2));
            break;
        case Shape::HistoryEntry:
            found.parentUid = text(rs->Fields(1));
            found.code = text(rs->Fields(2));
            found.day = text(rs->Fields(3));
            found.time = text(rs->Fields(4));
            break;
        }
        return found;
    }
    // No query has this kind, which the caller sees just as a missing record.
    return std::nullopt;
}

// Every query runs on the main database, even for EstateAgents, whose ids belong to coworkers in
// the user database. No such record gives an empty list, and an empty column gives 0.
QList<qint32> SyncPostStore::Related(Relation relation, qint32 id)
{
    QString sql;
    bool allColumns = false;
    switch (relation) {
    case Relation::EstateOwner: sql = u"SELECT est_ownerid FROM estates WHERE est_id=?"_s; break;
    case Relation::EstateClient: sql = u"SELECT est_clientid FROM estates WHERE est_id=?"_s; break;
    case Relation::EstateAgents:
        // The partner agent, both lawyers and the notary.
        sql = u"SELECT est_coworkerid, est_ownerlowyer, est_clientlowyer, est_notary FROM estates WHERE est_id=?"_s;
        // These four ids sit in one row, so the loop reads across its columns: 12, empty, empty,
        // 31 gives 12, 0, 0, 31.
        allColumns = true;
        break;
    case Relation::EstateImages: sql = u"SELECT img_id FROM est_images WHERE est_id=?"_s; break;
    case Relation::EstateHistory: sql = u"SELECT hist_id FROM est_history WHERE est_id=?"_s; break;
    case Relation::RequestClient: sql = u"SELECT client_id FROM requests WHERE req_id=?"_s; break;
    }
    QList<qint32> ids;
    for (auto rs = dbMain->OpenRecordset(sql, {id}); !rs->isEOF(); rs->MoveNext())
        for (int c = 0; c < (allColumns ? rs->FieldCount() : 1); ++c)
            ids << rs->Fields(c).toInt();
    return ids;
}

// A kind without a query here, such as Image, gives an empty list.
QList<qint32> SyncPostStore::ChangedOn(ObjectKind kind, const QDate& day, bool unsentOnly)
{
    static const struct { ObjectKind kind; bool user; const char* sql; } queries[] = {
        {ObjectKind::Client, false, "SELECT cl_id FROM clients WHERE "},
        {ObjectKind::Estate, false, "SELECT est_id FROM estates WHERE "},
        {ObjectKind::Request, false, "SELECT req_id FROM requests WHERE "},
        {ObjectKind::History, false, "SELECT hist_id FROM est_history WHERE "},
        {ObjectKind::Coworker, true, "SELECT co_id FROM coworkers WHERE "},
        {ObjectKind::Type, false, "SELECT type_id FROM types WHERE "},
        {ObjectKind::Location, false, "SELECT loc_id FROM locations WHERE "},
    };
    // The stamps of every minute of the day: yymmddHHmm, the hour part never reaching 25.
    const qint64 stamp = day.toString(u"yyMMdd"_s).toLongLong();
    // Without unsentOnly the modes 0 and 1 both count; a mode of 2 or more is left out either way.
    const QString condition = u"(last_update>=? AND last_update<?)"_s
                              + (unsentOnly ? u" AND update_mode=0"_s : u" AND update_mode<2"_s);
    QList<qint32> ids;
    for (const auto& q : queries) {
        if (q.kind != kind)
            continue;
        for (auto rs = (q.user ? *dbUser : *dbMain).OpenRecordset(QLatin1String(q.sql) + condition,
                                                                  {stamp * 10000, stamp * 10000 + 2500});
             !rs->isEOF(); rs->MoveNext())
            ids << rs->Fields(0).toInt();
    }
    return ids;
}
