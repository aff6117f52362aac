/*
 * Gives a view a delegate that paints each item as usual and then draws its bottom and right
 * edges. ShowGridLines installs it on first need and afterwards only flips its flag;
 * GridLinesShown reads that flag, and another kind of delegate counts as off.
 */
#include "widgets/GridLines.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class GridLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool lines = false;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!lines)
            return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

} // namespace

void ShowGridLines(QAbstractItemView* view, bool on)
{
    auto* delegate = dynamic_cast<GridLineDelegate*>(view->itemDelegate());
    if (!delegate) {
        if (!on)
            return;
        // A view does not own its delegate, so the view is made its parent to have it deleted.
        delegate = new GridLineDelegate(view);
        view->setItemDelegate(delegate);
    }
    delegate->lines = on;
    view->viewport()->update();
}

bool GridLinesShown(const QAbstractItemView* view)
{
    const auto* delegate = dynamic_cast<const GridLineDelegate*>(view->itemDelegate());
    return delegate && delegate->lines;
}
