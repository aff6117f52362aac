#pragma once
// A list as a spreadsheet: the rows a list view shows, in the order it shows them, with the columns
// it shows, in their order and under their headings, written as CSV or as an OpenDocument
// spreadsheet. Numbers and dates become values a spreadsheet sorts and sums, not the list's text.

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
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

// A cell as the writers take it: a number, a date or a text.
struct SheetValue
{
    enum Kind { Text, Number, Date };
    Kind kind = Text;
    QString text;
    double number = 0;
    QDate date;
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
    // The value of a cell, into value (its text's storage used again): a number, a date or a text. A
    // column the model marks as quantities (RecordListModel::QuantityRole) holds numbers; a list's date
    // column, and a cell in the program's date form or as a date is stored, hold dates; anything else
    // is text.
    void cell(int row, int column, SheetValue& value) const;

private:
    enum class Column { Text, Quantity, ListDate };
    // A quantity written as this locale shows one, read without QLocale's general parser; false when
    // the text has another form, which QLocale then reads.
    bool plainNumber(QStringView text, double& v) const;
    // A text in the short date form, read by its sections; -1 not a date, 0 a date, 1 undecided.
    int shortDate(QStringView text, QDate& date) const;

    const QAbstractItemModel* m_model;
    const RecordListModel* m_list;   // the same model, when a record list's
    QList<int> m_columns;
    QList<Column> m_kinds;
    QString m_dateFormat;
    QLocale m_locale;
    // The date form's separators, when it writes its dates in digits and those alone.
    QString m_dateSeparators;
    bool m_dateNames = false;   // the form has names of months or days
    // The date form in sections ('d', 'M', 'y' with their widths, or a separator), when it is one
    // that a text can be read back by: then a date's text is read without QLocale's parser.
    struct DateSection
    {
        char16_t what;   // 'd', 'M', 'y', or the separator itself
        int width;       // 1: one or two digits, no leading zero; 2 or 4 digits exactly
    };
    QList<DateSection> m_dateSections;
    // The locale's signs, when its numbers are plain enough to be read by digits.
    char16_t m_point = 0, m_group = 0, m_minus = 0;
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
