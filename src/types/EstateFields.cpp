/*
 * Shows one editor for each field and carries the values between the editors, the field list and
 * the store. LoadTypeFields must run first to fill the list with defaults; LoadEstateFields then
 * lays the stored values over it and builds the page again. On the way back, formValue finds each
 * editor by the field's key and converts its content, and ReadFieldValues puts the results in the
 * list before a save or a comparison. A snapshot text taken after a load or a save tells whether
 * anything has changed since.
 */
#include "types/EstateFields.h"
#include "platform/engines/Database.h"
#include "platform/desktop/ReadableColours.h"
#include "core/ElementStrings.h"
#include "types/EstateFieldStore.h"
#include "types/TypeCatalogue.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The kinds whose text formValue turns into a number; a date is not among them and stays as typed.
bool isNumberKind(qint32 kind)
{
    return kind == FieldLong || kind == FieldLongAlias || kind == FieldCurrency || kind == FieldSingle;
}

// A yes/no value is yes as -1 in any form, or as a text holding the word of a yes/no default.
bool isYes(const QVariant& value)
{
    if (IsNull(value))
        return false;
    const QString text = value.toString();
    if (text.contains(YesText(), Qt::CaseInsensitive))
        return true;
    // Of the numbers only -1 is a yes: "-1" gives true, while "0" and "1" both give false.
    const auto number = ParseFieldNumber(text);
    return number && *number == -1.0;
}

} // namespace

EstateFields::EstateFields(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"Fields"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"htmlFields"_s);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    m_page = new QWidget;
    scroll->setWidget(m_page);
    // The design's beige with its own black captions under any theme; the boxes keep the theme's.
    SetFixedColours(scroll->viewport(), kFieldsBackground, kFieldsText);
    SetFixedColours(m_page, kFieldsBackground, kFieldsText);
    // The layout installs itself on the page, where DisplayTypeFields finds it again through
    // m_page->layout().
    new QGridLayout(m_page);
}

// Recurses one level: for type 12 with parent 3, the call at depth 0 clears the list, the call at
// depth 1 appends the fields of 3, and then those of 12 follow. Only depth 0 builds the page and
// takes the snapshot, once the list is complete.
void EstateFields::LoadTypeFields(qint32 typeID, int Depth)
{
    if (Depth == 0) {
        m_fields.clear();
        m_snapshot.clear();
    }
    const TypeItemPtr type = TypeList().List(u"ID"_s + QString::number(typeID));
    if (!type)
        return;
    if (type->parentID > 0 && Depth == 0)
        LoadTypeFields(type->parentID, Depth + 1);
    for (int p = 1; p <= type->FieldCount(); ++p) {
        const TypeFieldPtr source = type->Fields(p);
        // A copy, because the estate's values are written over Value and must not reach the
        // catalogue's defaults.
        auto copy = TypeFieldPtr::create();
        copy->ID = source->ID;
        copy->FieldType = source->FieldType;
        copy->CaptionTags = source->CaptionTags;
        copy->Value = source->Value;
        copy->IsStatic = source->IsStatic;
        copy->WebField = source->WebField;
        // The ID of this level of the recursion, so a category's field is saved under the category
        // and not under the estate's type.
        copy->typeID = typeID;
        m_fields.append(copy);
    }
    if (Depth == 0) {
        m_typeID = typeID;
        DisplayTypeFields();
        takeSnapshot();
    }
}

void EstateFields::DisplayTypeFields()
{
    auto* grid = static_cast<QGridLayout*>(m_page->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted. The widget goes
    // at once: the new editors reuse the same object names, and formValue could otherwise find an
    // old one.
    while (QLayoutItem* old = grid->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        const TypeFieldItem& field = *m_fields.at(i);
        const int position = i + 1;
        auto* caption = new QLabel(field.Caption(u"GR"_s), m_page);
        caption->setTextFormat(Qt::PlainText);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (field.WebField)
            SetFixedTextColour(caption, kWebFieldText);
        grid->addWidget(caption, i, 0);
        QWidget* editor;
        if (field.FieldType == FieldYesNo) {
            auto* combo = new QComboBox(m_page);
            combo->addItem(YesText(), u"1"_s);
            combo->addItem(NoText(), u"0"_s);
            // Without a value neither option is chosen, so the drop-down shows its first one.
            combo->setCurrentIndex(IsNull(field.Value) || isYes(field.Value) ? 0 : 1);
            // activated comes only from a user's choice, as textEdited does for the boxes below;
            // setting the index or the text from code raises no Change.
            connect(combo, &QComboBox::activated, this, [this, position] { emit Change(position); });
            editor = combo;
        } else {
            auto* box = new QLineEdit(m_page);
            box->setText(NullToEmpty(field.Value).toString());
            const int size = field.FieldType == FieldText ? 25 : 10;
            box->setFixedWidth(box->fontMetrics().averageCharWidth() * size + 12);
            if (field.FieldType != FieldText)
                box->setAlignment(Qt::AlignRight);
            connect(box, &QLineEdit::textEdited, this, [this, position] { emit Change(position); });
            editor = box;
        }
        // This name is the only link from a field to its editor: formValue searches the page for
        // it.
        editor->setObjectName(field.Key());
        // Made after the window named its controls: each box says its caption itself.
        editor->setAccessibleName(caption->text());
        caption->setBuddy(editor);
        grid->addWidget(editor, i, 1, Qt::AlignLeft);
    }
    grid->setRowStretch(int(m_fields.size()), 1);
    grid->setColumnStretch(1, 1);
}

void EstateFields::ClearFieldList()
{
    m_fields.clear();
}

void EstateFields::LoadEstateFields(qint32 estID)
{
    m_estateID = estID;
    if (estID <= 0)
        return;
    for (const EstateFieldValue& stored : EstateFieldStore::Load(estID)) {
        // A stored row whose field is not in the loaded list is passed over, and the next save,
        // which writes the list alone, drops it. A stored Null does replace the default.
        const int position = GetFieldIndex(stored.fieldID);
        if (position > 0)
            m_fields.at(position - 1)->Value = stored.value;
    }
    DisplayTypeFields();
    takeSnapshot();
}

void EstateFields::SaveEstateFields(qint32 estID)
{
    ReadFieldValues();
    QList<EstateFieldValue> values;
    // Each field in the list gets a row, an empty one with Null as its value.
    for (const TypeFieldPtr& field : std::as_const(m_fields))
        values.append({field->ID, field->typeID, EmptyToNull(StoredFieldText(field->FieldType, field->Value))});
    EstateFieldStore::Save(estID, values);
    // Reached only when Save did not throw; after a failed save the old snapshot stays and the
    // form still counts as changed.
    m_snapshot = snapshotText();
}

// Not const, as it first copies the editors' values into the list. An edit that was typed and then
// undone compares equal.
bool EstateFields::IsDirty()
{
    ReadFieldValues();
    return snapshotText() != m_snapshot;
}

// Returns 0 when the field is not in the list, which can not be mistaken for a 1-based position.
int EstateFields::GetFieldIndex(qint32 fieldID) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i)->ID == fieldID)
            return i + 1;
    return 0;
}

QString EstateFields::Caption(int position) const
{
    return position >= 1 && position <= ListCount() ? m_fields.at(position - 1)->Caption(u"GR"_s) : QString();
}

QVariant EstateFields::Value(int position) const
{
    if (position < 1 || position > ListCount())
        return QVariant();
    // Read from the editor itself, so an edit counts before ReadFieldValues has run. An empty
    // number box comes back as 0; Null is left for text and date fields.
    const QVariant value = formValue(*m_fields.at(position - 1));
    return value.toString().isEmpty() ? QVariant() : value;
}

bool EstateFields::IsStatic(int position) const
{
    return position >= 1 && position <= ListCount() && m_fields.at(position - 1)->IsStatic;
}

bool EstateFields::IsBoolean(int position) const
{
    return position >= 1 && position <= ListCount() && m_fields.at(position - 1)->FieldType == FieldYesNo;
}

QVariant EstateFields::formValue(const TypeFieldItem& field) const
{
    QString text;
    if (auto* combo = m_page->findChild<QComboBox*>(field.Key()))
        text = combo->currentData().toString();
    else if (auto* box = m_page->findChild<QLineEdit*>(field.Key()))
        text = box->text().trimmed();
    // Compares with the item data "0" of the drop-down, not with its caption; anything else is a
    // yes, kept as -1.
    if (field.FieldType == FieldYesNo)
        return text == u"0"_s ? 0 : -1;
    if (isNumberKind(field.FieldType)) {
        const double number = ParseFieldNumber(text).value_or(0.0);
        // The bound is tested before the cast, since a double outside the range of qint32 can not
        // be converted: 2147483647.4 rounds to 2147483647 and fits, while 2147483647.5 would round
        // up past it and gives 0. Halves go to the even neighbour by default, so 2.5 becomes 2 and
        // 3.5 becomes 4.
        if (field.FieldType == FieldLong || field.FieldType == FieldLongAlias)
            return std::abs(number) < 2147483647.5 ? QVariant(qint32(std::nearbyint(number))) : QVariant(0);
        return number;
    }
    return text;
}

void EstateFields::ReadFieldValues()
{
    for (const TypeFieldPtr& field : std::as_const(m_fields))
        field->Value = formValue(*field);
}

// Holds IDs and values in list order, in the same stored form that SaveEstateFields writes, so two
// forms of one stored value are no difference.
QString EstateFields::snapshotText() const
{
    QString text;
    for (const TypeFieldPtr& field : m_fields)
        text += MakeXMLElement(u"FIELD"_s, MakeXMLElement(u"ID"_s, field->ID)
                                                + MakeXMLElement(u"VALUE"_s, StoredFieldText(field->FieldType, field->Value)));
    return text;
}

void EstateFields::takeSnapshot()
{
    // Taken from the page, so that a default shown in another form ("Ναι" for -1) is not a change.
    ReadFieldValues();
    m_snapshot = snapshotText();
}
