#pragma once
// The client editor: one client added, looked at or changed, with the tabs of his estates, requests
// and viewing history, and the printed client file.

#include "records/RecordDialog.h"

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QTreeView;
class Client;
class RecordList;

class ClientEditor : public RecordDialog
{
    Q_OBJECT
public:
    explicit ClientEditor(QWidget* parent = nullptr);
    ~ClientEditor() override;

    // Opens on client ID (0: a new one) on the tab of tabKey ("" the first). Modal: the client's id once
    // the window closed (0 for a new client not saved); modeless or refused: 0.
    qint32 Edit(qint32 ID, bool ShowModal, const QString& tabKey);
    // The same without the estates, requests and history tabs.
    qint32 View(qint32 ID, bool ShowModal);

    Client* record() const { return cItem.get(); }

protected:
    bool SaveBeforeClose() override;

private:
    bool SaveClient();
    void ShowClient();   // the record into the controls
    void ShowCaption();
    void CopyControlsToClient();
    void InitClientLists();
    void FillNameLists();
    void UpdateClientCommands();
    void TabSwitch();
    void EditHistory(qint32 id);
    // The estate or request of that id (0: a new one) of this client, in its editor.
    void EditRecord(bool estate, qint32 id);
    void PrintClient();
    // Saves the shown changes after asking; false when the user would not.
    bool SaveFirst(const QString& question);
    void ExportCard();
    QString TabKey(int index) const;

    std::unique_ptr<Client> cItem;
    bool NewClientHintShown = false;
    QTabWidget* TabStrip;
    QLineEdit *txtLName, *txtADT, *txtAFM, *txtDOY, *txtAddress, *txtZip, *txtCity, *txtPhone0, *txtPhone1, *txtFAX,
        *txtMobile, *txtEmail;
    QComboBox *cmbFName, *cmbOccup;
    QListWidget* lstType;
    QDateEdit* dtInDate;
    QPlainTextEdit* txtNotes;
    QTreeView *estList, *reqList, *hstList;
    QToolBar* tBar;
    // The tool bar's commands on the list of one tab; the history has no currency.
    struct ListCommands
    {
        QAction *add = nullptr, *edit = nullptr, *del = nullptr, *curr = nullptr;
    };
    ListCommands estCommands, reqCommands, histCommands;
    QAction* histExport = nullptr;   // the viewings to a spreadsheet or a calendar
    QPushButton *cmdSendMail, *cmdPrev, *cmdNext, *cmdPrint, *cmdVCard, *cmdSave, *cmdCancel;
    QLabel *panelEstates, *panelRequests;
    RecordList* hList = nullptr;   // the client's viewings, once the history subsystem binds them
    RecordList* eList = nullptr;   // the client's estates
    RecordList* rList = nullptr;   // the client's requests
};
