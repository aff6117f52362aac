/*
 * Keeps one category or type with its own field list, and moves that list between memory, the
 * type_fields table and records received from partners. LoadTypeFields fills the list from the
 * rows that carry this ID, so ID must be set first. Received data goes straight to the table:
 * ApplyReceivedFields writes the newer rows, RemoveFieldsNotReceived asks about the leftovers, and
 * neither touches the list, which is why SyncUpdate ends with a reload.
 */
#include "types/TypeItem.h"
#include "core/AppState.h"
#include "core/LangTaggedText.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/ElementStrings.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeServices.h"

#include <QSet>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {


// Read as 64 bits because update stamps pass through here too; a value that does not convert gives
// 0.
qint64 receivedNumber(const QString& piece, const QString& tag)
{
    return GetXMLValue(piece, tag, ValueKind::Whole).toLongLong();
}

QStringList receivedFieldPieces(const QString& objData)
{
    QStringList pieces = SplitXMLElements(objData, u"field"_s);
    // The split's last piece is not taken as a field, so three pieces give two fields. removeLast
    // needs a non-empty list, hence the check.
    if (!pieces.isEmpty())
        pieces.removeLast();
    return pieces;
}

// A yes/no default stored as a number reads as the words the field editor writes.
QVariant defaultValueOf(qint32 kind, const QVariant& stored)
{
    if (kind != FieldYesNo || IsNull(stored))
        return stored;
    const std::optional<double> number = ParseFieldNumber(stored.toString());
    if (!number)
        return stored;
    // Any non-zero number means yes, so 1 and -1 read alike. Text that is no number, such as a
    // word already stored, was returned unchanged above.
    return *number != 0.0 ? YesText() : NoText();
}

// Binds the same id to every placeholder, so params must equal the number of question marks in the
// SQL. A null result counts as 0.
qint32 countOf(const QString& sql, qint32 id, int params)
{
    QVariantList values;
    for (int i = 0; i < params; ++i)
        values << id;
    return qint32(NullToZero(dbMain->Scalar(sql, values)));
}

} // namespace

TypeItem::TypeItem() : UID(NewUID())
{
}

QString TypeItem::TypeName(const QString& LangKey) const
{
    return GetLangTaggedText(NameTags, LangKey);
}

void TypeItem::setTypeName(const QString& LangKey, const QString& name)
{
    NameTags = SetLangTaggedText(NameTags, LangKey, name);
}

void TypeItem::Clear()
{
    ClearFields();
    // Sent while ID still holds the old value, so listeners learn which item was emptied; after
    // the reset below it would be 0.
    emit FieldsChanged(ID);
    UID = NewUID();
    ID = 0;
    NameTags.clear();
    parentID = 0;
    IsStatic = false;
    PostAction = PostState::None;
    Order = 0;
}

// Goes down one level only, which covers the two-level tree. A category with 2 estates of its own
// and types with 3 and 4 gives 9.
qint32 TypeItem::dbCountEstates() const
{
    const QString count = u"SELECT COUNT(est_id) FROM estates WHERE est_type=?"_s;
    qint32 n = countOf(count, ID, 1);
    auto children = dbMain->OpenRecordset(u"SELECT type_id FROM types WHERE type_parentid=?"_s, {ID});
    for (; !children->isEOF(); children->MoveNext())
        if (!IsNull(children->Fields(0)))
            n += countOf(count, qint32(NullToZero(children->Fields(0))), 1);
    return n;
}

// Within one count the OR takes a request once, even if it names the same type in two of its three
// columns.
qint32 TypeItem::dbCountRequests() const
{
    const QString count = u"SELECT COUNT(req_id) FROM requests WHERE (req_type1=? OR req_type2=? OR req_type3=?)"_s;
    qint32 n = countOf(count, ID, 3);
    auto children = dbMain->OpenRecordset(u"SELECT type_id FROM types WHERE type_parentid=?"_s, {ID});
    for (; !children->isEOF(); children->MoveNext())
        if (!IsNull(children->Fields(0)))
            n += countOf(count, qint32(NullToZero(children->Fields(0))), 3);
    return n;
}

void TypeItem::LoadTypeFields()
{
    m_fields.clear();
    // A null order loads as 0, and field_id settles ties, so equal numbers come out in the same
    // sequence on each load.
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM type_fields WHERE type_id=? ORDER BY field_order NULLS FIRST, field_id"_s, {ID});
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QVariant uid = rs->Fields(u"field_uid"_s);
        const QVariant caption = rs->Fields(u"field_caption"_s);
        // The throw leaves the list with only the rows read so far and sends no FieldsChanged.
        if (IsNull(uid) || IsNull(caption))
            throw std::runtime_error("Ένα πεδίο του είδους δεν έχει κωδικό ή τίτλο.");
        auto field = TypeFieldPtr::create();
        field->UID = uid.toString();
        field->ID = qint32(NullToZero(rs->Fields(u"field_id"_s)));
        field->typeID = ID;
        field->FieldType = qint32(NullToZero(rs->Fields(u"field_type"_s)));
        field->CaptionTags = caption.toString();
        field->IsStatic = ToBool(rs->Fields(u"field_static"_s));
        field->WebField = ToBool(rs->Fields(u"field_web"_s));
        field->PrintField = ToBool(rs->Fields(u"field_print"_s));
        field->Value = defaultValueOf(field->FieldType, rs->Fields(u"field_defaultvalue"_s));
        field->ViewOrder = qint16(NullToZero(rs->Fields(u"field_order"_s)));
        field->PostAction = PostStateOf(NullToZero(rs->Fields(u"field_postaction"_s)));
        field->LastUpdate = NullToEmpty(rs->Fields(u"last_update"_s)).toString();
        m_fields.append(field);
    }
    emit FieldsChanged(ID);
}

// With fields numbered 1, 2, 3 an unnumbered field gets 2 + 1 = 3. With fewer than two fields it
// keeps 0. The field is appended, not sorted in, so SortFields is what applies the numbers.
void TypeItem::AddField(const TypeFieldPtr& fldItem)
{
    // The next-to-last number: a new field then shares the last field's number and sorts after it.
    if (m_fields.size() > 1 && fldItem->ViewOrder == 0)
        fldItem->ViewOrder = qint16(m_fields.at(m_fields.size() - 2)->ViewOrder + 1);
    for (const auto& f : std::as_const(m_fields))
        if (f->Key() == fldItem->Key())
            throw std::invalid_argument("Το είδος έχει ήδη πεδίο με αυτό το κλειδί.");
    m_fields.append(fldItem);
    emit FieldsChanged(ID);
}

void TypeItem::RemoveField(const QString& Key)
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i)->Key() != Key)
            continue;
        const TypeFieldPtr field = m_fields.at(i);
        // Runs before the list changes: if it throws, the list still holds the field.
        field->dbRemoveField();
        m_fields.removeAt(i);
        emit FieldsChanged(field->ID);
        return;
    }
}

// Sends no signal; a caller that needs listeners to know must emit FieldsChanged itself, as Clear
// does.
void TypeItem::ClearFields()
{
    m_fields.clear();
}

void TypeItem::SortFields()
{
    // Adjacent swaps only, so fields of equal number keep their order.
    bool swapped = true;
    while (swapped) {
        // A pass without a swap proves the order. 3, 1, 2 becomes 1, 2, 3 in the first pass, and
        // the second ends the loop.
        swapped = false;
        for (qsizetype p = 0; p + 1 < m_fields.size(); ++p) {
            if (m_fields.at(p)->ViewOrder > m_fields.at(p + 1)->ViewOrder) {
                m_fields.swapItemsAt(p, p + 1);
                swapped = true;
            }
        }
    }
}

// A QObject can not be copied, so members are assigned one by one, and a new row member must be
// added here. The UID made by the constructor is replaced by the original's.
QSharedPointer<TypeItem> TypeItem::CopyRow() const
{
    auto copy = QSharedPointer<TypeItem>::create();
    copy->UID = UID;
    copy->ID = ID;
    copy->NameTags = NameTags;
    copy->parentID = parentID;
    copy->IsStatic = IsStatic;
    copy->PostAction = PostAction;
    copy->LastUpdate = LastUpdate;
    copy->Order = Order;
    return copy;
}

TypeFieldPtr TypeItem::Fields(int position) const
{
    if (position >= 1 && position <= m_fields.size())
        return m_fields.at(position - 1);
    return TypeFieldPtr::create();
}

TypeFieldPtr TypeItem::Fields(const QString& key) const
{
    for (const auto& f : m_fields)
        if (f->Key() == key)
            return f;
    return TypeFieldPtr::create();
}

void TypeItem::SyncUpdate(const QString& objData)
{
    // Empty data means nothing was sent about fields, not that the partner has none, so nothing is
    // changed or asked.
    if (objData.isEmpty())
        return;
    {
        // The inner block ends the transaction before any question is shown, so it does not stay
        // open while the user decides.
        Transaction tx(*dbMain);
        ApplyReceivedFields(objData);
        tx.Commit();
    }
    RemoveFieldsNotReceived(objData);
    LoadTypeFields();
}

void TypeItem::ApplyReceivedFields(const QString& objData)
{
    const QStringList pieces = receivedFieldPieces(objData);
    // All uids are checked before the first write, so one malformed uid refuses the whole set.
    for (const QString& piece : pieces)
        if (!IsValidUID(GetXMLValue(piece, u"fuid"_s, ValueKind::Text).toString()))
            throw RefusedRecord("Ένα πεδίο που παραλήφθηκε έχει μη έγκυρο κωδικό.");

    for (const QString& piece : pieces) {
        const QString fuid = GetXMLValue(piece, u"fuid"_s, ValueKind::Text).toString();
        auto rs = dbMain->OpenRecordset(u"SELECT * FROM type_fields WHERE field_uid=?"_s, {fuid}, RecordsetType::Dynaset);
        // A field not yet here counts as stamp 0. With 500 stored, a received 500 is skipped and
        // 501 is written; a new field needs a stamp above 0.
        const qint64 local = rs->isEOF() ? 0 : NullToZero(rs->Fields(u"last_update"_s));
        const qint64 received = receivedNumber(piece, u"fupdate"_s);
        if (local >= received)
            continue;
        if (rs->isEOF())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetField(u"field_uid"_s, fuid);
        // The row was found by uid alone, so a field held under another type moves to this one.
        rs->SetField(u"type_id"_s, ID);
        rs->SetField(u"field_caption"_s, GetXMLValue(piece, u"fcaption"_s, ValueKind::Text).toString());
        rs->SetField(u"field_type"_s, receivedNumber(piece, u"ftype"_s));
        // Exactly 1 counts as set; any other number is stored as 0. The web and print flags follow
        // the same rule.
        rs->SetField(u"field_static"_s, receivedNumber(piece, u"fstatic"_s) == 1 ? 1 : 0);
        rs->SetField(u"field_defaultvalue"_s, EmptyToNull(GetXMLValue(piece, u"fdef"_s, ValueKind::Text).toString()));
        rs->SetField(u"field_order"_s, receivedNumber(piece, u"forder"_s));
        rs->SetField(u"field_postaction"_s, receivedNumber(piece, u"faction"_s));
        rs->SetField(u"field_web"_s, receivedNumber(piece, u"fweb"_s) == 1 ? 1 : 0);
        rs->SetField(u"field_print"_s, receivedNumber(piece, u"fprint"_s) == 1 ? 1 : 0);
        // The partner's stamp is kept instead of the local time, so the same record arriving again
        // is skipped as not newer.
        rs->SetField(u"last_update"_s, received);
        rs->Update();
    }
}

void TypeItem::RemoveFieldsNotReceived(const QString& objData)
{
    if (objData.isEmpty())
        return;
    // If the data is not empty but holds no field pieces, this set stays empty and every local
    // field of the type is asked about.
    QSet<QString> received;
    for (const QString& piece : receivedFieldPieces(objData))
        received.insert(GetXMLValue(piece, u"fuid"_s, ValueKind::Text).toString());

    auto rs = dbMain->OpenRecordset(u"SELECT field_id, field_uid, field_caption FROM type_fields WHERE type_id=?"_s, {ID});
    for (; !rs->isEOF(); rs->MoveNext()) {
        if (received.contains(NullToEmpty(rs->Fields(u"field_uid"_s)).toString()))
            continue;
        const QString caption = GetLangTaggedText(NullToEmpty(rs->Fields(u"field_caption"_s)).toString(), u"GR"_s);
        const QString question = u"Το χαρακτηριστικό \""_s + caption + u"\" δέν υπάρχει στο είδος \""_s + TypeName(u"GR"_s)
            + u"\" που παραλείφθηκε"_s + u" "_s + u"από τον συνεργάτη σας."_s + u"\n"_s
            + u"Θέλετε να διαγράψετε αυτό το χαρακτηριστικό;"_s;
        // Any answer but Yes keeps the field and its values, and the question returns with the
        // next record that lacks it.
        if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
            continue;
        const QVariant fieldId = rs->Fields(u"field_id"_s);
        // One transaction for each field: its values and its definition go together, and a
        // deletion already confirmed stays if a later one fails.
        Transaction tx(*dbMain);
        dbMain->Execute(u"DELETE FROM type_values WHERE field_id=?"_s, {fieldId});
        dbMain->Execute(u"DELETE FROM type_fields WHERE field_id=?"_s, {fieldId});
        tx.Commit();
    }
}
