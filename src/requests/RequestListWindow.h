#pragma once
// The request register: the clients' requests through the filter panel, found by code, with every
// request command on the selected rows. While it is open it holds the main window's Requests items.

#include "widgets/BorrowedControlList.h"

#include <QWidget>

class FilterPanel;
class QLabel;
class QToolBar;
class QTreeView;
class RequestList;
class TBarText;

class RequestListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit RequestListWindow(QWidget* parent = nullptr);
    ~RequestListWindow() override;

    // Opens the window, or brings it forward; a disposition above 0 lists the pending requests of
    // that disposition, 0 on an open window keeps its list and filter.
    static RequestListWindow* ViewRequests(qint32 ScpID);

    void ExecuteRequest();
    void EditRequest();
    void RemoveRequest();
    void ViewClient();
    void PrintList();
    void WebUpdate();
    void SyncRequests();
    void ExportToSheet();
    void UpdateCommands();

    RequestList* list() const { return rList; }
    FilterPanel* filter() const { return ctFilter; }

private:
    void ShowMenu();

    RequestList* rList = nullptr;
    BorrowedControlList m_borrowed;
    QToolBar* tBar;
    TBarText* txtCode;
    FilterPanel* ctFilter;
    QTreeView* List;
    QLabel* sBarPanel1;
    QLabel* sBarPanel2;
};
