#pragma once
// The rows of a list window: their texts in one block of storage (a row's cells side by side),
// an id-to-row index, and the order of a header click as the lists of the program sort (ascending
// first, then alternating, with an arrow). A list of 100,000 rows is held once, also while it reloads.

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

// One row as a small list makes it, and as a one-row refresh hands it over.
struct RecordRow
{
    qint32 id = 0;
    QStringList cells;   // one text per column; the date column's text is built from `date`
    QDate date;
};

class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // dateColumn: the column shown from the row's date (-1 none); rightColumn: right-aligned (-1 none).
    RecordListModel(QStringList keys, QStringList captions, int dateColumn, int rightColumn, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    qint32 idAt(int r) const { return m_rows[size_t(r)].id; }
    // Where the row's texts (and a tagged list's tags) are kept; it stays with the row when the row moves.
    int slotAt(int r) const { return m_rows[size_t(r)].slot; }
    int rowOf(qint32 id) const { return m_index.value(id, -1); }
    QString text(int r, int column) const;
    int columnOf(const QString& key) const { return int(m_keys.indexOf(key)); }

    // The columns a find searches: each row keeps their texts in upper case, made when the row is.
    void setFindColumns(const QList<int>& columns);
    // The first row, in the list's order, whose text in that column, in upper case, holds wanted (or
    // begins with it); -1 when none does. wanted is in upper case already.
    int findRow(int column, const QString& wanted, bool prefix) const;

    // A full load reads its rows into storage of their own, after the shown rows were let go
    // (beginFill), and shows them at once (endFill): one copy of the rows at any time.
    void beginFill(size_t expected);
    // The cells of a new row to write, valid until the next call; the row's slot is fillCount() - 1.
    QString* addFilled(qint32 id, QDate date);
    // Takes back the row added last (one the filter turned down after all).
    void dropFilled();
    int fillCount() const { return int(m_fill.size()); }
    // Rows arrive in the query's order and are sorted only when the list is sorted otherwise.
    void endFill(bool inNameOrder);

    // A full load of a small list: rows arrive in the query's order.
    void resetRows(std::vector<RecordRow> rows, bool inNameOrder);
    // Overwrites the row of that id in place, or adds it where the current order puts it; a row
    // that must move moves with its selection. Returns the row's slot.
    int upsert(RecordRow row);
    void removeId(qint32 id);
    void clear();

    // Rewrites one column of the rows for which text(slot, cell) says so (true), then puts the rows
    // in order once when that column is the sort column; the selection stays with its rows.
    void rewriteColumn(int column, const std::function<bool(int slot, QString& cell)>& text);

    // For a query in another order than the first column's: its rows keep that order, with no column
    // marked, until a header is clicked.
    void KeepQueryOrder();

    // The header click: a header showing the ascending mark sorts descending, any other ascending.
    void clickHeader(int column);
    // An unsorted list keeps the order its rows were loaded in, and a header click only moves the
    // arrow; without a mark no header shows an arrow until one is clicked.
    void setSortMode(bool sorted, bool marked);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_order; }

protected:
    // A tagged list clears and installs its tags with the rows.
    virtual void slotsCleared() {}

private:
    struct Row
    {
        qint32 id = 0;
        qint32 slot = 0;
        QDate date;
    };

    const QString& cell(const Row& row, int column) const { return m_cells[size_t(row.slot) * size_t(m_columns) + size_t(column)]; }
    // The rows are shown in the order of a column (else as they came).
    bool ordered() const { return m_sorted && m_marked; }
    bool less(const Row& a, const Row& b) const;
    void sortRows();
    void reindex(size_t from = 0, size_t to = size_t(-1));
    void makeKeys(int slot);
    // Orders the rows again, keeping the views' selection and current row on their rows.
    void relayout();

    QStringList m_keys, m_captions;
    int m_columns;
    int m_dateColumn, m_rightColumn;
    std::vector<Row> m_rows;
    std::vector<QString> m_cells;   // slot * columns + column
    std::vector<QString> m_findKeys;   // slot * find columns + the find column's place
    QList<int> m_findColumns;
    std::vector<Row> m_fill;
    QHash<qint32, int> m_index;
    int m_sortColumn = 0;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_marked = true;   // the sort column shows its arrow (the name column does when the list opens)
    bool m_queryInFirstColumnOrder = true;
    bool m_sorted = true;
};
