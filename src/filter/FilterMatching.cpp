// The rules by which the filter passes or rejects one estate or request row. Each rule rejects or
// lets the row on to the next; a rule group whose counter is 0 costs nothing.
#include "filter/FilterState.h"
#include "filter/PricePair.h"
#include "core/Databases.h"
#include "platform/basics/Dates.h"
#include "types/TypeCatalogue.h"

using namespace Qt::StringLiterals;

bool FilterState::dateInRange(const QString& text) const
{
    if (!DateFrom.isValid() && !DateTo.isValid())
        return true;
    // Whole dates: an entry of 1999 comes before one of 2003. No date is never rejected.
    const QDate entered = ParseUserDate(text.left(10));
    if (!entered.isValid())
        return true;
    if (DateFrom.isValid() && entered < DateFrom)
        return false;
    return !(DateTo.isValid() && entered > DateTo);
}

bool FilterState::MatchEstate(const EstateMatchRow& row) const
{
    if (SelectedViews > 0) {
        if ((fltView(1) || fltView(2) || fltView(3)) && !fltView(row.est_isdone + 1))
            return false;
        if (fltView(4) && !row.published)
            return false;
        if (fltView(5) && row.est_coworkerid == 0)
            return false;
    }
    if (SelectedScopes > 0 && !fltScope(row.est_scope))
        return false;
    if (SelectedTypes > 0) {
        if (!fltType(row.est_type))
            return false;
        if (!m_fieldFilters.isEmpty()) {
            if (!MatchTypeFields(row.est_id, row.est_type))
                return false;
            auto known = m_categories.constFind(row.est_type);
            if (known == m_categories.constEnd()) {
                const TypeItemPtr type = TypeList().List(u"ID"_s + QString::number(row.est_type));
                known = m_categories.insert(row.est_type, type ? type->parentID : 0);
            }
            const qint32 category = *known;
            if (category > 0 && !MatchTypeFields(row.est_id, category))
                return false;
        }
    }
    if (SelectedLocs > 0 && !fltLocation(row.est_location))
        return false;
    if (SelectedCoworks > 0 && !fltCoworker(row.est_coworkerid.value_or(0)))
        return false;
    // Areas are single-precision numbers: compared as such, 50.1 stays equal to a bound of 50.1.
    if (row.est_sm) {
        if (SMFrom > 0 && float(*row.est_sm) < SMFrom)
            return false;
        if (SMTo > 0 && float(*row.est_sm) > SMTo)
            return false;
    }
    if (Price > 0 && row.est_scopeprice && PricePair::ToCurrency(*row.est_scopeprice) > PricePair::ToCurrency(Price))
        return false;
    return dateInRange(row.est_indate);
}

bool FilterState::MatchEstate(const Recordset& rs) const
{
    return MatchEstate(EstateMatchRow::Read(rs));
}

bool FilterState::MatchRequest(const RequestMatchRow& row) const
{
    if (SelectedViews > 0) {
        if ((fltView(1) || fltView(2)) && !fltView(row.req_done + 1))
            return false;
        if (fltView(4) && !row.published)
            return false;
    }
    if (SelectedScopes > 0 && !fltScope(row.req_scope))
        return false;
    if (SelectedTypes > 0 && !fltType(row.req_type[0]) && !fltType(row.req_type[1]) && !fltType(row.req_type[2]))
        return false;
    if (SelectedLocs > 0 && !fltLocation(row.req_location[0]) && !fltLocation(row.req_location[1])
        && !fltLocation(row.req_location[2]))
        return false;
    // The one area value of the request panel lies within the request's range; a bound of 0 or
    // none is open.
    if (SMFrom > 0) {
        if (row.req_fromsm && *row.req_fromsm > 0 && SMFrom < float(*row.req_fromsm))
            return false;
        if (row.req_tosm && *row.req_tosm > 0 && SMFrom > float(*row.req_tosm))
            return false;
    }
    if (row.req_price) {
        const qint64 price = PricePair::ToCurrency(*row.req_price);
        if (Price > 0 && price > PricePair::ToCurrency(Price))
            return false;
        if (PriceFrom > 0 && price > 0 && price < PricePair::ToCurrency(PriceFrom))
            return false;
    }
    return dateInRange(row.req_indate);
}

bool FilterState::MatchRequest(const Recordset& rs) const
{
    return MatchRequest(RequestMatchRow::Read(rs));
}

bool FilterState::MatchTypeFields(qint32 estateID, qint32 typeID) const
{
    if (!HasFieldFilter(typeID))
        return true;
    return criteriaHits(typeID).contains(estateID);
}

const QSet<qint32>& FilterState::criteriaHits(qint32 typeID) const
{
    if (const auto it = m_hits.constFind(typeID); it != m_hits.constEnd())
        return *it;
    // One query per criterion instead of one per row and criterion: the criterion is a pattern of
    // the stored text, whatever type the value was stored under, bound as a value.
    const TypeItemPtr holder = FieldFilter(typeID);
    QSet<qint32> hits;
    for (int p = 1; p <= holder->FieldCount(); ++p) {
        const TypeFieldPtr criterion = holder->Fields(p);
        const QString pattern = StoredFieldText(criterion->FieldType, criterion->Value);
        // A pattern without wildcards and without letters (a number, a yes or no) matches its own
        // text only: the plain comparison finds the same rows without the pattern function per row.
        const bool plain = std::none_of(pattern.cbegin(), pattern.cend(), [](QChar c) {
            return c.isLetter() || c == u'*' || c == u'?' || c == u'#' || c == u'[';
        });
        QSet<qint32> found;
        auto rs = dbMain->OpenRecordset(
            plain ? u"SELECT estate_id FROM type_values WHERE field_id=? AND field_value=? COLLATE BINARY"_s
                  : u"SELECT estate_id FROM type_values WHERE field_id=? AND jetlike(field_value, ?)"_s,
            {criterion->ID, pattern});
        for (; !rs->isEOF(); rs->MoveNext())
            found.insert(qint32(NullToZero(rs->Fields(0))));
        if (p == 1)
            hits = std::move(found);
        else
            hits.intersect(found);
        if (hits.isEmpty())
            break;
    }
    return *m_hits.insert(typeID, hits);
}
