// The estate list of 200,000 estates exported to CSV from the loaded list (the rows it shows, its
// columns, numbers and dates as values), against its floor: the list's own query stepped and every
// column written as CSV by plain code, the same rows to the same kind of file. Medians of five
// alternating runs within 2 times of the floor; also the OpenDocument form, for information.
// Exits 1 when the budget is missed.

#include "estates/EstateList.h"
#include "estates/EstateListWindow.h"
#include "filter/FilterPanel.h"
#include "records/ExportFile.h"
#include "records/SheetExport.h"
#include "BenchEstates.h"
#include "BenchFloor.h"
#include "BenchRuns.h"
#include "BenchListWindow.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTreeView>
#include <cstdio>
#include <optional>

namespace {

constexpr int Runs = 5;
constexpr int Estates = 200000;
constexpr int Clients = 50000;

// The plain floor: each column of the query as stored text, quoted where the format needs it.
void PlainCsv(const QString& sql, const QVariantList& params, const QString& path)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    QByteArray b("\xEF\xBB\xBF");
    StepEveryRow(sql, params, [&](sqlite3_stmt* st, int columns) {
        for (int c = 0; c < columns; ++c) {
            if (c)
                b += ';';
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const QByteArray v = t ? QByteArray(t) : QByteArray();
            if (v.contains(';') || v.contains('"') || v.contains('\n')) {
                QByteArray q = v;
                q.replace("\"", "\"\"");
                b += '"' + q + '"';
            } else {
                b += v;
            }
        }
        b += "\r\n";
        if (b.size() > 256 * 1024) {
            out.write(b);
            b.clear();
        }
    });
    out.write(b);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The export remembers its folder among the user's settings: the benchmark's go elsewhere.
    QStandardPaths::setTestModeEnabled(true);
    const auto fill = [](const QList<int>& areas) { AddBenchEstates(0, Estates, areas, Clients); };
    return RunListBench(app.arguments(), Clients, fill, [](BenchMain& main, const QString& folder, const QList<int>&) {
        // The list as the user opens it (F6), its filter cleared: every estate shown.
        main.Choose(QStringLiteral("mnEstateList"));
        EstateListWindow* window = EstateListWindow::ViewEstates(0);
        EstateList& list = *window->list();
        window->filter()->Clear();
        list.Load(0);
        main.Paint();
        std::printf("estates listed: %d of %d\n", list.ListCount(), Estates);
        if (list.ListCount() != Estates)
            return 1;
        const QTreeView& view = *list.view();
        QVariantList params;
        const QString sql = list.GetListSQL(0, params);
        const QString file = folder + QStringLiteral("list.csv");
        // The user's command, the file chosen as the save dialog would choose it; a file of that name is
        // removed before each run (untimed), so that no question stops it.
        const auto program = [&](SheetFormat format) {
            return [&, format] {
                ExportFile::SetChooser([&, format](QWidget*, const QString&, const QString&, const QStringList&, int) {
                    return std::optional<ExportFile::Choice>({file, int(format)});
                });
                ExportViewToSheet(window, &view, QStringLiteral("Ακίνητα"));
            };
        };
        const auto remove = [&] { QFile::remove(file); };
        const auto floor = [&] { PlainCsv(sql, params, file); };
        bool ok = ReportRatio("200,000 estates to CSV", AlternatePrepared(Runs, remove, program(SheetFormat::CsvSemicolon), floor), 2.0,
                              Runs);
        ReportRatio("200,000 estates to .ods (information)", AlternatePrepared(Runs, remove, program(SheetFormat::Ods), floor), 1000.0,
                    Runs);
        main.CloseAll();
        return ok ? 0 : 1;
    });
}
