/*
 * Lets the user choose one user from a modal list and hands back that user's id. SwitchUser builds
 * the dialog on the stack, fills the list and waits in exec; OK or a double click goes through
 * pick, which stores the chosen id in m_result and closes. Cancel and the window's close button
 * leave m_result at 0.
 */
#include "core/SwitchUserDialog.h"
#include "core/UserStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SwitchUserDialog::SwitchUserDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmUser_Switch"));
    setWindowTitle(QStringLiteral("Μεταφορά αντικειμένων σε χρήστη"));

    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Επιλογή χρήστη"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Ακύρωση"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Ακύρωση επιλογής"));
    // Keeps OK the default button even while Cancel has the focus.
    cmdCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Επιλέξτε τον χρήστη στον οποίο θέλετε να γίνει η μεταφορά"), this));
    layout->addWidget(List);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &SwitchUserDialog::pick);
    connect(List, &QListWidget::itemDoubleClicked, this, &SwitchUserDialog::pick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SwitchUserDialog::pick()
{
    // With no current row, as in an empty list, the dialog still closes as accepted and the caller
    // gets 0, the same as after a cancel.
    if (QListWidgetItem* item = List->currentItem())
        m_result = item->data(Qt::UserRole).toInt();
    accept();
}

qint32 SwitchUserDialog::SwitchUser(qint32 excludedId, QWidget* parent)
{
    SwitchUserDialog dialog(parent);
    for (const UserRow& user : UserStore::All()) {
        if (user.ID == excludedId)
            continue;
        auto* item = new QListWidgetItem(user.UserName, dialog.List);
        // The id travels with its row, so two users of the same name stay distinct.
        item->setData(Qt::UserRole, user.ID);
    }
    if (dialog.List->count() > 0)
        dialog.List->setCurrentRow(0);
    dialog.exec();
    return dialog.m_result;
}
