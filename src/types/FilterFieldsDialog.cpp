/*
 * Builds a modal form with one input per field of a property type and turns what the user leaves
 * there into search criteria. Load looks up the type behind the holder item, keeps its field
 * definitions and fills the inputs from the criteria the holder has now. Applying empties the
 * holder and rebuilds it from the inputs, while clearing only empties it. The holder is shared
 * with the caller, so the result is read from there and not from a return value.
 */
#include "types/FilterFieldsDialog.h"
#include "platform/engines/Database.h"
#include "platform/desktop/ReadableColours.h"
#include "types/EstateFields.h"
#include "platform/desktop/WindowRegistry.h"
#include "types/TypeCatalogue.h"
#include "widgets/WindowTitle.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The criterion as the user typed it, in the kind's form; an invalid QVariant when it does not convert.
QVariant criterionOf(qint32 kind, const QString& text)
{
    switch (kind) {
    case FieldYesNo:
        // Yes is stored as -1 and No as 0, although the combo carries "1" and "0"; Load relies on
        // this pair when it shows the criterion again.
        return text == u"0"_s ? 0 : -1;
    case FieldLong:
    case FieldLongAlias: {
        bool ok = false;
        // Read by the default locale's rules; text that is not a whole number in range gives an
        // invalid value, which cmdOK_Click skips.
        const qint32 n = QLocale().toInt(text.trimmed(), &ok);
        return ok ? QVariant(n) : QVariant();
    }
    case FieldCurrency:
    case FieldSingle: {
        const auto number = ParseFieldNumber(text);
        if (!number)
            return QVariant();
        // A single is narrowed to float precision; a currency is rounded to four decimals, so
        // 12.34567 becomes 123456.7, then 123457, then 12.3457.
        return kind == FieldSingle ? double(float(*number)) : std::round(*number * 10000.0) / 10000.0;
    }
    default:
        return text;
    }
}

// Counterpart of criterionOf for the line edits; a Null value shows as an empty box.
QString criterionText(const TypeFieldPtr& criterion)
{
    if (IsNull(criterion->Value))
        return QString();
    switch (criterion->FieldType) {
    case FieldLong:
    case FieldLongAlias:
    case FieldCurrency:
    case FieldSingle:
        return FieldNumberText(criterion->Value.toDouble(), criterion->FieldType);
    default:
        return criterion->Value.toString();
    }
}

} // namespace

FilterFieldsDialog::FilterFieldsDialog(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(u"frmFilter_Fields"_s);
    WindowRegistry::Register(this);
    auto* layout = new QVBoxLayout(this);
    m_page = new QWidget(this);
    m_page->setObjectName(u"htmlFields"_s);
    SetFixedColours(m_page, kFieldsBackground, kFieldsText);
    // Load fetches this layout back with a static_cast, so it must stay a QGridLayout.
    new QGridLayout(m_page);
    layout->addWidget(m_page, 1);
    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(u"Εφαρμογή"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setToolTip(u"Εφαρμογή των κριτηρίων αναζήτησης είδους"_s);
    cmdCancel = new QPushButton(u"Καθαρισμός"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setToolTip(u"Καθαρισμός των κριτηρίων αναζήτησης είδους"_s);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &FilterFieldsDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FilterFieldsDialog::cmdCancel_Click);
}

FilterFieldsDialog::~FilterFieldsDialog() = default;

// The outcome of exec is not passed on: true comes back however the window was closed.
bool FilterFieldsDialog::SetFields(const TypeItemPtr& tItem)
{
    Load(tItem);
    exec();
    return true;
}

// Expects a newly made dialog, since inputs are added to the grid and none from an earlier call
// are removed.
void FilterFieldsDialog::Load(const TypeItemPtr& tItem)
{
    m_holder = tItem;
    m_definitions.clear();
    auto* grid = static_cast<QGridLayout*>(m_page->layout());
    // Only the type's own fields: a category's criteria are set on the category.
    const TypeItemPtr type = TypeList().List(tItem->Key());
    for (int p = 1; type && p <= type->FieldCount(); ++p) {
        const TypeFieldPtr field = type->Fields(p);
        m_definitions.append(field);
        // A field without a criterion must still yield an item here, as its Value is read without
        // a pointer check.
        const TypeFieldPtr criterion = tItem->Fields(field->Key());
        const int row = p - 1;
        auto* caption = new QLabel(field->Caption(u"GR"_s), m_page);
        caption->setTextFormat(Qt::PlainText);
        grid->addWidget(caption, row, 0);
        QWidget* editor;
        if (field->FieldType == FieldYesNo) {
            auto* combo = new QComboBox(m_page);
            combo->addItem(QString(), QString());
            combo->addItem(YesText(), u"1"_s);
            combo->addItem(NoText(), u"0"_s);
            if (!IsNull(criterion->Value))
                combo->setCurrentIndex(criterion->Value.toInt() == -1 ? 1 : 2);
            editor = combo;
        } else {
            auto* box = new QLineEdit(criterionText(criterion), m_page);
            box->setFixedWidth(box->fontMetrics().averageCharWidth() * 10 + 12);
            editor = box;
        }
        // The key is the object name by which cmdOK_Click finds this input again.
        editor->setObjectName(field->Key());
        editor->setAccessibleName(caption->text());
        caption->setBuddy(editor);
        grid->addWidget(editor, row, 1, Qt::AlignLeft);
    }
    // The row after the last field takes the spare height: with 3 fields in rows 0 to 2, row 3
    // stretches.
    grid->setRowStretch(type ? type->FieldCount() : 0, 1);
    setWindowTitle(u"Κριτήρια είδους "_s + tItem->TypeName(u"GR"_s));
    // The title names the type; keep it readable above a short list of fields.
    KeepTitleWhole(this);
}

void FilterFieldsDialog::cmdOK_Click()
{
    // Emptied first, so a field left blank or not convertible ends up with no criterion.
    m_holder->ClearFields();
    for (const TypeFieldPtr& field : std::as_const(m_definitions)) {
        QString text;
        if (auto* combo = m_page->findChild<QComboBox*>(field->Key()))
            text = combo->currentData().toString();
        else if (auto* box = m_page->findChild<QLineEdit*>(field->Key()))
            text = box->text();
        if (text.isEmpty())
            continue;
        const QVariant value = criterionOf(field->FieldType, text);
        if (!value.isValid())
            continue;
        auto criterion = TypeFieldPtr::create();
        criterion->ID = field->ID;
        criterion->setCaption(u"GR"_s, field->Caption(u"GR"_s));
        criterion->FieldType = field->FieldType;
        criterion->Value = value;
        m_holder->AddField(criterion);
    }
    accept();
}

// This accepts the window with no criteria left; it is the close box that keeps the old ones.
void FilterFieldsDialog::cmdCancel_Click()
{
    m_holder->ClearFields();
    accept();
}
