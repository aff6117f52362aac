#include "estates/EstateList.h"
#include "estates/Estate.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Icons.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/Settings.h"
#include "core/User.h"
#include "filter/FilterPanel.h"
#include "filter/PricePair.h"
#include "parties/PartyLinks.h"
#include "platform/AppServices.h"
#include "platform/Dates.h"
#include "platform/MsgBox.h"
#include "types/TypeCatalogue.h"
#include "widgets/GridLines.h"
#include "widgets/Progress.h"

#include <QApplication>
#include <algorithm>
#include <QColor>
#include <QLocale>
#include <QHeaderView>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList& Keys()
{
    static const QStringList keys{u"code"_s, u"indate"_s, u"deadline"_s, u"type"_s, u"scope"_s, u"sm"_s,
                                  u"price"_s, u"address"_s, u"location"_s, u"terms"_s, u"images"_s, u"user"_s};
    return keys;
}

const QStringList& Captions()
{
    static const QStringList captions{u"Αρ. Μητρώου"_s, u"Ημ. καταχώρησης"_s, u"Λήξη εντολής"_s, u"Είδος"_s,
                                      u"Διάθεση"_s, u"Τ.μ."_s, u"Τιμή (€)"_s, u"Διεύθυνση"_s, u"Τοποθεσία"_s,
                                      u"Ειδ. όροι"_s, u"Εικόνες"_s, u"Χρήστης"_s};
    return captions;
}

// The columns of the query, in order.
enum Col {
    cId, cUser, cCode, cType, cScope, cOwner, cLastName, cCowork, cSm, cAddress, cLocation, cPrice, cIndate,
    cDeadline, cIsDone, cLastPost, cTerms, cImages, cUserName
};

QString ScopeText(qint32 id)
{
    // A disposition removed meanwhile (or none) shows no name.
    const auto item = ScopeList().List(u"ID"_s + QString::number(id));
    return item ? item->ScopeName(u"GR"_s) : QString();
}

} // namespace

EstateListModel::EstateListModel(QStringList keys, QStringList captions, QObject* parent)
    : PartyListModel(keys, captions, int(keys.indexOf(u"indate"_s)), -1, parent), m_captionOverride(captions)
{
}

QVariant EstateListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole) {
        const QString key = headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString();
        if (key == u"sm"_s || key == u"price"_s || key == u"images"_s)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DecorationRole && index.column() == 0) {
        const qint32 done = tags.value(row(index.row()).id).isDone;
        return AppIcon(u"isdone"_s + QString::number(done >= 0 && done <= 2 ? done : 0));
    }
    if (role == Qt::ForegroundRole) {
        // A published advertisement shows the whole row in blue.
        const auto it = tags.constFind(row(index.row()).id);
        if (it != tags.cend() && it->published)
            return QColor(0, 0, 255);
        return {};
    }
    return PartyListModel::data(index, role);
}

QVariant EstateListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captionOverride.size())
        return m_captionOverride.at(section);
    return PartyListModel::headerData(section, orientation, role);
}

void EstateListModel::setCaption(int column, const QString& caption)
{
    m_captionOverride[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

static EstateListModel* MakeModel(QObject* parent)
{
    // The user column is an administrator's only, decided when the list is made.
    QStringList keys = Keys(), captions = Captions();
    if (!CurrentUser.IsAdmin) {
        keys.removeLast();
        captions.removeLast();
    }
    return new EstateListModel(keys, captions, parent);
}

EstateList::EstateList(QObject* parent) : PartyList(MakeModel(nullptr), 0, parent)
{
    m_estateModel = static_cast<EstateListModel*>(m_model);
}

void EstateList::Initialize(QTreeView* List, FilterPanel* Filter, qint32 ownerID)
{
    m_filter = Filter;
    if (m_filter) {
        m_filter->Initialize(9);
        m_filter->setFltView(1, true);
        connect(m_filter, &FilterPanel::ApplyFilter, this, [this] { Load(0); });
    }
    if (List) {
        Bind(List);
        List->header()->setSectionsMovable(true);
        static const int widths[] = {1200, 1200, 1200, 1680, 1340, 750, 1150, 1600, 1695, 700, 734, 1440};
        // The designed widths, never cutting a caption (with room for the sort arrow).
        for (int c = 0; c < m_model->columnCount(); ++c)
            List->header()->resizeSection(
                c, std::max(twips(widths[c]), List->header()->fontMetrics().horizontalAdvance(
                                                  m_model->headerData(c, Qt::Horizontal).toString()) + 32));
        ShowGridLines(List, Gridlines == 1);
    }
    if (ownerID > 0)
        OwnerID = ownerID;
    SetShowEuro(true);
    connect(&DBEvents, &DbEvents::EstateChanged, this, &EstateList::OnRecordChanged, Qt::UniqueConnection);
    connect(&DBEvents, &DbEvents::VisChanged, this, [this] { Load(0); });
    connect(&ScopeList(), &ScopeCatalogue::Changed, this, [this](qint32 id, qint32 action) {
        if (action == 2)
            refreshCells(ColumnOf(u"scope"_s), [id](const EstateRowTags& t) { return t.scope == id; },
                         [](const EstateRowTags& t) { return ScopeText(t.scope); });
    });
    connect(&TypeList(), &TypeCatalogue::Changed, this, [this](qint32 id, qint32 action) {
        if (action == 2)
            refreshCells(ColumnOf(u"type"_s), [id](const EstateRowTags& t) { return t.type == id; },
                         [](const EstateRowTags& t) { return TypeList().FullPath(t.type, u"GR"_s); });
    });
    connect(&LocList(), &LocationCatalogue::Changed, this, [this](qint32 id, qint32 action) {
        if (action != 2)
            return;
        const QString wanted = u'>' + QString::number(id) + u'>';
        refreshCells(ColumnOf(u"location"_s),
                     [wanted](const EstateRowTags& t) {
                         return (u'>' + LocList().FullPathID(t.location) + u'>').contains(wanted);
                     },
                     [](const EstateRowTags& t) { return LocList().FullPath(t.location, u"GR"_s); });
    });
}

void EstateList::Terminate()
{
    if (m_filter)
        disconnect(m_filter, nullptr, this, nullptr);
    m_filter = nullptr;
    disconnect(&DBEvents, nullptr, this, nullptr);
    disconnect(&ScopeList(), nullptr, this, nullptr);
    disconnect(&TypeList(), nullptr, this, nullptr);
    disconnect(&LocList(), nullptr, this, nullptr);
    m_model->clear();
    m_estateModel->tags.clear();
}

QString EstateList::GetListSQL(qint32 ID, QVariantList& params) const
{
    QStringList where;
    if (ID > 0) {
        where << u"estates.est_id=?"_s;
        params << ID;
    }
    if (OwnerID > 0) {
        where << u"estates.est_ownerid=?"_s;
        params << OwnerID;
    }
    if (!CurrentUser.ViewEstates()) {
        where << u"estates.user_id=?"_s;
        params << CurrentUser.ID;
    }
    if (m_filter && m_filter->SelectedScopes() > 0) {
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
    // A hidden client's name begins with "_"; an estate without an owner row is left out too.
    if (!ShowHidden)
        where << u"NOT (clients.cl_lastname LIKE '\\_%' ESCAPE '\\')"_s;
    return u"SELECT estates.est_id, estates.user_id, estates.est_code, estates.est_type, estates.est_scope, "
           "estates.est_ownerid, clients.cl_lastname, estates.est_coworkerid, estates.est_sm, estates.est_address, "
           "estates.est_location, estates.est_scopeprice, estates.est_indate, estates.est_deadline, "
           "estates.est_isdone, est_advertise.adv_lastpost, est_terms.Terms, "
           "(SELECT COUNT(*) FROM est_images WHERE est_images.est_id=estates.est_id) AS img_count, users.user_name "
           "FROM estates LEFT JOIN est_terms ON estates.est_id = est_terms.est_id "
           "LEFT JOIN est_advertise ON estates.est_id = est_advertise.est_id "
           "LEFT JOIN users ON estates.user_id = users.user_id "
           "LEFT JOIN clients ON estates.est_ownerid = clients.cl_id "_s +
           (where.isEmpty() ? QString() : u"WHERE "_s + where.join(u" AND "_s)) +
           u" ORDER BY estates.est_code"_s;
}

QString EstateList::PriceText(double euro, bool showEuro)
{
    if (showEuro)
        return EstatePriceText(euro);
    const qint64 drachmas = PricePair::EuroToDrachmas(PricePair::ToCurrency(euro));
    return QLocale().toString(drachmas);
}

void EstateList::LoadRows(qint32 id)
{
    if (m_filter)
        m_filter->CountSelected();
    QVariantList params;
    const QString sql = GetListSQL(id, params);
    const int columns = m_model->columnCount();
    QHash<qint32, EstateRowTags> tags;
    const bool showEuro = m_showEuro;
    // Many rows share a type, a disposition, a place and an entry date: each text is made once a load.
    QHash<qint32, QString> types, scopes, places;
    QHash<QString, QDate> dates;
    const auto cached = [](QHash<qint32, QString>& cache, qint32 key, const auto& make) {
        auto it = cache.constFind(key);
        if (it == cache.cend())
            it = cache.insert(key, make(key));
        return *it;
    };
    // The columns by key, looked up once rather than for every cell.
    const int at_code = ColumnOf(u"code"_s);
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
    ShowRows(*dbMain, sql, params, u"estates"_s, id, u"Ανάγνωση ακινήτων"_s, [&](const QVariantList& r) -> std::optional<PartyRow> {
        const auto s = [&](int c) { return IsNull(r[c]) ? QString() : r[c].toString(); };
        const auto n = [&](int c) { return qint32(NullToZero(r[c])); };
        const qint32 estId = n(cId);
        EstateMatchRow match;
        match.est_id = estId;
        match.est_isdone = n(cIsDone);
        match.published = !IsNull(r[cLastPost]);
        if (!IsNull(r[cCowork]))
            match.est_coworkerid = n(cCowork);
        match.est_scope = n(cScope);
        match.est_type = n(cType);
        match.est_location = n(cLocation);
        if (!IsNull(r[cSm]))
            match.est_sm = r[cSm].toDouble();
        if (!IsNull(r[cPrice]))
            match.est_scopeprice = r[cPrice].toDouble();
        match.est_indate = s(cIndate);
        const bool passes = m_filter ? m_filter->MatchEstate(match) : n(cOwner) == OwnerID;
        if (!passes) {
            if (id > 0) {
                m_model->removeId(estId);
                m_estateModel->tags.remove(estId);
            }
            return std::nullopt;
        }
        EstateRowTags t;
        t.owner = n(cOwner);
        t.type = match.est_type;
        t.scope = match.est_scope;
        t.location = match.est_location;
        t.user = n(cUser);
        t.euro = r[cPrice].toDouble();
        t.isDone = match.est_isdone;
        t.published = match.published;
        PartyRow row;
        row.id = estId;
        auto date = dates.constFind(match.est_indate);
        if (date == dates.cend())
            date = dates.insert(match.est_indate, ParseUserDate(match.est_indate));
        row.date = *date;
        row.cells.resize(columns);
        row.cells[at_code] = s(cCode);
        row.cells[at_deadline] = s(cDeadline);
        row.cells[at_type] =
            cached(types, t.type, [](qint32 id) { return TypeList().FullPath(id, u"GR"_s); });
        row.cells[at_scope] = cached(scopes, t.scope, ScopeText);
        row.cells[at_sm] =
            IsNull(r[cSm]) ? QString() : locale.toString(r[cSm].toDouble(), 'g', 7).remove(group);
        row.cells[at_price] = PriceText(t.euro, showEuro);
        row.cells[at_address] = s(cAddress);
        row.cells[at_location] =
            cached(places, t.location, [](qint32 id) { return LocList().FullPath(id, u"GR"_s); });
        row.cells[at_terms] = IsNull(r[cTerms]) ? QString() : u"Ναί"_s;
        row.cells[at_images] = n(cImages) > 0 ? QString::number(n(cImages)) : QString();
        if (at_user >= 0)
            row.cells[at_user] = s(cUserName);
        tags.insert(estId, t);
        if (id > 0)
            m_estateModel->tags.insert(estId, t);
        return row;
    });
    if (id <= 0)
        m_estateModel->tags = std::move(tags);
    if (id <= 0 && m_filter && ListCount() == 0 && m_filter->FilterActive())
        MsgBox(u"Δεν βρέθηκαν ακίνητα που να ικανοποιούν τις συνθήκες που ορίσατε στο φίλτρο εμφάνισης."_s,
               MsgIcon::Information);
}

void EstateList::refreshCells(int column, const std::function<bool(const EstateRowTags&)>& match,
                              const std::function<QString(const EstateRowTags&)>& text)
{
    RefreshTaggedCells(m_estateModel->tags, column, match, text);
}

void EstateList::SetShowEuro(bool value)
{
    m_showEuro = value;
    const int column = ColumnOf(u"price"_s);
    m_estateModel->setCaption(column, value ? u"Τιμή (€)"_s : u"Τιμή (Δρχ)"_s);
    refreshCells(column, [](const EstateRowTags&) { return true; },
                 [value](const EstateRowTags& t) { return PriceText(t.euro, value); });
}

qint32 EstateList::ClientID() const
{
    const qint32 id = ItemID();
    return id > 0 ? m_estateModel->tags.value(id).owner : 0;
}

void EstateList::SelectAll()
{
    if (m_view)
        m_view->selectAll();
}

void EstateList::Find(const QString& Code, const QString& Address)
{
    if (!Code.isEmpty())
        FindContaining(ColumnOf(u"code"_s), Code);
    else
        FindContaining(ColumnOf(u"address"_s), Address);
}

void EstateList::Delete()
{
    const QList<qint32> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    const int focused = FocusedRow();
    const QString code = m_model->text(focused >= 0 ? focused : m_model->rowOf(ids.first()), ColumnOf(u"code"_s));
    const QString first = ids.size() > 1
                              ? u"Πρόκειται να διαγράψετε "_s + QString::number(ids.size()) + u" ακίνητα."_s
                              : u"Πρόκειται να διαγράψετε το ακίνητο με αρ. μητρώου \""_s + code + u"\"."_s;
    const QString question = first + u'\n' + u"Η διαγραφή ενός ακινήτου συνεπάγεται και την διαγραφή όλων τον "_s +
                             u'\n' + u"πληροφοριών που σχετίζονται με το ακίνητο (όπως π.χ. εικόνες, και ιστορικό)."_s +
                             u'\n' + u"Θέλετε να συνεχίσετε;"_s;
    DeleteSelected(question, [](qint32 id) { return Estate().Delete(id); },
                   u"Κάποια από τα ακίνητα που επιλέξατε δεν διαγράφτηκαν."_s);
}

void EstateList::PrintList(const QString& Title, const QString& HeadData)
{
    PrintRows(Title, HeadData, [](qint32 id) {
        Estate estate;
        estate.Load(id);
        return estate.GetDocument();
    });
}

void EstateList::SwitchUser(qint32 userID)
{
    // Giving estates away is an administrator's decision, whoever offers the command.
    if (!CurrentUser.IsAdmin)
        return;
    for (qint32 id : SelectedIds()) {
        if (m_estateModel->tags.value(id).user == userID)
            continue;
        Transaction tr(*dbMain);
        dbMain->Execute(u"UPDATE estates SET user_id=? WHERE est_id=?"_s, {userID, id});
        // A LAN client replays it at the office; without the journal the change would be lost.
        LogLanChange(id, ObjectKind::Estate, ChangeAction::Changed);
        NotifyChange(ObjectKind::Estate, id, ChangeAction::Changed);
        tr.Commit();
    }
}

void EstateList::OnRelease(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::RightButton)
        return;
    FocusRowAt(pos);
    emit Changed();
    emit RightClick();
}
