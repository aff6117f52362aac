// Removing a country with 5,020 places below it from a database of 100,000 estates and 100,000
// requests, as the location window does it (the use count, the removal, one tree reload), and a
// received removal of a second such country that 10,000 estates and requests point into, with the
// location window open. Budget: under 5 s each. The raw deletion of the same rows is printed for
// comparison.

#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationPicker.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "BenchTiming.h"

#include <QApplication>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int Regions = 20, CitiesPerRegion = 50, AreasPerCity = 4;   // 20 + 1,000 + 4,000 = 5,020 places
constexpr int Estates = 100000, Requests = 100000, InSecondCountry = 10000;

qint32 AddLocation(qint32 parent, int level, int n)
{
    dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, last_update) "
                                   "VALUES (?, ?, ?, ?, 4, 2401011200)"),
                    {NewUID(), QStringLiteral("<GR>Τόπος %1</GR><UK>Place %1</UK>").arg(n), parent, level});
    return qint32(dbMain->LastInsertId());
}

// A country with its whole tree; returns the country and fills the areas.
qint32 AddCountry(int& n, QList<qint32>& areas)
{
    const qint32 country = AddLocation(0, 0, ++n);
    for (int r = 0; r < Regions; ++r) {
        const qint32 region = AddLocation(country, 1, ++n);
        for (int c = 0; c < CitiesPerRegion; ++c) {
            const qint32 city = AddLocation(region, 2, ++n);
            for (int a = 0; a < AreasPerCity; ++a)
                areas << AddLocation(city, 3, ++n);
        }
    }
    return country;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    QList<qint32> removedAreas, receivedAreas, keptAreas;
    qint32 removed = 0, received = 0;
    {
        Transaction tr(*dbMain);
        int n = 0;
        removed = AddCountry(n, removedAreas);
        received = AddCountry(n, receivedAreas);
        AddCountry(n, keptAreas);
        for (int i = 0; i < Estates; ++i) {
            const qint32 where = i < InSecondCountry ? receivedAreas.at(i % receivedAreas.size()) : keptAreas.at(i % keptAreas.size());
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_location, last_update) VALUES (?, ?, 2401011200)"),
                            {NewUID(), where});
            dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_postaction) VALUES (?, 4)"),
                            {dbMain->LastInsertId()});
        }
        for (int i = 0; i < Requests; ++i) {
            const qint32 where = i < InSecondCountry ? receivedAreas.at(i % receivedAreas.size()) : keptAreas.at(i % keptAreas.size());
            dbMain->Execute(QStringLiteral("INSERT INTO requests (req_uid, req_location1, req_location2, req_location3, last_update) "
                                           "VALUES (?, ?, ?, 0, 2401011200)"),
                            {NewUID(), keptAreas.at(i % keptAreas.size()), where});
        }
        tr.Commit();
    }
    LangList().InitLanguages();
    LocList().LoadLocations();
    std::printf("%d locations, %d estates, %d requests\n", LocList().ListCount(), Estates, Requests);

    // For comparison: the raw engine deleting the same subtree, undone at once.
    const QList<qint32> subtree = LocList().Subtree(removed);
    const double raw = Millis([&] {
        sqlite3* db = dbMain->handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM locations WHERE loc_id=?", -1, &st, nullptr);
        for (qint32 id : subtree) {
            sqlite3_bind_int(st, 1, id);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    });

    ScriptedMessages msgs;
    msgs.answerAllWith(MsgResult::Yes);
    LocationPicker picker;
    picker.tree().select(picker.tree().node(QStringLiteral("ID") + QString::number(removed)));
    const double window = Millis([&] { picker.DeleteLocation(); });
    // The open window reloads its tree once the event loop comes back: that is part of the wait.
    const double sync = Millis([&] {
        LocList().Remove(received, true);
        QCoreApplication::processEvents();
    });

    Report("raw delete of 5,021 location rows", raw, 5000);
    Report("location window: country of 5,020 places", window, 5000);
    Report("received removal: 10,000 estates+requests", sync, 5000);
    std::printf("ratio window/raw %.1f\n", window / raw);
    const bool gone = dbMain->Scalar(QStringLiteral("SELECT count(*) FROM locations WHERE loc_id IN (?, ?)"), {removed, received})
                          .toInt() == 0;
    const bool cleared = dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE est_location<>0 AND est_location IN "
                                                       "(SELECT value FROM json_each(?))"),
                                        {QStringLiteral("[%1]").arg(QString::number(receivedAreas.first()))})
                             .toInt() == 0;
    std::printf("removed: %s, estates cleared: %s\n", gone ? "yes" : "NO", cleared ? "yes" : "NO");
    return gone && cleared && window <= 5000 && sync <= 5000 ? 0 : 1;
}
