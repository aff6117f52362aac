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
        // A stored record that is gone was deleted at another station: saving it would make it
        // again under a new id and report success.
        if (id > 0)
            throw DatabaseError(12, QStringLiteral("Η εγγραφή έχει διαγραφεί από άλλο σταθμό εργασίας και δεν αποθηκεύτηκε."));
        rs->AddNew();
        action = ChangeAction::Added;
    } else {
        rs->Edit();
        action = ChangeAction::Changed;
    }
    return rs;
}
