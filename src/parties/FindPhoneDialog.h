#pragma once
// Whose number is it: every client the user may see and every partner agent with a phone, second
// phone, fax or mobile number that begins with the typed digits.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class FindPhoneDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindPhoneDialog(QWidget* parent = nullptr);
    // The one window: shown, or brought forward with its content.
    static FindPhoneDialog* ShowWindow(QWidget* parent = nullptr);

private:
    void Find();
    void OpenRow();

    QLineEdit* txtPhone;
    QPushButton *cmdFind, *cmdClose;
    QTreeWidget* List;
};
