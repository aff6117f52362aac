#pragma once
// Every stored workgroup, with the default one marked; opens the editor on one and makes one the
// default. The exchange itself works with the workgroup of entry 1 alone.

#include <QDialog>
#include <QList>

class QAction;
class QStatusBar;
class QToolBar;
class QTreeWidget;

class SyncListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SyncListDialog(QWidget* parent = nullptr);

    void LoadGroups();
    void SetDefaultGroup(qint32 wgID);

    QToolBar* tBar;
    QTreeWidget* List;
    QStatusBar* sBar;

private:
    void SetButtons();
    QList<QAction*> m_rowButtons;   // the commands that need a selected workgroup
};
