#pragma once
// The modal editor of one client request and its advertisement texts, from which a stored
// request's advertisement is published or withdrawn. Saving keeps the window open; closing drops
// what was not saved, without asking.

#include "records/RecordDialog.h"

#include <QList>
#include <memory>

class ClientBox;
class EstateScopes;
class EstateTypes;
class NumericBox;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class Request;

class RequestEditor : public RecordDialog
{
    Q_OBJECT
public:
    explicit RequestEditor(QWidget* parent = nullptr);
    ~RequestEditor() override;

    // Fills the window for request reqID (0: a new request for client clID) and shows it modally.
    void Edit(qint32 reqID, qint32 clID);
    // The filling alone, without showing the window.
    void Fill(qint32 reqID, qint32 clID);
    // Checks the client, copies the controls into the request and saves it; false when refused or
    // when the save failed.
    bool Save();

    Request* request() const { return rItem.get(); }
    QScrollArea* advertArea() const { return picAdv; }
    QList<QPlainTextEdit*> advertBoxes() const { return txtAdv; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool SaveBeforeClose() override;

private:
    void ShowCaption();
    void ShowDrachmas();
    void BuildAdvertBoxes();
    void CopyControlsToRequest();
    void UpdateAdvertButtons();
    void SelectLocation(int Index);
    void SetLocation(int Index, qint32 id);
    void PostAdvert(bool withdraw);
    void rItem_Changed();

    std::unique_ptr<Request> rItem;
    QTabWidget* TabStrip = nullptr;
    QLineEdit* txtCode = nullptr;
    QCheckBox* chkAutoCode = nullptr;
    ClientBox* txtClient = nullptr;
    EstateScopes* cmbScope = nullptr;
    EstateTypes* cmbType[3] = {};
    QLineEdit* txtLoc[3] = {};
    QToolButton* cmdSelectLoc[3] = {};
    NumericBox* nmSM[2] = {};
    NumericBox* nmPrice[2] = {};
    QDateEdit* dtInDate = nullptr;
    QCheckBox* chkDone = nullptr;
    QPlainTextEdit* txtNotes = nullptr;
    QScrollArea* picAdv = nullptr;
    QVBoxLayout* m_advLayout = nullptr;
    QList<QLabel*> lblAdv;
    QList<QPlainTextEdit*> txtAdv;
    QPushButton* cmdPublish = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;
    QStatusBar* sBar = nullptr;
};

// The request's editor, modal; a new request (reqID 0) is made for the client clID.
void EditRequest(qint32& reqID, qint32& clID);
