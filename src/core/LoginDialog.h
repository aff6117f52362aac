#pragma once
// The login dialog: a name and a password, exactly as typed.

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

struct LoginInput
{
    QString name;
    QString password;
};

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    // Shows the dialog modally; nothing when it is cancelled or closed.
    static std::optional<LoginInput> Login();

private:
    void cmdOK_Click();

    QLineEdit* txtName;
    QLineEdit* txtPass;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    std::optional<LoginInput> m_result;
};
