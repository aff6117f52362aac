#pragma once
// The editor of one viewing: who saw the estate (a client on file or a visitor typed by name), which
// estate (found by its code), when, and notes. Modal; the lists learn of a save through the change hub.

#include "records/RecordDialog.h"

#include <memory>

class ClientBox;
class History;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

class HistoryEditor : public RecordDialog
{
    Q_OBJECT
public:
    explicit HistoryEditor(QWidget* parent = nullptr);
    ~HistoryEditor() override;

    // ID above 0 edits that viewing; else a new one of the client, else of the estate.
    void Edit(qint32 ID, qint32 clientID, qint32 estateID);
    // Opens a fresh editor and waits for it to close.
    static void Open(qint32 ID, qint32 clientID, qint32 estateID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool SaveBeforeClose() override;

private:
    void FindEstate();
    void ShowEstate();
    // The entry's client, date, time and notes into the window, with its caption.
    void ShowEntry();
    void SaveEntry();
    void CopyControlsToEntry();

    std::unique_ptr<History> hItem;
    ClientBox* txtClient;
    QLineEdit *txtClientPhones, *txtCode, *txtScope, *txtType, *txtAddress, *txtLoc, *txtOwner, *txtOwnerPhones;
    QPushButton *cmdCode, *cmdOK, *cmdCancel;
    QDateEdit* dtDate;
    QTimeEdit* dtTime;
    QPlainTextEdit* txtNotes;
};
