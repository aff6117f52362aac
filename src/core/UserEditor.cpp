/*
 * Lets one user be added or edited in a modal dialog. EditUser builds the dialog, loadUser fills
 * it from UserStore::Load, and OK runs SaveUser, which checks the name, packs the boxes into
 * rights strings and hands the row to UserStore::Save. The dialog is accepted only after SaveUser
 * returned true. m_id says which row is edited; m_hadPassword, set while loading, later helps to
 * tell an untouched password box from a new password. The box handlers also run for changes made
 * by code, so the order in which loadUser sets things matters.
 */
#include "core/UserEditor.h"
#include "core/DialogInput.h"
#include "core/User.h"
#include "core/UserStore.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Index of the administrator in cmbUserType, so that item must stay the first one added. Index 1
// is the employee.
constexpr int AdminType = 0;
constexpr int PasswordLength = 30;

QLabel* groupLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

QString UserEditor::StoredPasswordPlaceholder()
{
    return QStringLiteral("●●●●●●●●");
}

UserEditor::UserEditor(qint32 id, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_id(id)
{
    setObjectName(QStringLiteral("frmUser_Edit"));

    auto* details = new QGroupBox(QStringLiteral("Στοιχεία χρήστη"), this);
    auto* dg = new QGridLayout(details);
    txtName = new QLineEdit(details);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtPass = new QLineEdit(details);
    txtPass->setObjectName(QStringLiteral("txtPass"));
    LimitTyping(txtPass, PasswordLength);
    // A password is never shown in the clear, also not while it is typed.
    txtPass->setEchoMode(QLineEdit::Password);
    cmbUserType = new QComboBox(details);
    cmbUserType->setObjectName(QStringLiteral("cmbUserType"));
    cmbUserType->addItems({QStringLiteral("Διαχειριστής"), QStringLiteral("Υπάλληλος")});
    dg->addWidget(new QLabel(QStringLiteral("Όνομα χρήστη"), details), 0, 0);
    dg->addWidget(txtName, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("Κωδικός"), details), 1, 0);
    dg->addWidget(txtPass, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Τύπος χρήστη"), details), 2, 0);
    dg->addWidget(cmbUserType, 2, 1);

    auto* rights = new QGroupBox(QStringLiteral("Δικαιώματα"), this);
    auto* rl = new QVBoxLayout(rights);
    auto box = [rights, rl](const QString& name, const QString& caption) {
        auto* c = new QCheckBox(caption, rights);
        c->setObjectName(name);
        rl->addWidget(c);
        return c;
    };
    rl->addWidget(groupLabel(QStringLiteral("Πελάτες"), rights));
    chkViewClients = box(QStringLiteral("chkViewClients"), QStringLiteral("Εμφάνιση πελατών άλλων χρηστών"));
    rl->addWidget(groupLabel(QStringLiteral("Ακίνητα"), rights));
    // Index 0 is estates, 1 requests, 2 coworkers. The index is also the character position in the
    // rights strings loadUser reads and SaveUser writes, so moving a box to another index would
    // change what stored rows mean.
    chkView[0] = box(QStringLiteral("chkView(0)"), QStringLiteral("Εμφάνιση ακινήτων άλλων χρηστών"));
    chkModify[0] = box(QStringLiteral("chkModify(0)"), QStringLiteral("Τροποποίηση ακινήτων άλλων χρηστών"));
    chkViewHistory = box(QStringLiteral("chkViewHistory"), QStringLiteral("Εμφάνιση ιστορικού ακινήτων άλλων χρηστών"));
    chkPublish = box(QStringLiteral("chkPublish"), QStringLiteral("Δημοσίευση αγγελιών στο web"));
    rl->addWidget(groupLabel(QStringLiteral("Ζητήσεις"), rights));
    chkView[1] = box(QStringLiteral("chkView(1)"), QStringLiteral("Εμφάνιση ζητήσεων άλλων χρηστών"));
    chkModify[1] = box(QStringLiteral("chkModify(1)"), QStringLiteral("Τροποποίηση ζητήσεων άλλων χρηστών"));
    rl->addWidget(groupLabel(QStringLiteral("Συνεργάτες"), rights));
    chkView[2] = box(QStringLiteral("chkView(2)"), QStringLiteral("Εμφάνιση συνεργατών άλλων χρηστών"));
    chkModify[2] = box(QStringLiteral("chkModify(2)"), QStringLiteral("Τροποποίηση συνεργατών άλλων χρηστών"));

    QHBoxLayout* buttons = OkCancelButtons(this, cmdOK, cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(details);
    layout->addWidget(rights);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected only now: filling the empty combo box already made its first item current, and a
    // handler run at that moment would have used boxes and buttons not yet created.
    connect(cmbUserType, &QComboBox::currentIndexChanged, this, &UserEditor::cmbUserType_Click);
    for (int i = 0; i < 3; ++i) {
        connect(chkView[i], &QCheckBox::toggled, this, [this, i] { chkView_Click(i); });
        connect(chkModify[i], &QCheckBox::toggled, this, &UserEditor::enableOK);
    }
    for (QCheckBox* c : {chkPublish, chkViewClients, chkViewHistory})
        connect(c, &QCheckBox::toggled, this, &UserEditor::enableOK);
    connect(txtName, &QLineEdit::textChanged, this, &UserEditor::enableOK);
    connect(txtPass, &QLineEdit::textChanged, this, &UserEditor::enableOK);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        bool saved = false;
        try {
            saved = SaveUser();
        } catch (const DatabaseError& e) {
            // Another station may hold the lock: the dialog stays open for another OK.
            TellDatabaseError(QStringLiteral("Τα στοιχεία του χρήστη δεν αποθηκεύτηκαν.\n"), e, MsgIcon::Critical);
        }
        if (saved)
            accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterMovesFocus(this);
    EscapeKeepsOpen(this);
}

bool UserEditor::EditUser(qint32 id, QWidget* parent)
{
    UserEditor dialog(id, parent);
    // Runs before exec, so a DatabaseError raised while reading passes to the caller before the
    // dialog is shown.
    dialog.loadUser();
    return dialog.exec() == QDialog::Accepted;
}

void UserEditor::loadUser()
{
    // The type is chosen first, so the stored rights overwrite the boxes the type ticked.
    auto selectType = [this](int index) {
        {
            // With the signal blocked and the handler called by hand, it runs exactly once, also
            // when the index does not change: for an administrator, index 0 is current from the
            // start and no signal would come.
            const QSignalBlocker block(cmbUserType);
            cmbUserType->setCurrentIndex(index);
        }
        cmbUserType_Click();
    };
    if (m_id <= 0) {
        setWindowTitle(QStringLiteral("Προσθήκη νέου χρήστη"));
        selectType(1);
    } else {
        setWindowTitle(QStringLiteral("Διόρθωση στοιχείων χρήστη"));
        if (const std::optional<UserRow> user = UserStore::Load(m_id)) {
            txtName->setText(user->UserName);
            m_hadPassword = user->HasPassword;
            if (m_hadPassword)
                txtPass->setText(StoredPasswordPlaceholder());
            selectType(user->IsAdmin ? AdminType : 1);
            const QString& alter = user->AlterObjects;
            const QString& view = user->ViewObjects;
            for (int i = 0; i < 3; ++i) {
                // A missing position counts as no right: "10" leaves the third box unticked. A
                // fourth character is not read.
                chkModify[i]->setChecked(alter.size() > i && alter.at(i) == QLatin1Char('1'));
                chkView[i]->setChecked(view.size() > i && view.at(i) == QLatin1Char('1'));
            }
            chkPublish->setChecked(user->CanPublish);
            chkViewClients->setChecked(user->ViewClients);
            chkViewHistory->setChecked(user->ViewHistory);
        } else {
            // The row is gone: the type is set as for a new user, but m_id is kept, and on OK
            // UserStore::Save, finding no row for it, adds one.
            selectType(1);
        }
    }
    cmbUserType->setEnabled(m_id != 1);
}

// Ticks and locks the boxes for an administrator. Going back to employee only unlocks them; the
// ticks stay.
void UserEditor::cmbUserType_Click()
{
    const bool admin = cmbUserType->currentIndex() == AdminType;
    // The view box comes before its modify box: ticking it can run chkView_Click, which may enable
    // the modify box, and the setEnabled that follows locks that one again for an administrator.
    for (int i = 0; i < 3; ++i)
        for (QCheckBox* c : {chkView[i], chkModify[i]}) {
            if (admin)
                c->setChecked(true);
            c->setEnabled(!admin);
        }
    for (QCheckBox* c : {chkPublish, chkViewClients, chkViewHistory}) {
        if (admin)
            c->setChecked(true);
        c->setEnabled(!admin);
    }
    enableOK();
}

// Unticking the right to see also unticks the right to change. For user 1 this handler leaves the
// modify box disabled whatever the view box says.
void UserEditor::chkView_Click(int index)
{
    if (!chkView[index]->isChecked())
        chkModify[index]->setChecked(false);
    chkModify[index]->setEnabled(chkView[index]->isChecked() && m_id != 1);
    enableOK();
}

void UserEditor::enableOK()
{
    cmdOK->setEnabled(true);
}

bool UserEditor::SaveUser()
{
    const QString name = txtName->text().trimmed();
    // The trimmed name goes back into the box, so the user sees the text that is checked and
    // stored, also when it is refused.
    txtName->setText(name);
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("Πρέπει να εισάγετε ένα όνομα για τον χρήστη."));
        return false;
    }
    if (UserStore::NameTaken(name, m_id)) {
        MsgBox(QStringLiteral("Το όνομα χρήστη που εισάγατε χρησιμοποιείται.") + QLatin1Char('\n')
                   + QStringLiteral("Θα πρέπει να εισάγετε ένα διαφορετικό όνομα για αυτό τον χρήστη."),
               MsgIcon::Warning);
        return false;
    }

    // One character for each index, then a fixed fourth '1' that no box stands for: estates and
    // coworkers ticked give "101", stored as "1011". User's own checks read the same positions,
    // counted from 1.
    QString alter, view;
    for (int i = 0; i < 3; ++i) {
        alter += chkModify[i]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        view += chkView[i]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    }
    alter += QLatin1Char('1');
    view += QLatin1Char('1');

    UserRow row;
    row.UserName = name;
    row.IsAdmin = cmbUserType->currentIndex() == AdminType;
    row.AlterObjects = alter;
    row.ViewObjects = view;
    row.CanPublish = chkPublish->isChecked();
    row.ViewClients = chkViewClients->isChecked();
    row.ViewHistory = chkViewHistory->isChecked();
    const QString typed = txtPass->text();
    // Untouched dots pass nullopt, which keeps the password; an emptied box passes an empty text,
    // which removes it. For a user who had none, the dots are a password like any other.
    const bool keepStored = m_hadPassword && typed == StoredPasswordPlaceholder();
    // An added user's new id replaces m_id. When Save throws, m_id is unchanged and another OK
    // repeats the same save.
    m_id = UserStore::Save(m_id, row, keepStored ? std::nullopt : std::optional<QString>(typed));
    return true;
}
