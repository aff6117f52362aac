#pragma once
// The web check: the estates the site lists are compared with the advertisements the database
// records as published; each disagreement is listed with its repair, and the repairs mark
// advertisements published or not and ask the site to remove what the database does not hold.

#include "platform/network/HttpTransfer.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class WebPost;

class WebSyncWindow : public QDialog
{
    Q_OBJECT
public:
    enum RepairState { Reset = 1, MarkPublished = 2, RemoveFromSite = 3, Ok = 4 };

    explicit WebSyncWindow(QWidget* parent = nullptr);

    static QString GetFixActionName(int state);
    static QString ShowFixDescription(int state);
    int FindRowByID(qint32 id) const;

    void cmdSync_Click();
    void cmdFix_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void addRow(qint32 id, const QString& code, int state);
    void setState(int row, int state);
    int stateOf(int row) const;
    void eList_Click();

    QLabel* lblAction;
    QPushButton* cmdSync;
    QPushButton* cmdFix;
    QPushButton* cmdClose;
    QTreeWidget* eList;
    QPlainTextEdit* txtDesc;
    WebPost* m_webPost;
    HttpTransfer m_inet;
};
