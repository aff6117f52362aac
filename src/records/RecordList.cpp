#include "records/RecordList.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"
#include "widgets/Progress.h"
#include "platform/engines/Database.h"
#include "platform/basics/Dates.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>
#include <utility>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

namespace {

// Streams a list's query and hands each row to fn, read in place as fn asks for its columns,
// keeping none: a list of many thousand rows is read once instead of being held twice. The rows
// are read while the statement runs, so fn never yields to the event loop.
void StepRows(Database& db, const QString& sql, const QVariantList& params, const std::function<void(const ListRow&)>& fn)
{
    db.StreamRows(sql, params, [&fn](const StreamedRow& row) { fn(ListRow(row)); });
}

} // namespace

QString ListRow::text(int c) const
{
    if (isNull(c))
        return {};
    const QByteArrayView b = bytes(c);
    return QString::fromUtf8(b.data(), b.size());
}

void AppendUtf8(QString& to, QByteArrayView utf8)
{
    const qsizetype at = to.size();
    // A UTF-8 text has no more UTF-16 units than bytes.
    to.resize(at + utf8.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(to.data() + at, utf8);
    to.truncate(end - to.constData());
}

void ListRow::appendText(int c, QString& to) const
{
    AppendUtf8(to, bytes(c));
}

QDate ListRow::date(int c, QString& text) const
{
    const QByteArrayView b = bytes(c);
    if (b.size() != 10 || !std::all_of(b.begin(), b.end(), [](char ch) { return uchar(ch) < 0x80; })) {
        text = QString::fromUtf8(b);
        return ParseUserDate(text);
    }
    text.resize(10);
    std::copy(b.begin(), b.end(), text.begin());
    // The two forms the program stores, read here without a pattern (they are most of a list's
    // rows); anything else as ParseUserDate reads it.
    const auto number = [&b](qsizetype from, qsizetype digits) {
        int n = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            if (b[i] < '0' || b[i] > '9')
                return -1;
            n = n * 10 + (b[i] - '0');
        }
        return n;
    };
    const auto separator = [&b](qsizetype i) { return b[i] == '/' || b[i] == '-' || b[i] == '.'; };
    int day = -1, month = -1, year = -1;
    if (separator(2) && separator(5)) {
        day = number(0, 2);
        month = number(3, 2);
        year = number(6, 4);
    } else if (separator(4) && separator(7)) {
        year = number(0, 4);
        month = number(5, 2);
        day = number(8, 2);
    }
    if (day < 0 || month < 0 || year < 0)
        return ParseUserDate(text);
    return QDate(year, month, day);
}

QString* RowSink::add(qint32 id, QDate date)
{
    m_added = true;
    if (m_model)
        return m_model->addFilled(id, date);
    m_one->id = id;
    m_one->date = date;
    m_one->cells = QStringList(m_columns);
    return m_one->cells.data();
}

void RowSink::markNull()
{
    if (m_model)
        m_model->markFilledNull();
}

ListText RowSink::share(const QString& text)
{
    if (m_model)
        return m_model->shareText(text);
    *m_shared << text;
    return ListText(m_shared->size());
}

void RowSink::show(int column, ListText text)
{
    if (m_model)
        m_model->showShared(column, text);
    else if (column >= 0 && column < m_one->cells.size())
        m_one->cells[column] = text > 0 && text <= m_shared->size() ? m_shared->at(qsizetype(text) - 1) : QString();
}

void RowSink::write(int column, QByteArrayView utf8)
{
    if (m_model)
        m_model->writeFilled(column, utf8);
    else if (column >= 0 && column < m_one->cells.size())
        m_one->cells[column] = QString::fromUtf8(utf8);
}

void RowSink::write(int column, QStringView text)
{
    if (m_model)
        m_model->writeFilled(column, text);
    else if (column >= 0 && column < m_one->cells.size())
        m_one->cells[column] = text.toString();
}

RecordList::RecordList(RecordListModel* model, int mailColumn, QObject* parent)
    : QObject(parent), m_model(model), m_mailColumn(mailColumn)
{
    m_model->setParent(this);
    // This station missed notices of other stations: every row may be out of date.
    connect(&DBEvents, &DbEvents::ReloadAll, this, [this] { Load(0); });
}

RecordList::~RecordList()
{
    if (m_view)
        m_view->setModel(nullptr);
}

void RecordList::Bind(QTreeView* list)
{
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->viewport()->removeEventFilter(this);
        m_view->header()->disconnect(this);
        m_view->disconnect(this);
        m_view->setModel(nullptr);
    }
    m_model->clear();
    m_view = list;
    m_watchedView = list;
    m_watchedViewport = list ? list->viewport() : nullptr;
    if (!list)
        return;
    list->setModel(m_model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    connect(list->header(), &QHeaderView::sectionClicked, this, &RecordList::HeaderClick);
    connect(list, &QAbstractItemView::doubleClicked, this, [this] {
        if (FocusedRow() >= 0)
            emit DblClick(ItemID());
    });
    connect(list, &QAbstractItemView::clicked, this, [this] { OnClick(); });
    const auto moved = [this] { emit RowChanged(ItemID()); };
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, moved);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, moved);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

void RecordList::Load(qint32 id)
{
    // A load yields to the event loop through the progress window; what arrives meanwhile waits for its end.
    if (m_loading) {
        if (id <= 0)
            m_pendingFull = true;
        else if (!m_pendingIds.contains(id))
            m_pendingIds << id;
        return;
    }
    m_loading = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    // The window that owns the list closes only after the load has returned.
    const RunningJob job;
    WaitCursor wait;
    m_readFile.clear();
    try {
        LoadRows(id);
    } catch (const DatabaseError& e) {
        // A one-row refresh fails to its caller (the change poller tries the notice again).
        if (id > 0)
            throw;
        // A damaged page or a lost share: the list is left empty rather than half read, and the user
        // learns which file failed.
        const QString file = !m_readFile.isEmpty() ? m_readFile : dbMain ? dbMain->Path() : QString();
        TellDatabaseError(QStringLiteral("Η λίστα δεν διαβάστηκε από το αρχείο \"") + QDir::toNativeSeparators(file)
                              + QStringLiteral("\".\n"),
                          e);
    }
    for (qint32 deleted : std::exchange(m_pendingDeletes, {}))
        m_model->removeId(deleted);
    emit Changed(ItemID());
    if (m_pendingFull || !m_pendingIds.isEmpty()) {
        const bool full = m_pendingFull;
        const QList<qint32> ids = full ? QList<qint32>() : m_pendingIds;
        m_pendingFull = false;
        m_pendingIds.clear();
        m_loading = false;
        if (full)
            Load(0);
        for (qint32 pendingId : ids)
            Load(pendingId);
    }
}

void RecordList::ShowRows(Database& db, const QString& sql, const QVariantList& params, const QString& table,
                         qint32 id, const QString& caption, const MakeRow& make, FillOrder order)
{
    // The table's size stands for the rows to come: the query is read once, as it is stepped.
    int n = id > 0 ? 1 : int(NullToZero(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table)));
    const bool progress = n > 50;
    m_readFile = db.Path();
    if (progress)
        ShowProgress(caption, QStringLiteral("Παρακαλώ περιμένετε ..."), n, false);
    // Also when a damaged page ends the reading half-way.
    auto closeProgress = qScopeGuard([progress] {
        if (progress)
            CloseProgress();
    });
    // The rows shown go before the new ones are read: a list is never held twice.
    if (id <= 0)
        m_model->beginFill(size_t(n));
    RecordRow one;
    QStringList oneShared;
    bool found = false, refused = false;
    int read = 0;
    try {
        StepRows(db, sql, params, [&](const ListRow& r) {
            RowSink sink;
            sink.m_columns = m_model->columnCount();
            if (id > 0) {
                sink.m_one = &one;
                sink.m_shared = &oneShared;
            } else {
                sink.m_model = m_model;
            }
            const bool kept = make(r, sink);
            if (!kept && sink.m_added && id <= 0)
                m_model->dropFilled();
            found = true;
            refused = refused || !kept;
            // The statement is open while the rows are stepped: the bar moves every few hundred rows,
            // and the event loop waits for the end.
            if (progress && (++read & 0xFF) == 0)
                ShowProgressStep(std::min(read, n));
        });
    } catch (...) {
        if (id <= 0)
            m_model->clear();
        throw;
    }
    closeProgress.dismiss();
    if (progress)
        CloseProgress();
    if (id <= 0)
        m_model->endFill(order);
    else if (found && !refused)
        m_model->upsert(std::move(one));
    else if (refused)
        // The user may no longer see the record (it went to another user): its row leaves the list.
        m_model->removeId(id);
}

void RecordList::FillRows(Database& db, const QString& sql, const QVariantList& params, bool inNameOrder,
                         const MakeRow& make)
{
    m_model->beginFill(0);
    try {
        StepRows(db, sql, params, [&](const ListRow& r) {
            RowSink sink;
            sink.m_model = m_model;
            sink.m_columns = m_model->columnCount();
            if (!make(r, sink) && sink.m_added)
                m_model->dropFilled();
        });
    } catch (...) {
        m_model->clear();
        throw;
    }
    m_model->endFill(inNameOrder);
}

void RecordList::OnRecordChanged(qint32 id, ChangeAction action)
{
    if (action == ChangeAction::Added || action == ChangeAction::Changed)
        Load(id);
    else if (action == ChangeAction::Deleted && m_loading)
        // A full load under way may have read the row already: it goes once the new rows are in.
        m_pendingDeletes << id;
    else if (action == ChangeAction::Deleted)
        m_model->removeId(id);
    emit Changed(ItemID());
}

void RecordList::FindText(int column, const QString& wanted)
{
    const int r = m_model->findRow(column, wanted, true);
    if (r < 0)
        return;
    SelectOnly(r);
    emit Changed(ItemID());
}

void RecordList::FindContaining(int column, const QString& text)
{
    const QString wanted = text.trimmed().toUpper();
    if (wanted.isEmpty() || column < 0)
        return;
    const int r = m_model->findRow(column, wanted, false);
    if (r < 0)
        return;
    SelectOnly(r);
    emit Changed(ItemID());
}

void RecordList::DeleteSelected(const QString& question, const std::function<QString(qint32)>& remove,
                               const QString& refusedHead)
{
    const QList<qint32> ids = SelectedIds();
    if (ids.isEmpty() || MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    QString refused;
    {
        WaitCursor wait;
        // Each deletion takes its row out at once: from the last row up, the rows to come stay put.
        for (auto it = ids.crbegin(); it != ids.crend(); ++it)
            refused += remove(*it);
    }
    emit Changed(ItemID());
    if (!refused.isEmpty())
        MsgBox(refusedHead + u'\n' + refused, MsgIcon::Warning);
}

QString RecordList::ListDocument(const QString& head, const std::function<QString(qint32)>& document)
{
    // The rows listed when the print starts, whatever arrives while it yields.
    QList<qint32> ids;
    for (int r = 1; r <= ListCount(); ++r)
        ids << ItemID(r);
    int max = int(ids.size()) + 1;
    const RunningJob job;
    ShowProgress(QStringLiteral("Δημιουργία εκτύπωσης"), QStringLiteral("Παρακαλώ περιμένετε ..."), max, false);
    QString rows;
    {
        const auto closeProgress = qScopeGuard([] { CloseProgress(); });
        for (int i = 0; i < ids.size(); ++i) {
            rows += document(ids.at(i));
            UpdateProgress(i + 1);
        }
    }
    return head + QStringLiteral("<table width='100%'  border='0' cellspacing='0' cellpadding='5'>") + rows
        + QStringLiteral("</table>");
}

QString RecordList::ScopeText(qint32 id)
{
    const auto item = ScopeList().List(QStringLiteral("ID") + QString::number(id));
    return item ? item->ScopeName(QStringLiteral("GR")) : QString();
}

void RecordList::HeaderClick(int column)
{
    m_model->clickHeader(column);
    emit Changed(ItemID());
}

int RecordList::FocusedRow() const
{
    if (!m_view || !m_view->selectionModel())
        return -1;
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    if (!current.isValid() || !m_view->selectionModel()->isRowSelected(current.row(), {}))
        return -1;
    return current.row();
}

qint32 RecordList::ItemID(std::optional<int> position) const
{
    const int r = position ? *position - 1 : FocusedRow();
    if (r < 0 || r >= m_model->rowCount())
        return 0;
    return m_model->idAt(r);
}

bool RecordList::Selected(int position) const
{
    return m_view && m_view->selectionModel() && position >= 1 && position <= ListCount()
        && m_view->selectionModel()->isRowSelected(position - 1, {});
}

QList<qint32> RecordList::SelectedIds() const
{
    QList<qint32> ids;
    for (int i = 1; i <= ListCount(); ++i)
        if (Selected(i))
            ids << ItemID(i);
    return ids;
}

QString RecordList::SelectedMail() const
{
    const int r = FocusedRow();
    return r < 0 ? QString() : m_model->text(r, m_mailColumn);
}

QString RecordList::SelectedName() const
{
    const int r = FocusedRow();
    return r < 0 ? QString() : m_model->text(r, 0);
}

void RecordList::SelectOnly(int row)
{
    if (!m_view)
        return;
    const QModelIndex idx = m_model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(idx);
}

void RecordList::FocusRowAt(const QPoint& pos)
{
    const QModelIndex hit = m_view->indexAt(pos);
    if (!hit.isValid())
        return;
    const auto flags = m_view->selectionModel()->isRowSelected(hit.row(), {})
        ? QItemSelectionModel::NoUpdate
        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    m_view->selectionModel()->setCurrentIndex(hit, flags);
}

void RecordList::OnRelease(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::RightButton)
        return;
    FocusRowAt(pos);
    emit Changed(ItemID());
    emit RightClick(ItemID());
}

bool RecordList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_watchedView) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && FocusedRow() >= 0) {
            emit DblClick(ItemID());
            return true;
        }
    } else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
               && watched == m_watchedViewport) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            // The view selects after this filter; the event reports the row the user pressed on.
            QMetaObject::invokeMethod(this, [this] { OnLeftPress(); }, Qt::QueuedConnection);
        else if (event->type() == QEvent::MouseButtonRelease)
            OnRelease(mouse->button(), mouse->position().toPoint());
    }
    return QObject::eventFilter(watched, event);
}
