#pragma once
// The register of the office's partner agents, lawyers and notaries.

#include "mainwindow/clsControlList.h"

#include <QWidget>

class QLabel;
class QToolBar;
class QTreeView;
class TBarText;
class clsCoworkList;

class frmCoWork_List : public QWidget
{
    Q_OBJECT
public:
    explicit frmCoWork_List(QWidget* parent = nullptr);
    ~frmCoWork_List() override;
    // Shows the window, loading it when needed.
    static frmCoWork_List* ShowList();

    void EditCoworker();
    void RemoveCoworker();
    void SendEmail();
    void AddLabels();
    void SyncCoworkers();
    void UpdateCommands();

    clsCoworkList* list() const { return cList; }

private:
    void ShowMenu();

    clsCoworkList* cList;
    clsControlList m_borrowed;
    QToolBar* tBar;
    TBarText* txtName;
    QTreeView* List;
    QLabel* sBarPanel1;
};
