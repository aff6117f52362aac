/*
 * Asks for one name day (day, month, name) in a modal form and hands it to CalendarStore. Edit
 * builds the dialog, load fills the boxes and keeps the opening values in m_day, m_month and
 * m_name, and cmdOK_Click checks the input and saves it. load has to run before the dialog is
 * shown: the kept values tell both whether anything changed and which entry the save replaces.
 */
#include "diary/CalendarEditor.h"
#include "diary/CalendarStore.h"
#include "platform/engines/Database.h"
#include "core/DialogInput.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "widgets/NumericBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

CalendarEditor::CalendarEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmCalendar_Edit"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Πληκτρολογήστε την ημερομηνία και το όνομα της εορτής."_s, this));
    auto* frame = new QGroupBox(this);
    auto* form = new QFormLayout(frame);
    form->setLabelAlignment(Qt::AlignRight);
    nmDay = new NumericBox(frame);
    nmDay->setObjectName(u"nmDay"_s);
    nmDay->setFieldType(NumericBox::WholeNumber);
    nmDay->setFixedWidth(twips(675));
    cmbMonth = new QComboBox(frame);
    cmbMonth->setObjectName(u"cmbMonth"_s);
    cmbMonth->addItems({u"Ιανουάριος"_s, u"Φεβρουάριος"_s, u"Μάρτιος"_s, u"Απρίλιος"_s, u"Μάιος"_s, u"Ιούνιος"_s,
                        u"Ιούλιος"_s, u"Αύγουστος"_s, u"Σεπτέμβριος"_s, u"Οκτώβριος"_s, u"Νοέμβριος"_s, u"Δεκέμβριος"_s});
    txtName = new QLineEdit(frame);
    txtName->setObjectName(u"txtName"_s);
    form->addRow(u"Ημέρα"_s, nmDay);
    form->addRow(u"Μήνας"_s, cmbMonth);
    form->addRow(u"Όνομα"_s, txtName);
    layout->addWidget(frame);
    layout->addLayout(OkCancelButtons(this, cmdOK, cmdCancel));
    // OK takes every state of the boxes: it checks them itself.
    cmdOK->setEnabled(true);
    connect(cmdOK, &QPushButton::clicked, this, &CalendarEditor::cmdOK_Click);
    // The flag is raised only here, so Edit still returns true after the close box; the dialog's
    // own result code is not used.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        reject();
    });
    EnterMovesFocus(this);
    EscapeKeepsOpen(this);
    setMinimumWidth(twips(3615));
}

bool CalendarEditor::Edit(int cDay, int cMonth, const QString& cName, QWidget* parent)
{
    CalendarEditor editor(parent);
    editor.load(cDay, cMonth, cName);
    editor.exec();
    return !editor.m_cancelled;
}

void CalendarEditor::load(int cDay, int cMonth, const QString& cName)
{
    m_cancelled = false;
    setWindowTitle(cName.isEmpty() ? u"Προσθήκη εορτής"_s : u"Διόρθωση εορτής"_s);
    m_day = cDay;
    m_month = cMonth;
    m_name = cName;
    nmDay->setNumber(cDay);
    // Months count from 1 and the box from 0: March, 3, selects index 2, and cmdOK_Click adds the
    // 1 back.
    cmbMonth->setCurrentIndex(cMonth - 1);
    txtName->setText(cName);
    // The day and month come from the calendar: the keys go to the name.
    txtName->setFocus();
    txtName->selectAll();
}

void CalendarEditor::cmdOK_Click()
{
    // A null number becomes 0 and so fails the range check like any other day below 1.
    const int day = int(NullToZero(nmDay->Number()));
    if (day < 1 || day > 31) {
        MsgBox(u"Πρέπει να ορίσετε μια ημέρα για την εορτή από 1 εως 31."_s, MsgIcon::Warning);
        return;
    }
    const QString name = txtName->text().trimmed();
    // The trimmed text goes back into the box, so the user sees exactly what is checked and
    // stored; a name of spaces counts as empty.
    txtName->setText(name);
    if (name.isEmpty()) {
        MsgBox(u"Πρέπει να πληκτρολογήσετε ένα όνομα για την εορτή."_s, MsgIcon::Warning);
        return;
    }
    const int month = cmbMonth->currentIndex() + 1;
    // An unchanged entry closes without a save or a message. A new name day cannot end here: its
    // m_name is empty, and an empty name was turned away above.
    if (name == m_name && month == m_month && day == m_day) {
        accept();
        return;
    }
    // The entry the editor was opened on, as stored; a new name day finds none.
    CalendarStore::Save(m_month, m_day, m_name, month, day, name);
    MsgBox(u"Η εορτή αποθηκεύτηκε."_s, MsgIcon::Information);
    accept();
}
