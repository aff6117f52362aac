/*
 * Builds the on-screen list of estates and carries out the commands given on it. A load takes its
 * SQL from GetListSQL, and LoadRows then passes each result row through the filter before turning
 * it into cells and an EstateRowTags record. Those tags keep the raw ids behind the texts, so
 * later commands can ask for a row's owner or user without a new query. The list's scope, its
 * OwnerID and the current user's rights together decide which estates are queried. The enum of
 * query columns and the SELECT must stay in the same order, since values are read by position.
 */
#include "estates/EstateList.h"
#include "adverts/PrintPreviewWindow.h"
#include "estates/Estate.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Icons.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/User.h"
#include "core/Settings.h"
#include "filter/FilterPanel.h"
#include "filter/PricePair.h"
#include "platform/basics/Dates.h"
#include "types/TypeCatalogue.h"

#include <QLocale>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

const std::vector<ListColumn>& Columns()
{
    // The user column must stay last, because MakeModel removes it by dropping the final entry.
    // Elsewhere the columns are found by key, so the others can change places.
    static const std::vector<ListColumn> columns{
        {u"code"_s, u"Αρ. Μητρώου"_s, 1200}, {u"indate"_s, u"Ημ. καταχώρησης"_s, 1200},
        {u"deadline"_s, u"Λήξη εντολής"_s, 1200}, {u"type"_s, u"Είδος"_s, 1680},
        {u"scope"_s, u"Διάθεση"_s, 1340}, {u"sm"_s, u"Τ.μ."_s, 750},
        {u"price"_s, u"Τιμή (€)"_s, 1150}, {u"address"_s, u"Διεύθυνση"_s, 1600},
        {u"location"_s, u"Τοποθεσία"_s, 1695}, {u"terms"_s, u"Ειδ. όροι"_s, 700},
        {u"images"_s, u"Εικόνες"_s, 734}, {u"user"_s, u"Χρήστης"_s, 1440}};
    return columns;
}

// The columns of the query, in order.
enum Col {
    // These values are positions in the SELECT of GetListSQL. A field added or moved there must be
    // added or moved here too, or LoadRows reads the wrong value.
    cId, cUser, cCode, cType, cScope, cOwner, cLastName, cCowork, cSm, cAddress, cLocation, cPrice, cIndate,
    cDeadline, cIsDone, cLastPost, cTerms, cImages, cUserName
};

EstateListModel* MakeModel(EstateListScope scope)
{
    // The user column (the last) is an administrator's only, decided when the list is made.
    std::vector<ListColumn> columns = Columns();
    if (scope == EstateListScope::UserView && !CurrentUser.IsAdmin)
        columns.pop_back();
    auto* model = new EstateListModel(columns, {u"sm"_s, u"price"_s, u"images"_s});
    model->setFindColumns({model->columnOf(u"code"_s), model->columnOf(u"address"_s)});
    return model;
}

} // namespace

QIcon EstateRowTags::Icon() const
{
    // LoadRows keeps isDone within 0 to 2, so the icon names asked for are isdone0, isdone1 and
    // isdone2.
    return AppIcon(u"isdone"_s + QString::number(isDone));
}

QString EstateRowTags::PriceCell(bool showEuro) const
{
    return EstateList::PriceText(euro, showEuro);
}

QString EstateRowTags::TypeCell() const
{
    return TypeList().FullPath(type, u"GR"_s);
}

bool EstateRowTags::UsesLocation(qint32 id) const
{
    // Both the path and the id are wrapped in separators so that whole ids are compared. With a
    // path of 3>12 the text searched is >3>12>, which contains >12> but not >1>. An estate
    // therefore matches its own location and those above it in the path.
    return (u'>' + LocList().FullPathID(location) + u'>').contains(u'>' + QString::number(id) + u'>');
}

QString EstateRowTags::LocationCell() const
{
    return LocList().FullPath(location, u"GR"_s);
}

EstateList::EstateList(QObject* parent) : EstateList(EstateListScope::UserView, parent) {}

// The model is made while the base class is being constructed, before m_scope has a value, so
// MakeModel is handed the scope as an argument.
EstateList::EstateList(EstateListScope scope, QObject* parent)
    : TaggedList(MakeModel(scope), &DbEvents::EstateChanged, parent), m_scope(scope)
{
}

void EstateList::Initialize(QTreeView* List, FilterPanel* Filter, qint32 ownerID)
{
    // Zero or a negative number leaves OwnerID as it was. It is set before Attach so that a query
    // made from there on is already limited to the owner.
    if (ownerID > 0)
        OwnerID = ownerID;
    Attach(List, Filter, 9, Columns());
}

QString EstateList::GetListSQL(qint32 ID, QVariantList& params) const
{
    // Each condition with a placeholder adds its value to params at the same moment, because the
    // values are bound by position. For ID 7 and OwnerID 12 the text has est_id=? AND
    // est_ownerid=? and the values are 7, 12.
    QStringList where;
    if (ID > 0) {
        where << u"estates.est_id=?"_s;
        params << ID;
    }
    if (OwnerID > 0) {
        where << u"estates.est_ownerid=?"_s;
        params << OwnerID;
    }
    // The Office scope lifts two limits below: the one to the user's own estates and the one that
    // leaves out hidden clients. The underscore in the second is escaped because LIKE would
    // otherwise take it for any single character.
    const bool office = m_scope == EstateListScope::Office;
    if (!office && !CurrentUser.ViewEstates()) {
        where << u"estates.user_id=?"_s;
        params << CurrentUser.ID;
    }
    if (m_filter && m_filter->SelectedScopes() > 0) {
        // The chosen scopes are alternatives, so they are joined by OR inside brackets; without
        // these the AND of the other conditions would bind to one alternative only. The catalogue
        // is counted from 1. If no scope is collected, the condition is left out rather than
        // written as empty brackets.
        QStringList scopes;
        for (int i = 1; i <= ScopeList().ListCount(); ++i) {
            const qint32 id = ScopeList().List(i)->ID;
            if (m_filter->fltScope(id)) {
                scopes << u"estates.est_scope=?"_s;
                params << id;
            }
        }
        if (!scopes.isEmpty())
            where << u'(' + scopes.join(u" OR "_s) + u')';
    }
    // A hidden client's name begins with "_". An estate saved without an owner (the editor allows it
    // after asking) has no owner row: it is nobody's hidden estate and stays in the list.
    if (!office && !settings().ShowHidden)
        where << u"(clients.cl_lastname IS NULL OR NOT (clients.cl_lastname LIKE '\\_%' ESCAPE '\\'))"_s;
    // The fields follow the order of Col. The outer joins keep an estate that has no terms,
    // advertisement, user or client row, with nulls in those fields. Images are counted in a
    // subquery so that several images don't repeat the estate.
    return u"SELECT estates.est_id, estates.user_id, estates.est_code, estates.est_type, estates.est_scope, "
           "estates.est_ownerid, clients.cl_lastname, estates.est_coworkerid, estates.est_sm, estates.est_address, "
           "estates.est_location, estates.est_scopeprice, estates.est_indate, estates.est_deadline, "
           "estates.est_isdone, est_advertise.adv_lastpost, est_terms.Terms, "
           "(SELECT COUNT(*) FROM est_images WHERE est_images.est_id=estates.est_id) AS img_count, users.user_name "
           "FROM estates LEFT JOIN est_terms ON estates.est_id = est_terms.est_id "
           "LEFT JOIN est_advertise ON estates.est_id = est_advertise.est_id "
           "LEFT JOIN users ON estates.user_id = users.user_id "
           "LEFT JOIN clients ON estates.est_ownerid = clients.cl_id "_s +
           (where.isEmpty() ? QString() : u"WHERE "_s + where.join(u" AND "_s)) + FirstColumnOrder();
}

QString EstateList::FirstColumnOrder() const
{
    // The leading space matters, as this is appended straight to the last condition. The id
    // settles the order among estates with equal or missing codes.
    return u" ORDER BY estates.est_code NULLS FIRST, estates.est_id"_s;
}

QString EstateList::PriceText(double euro, bool showEuro)
{
    if (showEuro)
        return EstatePriceText(euro);
    // The amount goes through the currency type before conversion, and the result is a whole
    // number of drachmas, grouped as the locale does.
    const qint64 drachmas = PricePair::EuroToDrachmas(PricePair::ToCurrency(euro));
    return QLocale().toString(drachmas);
}

void EstateList::LoadRows(qint32 id)
{
    const bool showEuro = ShowEuro();
    // Many rows share a type, a disposition, a place, a user, a deadline, an area and a price: each
    // text is made once a load and kept once by the list, and the rows name it.
    QHash<qint32, ListText> types, scopes, places, users, images;
    // Prices can be keyed by the euro amount alone because showEuro is fixed for the whole load.
    QHash<double, ListText> areas, prices;
    QHash<ShortTextKey, ListText> deadlines;
    // The columns by key, looked up once rather than for every cell.
    const int at_code = ColumnOf(u"code"_s);
    const int at_indate = ColumnOf(u"indate"_s);
    const int at_deadline = ColumnOf(u"deadline"_s);
    const int at_type = ColumnOf(u"type"_s);
    const int at_scope = ColumnOf(u"scope"_s);
    const int at_sm = ColumnOf(u"sm"_s);
    const int at_price = ColumnOf(u"price"_s);
    const int at_address = ColumnOf(u"address"_s);
    const int at_location = ColumnOf(u"location"_s);
    const int at_terms = ColumnOf(u"terms"_s);
    const int at_images = ColumnOf(u"images"_s);
    const int at_user = ColumnOf(u"user"_s);
    const QLocale locale;
    const QString group = locale.groupSeparator();
    std::optional<ListText> yes;
    // One row's values for the filter, its storage used again from row to row.
    EstateMatchRow match;
    LoadTaggedRows(id, u"estates"_s, u"Ανάγνωση ακινήτων"_s, u"ακίνητα"_s,
                   [&](const ListRow& r, RowSink& sink, EstateRowTags& t) {
        const auto n = [&](int c) { return qint32(r.integer(c)); };
        const qint32 estId = n(cId);
        // The call also fills est_indate with the stored text, which is used further down when it
        // isn't a valid date.
        const QDate indate = r.date(cIndate, match.est_indate);
        match.est_id = estId;
        match.est_isdone = n(cIsDone);
        match.published = !r.isNull(cLastPost);
        // A null stays distinct from zero here, as it does for the area and the price below, so
        // the filter can tell a missing value from a real 0.
        match.est_coworkerid = r.isNull(cCowork) ? std::nullopt : std::optional<qint32>(n(cCowork));
        match.est_scope = n(cScope);
        match.est_type = n(cType);
        match.est_location = n(cLocation);
        match.est_sm = r.isNull(cSm) ? std::nullopt : std::optional<double>(r.real(cSm));
        match.est_scopeprice = r.isNull(cPrice) ? std::nullopt : std::optional<double>(r.real(cPrice));
        // Without a filter panel the owner alone decides. This holds for any OwnerID, while the
        // query names the owner only when it is positive.
        const bool passes = m_filter ? m_filter->MatchEstate(match) : n(cOwner) == OwnerID;
        if (!passes)
            return false;
        t.owner = n(cOwner);
        t.type = match.est_type;
        t.scope = match.est_scope;
        t.location = match.est_location;
        t.user = n(cUser);
        t.euro = r.real(cPrice);
        // Any other state shows as open.
        t.isDone = qint8(match.est_isdone >= 0 && match.est_isdone <= 2 ? match.est_isdone : 0);
        t.published = match.published;
        // The row is added only after it has passed, so a rejected one leaves nothing in the list.
        // The writes that follow fill this row, so they must come after it.
        QString* cells = sink.add(estId, indate);
        if (!indate.isValid())
            cells[at_indate] = match.est_indate;   // shown as it stands
        sink.write(at_code, r.bytes(cCode));
        // markNull names no column, so it has to follow the write of the code directly. It keeps a
        // missing code apart from an empty one.
        if (r.isNull(cCode))
            sink.markNull();
        sink.write(at_address, r.bytes(cAddress));
        // Only a deadline that yields a short key is shared between rows; any other text is stored
        // in its own cell.
        if (const auto deadlineKey = ShortText(r.bytes(cDeadline)))
            sink.show(at_deadline, Cached(deadlines, *deadlineKey, [&] { return sink.share(r.text(cDeadline)); }));
        else
            cells[at_deadline] = r.text(cDeadline);
        sink.show(at_type, Cached(types, t.type, [&] { return sink.share(t.TypeCell()); }));
        sink.show(at_scope, Cached(scopes, t.scope, [&] { return sink.share(ScopeText(t.scope)); }));
        // A missing area leaves the cell empty. Otherwise up to seven significant digits are shown
        // without group separators, so 1234.5 reads 1234,5 under a Greek locale.
        if (match.est_sm)
            sink.show(at_sm, Cached(areas, *match.est_sm, [&] {
                          return sink.share(locale.toString(*match.est_sm, 'g', 7).remove(group));
                      }));
        sink.show(at_price, Cached(prices, t.euro, [&] { return sink.share(PriceText(t.euro, showEuro)); }));
        sink.show(at_location, Cached(places, t.location, [&] { return sink.share(t.LocationCell()); }));
        // Only the presence of terms is shown, not their text. The shared word is made at the
        // first row that needs it.
        if (!r.isNull(cTerms)) {
            if (!yes)
                yes = sink.share(u"Ναί"_s);
            sink.show(at_terms, *yes);
        }
        if (const qint32 count = n(cImages); count > 0)
            sink.show(at_images, Cached(images, count, [&] { return sink.share(QString::number(count)); }));
        // The column is absent when MakeModel dropped it. The name is cached by user id, so the
        // first row of each user supplies it for the rest.
        if (at_user >= 0)
            sink.show(at_user, Cached(users, t.user, [&] { return sink.share(r.text(cUserName)); }));
        return true;
    });
}

qint32 EstateList::ClientID() const
{
    return FocusedTags().owner;
}

void EstateList::SelectAll()
{
    if (m_view)
        m_view->selectAll();
}

void EstateList::Find(const QString& Code, const QString& Address)
{
    // A code takes precedence: the address is searched only when the code is empty.
    if (!Code.isEmpty())
        FindContaining(ColumnOf(u"code"_s), Code);
    else
        FindContaining(ColumnOf(u"address"_s), Address);
}

void EstateList::Delete()
{
    DeleteRecords(
        [](qsizetype count, const QString& code) {
            return count > 1 ? u"Πρόκειται να διαγράψετε "_s + QString::number(count) + u" ακίνητα."_s
                             : u"Πρόκειται να διαγράψετε το ακίνητο με αρ. μητρώου \""_s + code + u"\"."_s;
        },
        u"Η διαγραφή ενός ακινήτου συνεπάγεται και την διαγραφή όλων τον "_s + u'\n' +
            u"πληροφοριών που σχετίζονται με το ακίνητο (όπως π.χ. εικόνες, και ιστορικό)."_s,
        [](qint32 id) { return Estate().Delete(id); }, u"Κάποια από τα ακίνητα που επιλέξατε δεν διαγράφτηκαν."_s);
}

void EstateList::PrintList(const QString& Title, const QString& HeadData)
{
    // An estate deleted since the print started is left out, not printed as an empty block.
    const QString document = ListDocument(HeadData, [](qint32 id) {
        // A fresh Estate for each id keeps one record's data out of the next one's page.
        Estate estate;
        return estate.Load(id) ? estate.GetDocument() : QString();
    });
    PreviewDocument(document, Title, 8, false);
}

void EstateList::SwitchUser(qint32 userID)
{
    // Giving estates away is an administrator's decision, whoever offers the command.
    if (!CurrentUser.IsAdmin)
        return;
    // The rows chosen now: each notice below refreshes its row, which may move it.
    std::vector<qint32> chosen;
    // TagsAt counts rows from 0, while Selected and ItemID count from 1. Estates already held by
    // the new user are skipped, so they cause no update or notice.
    for (int r = 0; r < ListCount(); ++r)
        if (Selected(r + 1) && TagsAt(r).user != userID)
            chosen.push_back(ItemID(r + 1));
    for (qint32 id : chosen) {
        // Each estate has a transaction of its own, so those already committed keep their new user
        // if a later one fails.
        Transaction tr(*dbMain);
        dbMain->Execute(u"UPDATE estates SET user_id=? WHERE est_id=?"_s, {userID, id});
        // A LAN client replays it at the office; without the journal the change would be lost.
        LogLanChange(id, ObjectKind::Estate, ChangeAction::Changed);
        NotifyChange(ObjectKind::Estate, id, ChangeAction::Changed);
        tr.Commit();
    }
}
