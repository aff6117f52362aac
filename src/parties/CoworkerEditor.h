#pragma once
// The partner-agent editor: one partner agent, lawyer or notary added or changed.

#include "records/RecordDialog.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class Coworker;

class CoworkerEditor : public RecordDialog
{
    Q_OBJECT
public:
    explicit CoworkerEditor(QWidget* parent = nullptr);
    ~CoworkerEditor() override;

    // Opens modally on partner agent ID (0: a new one); the saved id, 0 when nothing was saved or the
    // partner agent does not exist.
    qint32 Edit(qint32 ID);

    Coworker* record() const { return cItem.get(); }

protected:
    bool SaveBeforeClose() override;

private:
    bool SaveCoworker();
    void ShowCoworker();   // the record into the controls
    void CopyControlsToCoworker();

    std::unique_ptr<Coworker> cItem;
    QTabWidget* TabStrip;
    QLineEdit *txtLName, *txtCompany, *txtAFM, *txtDOY, *txtAddress, *txtZip, *txtCity, *txtPhone0, *txtPhone1,
        *txtFAX, *txtMobile, *txtURL, *txtEmail;
    QComboBox *cmbFName, *cmbOccup;
    QPlainTextEdit* txtNotes;
    QPushButton *cmdURL, *cmdEmail, *cmdNotes, *cmdOK, *cmdCancel;
};
