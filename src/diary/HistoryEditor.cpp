/*
 * Runs the modal window for one viewing and moves its data between the controls and a History
 * record, hItem. Edit creates the record, connects its signals, loads it and shows it;
 * CopyControlsToEntry takes the controls back into it, and SaveBeforeClose stores it. The estate
 * takes another path: FindEstate loads it straight into hItem, whose EstateChanged signal makes
 * ShowEstate fill the estate boxes. An event filter on the window and its children turns Enter
 * into a lookup, a button press or a step to the next control.
 */
#include "diary/HistoryEditor.h"
#include "platform/desktop/ReadableColours.h"
#include "catalogues/LocationCatalogue.h"
#include "core/Icons.h"
#include "core/AppState.h"
#include "core/DialogInput.h"
#include "diary/History.h"
#include "diary/HistoryList.h"
#include "estates/EstatePicker.h"
#include "parties/PartyBox.h"
#include "core/RecordSave.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace RecordForm;

namespace {

// Shows text the user can't type over. ClickFocus keeps the box out of the Tab order, so
// focusNextChild passes it by, while a click still reaches it to select and copy the text.
QLineEdit* ReadOnlyBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setBackgroundRole(QPalette::Button);
    SetBoxFace(box, QPalette::Button);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

QFormLayout* Form(QGroupBox* frame)
{
    auto* form = new QFormLayout(frame);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

} // namespace

HistoryEditor::HistoryEditor(QWidget* parent) : RecordDialog(u"frmHistory_Edit"_s, parent)
{
    setWindowIcon(AppIcon(u"book"_s));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    auto* top = new QVBoxLayout(this);

    auto* frClient = new QGroupBox(u"Στοιχεία ενδιαφερόμενου πελάτη"_s, this);
    frClient->setObjectName(u"Frame1"_s);
    auto* clientForm = Form(frClient);
    txtClient = new ClientBox(frClient);
    txtClient->setObjectName(u"txtClient"_s);
    txtClient->setLocked(false);
    txtClientPhones = Box(frClient, "txtClientPhones", 50);
    clientForm->addRow(u"Πελάτης"_s, txtClient);
    clientForm->addRow(u"Τηλέφωνα"_s, txtClientPhones);
    top->addWidget(frClient);

    auto* frEstate = new QGroupBox(u"Στοιχεία ακινήτου"_s, this);
    frEstate->setObjectName(u"Frame2"_s);
    auto* estateForm = Form(frEstate);
    txtCode = Box(frEstate, "txtCode", 10);
    txtCode->setMinimumWidth(twips(1095));
    cmdCode = Button(frEstate, "cmdCode", u"&Εύρεση"_s, QString());
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(txtCode);
    codeRow->addWidget(cmdCode);
    codeRow->addStretch();
    estateForm->addRow(u"Αρ. Μητρώου"_s, codeRow);
    txtScope = ReadOnlyBox(frEstate, "txtScope");
    txtType = ReadOnlyBox(frEstate, "txtType");
    txtAddress = ReadOnlyBox(frEstate, "txtAddress");
    txtLoc = ReadOnlyBox(frEstate, "txtLoc");
    txtOwner = ReadOnlyBox(frEstate, "txtOwner");
    txtOwnerPhones = ReadOnlyBox(frEstate, "txtOwnerPhones");
    estateForm->addRow(u"Διάθεση"_s, txtScope);
    estateForm->addRow(u"Είδος"_s, txtType);
    estateForm->addRow(u"Διεύθυνση"_s, txtAddress);
    estateForm->addRow(u"Περιοχή"_s, txtLoc);
    estateForm->addRow(u"Ιδιοκτήτης"_s, txtOwner);
    estateForm->addRow(u"Τηλέφωνα"_s, txtOwnerPhones);
    top->addWidget(frEstate);

    auto* frHistory = new QGroupBox(u"Στοιχεία ιστορικού"_s, this);
    frHistory->setObjectName(u"Frame3"_s);
    auto* historyLayout = new QVBoxLayout(frHistory);
    auto* historyForm = new QFormLayout;
    historyForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    historyForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    dtDate = new QDateEdit(frHistory);
    dtDate->setObjectName(u"dtDate"_s);
    dtDate->setCalendarPopup(true);
    // The popup has to be switched on first: calendarWidget returns null for a date box without
    // one.
    KeepCalendarReadable(dtDate->calendarWidget());
    dtDate->setDisplayFormat(u"dd/MM/yyyy"_s);
    dtDate->setMinimumWidth(twips(1215));
    dtTime = new QTimeEdit(frHistory);
    dtTime->setObjectName(u"dtTime"_s);
    dtTime->setDisplayFormat(u"HH:mm"_s);
    dtTime->setMinimumWidth(twips(1215));
    historyForm->addRow(u"Ημερομηνία"_s, dtDate);
    historyForm->addRow(u"Ώρα"_s, dtTime);
    historyLayout->addLayout(historyForm);
    auto* frSep = new QFrame(frHistory);
    frSep->setObjectName(u"frSep"_s);
    frSep->setFrameShape(QFrame::HLine);
    frSep->setFrameShadow(QFrame::Sunken);
    historyLayout->addWidget(frSep);
    historyLayout->addWidget(new QLabel(u"Σημειώσεις"_s, frHistory));
    txtNotes = new QPlainTextEdit(frHistory);
    txtNotes->setObjectName(u"txtNotes"_s);
    txtNotes->setTabChangesFocus(true);
    txtNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNotes->setFixedHeight(twips(1545));
    historyLayout->addWidget(txtNotes, 1);
    top->addWidget(frHistory, 1);

    cmdOK = Button(this, "cmdOK", u"&ΟΚ"_s, u"Αποθήκευση ιστορικού και έξοδος"_s);
    cmdCancel = Button(this, "cmdCancel", u"&Ακύρωση"_s, u"Ακύρωση"_s);
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setFixedSize(twips(1335), twips(345));
    top->addLayout(ButtonRow({cmdOK, cmdCancel}));
    // A fixed border: the window takes the size its controls need in the user's font, at least the designed width.
    for (QGroupBox* frame : {frClient, frEstate, frHistory})
        frame->setMinimumWidth(twips(6915));
    top->setSizeConstraint(QLayout::SetFixedSize);

    // A typed name is a visitor's, whose phones are typed too; a picked client brings his own.
    connect(txtClient, &PartyBox::Changed, this, [this] { txtClientPhones->setReadOnly(txtClient->ID() > 0); });
    // ShowEntry sets only the ID of a client on file, so his phones reach the box here.
    connect(txtClient, &PartyBox::Loaded, this, [this] {
        txtClientPhones->setReadOnly(txtClient->ID() > 0);
        txtClientPhones->setText(txtClient->Phones);
    });
    connect(cmdCode, &QPushButton::clicked, this, [this] { FindEstate(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { SaveEntry(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    HoldWholeTexts(this);

    // Enter looks up a changed code, else moves on; the notes box never takes a line break from it.
    installEventFilter(this);
    // Has to stay after the last control is made: findChildren returns only widgets that exist at
    // this point, nested ones included, and never the window itself, which therefore gets its own
    // call above.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Defined here, where History is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete hItem.
HistoryEditor::~HistoryEditor() = default;

// Edit returns only once the dialog is closed, and with WA_DeleteOnClose set exec deletes the
// dialog on its way out, so the pointer must not be used after that call.
void HistoryEditor::Open(qint32 ID, qint32 clientID, qint32 estateID)
{
    auto* editor = new HistoryEditor(QApplication::activeWindow());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->Edit(ID, clientID, estateID);
}

// The first argument above 0 decides what is loaded: Edit(0, 5, 9) starts an entry for client 5
// and ignores estate 9, and Edit(0, 0, 0) shows a blank one. Each call makes a fresh History, so
// nothing of an earlier entry is left over.
void HistoryEditor::Edit(qint32 ID, qint32 clientID, qint32 estateID)
{
    hItem = std::make_unique<History>();
    // Connected before the loads below, because ShowEntry doesn't touch the estate boxes: a signal
    // sent while loading is what fills them.
    connect(hItem.get(), &History::EstateChanged, this, [this] { ShowEstate(); });
    connect(hItem.get(), &History::NewSaved, this,
            [] { MsgBox(u"Η νέα καταχώρηση ιστορικού αποθηκεύτηκε."_s, MsgIcon::Information, MsgButtons::Ok, QString()); });
    if (ID > 0)
        hItem->Load(ID);
    else if (clientID > 0)
        hItem->LoadClient(clientID);
    else if (estateID > 0)
        hItem->LoadEstate({}, estateID);
    ShowEntry();
    MarkSaved();
    // Has to be the last statement: for an editor made by Open the object is gone when exec
    // returns.
    exec();
}

void HistoryEditor::ShowEntry()
{
    if (hItem->ClientID > 0) {
        txtClient->setID(hItem->ClientID);
    } else {
        txtClient->setText(hItem->ClientName);
        txtClientPhones->setText(hItem->ClientPhones);
    }
    // A date that can't be read shows as today and such a time as 00:00. CopyControlsToEntry then
    // finds a difference from the stored text, so saving writes these defaults into the entry.
    const QDate date = ReadHistoryDate(hItem->EventDate);
    dtDate->setDate(date.isValid() ? date : Today());
    const QTime time = ReadHistoryTime(hItem->EventTime);
    dtTime->setTime(time.isValid() ? time : QTime(0, 0));
    txtNotes->setPlainText(hItem->Notes);
    setWindowTitle(hItem->ID > 0 ? u"Επεξεργασία στοιχείων ιστορικού"_s : u"Προσθήκη νέου ιστορικού"_s);
}

void HistoryEditor::ShowEstate()
{
    txtCode->setText(hItem->estCode);
    txtScope->setText(HistoryList::ScopeText(hItem->estScopeID));
    txtType->setText(HistoryList::TypeText(hItem->estTypeID));
    txtAddress->setText(hItem->estAddress);
    txtLoc->setText(LocList().FullPath(hItem->estLocID, u"GR"_s));
    // Masks an owner the user may not see with one # for each character: a phone of 10 digits
    // becomes 10 signs, and an empty text stays empty.
    const auto shown = [this](const QString& text) {
        return hItem->OwnerVisible ? text : QString(text.size(), u'#');
    };
    txtOwner->setText(shown(hItem->estOwner));
    txtOwnerPhones->setText(shown(hItem->estOwnerPhones));
}

void HistoryEditor::FindEstate()
{
    const QString code = txtCode->text().trimmed();
    if (code.isEmpty()) {
        MsgBox(u"Πληκτρολογήστε τον αριθμό μητρώου του ακινήτου που ζητάτε και πατήστε\nENTER ή το κουμπί \"Εύρεση\"."_s,
               MsgIcon::Information, MsgButtons::Ok, QString());
    } else if (code != hItem->estCode) {
        // An id of 0 or less leaves the entry's estate as it was, with the typed code still in the
        // box, so the next Enter searches again.
        const qint32 id = EstatePicker::SelectEstate(0, code, this);
        if (id > 0)
            hItem->LoadEstate({}, id);
    }
    txtCode->selectAll();
    txtCode->setFocus();
}

void HistoryEditor::CopyControlsToEntry()
{
    // The estate is not copied here, since FindEstate has put it into hItem already.
    hItem->ClientID = txtClient->ID();
    hItem->ClientName = txtClient->Text();
    hItem->ClientPhones = txtClientPhones->text();
    // A date or time the user left as it was keeps the text it is stored in.
    if (dtDate->date() != ReadHistoryDate(hItem->EventDate))
        hItem->EventDate = HistoryDateText(dtDate->date());
    // The stored time is cut to its hour and minute before it is compared, as the box shows no
    // seconds: 14:30:20 counts as 14:30. A stored text that is no time is replaced by what the box
    // shows.
    const QTime stored = ReadHistoryTime(hItem->EventTime);
    if (!stored.isValid() || dtTime->time() != QTime(stored.hour(), stored.minute()))
        hItem->EventTime = HistoryTimeText(dtTime->time());
    hItem->Notes = txtNotes->toPlainText();
}

void HistoryEditor::SaveEntry()
{
    if (SaveBeforeClose())
        accept();
}

// False means the entry was not stored and the window has to stay open; SaveEntry closes it only
// on true.
bool HistoryEditor::SaveBeforeClose()
{
    // Checked before the controls are copied, so a refused save leaves hItem untouched.
    if (hItem->EstateID == 0) {
        MsgBox(u"Δεν έχετε ορίσει το ακίνητο στο οποίο αντιστοιχεί η καταχώρηση του ιστορικού."_s, MsgIcon::Warning,
               MsgButtons::Ok, QString());
        return false;
    }
    CopyControlsToEntry();
    try {
        // Another station's changes since the load are overwritten only when the user says so; else
        // the stored viewing is shown again, or the window stays as typed.
        if (!SaveAskingOnConflict([this] { return hItem->Save(); }, hItem->OverwriteVersion, [this] {
                hItem->Load(hItem->ID);
                ShowEntry();
                MarkSaved();
            }))
            return false;
    } catch (const DatabaseError& e) {
        // The typed viewing stays in the window, to be saved again.
        TellDatabaseError(u"Παρουσιάστηκε κάποιο σφάλμα κατά την αποθήκευση της καταχώρησης.\n"_s, e);
        return false;
    }
    return true;
}

bool HistoryEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return RecordDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Cleared at each key press handled here and set again only where Enter becomes a lookup or a
    // step to the next control; an Enter that presses a button leaves it false.
    settings().EnterPressed = false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return RecordDialog::eventFilter(watched, event);
    // The window sees the key first: one press acts once, whichever control holds the focus.
    if (watched != QApplication::focusWidget() && watched != this && QApplication::focusWidget())
        return false;
    if (PressFocusedButton(QApplication::focusWidget()))
        return true;
    settings().EnterPressed = true;
    // hItem is null until Edit runs, though the filter works from the constructor on. The
    // comparison holds for whichever box has the focus: with 0041 loaded and 0042 typed, Enter in
    // the notes also searches. A blank entry with an empty code box just moves on.
    if (hItem && txtCode->text().trimmed() != hItem->estCode)
        FindEstate();
    else
        focusNextChild();
    return true;
}
