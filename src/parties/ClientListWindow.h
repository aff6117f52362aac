#pragma once
// The client register: the clients by role and entry date, found by name or tax number, with every
// client command on the focused or the selected rows.

#include "widgets/BorrowedControlList.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QToolBar;
class QTreeView;
class TBarText;
class ClientList;
class OptionalDateEdit;

class ClientListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ClientListWindow(QWidget* parent = nullptr);
    ~ClientListWindow() override;

    // Shows the list in that view (0 all, 1..5 a role), loading the window when needed.
    static ClientListWindow* LoadClients(quint8 fltView);

    void EditClient();
    void RemoveClient();
    void ViewClientEstates();
    void ViewClientRequests();
    void ViewClientHistory();
    void ViewFinalClientEstate();
    void SendEmail();
    void AddLabels();
    void SyncClients();
    void PrintList();
    void ExportToSheet();
    void ExportCards();
    void UpdateCommands();

    ClientList* list() const { return cList; }

private:
    void OpenEditor(qint32 id, const QString& tabKey);
    void ViewChanged();
    void ApplyColumnWidths();
    void SaveColumnWidths();
    void ShowMenu();

    ClientList* cList = nullptr;
    BorrowedControlList m_borrowed;
    QToolBar* tlBar;
    TBarText *txtName, *txtAFM;
    QComboBox* cmbView;
    OptionalDateEdit *dtFrom, *dtTo;
    QTreeView* List;
    QLabel* sBarPanel1;
};
