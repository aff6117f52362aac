// The request list window on 100,000 and then 200,000 requests of 50,000 clients, each load against
// its floor (the list's own query, every row stepped and every column read as stored), medians of
// alternating runs within 1.5 times of it (the first opening within 1.3 times): the first opening of
// a session (the program started on the office, the splash clicked away, F7 chosen and the list
// painted, by the program's CPU from its start) against the list's query in the sqlite3 shell (its
// CPU from its start to its end); the window opened again and painted; the list reloaded whole and
// through a filter. Also the memory a fill keeps and a reload's peak, the refresh of one row after
// its change notice under 10 ms, and Find under 20 ms. Exits 1 when a budget is missed.
// `first [REQUESTS [RUNS]]` measures the first opening alone.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "filter/FilterPanel.h"
#include "requests/RequestList.h"
#include "requests/RequestListWindow.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"
#include "BenchListWindow.h"
#include "BenchPlaces.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>

namespace {

constexpr int Runs = 5;
// A fresh process is noisier than a reload: its medians take more runs.
constexpr int FreshRuns = 15;
// The opening the user waits for at the start of the day: within 1.3 times its query.
constexpr double FirstOpeningBudget = 1.3;
// The main window's "Κατάλογος ζητήσεων" (F7).
const QString Item = QStringLiteral("mnReqList");

// Requests from..from+count-1 (ids from + 1 on), in the places and of the clients given.
void AddRequests(int from, int count, const QList<int>& areas, int clients)
{
    Transaction tr(*dbMain);
    for (int i = from; i < from + count; ++i)
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_uid, user_id, client_id, req_code, req_scope, "
                                       "req_fromsm, req_tosm, req_price, req_indate, req_done, req_location1, "
                                       "req_location2, req_location3, req_type1, req_type2, req_type3) "
                                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {i + 1, NewUID(), 1, 1 + i % clients, QStringLiteral("Z%1").arg(i + 1), 1 + i % 2,
                         40.0 + i % 100, 100.0 + i % 200, 60000.0 + (i % 500) * 1000.0,
                         QDate(2000, 1, 1).addDays(i % 9000).toString(QStringLiteral("dd/MM/yyyy")),
                         i % 4 == 0 ? 1 : 0, areas.at(i % areas.size()), areas.at((i + 7) % areas.size()), 0,
                         2 + i % 9, i % 3 == 0 ? 2 + (i + 4) % 9 : 0, 0});
    tr.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const FirstOpeningOnly first = ReadFirstOpeningOnly(app.arguments(), 100000, FreshRuns);
    const int requests = first ? first.rows : 100000, clients = requests / 2;
    const auto fill = [&](const QList<int>& areas) { AddRequests(0, requests, areas, clients); };
    return RunListBench(app.arguments(), clients, fill, [&](BenchMain& main, const QString& folder, const QList<int>& areas) {
        if (first) {
            std::printf("requests: %d, clients: %d\n", requests, clients);
            return FirstOpeningAlone(main, folder, Item, &RequestListWindow::ViewRequests, first,
                                     QStringLiteral("%L1 requests").arg(requests), FirstOpeningBudget)
                ? 0
                : 1;
        }
        // The window on all its rows, and narrowed to one disposition and place under a price.
        const auto measure = [&](const char* title) {
            return MeasureListWindow(main, folder, Item, &RequestListWindow::ViewRequests, Runs, FreshRuns, title,
                                     NarrowToOnePlace, FirstOpeningBudget);
        };
        std::printf("requests: %d, clients: %d\n", requests, clients);
        bool ok = measure("100,000 requests");

        main.Choose(Item);
        RequestList& list = *RequestListWindow::ViewRequests(0)->list();
        list.Load(0);
        // The first find after a load puts the searched texts in upper case.
        const double firstFind = Millis([&] { list.Find(QStringLiteral("Z99999")); });
        const qint32 some = list.ItemID(list.ListCount() / 2);
        dbMain->Execute(QStringLiteral("UPDATE requests SET req_price=1000 WHERE req_id=?"), {some});
        const double one = Millis([&] { DBEvents.RaiseRequestEvent(some, ChangeAction::Changed); }, 50);
        // The last rows, where a find looks longest.
        const QStringList codes{QStringLiteral("Z99999"), QStringLiteral("Z99998"), QStringLiteral("Z99997"),
                                QStringLiteral("Z99996"), QStringLiteral("Z99995")};
        const double find = MedianFind(codes, [&](const QString& code) { list.Find(code); }, 4);
        ok &= Report("one-row refresh", one, 10);
        ok &= Report("first find after a load (code)", firstFind, 20);
        ok &= Report("find by code (last rows)", find, 20);
        main.CloseAll();

        AddRequests(requests, requests, areas, clients);
        ok &= measure("200,000 requests");
        return ok ? 0 : 1;
    });
}
