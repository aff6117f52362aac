// Removing a country with 5,020 places below it from a database of 100,000 estates and 100,000
// requests, against its floor, the same work done the plainest way: CPU medians of 5 alternating
// runs, each on the database as it was before (written back untimed), within twice the floor.
//   The location window's removal (the use count, the removal, one tree reload), against the uses
//   counted by plain SQL over the subtree (one recursive query), then the plain SQL of the removal in
//   one transaction: published advertisements marked to post again, the locations of estates and
//   requests cleared, a change notice for each estate, request and place, the web removal queue, the
//   places deleted; and a plain tree refilled from the catalogue without them.
//   A received removal of a second such country that 10,000 estates and requests point into, with
//   the location window open, against the same floor without the count.
// Exits 1 when a budget is missed or a removal leaves a place or a reference behind.

#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationPicker.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "BenchPlainTree.h"
#include "BenchRuns.h"
#include "BenchSnapshot.h"

#include <QApplication>
#include <QSet>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int Runs = 5;
constexpr double Budget = 2.0;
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


void Exec(const QByteArray& sql)
{
    sqlite3_exec(dbMain->handle(), sql.constData(), nullptr, nullptr, nullptr);
}

qint64 Count(const QByteArray& sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(dbMain->handle(), sql.constData(), -1, &st, nullptr);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// The floor of a removal: the subtree by one recursive query, its uses counted (the window counts
// them first), the rows changed in one transaction, and the plain tree refilled without them.
void PlainRemoval(qint32 id, bool countUses, QTreeWidget& plain)
{
    Exec("CREATE TEMP TABLE gone AS WITH RECURSIVE sub(id) AS (SELECT " + QByteArray::number(id)
         + " UNION ALL SELECT loc_id FROM locations JOIN sub ON loc_parent = sub.id) SELECT id FROM sub");
    if (countUses && Count("SELECT (SELECT count(*) FROM estates WHERE est_location IN gone)"
                           " + (SELECT count(*) FROM requests WHERE req_location1 IN gone)"
                           " + (SELECT count(*) FROM requests WHERE req_location2 IN gone)"
                           " + (SELECT count(*) FROM requests WHERE req_location3 IN gone)")
                         != 0)
        return;
    const QByteArray stamp = QByteArray::number(GetTimeStamp());
    Exec("BEGIN");
    Exec("UPDATE est_advertise SET adv_postaction=2 WHERE adv_postaction=4 AND est_id IN "
         "(SELECT est_id FROM estates WHERE est_location IN gone)");
    Exec("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) "
         "SELECT 2, est_id, 2, '', '' FROM estates WHERE est_location IN gone");
    Exec("UPDATE estates SET est_location=0, last_update=" + stamp + " WHERE est_location IN gone");
    const QByteArray requests = "SELECT req_id FROM requests WHERE req_location1 IN gone OR req_location2 IN gone "
                                "OR req_location3 IN gone";
    Exec("UPDATE req_advertise SET adv_postaction=2 WHERE adv_postaction=4 AND req_id IN (" + requests + ")");
    Exec("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) SELECT 3, req_id, 2, '', '' FROM ("
         + requests + ")");
    for (const char* slot : {"1", "2", "3"})
        Exec(QByteArray("UPDATE requests SET req_location") + slot + "=0, last_update=" + stamp + " WHERE req_location" + slot
             + " IN gone");
    Exec("INSERT INTO removed_items (item_id, item_type) SELECT loc_id, loc_type + 1 FROM locations "
         "WHERE loc_id IN gone AND loc_postaction <> 1");
    Exec("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) SELECT 13, id, 3, '', '' FROM gone");
    Exec("DELETE FROM locations WHERE loc_id IN gone");
    Exec("COMMIT");
    QSet<qint32> removed;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(dbMain->handle(), "SELECT id FROM gone", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        removed.insert(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    Exec("DROP TABLE gone");
    FillPlainTree(plain, removed);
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

    DatabaseSnapshot snapshot(folder.path());
    ScriptedMessages msgs;
    msgs.answerAllWith(MsgResult::Yes);
    LocationPicker picker;
    QTreeWidget plain;
    bool restored = true;
    // Every run finds the database, the catalogue and the open window as they were.
    const auto prepare = [&] {
        QCoreApplication::processEvents();
        restored &= snapshot.Restore();
        LocList().LoadLocations();
        picker.tree().Load();
        picker.tree().select(picker.tree().node(QStringLiteral("ID") + QString::number(removed)));
        plain.clear();
    };
    const Medians window = AlternatePrepared(Runs, prepare, [&] { picker.DeleteLocation(); },
                                     [&] { PlainRemoval(removed, true, plain); });
    // The open window reloads its tree once the event loop comes back: that is part of the wait.
    const Medians sync = AlternatePrepared(Runs, prepare, [&] {
        LocList().Remove(received, true);
        QCoreApplication::processEvents();
    }, [&] { PlainRemoval(received, false, plain); });

    // Each removal once more, to see that it left nothing behind.
    const auto leftBehind = [](const QList<qint32>& places) {
        QStringList numbers;
        for (qint32 id : places)
            numbers << QString::number(id);
        const QVariantList ids{QLatin1Char('[') + numbers.join(u',') + QLatin1Char(']')};
        const QString in = QStringLiteral(" IN (SELECT value FROM json_each(?))");
        return dbMain->Scalar(QStringLiteral("SELECT count(*) FROM locations WHERE loc_id") + in, ids).toInt()
               + dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE est_location") + in, ids).toInt()
               + dbMain->Scalar(QStringLiteral("SELECT count(*) FROM requests WHERE req_location2") + in, ids).toInt();
    };
    prepare();
    const QList<qint32> removedPlaces = LocList().Subtree(removed), receivedPlaces = LocList().Subtree(received);
    picker.DeleteLocation();
    LocList().Remove(received, true);
    QCoreApplication::processEvents();
    const int left = leftBehind(removedPlaces) + leftBehind(receivedPlaces);

    bool ok = ReportRatio("location window: 5,020 places", window, Budget, Runs);
    ok &= ReportRatio("received removal: 10,000 uses", sync, Budget, Runs);
    std::printf("places, estates and requests left behind: %d; database written back each run: %s\n", left,
                restored ? "yes" : "NO");
    return ok && left == 0 && restored ? 0 : 1;
}
