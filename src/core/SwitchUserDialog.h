#pragma once
// Picks the user who receives another user's records.

#include <QDialog>

class QListWidget;
class QPushButton;

class SwitchUserDialog : public QDialog
{
    Q_OBJECT

public:
    // The picked user's id, or 0 when cancelled. excludedId is left out of the list (0: nobody).
    static qint32 SwitchUser(qint32 excludedId, QWidget* parent = nullptr);

private:
    explicit SwitchUserDialog(QWidget* parent);
    void pick();

    QListWidget* List;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    qint32 m_result = 0;
};
