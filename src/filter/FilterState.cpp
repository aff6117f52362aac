/*
 * Builds the filter's check tree from the catalogues, keeps it in step with them, and answers for
 * one id at a time whether it is ticked. Initialize subscribes and fills the tree; after that the
 * catalogue handlers all end in catalogueChanged, which edits single nodes. Ticks live only in the
 * tree. CountSelected turns them into counters and has to run after ticks change and before
 * FilterActive, which reads the counters and not the tree. Terminate ends the subscriptions and
 * empties the tree.
 */
#include "filter/FilterState.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "types/TypeCatalogue.h"

using namespace Qt::StringLiterals;

namespace {

const QString Checked = u"checked"_s;
const QString Unchecked = u"unchecked"_s;

QString viewKey(int i)
{
    return u"V"_s + QString::number(i);
}

// Has to give the same text as "S" plus the item's Key(), which Initialize uses for the node:
// setFltScope and sList_Changed find the node by this form, such as SID12 for id 12. typeKey is
// bound to the type nodes in the same way.
QString scopeKey(qint32 id)
{
    return u"SID"_s + QString::number(id);
}

QString typeKey(qint32 id)
{
    return u"TID"_s + QString::number(id);
}

QString locationKey(qint32 id)
{
    return u"LID"_s + QString::number(id);
}

QString coworkerKey(qint32 id)
{
    return u"C"_s + QString::number(id);
}

} // namespace

FilterState::FilterState(QObject* parent) : QObject(parent), m_tree(this) {}

// Needs a Terminate before it runs again: the connection list is replaced rather than extended,
// and AddNode refuses keys that are already in the tree.
void FilterState::Initialize(qint32 filterType)
{
    FilterType = filterType;
    const bool estates = filterType == EstateFilter;
    m_subscriptions = {
        connect(&ScopeList(), &ScopeCatalogue::Changed, this, &FilterState::sList_Changed),
        connect(&TypeList(), &TypeCatalogue::Changed, this, &FilterState::tList_Changed),
        connect(&LocList(), &LocationCatalogue::Changed, this, &FilterState::lList_Changed),
    };

    m_tree.AddNode({}, u"V"_s, estates ? u"Ακίνητα"_s : u"Ζητήσεις"_s, u"view"_s, std::nullopt, true);
    m_tree.AddNode(u"V"_s, u"V1"_s, estates ? u"Διαθέσιμα"_s : u"Που εκρεμούν"_s, Unchecked, 1);
    m_tree.AddNode(u"V"_s, u"V2"_s, estates ? u"Ολοκληρωμένα"_s : u"Ολοκληρωμένες"_s, Unchecked, 2);
    if (estates)
        m_tree.AddNode(u"V"_s, u"V3"_s, u"Ολοκληρωμένα από τρίτους"_s, Unchecked, 3);
    // The web view keeps number 4 in both lists, though V3 exists for estates only. On a request
    // list fltView(3) finds no node and is false.
    m_tree.AddNode(u"V"_s, u"V4"_s, estates ? u"Δημοσιευμένα στο web"_s : u"Δημοσιευμένες στο web"_s, Unchecked, 4);
    if (estates) {
        m_tree.AddNode(u"V"_s, u"V5"_s, u"Από συνεργάτες"_s, Unchecked, 5);
        LoadCoworkerNodes();
    }

    m_tree.AddNode({}, u"S"_s, u"Διάθεση"_s, u"scope"_s, std::nullopt, true);
    for (int p = 1; p <= ScopeList().ListCount(); ++p) {
        const ScopeItemPtr item = ScopeList().List(p);
        m_tree.AddNode(u"S"_s, u"S"_s + item->Key(), item->ScopeName(u"GR"_s), Unchecked, item->ID);
    }

    m_tree.AddNode({}, u"T"_s, u"Είδος"_s, u"type"_s, std::nullopt, true);
    LoadTypeNodes();
    m_tree.AddNode({}, u"L"_s, u"Περιοχή"_s, u"loc"_s, std::nullopt, true);
    LoadLocationNodes();
}

void FilterState::LoadTypeNodes()
{
    // Two passes, because AddNode refuses a child whose parent is not there yet: first the
    // categories (parentID 0), then the types below them. Type 12 with parentID 3 goes under TID3
    // wherever the two stand in the catalogue.
    const int count = TypeList().ListCount(0);
    for (int p = 1; p <= count; ++p) {
        const TypeItemPtr item = TypeList().List(p);
        if (item->parentID == 0)
            m_tree.AddNode(u"T"_s, u"T"_s + item->Key(), item->TypeName(u"GR"_s), Unchecked, item->ID, true);
    }
    // A type whose category has no node is left out.
    for (int p = 1; p <= count; ++p) {
        const TypeItemPtr item = TypeList().List(p);
        if (item->parentID > 0)
            m_tree.AddNode(typeKey(item->parentID), u"T"_s + item->Key(), item->TypeName(u"GR"_s), Unchecked, item->ID);
    }
}

void FilterState::LoadLocationNodes()
{
    // Level by level, so that a parent's node stands before its children; a place whose parent has
    // no node (a broken chain) is left out.
    const int count = LocList().ListCount(-1);
    for (int level = 0; level <= 3; ++level) {
        for (int p = 1; p <= count; ++p) {
            const LocItemPtr item = LocList().List(p);
            if (item->LocType != level)
                continue;
            // A level 0 place goes under the group; a level 2 place with parentID 7 goes under
            // LID7, which an earlier pass must have added.
            const QString parent = level == 0 ? u"L"_s : locationKey(item->parentID);
            m_tree.AddNode(parent, locationKey(item->ID), item->LocName(u"GR"_s), Unchecked, item->ID, level == 0);
        }
    }
}

void FilterState::LoadCoworkerNodes()
{
    auto rs = dbUser->OpenRecordset(u"SELECT co_id, co_lname, co_fname FROM coworkers ORDER BY co_fname NULLS FIRST, co_lname NULLS FIRST, co_id;"_s);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const qint32 id = qint32(NullToZero(rs->Fields(0)));
        // Either name may be null; the trim then takes away the joining space, so a lone name has
        // no blank before or after it.
        const QString text = NullToEmpty(rs->Fields(1)).toString() + u" "_s + NullToEmpty(rs->Fields(2)).toString();
        m_tree.AddNode(u"V5"_s, coworkerKey(id), text.trimmed(), Unchecked, id);
    }
}

void FilterState::Terminate()
{
    // Disconnected before the tree is emptied, so that no catalogue notice adds a node to it
    // afterwards. Criteria and bounds are left as they are.
    for (const auto& c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    m_tree.Clear();
}

void FilterState::Clear()
{
    for (const FilterNode* node : m_tree.Nodes())
        if (node->checked())
            m_tree.SetChecked(node->key, false);
    // A type whose node a catalogue change removed has no name to get back; its criteria go all the same.
    while (!m_fieldFilters.isEmpty()) {
        const TypeItemPtr holder = m_fieldFilters.takeFirst();
        const TypeItemPtr item = TypeList().List(holder->Key());
        m_tree.SetText(u"T"_s + holder->Key(), item ? item->TypeName(u"GR"_s) : QString());
        holder->ClearFields();
    }
    m_hits.clear();
    SMFrom = SMTo = 0;
    Price = PriceFrom = 0;
    DateFrom = DateTo = QDate();
}

void FilterState::CountSelected()
{
    SelectedViews = SelectedScopes = SelectedTypes = SelectedLocs = SelectedCoworks = 0;
    for (const FilterNode* node : m_tree.Nodes()) {
        if (!node->checked())
            continue;
        // The first letter of the key gives the group: V5 counts as a view, C5 as a partner, TID5
        // as a type. Group nodes share these letters but do not get here, as they cannot be
        // ticked.
        switch (node->key.at(0).unicode()) {
        case u'V': ++SelectedViews; break;
        case u'S': ++SelectedScopes; break;
        case u'T': ++SelectedTypes; break;
        case u'L': ++SelectedLocs; break;
        case u'C': ++SelectedCoworks; break;
        default: break;
        }
    }
    // A new load: the stored field values and the catalogue are read again.
    m_hits.clear();
    m_categories.clear();
}

bool FilterState::FilterActive() const
{
    const int ticked = SelectedViews + SelectedScopes + SelectedTypes + SelectedLocs + SelectedCoworks;
    // The sum stands for "is any of these set": one ticked view alone gives 1 > 0. It relies on no
    // term being negative, since a negative one could cancel another. Criteria on type fields are
    // not part of it and do not make the filter active by themselves.
    return ticked + double(SMFrom) + double(SMTo) + Price + PriceFrom > 0 || DateFrom.isValid() || DateTo.isValid();
}

bool FilterState::fltView(int i) const
{
    return m_tree.IsChecked(m_tree.Node('V', i));
}

void FilterState::setFltView(int i, bool on)
{
    m_tree.SetChecked(viewKey(i), on);
}

bool FilterState::fltScope(qint32 id) const
{
    return m_tree.IsChecked(m_tree.Node('S', id));
}

void FilterState::setFltScope(qint32 id, bool on)
{
    m_tree.SetChecked(scopeKey(id), on);
}

bool FilterState::fltType(qint32 id) const
{
    const FilterNode* node = m_tree.Node('T', id);
    if (!node)
        return false;
    if (node->checked())
        return true;
    // The parent is a category or the group T. The group has no tag, so value_or(0) > 0 lets only
    // a category pass its tick down.
    const FilterNode* parent = node->parent;
    return parent && parent->tag.value_or(0) > 0 && parent->checked();
}

void FilterState::setFltType(qint32 id, bool on)
{
    m_tree.SetChecked(typeKey(id), on);
}

bool FilterState::fltLocation(qint32 id) const
{
    if (id <= 0)
        return false;
    // Climbs until a ticked place is found or the group L, which has no tag, ends the walk. With
    // LID7 ticked, id 40 below it looks at LID40, then LID7, and is true.
    for (const FilterNode* node = m_tree.Node('L', id); node && node->tag; node = node->parent)
        if (node->checked())
            return true;
    return false;
}

void FilterState::setFltLocation(qint32 id, bool on)
{
    m_tree.SetChecked(locationKey(id), on);
}

bool FilterState::fltCoworker(qint32 id) const
{
    // Looks at the partner's own node only; a tick on V5 above it does not count here, unlike that
    // of a category or a higher place.
    return m_tree.IsChecked(m_tree.Node('C', id));
}

void FilterState::setFltCoworker(qint32 id, bool on)
{
    m_tree.SetChecked(coworkerKey(id), on);
}

bool FilterState::HasFieldFilter(qint32 typeID) const
{
    return std::any_of(m_fieldFilters.cbegin(), m_fieldFilters.cend(),
                       [typeID](const TypeItemPtr& h) { return h->ID == typeID; });
}

TypeItemPtr FilterState::FieldFilter(qint32 typeID) const
{
    for (const TypeItemPtr& holder : m_fieldFilters)
        if (holder->ID == typeID)
            return holder;
    return {};
}

void FilterState::RemoveFieldFilter(qint32 typeID)
{
    m_fieldFilters.removeIf([typeID](const TypeItemPtr& h) { return h->ID == typeID; });
    m_hits.remove(typeID);
}

void FilterState::SetFieldFilter(const TypeItemPtr& holder)
{
    // Removing first keeps one holder per type and drops the hits found for the old criteria; a
    // type set again moves to the end of the list.
    RemoveFieldFilter(holder->ID);
    if (holder->FieldCount() > 0)
        m_fieldFilters.append(holder);
}

QString FilterState::FieldFilterText(const QString& name, const TypeItemPtr& holder)
{
    if (!holder || holder->FieldCount() == 0)
        return name;
    QStringList pairs;
    for (int p = 1; p <= holder->FieldCount(); ++p) {
        const TypeFieldPtr criterion = holder->Fields(p);
        // A yes/no value of -1 gives YesText(); 0, or a value that does not convert to a number,
        // gives NoText().
        const QString shown = criterion->FieldType == FieldYesNo
                                  ? (criterion->Value.toInt() == -1 ? YesText() : NoText())
                                  : StoredFieldText(criterion->FieldType, criterion->Value);
        pairs << criterion->Caption(u"GR"_s) + u":"_s + shown;
    }
    return name + u" ("_s + pairs.join(u", "_s) + u")"_s;
}

void FilterState::sList_Changed(qint32 ID, ChangeAction Action)
{
    // An item the catalogue no longer holds is gone, whatever the notice said.
    const ScopeItemPtr item = ScopeList().List(u"ID"_s + QString::number(ID));
    if (!item)
        return catalogueChanged(scopeKey(ID), ID, ChangeAction::Deleted, QString(), QString());
    catalogueChanged(scopeKey(ID), ID, Action, u"S"_s, item->ScopeName(u"GR"_s));
}

void FilterState::tList_Changed(qint32 ID, ChangeAction Action)
{
    const TypeItemPtr item = TypeList().List(u"ID"_s + QString::number(ID));
    if (!item)
        return catalogueChanged(typeKey(ID), ID, ChangeAction::Deleted, QString(), QString());
    catalogueChanged(typeKey(ID), ID, Action, item->parentID == 0 ? u"T"_s : typeKey(item->parentID),
                     item->TypeName(u"GR"_s));
}

void FilterState::lList_Changed(qint32 ID, ChangeAction Action)
{
    const LocItemPtr item = LocList().List(u"ID"_s + QString::number(ID));
    if (!item)
        return catalogueChanged(locationKey(ID), ID, ChangeAction::Deleted, QString(), QString());
    catalogueChanged(locationKey(ID), ID, Action, item->parentID == 0 ? u"L"_s : locationKey(item->parentID),
                     item->LocName(u"GR"_s));
}

void FilterState::catalogueChanged(const QString& key, qint32 ID, ChangeAction Action, const QString& parentKey,
                                   const QString& name)
{
    // The tree follows the catalogue node by node and is never rebuilt: a node keeps its tick and
    // its place, and a missing node or parent skips the step.
    if (Action == ChangeAction::Deleted) {
        // Takes the whole branch: with a category go the nodes of its types, and their ticks with
        // them. The counters keep the old numbers until the next CountSelected.
        m_tree.RemoveNode(key);
        return;
    }
    // An added item goes through the two steps below as well: if its key was in the tree already,
    // AddNode does nothing and the node still gets the current name.
    if (Action == ChangeAction::Added)
        m_tree.AddNode(parentKey, key, name, Unchecked, ID);
    m_tree.SetText(key, name);
    m_tree.SetTag(key, ID);
}
