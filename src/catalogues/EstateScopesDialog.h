#pragma once
// The dispositions window: lists, adds, renames and deletes dispositions.

#include "core/ChangeKinds.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class EstateScopesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EstateScopesDialog(QWidget* parent = nullptr);
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void SetButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addRow(qint32 ID);
    QTreeWidgetItem* row(qint32 ID) const;
    void scpList_Changed(qint32 ID, ChangeAction Action);
    // The rows of the whole catalogue, keeping the selection where it still exists.
    void fillRows();

    QTreeWidget* List = nullptr;
    QPushButton *cmdAdd, *cmdEdit, *cmdDelete, *cmdClose;
};
