// Location tree timings with 10,000 areas under one city, each a CPU median of 5 alternating runs
// of the program and its floor, the same work done the plainest way, within twice the floor:
//   catalogue load, against the catalogue's query stepped over every row on the program's connection;
//   tree fill, against the catalogue's rows put into a plain QTreeWidget, each under its parent,
//   each family sorted by name with a Greek collator, and every node that has children opened (the
//   window shows every node open);
//   20 renames followed in place, each moving the area between the two ends of its family, and 20
//   renames that keep its place, against the same renames in the plain tree, each item taken out and
//   put back where a binary search of its siblings' names (the same collator) places it.
// Exits 1 when a budget is missed.

#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationTree.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "support/TestFolder.h"
#include "BenchFloor.h"
#include "BenchPlainTree.h"
#include "BenchRuns.h"

#include <QApplication>
#include <cstdio>

namespace {

constexpr int Runs = 5;
constexpr double Budget = 2.0;

} // namespace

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
    const QString query = QStringLiteral("SELECT * FROM locations ORDER BY loc_name COLLATE GREEKCI");
    const Medians catalogue = Alternate(Runs, [] { LocList().LoadLocations(); }, [&] { StepQuery(query, {}); });

    QTreeWidget widget, plain;
    widget.show();
    plain.show();
    LocationTree tree(&widget);
    QHash<qint32, QTreeWidgetItem*> plainItems;
    const Medians fill = Alternate(Runs, [&] { tree.Load(); }, [&] { plainItems = FillPlainTree(plain); });

    const LocItemPtr area = LocList().List(LocList().ListCount());
    QTreeWidgetItem* plainArea = plainItems.value(area->ID);
    constexpr int Renames = 20;
    // The name of the i-th rename: moving, it takes the area from one end of its family to the other;
    // else it stays the last of them.
    const auto renamed = [](int i, bool moving) {
        return (!moving || i % 2 ? QStringLiteral("Ωρωπός ") : QStringLiteral("Άβδηρα ")) + QString::number(i);
    };
    // The floor's name is kept as the catalogue keeps it, in the tagged text of a copy of the item.
    LocationItem plainName = *area;
    const auto renames = [&](bool moving) {
        return Alternate(Runs, [&] {
            for (int i = 0; i < Renames; ++i) {
                area->SetLocName(renamed(i, moving));
                tree.Update(area->ID, ChangeAction::Changed);
            }
        }, [&] {
            for (int i = 0; i < Renames; ++i) {
                QTreeWidgetItem* city = plainArea->parent();
                city->removeChild(plainArea);
                plainName.SetLocName(renamed(i, moving));
                plainArea->setText(0, plainName.LocName());
                int first = 0, last = city->childCount();
                while (first < last) {
                    const int middle = (first + last) / 2;
                    if (GreekBefore(city->child(middle)->text(0), plainArea->text(0)))
                        first = middle + 1;
                    else
                        last = middle;
                }
                city->insertChild(first, plainArea);
            }
        });
    };
    const Medians moving = renames(true);
    const Medians staying = renames(false);

    std::printf("areas under one city: %d, nodes: %d, in the plain tree: %d\n", n, int(tree.order().size()),
                int(plainItems.size()));
    bool ok = ReportRatio("catalogue load", catalogue, Budget, Runs);
    ok &= ReportRatio("tree fill", fill, Budget, Runs);
    ok &= ReportRatio("20 renames moving the area", moving, Budget, Runs);
    ok &= ReportRatio("20 renames keeping its place", staying, Budget, Runs);
    return ok ? 0 : 1;
}
