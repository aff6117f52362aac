#include "records/RecordListModel.h"
#include "platform/engines/SqlFunctions.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>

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

void RecordListModel::TextBlock::expect(size_t units)
{
    if (m_chunks.empty())
        m_next = std::clamp(units, SmallestChunk, LargestChunk);
}

char16_t* RecordListModel::TextBlock::room(size_t units)
{
    if (m_chunks.empty() || m_used >= OffsetLimit || m_used + 2 + units > m_chunks.back().size) {
        if (m_chunks.size() >= (size_t(1) << (32 - OffsetBits)))
            throw std::length_error("list texts");
        // Place 0 is the empty text: the first chunk starts after it.
        m_used = m_chunks.empty() ? 2 : 0;
        size_t size = std::max(m_next, m_used + 2 + units);
        // A chunk in large pages takes up the whole of its last page.
        if (InLargePages(size * sizeof(char16_t)))
            size = std::max(size, ListLargePage / sizeof(char16_t));
        m_chunks.push_back({static_cast<char16_t*>(AllocateListStorage(size * sizeof(char16_t))), size});
        m_next = std::min(m_next * 2, LargestChunk);
    }
    return m_chunks.back().units + m_used + 2;
}

ListText RecordListModel::TextBlock::close(size_t units)
{
    if (units == 0)
        return 0;
    char16_t* p = m_chunks.back().units + m_used;
    p[0] = char16_t(units & 0xFFFF);
    p[1] = char16_t(units >> 16);
    const auto place = ListText(((m_chunks.size() - 1) << OffsetBits) | m_used);
    m_used += 2 + units;
    return place;
}

ListText RecordListModel::TextBlock::add(QStringView text)
{
    if (text.isEmpty())
        return 0;
    char16_t* p = room(size_t(text.size()));
    std::copy(text.utf16(), text.utf16() + text.size(), p);
    return close(size_t(text.size()));
}

ListText RecordListModel::TextBlock::addUtf8(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return 0;
    // A UTF-8 text has no more UTF-16 units than bytes.
    char16_t* p = room(size_t(utf8.size()));
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; })) {
        std::copy(utf8.begin(), utf8.end(), p);
        return close(size_t(utf8.size()));
    }
    const QChar* end = m_utf8.appendToBuffer(reinterpret_cast<QChar*>(p), utf8);
    return close(size_t(end - reinterpret_cast<QChar*>(p)));
}

void RecordListModel::TextBlock::clear()
{
    for (const Chunk& chunk : m_chunks)
        FreeListStorage(chunk.units, chunk.size * sizeof(char16_t));
    m_chunks.clear();
    m_used = 0;
    m_next = SmallestChunk;
}

QString RecordListModel::text(int r, int column) const
{
    const Row& row = m_rows[size_t(r)];
    if (column == m_dateColumn) {
        // A stored text that reads as no date is kept in the date column's cell and shown as it stands;
        // a date the cell says more of (a viewing's with its time) shows the cell's own text.
        if (!row.date.isValid())
            return u' ' + cell(row, column).toString();
        if (!cell(row, column).isEmpty())
            return cell(row, column).toString();
        return u' ' + row.date.toString(QStringLiteral("dd-MM-yy"));
    }
    if (column < 0 || column >= m_columns)
        return {};
    return cell(row, column).toString();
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
    if (role == QuantityRole)
        return m_quantities.contains(section);
    return {};
}

int RecordListModel::rowOf(qint32 id) const
{
    const auto it = std::find_if(m_rows.cbegin(), m_rows.cend(), [id](const Row& row) { return row.id == id; });
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

void RecordListModel::setFindColumns(const QList<int>& columns)
{
    m_findColumns = columns;
    m_findKeys = {};
    m_keysMade = false;
}

namespace {

// The upper case of each letter of the Latin, Greek and Cyrillic blocks, as QString::toUpper makes
// it, where it is one letter (0 where it is more, as for ß or ΐ): made once, it spares the first
// find after a load the general conversion of a hundred thousand texts.
class UpperCase
{
public:
    static constexpr char16_t Last = 0x1FFF;

    UpperCase()
    {
        for (char16_t c = 1; c <= Last; ++c) {
            const QString upper = QString(QChar(c)).toUpper();
            m_upper[c] = upper.size() == 1 ? upper.at(0).unicode() : 0;
        }
    }
    // The letter's upper case, or 0 when the table does not tell it.
    char16_t operator()(char16_t c) const { return c <= Last ? m_upper[c] : 0; }

private:
    char16_t m_upper[Last + 1] = {};
};

} // namespace

ListText RecordListModel::upperOf(ListText text)
{
    static const UpperCase upperCase;
    const QStringView view = m_texts.at(text);
    m_upper.resize(view.size());
    bool same = true;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char16_t c = view.at(i).unicode();
        const char16_t upper = upperCase(c);
        if (upper == 0) {
            m_upper = view.toString().toUpper();
            same = m_upper == view;
            break;
        }
        m_upper[i] = QChar(upper);
        same = same && upper == c;
    }
    // Codes are mostly digits and capitals: such a text is its own upper case.
    return same ? text : m_texts.add(m_upper);
}

void RecordListModel::makeKeys(int slot)
{
    const size_t keys = size_t(m_findColumns.size());
    for (size_t k = 0; k < keys; ++k)
        m_findKeys[size_t(slot) * keys + k] =
            upperOf(m_cells[size_t(slot) * size_t(m_columns) + size_t(m_findColumns.at(qsizetype(k)))]);
}

int RecordListModel::findRow(int column, const QString& wanted, bool prefix)
{
    if (column < 0 || column >= m_columns)
        return -1;
    const qsizetype k = m_findColumns.indexOf(column);
    const size_t keys = size_t(m_findColumns.size());
    if (k >= 0 && !m_keysMade) {
        // The first find after a load, not the load, puts the texts in upper case: most loads are
        // never searched.
        const size_t made = m_cells.size() / size_t(std::max(m_columns, 1));
        m_findKeys.assign(made * keys, 0);
        for (size_t slot = 0; slot < made; ++slot)
            makeKeys(int(slot));
        m_keysMade = true;
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        QString folded;
        const QStringView key = k >= 0 ? m_texts.at(m_findKeys[size_t(m_rows[r].slot) * keys + size_t(k)])
                                       : QStringView(folded = text(int(r), column).toUpper());
        if (prefix ? key.startsWith(wanted) : key.contains(wanted))
            return int(r);
    }
    return -1;
}

bool RecordListModel::less(const Row& a, const Row& b) const
{
    // The date column sorts by the full date: two-digit years would put 1999 after 2005.
    int c;
    if (m_sortColumn == m_dateColumn) {
        c = a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
        // One day's rows follow what their text adds to the date (a viewing's time).
        if (c == 0)
            c = GreekCompare(cell(a, m_sortColumn), cell(b, m_sortColumn));
    } else if (m_sortColumn < 0 || m_sortColumn >= m_columns)
        c = 0;
    else
        c = GreekCompare(cell(a, m_sortColumn), cell(b, m_sortColumn));
    // Rows that show alike follow their keys, whichever way the column goes: the engines answer
    // ties each in its own order, and an edited row must come back to the place a load gives it.
    if (c == 0)
        return a.id < b.id;
    return m_order == Qt::AscendingOrder ? c < 0 : c > 0;
}

void RecordListModel::sortRows()
{
    if (m_sortColumn >= 0 && m_sortColumn < m_columns && m_sortColumn != m_dateColumn)
        sortByText(m_sortColumn, m_order);
    else
        std::stable_sort(m_rows.begin(), m_rows.end(), [this](const Row& a, const Row& b) { return less(a, b); });
}

void RecordListModel::sortByText(int column, Qt::SortOrder order, const std::vector<qint32>& nulls)
{
    const size_t n = m_rows.size();
    // What comes first: a Null, then the empty text (which GreekCompare puts before any other,
    // even one of characters the collator ignores), then the texts by their keys, all in one block.
    enum : quint8 { Null, Empty, Text };
    std::vector<quint8> kinds(n);
    std::vector<size_t> keyAt(n, 0);
    ListVector<uchar> keys(std::max<size_t>(n * 16, 256));
    size_t used = 0;
    bool keyed = true;
    for (size_t r = 0; r < n; ++r) {
        const QStringView text = cell(m_rows[r], column);
        const bool null = !nulls.empty() && std::binary_search(nulls.begin(), nulls.end(), m_rows[r].slot);
        kinds[r] = null ? Null : text.isEmpty() ? Empty : Text;
        if (kinds[r] != Text || !keyed)
            continue;
        int size = GreekSortKey(text, keys.data() + used, int(std::min<size_t>(keys.size() - used, INT_MAX)));
        if (size > 0 && used + size_t(size) > keys.size()) {
            keys.resize(std::max(keys.size() * 2, used + size_t(size)));
            size = GreekSortKey(text, keys.data() + used, size);
        }
        keyed = size > 0;
        keyAt[r] = used;
        used += size_t(std::max(size, 0));
    }
    const auto compare = [&](quint32 a, quint32 b) {
        if (kinds[a] != kinds[b])
            return kinds[a] < kinds[b] ? -1 : 1;
        if (kinds[a] != Text)
            return 0;
        if (!keyed)
            return GreekCompare(cell(m_rows[a], column), cell(m_rows[b], column));
        const int c = std::strcmp(reinterpret_cast<const char*>(keys.data() + keyAt[a]),
                                  reinterpret_cast<const char*>(keys.data() + keyAt[b]));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    std::vector<quint32> places(n);
    for (size_t r = 0; r < n; ++r)
        places[r] = quint32(r);
    const int sign = order == Qt::AscendingOrder ? 1 : -1;
    std::sort(places.begin(), places.end(), [&](quint32 a, quint32 b) {
        const int c = compare(a, b) * sign;
        return c != 0 ? c < 0 : m_rows[a].id < m_rows[b].id;
    });
    ListVector<Row> sorted;
    sorted.reserve(n);
    for (quint32 r : places)
        sorted.push_back(m_rows[r]);
    m_rows = std::move(sorted);
}

void RecordListModel::beginFill(size_t expected)
{
    clear();
    m_fill.reserve(expected);
    m_cells.reserve(expected * size_t(m_columns));
    // Most cells name a text many rows share; a few units a cell make room for the rows' own.
    m_texts.expect(expected * size_t(m_columns) * 4);
    m_written.assign(size_t(m_columns), QString());
    slotsExpected(expected);
}

// Marks a cell of the row being filled whose text is still in m_written.
constexpr ListText Written = std::numeric_limits<ListText>::max();

QString* RecordListModel::addFilled(qint32 id, QDate date)
{
    commitFilled();
    const int slot = int(m_fill.size());
    m_fill.push_back(Row{id, slot, date});
    m_cells.resize(m_cells.size() + size_t(m_columns), Written);
    m_written.resize(size_t(m_columns));
    m_pending = true;
    return m_written.data();
}

ListText RecordListModel::shareText(const QString& text)
{
    return m_texts.add(text);
}

void RecordListModel::showShared(int column, ListText text)
{
    if (m_pending && column >= 0 && column < m_columns)
        m_cells[(m_fill.size() - 1) * size_t(m_columns) + size_t(column)] = text;
}

void RecordListModel::writeFilled(int column, QByteArrayView utf8)
{
    if (m_pending && column >= 0 && column < m_columns)
        m_cells[(m_fill.size() - 1) * size_t(m_columns) + size_t(column)] = m_texts.addUtf8(utf8);
}

void RecordListModel::writeFilled(int column, QStringView text)
{
    if (m_pending && column >= 0 && column < m_columns)
        m_cells[(m_fill.size() - 1) * size_t(m_columns) + size_t(column)] = m_texts.add(text);
}

void RecordListModel::commitFilled()
{
    if (!m_pending)
        return;
    m_pending = false;
    ListText* cells = m_cells.data() + (m_fill.size() - 1) * size_t(m_columns);
    for (size_t c = 0; c < size_t(m_columns); ++c) {
        if (cells[c] != Written)
            continue;
        cells[c] = m_texts.add(m_written[c]);
        m_written[c] = QString();
    }
}

void RecordListModel::markFilledNull()
{
    if (m_pending && (m_fillNulls.empty() || m_fillNulls.back() != int(m_fill.size()) - 1))
        m_fillNulls.push_back(qint32(m_fill.size()) - 1);
}

void RecordListModel::dropFilled()
{
    if (m_fill.empty())
        return;
    // The slot goes to the next row.
    if (!m_fillNulls.empty() && m_fillNulls.back() == qint32(m_fill.size()) - 1)
        m_fillNulls.pop_back();
    if (m_pending) {
        m_pending = false;
        for (QString& written : m_written)
            written = QString();
    }
    m_fill.pop_back();
    m_cells.resize(m_fill.size() * size_t(m_columns));
}

void RecordListModel::endFill(FillOrder order)
{
    commitFilled();
    m_written = {};
    beginResetModel();
    m_rows = std::move(m_fill);
    m_fill = {};
    if (order == FillOrder::Stored) {
        // The order the query would have given, on which a sort by another column keeps its ties.
        sortByText(0, Qt::AscendingOrder, m_fillNulls);
        order = FillOrder::FirstColumn;
    }
    m_fillNulls = {};
    if (ordered()
        && !(order == FillOrder::FirstColumn && m_queryInFirstColumnOrder && m_sortColumn == 0
             && m_order == Qt::AscendingOrder))
        sortRows();
    endResetModel();
}

int RecordListModel::upsert(RecordRow row)
{
    int at = rowOf(row.id);
    int slot;
    if (at < 0) {
        slot = int(m_cells.size() / size_t(std::max(m_columns, 1)));
        m_cells.resize(m_cells.size() + size_t(m_columns));
        m_findKeys.resize(m_keysMade ? m_findKeys.size() + size_t(m_findColumns.size()) : 0);
    } else {
        slot = m_rows[size_t(at)].slot;
    }
    // The texts the row showed before stay in the block, unnamed, until the next full load.
    for (int c = 0; c < m_columns; ++c)
        m_cells[size_t(slot) * size_t(m_columns) + size_t(c)] = c < row.cells.size() ? m_texts.add(row.cells.at(c)) : 0;
    if (m_keysMade)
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
    endRemoveRows();
}

void RecordListModel::clear()
{
    beginResetModel();
    // Storage given back, not kept for the next load: the next load may be smaller.
    m_rows = {};
    m_cells = {};
    m_findKeys = {};
    m_keysMade = false;
    m_fill = {};
    m_fillNulls = {};
    m_texts.clear();
    m_written = {};
    m_pending = false;
    slotsCleared();
    endResetModel();
}

void RecordListModel::rewriteColumn(int column, const std::function<bool(int slot, QString& cell)>& text)
{
    if (column < 0 || column >= m_columns || m_rows.empty())
        return;
    const bool searched = m_keysMade && m_findColumns.contains(column);
    // The rows that show one text after the rewrite name it once.
    QHash<QString, ListText> made;
    bool any = false;
    // The rows are visited by their slots: their order does not change while they are rewritten.
    for (const Row& row : m_rows) {
        QString cell;
        if (!text(row.slot, cell))
            continue;
        auto place = made.constFind(cell);
        if (place == made.cend())
            place = made.insert(cell, m_texts.add(cell));
        m_cells[size_t(row.slot) * size_t(m_columns) + size_t(column)] = *place;
        if (searched)
            makeKeys(row.slot);
        any = true;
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

void RecordListModel::OpenInDateOrder()
{
    m_sortColumn = m_dateColumn;
    m_order = Qt::AscendingOrder;
    m_marked = false;
    m_dateOrder = m_dateColumn >= 0;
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
