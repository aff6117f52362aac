/*
 * Shows the office's details in seven text boxes and writes them back when Save is pressed. The
 * constructor builds the boxes from one table of labels and lengths, and Form_Load fills them from
 * OfficeDetailsStore. Boxes, table and stored texts are matched by position alone, so their order
 * must stay the same. Save is enabled by the first change to a box, and a successful save raises
 * an event and closes the dialog.
 */
#include "core/OfficeDetailsDialog.h"
#include "core/DialogInput.h"
#include "core/DbEvents.h"
#include "core/OfficeDetailsStore.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"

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
    // UTF-8 bytes, so it has to be read with fromUtf8; the Greek would be garbled as Latin-1.
    const char* label;
    int maxLength;
};

// In the order of the boxes, top to bottom.
const InfoField fields[OfficeDetailsStore::FieldCount] = {
    {"Επωνυμία", 100},
    {"Όνομα Υπεύθυνου", 50},
    {"Διεύθυνση", 50},
    {"Τηλέφωνα", 50},
    {"FAX", 50},
    {"Διεύθ. Ιστοσελίδας", 100},
    {"Email", 50},
};

void showDatabaseError(const DatabaseError& e)
{
    TellDatabaseError(QStringLiteral("Τα στοιχεία του γραφείου δεν ήταν δυνατό να διαβαστούν ή να αποθηκευτούν.\n"), e,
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
    // The 7 is the length of fldText and has to equal FieldCount, the length of the table read
    // here.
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
    // In a QDialog push buttons are auto-default, and Enter in a box would press one of them.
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

    // Filled before textChanged is connected: setText emits that signal too, and would enable Save
    // with nothing edited.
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
        const QStringList texts = OfficeDetailsStore::Load();
        for (int i = 0; i < int(texts.size()); ++i)
            fldText[i]->setText(texts.at(i));
    } catch (const DatabaseError& e) {
        // Saving empty boxes over details that could not be read would lose them.
        showDatabaseError(e);
        // With the boxes disabled nothing can be typed, so textChanged does not fire and Save
        // stays disabled.
        frame->setEnabled(false);
    }
}

void OfficeDetailsDialog::cmdSave_Click()
{
    try {
        QStringList texts;
        for (const QLineEdit* f : fldText)
            texts << f->text();
        OfficeDetailsStore::Save(texts);
    } catch (const DatabaseError& e) {
        showDatabaseError(e);
        // The dialog stays open with the typed texts and Save still enabled, so the user can try
        // again.
        return;
    }
    cmdSave->setEnabled(false);
    // Raised after the row is written, so that a listener reading the details finds the new ones.
    DBEvents.RaiseOfficeInfoEvent();
    accept();
}
