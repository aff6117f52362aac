#pragma once
// The workgroup editor: the exchange server's address, the workgroup's name and password, the
// server's answer to a connect (the workgroup, this station, the partner stations) and the save.

#include <QDialog>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class WorkGroup;

class SyncEditor : public QDialog
{
    Q_OBJECT
public:
    explicit SyncEditor(QWidget* parent = nullptr);
    ~SyncEditor() override;

    // Shows the workgroup of that entry (0: a new one) modally.
    void Edit(qint32 grpID);
    // The steps behind the window's modal run, for callers that show it themselves.
    void Prepare(qint32 grpID);

    QLineEdit *txtServer, *txtGroup, *txtGroupPass, *txtGroupDesc, *txtGroupType, *txtStation, *txtStationDesc;
    QTreeWidget* List;
    QPushButton *cmdConnect, *cmdSave, *cmdClose;
    QPlainTextEdit* txtLog;

    WorkGroup& Group();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void ShowWorkgroup();
    void Connect();
    void SaveWorkgroup();
    bool refuseClosing();

    std::unique_ptr<WorkGroup> m_group;
};
