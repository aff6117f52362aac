// The estate list window on 100,000 estates, 50,000 clients and about 200,000 pictures: the window
// filled without and with a filter, the refresh of one row after its change notice, and Find. The
// floor is the list's own query stepped over all its rows on the program's connection; the filled
// window must stay within twice of it and a one-row refresh under 10 ms.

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

#include <QApplication>
#include <QLocale>
#include <cstdio>

namespace {

double Floor(const EstateList& list)
{
    QVariantList params;
    const QString sql = list.GetListSQL(0, params);
    return QueryFloor(sql, params);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    TestFolder folder;
    const int estates = 100000, clients = 50000;
    int images = 0;
    {
        Transaction tr(*dbMain);
        const QList<int> areas = AddBenchPlaces();
        for (int i = 0; i < clients; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_uid, user_id, cl_lastname, cl_firstname) "
                                           "VALUES (?,?,?,?,?)"),
                            {i + 1, NewUID(), 1, QStringLiteral("Πελάτης %1").arg(i), QStringLiteral("Όνομα")});
        for (int i = 0; i < estates; ++i) {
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
    }
    TypeList().LoadTypes();
    LocList().LoadLocations();
    ScopeList().LoadScopes();
    // The built-in administrator sees every estate and the user column.
    CurrentUser.LoginDefault();

    auto* window = new EstateListWindow;
    EstateList& list = *window->list();
    FilterPanel& filter = *window->filter();

    filter.Clear();
    const double floorAll = Floor(list);
    list.Load(0);
    const double all = Millis([&] { list.Load(0); }, 3);
    const int shownAll = list.ListCount();

    filter.Clear();
    filter.setFltView(1, true);
    filter.setFltScope(1, true);
    filter.setFltLocation(2, true);
    filter.setFltPrice(200000);
    filter.CountSelected();
    const double floorFiltered = Floor(list);
    const double filtered = Millis([&] { list.Load(0); }, 3);
    const int shownFiltered = list.ListCount();

    filter.Clear();
    list.Load(0);
    const qint32 some = list.ItemID(estates / 2);
    dbMain->Execute(QStringLiteral("UPDATE estates SET est_address='Αλλαγμένη 1' WHERE est_id=?"), {some});
    const double one = Millis([&] { DBEvents.RaiseEstateEvent(some, ChangeAction::Changed); }, 50);
    const double find = Millis([&] { list.Find(QStringLiteral("099999"), QString()); }, 20);
    const double findAddress = Millis([&] { list.Find(QString(), QStringLiteral("οδός 499 99999")); }, 5);

    std::printf("estates: %d, clients: %d, pictures: %d\n", estates, clients, images);
    std::printf("rows shown: %d without filter, %d with it\n", shownAll, shownFiltered);
    Report("filled, no filter", all, 2 * floorAll);
    std::printf("  floor (the list's query stepped): %.2f ms; filled / floor = %.2f\n", floorAll, all / floorAll);
    Report("filled, with a filter", filtered, 2 * floorFiltered);
    std::printf("  floor (the list's query stepped): %.2f ms; filled / floor = %.2f\n", floorFiltered,
                filtered / floorFiltered);
    Report("one-row refresh", one, 10);
    Report("find by code (last rows)", find, 50);
    Report("find by address (last row)", findAddress, 50);
    delete window;
    return 0;
}
