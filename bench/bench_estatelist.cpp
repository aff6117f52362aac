// The estate list window on 100,000 and then 200,000 estates, 50,000 clients and about 200,000
// pictures per 100,000 estates, each load against its floor (the list's own query, every row stepped
// and every column read as stored), medians of alternating runs within 1.5 times of it (the first
// opening within 1.3 times): the first opening of a session (the program started on the office, the
// splash clicked away, F6 chosen and the list painted, by the program's CPU from its start) against
// the list's query in the sqlite3 shell (its CPU from its start to its end); the window opened again
// and painted; the list reloaded whole and through a filter. Also the memory a fill keeps and a
// reload's peak; the refresh of one row after its change notice under 10 ms, and Find under 20 ms.
// Exits 1 when a budget is missed. `first [ESTATES [RUNS]]` measures the first opening alone.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "estates/EstateList.h"
#include "estates/EstateListWindow.h"
#include "filter/FilterPanel.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"
#include "BenchEstates.h"
#include "BenchPlaces.h"
#include "BenchFloor.h"
#include "BenchTiming.h"
#include "BenchRuns.h"
#include "BenchListWindow.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

namespace {

constexpr int Runs = 5;
// A fresh process is noisier than a reload: its medians take more runs.
constexpr int FreshRuns = 15;
// The opening the user waits for at the start of the day: within 1.3 times its query.
constexpr double FirstOpeningBudget = 1.3;
// The main window's "Κατάλογος ακινήτων" (F6).
const QString Item = QStringLiteral("mnEstateList");

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const FirstOpeningOnly first = ReadFirstOpeningOnly(app.arguments(), 100000, FreshRuns);
    const int estates = first ? first.rows : 100000, clients = estates / 2;
    int images = 0;
    const auto fill = [&](const QList<int>& areas) { images = AddBenchEstates(0, estates, areas, clients); };
    return RunListBench(app.arguments(), clients, fill, [&](BenchMain& main, const QString& folder, const QList<int>& areas) {
        if (first) {
            std::printf("estates: %d, clients: %d, pictures: %d\n", estates, clients, images);
            return FirstOpeningAlone(main, folder, Item, &EstateListWindow::ViewEstates, first,
                                     QStringLiteral("%L1 estates").arg(estates), FirstOpeningBudget)
                ? 0
                : 1;
        }
        // The window on all its rows, and narrowed to one disposition and place under a price.
        const auto measure = [&](const char* title) {
            return MeasureListWindow(main, folder, Item, &EstateListWindow::ViewEstates, Runs, FreshRuns, title,
                                     NarrowToOnePlace, FirstOpeningBudget);
        };
        std::printf("estates: %d, clients: %d, pictures: %d\n", estates, clients, images);
        bool ok = measure("100,000 estates");

        main.Choose(Item);
        EstateList& list = *EstateListWindow::ViewEstates(0)->list();
        list.Load(0);
        // The first find after a load puts the searched texts in upper case.
        const double firstFind = Millis([&] { list.Find(QString(), QStringLiteral("οδός 499 99999")); });
        const qint32 some = list.ItemID(estates / 2);
        dbMain->Execute(QStringLiteral("UPDATE estates SET est_address='Αλλαγμένη 1' WHERE est_id=?"), {some});
        const double one = Millis([&] { DBEvents.RaiseEstateEvent(some, ChangeAction::Changed); }, 50);
        // The last rows, where a find looks longest.
        QStringList codes, addresses;
        for (int k = 0; k < 5; ++k) {
            codes << QStringLiteral("0999%1").arg(99 - k);
            addresses << QStringLiteral("οδός %1 %2").arg(499 - k).arg(99999 - k);
        }
        const double find = MedianFind(codes, [&](const QString& code) { list.Find(code, QString()); }, 4);
        const double findAddress = MedianFind(addresses, [&](const QString& address) { list.Find(QString(), address); });
        ok &= Report("one-row refresh", one, 10);
        ok &= Report("first find after a load (address)", firstFind, 20);
        ok &= Report("find by code (last rows)", find, 20);
        ok &= Report("find by address (last rows)", findAddress, 20);
        main.CloseAll();

        AddBenchEstates(estates, estates, areas, clients);
        ok &= measure("200,000 estates");
        main.CloseAll();
        return ok ? 0 : 1;
    });
}
