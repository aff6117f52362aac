/*
 * Moves a record's text fields between its members, its database row and a received record, driven
 * by a PartyFields table that pairs each member with its column and tag.
 */
#include "parties/PartyRecord.h"
#include "core/ElementStrings.h"

void ReadColumns(const Recordset& rs, const PartyFields& fields)
{
    for (const PartyField& f : fields)
        *f.value = NullToEmpty(rs.Fields(QString::fromLatin1(f.column))).toString();
}

void WriteColumns(Recordset& rs, const PartyFields& fields)
{
    for (const PartyField& f : fields)
        rs.SetField(QString::fromLatin1(f.column), EmptyToNull(*f.value));
}

void ReadReceived(const QString& objData, const PartyFields& fields)
{
    for (const PartyField& f : fields)
        *f.value = GetXMLValue(objData, QString::fromLatin1(f.tag), 1).toString();
}

std::unique_ptr<Recordset> OpenForSave(Database& db, const QString& sql, qint32 id, ChangeAction& action)
{
    auto rs = db.OpenRecordset(sql, {id}, RecordsetType::Dynaset);
    if (rs->isEOF()) {
        rs->AddNew();
        action = ChangeAction::Added;
    } else {
        rs->Edit();
        action = ChangeAction::Changed;
    }
    return rs;
}

void CutChanged(QString& value, const QString& loaded, int width)
{
    // With a width of 5, a loaded "abcdefg" left alone keeps its 7 letters, while an edit to
    // "abcdefgh" is cut to "abcde".
    if (value != loaded)
        value.truncate(width);
}
