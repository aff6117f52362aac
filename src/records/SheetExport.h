#pragma once
// A list as a spreadsheet: the rows a list view shows, in the order it shows them, with the columns
// it shows, in their order and under their headings, written as CSV or as an OpenDocument
// spreadsheet. Numbers and dates become values a spreadsheet sorts and sums, not the list's text.

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAbstractItemModel;
class QAction;
class QObject;
class RecordListModel;
class QIODevice;
class QTreeView;
class QWidget;

// In both CSV forms every text is quoted, and one that begins as a formula would is written after an
// apostrophe; an OpenDocument sheet keeps texts as string cells, which no spreadsheet evaluates.
enum class SheetFormat {
    Ods,
    // Semicolons between the fields and a decimal comma, as spreadsheets set to Greek read them.
    CsvSemicolon,
    // Commas and a decimal point, as spreadsheets set to English read them.
    CsvComma,
};

class SheetTable
{
public:
    // The columns of the model, each by its number, under the model's heading.
    SheetTable(const QAbstractItemModel* model, QList<int> columns);
    // What the view shows: its columns not hidden, in the order the user sees them.
    static SheetTable OfView(const QTreeView* view);

    int rowCount() const;
    int columnCount() const { return int(m_columns.size()); }
    QStringList headings() const;
    // The value of a cell: a number (double), a date (QDate) or a text (QString). A column the model
    // marks as quantities (RecordListModel::QuantityRole) holds numbers; a list's date column, and a
    // cell in the program's date form or as a date is stored, hold dates; anything else is text.
    QVariant cell(int row, int column) const;

private:
    const QAbstractItemModel* m_model;
    const RecordListModel* m_list;   // the same model, when a record list's
    QList<int> m_columns;
    QList<bool> m_numeric;
    QString m_dateFormat;
    QLocale m_locale;
    // The date form's separators, when it writes its dates in digits and those alone.
    QString m_dateSeparators;
};

// Called every so many rows with the number written; false stops the writing.
using SheetProgress = std::function<bool(int rows)>;
// False when the writing was stopped or the device refused a write.
bool WriteSheet(QIODevice& out, SheetFormat format, const SheetTable& table, const QString& sheetName,
                const SheetProgress& progress = {});

// The file types offered, in SheetFormat's order.
QStringList SheetFilters();
// The list window's command: asks for the file and writes the view's rows with a progress bar that
// can be cancelled; name: the file's suggested name, and the sheet's.
void ExportViewToSheet(QWidget* owner, const QTreeView* view, const QString& name);
// The same command as an item for a menu or a tool bar, writing the rows view shows when triggered.
QAction* SheetExportAction(QObject* parent, const QTreeView* view, const QString& name);
