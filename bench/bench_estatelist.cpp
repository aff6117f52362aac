// The estate list window on 100,000 and then 200,000 estates, 50,000 clients and about 200,000
// pictures per 100,000 estates: the window filled without and with a filter against its floor (the
// list's own query stepped over all its rows on the program's connection), medians of alternating
// runs within 1.5 times of it; the memory a fill keeps and a reload's peak; the refresh of one row
// after its change notice under 10 ms, and Find under 20 ms.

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
#include "BenchPlaces.h"
#include "BenchFloor.h"
#include "BenchTiming.h"
#include "BenchRuns.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>

namespace {

constexpr int Runs = 5;

// Estates from..from+count-1 (ids from + 1 on), under the places and clients given.
int AddEstates(int from, int count, const QList<int>& areas, int clients)
{
    int images = 0;
    Transaction tr(*dbMain);
    for (int i = from; i < from + count; ++i) {
        const int scope = 1 + i % 2;
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, user_id, est_code, est_type, est_scope, "
                                       "est_ownerid, est_sm, est_address, est_location, est_scopeprice, est_indate, "
                                       "est_deadline, est_isdone, est_coworkerid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {i + 1, NewUID(), 1, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), 2 + i % 9,
                         scope, 1 + i % clients, 40.0 + i % 200, QStringLiteral("Οδός %1 %2").arg(i % 500).arg(i),
                         areas.at(i % areas.size()), 50000.0 + (i % 400) * 1000.0,
                         QDate(2000, 1, 1).addDays(i % 9000).toString(QStringLiteral("dd/MM/yyyy")),
                         QDate(2030, 1, 1).addDays(i % 900).toString(QStringLiteral("dd/MM/yyyy")), i % 5 == 0 ? 1 : 0,
                         i % 7 == 0 ? 1 + i % 5 : 0});
        if (scope == 2)
            dbMain->Execute(QStringLiteral("INSERT INTO est_terms (est_id, Terms) VALUES (?, ?)"),
                            {i + 1, QStringLiteral("Όροι")});
        if (i % 4 == 0)
            dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_lastpost) VALUES (?, ?)"),
                            {i + 1, QStringLiteral("01/02/2024")});
        for (int k = 0; k < i % 5; ++k, ++images)
            dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, ?, ?)"),
                            {NewUID(), i + 1, QStringLiteral("x.jpg")});
    }
    tr.Commit();
    return images;
}

// The fill of the whole list and of a filtered one against their floors, and what the fill takes in memory.
void MeasureFills(EstateList& list, FilterPanel& filter, const char* size)
{
    QVariantList params;
    filter.Clear();
    QString sql = list.GetListSQL(0, params);
    const Medians all = Alternate(Runs, [&] { list.Load(0); }, [&] { StepQuery(sql, params); });
    const int shownAll = list.ListCount();
    const double shellAll = ShellMillis(dbMain->Path(), sql, params);
    const FillMemory memory = MeasureFill([&] { list.model()->clear(); }, [&] { list.Load(0); },
                                          [&] { return list.ListCount(); });
    const qint64 listBytes = qint64(memory.keptPerRow * shownAll);

    filter.Clear();
    filter.setFltView(1, true);
    filter.setFltScope(1, true);
    filter.setFltLocation(2, true);
    filter.setFltPrice(200000);
    filter.CountSelected();
    params.clear();
    sql = list.GetListSQL(0, params);
    const Medians filtered = Alternate(Runs, [&] { list.Load(0); }, [&] { StepQuery(sql, params); });
    const int shownFiltered = list.ListCount();
    const double shellFiltered = ShellMillis(dbMain->Path(), sql, params);

    // A filtered reload of the full list: the old rows go before the new ones come.
    filter.Clear();
    list.model()->clear();
    ResetPeak();
    const qint64 base = ResidentNow();
    list.Load(0);
    filter.setFltView(1, true);
    filter.setFltScope(1, true);
    ResetPeak();
    list.Load(0);
    const qint64 reloadPeak = ResidentPeak() - base;

    std::printf("-- %s estates: rows shown %d without filter, %d with it\n", size, shownAll, shownFiltered);
    ReportRatio("filled, no filter", all, 1.5, Runs, shellAll);
    ReportMemory("filled, no filter", memory);
    ReportRatio("filled, with a filter", filtered, 1.5, Runs, shellFiltered);
    std::printf("%-34s %9.1f MB   the list's own size %7.1f MB   %s\n", "filtered reload, peak", reloadPeak / 1e6,
                listBytes / 1e6, reloadPeak <= listBytes * 11 / 10 ? "ok" : "OVER");
    filter.Clear();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    TestFolder folder;
    // An empty filtered list says so in a message box; nobody is there to answer it.
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    const int estates = 100000, clients = 50000;
    QList<int> areas;
    {
        Transaction tr(*dbMain);
        areas = AddBenchPlaces();
        for (int i = 0; i < clients; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_uid, user_id, cl_lastname, cl_firstname) "
                                           "VALUES (?,?,?,?,?)"),
                            {i + 1, NewUID(), 1, QStringLiteral("Πελάτης %1").arg(i), QStringLiteral("Όνομα")});
        tr.Commit();
    }
    const int images = AddEstates(0, estates, areas, clients);
    TypeList().LoadTypes();
    LocList().LoadLocations();
    ScopeList().LoadScopes();
    // The built-in administrator sees every estate and the user column.
    CurrentUser.LoginDefault();

    auto* window = new EstateListWindow;
    EstateList& list = *window->list();
    FilterPanel& filter = *window->filter();
    std::printf("estates: %d, clients: %d, pictures: %d\n", estates, clients, images);
    MeasureFills(list, filter, "100,000");

    filter.Clear();
    list.Load(0);
    const qint32 some = list.ItemID(estates / 2);
    dbMain->Execute(QStringLiteral("UPDATE estates SET est_address='Αλλαγμένη 1' WHERE est_id=?"), {some});
    const double one = Millis([&] { DBEvents.RaiseEstateEvent(some, ChangeAction::Changed); }, 50);
    const double find = Median({Millis([&] { list.Find(QStringLiteral("099999"), QString()); }, 4),
                                Millis([&] { list.Find(QStringLiteral("099998"), QString()); }, 4),
                                Millis([&] { list.Find(QStringLiteral("099997"), QString()); }, 4),
                                Millis([&] { list.Find(QStringLiteral("099996"), QString()); }, 4),
                                Millis([&] { list.Find(QStringLiteral("099995"), QString()); }, 4)});
    const double findAddress = Median({Millis([&] { list.Find(QString(), QStringLiteral("οδός 499 99999")); }),
                                       Millis([&] { list.Find(QString(), QStringLiteral("οδός 498 99998")); }),
                                       Millis([&] { list.Find(QString(), QStringLiteral("οδός 497 99997")); }),
                                       Millis([&] { list.Find(QString(), QStringLiteral("οδός 496 99996")); }),
                                       Millis([&] { list.Find(QString(), QStringLiteral("οδός 495 99995")); })});
    Report("one-row refresh", one, 10);
    Report("find by code (last rows)", find, 20);
    Report("find by address (last rows)", findAddress, 20);

    AddEstates(estates, estates, areas, clients);
    MeasureFills(list, filter, "200,000");
    delete window;
    return 0;
}
