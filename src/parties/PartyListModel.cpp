/*
 * Holds the rows in display order and answers the view from them. Rows come in together through
 * resetRows or singly through upsert, and leave through removeId or clear. m_index maps an id to
 * its position in m_rows and has to be rebuilt when positions shift, because upsert and removeId
 * find their row through it. The sort column, order and flags live apart from the rows; they
 * decide whether a load is sorted, and less is the one ordering that sorting and single inserts
 * share.
 */
#include "parties/PartyListModel.h"
#include "platform/SqlFunctions.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

PartyListModel::PartyListModel(QStringList keys, QStringList captions, int dateColumn, int rightColumn, QObject* parent)
    : QAbstractTableModel(parent), m_keys(std::move(keys)), m_captions(std::move(captions)),
      m_dateColumn(dateColumn), m_rightColumn(rightColumn)
{
}

int PartyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PartyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

// The row must exist; there is no range check on it. The date column gets a leading blank, so 5
// March 2024 reads " 05-03-24". A column beyond the stored cells gives an empty string.
QString PartyListModel::text(int r, int column) const
{
    const PartyRow& pr = m_rows[size_t(r)];
    if (column == m_dateColumn)
        return u' ' + (pr.date.isValid() ? pr.date.toString(QStringLiteral("dd-MM-yy")) : pr.dateText);
    return pr.cells.value(column);
}

QVariant PartyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == m_rightColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::UserRole)
        return m_rows[size_t(index.row())].id;
    return {};
}

QVariant PartyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.at(section);
    if (role == Qt::DecorationRole && m_marked && section == m_sortColumn && qApp)
        return qApp->style()->standardIcon(m_order == Qt::AscendingOrder ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
    if (role == Qt::UserRole)
        return m_keys.at(section);
    return {};
}

bool PartyListModel::less(const PartyRow& a, const PartyRow& b) const
{
    // The date column sorts by the full date: two-digit years would put 1999 after 2005.
    int c;
    if (m_sortColumn == m_dateColumn)
        c = a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
    else
        c = GreekCompare(a.cells.value(m_sortColumn), b.cells.value(m_sortColumn));
    // Descending turns the test round instead of negating it: equal rows are then less in neither
    // direction, as std::stable_sort and std::upper_bound require.
    return m_order == Qt::AscendingOrder ? c < 0 : c > 0;
}

void PartyListModel::sortRows()
{
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const PartyRow& a, const PartyRow& b) { return less(a, b); });
    reindex();
}

void PartyListModel::reindex()
{
    m_index.clear();
    m_index.reserve(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].id, int(i));
}

void PartyListModel::resetRows(std::vector<PartyRow> rows, bool inNameOrder)
{
    beginResetModel();
    m_rows = std::move(rows);
    // The loaded order stands when the list is unsorted or unmarked, or when the query already
    // delivered what the header shows, column 0 ascending. The index is needed either way, and
    // sortRows rebuilds it itself.
    if (!m_sorted || !m_marked
        || (inNameOrder && m_queryInFirstColumnOrder && m_sortColumn == 0 && m_order == Qt::AscendingOrder))
        reindex();
    else
        sortRows();
    endResetModel();
}

void PartyListModel::upsert(PartyRow row)
{
    const int at = rowOf(row.id);
    if (at >= 0) {
        // A row may stay if it is not less than the row above and the row below is not less than
        // it. With A, C, E ascending, changing C to D stays in place, while changing it to F moves
        // it to the end.
        const auto fits = [&](int r) {
            return (r == 0 || !less(row, m_rows[size_t(r - 1)])) && (r + 1 >= int(m_rows.size()) || !less(m_rows[size_t(r + 1)], row));
        };
        if (fits(at)) {
            m_rows[size_t(at)] = std::move(row);
            emit dataChanged(index(at, 0), index(at, columnCount() - 1));
            return;
        }
        // A change that moves the row in the sort order takes it out and puts it in its new place.
        removeId(row.id);
    }
    // The new row lands after those with an equal key. Its number is worked out before the insert,
    // which invalidates the iterator and which the view must be told of beforehand.
    const auto pos = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                      [this](const PartyRow& a, const PartyRow& b) { return less(a, b); });
    const int r = int(pos - m_rows.begin());
    beginInsertRows({}, r, r);
    m_rows.insert(pos, std::move(row));
    reindex();
    endInsertRows();
}

void PartyListModel::removeId(qint32 id)
{
    const int at = rowOf(id);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    reindex();
    endRemoveRows();
}

// Sort column, order and mark survive, so the next load comes up under the same header state.
void PartyListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_index.clear();
    endResetModel();
}

void PartyListModel::KeepQueryOrder()
{
    // Without the mark resetRows leaves the rows in query order. The second flag matters once a
    // header is clicked: later loads are then sorted even for column 0 ascending, since the query
    // no longer delivers that order.
    m_marked = false;
    m_queryInFirstColumnOrder = false;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void PartyListModel::setSortMode(bool sorted, bool marked)
{
    m_sorted = sorted;
    m_marked = marked;
}

void PartyListModel::clickHeader(int column)
{
    // Worked out before m_sortColumn changes, as it compares with the old column. From column 0
    // marked ascending, a click on it gives descending and the next one ascending again; a click
    // on column 2 starts ascending.
    const bool showsAscending = m_marked && column == m_sortColumn && m_order == Qt::AscendingOrder;
    m_order = showsAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_marked = true;
    if (!m_sorted) {
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        return;
    }
    emit layoutAboutToBeChanged();
    // The view's selection and current row hang on persistent indexes, which hold row numbers.
    // Their ids are noted before the sort and looked up after it, so the same records stay
    // selected.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint32> ids;
    for (const QModelIndex& i : before)
        ids.push_back(m_rows[size_t(i.row())].id);
    sortRows();
    QModelIndexList after;
    for (size_t i = 0; i < ids.size(); ++i)
        after << index(rowOf(ids[i]), before[qsizetype(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
