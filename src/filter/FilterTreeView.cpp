/*
 * Turns mouse and key events into selection, toggling and a context signal for the check tree. A
 * left press compares its point with TickRect to tell the tick image from the text. Toggling goes
 * through the model's ToggleNode, whose dataChanged repaints the row, so the view keeps no tick
 * state itself.
 */
#include "filter/FilterTreeView.h"
#include "filter/FilterTreeModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

FilterTreeView::FilterTreeView(FilterTreeModel* model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    setObjectName(QStringLiteral("Tree"));
    setModel(model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Long names and criteria summaries scroll sideways in the narrow panel instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Stretching would override the resize mode for the last section, here the only one, and fit
    // it to the panel again.
    header()->setStretchLastSection(false);
}

QRect FilterTreeView::TickRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    // The style lays out only the parts flagged here; without the decoration flag there would be
    // no image area to return.
    option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    option.icon = index.data(Qt::DecorationRole).value<QIcon>();
    option.text = index.data(Qt::DisplayRole).toString();
    option.decorationSize = iconSize();
    return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

void FilterTreeView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) {
        QTreeView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        setCurrentIndex(at);
        scrollTo(at);
        emit RightPressed(at);
        return;
    }
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    setCurrentIndex(at);
    scrollTo(at);
    if (TickRect(at).contains(event->position().toPoint()))
        m_model->ToggleNode(at);
}

void FilterTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Wherever on the row: the node toggles, and nothing opens or folds. The press before it
    // selected the node already; a double click that comes alone selects it here.
    if (event->button() != Qt::LeftButton)
        return;
    if (const QModelIndex at = indexAt(event->position().toPoint()); at.isValid())
        setCurrentIndex(at);
    // Two quick clicks on the tick image are two toggles, one from the press and one here, so the
    // tick ends as it was.
    if (currentIndex().isValid())
        m_model->ToggleNode(currentIndex());
}

void FilterTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            m_model->ToggleNode(currentIndex());
        // Returns even without a current node, so QTreeView does not handle a plain Space itself.
        return;
    }
    QTreeView::keyPressEvent(event);
}
