#include "requests/RequestList.h"
#include "requests/Request.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/Icons.h"
#include "core/Settings.h"
#include "core/User.h"
#include "estates/EstateList.h"
#include "filter/FilterPanel.h"
#include "platform/AppServices.h"
#include "platform/Dates.h"
#include "platform/MsgBox.h"
#include "types/TypeCatalogue.h"
#include "widgets/GridLines.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Column
{
    QString key, caption;
    int width;
};

const std::vector<Column>& Columns()
{
    static const std::vector<Column> columns{
        {u"code"_s, u"Αρ. Μητρώου"_s, 1200},     {u"indate"_s, u"Ημ. καταχώρησης"_s, 1200},
        {u"client"_s, u"Ενδιαφερόμενος"_s, 2000}, {u"type"_s, u"Είδος ακινήτου"_s, 1900},
        {u"scope"_s, u"Σκοπός ζήτησης"_s, 1440},  {u"sm"_s, u"Τ.μ."_s, 1800},
        {u"price"_s, u"Τιμή (€)"_s, 1400},        {u"location"_s, u"Τοποθεσία"_s, 2000},
        {u"user"_s, u"Χρήστης"_s, 1440}};
    return columns;
}

// The columns of the query, in order.
enum Col {
    cId, cUser, cCode, cIndate, cClient, cClientName, cScope, cFromSm, cToSm, cPrice, cDone, cLoc1, cLoc2, cLoc3,
    cType1, cType2, cType3, cLastPost, cUserName
};

QString ScopeText(qint32 id)
{
    // A disposition removed meanwhile (or none) shows no name.
    const auto item = ScopeList().List(u"ID"_s + QString::number(id));
    return item ? item->ScopeName(u"GR"_s) : QString();
}

// The client column only on a list of every client's requests; the user column only for a user
// who may see who keeps each request.
RequestListModel* MakeModel(bool clientColumn)
{
    QStringList keys, captions;
    for (const Column& c : Columns()) {
        if ((c.key == u"client"_s && !clientColumn) || (c.key == u"user"_s && !CurrentUser.ViewRequests()))
            continue;
        keys << c.key;
        captions << c.caption;
    }
    return new RequestListModel(keys, captions);
}

} // namespace

RequestListModel::RequestListModel(QStringList keys, QStringList captions, QObject* parent)
    : PartyListModel(keys, captions, int(keys.indexOf(u"indate"_s)), -1, parent), m_captionOverride(captions)
{
    // The rows come by entry date, and no header shows an arrow before the first click.
    KeepQueryOrder();
}

QVariant RequestListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole) {
        const QString key = headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString();
        if (key == u"sm"_s || key == u"price"_s)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::ForegroundRole || (role == Qt::DecorationRole && index.column() == 0)) {
        const RequestRowTags t = tags.value(row(index.row()).id);
        if (role == Qt::DecorationRole)
            return t.isDone == 1 && qApp ? qApp->style()->standardIcon(QStyle::SP_DialogApplyButton)
                                         : AppIcon(u"requests"_s);
        // A published advertisement shows the whole row in blue.
        return t.published ? QVariant(QColor(0, 0, 255)) : QVariant();
    }
    return PartyListModel::data(index, role);
}

QVariant RequestListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captionOverride.size())
        return m_captionOverride.at(section);
    return PartyListModel::headerData(section, orientation, role);
}

void RequestListModel::setCaption(int column, const QString& caption)
{
    m_captionOverride[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

RequestList::RequestList(QObject* parent) : PartyList(MakeModel(true), 0, parent)
{
    m_requestModel = static_cast<RequestListModel*>(m_model);
}

void RequestList::Initialize(QTreeView* List, FilterPanel* Filter, qint32 clientID)
{
    // Bound again: the sources of the first binding are let go first.
    disconnectSources();
    m_filter = Filter;
    if (m_filter) {
        m_filter->Initialize(11);
        m_filter->setFltView(1, true);
        connect(m_filter, &FilterPanel::ApplyFilter, this, [this] { Load(0); });
    }
    if (clientID > 0 && m_clientID <= 0) {
        // A client's card has no client column: the columns are made again without it.
        if (m_view)
            m_view->setModel(nullptr);
        delete m_model;
        m_requestModel = MakeModel(false);
        m_requestModel->setParent(this);
        m_model = m_requestModel;
    }
    if (clientID > 0)
        m_clientID = clientID;
    if (List) {
        Bind(List);
        List->header()->setSectionsMovable(true);
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const QString key = m_model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
            // A designed width never cuts its caption (with room for the sort arrow).
            const int caption = List->header()->fontMetrics().horizontalAdvance(
                                    m_model->headerData(c, Qt::Horizontal).toString()) + 32;
            for (const Column& column : Columns())
                if (column.key == key)
                    List->header()->resizeSection(c, std::max(twips(column.width), caption));
        }
        ShowGridLines(List, Gridlines == 1);
    }
    SetShowEuro(true);
    connect(&DBEvents, &DbEvents::RequestChanged, this, &RequestList::OnRecordChanged);
    connect(&DBEvents, &DbEvents::VisChanged, this, [this] { Load(0); });
    connect(&ScopeList(), &ScopeCatalogue::Changed, this, [this](qint32 id, qint32 action) {
        if (action == 2)
            refreshCells(ColumnOf(u"scope"_s), [id](const RequestRowTags& t) { return t.scope == id; },
                         [](const RequestRowTags& t) { return ScopeText(t.scope); });
    });
    // The rows keep their slot ids, so a renamed type or place is shown at once.
    connect(&TypeList(), &TypeCatalogue::Changed, this, [this](qint32 id, qint32 action) {
        if (action == 2)
            refreshCells(ColumnOf(u"type"_s), [id](const RequestRowTags& t) { return std::find(t.types.begin(), t.types.end(), id) != t.types.end(); },
                         [](const RequestRowTags& t) { return Request::TypesText(t.types); });
    });
    connect(&LocList(), &LocationCatalogue::Changed, this, [this](qint32 id, qint32 action) {
        if (action == 2)
            refreshCells(ColumnOf(u"location"_s), [id](const RequestRowTags& t) { return std::find(t.locations.begin(), t.locations.end(), id) != t.locations.end(); },
                         [](const RequestRowTags& t) { return Request::LocationsText(t.locations); });
    });
}

void RequestList::disconnectSources()
{
    if (m_filter)
        disconnect(m_filter, nullptr, this, nullptr);
    m_filter = nullptr;
    disconnect(&DBEvents, &DbEvents::RequestChanged, this, nullptr);
    disconnect(&DBEvents, &DbEvents::VisChanged, this, nullptr);
    disconnect(&ScopeList(), nullptr, this, nullptr);
    disconnect(&TypeList(), nullptr, this, nullptr);
    disconnect(&LocList(), nullptr, this, nullptr);
}

void RequestList::Terminate()
{
    disconnectSources();
    m_model->clear();
    m_requestModel->tags.clear();
}

QString RequestList::GetListSQL(qint32 ID, QVariantList& params) const
{
    // Every user sees every request: no condition on the owner or the disposition.
    QStringList where;
    if (ID > 0) {
        where << u"requests.req_id=?"_s;
        params << ID;
    }
    if (m_clientID > 0) {
        where << u"requests.client_id=?"_s;
        params << m_clientID;
    }
    // A hidden client's name begins with "_"; a request without a client is left out too.
    if (!ShowHidden)
        where << u"NOT (client_names.cl_name LIKE '\\_%' ESCAPE '\\')"_s;
    return u"SELECT requests.req_id, requests.user_id, requests.req_code, requests.req_indate, requests.client_id, "
           "client_names.cl_name, requests.req_scope, requests.req_fromsm, requests.req_tosm, requests.req_price, "
           "requests.req_done, requests.req_location1, requests.req_location2, requests.req_location3, "
           "requests.req_type1, requests.req_type2, requests.req_type3, req_advertise.adv_lastpost, users.user_name "
           "FROM ((requests LEFT JOIN req_advertise ON requests.req_id = req_advertise.req_id) "
           "LEFT JOIN client_names ON requests.client_id = client_names.cl_id) "
           "LEFT JOIN users ON requests.user_id = users.user_id "_s +
           (where.isEmpty() ? QString() : u"WHERE "_s + where.join(u" AND "_s)) + u" ORDER BY requests.req_indate"_s;
}

void RequestList::LoadRows(qint32 id)
{
    if (m_filter)
        m_filter->CountSelected();
    QVariantList params;
    const QString sql = GetListSQL(id, params);
    const int columns = m_model->columnCount();
    const int code = ColumnOf(u"code"_s), client = ColumnOf(u"client"_s), type = ColumnOf(u"type"_s),
              scope = ColumnOf(u"scope"_s), sm = ColumnOf(u"sm"_s), price = ColumnOf(u"price"_s),
              location = ColumnOf(u"location"_s), user = ColumnOf(u"user"_s);
    QHash<qint32, RequestRowTags> tags;
    const bool showEuro = m_showEuro;
    ShowRows(*dbMain, sql, params, u"requests"_s, id, u"Ανάγνωση ζητήσεων"_s, [&](const QVariantList& r) -> std::optional<PartyRow> {
        const auto s = [&](int c) { return IsNull(r[c]) ? QString() : r[c].toString(); };
        const auto n = [&](int c) { return qint32(NullToZero(r[c])); };
        const auto real = [&](int c) { return IsNull(r[c]) ? std::nullopt : std::optional<double>(r[c].toDouble()); };
        const qint32 reqId = n(cId);
        RequestMatchRow match;
        match.req_done = n(cDone);
        match.published = !IsNull(r[cLastPost]);
        match.req_scope = n(cScope);
        for (int i = 0; i < 3; ++i) {
            match.req_type[i] = n(cType1 + i);
            match.req_location[i] = n(cLoc1 + i);
        }
        match.req_fromsm = real(cFromSm);
        match.req_tosm = real(cToSm);
        match.req_price = real(cPrice);
        match.req_indate = s(cIndate);
        const bool passes = m_filter ? m_filter->MatchRequest(match) : n(cClient) == m_clientID;
        if (!passes) {
            if (id > 0) {
                m_model->removeId(reqId);
                m_requestModel->tags.remove(reqId);
            }
            return std::nullopt;
        }
        RequestRowTags t;
        t.client = n(cClient);
        t.scope = match.req_scope;
        t.user = n(cUser);
        for (int i = 0; i < 3; ++i) {
            t.types[size_t(i)] = match.req_type[i];
            t.locations[size_t(i)] = match.req_location[i];
        }
        t.euro = match.req_price.value_or(0);
        t.isDone = match.req_done;
        t.published = match.published;
        PartyRow row;
        row.id = reqId;
        row.date = ParseUserDate(match.req_indate);
        row.cells.resize(columns);
        row.cells[code] = s(cCode);
        if (client >= 0)
            row.cells[client] = s(cClientName);
        row.cells[type] = Request::TypesText(t.types);
        row.cells[scope] = ScopeText(t.scope);
        row.cells[sm] = Request::AreaText(float(match.req_fromsm.value_or(0)), float(match.req_tosm.value_or(0)));
        row.cells[price] = EstateList::PriceText(t.euro, showEuro);
        row.cells[location] = Request::LocationsText(t.locations);
        if (user >= 0)
            row.cells[user] = s(cUserName);
        tags.insert(reqId, t);
        if (id > 0)
            m_requestModel->tags.insert(reqId, t);
        return row;
    });
    if (id <= 0)
        m_requestModel->tags = std::move(tags);
    if (id <= 0 && m_filter && ListCount() == 0 && m_filter->FilterActive())
        MsgBox(u"Δεν βρέθηκαν ζητήσεις που να ικανοποιούν τις συνθήκες που ορίσατε στο φίλτρο εμφάνισης."_s,
               MsgIcon::Information);
}

void RequestList::refreshCells(int column, const std::function<bool(const RequestRowTags&)>& match,
                               const std::function<QString(const RequestRowTags&)>& text)
{
    RefreshTaggedCells(m_requestModel->tags, column, match, text);
}

void RequestList::SetShowEuro(bool value)
{
    m_showEuro = value;
    const int column = ColumnOf(u"price"_s);
    m_requestModel->setCaption(column, value ? u"Τιμή (€)"_s : u"Τιμή (Δρχ)"_s);
    refreshCells(column, [](const RequestRowTags&) { return true; },
                 [value](const RequestRowTags& t) { return EstateList::PriceText(t.euro, value); });
}

qint32 RequestList::ClientID() const
{
    const qint32 id = ItemID();
    return id > 0 ? m_requestModel->tags.value(id).client : 0;
}

void RequestList::Find(const QString& Code)
{
    FindContaining(ColumnOf(u"code"_s), Code);
}

void RequestList::Delete()
{
    const QList<qint32> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    const int focused = FocusedRow();
    const QString code = m_model->text(focused >= 0 ? focused : m_model->rowOf(ids.first()), ColumnOf(u"code"_s));
    const QString first = ids.size() > 1
                              ? u"Πρόκειται να διαγράψετε "_s + QString::number(ids.size()) + u" ζητήσεις."_s
                              : u"Πρόκειται να διαγράψετε τη ζήτηση με αρ. μητρώου \""_s + code + u"\"."_s;
    const QString question = first + u'\n' + u"Η διαγραφή μίας ζήτησης συνεπάγεται και την διαγραφή όλων τον "_s +
                             u'\n' + u"πληροφοριών που σχετίζονται με τη ζήτηση."_s + u'\n' +
                             u"Θέλετε να συνεχίσετε;"_s;
    DeleteSelected(question, [](qint32 id) { return Request().Delete(id); },
                   u"Κάποιες από τις ζητήσεις που επιλέξατε δεν διαγράφτηκαν."_s);
}

void RequestList::PrintList(const QString& Title, const QString& HeadData)
{
    // A request deleted since the print started is left out.
    PrintRows(Title, HeadData, [](qint32 id) {
        Request request;
        return request.Load(id) ? request.GetDocument() : QString();
    });
}

void RequestList::OnRelease(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::RightButton)
        return;
    FocusRowAt(pos);
    emit Changed();
    emit RightClick();
}
