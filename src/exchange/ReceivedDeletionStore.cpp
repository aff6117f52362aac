#include "exchange/ReceivedDeletionStore.h"

#include "core/Databases.h"
#include "core/ElementStrings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct Lookup
{
    ObjectKind kind;
    bool user;
    const char* query;
};

const Lookup Lookups[] = {
    {ObjectKind::Client, false, "SELECT cl_id FROM clients WHERE cl_uid=?"},
    {ObjectKind::Estate, false, "SELECT est_id FROM estates WHERE est_uid=?"},
    {ObjectKind::Request, false, "SELECT req_id FROM requests WHERE req_uid=?"},
    {ObjectKind::History, false, "SELECT hist_id FROM est_history WHERE hist_uid=?"},
    {ObjectKind::Coworker, true, "SELECT co_id FROM coworkers WHERE co_uid=?"},
    {ObjectKind::Image, false, "SELECT img_id FROM est_images WHERE img_uid=?"},
    {ObjectKind::Type, false, "SELECT type_id FROM types WHERE type_uid=?"},
    {ObjectKind::Location, false, "SELECT loc_id FROM locations WHERE loc_uid=?"},
};

} // namespace

QList<ReceivedDeletionStore::Deletion> ReceivedDeletionStore::HeldHere()
{
    QList<Deletion> held;
    for (auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_get WHERE obj_action=?"_s, {qint32(ChangeAction::Deleted)}); !rs->isEOF(); rs->MoveNext()) {
        const QString uid = rs->Fields(u"obj_uid"_s).toString();
        const auto kind = ObjectKind(rs->Fields(u"obj_type"_s).toInt());
        for (const Lookup& k : Lookups) {
            if (k.kind != kind)
                continue;
            bool found = false;
            const QVariant id = (k.user ? *dbUser : *dbMain).Scalar(QLatin1String(k.query), {uid}, &found);
            if (found)
                held.append({kind, uid, id, GetXMLValue(rs->Fields(u"obj_data"_s), u"desc"_s, ValueKind::Text).toString()});
            break;
        }
    }
    return held;
}

void ReceivedDeletionStore::DiscardAll()
{
    dbUser->Execute(u"DELETE FROM sync_get WHERE obj_action=?"_s, {qint32(ChangeAction::Deleted)});
}
