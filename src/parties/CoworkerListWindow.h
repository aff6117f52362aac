#pragma once
// The register of the office's partner agents, lawyers and notaries.

#include "widgets/BorrowedControlList.h"

#include <QWidget>

class QLabel;
class QToolBar;
class QTreeView;
class TBarText;
class CoworkerList;

class CoworkerListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CoworkerListWindow(QWidget* parent = nullptr);
    ~CoworkerListWindow() override;
    // Shows the window, loading it when needed.
    static CoworkerListWindow* ShowList();

    void EditCoworker();
    void RemoveCoworker();
    void SendEmail();
    void AddLabels();
    void SyncCoworkers();
    void ExportToSheet();
    void ExportCards();
    void UpdateCommands();

    CoworkerList* list() const { return cList; }

private:
    void ShowMenu();

    CoworkerList* cList;
    BorrowedControlList m_borrowed;
    QToolBar* tBar;
    TBarText* txtName;
    QTreeView* List;
    QLabel* sBarPanel1;
};
