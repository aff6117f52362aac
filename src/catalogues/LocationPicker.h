#pragma once
// The location window: keeps the four-level location tree and, in pick mode, chooses a location.

#include "catalogues/LocationTree.h"
#include <QDialog>
#include <QList>

class QAction;
class QMenu;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBarText;

class LocationPicker : public QDialog
{
    Q_OBJECT
public:
    // The chosen location's id; the id passed in when the user cancels.
    static qint32 SelectLocation(qint32 ID, QWidget* parent = nullptr);

    explicit LocationPicker(QWidget* parent = nullptr);
    ~LocationPicker() override;
    // Pick mode with ID selected (the first node stays selected when ID is not in the tree).
    void EnterPickMode(qint32 ID);
    qint32 Result() const { return m_result; }

    void SetFormControls();
    void AddLocation(qint32 parentID);
    void EditLocation();
    void DeleteLocation();
    void MoveEstatesAndRequests();
    void FindNode(const QString& text, bool forward);
    LocationTree& tree() { return m_tree; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void LocList_Changed(qint32 ID, ChangeAction Action);
    void applyPendingRemovals();
    void addFromCarrier(const QAction* carrier);
    void choose();
    QAction* action(const QString& name, const QString& caption);

    QTreeWidget* Tree = nullptr;
    LocationTree m_tree;
    TBarText* txtSearch = nullptr;
    QStatusBar* sBar = nullptr;
    QMenu* mnTree = nullptr;
    QAction *mnNewCountry, *mnNewRegion, *mnNewCity, *mnNewTerritory, *mnEdit, *mnRemove, *mnMoveEstates, *mnSelect,
        *mnbClose;
    QAction *btnCountry, *btnRegion, *btnCity, *btnTerritory;
    QToolButton* btnAdd = nullptr;
    QString m_btnAddKey;
    QToolButton *btnEdit = nullptr, *btnRemove = nullptr, *btnFindPrev = nullptr, *btnFindNext = nullptr;
    qint32 m_result = 0;
    bool m_modeFlag = true;   // false while picking and not cancelled
    QList<qint32> m_pendingRemovals;
};
