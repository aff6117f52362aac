#pragma once
// The rows of a list window: their texts in one block of storage, and the order of a header click
// as the lists of the program sort (ascending first, then alternating, with an arrow). A list of
// 100,000 rows is held once, also while it reloads.
//
// A row does not own a string per cell: each cell names the place in the list's text block where
// its text is kept, and the rows that show one text (a type, a place, a price) name one place. A
// load so writes a few large blocks instead of a million small strings, and keeps them, with the
// rows' other arrays, in the large pages of the list's storage: the pages a load touched for the
// first time are what made the first load of a session slower than the next ones.

#include "records/RecordListStorage.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QStringDecoder>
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

// Where a list keeps a text; 0 is the empty text.
using ListText = quint32;

// How the rows of a full load arrive: in the order of the list's first column (the query's), in
// another order of the query's, or as the engine keeps them, when the query's order was that of
// the first column and the list makes it itself (Null texts first, then by GREEKCI, rows that tie
// as they came).
enum class FillOrder { FirstColumn, Query, Stored };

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
    // The row of that id, or -1; the rows are searched, as few callers ask and a list keeps no index
    // it would have to write for every row it loads.
    int rowOf(qint32 id) const;
    QString text(int r, int column) const;
    // The column shown from the rows' dates (-1 none), and a row's date (invalid for a stored text
    // that reads as no date).
    int dateColumn() const { return m_dateColumn; }
    QDate dateAt(int r) const { return m_rows[size_t(r)].date; }
    int columnOf(const QString& key) const { return int(m_keys.indexOf(key)); }
    // The header role that answers whether a column holds quantities (prices, areas, counts), which a
    // spreadsheet gets as numbers; every other column, however much its texts look like numbers (a tax
    // number, a code, a phone), stays text. None by default: the alignment of a column says nothing of it.
    static constexpr int QuantityRole = Qt::UserRole + 1;
    void setQuantityColumns(const QList<int>& columns) { m_quantities = columns; }

    // The columns a find searches: the rows keep their texts in upper case, made by the first find
    // after a load and kept current from then on.
    void setFindColumns(const QList<int>& columns);
    // The first row, in the list's order, whose text in that column, in upper case, holds wanted (or
    // begins with it); -1 when none does. wanted is in upper case already.
    int findRow(int column, const QString& wanted, bool prefix);

    // A full load reads its rows into storage of their own, after the shown rows were let go
    // (beginFill), and shows them at once (endFill): one copy of the rows at any time.
    void beginFill(size_t expected);
    // The cells of a new row to write, valid until the next call; the row's slot is fillCount() - 1.
    QString* addFilled(qint32 id, QDate date);
    // A text that many rows of this fill show, kept once; showShared puts it into a column of the
    // row added last, in place of that column's cell.
    ListText shareText(const QString& text);
    void showShared(int column, ListText text);
    // Writes a text of the row added last as the database gives it (UTF-8), in place of that
    // column's cell, with no string made in between.
    void writeFilled(int column, QByteArrayView utf8);
    void writeFilled(int column, QStringView text);
    // The row added last has no text at all (Null) in the first column: the order a Stored fill
    // is put in shows it before the rows whose text is empty.
    void markFilledNull();
    // Takes back the row added last (one the filter turned down after all).
    void dropFilled();
    int fillCount() const { return int(m_fill.size()); }
    // Rows in the query's order are sorted only when the list is sorted otherwise.
    void endFill(FillOrder order);
    void endFill(bool inNameOrder) { endFill(inNameOrder ? FillOrder::FirstColumn : FillOrder::Query); }

    // Overwrites the row of that id in place, or adds it where the current order puts it; a row
    // that must move moves with its selection. Returns the row's slot.
    int upsert(RecordRow row);
    void removeId(qint32 id);
    void clear();

    // Rewrites one column of the rows for which text(slot, cell) gives a new text in cell (true),
    // then puts the rows in order once when that column is the sort column; the selection stays
    // with its rows.
    void rewriteColumn(int column, const std::function<bool(int slot, QString& cell)>& text);

    // A list that opens in the order of its dates, oldest first, with no column marked until a header
    // is clicked. The query can not give that order: stored dates are day-first texts.
    void OpenInDateOrder();

    // The header click: a header showing the ascending mark sorts descending, any other ascending.
    void clickHeader(int column);
    // An unsorted list keeps the order its rows were loaded in, and a header click only moves the
    // arrow; without a mark no header shows an arrow until one is clicked.
    void setSortMode(bool sorted, bool marked);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_order; }

protected:
    // A tagged list clears its tags with the rows, and makes room for those of a fill.
    virtual void slotsCleared() {}
    virtual void slotsExpected(size_t) {}

private:
    struct Row
    {
        qint32 id = 0;
        qint32 slot = 0;
        QDate date;
    };

    // The texts of the rows, one after the other, each after its length (two units), in chunks that
    // are filled in turn: a load writes each page once and never copies a chunk to grow it. The
    // chunks grow from the size a load expects to 2 MB, which the list's storage makes in large
    // pages; a text longer than that gets a chunk of its own. A place is the chunk's number and the
    // offset in it.
    class TextBlock
    {
    public:
        TextBlock() = default;
        TextBlock(const TextBlock&) = delete;
        TextBlock& operator=(const TextBlock&) = delete;
        ~TextBlock() { clear(); }

        // The first chunk is made for about that many units.
        void expect(size_t units);
        ListText add(QStringView text);
        // A text as the database gives it, decoded straight into the block.
        ListText addUtf8(QByteArrayView utf8);
        QStringView at(ListText place) const
        {
            if (place == 0)
                return {};
            const char16_t* p = m_chunks[place >> OffsetBits].units + (place & (OffsetLimit - 1));
            return QStringView(p + 2, qsizetype(quint32(p[0]) | quint32(p[1]) << 16));
        }
        void clear();

    private:
        static constexpr int OffsetBits = 20;
        static constexpr size_t OffsetLimit = size_t(1) << OffsetBits;
        // A whole large page.
        static constexpr size_t LargestChunk = ListLargePage / sizeof(char16_t);
        static_assert(LargestChunk <= OffsetLimit);
        static constexpr size_t SmallestChunk = 4096;

        struct Chunk
        {
            char16_t* units;
            size_t size;
        };

        // Room for a text of at most that many units; close() keeps the units written there.
        char16_t* room(size_t units);
        ListText close(size_t units);

        std::vector<Chunk> m_chunks;
        size_t m_used = 0;                     // of the last chunk
        size_t m_next = SmallestChunk;         // the size of the next chunk
        QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    };

    QStringView cell(const Row& row, int column) const { return cellAt(row.slot, column); }
    QStringView cellAt(int slot, int column) const
    {
        return m_texts.at(m_cells[size_t(slot) * size_t(m_columns) + size_t(column)]);
    }
    // The rows are shown in the order of a column (else as they came).
    bool ordered() const { return m_sorted && (m_marked || m_dateOrder); }
    bool less(const Row& a, const Row& b) const;
    void sortRows();
    // Puts the rows in the order of a text column as less() would, each text's GREEKCI key made
    // once; the rows of the slots in nulls (ascending) come first.
    void sortByText(int column, Qt::SortOrder order, const std::vector<qint32>& nulls = {});
    // The upper-case texts a find compares, of the slot's find columns, once the first find made them.
    void makeKeys(int slot);
    ListText upperOf(ListText text);
    // Moves the cells the loader wrote into the row added last into the text block.
    void commitFilled();
    // Orders the rows again, keeping the views' selection and current row on their rows.
    void relayout();

    QStringList m_keys, m_captions;
    int m_columns;
    int m_dateColumn, m_rightColumn;
    QList<int> m_quantities;
    ListVector<Row> m_rows;
    TextBlock m_texts;
    ListVector<ListText> m_cells;      // slot * columns + column
    ListVector<ListText> m_findKeys;   // slot * find columns + the find column's place
    QString m_upper;                   // a text being put in upper case
    QList<int> m_findColumns;
    bool m_keysMade = false;
    ListVector<Row> m_fill;
    std::vector<qint32> m_fillNulls;   // the slots of the fill's rows with a Null first column, ascending
    // The cells of the row being filled, and whether it waits to be moved into the text block.
    std::vector<QString> m_written;
    bool m_pending = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_marked = true;   // the sort column shows its arrow (the name column does when the list opens)
    bool m_queryInFirstColumnOrder = true;
    bool m_sorted = true;
    bool m_dateOrder = false;   // in date order while no header is marked
};
