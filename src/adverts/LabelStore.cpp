/*
 * Reads one client or partner agent row and shapes it into a label, the two kinds coming from
 * different databases.
 */
#include "adverts/LabelStore.h"
#include "core/Databases.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString text(const QVariant& v)
{
    return NullToEmpty(v).toString();
}

} // namespace

std::optional<LabelRow> LabelStore::Row(qint32 ID, ObjectKind LabelType)
{
    const bool client = LabelType == ObjectKind::Client;
    // Both queries list their columns in the same order, because the field numbers below serve
    // either.
    auto rs = client ? dbMain->OpenRecordset(u"SELECT cl_id, cl_lastname, cl_firstname, cl_occup, cl_address, cl_city, "
                                              "cl_zip, cl_phone1, cl_mobile FROM clients WHERE cl_id=?"_s, {ID})
                     : dbUser->OpenRecordset(u"SELECT co_id, co_lname, co_fname, co_occup, co_address, co_city, "
                                              "co_zip, co_phone1, co_mobile FROM coworkers WHERE co_id=?"_s, {ID});
    if (rs->isEOF())
        return std::nullopt;
    LabelRow row;
    // The prefix keeps client 12 ("CL12") apart from partner agent 12 ("CO12").
    row.key = (client ? u"CL"_s : u"CO"_s) + QString::number(ID);
    row.name = (text(rs->Fields(1)) + u" "_s + text(rs->Fields(2))).trimmed();
    row.occupation = text(rs->Fields(3));
    // Passed raw, not through text(), since LabelAddress tells Null from empty.
    row.address = LabelAddress(rs->Fields(4), rs->Fields(6), rs->Fields(5));
    row.phone = text(rs->Fields(7));
    row.mobile = text(rs->Fields(8));
    return row;
}
