// The estate list of 200,000 estates exported to CSV, two ways, each against its floor, medians of
// five alternating runs within 2 times of it:
// - the writing: the user's command on the loaded list (the rows it shows, its columns, quantities
//   and dates as values, texts quoted), in each of the two CSV types, against the same loaded rows
//   written as CSV by plain code;
// - the whole command as the user runs it from F6: the list opened and filled, then exported, against
//   the list's query stepped with every column written as CSV by plain code.
// Also the OpenDocument form, for information. Exits 1 when a budget is missed.

#include "estates/EstateList.h"
#include "estates/EstateListWindow.h"
#include "filter/FilterPanel.h"
#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "records/SheetExport.h"
#include "BenchEstates.h"
#include "BenchFloor.h"
#include "BenchRuns.h"
#include "BenchListWindow.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>
#include <cstdio>
#include <optional>

namespace {

constexpr int Runs = 5;
constexpr int Estates = 200000;
constexpr int Clients = 50000;

// A plain CSV file: each row's fields after the byte-order mark, quoted where the format needs it,
// handed to the file in large pieces.
class PlainCsvFile
{
public:
    explicit PlainCsvFile(const QString& path) : m_out(path)
    {
        m_out.open(QIODevice::WriteOnly);
        m_buffer = "\xEF\xBB\xBF";
    }
    ~PlainCsvFile() { m_out.write(m_buffer); }
    void field(int at, const QByteArray& v)
    {
        if (at)
            m_buffer += ';';
        if (v.contains(';') || v.contains(',') || v.contains('"') || v.contains('\n')) {
            QByteArray q = v;
            q.replace("\"", "\"\"");
            m_buffer += '"' + q + '"';
        } else {
            m_buffer += v;
        }
    }
    void endRow()
    {
        m_buffer += "\r\n";
        if (m_buffer.size() > 256 * 1024) {
            m_out.write(m_buffer);
            m_buffer.clear();
        }
    }

private:
    QFile m_out;
    QByteArray m_buffer;
};

// The plain floor of the whole command: each column of the query as stored text.
void PlainCsv(const QString& sql, const QVariantList& params, const QString& path)
{
    PlainCsvFile out(path);
    StepEveryRow(sql, params, [&](sqlite3_stmt* st, int columns) {
        for (int c = 0; c < columns; ++c) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            out.field(c, t ? QByteArray(t) : QByteArray());
        }
        out.endRow();
    });
}

// The plain writing: the loaded rows' shown texts, as the view orders its columns.
void PlainRowsCsv(const QTreeView& view, const QString& path)
{
    const auto* model = static_cast<const RecordListModel*>(view.model());
    const QHeaderView* header = view.header();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            columns << header->logicalIndex(v);
    PlainCsvFile out(path);
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int i = 0; i < columns.size(); ++i)
            out.field(i, model->text(r, columns.at(i)).toUtf8());
        out.endRow();
    }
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
        // The typed name decides the file's type; a file of that name is removed before each run
        // (untimed), so that no question stops it.
        const auto program = [&](const QString& file, int type = 0) {
            return [&, file, type] {
                ExportFile::SetChooser([file, type](QWidget*, const QString&, const QString&, const QStringList&, int) {
                    return std::optional<ExportFile::Choice>({file, type});
                });
                ExportViewToSheet(window, &view, QStringLiteral("Ακίνητα"));
            };
        };
        const QString csv = folder + QStringLiteral("list.csv"), ods = folder + QStringLiteral("list.ods"),
                      plain = folder + QStringLiteral("plain.csv");
        const auto remove = [&] { QFile::remove(csv); QFile::remove(ods); };
        const auto floor = [&] { PlainRowsCsv(view, plain); };
        bool ok = ReportRatio("writing 200,000 estates to CSV", AlternatePrepared(Runs, remove, program(csv), floor), 2.0, Runs);
        // The comma-separated type chosen in the box, the name typed with the same suffix.
        ok &= ReportRatio("the same, comma-separated", AlternatePrepared(Runs, remove, program(csv, 2), floor), 2.0, Runs);
        ReportRatio("writing them to .ods (information)", AlternatePrepared(Runs, remove, program(ods), floor), 1000.0, Runs);
        main.CloseAll();

        // The whole command from F6: the list opened, filled and exported, each run in a window of its own.
        const auto whole = [&] {
            main.Choose(QStringLiteral("mnEstateList"));
            EstateListWindow* w = EstateListWindow::ViewEstates(0);
            w->filter()->Clear();
            w->list()->Load(0);
            ExportFile::SetChooser([&](QWidget*, const QString&, const QString&, const QStringList&, int) {
                return std::optional<ExportFile::Choice>({csv, 0});
            });
            ExportViewToSheet(w, w->list()->view(), QStringLiteral("Ακίνητα"));
        };
        const auto queried = [&] { PlainCsv(sql, params, plain); };
        ok &= ReportRatio("F6, then to CSV", Alternate(Runs, whole, queried, [&] {
                              main.CloseAll();
                              remove();
                          }), 2.0, Runs);
        return ok ? 0 : 1;
    });
}
