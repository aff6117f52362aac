/*
 * Keeps the list of coworkers in a table model: rows are read from the database, their order on
 * first fill comes from the query, and each change is announced through Changed. A full load
 * replaces the whole model, while a load for one id updates or adds that single row. Add, change
 * and delete events from DBEvents come back through OnCoworkerChanged, so code that alters a
 * coworker need not touch the model itself. Loads do not nest: a request that arrives during a
 * load is queued in the pending members and run once the current one is done.
 */
#include "parties/clsCoworkList.h"
#include "core/clsDBEvents.h"
#include "mainwindow/widgets/Progress.h"
#include "parties/clsCoworker.h"
#include "core/mdlDataBase.h"
#include "core/mdlHelpers.h"
#include "platform/MsgBox.h"

#include <QTreeView>

clsCoworkList::clsCoworkList(QObject* parent)
    : PartyList(new PartyListModel({QStringLiteral("name"), QStringLiteral("comp"), QStringLiteral("phones"),
                                    QStringLiteral("email")},
                                   {QStringLiteral("Όνομα"), QStringLiteral("Επιχείρηση"), QStringLiteral("Τηλέφωνα"),
                                    QStringLiteral("Email")},
                                   -1, -1),
                3, parent)
{
    connect(&DBEvents, &clsDBEvents::CoworkerChanged, this, &clsCoworkList::OnCoworkerChanged);
}

// A null list is accepted: the model still loads and answers, and Find then moves no selection.
void clsCoworkList::Initialize(QTreeView* list)
{
    if (list)
        Bind(list);
}

void clsCoworkList::Load(qint32 id)
{
    // Reached when something called during a load, such as a listener of Changed, asks for
    // another. An id already queued is not queued twice.
    if (m_loading) {
        if (id <= 0)
            m_pendingFull = true;
        else if (!m_pendingIds.contains(id))
            m_pendingIds << id;
        return;
    }
    m_loading = true;
    // Clears the flag on every way out, exceptions included; left set, it would turn all later
    // loads into queued ones that never run.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    WaitCursor wait;
    QVariantList params;
    QString where;
    if (id > 0) {
        where = QStringLiteral("WHERE co_id=? ");
        params << id;
    }
    const auto rs = dbUser->OpenRecordset(
        QStringLiteral("SELECT co_id, co_lname, co_fname, co_company, co_phone1, co_phone2, co_fax, co_mobile, co_email "
                       "FROM coworkers ")
            + where + QStringLiteral("ORDER BY co_lname, co_fname"),
        params);
    const auto& rows = rs->rows();
    int n = int(rows.size());
    // The progress window appears from 51 rows up, so a load of one id does not show it.
    const bool progress = n > 50;
    if (progress)
        ShowProgress(QStringLiteral("Ανάγνωση συνεργατών"), QStringLiteral("Παρακαλώ περιμένετε ..."), n, false);
    std::vector<PartyRow> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const QVariantList& r = rows[size_t(i)];
        const auto s = [&](int c) { return r[c].isNull() ? QString() : r[c].toString(); };
        PartyRow row;
        row.id = qint32(NullToZero(r[0]));
        // The cells must follow the column order given in the constructor. Trimming drops the
        // stray space when either name is missing, and the phones cell takes both phones, the fax
        // and the mobile.
        row.cells = {(s(1) + u' ' + s(2)).trimmed(), s(3), JoinNonEmpty({r[4], r[5], r[6], r[7]}), s(8)};
        if (id > 0)
            m_model->upsert(std::move(row));
        else
            out.push_back(std::move(row));
        if (progress)
            UpdateProgress(i + 1);
    }
    if (progress)
        CloseProgress();
    // The rows are swapped in together, so an empty table also empties the list. A single id that
    // finds no row leaves the model as it was.
    if (id <= 0)
        m_model->resetRows(std::move(out), true);
    emit Changed();
    if (m_pendingFull || !m_pendingIds.isEmpty()) {
        const bool full = m_pendingFull;
        // A full load covers the single ids too: with 7, 9 and 0 queued, only Load(0) runs.
        const QList<qint32> ids = full ? QList<qint32>() : m_pendingIds;
        m_pendingFull = false;
        m_pendingIds.clear();
        // Must come before the calls below, or they would just queue themselves again.
        m_loading = false;
        if (full)
            Load(0);
        for (qint32 pendingId : ids)
            Load(pendingId);
    }
}

void clsCoworkList::OnCoworkerChanged(qint32 id, ChangeAction action)
{
    // Load emits Changed itself, so one event can signal twice; listeners have to bear repeats.
    // The emit below is needed for a deletion, which does not pass through Load.
    if (action == ChangeAction::Added || action == ChangeAction::Changed)
        Load(id);
    else if (action == ChangeAction::Deleted)
        m_model->removeId(id);
    emit Changed();
}

int clsCoworkList::CountEstates(qint32 id)
{
    return int(NullToZero(dbMain->Scalar(QStringLiteral("SELECT Count(est_coworkerid) FROM estates WHERE est_coworkerid=?"), {id})));
}

void clsCoworkList::Find(const QString& coName)
{
    const QString wanted = coName.toUpper().trimmed();
    if (wanted.isEmpty())
        return;
    // Takes the first row whose name starts with the text, in any letter case. Last names come
    // first in the cell, so typing a first name finds nobody who also has a last name. Without a
    // match the selection stays.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->text(r, 0).toUpper().startsWith(wanted)) {
            if (m_view) {
                const QModelIndex idx = m_model->index(r, 0);
                m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                m_view->scrollTo(idx);
            }
            emit Changed();
            return;
        }
    }
}

void clsCoworkList::Delete()
{
    // The caller makes sure that a row is focused; the id is not checked here. The row leaves the
    // model when the Deleted event reaches OnCoworkerChanged.
    const qint32 id = ItemID();
    const QString name = SelectedName();
    const int count = CountEstates(id);
    const QString question = count <= 0
        ? QStringLiteral("Πρόκρειται να διαγράψετε τον συνεργάτη \"") + name + QStringLiteral("\".\nΘέλετε να συνεχίσετε;")
        : QStringLiteral("Ο συνεργάτης \"") + name + QStringLiteral("\" που θέλετε να διαγράψετε έχει συσχετιστεί με ")
              + QString::number(count) + QStringLiteral(" ακίνητα.\n")
              + QStringLiteral("Αν συνεχίσετε, το όνομα του συνεργάτη θα διαγραφεί από αυτά τα ακίνητα.\n")
              + QStringLiteral("Θέλετε να συνεχίσετε;");
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    clsCoworker co;
    if (co.Load(id)) {
        WaitCursor wait;
        co.Delete();
    }
}

void clsCoworkList::OnRelease(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::RightButton)
        return;
    // The row under the pointer is focused first, then Changed lets listeners refresh their
    // commands, and only then does RightClick let them open a menu for that row.
    FocusRowAt(pos);
    emit Changed();
    emit RightClick();
}
