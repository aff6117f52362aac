/*
 * Does the work of a tagged list that doesn't depend on its tags type: following its sources,
 * switching currency, reporting an empty result and asking before a deletion. Attach ties the
 * view, the filter panel, the change hub and the catalogues to the list. From then on a filter or
 * visibility change reloads all rows, while a renamed catalogue item or a currency switch goes
 * through the virtual RewriteCells, which rewrites cells from the tags without a query. Terminate
 * undoes the connections before it empties the model.
 */
#include "records/TaggedList.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/DbEvents.h"
#include "core/Settings.h"
#include "filter/FilterPanel.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeCatalogue.h"
#include "widgets/GridLines.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QStringList ColumnKeys(const std::vector<ListColumn>& columns)
{
    QStringList keys;
    for (const ListColumn& c : columns)
        keys << c.key;
    return keys;
}

QStringList ColumnCaptions(const std::vector<ListColumn>& columns)
{
    QStringList captions;
    for (const ListColumn& c : columns)
        captions << c.caption;
    return captions;
}

TaggedListBase::TaggedListBase(RecordListModel* model, RecordSignal changed, QObject* parent)
    : RecordList(model, 0, parent), m_changed(changed)
{
}

QString TaggedListBase::PriceCaption(bool showEuro)
{
    return showEuro ? u"Τιμή (€)"_s : u"Τιμή (Δρχ)"_s;
}

void TaggedListBase::Attach(QTreeView* List, FilterPanel* Filter, int filterKind, const std::vector<ListColumn>& designed)
{
    // Without this a second Attach would connect everything twice, and each signal would then load
    // or rewrite twice.
    DisconnectSources();
    m_filter = Filter;
    if (m_filter) {
        m_filter->Initialize(filterKind);
        m_filter->setFltView(1, true);
        connect(m_filter, &FilterPanel::ApplyFilter, this, [this] { Load(0); });
    }
    if (List) {
        Bind(List);
        List->header()->setSectionsMovable(true);
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const QString key = m_model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
            // A designed width never cuts its caption (with room for the sort arrow).
            const int caption = List->header()->fontMetrics().horizontalAdvance(
                                    m_model->headerData(c, Qt::Horizontal).toString()) + 32;
            // Columns are matched by key, so the order of the designed list doesn't matter. A
            // caption 60 pixels wide needs 92 here, so a designed width of 70 pixels becomes 92
            // and one of 120 stays.
            for (const ListColumn& column : designed)
                if (column.key == key)
                    List->header()->resizeSection(c, std::max(twips(column.width), caption));
        }
        ShowGridLines(List, settings().Gridlines == 1);
    }
    // Each binding starts in euro, whatever was shown before; this also sets the price column's
    // caption.
    SetShowEuro(true);
    connect(&DBEvents, m_changed, this, &TaggedListBase::OnRecordChanged);
    connect(&DBEvents, &DbEvents::VisChanged, this, [this] { Load(0); });
    // The rows keep the ids their cells were made from, so a renamed item is shown at once.
    connect(&ScopeList(), &ScopeCatalogue::Changed, this, [this](qint32 id, ChangeAction action) {
        if (action == ChangeAction::Changed)
            RewriteCells(Source::Scope, id);
    });
    connect(&TypeList(), &TypeCatalogue::Changed, this, [this](qint32 id, ChangeAction action) {
        if (action == ChangeAction::Changed)
            RewriteCells(Source::Type, id);
    });
    connect(&LocList(), &LocationCatalogue::Changed, this, [this](qint32 id, ChangeAction action) {
        if (action == ChangeAction::Changed)
            RewriteCells(Source::Location, id);
    });
}

void TaggedListBase::DisconnectSources()
{
    // The pointer is a QPointer, so it reads null if the panel was destroyed first.
    if (m_filter)
        disconnect(m_filter, nullptr, this, nullptr);
    m_filter = nullptr;
    // The hub's two signals are named one by one, so other connections from it to this list stay.
    disconnect(&DBEvents, m_changed, this, nullptr);
    disconnect(&DBEvents, &DbEvents::VisChanged, this, nullptr);
    disconnect(&ScopeList(), nullptr, this, nullptr);
    disconnect(&TypeList(), nullptr, this, nullptr);
    disconnect(&LocList(), nullptr, this, nullptr);
}

void TaggedListBase::Terminate()
{
    // Disconnected first, so that no late signal can fill the emptied list again.
    DisconnectSources();
    m_model->clear();
}

void TaggedListBase::SetShowEuro(bool value)
{
    // Stored before the rewrite, because RewriteCells reads it back through ShowEuro.
    m_showEuro = value;
    RewriteCells(Source::Price, 0);
}

void TaggedListBase::PrepareFilter()
{
    if (m_filter)
        m_filter->CountSelected();
}

void TaggedListBase::ReportNoneFound(qint32 id, const QString& records)
{
    // Only a full load (id 0) speaks; refreshing one record that the filter now leaves out stays
    // silent.
    if (id <= 0 && m_filter && ListCount() == 0 && m_filter->FilterActive()) {
        // The window's count reads 0 before the user is told that nothing was found.
        emit Changed(ItemID());
        MsgBox(u"Δεν βρέθηκαν "_s + records + u" που να ικανοποιούν τις συνθήκες που ορίσατε στο φίλτρο εμφάνισης."_s,
               MsgIcon::Information);
    }
}

void TaggedListBase::DeleteRecords(const std::function<QString(qsizetype, const QString&)>& first,
                                   const QString& consequences, const std::function<QString(qint32)>& remove,
                                   const QString& refusedHead)
{
    const QList<qint32> ids = SelectedIds();
    // Past this point ids.first() is valid.
    if (ids.isEmpty())
        return;
    const int focused = FocusedRow();
    // With no focused row, the code of the first selected record stands in the question.
    const QString code = m_model->text(focused >= 0 ? focused : m_model->rowOf(ids.first()), ColumnOf(u"code"_s));
    DeleteSelected(first(ids.size(), code) + u'\n' + consequences + u'\n' + u"Θέλετε να συνεχίσετε;"_s, remove,
                   refusedHead);
}
