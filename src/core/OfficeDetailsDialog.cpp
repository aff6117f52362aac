#include "core/OfficeDetailsDialog.h"
#include "core/DialogInput.h"
#include "core/DbEvents.h"
#include "core/Databases.h"
#include "platform/DatabaseErrorText.h"
#include "platform/MsgBox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct InfoField
{
    const char* column;
    const char* label;
    int maxLength;
};

// In the order of the boxes, top to bottom.
const InfoField fields[7] = {
    {"comp_name", "Επωνυμία", 100},
    {"comp_person", "Όνομα Υπεύθυνου", 50},
    {"comp_address", "Διεύθυνση", 50},
    {"comp_phones", "Τηλέφωνα", 50},
    {"comp_fax", "FAX", 50},
    {"comp_url", "Διεύθ. Ιστοσελίδας", 100},
    {"comp_email", "Email", 50},
};

void showDatabaseError(const DatabaseError& e)
{
    MsgBox(QStringLiteral("Τα στοιχεία του γραφείου δεν ήταν δυνατό να διαβαστούν ή να αποθηκευτούν.\n") + DescribeForUser(e),
           MsgIcon::Critical);
}

} // namespace

OfficeDetailsDialog::OfficeDetailsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmInfo_edit"));
    setWindowTitle(QStringLiteral("Στοιχεία Γραφείου"));

    frame = new QGroupBox(this);
    auto* form = new QFormLayout(frame);
    for (int i = 0; i < 7; ++i) {
        fldText[i] = new QLineEdit(frame);
        fldText[i]->setObjectName(QStringLiteral("fldText(%1)").arg(i));
        LimitTyping(fldText[i], fields[i].maxLength);
        // The dialog keeps its size fixed: the boxes ask for room for a whole name, address or e-mail.
        fldText[i]->setMinimumWidth(fldText[i]->fontMetrics().averageCharWidth() * 40);
        form->addRow(new QLabel(QString::fromUtf8(fields[i].label), frame), fldText[i]);
    }

    cmdSave = new QPushButton(QStringLiteral("&ΟΚ"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setToolTip(QStringLiteral("Καταχώριση στοιχείων και έξοδος"));
    cmdClose = new QPushButton(QStringLiteral("&Ακύρωση"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setToolTip(QStringLiteral("Ακύρωση καταχώρισης"));
    for (QPushButton* b : {cmdSave, cmdClose})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Form_Load();
    for (QLineEdit* f : fldText)
        connect(f, &QLineEdit::textChanged, this, [this] { cmdSave->setEnabled(true); });
    connect(cmdSave, &QPushButton::clicked, this, &OfficeDetailsDialog::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    EnterMovesFocus(this);
    EscapeKeepsOpen(this);
}

void OfficeDetailsDialog::Form_Load()
{
    cmdSave->setEnabled(false);
    try {
        auto rs = dbMain->OpenRecordset(QStringLiteral(
            "SELECT comp_name, comp_person, comp_address, comp_phones, comp_fax, comp_url, comp_email FROM info "
            "WHERE info_id = 1"));
        if (!rs->isEOF())
            for (int i = 0; i < 7; ++i)
                fldText[i]->setText(NullToEmpty(rs->Fields(i)).toString());
    } catch (const DatabaseError& e) {
        // Saving empty boxes over details that could not be read would lose them.
        showDatabaseError(e);
        frame->setEnabled(false);
    }
}

void OfficeDetailsDialog::cmdSave_Click()
{
    try {
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM info WHERE info_id = 1"), {},
                                        RecordsetType::Dynaset);
        if (rs->isEOF())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetField(QStringLiteral("info_id"), 1);
        for (int i = 0; i < 7; ++i)
            rs->SetField(QString::fromLatin1(fields[i].column), EmptyToNull(fldText[i]->text()));
        rs->Update();
    } catch (const DatabaseError& e) {
        showDatabaseError(e);
        return;
    }
    cmdSave->setEnabled(false);
    DBEvents.RaiseOfficeInfoEvent();
    accept();
}
