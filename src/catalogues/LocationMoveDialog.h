#pragma once
// Picks the location that the estates and requests of another location move to.

#include "catalogues/LocationTree.h"
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class LocationMoveDialog : public QDialog
{
    Q_OBJECT
public:
    // The picked location's id; 0 when the user gives up.
    static qint32 SelectLocation(qint32 sourceID, QWidget* parent = nullptr);

    explicit LocationMoveDialog(QWidget* parent = nullptr);
    void Load(qint32 sourceID);
    qint32 Result() const { return m_result; }

protected:
    void reject() override;

private:
    void NodeClick(QTreeWidgetItem* item);

    QTreeWidget* Tree = nullptr;
    LocationTree m_tree;
    QLineEdit* txtSrc = nullptr;
    QLineEdit* txtDst = nullptr;
    QPushButton* cmdMove = nullptr;
    QPushButton* cmdCancel = nullptr;
    qint32 m_source = 0;
    qint32 m_result = 0;
};
