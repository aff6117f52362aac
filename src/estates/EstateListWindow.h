#pragma once
// The estate register: the estates through the filter panel, found by code or address, with every
// estate command on the focused or the selected rows. While it is open it lends the main window's
// Estates menu items to its list.

#include "widgets/BorrowedControlList.h"

#include <QWidget>

class EstateList;
class FilterPanel;
class QLabel;
class QToolBar;
class QTreeView;
class TBarText;

class EstateListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit EstateListWindow(QWidget* parent = nullptr);
    ~EstateListWindow() override;

    // Opens or brings forward the one window. 0 keeps an open window as it is (a new one lists the
    // available estates); a disposition resets the filter to the available estates of it.
    static EstateListWindow* ViewEstates(qint32 ScpID);

    void EditEstate();
    void RemoveEstate();
    void ExecuteEstate();
    void ViewClient();
    void EstateHistory();
    void WebUpdate();
    void SwitchUser();
    void PrintList();
    void SyncEstates();
    void EditAdvertTexts();
    void ExportToSheet();

    EstateList* list() const { return eList; }
    FilterPanel* filter() const { return ctFilter; }

private:
    void UpdateCommands();
    void ShowMenu();
    void ToggleFilter();

    EstateList* eList = nullptr;
    FilterPanel* ctFilter;
    BorrowedControlList m_borrowed;
    QToolBar* tBar;
    TBarText *txtCode, *txtAddress;
    QTreeView* List;
    QLabel *sBarPanel1, *sBarPanel2;
};
