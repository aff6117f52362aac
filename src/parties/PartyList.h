#pragma once
// What the client and partner-agent lists share: the bound list view, rows keyed by id, the focused
// and selected rows, the header sort and the events raised to the owning window.

#include "parties/PartyListModel.h"

#include <QObject>
#include <QPointer>
#include <optional>

#include <QTreeView>

class PartyList : public QObject
{
    Q_OBJECT
public:
    PartyList(PartyListModel* model, int mailColumn, QObject* parent);
    ~PartyList() override;

    int ListCount() const { return m_model->rowCount(); }
    // The id at a 1-based position, or of the focused row without one; 0 when there is none.
    qint32 ItemID(std::optional<int> position = std::nullopt) const;
    bool Selected(int position) const;
    // The ids of the selected rows, in list order.
    QList<qint32> SelectedIds() const;
    QString SelectedMail() const;
    QString SelectedName() const;

    PartyListModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    void HeaderClick(int column);

signals:
    void Changed();
    void DblClick();
    void LeftClick();
    void RightClick();

protected:
    // Binds the list view, letting go of one bound before.
    void Bind(QTreeView* list);
    int FocusedRow() const;
    void SelectOnly(int row);
    void FocusRowAt(const QPoint& pos);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The mouse differs between the two lists.
    virtual void OnLeftPress() {}
    virtual void OnClick() {}
    virtual void OnRelease(Qt::MouseButton button, const QPoint& pos) = 0;

    PartyListModel* m_model;
    QPointer<QTreeView> m_view;

private:
    int m_mailColumn;
};

// The hourglass for the length of a load or a delete, also when it ends in an error.
struct WaitCursor
{
    WaitCursor();
    ~WaitCursor();
};
