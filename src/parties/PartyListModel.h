#pragma once
// The rows of a client or partner-agent list: a vector with an id-to-row index, sorted by a header
// click as the lists of the program sort (ascending first, then alternating, with an arrow).

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QStringList>
#include <vector>

struct PartyRow
{
    qint32 id = 0;
    QStringList cells;   // one text per column; the date column's text is built from `date`
    QDate date;
    QString dateText;    // the stored text, shown as it stands when it reads as no date
};

class PartyListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // dateColumn: the column shown from PartyRow::date (-1 none); rightColumn: right-aligned (-1 none).
    PartyListModel(QStringList keys, QStringList captions, int dateColumn, int rightColumn, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const PartyRow& row(int r) const { return m_rows[size_t(r)]; }
    int rowOf(qint32 id) const { return m_index.value(id, -1); }
    QString text(int r, int column) const;
    int columnOf(const QString& key) const { return int(m_keys.indexOf(key)); }

    // A full load: rows arrive in the query's order and are sorted only when the list is sorted otherwise.
    void resetRows(std::vector<PartyRow> rows, bool inNameOrder);
    // Overwrites the row of that id in place, or adds it where the current order puts it.
    void upsert(PartyRow row);
    void removeId(qint32 id);
    void clear();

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

private:
    bool less(const PartyRow& a, const PartyRow& b) const;
    void sortRows();
    void reindex();

    QStringList m_keys, m_captions;
    int m_dateColumn, m_rightColumn;
    std::vector<PartyRow> m_rows;
    QHash<qint32, int> m_index;
    int m_sortColumn = 0;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_marked = true;   // the sort column shows its arrow (the name column does when the list opens)
    bool m_queryInFirstColumnOrder = true;
    bool m_sorted = true;
};
