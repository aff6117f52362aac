/*
 * Adds or edits one field of a type in a modal window: its captions in each language, its kind,
 * its default value and where it is shown. EditField runs it all: the constructor builds the
 * controls, Load fills them, and the caller gets the field's key, or an empty text if nothing was
 * stored. The chosen kind decides which of three default-value editors is visible. The user's
 * edits stay in the controls until cmdOK_Click, which looks the type up again in the catalogue
 * before it stores them.
 */
#include "types/EstateTypeFieldsDialog.h"
#include "core/DialogInput.h"
#include "core/Icons.h"
#include "platform/engines/Database.h"
#include "core/ElementStrings.h"
#include "core/TextHelpers.h"
#include "widgets/NumericBox.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"
#include "types/TypeServices.h"
#include "types/TypeCatalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EstateTypeFieldsDialog::EstateTypeFieldsDialog(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(u"frmEstate_TypeFields"_s);
    WindowRegistry::Register(this);
    setWindowTitle(u"Διόρθωση Χαρακτηριστικού"_s);
    auto* layout = new QVBoxLayout(this);
    // Keeps the window at the size its layout asks for, so it follows when Load adds caption boxes
    // or another value editor is shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    frCaption = new QGroupBox(u"Λεζάντα"_s, this);
    frCaption->setObjectName(u"frCaption"_s);
    // Left empty here: LoadLanguageCaptions adds the rows, as their number depends on the
    // languages.
    new QFormLayout(frCaption);
    layout->addWidget(frCaption);

    auto* frAttributes = new QGroupBox(u"Ιδιότητες"_s, this);
    frAttributes->setObjectName(u"frAttributes"_s);
    auto* attributes = new QFormLayout(frAttributes);
    cmbType = new QComboBox(frAttributes);
    cmbType->setObjectName(u"cmbType"_s);
    // The order matters: cmbType_Click takes index 0 to be the text kind.
    for (qint32 kind : {FieldText, FieldDate, FieldYesNo, FieldSingle, FieldCurrency})
        cmbType->addItem(FieldKindLabel(kind), kind);
    attributes->addRow(u"Τύπος Χαρακτηριστικού"_s, cmbType);
    auto* values = new QWidget(frAttributes);
    auto* valuesLayout = new QVBoxLayout(values);
    valuesLayout->setContentsMargins(0, 0, 0, 0);
    // One row for each sort of editor, of which ShowDefaultValue shows one: 0 is the text box for
    // text and dates, 1 the yes/no pair, 2 the number box.
    for (int i = 0; i < 3; ++i) {
        frValue[i] = new QWidget(values);
        frValue[i]->setObjectName(u"frValue"_s + QString::number(i));
        auto* row = new QHBoxLayout(frValue[i]);
        row->setContentsMargins(0, 0, 0, 0);
        valuesLayout->addWidget(frValue[i]);
    }
    txtText = new QLineEdit(frValue[0]);
    txtText->setObjectName(u"txtText"_s);
    frValue[0]->layout()->addWidget(txtText);
    // The two buttons share a parent and so exclude each other: checking one clears the other, and
    // no code has to uncheck.
    optBool[0] = new QRadioButton(u"Ναι"_s, frValue[1]);
    optBool[0]->setObjectName(u"optBool0"_s);
    optBool[1] = new QRadioButton(u"Όχι"_s, frValue[1]);
    optBool[1]->setObjectName(u"optBool1"_s);
    optBool[1]->setChecked(true);
    frValue[1]->layout()->addWidget(optBool[0]);
    frValue[1]->layout()->addWidget(optBool[1]);
    nmNumber = new NumericBox(frValue[2]);
    nmNumber->setObjectName(u"nmNumber"_s);
    frValue[2]->layout()->addWidget(nmNumber);
    attributes->addRow(u"Προεπιλεγμένη Τιμή"_s, values);
    layout->addWidget(frAttributes);

    auto* frView = new QGroupBox(u"Εμφάνιση"_s, this);
    frView->setObjectName(u"frView"_s);
    auto* view = new QVBoxLayout(frView);
    chkWeb = new QCheckBox(u"Εμφάνιση στο web"_s, frView);
    chkWeb->setObjectName(u"chkWeb"_s);
    chkWeb->setChecked(true);
    chkPrint = new QCheckBox(u"Εμφάνιση στην εκτύπωση"_s, frView);
    chkPrint->setObjectName(u"chkPrint"_s);
    chkPrint->setChecked(true);
    view->addWidget(chkWeb);
    view->addWidget(chkPrint);
    layout->addWidget(frView);

    auto* frButtons = new QWidget(this);
    frButtons->setObjectName(u"frButtons"_s);
    auto* buttons = new QHBoxLayout(frButtons);
    cmdOK = new QPushButton(u"&OK"_s, frButtons);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setToolTip(u"Καταχώριση στοιχείων και έξοδος"_s);
    // In a dialog, Enter typed in a box would otherwise press an auto-default button and could
    // store the field halfway through.
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(u"&Ακύρωση"_s, frButtons);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setToolTip(u"Ακύρωση προσθήκης ή διόρθωσης"_s);
    cmdCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addWidget(frButtons);

    // Connected only after the controls exist: adding the first kind to the empty list already
    // moves its index from -1 to 0, and cmbType_Click would then reach for editors not yet made.
    connect(cmbType, &QComboBox::currentIndexChanged, this, &EstateTypeFieldsDialog::cmbType_Click);
    connect(txtText, &QLineEdit::textChanged, this, &EstateTypeFieldsDialog::changed);
    connect(nmNumber, &NumericBox::Change, this, &EstateTypeFieldsDialog::changed);
    // clicked is not raised by setChecked, so filling the buttons and check boxes from code does
    // not count as an edit. The textChanged connection above does fire while loading; Load allows
    // for that.
    for (auto* option : optBool)
        connect(option, &QRadioButton::clicked, this, &EstateTypeFieldsDialog::changed);
    connect(chkWeb, &QCheckBox::clicked, this, &EstateTypeFieldsDialog::changed);
    connect(chkPrint, &QCheckBox::clicked, this, &EstateTypeFieldsDialog::changed);
    connect(cmdOK, &QPushButton::clicked, this, &EstateTypeFieldsDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_result.clear();
        reject();
    });
}

// An empty fldKey adds a new field to the type named by TpKey. The call returns only when the
// window has closed, and an empty result means that nothing was stored.
QString EstateTypeFieldsDialog::EditField(const QString& fldKey, const QString& TpKey, QWidget* parent)
{
    EstateTypeFieldsDialog dialog(parent);
    dialog.Load(fldKey, TpKey);
    dialog.exec();
    return dialog.Result();
}

// Does not compare with the loaded values: an edit that is undone leaves OK enabled.
void EstateTypeFieldsDialog::changed()
{
    cmdOK->setEnabled(true);
}

void EstateTypeFieldsDialog::LoadLanguageCaptions()
{
    auto* form = static_cast<QFormLayout*>(frCaption->layout());
    const QList<TypeServices::Language> languages = TypeServices::Languages();
    for (int i = 0; i < languages.size(); ++i) {
        auto* box = new QLineEdit(frCaption);
        box->setObjectName(u"txtCaption"_s + QString::number(i));
        LimitTyping(box, 20);
        if (!languages[i].fontName.isEmpty())
            box->setFont(QFont(languages[i].fontName, box->font().pointSize()));
        auto* flag = new QLabel(frCaption);
        flag->setObjectName(u"picFlag"_s + QString::number(i));
        flag->setPixmap(LanguageTag(languages[i].code));
        flag->setToolTip(i == 0 ? u"Ελληνικά"_s : PlainTip(languages[i].name));
        ClickSelectsBox(flag, box);
        // With a single language there is nothing to tell apart, so the box takes the whole row
        // and the flag stays hidden.
        if (languages.size() == 1) {
            flag->hide();
            form->addRow(box);
        } else {
            form->addRow(flag, box);
        }
        connect(box, &QLineEdit::textChanged, this, &EstateTypeFieldsDialog::changed);
        // txtCaption and m_codes grow together, so one index means the same language in both; Load
        // and cmdOK_Click rely on it.
        txtCaption.append(box);
        m_codes.append(languages[i].code);
    }
}

void EstateTypeFieldsDialog::Load(const QString& fldKey, const QString& TpKey)
{
    LoadLanguageCaptions();
    m_type = TypeList().List(TpKey);
    if (fldKey.isEmpty()) {
        setWindowTitle(u"Προσθήκη Νέου Χαρακτηριστικού"_s);
        m_field = TypeFieldPtr::create();
        m_field->setCaption(u"GR"_s, u"Νέο Χαρακτηριστικό"_s);
        // The type's key is "ID" and its number: "ID12" gives 12.
        m_field->typeID = QString(TpKey).remove(u"ID"_s).toInt();
    } else {
        // If the type is not in the catalogue, a blank field lets the rest of Load run;
        // cmdOK_Click then finds no owner and stores nothing.
        m_field = m_type ? m_type->Fields(fldKey) : TypeFieldPtr::create();
    }
    // The kind to return to when the user declines a change of kind in cmbType_Click.
    m_openedKind = m_field->FieldType;
    m_busy = true;
    // Clearing the selection makes the next line a real change even for the kind at index 0, which
    // is already current in a new list. cmbType_Click therefore runs once for the field's own kind
    // and sets the web box's state; as that is the opened kind, no question is asked.
    cmbType->setCurrentIndex(-1);
    m_busy = false;
    cmbType->setCurrentIndex(GetKindListIndex(m_field->FieldType));
    // Must follow the index change, because cmbType_Click has just shown an empty default.
    ShowDefaultValue(m_field->Value);
    for (int i = 0; i < txtCaption.size(); ++i)
        txtCaption[i]->setText(m_field->Caption(m_codes[i]));
    chkWeb->setChecked(m_field->WebField);
    chkPrint->setChecked(m_field->PrintField);
    // A static field keeps its kind, its default and its first caption; the captions in other
    // languages and the two display choices can still be changed.
    if (m_field->IsStatic) {
        txtCaption[0]->setEnabled(false);
        cmbType->setEnabled(false);
        txtText->setEnabled(false);
        optBool[0]->setEnabled(false);
        optBool[1]->setEnabled(false);
        nmNumber->setEnabled(false);
    }
    // Comes after the filling, since setting the texts has already called changed() and enabled
    // the button. A new field, with ID 0, can be stored as offered; an existing one waits for an
    // edit.
    cmdOK->setEnabled(m_field->ID == 0);
    // The captions stand first in the window but are made last: they come first for Tab too.
    TypeFirstIn(txtCaption, cmbType);
    EnterMovesFocus(this);
    // Only cmdOK_Click fills this, so closing the window with Escape returns an empty key too,
    // although the Cancel button's handler never ran.
    m_result.clear();
}

// Gives -1 for a kind that the list does not offer.
int EstateTypeFieldsDialog::GetKindListIndex(qint32 kind) const
{
    return cmbType->findData(kind);
}

qint32 EstateTypeFieldsDialog::chosenKind() const
{
    return cmbType->currentIndex() < 0 ? 0 : cmbType->currentData().toInt();
}

// Picks the editor by the kind chosen in the list, not by the value's own type, so the index must
// be set before the call.
void EstateTypeFieldsDialog::ShowDefaultValue(const QVariant& value)
{
    for (QWidget* editor : frValue)
        editor->hide();
    switch (chosenKind()) {
    case FieldYesNo: {
        frValue[1]->show();
        // Null is a no. A text is searched for the yes word, then for the no word, and only then
        // read as a number, where anything but 0 is a yes: "-1" and "1" select yes, "0" and an
        // unreadable text select no.
        bool yes = false;
        if (!IsNull(value)) {
            const QString text = value.toString();
            if (text.contains(YesText(), Qt::CaseInsensitive))
                yes = true;
            else if (!text.contains(NoText(), Qt::CaseInsensitive))
                yes = ParseFieldNumber(text).value_or(0.0) != 0.0;
        }
        optBool[yes ? 0 : 1]->setChecked(true);
        break;
    }
    case FieldCurrency:
    case FieldSingle:
        frValue[2]->show();
        nmNumber->setFieldType(chosenKind() == FieldCurrency ? NumericBox::Currency : NumericBox::DecimalNumber);
        nmNumber->setText(NullToEmpty(value).toString());
        break;
    // A date is typed into the plain text box and is kept as text.
    case FieldDate:
    case FieldText:
        frValue[0]->show();
        txtText->setText(NullToEmpty(value).toString());
        break;
    default:
        break;
    }
}

void EstateTypeFieldsDialog::cmbType_Click()
{
    if (m_busy || cmbType->currentIndex() < 0)
        return;
    // Only a stored field can have values to lose, so a new one changes kind without a question;
    // so does a return to the kind the field was opened with.
    if (chosenKind() != m_openedKind && m_field && m_field->ID > 0) {
        const QString question = u"Η αλλαγή του τύπου ενός ήδη καταχωρημένου χαρακτηριστικού μπορεί να οδηγήσει"_s + u"\n"_s
            + u"στην απώλεια των τιμών που έχετε εισάγει παλαιότερα σε αυτό το χαρακτηριστικό."_s + u"\n"_s
            + u"Θέλετε να συνεχίσετε;"_s;
        if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo, u"ΠΡΟΣΟΧΗ!"_s) == MsgResult::No) {
            // Without the flag, putting the index back would run this handler again and empty the
            // default value.
            m_busy = true;
            cmbType->setCurrentIndex(GetKindListIndex(m_openedKind));
            m_busy = false;
            return;
        }
    }
    // A default does not carry over to another kind: the text and number boxes become empty and a
    // yes/no starts at no.
    ShowDefaultValue(QVariant());
    changed();
    // Index 0 is the text kind, which can not be chosen for the web. Moving on to another kind
    // enables the box again but does not tick it.
    if (cmbType->currentIndex() == 0) {
        chkWeb->setChecked(false);
        chkWeb->setEnabled(false);
    } else {
        chkWeb->setEnabled(true);
    }
}

void EstateTypeFieldsDialog::cmdOK_Click()
{
    // A caption is required in each language, and one of spaces alone counts as missing. The check
    // stops at the first gap and leaves the window open.
    for (QLineEdit* box : std::as_const(txtCaption)) {
        if (box->text().trimmed().isEmpty()) {
            MsgBox(u"Δεν έχετε συμπληρώσει τη λεζάντα του χαρακτηριστικού"_s
                       + (txtCaption.size() > 1 ? u" σε όλες τις γλώσσες"_s : QString()) + u"."_s,
                   MsgIcon::Warning, MsgButtons::Ok, windowTitle());
            return;
        }
    }
    // Noted before the store, so the later decision to add the field does not depend on what
    // storing does to its ID.
    const bool isNew = m_field->ID == 0;
    // Another station may have removed the type or the field while the dialog was open: neither is
    // made again under a new uid.
    const TypeItemPtr owner = m_type ? TypeList().List(m_type->Key()) : TypeItemPtr();
    // A different pointer means the catalogue was loaded again while the window was open, so the
    // field is taken from the type it holds now. The next test reads ID 0 after this lookup as a
    // field that is gone.
    if (owner && owner != m_type && !isNew)
        m_field = owner->Fields(m_field->Key());
    if (!owner || (!isNew && m_field->ID == 0)) {
        TypeServices::RemovedElsewhere(windowTitle());
        reject();
        return;
    }
    // From here on the current type is used, so a new field is added to the one the catalogue
    // holds and not to a stale object.
    m_type = owner;
    // The dialog changes a copy: the field takes it only once it is stored.
    TypeFieldItem changed = *m_field;
    QString tags;
    // The captions are rebuilt whole from the boxes, one element for each language code.
    for (int i = 0; i < txtCaption.size(); ++i)
        tags += MakeXMLElement(m_codes[i], txtCaption[i]->text().trimmed());
    changed.CaptionTags = tags;
    changed.FieldType = chosenKind();
    switch (changed.FieldType) {
    case FieldYesNo:
        // Kept as the word, not as -1; ShowDefaultValue recognises it by the same word when the
        // field is opened again.
        changed.Value = optBool[0]->isChecked() ? YesText() : NoText();
        break;
    case FieldCurrency:
    case FieldSingle:
        changed.Value = nmNumber->Number();
        break;
    default:
        // Covers text and dates; a blank box gives a Null default rather than an empty text.
        changed.Value = txtText->text().trimmed().isEmpty() ? QVariant() : QVariant(txtText->text().trimmed());
        break;
    }
    changed.WebField = chkWeb->isChecked();
    changed.PrintField = chkPrint->isChecked();
    m_field->dbUpdateField(changed);
    // The type receives a new field only after the store, so one that failed to be stored is not
    // listed.
    if (isNew)
        m_type->AddField(m_field);
    m_result = m_field->Key();
    accept();
}
