#pragma once
// The filter's check tree on screen. A left press on a node's tick image toggles it, a press on its
// text only selects it; Space and a double click toggle the selected node; a right press selects
// the node and asks its panel for the node's context action.

#include <QTreeView>

class FilterTreeModel;

class FilterTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit FilterTreeView(FilterTreeModel* model, QWidget* parent = nullptr);

    // Where the node's image is drawn, in viewport coordinates: the zone that toggles it.
    QRect TickRect(const QModelIndex& index) const;

signals:
    void RightPressed(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FilterTreeModel* m_model;
};
