#pragma once
// What the list filter holds and how it judges a row, without any window: the check tree, the
// counters of ticked nodes, the area, price and entry-date bounds, and the criteria on the fields
// of property types. The filter panel shows it and the finders preset it; the estate and request
// lists count it once per load and ask it about every row.

#include "core/ChangeKinds.h"
#include "filter/FilterRows.h"
#include "filter/FilterTreeModel.h"
#include "types/TypeItem.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class FilterState : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 EstateFilter = 9;
    static constexpr qint32 RequestFilter = 11;

    explicit FilterState(QObject* parent = nullptr);

    // Public for reading; only the filter writes them. The counters change only in CountSelected.
    qint32 FilterType = 0;
    qint16 SelectedViews = 0;
    qint16 SelectedScopes = 0;
    qint16 SelectedTypes = 0;
    qint16 SelectedLocs = 0;
    qint16 SelectedCoworks = 0;

    // The bounds; 0 and a null date leave a bound out.
    float SMFrom = 0;
    float SMTo = 0;
    double Price = 0;        // euro: the most a row may ask
    // Euro: the least a request may offer. Only the request finder sets it, to the estate's price,
    // so that the clients who can afford the estate are the ones found.
    double PriceFrom = 0;
    QDate DateFrom;
    QDate DateTo;

    FilterTreeModel* Tree() { return &m_tree; }
    const FilterTreeModel* Tree() const { return &m_tree; }

    // Builds the tree for an estate (9) or a request list (any other value) and follows the
    // catalogues of dispositions, types and locations from then on.
    void Initialize(qint32 filterType);
    // Stops following the catalogues and removes every node.
    void Terminate();
    // Unticks every node, drops every criterion and every bound. The counters stay.
    void Clear();
    void CountSelected();
    // Whether anything restricts the rows, by the counters as CountSelected left them.
    bool FilterActive() const;

    bool fltView(int i) const;
    void setFltView(int i, bool on);
    bool fltScope(qint32 id) const;
    void setFltScope(qint32 id, bool on);
    // Also true when the type's category is ticked.
    bool fltType(qint32 id) const;
    void setFltType(qint32 id, bool on);
    // Also true when a place above it is ticked; never for an id of 0 or less.
    bool fltLocation(qint32 id) const;
    void setFltLocation(qint32 id, bool on);
    bool fltCoworker(qint32 id) const;
    void setFltCoworker(qint32 id, bool on);

    // Criteria on type fields: one holder per type that has any, in the order they were set.
    bool HasFieldFilter(qint32 typeID) const;
    TypeItemPtr FieldFilter(qint32 typeID) const;
    // Keeps the holder when it has a criterion, else forgets the type's criteria.
    void SetFieldFilter(const TypeItemPtr& holder);
    void RemoveFieldFilter(qint32 typeID);
    const QList<TypeItemPtr>& FieldFilters() const { return m_fieldFilters; }
    // "Name (Caption:Value, ...)", or the plain name when the holder has no criterion.
    static QString FieldFilterText(const QString& name, const TypeItemPtr& holder);

    bool MatchEstate(const EstateMatchRow& row) const;
    bool MatchEstate(const Recordset& rs) const;
    bool MatchRequest(const RequestMatchRow& row) const;
    bool MatchRequest(const Recordset& rs) const;
    // True when the estate's stored values meet every criterion held for the type.
    bool MatchTypeFields(qint32 estateID, qint32 typeID) const;

private:
    void LoadTypeNodes();
    void LoadLocationNodes();
    void LoadCoworkerNodes();
    void sList_Changed(qint32 ID, ChangeAction Action);
    void tList_Changed(qint32 ID, ChangeAction Action);
    void lList_Changed(qint32 ID, ChangeAction Action);
    // The catalogue handlers' common steps; parentKey is the node to add under.
    void catalogueChanged(const QString& key, qint32 ID, ChangeAction Action, const QString& parentKey,
                          const QString& name);
    bool dateInRange(const QString& text) const;
    // The estates whose stored values meet every criterion of the type, found once per count.
    const QSet<qint32>& criteriaHits(qint32 typeID) const;

    FilterTreeModel m_tree;
    QList<TypeItemPtr> m_fieldFilters;
    QList<QMetaObject::Connection> m_subscriptions;
    mutable QHash<qint32, QSet<qint32>> m_hits;
    // Each type's category as the catalogue had it at the count.
    mutable QHash<qint32, qint32> m_categories;
};
