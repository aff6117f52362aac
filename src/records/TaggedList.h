#pragma once
// What the estate and request lists share on top of the party list: a filter panel, prices in euro
// or in drachmas, and rows that keep, besides their texts, the ids their cells were made from (their
// tags), so that a renamed disposition, type or place rewrites the cells that show it.
//
// A list's Tags type holds `scope` (a disposition id) and `published`, and answers for its row:
//   QIcon Icon() const                    the first column's icon
//   QString PriceCell(bool showEuro) const
//   bool UsesType(qint32 id) const        QString TypeCell() const
//   bool UsesLocation(qint32 id) const    QString LocationCell() const

#include "core/Databases.h"
#include "platform/desktop/ReadableColours.h"
#include "records/RecordList.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class DbEvents;
class FilterPanel;

// A column as designed: its key, its caption and its width in twips.
struct ListColumn
{
    QString key, caption;
    int width;
};

// The keys and the captions of these columns, in order.
QStringList ColumnKeys(const std::vector<ListColumn>& columns);
QStringList ColumnCaptions(const std::vector<ListColumn>& columns);

template <class Tags>
class TaggedListModel : public RecordListModel
{
public:
    // The "indate" column shows the entry date; the columns of rightKeys are right-aligned, and are the
    // list's quantities.
    TaggedListModel(const std::vector<ListColumn>& columns, QStringList rightKeys, QObject* parent = nullptr)
        : TaggedListModel(ColumnKeys(columns), ColumnCaptions(columns), std::move(rightKeys), parent)
    {
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::TextAlignmentRole) {
            const QString key = headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString();
            return m_rightKeys.contains(key) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        }
        if (role == Qt::DecorationRole && index.column() == 0)
            return tagsAt(slotAt(index.row())).Icon();
        if (role == Qt::ForegroundRole || role == Qt::BackgroundRole || role == kFixedColoursRole) {
            // A published advertisement shows the whole row in the design's blue, on the white it was drawn for.
            if (!tagsAt(slotAt(index.row())).published)
                return {};
            static const ItemColours published = DesignText(QColor(0, 0, 255));
            return role == Qt::ForegroundRole ? QVariant(published.text)
                   : role == Qt::BackgroundRole ? QVariant(published.background)
                                                : QVariant(published.fixed);
        }
        return RecordListModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < m_captionOverride.size())
            return m_captionOverride.at(section);
        return RecordListModel::headerData(section, orientation, role);
    }

    void setCaption(int column, const QString& caption)
    {
        m_captionOverride[column] = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }

    // The tags of the row kept in that slot, or of the row of that id; empty ones when there is none.
    const Tags& tagsAt(int slot) const
    {
        static const Tags none{};
        return slot >= 0 && size_t(slot) < m_tags.size() ? m_tags[size_t(slot)] : none;
    }
    const Tags& tagsOf(qint32 id) const
    {
        const int r = rowOf(id);
        return tagsAt(r < 0 ? -1 : slotAt(r));
    }
    void setTags(int slot, Tags t)
    {
        if (slot < 0)
            return;
        if (size_t(slot) >= m_tags.size())
            m_tags.resize(size_t(slot) + 1);
        m_tags[size_t(slot)] = std::move(t);
    }
    // The tags of a shown row after its one-row refresh: the row's icon and colour come from them,
    // and the refresh announced the row before they were known.
    void setTagsOf(qint32 id, Tags t)
    {
        const int r = rowOf(id);
        if (r < 0)
            return;
        setTags(slotAt(r), std::move(t));
        emit dataChanged(index(r, 0), index(r, columnCount() - 1), {Qt::DecorationRole, Qt::ForegroundRole, Qt::BackgroundRole});
    }

protected:
    void slotsCleared() override { m_tags = {}; }
    void slotsExpected(size_t rows) override { m_tags.reserve(rows); }

private:
    TaggedListModel(const QStringList& keys, const QStringList& captions, QStringList rightKeys, QObject* parent)
        : RecordListModel(keys, captions, int(keys.indexOf(u"indate")), -1, parent), m_captionOverride(captions),
          m_rightKeys(std::move(rightKeys))
    {
        QList<int> quantities;
        for (const QString& key : std::as_const(m_rightKeys))
            if (const int c = int(keys.indexOf(key)); c >= 0)
                quantities << c;
        setQuantityColumns(quantities);
    }

    QStringList m_captionOverride, m_rightKeys;
    ListVector<Tags> m_tags;   // by slot
};

// The steps of a tagged list that need no tags type; TaggedList<Tags> adds those that do.
class TaggedListBase : public RecordList
{
    Q_OBJECT
public:
    // The change hub's signal of the listed records.
    using RecordSignal = void (DbEvents::*)(qint32, ChangeAction);

    bool ShowEuro() const { return m_showEuro; }
    void SetShowEuro(bool value);
    // Lets go of the filter panel, the change hub and the catalogues, and empties the list.
    void Terminate();
    int ColumnOf(const QString& key) const { return m_model->columnOf(key); }
    // The query and its values for a load of all rows (0) or of one record (tests read it).
    virtual QString GetListSQL(qint32 ID, QVariantList& params) const = 0;
    // How GetListSQL ends when it orders the rows by the list's first column, a text under GREEKCI
    // (with Null texts first); empty when it orders them otherwise. On an engine that collates by
    // calling back into the program, a full load reads the rows without it and orders them itself,
    // one key a row, where the engine would collate both texts at each of its comparisons.
    virtual QString FirstColumnOrder() const { return {}; }

protected:
    TaggedListBase(RecordListModel* model, RecordSignal changed, QObject* parent);

    // Binds the view and the filter panel (made for that kind of record), gives the columns their
    // designed widths and follows the records, the visibility and the catalogues; the sources of an
    // earlier binding are let go first.
    void Attach(QTreeView* List, FilterPanel* Filter, int filterKind, const std::vector<ListColumn>& designed);
    // The filter counts its choices before a load reads its query.
    void PrepareFilter();
    // A full load that an active filter left empty tells the user that no such records (a plural
    // noun) were found.
    void ReportNoneFound(qint32 id, const QString& records);
    // Asks, in the words of first(count, code of the focused or first selected), then of consequences,
    // and deletes the selected records.
    void DeleteRecords(const std::function<QString(qsizetype, const QString&)>& first, const QString& consequences,
                       const std::function<QString(qint32)>& remove, const QString& refusedHead);

    // Which cells to rewrite: every price (a currency switch; the column's caption too) or those of
    // the rows that show a renamed disposition, type or place.
    enum class Source { Price, Scope, Type, Location };
    virtual void RewriteCells(Source source, qint32 id) = 0;
    static QString PriceCaption(bool showEuro);

    void OnClick() override { emit LeftClick(ItemID()); }

    QPointer<FilterPanel> m_filter;

private:
    void DisconnectSources();

    RecordSignal m_changed;
    bool m_showEuro = true;
};

template <class Tags>
class TaggedList : public TaggedListBase
{
public:
    using Model = TaggedListModel<Tags>;

protected:
    TaggedList(Model* model, RecordSignal changed, QObject* parent) : TaggedListBase(model, changed, parent) {}

    // A list may make its model again: m_model is always one of its kind.
    Model* taggedModel() const { return static_cast<Model*>(m_model); }
    // The tags of the row at that position, or of the focused row; empty ones without it.
    const Tags& TagsAt(int row) const
    {
        return taggedModel()->tagsAt(row >= 0 && row < ListCount() ? m_model->slotAt(row) : -1);
    }
    const Tags& FocusedTags() const { return TagsAt(FocusedRow()); }

    // Loads the rows of the query: make(row, sink, tags) puts a row into the sink and fills its tags,
    // or turns down (false) a row the filter leaves out. A one-row load updates that row and its
    // tags in place.
    template <class Make>
    void LoadTaggedRows(qint32 id, const QString& table, const QString& caption, const QString& records, Make make)
    {
        PrepareFilter();
        QVariantList params;
        QString sql = GetListSQL(id, params);
        const QString order = FirstColumnOrder();
        const bool orderHere = id <= 0 && !order.isEmpty() && sql.endsWith(order) && dbMain->CollatesByCallback();
        if (orderHere)
            sql.chop(order.size());
        Model& model = *taggedModel();
        std::optional<Tags> one;
        ShowRows(*dbMain, sql, params, table, id, caption, [&](const ListRow& r, RowSink& sink) {
            Tags t;
            if (!make(r, sink, t))
                return false;
            if (id > 0)
                one = std::move(t);
            else
                model.setTags(sink.slot(), std::move(t));
            return true;
        }, orderHere ? FillOrder::Stored : FillOrder::FirstColumn);
        if (one)
            model.setTagsOf(id, std::move(*one));
        ReportNoneFound(id, records);
    }

    void RewriteCells(Source source, qint32 id) override
    {
        switch (source) {
        case Source::Price: {
            const bool euro = ShowEuro();
            const int column = ColumnOf(QStringLiteral("price"));
            taggedModel()->setCaption(column, PriceCaption(euro));
            Rewrite(column, [](const Tags&) { return true; }, [euro](const Tags& t) { return t.PriceCell(euro); });
            break;
        }
        case Source::Scope:
            Rewrite(ColumnOf(QStringLiteral("scope")), [id](const Tags& t) { return t.scope == id; },
                    [](const Tags& t) { return ScopeText(t.scope); });
            break;
        case Source::Type:
            Rewrite(ColumnOf(QStringLiteral("type")), [id](const Tags& t) { return t.UsesType(id); },
                    [](const Tags& t) { return t.TypeCell(); });
            break;
        case Source::Location:
            Rewrite(ColumnOf(QStringLiteral("location")), [id](const Tags& t) { return t.UsesLocation(id); },
                    [](const Tags& t) { return t.LocationCell(); });
            break;
        }
    }


private:
    // Rewrites one column of the rows whose tags match, from their tags; the rows are put in order
    // once afterwards when the list is sorted by that column.
    template <class Match, class Text>
    void Rewrite(int column, Match match, Text text)
    {
        const Model& model = *taggedModel();
        taggedModel()->rewriteColumn(column, [&](int slot, QString& cell) {
            const Tags& t = model.tagsAt(slot);
            if (!match(t))
                return false;
            cell = text(t);
            return true;
        });
    }
};
