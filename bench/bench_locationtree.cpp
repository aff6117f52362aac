// Location tree timings with 10,000 areas under one city: the catalogue's load, the tree's fill
// and one change followed in place, with the raw query over the same rows for comparison.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationTree.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "support/TestFolder.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    const int n = 10000;
    {
        Transaction tr(*dbMain);
        const auto add = [](const QString& name, qint32 parent, int level) {
            dbMain->Execute(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, "
                                           "last_update, update_mode) VALUES (?, ?, ?, ?, 4, 2401010000, 0)"),
                            {NewUID(), QStringLiteral("<GR>%1</GR>").arg(name), parent, level});
            return qint32(dbMain->LastInsertId());
        };
        const qint32 country = add(QStringLiteral("Ελλάδα"), 0, 0);
        const qint32 region = add(QStringLiteral("Αττική"), country, 1);
        const qint32 city = add(QStringLiteral("Αθήνα"), region, 2);
        static const char* const stems[] = {"Κολωνάκι", "Παγκράτι", "Άνω Πατήσια", "Ψυχικό", "Εξάρχεια", "ζωγράφου"};
        // Shuffled names, so that the tree must sort them.
        for (int i = 0; i < n; ++i)
            add(QStringLiteral("%1 %2").arg(QString::fromUtf8(stems[(i * 7) % 6])).arg((i * 7919) % n), city, 3);
        tr.Commit();
    }
    const double raw = Millis([] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(dbMain->handle(), "SELECT * FROM locations ORDER BY loc_name COLLATE GREEKCI", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
    }, 3);
    const double catalogue = Millis([] { LocList().LoadLocations(); }, 3);
    QTreeWidget widget;
    widget.show();
    LocationTree tree(&widget);
    const double fill = Millis([&] { tree.Load(); }, 3);
    const LocItemPtr area = LocList().List(LocList().ListCount());
    const double one = Millis([&] {
        area->SetLocName(area->LocName() + QStringLiteral("α"));
        tree.Update(area->ID, ChangeAction::Changed);
    }, 20);

    std::printf("areas under one city: %d, nodes: %d\n", n, int(tree.order().size()));
    Report("catalogue load", catalogue, 2 * raw);
    Report("tree fill", fill, 2 * raw);
    Report("one change in place", one, 5);
    std::printf("raw query over the same rows: %.2f ms; tree fill / raw = %.2f, catalogue load / raw = %.2f\n", raw,
                fill / raw, catalogue / raw);
    return 0;
}
