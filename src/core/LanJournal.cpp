/*
 * Adds a row to the main database's lan_sync table for a changed record, provided the settings
 * make this station a LAN client. LogLanChange looks up the kind in a fixed table, reads the
 * record's uid from the database that holds it, and stores both with the next order number. The
 * record must still exist at the call: without a uid nothing is written, so log a deletion before
 * deleting.
 */
#include "core/LanJournal.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"

namespace {

// Replay rank of each kind (parents before the records that refer to them) and where its uid is.
// The advertisements carry the id and uid of their request or estate.
struct LanPriority
{
    ObjectKind kind;
    int priority;
    // Chooses dbUser over dbMain for the uid; the journal row goes to dbMain either way.
    bool userDatabase;
    const char* table;
    const char* uidColumn;
    const char* idColumn;
};

const LanPriority priorities[] = {
    {ObjectKind::Scope, 1, false, "scopes", "scope_uid", "scope_id"},
    {ObjectKind::Location, 2, false, "locations", "loc_uid", "loc_id"},
    {ObjectKind::Type, 6, false, "types", "type_uid", "type_id"},
    {ObjectKind::TypeField, 7, false, "type_fields", "field_uid", "field_id"},
    {ObjectKind::Client, 8, false, "clients", "cl_uid", "cl_id"},
    {ObjectKind::Coworker, 9, true, "coworkers", "co_uid", "co_id"},
    {ObjectKind::Request, 10, false, "requests", "req_uid", "req_id"},
    {ObjectKind::RequestAdvert, 11, false, "requests", "req_uid", "req_id"},
    {ObjectKind::Estate, 12, false, "estates", "est_uid", "est_id"},
    {ObjectKind::EstateAdvert, 13, false, "estates", "est_uid", "est_id"},
    {ObjectKind::History, 14, false, "est_history", "hist_uid", "hist_id"},
    {ObjectKind::Image, 15, false, "est_images", "img_uid", "img_id"},
};

} // namespace

bool IsLanClient()
{
    return settings().LanSync == 1 && !settings().LanDBFolder.trimmed().isEmpty() && !settings().LanOnline;
}

void LogLanChange(qint32 ObjID, ObjectKind ObjType, ChangeAction Action)
{
    if (!IsLanClient())
        return;
    const LanPriority* entry = nullptr;
    for (const auto& p : priorities)
        if (p.kind == ObjType)
            entry = &p;
    // Kinds without an entry are not journalled, and the caller is not told.
    if (!entry)
        return;
    // Named with its file: the two files share one connection, where a bare name finds the main file's table first.
    Database& source = entry->userDatabase ? *dbUser : *dbMain;
    const QString uid = GetFirstValue(source,
                                      QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                          .arg(QLatin1String(entry->uidColumn), source.Qualified(QLatin1String(entry->table)),
                                               QLatin1String(entry->idColumn)),
                                      {ObjID})
                            .toString();
    if (uid.isEmpty())
        return;

    Database& db = *dbMain;
    qint64 order = 0;
    try {
        // An empty table gives no maximum, so the first row gets order 1; after 41 comes 42.
        order = NullToZero(db.Scalar(QStringLiteral("SELECT MAX(obj_order) FROM lan_sync")));
    } catch (const std::exception&) {
        order = 0;
    }
    ++order;

    // A deletion replaces the record's earlier rows of this kind. Any other action is dropped when
    // a row exists, so two edits in turn leave one row with the first one's action, date and
    // order. An advertisement shares its request's id but counts apart by kind.
    if (Action == ChangeAction::Deleted) {
        db.Execute(QStringLiteral("DELETE FROM lan_sync WHERE obj_id=? AND obj_type=?"), {ObjID, qint32(ObjType)});
    } else if (NullToZero(db.Scalar(QStringLiteral("SELECT COUNT(obj_uid) FROM lan_sync WHERE obj_id=? AND obj_type=?"),
                                    {ObjID, qint32(ObjType)}))
               != 0) {
        return;
    }
    db.Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, "
                              "obj_order) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {ObjID, uid, qint32(ObjType), entry->priority, qint32(Action), GetTimeStamp(), order});
}
