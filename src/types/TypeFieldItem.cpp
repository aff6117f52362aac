/*
 * Turns field values into the text forms the database keeps, and writes or deletes a type's field
 * together with everything that depends on it. A save runs on a copy: dbUpdateField opens the
 * transaction, writeRow settles the web state, stores the row, stamps the type and re-converts
 * stored values, and the live object takes over the copy after the commit. Parsing and formatting
 * share the user's locale, so text written by FieldNumberText can be read back by
 * ParseFieldNumber. Both saving and deleting go through stampType, which also informs the one
 * handler kept here for the whole process.
 */
#include "types/TypeFieldItem.h"
#include "core/LangTaggedText.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "types/TypeServices.h"

#include <QDate>
#include <QLocale>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

TypeStampedHandler typeStamped;

// The type counts as changed and not yet sent, in memory and in its row.
void stampType(qint32 typeID, qint64 stamp)
{
    // This runs inside the caller's transaction, before the commit, so a handler that changes
    // memory has to allow for a rollback. With no handler set, only the row is stamped.
    if (typeStamped)
        typeStamped(typeID, stamp);
    dbMain->Execute(u"UPDATE types SET last_update=?, update_mode=0 WHERE type_id=?"_s, {stamp, typeID});
}

QString withoutTrailingZeros(QString text, const QString& decimalPoint)
{
    // Without this test a whole number would lose real zeros: "1000000" must stay as it is, while
    // "12.5000" becomes "12.5" and "3.0000" becomes "3".
    if (!text.contains(decimalPoint))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(decimalPoint))
        text.chop(decimalPoint.size());
    return text;
}

std::optional<qint32> toLong(double value)
{
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4. The
    // range is tested before the cast, because casting a double that does not fit is undefined.
    const double whole = std::nearbyint(value);
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(whole);
}

bool isDateText(const QString& text)
{
    // All three separators are reduced to one, so "31-12-2024", "31.12.2024" and "2024/12/31"
    // pass. Only validity is asked; the parsed date is dropped, so the century guessed for a
    // two-digit year does not matter.
    QString normal = text;
    normal.replace(QLatin1Char('-'), QLatin1Char('/')).replace(QLatin1Char('.'), QLatin1Char('/'));
    for (const QString& format : {u"d/M/yyyy"_s, u"d/M/yy"_s, u"yyyy/M/d"_s})
        if (QDate::fromString(normal, format).isValid())
            return true;
    return false;
}

} // namespace

QString FieldKindLabel(qint32 kind)
{
    switch (kind) {
    case FieldYesNo:
        return u"Ναι/Όχι"_s;
    case FieldCurrency:
        return u"Νομισματική Μονάδα"_s;
    case FieldSingle:
        return u"Αριθμός"_s;
    case FieldDate:
        return u"Ημερομηνία"_s;
    case FieldText:
        return u"Κείμενο"_s;
    default:
        return QString();
    }
}

// ConvertFieldValue recognises stored answers by these two words. If they change, text stored
// under the old words converts to Null for a yes/no field.
QString YesText()
{
    return u"Ναι"_s;
}

QString NoText()
{
    return u"Όχι"_s;
}

std::optional<double> ParseFieldNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The user's locale goes first and wins where both readings are possible: "1.234" is 1234
    // where the dot groups thousands, and 1.234 only where it does not.
    double value = QLocale().toDouble(t, &ok);
    if (!ok)
        value = QLocale::c().toDouble(t, &ok);
    // The parser also accepts words such as "inf" and "nan", which must not reach the rounding and
    // formatting code.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FieldNumberText(double value, qint32 kind)
{
    return FieldNumberText(value, kind, QLocale());
}

QString FieldNumberText(double value, qint32 kind, QLocale locale)
{
    // The locale is a by-value copy, so the caller's own keeps its grouping.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (kind == FieldLong || kind == FieldLongAlias)
        return locale.toString(qlonglong(std::nearbyint(value)));
    if (kind == FieldCurrency)
        return withoutTrailingZeros(locale.toString(value, 'f', 4), locale.decimalPoint());
    // A single holds about 7 significant digits; the text shows them without an exponent.
    const double single = double(float(value));
    // Zero has no logarithm, so it must leave before the exponent is taken. Values too small for a
    // single arrive here as zero too.
    if (single == 0.0)
        return u"0"_s;
    // The exponent places the first significant digit, which leaves 6 more to show: 1234.5 has
    // exponent 3, so 3 decimals give "1234.500", trimmed to "1234.5".
    const int exponent = int(std::floor(std::log10(std::fabs(single))));
    const int decimals = 6 - exponent;
    if (decimals >= 0)
        return withoutTrailingZeros(locale.toString(single, 'f', decimals), locale.decimalPoint());
    // Above 7 whole digits the rest is rounded to zeros: 123456789 becomes 123456792 as a single,
    // decimals is -2, scale is 100, and the text is "123456800".
    const double scale = std::pow(10.0, -decimals);
    return locale.toString(std::nearbyint(single / scale) * scale, 'f', 0);
}

// The text a value of that kind is stored as in type_values: "" stands for Null.
QString StoredFieldText(qint32 kind, const QVariant& value)
{
    if (IsNull(value))
        return QString();
    switch (kind) {
    case FieldYesNo:
        return value.toInt() == 0 ? u"0"_s : u"-1"_s;
    case FieldLong:
    case FieldLongAlias:
    case FieldCurrency:
    case FieldSingle:
        // The variant must hold a number or plain C-locale text; a string with a decimal comma
        // would turn into 0 here.
        return FieldNumberText(value.toDouble(), kind);
    default:
        return value.toString();
    }
}

QVariant ConvertFieldValue(const QVariant& stored, qint32 newKind)
{
    if (IsNull(stored))
        return QVariant();
    const QString text = stored.toString().trimmed();
    if (text.isEmpty())
        return QVariant();
    // Parsed once for all the numeric kinds; an empty result makes them return Null instead of 0.
    // For a yes/no field the words are tried first, then any non-zero number counts as yes, so "2"
    // becomes "-1".
    const std::optional<double> number = ParseFieldNumber(text);
    switch (newKind) {
    case FieldYesNo:
        if (text.compare(YesText(), Qt::CaseInsensitive) == 0)
            return u"-1"_s;
        if (text.compare(NoText(), Qt::CaseInsensitive) == 0)
            return u"0"_s;
        if (number)
            return *number != 0.0 ? u"-1"_s : u"0"_s;
        return QVariant();
    case FieldLong:
    case FieldLongAlias:
        if (const auto whole = number ? toLong(*number) : std::nullopt)
            return QString::number(*whole);
        return QVariant();
    case FieldCurrency:
    case FieldSingle:
        return number ? QVariant(FieldNumberText(*number, newKind)) : QVariant();
    case FieldDate:
        // A date keeps its own spelling, only trimmed; it is not rewritten into one format.
        return isDateText(text) ? QVariant(text) : QVariant();
    default:
        return stored.toString();
    }
}

TypeFieldItem::TypeFieldItem() : UID(NewUID())
{
}

QString TypeFieldItem::Caption(const QString& LangKey) const
{
    return GetLangTaggedText(CaptionTags, LangKey);
}

void TypeFieldItem::setCaption(const QString& LangKey, const QString& New_Caption)
{
    CaptionTags = SetLangTaggedText(CaptionTags, LangKey, New_Caption);
}

void TypeFieldItem::dbUpdateField(const TypeFieldItem& changed)
{
    // Working on a copy also makes it harmless that `changed` may be this very object. The
    // callback holds `this`, so the object must live until the commit has run it; a new field
    // receives its ID at that moment.
    auto written = QSharedPointer<TypeFieldItem>::create(changed);
    Transaction mainTx(*dbMain);
    written->writeRow();
    dbMain->AfterCommit([this, written] { *this = *written; });
    mainTx.Commit();
}

void TypeFieldItem::writeRow()
{
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM type_fields WHERE field_id=?"_s, {ID}, RecordsetType::Dynaset);
    const bool isNew = rs->isEOF();
    qint32 storedKind = FieldType;
    if (isNew) {
        PostAction = PostState::Add;
    } else {
        // The decision rests on the row as stored, not on the object, because the caller may
        // already have changed the kind or the web flag in memory. Where no case below applies,
        // the PostAction carried by the object is written unchanged.
        storedKind = qint32(NullToZero(rs->Fields(u"field_type"_s)));
        const PostState storedPost = PostStateOf(NullToZero(rs->Fields(u"field_postaction"_s)));
        const bool storedWeb = ToBool(rs->Fields(u"field_web"_s));
        const QString dequeue = u"DELETE FROM removed_items WHERE item_id=? AND item_type=?"_s;
        if (WebField) {
            if (storedWeb && storedPost == PostState::Published)
                PostAction = PostState::Update;
            // A field shown on the web again must not stay queued for removal, or the site would
            // be told to drop it.
            dbUser->Execute(dequeue, {ID, StoredTable(WebTable::TypeFields)});
        } else if (storedPost == PostState::Published || (storedWeb && storedPost == PostState::Update)) {
            PostAction = PostState::Update;
            // Deleting before inserting leaves one queue row for the field, however often it is
            // saved with the web flag off.
            dbUser->Execute(dequeue, {ID, StoredTable(WebTable::TypeFields)});
            dbUser->Execute(u"INSERT INTO removed_items(item_id, item_type) VALUES(?, ?)"_s, {ID, StoredTable(WebTable::TypeFields)});
        }
    }

    if (isNew)
        rs->AddNew();
    else
        rs->Edit();
    // One stamp serves both the field and its type, so the two rows agree on the time of the
    // change.
    const qint64 stamp = GetTimeStamp();
    rs->SetField(u"field_uid"_s, UID);
    rs->SetField(u"type_id"_s, typeID);
    rs->SetField(u"field_caption"_s, CaptionTags);
    rs->SetField(u"field_type"_s, FieldType);
    rs->SetField(u"field_static"_s, IsStatic ? 1 : 0);
    rs->SetField(u"field_web"_s, WebField ? 1 : 0);
    rs->SetField(u"field_print"_s, PrintField ? 1 : 0);
    rs->SetField(u"field_defaultvalue"_s, EmptyToNull(Value.isNull() ? QVariant() : QVariant(Value.toString())));
    rs->SetField(u"field_postaction"_s, StoredPost(PostAction));
    rs->SetField(u"field_order"_s, ViewOrder);
    rs->SetField(u"last_update"_s, stamp);
    rs->Update();
    // The ID exists only after the insert, and the journal entry below needs it.
    if (isNew)
        ID = qint32(rs->LastModifiedId());
    LastUpdate = QString::number(stamp);

    TypeServices::LogLanChange(ID, ObjectKind::TypeField, ChangeAction::Changed);
    stampType(typeID, stamp);
    TypeServices::LogLanChange(typeID, ObjectKind::Type, ChangeAction::Changed);

    // A value that does not fit the new kind is overwritten with Null and cannot be recovered by
    // switching back. Going from FieldSingle to FieldLong, "12.6" becomes "13", and changing back
    // keeps "13".
    if (!isNew && storedKind != FieldType) {
        auto values = dbMain->OpenRecordset(u"SELECT rowid, field_value FROM type_values WHERE field_id=?"_s, {ID});
        for (; !values->isEOF(); values->MoveNext())
            dbMain->Execute(u"UPDATE type_values SET field_value=? WHERE rowid=?"_s,
                            {ConvertFieldValue(values->Fields(u"field_value"_s), FieldType), values->Fields(0)});
    }
}

void TypeFieldItem::dbRemoveField()
{
    Transaction mainTx(*dbMain);
    TypeServices::LogLanChange(ID, ObjectKind::TypeField, ChangeAction::Deleted);
    TypeServices::LogLanChange(typeID, ObjectKind::Type, ChangeAction::Changed);
    dbMain->Execute(u"DELETE FROM type_fields WHERE field_id=?"_s, {ID});
    dbMain->Execute(u"DELETE FROM type_values WHERE field_id=?"_s, {ID});
    // The object's own state decides here, not the row, so it must be current. The queue entry
    // needs just the ID, which outlives the deleted row.
    if (mayBeOnSite())
        dbUser->Execute(u"INSERT INTO removed_items(item_id, item_type) VALUES(?, ?)"_s, {ID, StoredTable(WebTable::TypeFields)});
    stampType(typeID, GetTimeStamp());
    mainTx.Commit();
}

// A later call replaces the earlier handler, and an empty one switches the notice off.
void SetTypeStampedHandler(TypeStampedHandler handler)
{
    typeStamped = std::move(handler);
}
