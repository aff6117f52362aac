/*
 * Runs a tree view over a PartyListModel and raises the signals the owning window listens to. Bind
 * attaches the view and routes its mouse, keyboard and header events here. Load lets one load run
 * at a time: loads asked for meanwhile are queued and run after it, and deletions reported
 * meanwhile wait until the new rows are in. ShowRows turns query rows into model rows, replacing
 * the whole list for a full load or touching one row for a single id. Focus and selection are read
 * from the view's selection model, so with no view bound no row counts as focused or selected.
 */
#include "parties/PartyList.h"
#include "core/DbEvents.h"
#include "parties/PartyLinks.h"
#include "platform/MsgBox.h"
#include "widgets/Progress.h"

#include <QApplication>
#include <utility>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

// Override cursors form a stack, so a nested load can set its own as long as the destructor takes
// off exactly one. qApp is null while no application object exists, and then there is no cursor to
// set.
WaitCursor::WaitCursor()
{
    if (qApp)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    if (qApp)
        QApplication::restoreOverrideCursor();
}

PartyList::PartyList(PartyListModel* model, int mailColumn, QObject* parent)
    : QObject(parent), m_model(model), m_mailColumn(mailColumn)
{
    // The list takes ownership: as a child object the model is destroyed with it.
    m_model->setParent(this);
    // This station missed notices of other stations: every row may be out of date.
    connect(&DBEvents, &DbEvents::ReloadAll, this, [this] { Load(0); });
}

PartyList::~PartyList()
{
    // The model goes with this object while the view may live on, so the view lets go of it first.
    // m_view is a QPointer and reads null when the view went earlier.
    if (m_view)
        m_view->setModel(nullptr);
}

void PartyList::Bind(QTreeView* list)
{
    // The old view loses its filters and connections before the new one is taken, or its clicks
    // and keys would still arrive here. A null list stops after this step and leaves the list
    // empty and unbound.
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->viewport()->removeEventFilter(this);
        m_view->header()->disconnect(this);
        m_view->disconnect(this);
        m_view->setModel(nullptr);
    }
    m_model->clear();
    m_view = list;
    if (!list)
        return;
    list->setModel(m_model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionsClickable(true);
    // The model supplies the arrow as the header's decoration, so Qt's own indicator stays off.
    list->header()->setSortIndicatorShown(false);
    connect(list->header(), &QHeaderView::sectionClicked, this, &PartyList::HeaderClick);
    connect(list, &QAbstractItemView::doubleClicked, this, [this] {
        if (FocusedRow() >= 0)
            emit DblClick();
    });
    connect(list, &QAbstractItemView::clicked, this, [this] { OnClick(); });
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

void PartyList::Load(qint32 id)
{
    // A load yields to the event loop through the progress window; what arrives meanwhile waits for its end.
    if (m_loading) {
        // An id of 0 or less asks for a full load. An id already waiting is not queued twice.
        if (id <= 0)
            m_pendingFull = true;
        else if (!m_pendingIds.contains(id))
            m_pendingIds << id;
        return;
    }
    m_loading = true;
    // Lowers the flag however the function ends, also by an exception; left up, it would make
    // later loads queue without ever running.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    WaitCursor wait;
    LoadRows(id);
    for (qint32 deleted : std::exchange(m_pendingDeletes, {}))
        m_model->removeId(deleted);
    emit Changed();
    // A full load replaces the single ids: with 7 and 9 waiting beside a full load, just Load(0)
    // runs. The queue is copied and emptied and the flag lowered beforehand, because the nested
    // Load would otherwise take itself for a call during a load and only queue again.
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

// The make function turns a query row into a list row, or returns nothing to refuse it. With id >
// 0 accepted rows enter the model one by one; otherwise they are gathered and swapped in together
// at the end, so the old rows stay in place while the progress window yields.
void PartyList::ShowRows(const std::vector<QVariantList>& rows, qint32 id, const QString& caption,
                         const std::function<std::optional<PartyRow>(const QVariantList&)>& make)
{
    int n = int(rows.size());
    // 50 rows load without a progress window, 51 bring it up.
    const bool progress = n > 50;
    if (progress)
        ShowProgress(caption, QStringLiteral("Παρακαλώ περιμένετε ..."), n, false);
    std::vector<PartyRow> out;
    out.reserve(size_t(n));
    bool refused = false;
    for (int i = 0; i < n; ++i) {
        std::optional<PartyRow> row = make(rows[size_t(i)]);
        refused = refused || !row;
        if (row) {
            if (id > 0)
                m_model->upsert(std::move(*row));
            else
                out.push_back(std::move(*row));
        }
        if (progress)
            UpdateProgress(i + 1);
    }
    if (progress)
        CloseProgress();
    // Passing true tells the model that the rows come in name order, which spares it a sort while
    // column 0 is shown ascending.
    if (id <= 0)
        m_model->resetRows(std::move(out), true);
    else if (refused)
        // The user may no longer see the record (it went to another user): its row leaves the list.
        m_model->removeId(id);
}

void PartyList::OnRecordChanged(qint32 id, ChangeAction action)
{
    if (action == ChangeAction::Added || action == ChangeAction::Changed)
        Load(id);
    else if (action == ChangeAction::Deleted && m_loading)
        // A full load under way may have read the row already: it goes once the new rows are in.
        m_pendingDeletes << id;
    else if (action == ChangeAction::Deleted)
        m_model->removeId(id);
    // Load raises Changed itself when it runs to its end; this one also covers a deletion and a
    // load that was only queued.
    emit Changed();
}

// The wanted text must already be in upper case, since only the cell text is converted here. An
// empty one matches the first row, and without a match the selection stays as it was.
void PartyList::FindText(int column, const QString& wanted)
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->text(r, column).toUpper().startsWith(wanted)) {
            SelectOnly(r);
            emit Changed();
            return;
        }
    }
}

void PartyList::FindContaining(int column, const QString& text)
{
    // Unlike FindText this converts the wanted text itself, and blank text searches nothing. A
    // negative column is what columnOf gives for an unknown key.
    const QString wanted = text.trimmed().toUpper();
    if (wanted.isEmpty() || column < 0)
        return;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->text(r, column).toUpper().contains(wanted)) {
            SelectOnly(r);
            emit Changed();
            return;
        }
    }
}

void PartyList::DeleteSelected(const QString& question, const std::function<QString(qint32)>& remove,
                               const QString& refusedHead)
{
    const QList<qint32> ids = SelectedIds();
    if (ids.isEmpty() || MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // Collects whatever text the remove function returns, to be shown in one message after the
    // last deletion. The inner block ends first, so the hourglass is gone when that message opens.
    QString refused;
    {
        WaitCursor wait;
        // Each deletion takes its row out at once: from the last row up, the rows to come stay put.
        for (auto it = ids.crbegin(); it != ids.crend(); ++it)
            refused += remove(*it);
    }
    emit Changed();
    if (!refused.isEmpty())
        MsgBox(refusedHead + u'\n' + refused, MsgIcon::Warning);
}

void PartyList::PrintRows(const QString& title, const QString& head, const std::function<QString(qint32)>& document)
{
    if (!Hooks().printDocument)
        return;
    // The rows listed when the print starts, whatever arrives while it yields.
    QList<qint32> ids;
    for (int r = 1; r <= ListCount(); ++r)
        ids << ItemID(r);
    // One step more than there are rows, so the bar does not fill up while rows are built: 10 rows
    // give a maximum of 11 and end at 10.
    int max = int(ids.size()) + 1;
    ShowProgress(QStringLiteral("Δημιουργία εκτύπωσης"), QStringLiteral("Παρακαλώ περιμένετε ..."), max, false);
    QString rows;
    for (int i = 0; i < ids.size(); ++i) {
        rows += document(ids.at(i));
        UpdateProgress(i + 1);
    }
    CloseProgress();
    Hooks().printDocument(head + QStringLiteral("<table width='100%'  border='0' cellspacing='0' cellpadding='5'>") +
                              rows + QStringLiteral("</table>"),
                          title, 8, false);
}

void PartyList::HeaderClick(int column)
{
    m_model->clickHeader(column);
    emit Changed();
}

// A row must be both current and selected to count, since a Ctrl click can leave a row current but
// unselected. Gives -1 when there is none.
int PartyList::FocusedRow() const
{
    if (!m_view || !m_view->selectionModel())
        return -1;
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    if (!current.isValid() || !m_view->selectionModel()->isRowSelected(current.row(), {}))
        return -1;
    return current.row();
}

qint32 PartyList::ItemID(std::optional<int> position) const
{
    // Position 3 reads row 2. Position 0 becomes -1 and gives id 0, the same as having no focused
    // row.
    const int r = position ? *position - 1 : FocusedRow();
    if (r < 0 || r >= m_model->rowCount())
        return 0;
    return m_model->row(r).id;
}

bool PartyList::Selected(int position) const
{
    return m_view && m_view->selectionModel() && position >= 1 && position <= ListCount()
        && m_view->selectionModel()->isRowSelected(position - 1, {});
}

QList<qint32> PartyList::SelectedIds() const
{
    QList<qint32> ids;
    for (int i = 1; i <= ListCount(); ++i)
        if (Selected(i))
            ids << ItemID(i);
    return ids;
}

QString PartyList::SelectedMail() const
{
    const int r = FocusedRow();
    return r < 0 ? QString() : m_model->text(r, m_mailColumn);
}

QString PartyList::SelectedName() const
{
    const int r = FocusedRow();
    return r < 0 ? QString() : m_model->text(r, 0);
}

void PartyList::SelectOnly(int row)
{
    if (!m_view)
        return;
    const QModelIndex idx = m_model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(idx);
}

// Needs a bound view. A row already selected only becomes the current one, so a multiple selection
// survives; another row becomes the sole selection, and a point off the rows changes nothing.
void PartyList::FocusRowAt(const QPoint& pos)
{
    const QModelIndex hit = m_view->indexAt(pos);
    if (!hit.isValid())
        return;
    const auto flags = m_view->selectionModel()->isRowSelected(hit.row(), {})
        ? QItemSelectionModel::NoUpdate
        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    m_view->selectionModel()->setCurrentIndex(hit, flags);
}

bool PartyList::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter acts as a double click and is swallowed here; with no focused row it goes on to
        // the view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && FocusedRow() >= 0) {
            emit DblClick();
            return true;
        }
    } else if (m_view && watched == m_view->viewport()
               && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            // The view selects after this filter; the event reports the row the user pressed on.
            QMetaObject::invokeMethod(this, [this] { OnLeftPress(); }, Qt::QueuedConnection);
        else if (event->type() == QEvent::MouseButtonRelease)
            OnRelease(mouse->button(), mouse->position().toPoint());
    }
    // The base filter returns false, so the view still handles the mouse event, after OnRelease
    // has already run.
    return QObject::eventFilter(watched, event);
}
