#include "core/LoginDialog.h"
#include "core/DialogInput.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmUser_Login"));
    setWindowTitle(QStringLiteral("Σύνδεση χρήστη"));

    auto* frame = new QGroupBox(this);
    auto* grid = new QGridLayout(frame);
    txtName = new QLineEdit(frame);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtPass = new QLineEdit(frame);
    txtPass->setObjectName(QStringLiteral("txtPass"));
    txtPass->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("Όνομα χρήστη"), frame), 0, 0);
    grid->addWidget(txtName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Κωδικός"), frame), 1, 0);
    grid->addWidget(txtPass, 1, 1);

    QHBoxLayout* buttons = OkCancelButtons(this, cmdOK, cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(txtName, &QLineEdit::textChanged, this,
            [this](const QString& text) { cmdOK->setEnabled(!text.trimmed().isEmpty()); });
    connect(cmdOK, &QPushButton::clicked, this, &LoginDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterMovesFocus(this);
}

void LoginDialog::cmdOK_Click()
{
    m_result = LoginInput{txtName->text(), txtPass->text()};
    accept();
}

std::optional<LoginInput> LoginDialog::Login()
{
    LoginDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.m_result;
}
