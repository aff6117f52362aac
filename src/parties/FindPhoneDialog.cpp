/*
 * Looks up a typed phone number among clients and coworkers and lists the matches in one tree.
 * Find queries PartyStore for each group and stores the kind and id inside every row. OpenRow
 * reads them back on a double click to choose the right editor. ShowWindow reuses an open dialog
 * found by its object name, and a closed one deletes itself, so the next call builds a new one.
 */
#include "parties/FindPhoneDialog.h"
#include "core/User.h"
#include "parties/PartyStore.h"
#include "records/RecordList.h"
#include "parties/PartyEditors.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace {
// Kind markers kept in the UserRole data of column 0; OpenRow treats whatever is not ClientRow as
// a coworker.
constexpr int ClientRow = 1;
constexpr int CoworkerRow = 2;
}

FindPhoneDialog::FindPhoneDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFind_Phone"));
    // Comes after setObjectName because ShowWindow searches the registry by that name.
    WindowRegistry::Register(this);
    HoldLogoutWhileOpen(this);
    // The dialog must be created with new, and a pointer from ShowWindow must not be used after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Εύρεση αριθμού τηλεφώνου"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(5250), twips(6120));
    auto* top = new QVBoxLayout(this);
    auto* frame = new QGroupBox;
    auto* grid = new QGridLayout(frame);
    auto* Label1 = new QLabel(QStringLiteral("Πληκτρολογήστε τα πρώτα ψηφία ή ολόκληρο τον αρ. τηλεφώνου. Πατήστε το κουμπί "
                                             "\"Εύρεση\" για να δειτε σε ποιόν πελάτη ή συνεργάτη αντιστοιχεί."));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    txtPhone = new QLineEdit;
    txtPhone->setObjectName(QStringLiteral("txtPhone"));
    cmdFind = new QPushButton(QStringLiteral("Εύρεση"));
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setEnabled(false);
    // Enter in the phone field starts the search; turning autoDefault off on the close button
    // keeps it from taking over that role when focused.
    cmdFind->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("Κλείσιμο"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    grid->addWidget(Label1, 0, 0, 1, 3);
    grid->addWidget(txtPhone, 1, 0);
    grid->addWidget(cmdFind, 1, 1);
    grid->addWidget(cmdClose, 1, 2);
    grid->setColumnStretch(0, 1);
    List = new QTreeWidget;
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setHeaderLabels({QStringLiteral("Όνομα"), QStringLiteral("Τηλέφωνο")});
    List->header()->resizeSection(0, twips(2040));
    top->addWidget(frame);
    top->addWidget(List, 1);

    connect(txtPhone, &QLineEdit::textChanged, this, [this](const QString& t) { cmdFind->setEnabled(!t.trimmed().isEmpty()); });
    connect(cmdFind, &QPushButton::clicked, this, &FindPhoneDialog::Find);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(List, &QTreeWidget::itemDoubleClicked, this, &FindPhoneDialog::OpenRow);
}

FindPhoneDialog* FindPhoneDialog::ShowWindow(QWidget* parent)
{
    auto* w = qobject_cast<FindPhoneDialog*>(WindowRegistry::Find(QStringLiteral("frmFind_Phone")));
    if (!w)
        w = new FindPhoneDialog(parent);
    w->show();
    WindowRegistry::BringToFront(w);
    return w;
}

void FindPhoneDialog::Find()
{
    // The button is already disabled for blank text; this keeps the rule inside Find itself, so a
    // blank prefix never reaches the queries.
    if (txtPhone->text().trimmed().isEmpty())
        return;
    WaitCursor wait;
    List->clear();
    // The trimmed text is written back so that the field shows exactly what both queries receive:
    // " 210 " becomes "210".
    txtPhone->setText(txtPhone->text().trimmed());
    // An id alone does not tell a client from a coworker, so the kind goes into column 0 and the
    // id into column 1, both under UserRole.
    const auto add = [this](int kind, const PartyRow& row) {
        auto* item = new QTreeWidgetItem(List, {row.name, row.detail});
        item->setIcon(0, style()->standardIcon(kind == ClientRow ? QStyle::SP_DirHomeIcon : QStyle::SP_DriveNetIcon));
        item->setData(0, Qt::UserRole, kind);
        item->setData(1, Qt::UserRole, row.id);
    };
    for (const PartyRow& row : PartyStore::ClientsByPhone(txtPhone->text()))
        add(ClientRow, row);
    for (const PartyRow& row : PartyStore::CoworkersByPhone(txtPhone->text()))
        add(CoworkerRow, row);
    // Checked after both queries, so the message appears only when neither group has a match.
    if (List->topLevelItemCount() == 0)
        MsgBox(QStringLiteral("Δεν βρέθηκε πελάτης ή συνεργάτης με τον αριθμό τηλεφώνου που πληκτρολογήσατε."),
               MsgIcon::Information);
}

void FindPhoneDialog::OpenRow()
{
    const QTreeWidgetItem* item = List->currentItem();
    // In Qt the current item can be unselected, so both conditions are needed before a row is
    // opened.
    if (!item || !item->isSelected())
        return;
    const qint32 id = item->data(1, Qt::UserRole).toInt();
    if (item->data(0, Qt::UserRole).toInt() == ClientRow)
        EditClient(id, QString(), true);
    else
        EditCoworker(id);
}
