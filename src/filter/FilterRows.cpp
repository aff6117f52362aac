/*
 * Turns the current recordset row into the plain values that FilterState matches. The helpers
 * settle how missing data reads: ids and states become 0, while areas and prices stay empty so
 * that their rules are skipped. Read does not move the recordset.
 */
#include "filter/FilterRows.h"
#include "platform/engines/Database.h"

using namespace Qt::StringLiterals;

namespace {

qint32 whole(const Recordset& rs, const QString& column)
{
    return qint32(NullToZero(rs.Fields(column)));
}

// Null, blank and unreadable values all give nullopt. A 0 instead would make a lower area bound of
// 50 reject an estate whose area is simply not known.
std::optional<double> number(const Recordset& rs, const QString& column)
{
    const QVariant v = rs.Fields(column);
    if (IsNull(v) || v.toString().trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool holdsValue(const Recordset& rs, const QString& column)
{
    return !NullToEmpty(rs.Fields(column)).toString().isEmpty();
}

} // namespace

EstateMatchRow EstateMatchRow::Read(const Recordset& rs)
{
    EstateMatchRow row;
    row.est_id = whole(rs, u"est_id"_s);
    row.est_isdone = whole(rs, u"est_isdone"_s);
    row.published = holdsValue(rs, u"adv_lastpost"_s);
    // Null and 0 must stay apart: view 5 rejects a stored 0 but lets an empty value pass.
    const QVariant coworker = rs.Fields(u"est_coworkerid"_s);
    if (!IsNull(coworker))
        row.est_coworkerid = qint32(NullToZero(coworker));
    row.est_scope = whole(rs, u"est_scope"_s);
    row.est_type = whole(rs, u"est_type"_s);
    row.est_location = whole(rs, u"est_location"_s);
    row.est_sm = number(rs, u"est_sm"_s);
    row.est_scopeprice = number(rs, u"est_scopeprice"_s);
    row.est_indate = NullToEmpty(rs.Fields(u"est_indate"_s)).toString();
    return row;
}

RequestMatchRow RequestMatchRow::Read(const Recordset& rs)
{
    RequestMatchRow row;
    row.req_done = whole(rs, u"req_done"_s);
    row.published = holdsValue(rs, u"adv_lastpost"_s);
    row.req_scope = whole(rs, u"req_scope"_s);
    for (int i = 0; i < 3; ++i) {
        // Slots count from 0 and columns from 1, so slot 0 reads req_type1 and req_location1.
        row.req_type[i] = whole(rs, u"req_type"_s + QString::number(i + 1));
        row.req_location[i] = whole(rs, u"req_location"_s + QString::number(i + 1));
    }
    row.req_fromsm = number(rs, u"req_fromsm"_s);
    row.req_tosm = number(rs, u"req_tosm"_s);
    row.req_price = number(rs, u"req_price"_s);
    row.req_indate = NullToEmpty(rs.Fields(u"req_indate"_s)).toString();
    return row;
}
