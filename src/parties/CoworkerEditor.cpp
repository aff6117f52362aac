/*
 * Builds the two-page form for one Coworker and runs it modally. Edit creates the record, loads it
 * if an ID is given, fills the controls from it and blocks until the window closes. On OK,
 * SaveCoworker checks the required names, copies the controls back into the record and saves it,
 * with a way to reload the row on a conflict. The record exists from one Edit call to its end, and
 * the methods that move data between it and the controls rely on it being there.
 */
#include "parties/CoworkerEditor.h"
#include "core/RecordSave.h"
#include "records/RecordDialog.h"
#include "parties/Coworker.h"
#include "core/DialogInput.h"
#include "core/Databases.h"
#include "platform/desktop/MsgBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace RecordForm;

CoworkerEditor::CoworkerEditor(QWidget* parent) : RecordDialog(QStringLiteral("frmCoWork_Edit"), parent)
{
    auto* top = new QVBoxLayout(this);
    AddIntro(top, "Label2", QStringLiteral("Συμπληρώστε τα στοιχεία του συνεργάτη σας. Τα πεδία με μπλε τίτλο είναι "
                                           "απαραίτητα για να γίνει η καταχώριση."));

    TabStrip = new QTabWidget(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("picTab0"));
    auto* cols = new QHBoxLayout(data);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    txtLName = Box(data, "txtLName", 30);
    cmbFName = Combo(data, "cmbFName");
    // The same 30 is passed to CutChanged in Coworker::Save, so the two figures should change
    // together.
    cmbOccup = Combo(data, "cmbOccup", 30);
    txtCompany = Box(data, "txtCompany", 40);
    txtAFM = Box(data, "txtAFM", 10);
    txtDOY = Box(data, "txtDOY", 15);
    txtAddress = Box(data, "txtAddress", 40);
    txtZip = Box(data, "txtZip", 6);
    txtCity = Box(data, "txtCity", 30);
    txtPhone0 = Box(data, "txtPhone0", 16);
    txtPhone1 = Box(data, "txtPhone1", 16);
    txtFAX = Box(data, "txtFAX", 16);
    txtMobile = Box(data, "txtMobile", 16);
    txtURL = Box(data, "txtURL", 40);
    txtEmail = Box(data, "txtEmail", 40);
    cmdURL = Button(data, "cmdURL", QStringLiteral("…"), QStringLiteral("Άνοιγμα Σελίδας"));
    cmdEmail = Button(data, "cmdEmail", QStringLiteral("@"), QStringLiteral("Αποστολή Email"));
    cmdNotes = Button(data, "cmdNotes", QStringLiteral("&Σημειώσεις"), QStringLiteral("Μεταφορά στην καρτέλα σημειώσεων"));
    left->addRow(Caption(QStringLiteral("Επίθετο"), true), txtLName);
    left->addRow(Caption(QStringLiteral("Όνομα"), true), cmbFName);
    left->addRow(Caption(QStringLiteral("Επάγγελμα")), cmbOccup);
    left->addRow(Caption(QStringLiteral("Επων. επιχείρησης")), txtCompany);
    left->addRow(Caption(QStringLiteral("Α.Φ.Μ.")), txtAFM);
    left->addRow(Caption(QStringLiteral("Δ.Ο.Υ.")), txtDOY);
    left->addRow(Caption(QStringLiteral("Διεύθυνση")), txtAddress);
    left->addRow(Caption(QStringLiteral("Τ.Κ.")), txtZip);
    left->addRow(Caption(QStringLiteral("Πόλη")), txtCity);
    right->addRow(Caption(QStringLiteral("Τηλέφωνο 1")), txtPhone0);
    right->addRow(Caption(QStringLiteral("Τηλέφωνο 2")), txtPhone1);
    right->addRow(Caption(QStringLiteral("Fax")), txtFAX);
    right->addRow(Caption(QStringLiteral("Κινητό")), txtMobile);
    AddButtonRow(right, QStringLiteral("URL"), txtURL, cmdURL);
    AddButtonRow(right, QStringLiteral("Email"), txtEmail, cmdEmail);
    right->addRow(QString(), cmdNotes);
    // Wide enough for a whole name, address or web address at the packaged fonts.
    const int wide = fontMetrics().averageCharWidth() * 26;
    // The minimum is 26 average characters: at 7 pixels each that is 182.
    for (QWidget* w : std::initializer_list<QWidget*>{txtLName, cmbFName, cmbOccup, txtCompany, txtAFM, txtDOY, txtAddress,
                                                      txtZip, txtCity, txtPhone0, txtPhone1, txtFAX, txtMobile})
        w->setMinimumWidth(wide);
    // Half as wide again for the longer texts. Multiplying before the integer division keeps the
    // precision: 182 * 3 / 2 gives 273.
    for (QLineEdit* w : {txtURL, txtEmail})
        w->setMinimumWidth(wide * 3 / 2);
    // Both columns have stretch 1, so they share extra width equally, and the divider between them
    // takes none.
    cols->addLayout(left, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    cols->addWidget(divider);
    cols->addLayout(right, 1);
    TabStrip->addTab(data, QStringLiteral("Στοιχεία συνεργάτη"));
    auto* notesPage = new QWidget;
    notesPage->setObjectName(QStringLiteral("picTab1"));
    txtNotes = AddNotesTab(TabStrip, notesPage);
    top->addWidget(TabStrip);

    cmdOK = Button(this, "cmdOK", QStringLiteral("&ΟΚ"), QStringLiteral("Καταχώριση στοιχείων και έξοδος"));
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("&Ακύρωση"), QStringLiteral("Έξοδος χωρίς καταχώριση"));
    top->addLayout(ButtonRow({cmdOK, cmdCancel}));

    FillFirstNames(cmbFName, false);
    FillOccupations(cmbOccup, false);
    // Both buttons must start disabled by hand: putting an empty text into an empty box emits no
    // textChanged, so for a record without these fields the handlers below would not run.
    cmdURL->setEnabled(false);
    cmdEmail->setEnabled(false);

    // Index 1 is the notes page, because the data page is added first. A tab inserted before it
    // would need this number changed.
    connect(cmdNotes, &QPushButton::clicked, this, [this] { TabStrip->setCurrentIndex(1); });
    connect(txtURL, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdURL->setEnabled(!t.trimmed().isEmpty()); });
    // Only a hint that there is something to open, not a check of the address: "maria" leaves the
    // button disabled, while a lone "@" enables it.
    connect(txtEmail, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdEmail->setEnabled(!t.trimmed().isEmpty() && t.contains(u'@')); });
    connect(cmdURL, &QPushButton::clicked, this, [this] { OpenWebAddress(txtURL->text()); });
    connect(cmdEmail, &QPushButton::clicked, this, [this] { OpenMailAddress(txtEmail->text()); });
    // A refused or failed save leaves the window open with its controls, so the user can correct
    // them and press OK again.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (SaveCoworker())
            accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterMovesFocus(this, QStringLiteral("txtNotes"));
    HoldWholeTexts(this);
}

// Defined here, where Coworker is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete the record.
CoworkerEditor::~CoworkerEditor() = default;

qint32 CoworkerEditor::Edit(qint32 ID)
{
    // Each call starts with a fresh record, so nothing from an earlier Edit carries over.
    cItem = std::make_unique<Coworker>();
    // Connected to the record and not to the window's lifetime alone: the connection goes when the
    // record is destroyed, so repeated Edit calls do not stack up messages. Only a save that adds
    // a row emits NewSaved.
    connect(cItem.get(), &Coworker::NewSaved, this,
            [] { MsgBox(QStringLiteral("Ο νέος συνεργάτης καταχωρήθηκε επιτυχώς."), MsgIcon::Information); });
    if (ID != 0) {
        // A missing row ends the call before the window is shown.
        if (!cItem->Load(ID))
            return 0;
        setWindowTitle(QStringLiteral("Επεξεργασία στοιχείων συνεργάτη"));
    } else {
        setWindowTitle(QStringLiteral("Προσθήκη νέου συνεργάτη"));
    }
    // The controls are filled before MarkSaved, so that the filling itself is not taken for the
    // user's edits.
    ShowCoworker();
    MarkSaved();
    // The keys start in the surname, not on the page tabs.
    txtLName->setFocus();
    exec();
    // Read before reset destroys the record. For a new partner agent it is still 0 unless a save
    // stored a row.
    const qint32 result = cItem->ID;
    cItem.reset();
    return result;
}

// Runs when the window opens and again after a conflict reload, replacing whatever the controls
// hold. Setting the URL and email texts also updates their buttons through textChanged.
void CoworkerEditor::ShowCoworker()
{
    txtLName->setText(cItem->LName);
    cmbFName->setCurrentText(cItem->FName);
    cmbOccup->setCurrentText(cItem->Occup);
    txtCompany->setText(cItem->Company);
    txtAFM->setText(cItem->AFM);
    txtDOY->setText(cItem->DOY);
    txtAddress->setText(cItem->Address);
    txtCity->setText(cItem->City);
    txtZip->setText(cItem->Zip);
    txtPhone0->setText(cItem->Phone(0));
    txtPhone1->setText(cItem->Phone(1));
    txtFAX->setText(cItem->Fax);
    txtMobile->setText(cItem->Mobile);
    txtURL->setText(cItem->URL);
    txtEmail->setText(cItem->Email);
    txtNotes->setPlainText(cItem->Notes);
}

bool CoworkerEditor::SaveCoworker()
{
    // Checked before anything is copied, so a refusal leaves the record as it was.
    if (!RequireFilled({txtLName->text(), cmbFName->currentText()},
                       QStringLiteral("Δεν έχετε συμπληρώσει όλα τα απαραίτητα στοιχεία για να γίνει η καταχώρηση\nτου συνεργάτη.")))
        return false;
    CopyControlsToCoworker();
    const bool saved = SaveAskingOnConflict(
        [this] {
            // Save returns at once when nothing changed, and that still counts as success, so OK
            // on an untouched record closes the window.
            cItem->Save();
            return true;
        },
        cItem->OverwriteVersion,
        [this] {
            // Load(0) keeps the ID and reads the row again; showing it then drops what the user
            // had typed in favour of the stored values.
            cItem->Load(0);
            ShowCoworker();
            MarkSaved();
        });
    if (saved) {
        // A changed occupation longer than its column was cut: the window shows what is stored.
        cmbOccup->setCurrentText(cItem->Occup);
        MarkSaved();
    }
    return saved;
}

bool CoworkerEditor::SaveBeforeClose()
{
    // Closing with a save follows the same path as OK, so the required names are checked here too.
    return SaveCoworker();
}

// Copies every field, edited or not, and leaves it to the record's snapshot to tell whether
// anything changed. It must mirror ShowCoworker: a field copied here but not shown there would be
// overwritten with its empty control.
void CoworkerEditor::CopyControlsToCoworker()
{
    cItem->LName = txtLName->text();
    cItem->FName = cmbFName->currentText();
    cItem->Occup = cmbOccup->currentText();
    cItem->Company = txtCompany->text();
    cItem->AFM = txtAFM->text();
    cItem->DOY = txtDOY->text();
    cItem->Address = txtAddress->text();
    cItem->City = txtCity->text();
    cItem->Zip = txtZip->text();
    cItem->SetPhone(0, txtPhone0->text());
    cItem->SetPhone(1, txtPhone1->text());
    cItem->Fax = txtFAX->text();
    cItem->Mobile = txtMobile->text();
    cItem->URL = txtURL->text();
    cItem->Email = txtEmail->text();
    cItem->Notes = txtNotes->toPlainText();
}
