#include "requests/RequestList.h"
#include "adverts/PrintPreviewWindow.h"
#include "requests/Request.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/Icons.h"
#include "core/User.h"
#include "core/Settings.h"
#include "estates/EstateList.h"
#include "filter/FilterPanel.h"
#include "platform/basics/Dates.h"

#include <QApplication>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const std::vector<ListColumn>& Columns()
{
    static const std::vector<ListColumn> columns{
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

// The client column only on a list of every client's requests; the user column only for a user
// who may see who keeps each request.
RequestListModel* MakeModel(bool clientColumn)
{
    std::vector<ListColumn> columns;
    for (const ListColumn& c : Columns())
        if (!(c.key == u"client"_s && !clientColumn) && !(c.key == u"user"_s && !CurrentUser.ViewRequests()))
            columns.push_back(c);
    auto* model = new RequestListModel(columns, {u"sm"_s, u"price"_s});
    model->setFindColumns({model->columnOf(u"code"_s)});
    // The rows show by entry date, and no header shows an arrow before the first click.
    model->OpenInDateOrder();
    return model;
}

} // namespace

QIcon RequestRowTags::Icon() const
{
    return isDone && qApp ? qApp->style()->standardIcon(QStyle::SP_DialogApplyButton) : AppIcon(u"requests"_s);
}

QString RequestRowTags::PriceCell(bool showEuro) const
{
    return EstateList::PriceText(euro, showEuro);
}

// The rows keep their slot ids, so a renamed type or place is shown at once.
bool RequestRowTags::UsesType(qint32 id) const
{
    return std::find(types.begin(), types.end(), id) != types.end();
}

QString RequestRowTags::TypeCell() const
{
    return Request::TypesText(types);
}

bool RequestRowTags::UsesLocation(qint32 id) const
{
    return std::find(locations.begin(), locations.end(), id) != locations.end();
}

QString RequestRowTags::LocationCell() const
{
    return Request::LocationsText(locations);
}

RequestList::RequestList(QObject* parent) : TaggedList(MakeModel(true), &DbEvents::RequestChanged, parent) {}

void RequestList::Initialize(QTreeView* List, FilterPanel* Filter, qint32 clientID)
{
    if (clientID > 0 && m_clientID <= 0) {
        // A client's card has no client column: the columns are made again without it.
        if (m_view)
            m_view->setModel(nullptr);
        delete m_model;
        m_model = MakeModel(false);
        m_model->setParent(this);
    }
    if (clientID > 0)
        m_clientID = clientID;
    Attach(List, Filter, 11, Columns());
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
    if (!settings().ShowHidden)
        where << u"NOT (client_names.cl_name LIKE '\\_%' ESCAPE '\\')"_s;
    return u"SELECT requests.req_id, requests.user_id, requests.req_code, requests.req_indate, requests.client_id, "
           "client_names.cl_name, requests.req_scope, requests.req_fromsm, requests.req_tosm, requests.req_price, "
           "requests.req_done, requests.req_location1, requests.req_location2, requests.req_location3, "
           "requests.req_type1, requests.req_type2, requests.req_type3, req_advertise.adv_lastpost, users.user_name "
           "FROM ((requests LEFT JOIN req_advertise ON requests.req_id = req_advertise.req_id) "
           "LEFT JOIN client_names ON requests.client_id = client_names.cl_id) "
           "LEFT JOIN users ON requests.user_id = users.user_id "_s +
           (where.isEmpty() ? QString() : u"WHERE "_s + where.join(u" AND "_s)) + u" ORDER BY requests.req_indate NULLS FIRST, requests.req_id"_s;
}

void RequestList::LoadRows(qint32 id)
{
    const int code = ColumnOf(u"code"_s), client = ColumnOf(u"client"_s), type = ColumnOf(u"type"_s),
              scope = ColumnOf(u"scope"_s), sm = ColumnOf(u"sm"_s), price = ColumnOf(u"price"_s),
              location = ColumnOf(u"location"_s), user = ColumnOf(u"user"_s), at_indate = ColumnOf(u"indate"_s);
    const bool showEuro = ShowEuro();
    // Many rows share their types, places, disposition, area range, price and user: each text is
    // made once a load and kept once by the list, and the rows name it. A client has few requests:
    // its name is the row's own text.
    using Slots = std::pair<qint64, qint32>;
    const auto slotsKey = [](const std::array<qint32, 3>& ids) { return Slots((qint64(ids[0]) << 32) | quint32(ids[1]), ids[2]); };
    QHash<Slots, ListText> types, places;
    QHash<qint32, ListText> scopes, users;
    QHash<std::pair<float, float>, ListText> areas;
    QHash<double, ListText> prices;
    // One row's values for the filter, its storage used again from row to row.
    RequestMatchRow match;
    LoadTaggedRows(id, u"requests"_s, u"Ανάγνωση ζητήσεων"_s, u"ζητήσεις"_s,
                   [&](const ListRow& r, RowSink& sink, RequestRowTags& t) {
        const auto n = [&](int c) { return qint32(r.integer(c)); };
        const auto real = [&](int c) { return r.isNull(c) ? std::nullopt : std::optional<double>(r.real(c)); };
        const qint32 reqId = n(cId);
        const QDate indate = r.date(cIndate, match.req_indate);
        match.req_done = n(cDone);
        match.published = !r.isNull(cLastPost);
        match.req_scope = n(cScope);
        for (int i = 0; i < 3; ++i) {
            match.req_type[i] = n(cType1 + i);
            match.req_location[i] = n(cLoc1 + i);
        }
        match.req_fromsm = real(cFromSm);
        match.req_tosm = real(cToSm);
        match.req_price = real(cPrice);
        const bool passes = m_filter ? m_filter->MatchRequest(match) : n(cClient) == m_clientID;
        if (!passes)
            return false;
        t.client = n(cClient);
        t.scope = match.req_scope;
        t.user = n(cUser);
        for (int i = 0; i < 3; ++i) {
            t.types[size_t(i)] = match.req_type[i];
            t.locations[size_t(i)] = match.req_location[i];
        }
        t.euro = match.req_price.value_or(0);
        t.isDone = match.req_done == 1;
        t.published = match.published;
        QString* cells = sink.add(reqId, indate);
        if (!indate.isValid())
            cells[at_indate] = match.req_indate;   // shown as it stands
        sink.write(code, r.bytes(cCode));
        if (client >= 0)
            sink.write(client, r.bytes(cClientName));
        sink.show(type, Cached(types, slotsKey(t.types), [&] { return sink.share(t.TypeCell()); }));
        sink.show(scope, Cached(scopes, t.scope, [&] { return sink.share(ScopeText(t.scope)); }));
        const std::pair<float, float> area(float(match.req_fromsm.value_or(0)), float(match.req_tosm.value_or(0)));
        sink.show(sm, Cached(areas, area, [&] { return sink.share(Request::AreaText(area.first, area.second)); }));
        sink.show(price, Cached(prices, t.euro, [&] { return sink.share(t.PriceCell(showEuro)); }));
        sink.show(location, Cached(places, slotsKey(t.locations), [&] { return sink.share(t.LocationCell()); }));
        if (user >= 0)
            sink.show(user, Cached(users, t.user, [&] { return sink.share(r.text(cUserName)); }));
        return true;
    });
}

qint32 RequestList::ClientID() const
{
    return FocusedTags().client;
}

void RequestList::Find(const QString& Code)
{
    FindContaining(ColumnOf(u"code"_s), Code);
}

void RequestList::Delete()
{
    DeleteRecords(
        [](qsizetype count, const QString& code) {
            return count > 1 ? u"Πρόκειται να διαγράψετε "_s + QString::number(count) + u" ζητήσεις."_s
                             : u"Πρόκειται να διαγράψετε τη ζήτηση με αρ. μητρώου \""_s + code + u"\"."_s;
        },
        u"Η διαγραφή μίας ζήτησης συνεπάγεται και την διαγραφή όλων τον "_s + u'\n' +
            u"πληροφοριών που σχετίζονται με τη ζήτηση."_s,
        [](qint32 id) { return Request().Delete(id); }, u"Κάποιες από τις ζητήσεις που επιλέξατε δεν διαγράφτηκαν."_s);
}

void RequestList::PrintList(const QString& Title, const QString& HeadData)
{
    // A request deleted since the print started is left out.
    const QString document = ListDocument(HeadData, [](qint32 id) {
        Request request;
        return request.Load(id) ? request.GetDocument() : QString();
    });
    PreviewDocument(document, Title, 8, false);
}
