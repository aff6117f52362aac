/*
 * Lists viewings in a tree view that belongs to another window, either those of one client or
 * those of one estate. Initialize fixes the mode, builds a model with that mode's columns and
 * binds the view; LoadRows then runs the mode's query and writes the cells in the order of those
 * columns. From Initialize until Terminate the list listens to DBEvents and reloads after a
 * viewing is added or changed, while Delete takes its rows out itself. Clicks and changes of
 * selection go to the host as signals.
 */
#include "diary/HistoryList.h"
#include "catalogues/LocationCatalogue.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"
#include "core/User.h"
#include "diary/History.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeCatalogue.h"
#include "widgets/GridLines.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Column
{
    QString key, caption;
    int width;   // twips
};

// LoadRows fills cells[0] to cells[7] by position, so a column added or moved here has to be added
// or moved there too.
const std::vector<Column>& ClientColumns()
{
    static const std::vector<Column> columns{
        {u"date"_s, u"Ημερομηνία"_s, 1400}, {u"code"_s, u"Α.Μ. ακινήτου"_s, 1440}, {u"scope"_s, u"Διάθεση"_s, 1440},
        {u"type"_s, u"Είδος"_s, 1500},      {u"loc"_s, u"Περιοχή"_s, 1500},        {u"sm"_s, u"Τ.μ."_s, 800},
        {u"owner"_s, u"Ιδιοκτήτης"_s, 1500}, {u"phones"_s, u"Τηλέφωνα"_s, 1700}};
    return columns;
}

const std::vector<Column>& EstateColumns()
{
    static const std::vector<Column> columns{
        {u"date"_s, u"Ημερομηνία"_s, 1400}, {u"client"_s, u"Πελάτης"_s, 1500}, {u"phones"_s, u"Τηλέφωνα"_s, 1700}};
    return columns;
}

RecordListModel* MakeModel(const std::vector<Column>& columns, QObject* parent)
{
    QStringList keys, captions;
    for (const Column& c : columns) {
        keys << c.key;
        captions << c.caption;
    }
    // The first column, when there is one, shows the viewing's date and time and sorts by them.
    return new RecordListModel(keys, captions, keys.isEmpty() ? -1 : 0, -1, parent);
}

// Phones of a row's four phone columns, from `first` on.
QString Phones(const ListRow& r, int first)
{
    return JoinNonEmpty({r.value(first), r.value(first + 1), r.value(first + 2), r.value(first + 3)});
}

// Positions in the SELECT lists of LoadRows, not among the shown columns. cOwnerPhone1 is 9 and
// the four phone columns take 9 to 12, so cOwnerUser is 13; a field put into the query shifts the
// numbers after it.
enum ClientCol { cId, cDate, cTime, cCode, cType, cScope, cLoc, cSm, cOwnerName, cOwnerPhone1, cOwnerUser = cOwnerPhone1 + 4 };
enum EstateCol { eId, eDate, eTime, eClient, eVisitorName, eVisitorPhones, eClientName, eClientPhone1 };

} // namespace

HistoryList::HistoryList(QObject* parent) : RecordList(MakeModel({}, nullptr), 0, parent) {}

HistoryList::~HistoryList()
{
    Terminate();
}

// Each half falls back by itself: 5 March 2024 at 14:30 gives 05/03/24 - 14:30, and with an
// unreadable time the date is still formatted.
QString HistoryList::RowText(const QString& histDate, const QString& histTime)
{
    // A text that is no date or time shows as it is stored.
    const QDate date = ReadHistoryDate(histDate);
    const QTime time = ReadHistoryTime(histTime);
    return (date.isValid() ? date.toString(u"dd/MM/yy"_s) : histDate) + u" - "_s +
           (time.isValid() ? time.toString(u"HH:mm"_s) : histTime);
}

QString HistoryList::TypeText(qint32 id)
{
    const auto item = TypeList().List(u"ID"_s + QString::number(id));
    return item ? item->TypeName(u"GR"_s) : QString();
}

// May be called again for another client or estate, as HistoryPage does. With clientID 5 and
// estateID 9 the client's columns are made; with both below 1 the model has no columns.
void HistoryList::Initialize(QTreeView* List, qint32 clientID, qint32 estateID)
{
    ClientID = clientID;
    EstateID = estateID;
    const std::vector<Column>& columns = clientID >= 1 ? ClientColumns()
                                       : estateID >= 1 ? EstateColumns()
                                                       : std::vector<Column>{};
    // The old model is kept until Bind has moved the view to the new one, so that the view is
    // never left with a deleted model.
    RecordListModel* old = m_model;
    m_model = MakeModel(columns, this);
    m_model->setSortMode(Sorted, false);
    m_model->OpenInDateOrder();
    Bind(List);
    delete old;
    if (List) {
        for (int c = 0; c < int(columns.size()); ++c)
            List->header()->resizeSection(c, twips(columns[size_t(c)].width));
        ShowGridLines(List, settings().Gridlines == 1);
        // The host enables its commands by the selection.
        connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit Changed(ItemID()); });
    }
    // Unique because Initialize may run repeatedly: a second connection would reload the list
    // twice for one change.
    connect(&DBEvents, &DbEvents::HistoryChanged, this, &HistoryList::OnHistoryChanged, Qt::UniqueConnection);
    emit Changed(ItemID());
}

// The id is not looked at, since a viewing saved elsewhere may have just come to this client or
// estate, or left it.
void HistoryList::OnHistoryChanged(qint32, ChangeAction action)
{
    // A deleted viewing leaves the list through the window that deleted it.
    if (action != ChangeAction::Deleted)
        LoadHistory();
}

void HistoryList::Terminate()
{
    disconnect(&DBEvents, &DbEvents::HistoryChanged, this, nullptr);
    if (m_view)
        Bind(nullptr);
}

bool HistoryList::Enabled() const
{
    return m_view && m_view->isEnabled();
}

void HistoryList::setEnabled(bool value)
{
    if (m_view)
        m_view->setEnabled(value);
}

// Refills the whole list whatever id is asked for. The LEFT JOINs keep a viewing whose estate,
// owner or client no longer has a row, and hist_id settles the order of viewings with the same
// date and time.
void HistoryList::LoadRows(qint32)
{
    if (!m_view)
        return;
    // Read before the rows are replaced; the selection is set again at the end if that viewing is
    // still listed.
    const qint32 keep = ItemID();
    if (ClientID > 0) {
        // Viewings of one estate share its code, disposition, type, place and owner texts.
        QHash<qint32, QString> scopes, types, places;
        FillRows(*dbMain,
            u"SELECT est_history.hist_id, est_history.hist_date, est_history.hist_time, estates.est_code, "
            "estates.est_type, estates.est_scope, estates.est_location, estates.est_sm, "
            "client_names.cl_name AS owner_name, client_names.cl_phone1 AS owner_phone1, "
            "client_names.cl_phone2 AS owner_phone2, client_names.cl_fax AS owner_fax, "
            "client_names.cl_mobile AS owner_mobile, clients.user_id AS owner_user "
            "FROM est_history LEFT JOIN estates ON est_history.est_id = estates.est_id "
            "LEFT JOIN client_names ON estates.est_ownerid = client_names.cl_id "
            "LEFT JOIN clients ON estates.est_ownerid = clients.cl_id "
            "WHERE est_history.cl_id=? ORDER BY est_history.hist_date NULLS FIRST, est_history.hist_time NULLS FIRST, est_history.hist_id"_s,
            {ClientID}, false, [&](const ListRow& r, RowSink& sink) {
            const qint32 loc = qint32(r.integer(cLoc));
            const qint32 scope = qint32(r.integer(cScope)), type = qint32(r.integer(cType));
            // An owner whose user cannot be read counts as another user's.
            const bool masked = !CurrentUser.VIEW_CLIENTS && (r.isNull(cOwnerUser) || r.integer(cOwnerUser) != CurrentUser.ID);
            QString* cells = sink.add(qint32(r.integer(cId)), ReadHistoryDate(r.text(cDate)));
            cells[0] = RowText(r.text(cDate), r.text(cTime));
            cells[1] = r.text(cCode);
            cells[2] = Cached(scopes, scope, [&] { return ScopeText(scope); });
            cells[3] = Cached(types, type, [&] { return TypeText(type); });
            cells[4] = loc > 0 ? Cached(places, loc, [&] { return LocList().FullPath(loc, u"GR"_s); }) : QString();
            // Seven significant digits without grouping: with Greek settings 1250.5 is written as
            // 1.250,5 and then becomes 1250,5. A missing area stays blank instead of showing as 0.
            cells[5] = r.isNull(cSm) ? QString()
                                     : QLocale().toString(r.real(cSm), 'g', 7).remove(QLocale().groupSeparator());
            cells[6] = masked ? Mask() : r.text(cOwnerName);
            cells[7] = masked ? Mask() : Phones(r, cOwnerPhone1);
            return true;
        });
    } else {
        FillRows(*dbMain,
            u"SELECT est_history.hist_id, est_history.hist_date, est_history.hist_time, est_history.cl_id, "
            "est_history.cl_name AS visitor_name, est_history.cl_phones AS visitor_phones, "
            "client_names.cl_name AS client_name, client_names.cl_phone1 AS client_phone1, "
            "client_names.cl_phone2 AS client_phone2, client_names.cl_fax AS client_fax, "
            "client_names.cl_mobile AS client_mobile "
            "FROM est_history LEFT JOIN client_names ON est_history.cl_id = client_names.cl_id "
            "WHERE est_history.est_id=? ORDER BY est_history.hist_date NULLS FIRST, est_history.hist_time NULLS FIRST, est_history.hist_id"_s,
            {EstateID}, false, [&](const ListRow& r, RowSink& sink) {
            // A viewing with a client on file shows his present name and phones from client_names;
            // the name and phones stored with the viewing serve only a visitor.
            const bool client = r.integer(eClient) > 0;
            QString* cells = sink.add(qint32(r.integer(eId)), ReadHistoryDate(r.text(eDate)));
            cells[0] = RowText(r.text(eDate), r.text(eTime));
            cells[1] = client ? r.text(eClientName) : r.text(eVisitorName);
            cells[2] = client ? Phones(r, eClientPhone1) : r.text(eVisitorPhones);
            return true;
        });
    }
    if (keep > 0 && m_model->rowOf(keep) >= 0)
        SelectOnly(m_model->rowOf(keep));
    // The designed widths were made for another font: a column grows to show its texts whole.
    const QAbstractItemView* view = m_view;
    // Called through a QAbstractItemView pointer because QTreeView makes sizeHintForColumn
    // protected. A reload only widens: 100 with a hint of 130 becomes 130, and stays so when later
    // texts are shorter.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->header()->resizeSection(c, std::max(m_view->header()->sectionSize(c), view->sizeHintForColumn(c)));
}

void HistoryList::Delete()
{
    const QList<qint32> ids = SelectedIds();
    const QString question = (ids.size() <= 1 ? u"Πρόκειται να διαγράψετε την επιλεγμένη καταχώρηση από το ιστορικό."_s
                                              : u"Πρόκειται να διαγράψετε "_s + QString::number(ids.size()) +
                                                    u" καταχωρήσεις από το ιστορικό."_s) +
                             u'\n' + u"Θέλετε να συνεχίσετε;"_s;
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        // The row is removed here because OnHistoryChanged passes over deletions. A fresh History
        // for each id then deletes the record itself.
        m_model->removeId(*it);
        History entry;
        // A viewing deleted meanwhile at another station went with its own journal entry.
        if (entry.Load(*it))
            entry.Delete(0);
    }
    emit Changed(ItemID());
}

void HistoryList::OnLeftPress()
{
    if (FocusedRow() >= 0)
        emit LeftClick(ItemID());
}

void HistoryList::OnRelease(Qt::MouseButton button, const QPoint& pos)
{
    // The row under the pointer is focused before ItemID is read, so that a right click reports
    // the state after the click.
    FocusRowAt(pos);
    if (button == Qt::RightButton)
        emit RightClick(ItemID());
}

// Users with VIEW_HISTORY cost no query. For others an estate without a row is allowed, and a Null
// owner counts as user 0.
bool HistoryList::MayViewEstate(qint32 estID)
{
    if (CurrentUser.VIEW_HISTORY)
        return true;
    bool found = false;
    const QVariant owner = dbMain->Scalar(u"SELECT user_id FROM estates WHERE est_id=?"_s, {estID}, &found);
    return !found || NullToZero(owner) == CurrentUser.ID;
}
