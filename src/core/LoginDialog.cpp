/*
 * Asks for a user name and password in a small modal dialog of fixed size and hands them back
 * untested. The constructor builds and wires the controls, a click on OK stores both texts and
 * accepts, and Login returns what was stored.
 */
#include "core/LoginDialog.h"
#include "core/DialogInput.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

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
    // Each box said by its caption, which leads to it: the name box is the first control a reader meets.
    for (auto [caption, box] : {std::pair{QStringLiteral("Όνομα χρήστη"), txtName}, {QStringLiteral("Κωδικός"), txtPass}}) {
        auto* label = new QLabel(caption, frame);
        label->setBuddy(box);
        box->setAccessibleName(caption);
        const int row = box == txtName ? 0 : 1;
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
    }

    // Sets cmdOK and cmdCancel, so it has to come before the connections below, which use both.
    QHBoxLayout* buttons = OkCancelButtons(this, cmdOK, cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Follows the name alone: a name of three blanks trims to nothing and disables OK, while an
    // empty password is let through.
    connect(txtName, &QLineEdit::textChanged, this,
            [this](const QString& text) { cmdOK->setEnabled(!text.trimmed().isEmpty()); });
    connect(cmdOK, &QPushButton::clicked, this, &LoginDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterMovesFocus(this);
}

void LoginDialog::cmdOK_Click()
{
    // Stored before accept(), because Login reads m_result once exec() has returned.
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
