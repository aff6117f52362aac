// The request list and the two finder windows on realistic volumes: the request list window over
// 100,000 requests (medians of alternating runs of the fill and its floor, within 1.5 times; the
// memory a fill keeps; Find under 20 ms), the requests that suit one estate over 100,000 requests,
// and the estates that suit one request over 100,000 estates. The floor of the list is its own
// query stepped over all its rows on the program's connection, every column read as stored; a
// finder window, opened on its record and closed, is within twice of its floor, a plain window with
// one tree view shown while the finder's own query (its preset scope included) is stepped. CPU
// medians of 5 alternating runs. Exits 1 when a budget is missed.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "estates/EstateList.h"
#include "requests/FindEstatesWindow.h"
#include "requests/FindRequestsWindow.h"
#include "requests/RequestList.h"
#include "requests/RequestListWindow.h"
#include "filter/FilterPanel.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"
#include "BenchFloor.h"
#include "BenchPlaces.h"
#include "BenchTiming.h"
#include "BenchRuns.h"

#include <QApplication>
#include <QLocale>
#include <QTreeView>
#include <cstdio>

namespace {

// A finder window opened on one record and closed, against its floor: a plain window with one tree
// view shown while the window's own query is stepped over all its rows. shown: the rows it lists.
template <class Window, class View>
Medians OpenFinder(int runs, const View& view, int& shown)
{
    QVariantList params;
    QString sql;
    {
        Window w;
        view(w);
        sql = w.list()->GetListSQL(0, params);
        shown = w.list()->ListCount();
    }
    return Alternate(runs, [&] {
        Window w;
        view(w);
    }, [&] {
        QWidget plain;
        QTreeView tree(&plain);
        plain.show();
        StepQuery(sql, params);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    TestFolder folder;
    // An empty match says so in a message box; nobody is there to answer it.
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    const int records = 100000, clients = 50000;
    QList<int> areas;
    {
        Transaction tr(*dbMain);
        areas = AddBenchPlaces();
        AddBenchClients(clients);
        for (int i = 0; i < records; ++i) {
            const QString indate = QDate(2000, 1, 1).addDays(i % 9000).toString(QStringLiteral("dd/MM/yyyy"));
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, user_id, est_code, est_type, est_scope, "
                                           "est_ownerid, est_sm, est_address, est_location, est_scopeprice, est_indate, "
                                           "est_isdone) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                            {i + 1, NewUID(), 1, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), 2 + i % 9,
                             1 + i % 2, 1 + i % clients, 40.0 + i % 200, QStringLiteral("Οδός %1").arg(i),
                             areas.at(i % areas.size()), 50000.0 + (i % 400) * 1000.0, indate, i % 5 == 1 ? 1 : 0});
            dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_uid, user_id, client_id, req_code, "
                                           "req_scope, req_fromsm, req_tosm, req_price, req_indate, req_done, "
                                           "req_location1, req_location2, req_location3, req_type1, req_type2, "
                                           "req_type3) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                            {i + 1, NewUID(), 1, 1 + i % clients, QStringLiteral("Z%1").arg(i + 1), 1 + i % 2,
                             40.0 + i % 100, 100.0 + i % 200, 60000.0 + (i % 500) * 1000.0, indate, i % 4 == 0 ? 1 : 0,
                             areas.at(i % areas.size()), areas.at((i + 7) % areas.size()), 0, 2 + i % 9,
                             i % 3 == 0 ? 2 + (i + 4) % 9 : 0, 0});
        }
        tr.Commit();
    }
    TypeList().LoadTypes();
    LocList().LoadLocations();
    ScopeList().LoadScopes();
    CurrentUser.LoginDefault();
    // One record of each kind that many of the other kind suit: a wide area range and a high price.
    dbMain->Execute(QStringLiteral("UPDATE requests SET req_fromsm=0, req_tosm=0, req_price=0, req_type1=2, "
                                   "req_location1=? WHERE req_id=1"),
                    {areas.first()});

    constexpr int Runs = 5;
    auto* listWindow = new RequestListWindow;
    RequestList& list = *listWindow->list();
    listWindow->filter()->Clear();
    QVariantList listParams;
    const QString listSql = list.GetListSQL(0, listParams);
    const Medians listFilled = Alternate(Runs, [&] { list.Load(0); }, [&] { StepQueryPlain(listSql, listParams); });
    const int listShown = list.ListCount();
    const double listShell = ShellMillis(dbMain->Path(), listSql, listParams);
    const FillMemory listMemory = MeasureFill([&] { list.model()->clear(); }, [&] { list.Load(0); },
                                              [&] { return list.ListCount(); });
    // The last rows, where a find looks longest.
    const QStringList codes{QStringLiteral("Z99999"), QStringLiteral("Z99998"), QStringLiteral("Z99997"),
                            QStringLiteral("Z99996"), QStringLiteral("Z99995")};
    const double find = MedianFind(codes, [&](const QString& code) { list.Find(code); });
    delete listWindow;

    int requestsShown = 0, estatesShown = 0;
    const Medians requestsWindow =
        OpenFinder<FindRequestsWindow>(Runs, [&](FindRequestsWindow& w) { w.ViewByEstate(records / 2); }, requestsShown);
    const Medians estatesWindow =
        OpenFinder<FindEstatesWindow>(Runs, [&](FindEstatesWindow& w) { w.ViewByRequest(1); }, estatesShown);

    std::printf("records: %d estates, %d requests, %d clients\n", records, records, clients);
    std::printf("rows shown: %d requests for one estate, %d estates for one request\n", requestsShown, estatesShown);
    std::printf("request list window: %d rows\n", listShown);
    bool ok = ReportRatio("request list filled, no filter", listFilled, 1.5, Runs, listShell);
    ReportMemory("request list", listMemory);
    ok &= Report("request list, find by code (last rows)", find, 20);
    ok &= ReportRatio("requests that suit an estate", requestsWindow, 2, Runs);
    ok &= ReportRatio("estates that suit a request", estatesWindow, 2, Runs);
    return ok ? 0 : 1;
}
