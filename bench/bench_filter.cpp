// The cost of the list filter on 100,000 estates, with views, types, locations and two field
// criteria ticked: the filter judging every row of an estate list's query (its criteria queries
// included), against its floor, the same rows filtered by a plain loop over sets built once (the
// ticked types and the places under the ticked ones, and the estates each criterion's query finds).
// Budget: twice the floor, CPU medians of 5 alternating runs; both must pass the same rows. A fill
// (the query read into rows) with and without the filter, and judging's share of it, are printed for
// information. Exits 1 when a budget is missed.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "filter/FilterState.h"
#include "support/TestFolder.h"
#include "BenchPlaces.h"
#include "BenchRuns.h"
#include "types/TypeCatalogue.h"

#include <QApplication>
#include <QLocale>
#include <QHash>
#include <QSet>
#include <cstdio>

namespace {

constexpr int Runs = 5;
constexpr double Budget = 2.0;
// What the filter has ticked besides the current estates: two types and two places.
constexpr qint32 TickedTypes[] = {1, 6};
constexpr qint32 TickedPlaces[] = {2, 170};   // the first municipality, and a place further on
// And two field criteria: field 100 of category 1 is yes, field 200 of type 2 is 3.
struct Criterion
{
    qint32 type, field, kind, value;
};
constexpr Criterion Criteria[] = {{1, 100, FieldYesNo, -1}, {2, 200, FieldLong, 3}};

// What an estate list keeps of each row for its model.
struct ListRow
{
    qint32 id = 0;
    QString code, address, location, indate;
    double sm = 0, price = 0;
    qint32 type = 0, scope = 0, isdone = 0;
    bool published = false;
};

const QString Query = QStringLiteral(
    "SELECT estates.est_id, est_code, est_address, est_isdone, est_coworkerid, est_scope, est_type, est_location, "
    "est_sm, est_scopeprice, est_indate, adv_lastpost FROM estates LEFT JOIN est_advertise "
    "ON estates.est_id = est_advertise.est_id ORDER BY est_code");

// The columns the filter judges, from a row of the query.
EstateMatchRow MatchRow(const QVariantList& v)
{
    EstateMatchRow m;
    m.est_id = v[0].toInt();
    m.est_isdone = v[3].toInt();
    m.published = !v[11].toString().isEmpty();
    if (!v[4].isNull())
        m.est_coworkerid = v[4].toInt();
    m.est_scope = v[5].toInt();
    m.est_type = v[6].toInt();
    m.est_location = v[7].toInt();
    if (!v[8].isNull())
        m.est_sm = v[8].toDouble();
    if (!v[9].isNull())
        m.est_scopeprice = v[9].toDouble();
    m.est_indate = v[10].toString();
    return m;
}

std::vector<ListRow> Fill(FilterState* filter)
{
    std::vector<ListRow> rows;
    auto rs = dbMain->OpenRecordset(Query);
    if (filter)
        filter->CountSelected();
    rows.reserve(size_t(rs->RecordCount()));
    for (const QVariantList& v : rs->rows()) {
        if (filter && !filter->MatchEstate(MatchRow(v)))
            continue;
        ListRow r;
        r.id = v[0].toInt();
        r.code = v[1].toString();
        r.address = v[2].toString();
        r.isdone = v[3].toInt();
        r.scope = v[5].toInt();
        r.type = v[6].toInt();
        r.location = LocList().FullPath(v[7].toInt());
        r.sm = v[8].toDouble();
        r.price = v[9].toDouble();
        r.indate = v[10].toString();
        r.published = !v[11].toString().isEmpty();
        rows.push_back(std::move(r));
    }
    return rows;
}

// The floor: the rows that the filter set up in main passes, found by a plain loop: the current
// estates of the ticked types (or of their categories) in the ticked places, each found by the
// criteria of its type and category (stored as the number's text).
int PlainFilter(const Recordset& rs)
{
    QSet<qint32> places;
    for (const qint32 ticked : TickedPlaces)
        for (const qint32 id : LocList().Subtree(ticked))
            places.insert(id);
    const QSet<qint32> types(std::begin(TickedTypes), std::end(TickedTypes));
    QHash<qint32, QSet<qint32>> criteria;
    for (const Criterion& c : Criteria) {
        auto hits = dbMain->OpenRecordset(QStringLiteral("SELECT estate_id FROM type_values WHERE field_id=? AND "
                                                         "field_value=? COLLATE BINARY"),
                                          {c.field, QString::number(c.value)});
        for (const QVariantList& v : hits->rows())
            criteria[c.type].insert(v[0].toInt());
    }
    QHash<qint32, qint32> categories;
    int passed = 0;
    for (const QVariantList& v : rs.rows()) {
        const qint32 id = v[0].toInt(), type = v[6].toInt();
        if (v[3].toInt() != 0)   // the current ones only
            continue;
        auto known = categories.constFind(type);
        if (known == categories.constEnd()) {
            const TypeItemPtr item = TypeList().List(QStringLiteral("ID") + QString::number(type));
            known = categories.insert(type, item ? item->parentID : 0);
        }
        if (!types.contains(type) && !types.contains(*known))
            continue;
        if (criteria.contains(type) && !criteria[type].contains(id))
            continue;
        if (criteria.contains(*known) && !criteria[*known].contains(id))
            continue;
        if (!places.contains(v[7].toInt()))
            continue;
        ++passed;
    }
    return passed;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    TestFolder folder;
    const int n = 100000;
    {
        Transaction tr(*dbMain);
        const QList<int> areas = AddBenchPlaces();
        for (int i = 0; i < n; ++i) {
            const int type = 2 + i % 9;   // types 2-10 and category 5
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, est_code, est_address, est_isdone, "
                                           "est_coworkerid, est_scope, est_type, est_location, est_sm, est_scopeprice, "
                                           "est_indate) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                            {i + 1, NewUID(), QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                             QStringLiteral("Οδός %1").arg(i % 500), i % 3 == 0 ? 1 : 0, i % 7 == 0 ? 1 + i % 5 : 0,
                             1 + i % 2, type, areas.at(i % areas.size()), 40.0 + i % 200, 50000.0 + (i % 400) * 1000.0,
                             QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate)});
            if (i % 4 == 0)
                dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_lastpost) VALUES (?, ?)"),
                                {i + 1, QStringLiteral("01/02/2024")});
            // Each estate stores the fields of its category and type, as its editor writes them: field
            // 100 belongs to category 1 (types 2-4), field 200 to type 2.
            if (type <= 4)
                dbMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) "
                                               "VALUES (100, ?, ?, ?)"),
                                {type, i + 1, i % 2 == 0 ? QStringLiteral("-1") : QStringLiteral("0")});
            if (type == 2)
                dbMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) "
                                               "VALUES (200, ?, ?, ?)"),
                                {type, i + 1, QString::number(1 + i % 5)});
        }
        tr.Commit();
    }
    TypeList().LoadTypes();
    LocList().LoadLocations();
    ScopeList().LoadScopes();

    FilterState filter;
    filter.Initialize(FilterState::EstateFilter);
    filter.setFltView(1, true);
    for (const qint32 type : TickedTypes)
        filter.setFltType(type, true);
    for (const qint32 place : TickedPlaces)
        filter.setFltLocation(place, true);
    for (const Criterion& criterion : Criteria) {
        auto holder = TypeItemPtr::create();
        holder->ID = criterion.type;
        auto c = TypeFieldPtr::create();
        c->ID = criterion.field;
        c->FieldType = criterion.kind;
        c->Value = criterion.value;
        holder->AddField(c);
        filter.SetFieldFilter(holder);
    }

    // The rows are read once: the filter's share of a fill is judging them, criteria queries included
    // (CountSelected makes each load read the stored values again).
    auto rs = dbMain->OpenRecordset(Query);
    int judged = 0, plainly = 0;
    const Medians judging = Alternate(Runs, [&] {
        filter.CountSelected();
        judged = 0;
        for (const QVariantList& v : rs->rows())
            judged += filter.MatchEstate(MatchRow(v)) ? 1 : 0;
    }, [&] { plainly = PlainFilter(*rs); });
    size_t all = 0, shown = 0;
    const Medians fill = Alternate(Runs, [&] { shown = Fill(&filter).size(); }, [&] { all = Fill(nullptr).size(); });

    std::printf("estates: %d, rows without filter: %zu, rows passing: %zu (the plain loop: %d)\n", n, all, shown,
                plainly);
    bool ok = ReportRatio("judging 100,000 rows", judging, Budget, Runs);
    if (judged != plainly) {
        std::printf("  the filter passes %d rows, the plain loop %d: they must agree\n", judged, plainly);
        ok = false;
    }
    std::printf("fill without the filter %.2f ms, through it %.2f ms; judging is %.1f %% of the fill without it\n",
                fill.floor, fill.program, 100.0 * judging.program / fill.floor);
    return ok ? 0 : 1;
}
