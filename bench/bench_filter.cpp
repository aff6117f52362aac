// The cost of the list filter on 100,000 estates: an estate list's fill (its query read into rows)
// with and without the filter judging each row, with views, types, locations and two field
// criteria ticked. Budget: the filter adds at most 10 % to the fill.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "filter/FilterState.h"
#include "support/TestFolder.h"
#include "BenchPlaces.h"
#include "BenchTiming.h"
#include "types/TypeCatalogue.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <sqlite3.h>

namespace {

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
    filter.setFltType(1, true);
    filter.setFltType(6, true);
    filter.setFltLocation(2, true);    // the first municipality
    filter.setFltLocation(170, true);  // and a place further on
    auto criterion = [](qint32 typeID, qint32 fieldID, qint32 kind, const QVariant& value) {
        auto holder = TypeItemPtr::create();
        holder->ID = typeID;
        auto c = TypeFieldPtr::create();
        c->ID = fieldID;
        c->FieldType = kind;
        c->Value = value;
        holder->AddField(c);
        return holder;
    };
    filter.SetFieldFilter(criterion(1, 100, FieldYesNo, -1));
    filter.SetFieldFilter(criterion(2, 200, FieldLong, 3));

    const double raw = Millis([] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(dbMain->handle(), Query.toUtf8().constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 12; ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
    }, 3);
    size_t all = 0, shown = 0;
    Fill(nullptr);
    const double plain = Millis([&] { all = Fill(nullptr).size(); }, 3);
    const double matched = Millis([&] { shown = Fill(&filter).size(); }, 3);
    // The filter's own share: reading the judged columns of every row of the fill's query, and the
    // rules, criteria queries included (CountSelected makes each load read the stored values again).
    auto rs = dbMain->OpenRecordset(Query);
    double criteria = 0;
    const double judging = Millis([&] {
        filter.CountSelected();
        criteria += Millis([&] {
            filter.MatchTypeFields(0, 1);
            filter.MatchTypeFields(0, 2);
        });
        for (const QVariantList& v : rs->rows())
            filter.MatchEstate(MatchRow(v));
    }, 3);
    criteria /= 3;

    std::printf("estates: %d, rows without filter: %zu, rows passing: %zu\n", n, all, shown);
    std::printf("%-36s %9.2f ms\n", "fill, no filter", plain);
    std::printf("%-36s %9.2f ms\n", "fill through the filter", matched);
    std::printf("%-36s %9.2f ms   %.1f %% of the fill   budget 10 %%   %s\n", "judging 100,000 rows", judging,
                100.0 * judging / plain, judging <= plain * 0.10 ? "ok" : "OVER");
    std::printf("%-36s %9.2f ms\n", "  of which the two criteria queries", criteria);
    std::printf("raw query over the same rows: %.2f ms; fill / raw = %.1f\n", raw, plain / raw);
    return 0;
}
