#include "records/RecordListModel.h"
#include "platform/SqlFunctions.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

RecordListModel::RecordListModel(QStringList keys, QStringList captions, int dateColumn, int rightColumn, QObject* parent)
    : QAbstractTableModel(parent), m_keys(std::move(keys)), m_captions(std::move(captions)),
      m_columns(int(m_captions.size())), m_dateColumn(dateColumn), m_rightColumn(rightColumn)
{
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QString RecordListModel::text(int r, int column) const
{
    const Row& row = m_rows[size_t(r)];
    if (column == m_dateColumn)
        // A stored text that reads as no date is kept in the date column's cell and shown as it stands.
        return u' ' + (row.date.isValid() ? row.date.toString(QStringLiteral("dd-MM-yy")) : cell(row, column));
    if (column < 0 || column >= m_columns)
        return {};
    return cell(row, column);
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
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

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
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

void RecordListModel::setFindColumns(const QList<int>& columns)
{
    m_findColumns = columns;
    m_findKeys.assign(m_cells.size() / size_t(std::max(m_columns, 1)) * size_t(m_findColumns.size()), QString());
    for (const Row& row : m_rows)
        makeKeys(row.slot);
}

void RecordListModel::makeKeys(int slot)
{
    const size_t keys = size_t(m_findColumns.size());
    if (keys == 0)
        return;
    if (m_findKeys.size() < (size_t(slot) + 1) * keys)
        m_findKeys.resize((size_t(slot) + 1) * keys);
    for (size_t k = 0; k < keys; ++k) {
        // A text with nothing to change is shared, not copied.
        const QString& text = m_cells[size_t(slot) * size_t(m_columns) + size_t(m_findColumns.at(qsizetype(k)))];
        m_findKeys[size_t(slot) * keys + k] = text.toUpper();
    }
}

int RecordListModel::findRow(int column, const QString& wanted, bool prefix) const
{
    if (column < 0 || column >= m_columns)
        return -1;
    const qsizetype k = m_findColumns.indexOf(column);
    const size_t keys = size_t(m_findColumns.size());
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        QString folded;
        const QString& key = k >= 0 ? m_findKeys[size_t(row.slot) * keys + size_t(k)]
                                    : (folded = text(int(r), column).toUpper());
        if (prefix ? key.startsWith(wanted) : key.contains(wanted))
            return int(r);
    }
    return -1;
}

bool RecordListModel::less(const Row& a, const Row& b) const
{
    // The date column sorts by the full date: two-digit years would put 1999 after 2005.
    int c;
    if (m_sortColumn == m_dateColumn)
        c = a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
    else if (m_sortColumn < 0 || m_sortColumn >= m_columns)
        c = 0;
    else
        c = GreekCompare(cell(a, m_sortColumn), cell(b, m_sortColumn));
    return m_order == Qt::AscendingOrder ? c < 0 : c > 0;
}

void RecordListModel::sortRows()
{
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const Row& a, const Row& b) { return less(a, b); });
    reindex();
}

void RecordListModel::reindex(size_t from, size_t to)
{
    to = std::min(to, m_rows.size());
    if (from == 0 && to == m_rows.size()) {
        m_index.clear();
        m_index.reserve(qsizetype(m_rows.size()));
    }
    for (size_t i = from; i < to; ++i)
        m_index.insert(m_rows[i].id, int(i));
}

void RecordListModel::beginFill(size_t expected)
{
    clear();
    m_fill.reserve(expected);
    m_cells.reserve(expected * size_t(m_columns));
}

QString* RecordListModel::addFilled(qint32 id, QDate date)
{
    const int slot = int(m_fill.size());
    m_fill.push_back(Row{id, slot, date});
    m_cells.resize(m_cells.size() + size_t(m_columns));
    return m_cells.data() + size_t(slot) * size_t(m_columns);
}

void RecordListModel::dropFilled()
{
    if (m_fill.empty())
        return;
    m_fill.pop_back();
    m_cells.resize(m_fill.size() * size_t(m_columns));
}

void RecordListModel::endFill(bool inNameOrder)
{
    beginResetModel();
    m_rows = std::move(m_fill);
    m_fill = {};
    if (!m_findColumns.isEmpty()) {
        m_findKeys.assign(m_rows.size() * size_t(m_findColumns.size()), QString());
        for (const Row& row : m_rows)
            makeKeys(row.slot);
    }
    if (!ordered() || (inNameOrder && m_queryInFirstColumnOrder && m_sortColumn == 0 && m_order == Qt::AscendingOrder))
        reindex();
    else
        sortRows();
    endResetModel();
}

void RecordListModel::resetRows(std::vector<RecordRow> rows, bool inNameOrder)
{
    beginFill(rows.size());
    for (RecordRow& row : rows) {
        QString* cells = addFilled(row.id, row.date);
        for (int c = 0; c < std::min(m_columns, int(row.cells.size())); ++c)
            cells[c] = std::move(row.cells[c]);
    }
    rows.clear();
    endFill(inNameOrder);
}

int RecordListModel::upsert(RecordRow row)
{
    int at = rowOf(row.id);
    int slot;
    if (at < 0) {
        slot = int(m_cells.size() / size_t(std::max(m_columns, 1)));
        m_cells.resize(m_cells.size() + size_t(m_columns));
    } else {
        slot = m_rows[size_t(at)].slot;
    }
    QString* cells = m_cells.data() + size_t(slot) * size_t(m_columns);
    for (int c = 0; c < m_columns; ++c)
        cells[c] = c < row.cells.size() ? std::move(row.cells[c]) : QString();
    makeKeys(slot);
    const Row changed{row.id, slot, row.date};

    if (at < 0) {
        // A new row goes where the order puts it; a list in the query's order takes it at its end.
        const auto pos = ordered() ? std::upper_bound(m_rows.begin(), m_rows.end(), changed,
                                                      [this](const Row& a, const Row& b) { return less(a, b); })
                                   : m_rows.end();
        const int r = int(pos - m_rows.begin());
        beginInsertRows({}, r, r);
        m_rows.insert(pos, changed);
        reindex(size_t(r));
        endInsertRows();
        return slot;
    }

    m_rows[size_t(at)] = changed;
    const auto before = m_rows.begin() + at;
    const bool early = ordered() && at > 0 && less(changed, m_rows[size_t(at - 1)]);
    const bool late = ordered() && at + 1 < int(m_rows.size()) && less(m_rows[size_t(at + 1)], changed);
    if (early || late) {
        // The row moves to its new place in the order; views keep it selected (a move, not a removal).
        const auto less_ = [this](const Row& a, const Row& b) { return less(a, b); };
        const int to = early ? int(std::upper_bound(m_rows.begin(), before, changed, less_) - m_rows.begin())
                             : int(std::upper_bound(before + 1, m_rows.end(), changed, less_) - m_rows.begin());
        beginMoveRows({}, at, at, {}, to);
        if (early)
            std::rotate(m_rows.begin() + to, before, before + 1);
        else
            std::rotate(before, before + 1, m_rows.begin() + to);
        const int first = std::min(at, to), last = std::max(at, to);
        reindex(size_t(first), size_t(last + 1));
        endMoveRows();
        at = rowOf(changed.id);
    }
    emit dataChanged(index(at, 0), index(at, m_columns - 1));
    return slot;
}

void RecordListModel::removeId(qint32 id)
{
    const int at = rowOf(id);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    m_index.remove(id);
    reindex(size_t(at));
    endRemoveRows();
}

void RecordListModel::clear()
{
    beginResetModel();
    // Storage given back, not kept for the next load: the next load may be smaller.
    m_rows = {};
    m_cells = {};
    m_findKeys = {};
    m_fill = {};
    m_index = {};
    slotsCleared();
    endResetModel();
}

void RecordListModel::rewriteColumn(int column, const std::function<bool(int slot, QString& cell)>& text)
{
    if (column < 0 || column >= m_columns || m_rows.empty())
        return;
    // The rows are visited by their slots: their order does not change while they are rewritten.
    bool any = false;
    for (const Row& row : m_rows) {
        if (text(row.slot, m_cells[size_t(row.slot) * size_t(m_columns) + size_t(column)])) {
            makeKeys(row.slot);
            any = true;
        }
    }
    if (!any)
        return;
    if (ordered() && column == m_sortColumn && column != m_dateColumn)
        relayout();
    emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
}

void RecordListModel::relayout()
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<qint32> ids;
    ids.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        ids.push_back(m_rows[size_t(i.row())].id);
    sortRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (size_t i = 0; i < ids.size(); ++i)
        after << index(rowOf(ids[i]), before[qsizetype(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void RecordListModel::KeepQueryOrder()
{
    m_marked = false;
    m_queryInFirstColumnOrder = false;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordListModel::setSortMode(bool sorted, bool marked)
{
    m_sorted = sorted;
    m_marked = marked;
}

void RecordListModel::clickHeader(int column)
{
    const bool showsAscending = m_marked && column == m_sortColumn && m_order == Qt::AscendingOrder;
    m_order = showsAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_marked = true;
    if (m_sorted)
        relayout();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
