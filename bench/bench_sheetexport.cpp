// The estate list of 200,000 estates exported to CSV from the loaded list (the rows it shows, its
// columns, numbers and dates as values), against its floor: the list's own query stepped and every
// column written as CSV by plain code, the same rows to the same kind of file. Medians of five
// alternating runs within 2 times of the floor; also the OpenDocument form, for information.
// Exits 1 when the budget is missed.

#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "estates/EstateList.h"
#include "filter/FilterPanel.h"
#include "records/SheetExport.h"
#include "support/TestFolder.h"
#include "BenchFloor.h"
#include "BenchRuns.h"
#include "BenchListWindow.h"

#include <QApplication>
#include <QFile>
#include <QTreeView>
#include <cstdio>

namespace {

constexpr int Runs = 5;
constexpr int Estates = 200000;

void AddEstates()
{
    Transaction tr(*dbMain);
    for (int i = 0; i < Estates; ++i)
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, user_id, est_code, est_type, est_scope, "
                                       "est_sm, est_address, est_scopeprice, est_indate, est_deadline, est_isdone) "
                                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {i + 1, NewUID(), 1, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), 2 + i % 9,
                         1 + i % 2, 40.0 + i % 200, QStringLiteral("Οδός %1 %2; \"γωνία\"").arg(i % 500).arg(i),
                         50000.0 + (i % 400) * 1000.5, QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate),
                         QDate(2030, 1, 1).addDays(i % 900).toString(Qt::ISODate), i % 5 == 0 ? 1 : 0});
    tr.Commit();
}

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
    TestFolder folder;
    AddEstates();
    LoadCataloguesAndLogIn();
    QTreeView view;
    FilterPanel filter;
    EstateList list;
    list.Initialize(&view, &filter, 0);
    list.Load(0);
    std::printf("estates listed: %d\n", list.ListCount());
    QVariantList params;
    const QString sql = list.GetListSQL(0, params);
    const QString file = folder.file(QStringLiteral("list.csv"));
    const auto program = [&](SheetFormat format) {
        return [&, format] {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            WriteSheet(out, format, SheetTable::OfView(&view), QStringLiteral("Ακίνητα"));
        };
    };
    const auto floor = [&] { PlainCsv(sql, params, file); };
    bool ok = ReportRatio("200,000 estates to CSV", Alternate(Runs, program(SheetFormat::CsvSemicolon), floor), 2.0, Runs);
    ReportRatio("200,000 estates to .ods (information)", Alternate(Runs, program(SheetFormat::Ods), floor), 1000.0, Runs);
    return ok ? 0 : 1;
}
