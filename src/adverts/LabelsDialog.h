#pragma once
// Address labels of clients and partner agents, gathered from the lists' label commands until the
// user removes them or closes the window, and made into a label sheet. One shared window.

#include "adverts/LabelSheet.h"
#include "core/ChangeKinds.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;

class LabelsDialog : public QDialog
{
    Q_OBJECT
public:
    static LabelsDialog& shared();
    static LabelsDialog* Instance();

    // Adds the label of a client or a partner agent (any other kind) and shows the window.
    void AddLabel(qint32 ID, ObjectKind LabelType);
    // Writes the sheet and opens it; "" when nothing was written.
    QString CreateLabels();
    // Asks, then removes the selected labels.
    void RemoveSelected();
    int LabelCount() const;

private:
    LabelsDialog();
    void refreshStatus();
    QList<LabelRow> rows() const;

    QCheckBox* chkOccup;
    QCheckBox* chkAddress;
    QCheckBox* chkPhone;
    QCheckBox* chkMobile;
    QPlainTextEdit* txtTitle;
    QTreeWidget* List;
    QLabel* lblCount;
    QLabel* lblPages;
};
