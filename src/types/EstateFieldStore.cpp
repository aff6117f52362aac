/*
 * Reads an estate's `type_values` rows into a list and writes such a list back as a full
 * replacement, so Save must be given the values to keep as well as the changed ones.
 */
#include "types/EstateFieldStore.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "types/TypeServices.h"

using namespace Qt::StringLiterals;

QList<EstateFieldValue> EstateFieldStore::Load(qint32 estID)
{
    QList<EstateFieldValue> values;
    auto rs = dbMain->OpenRecordset(u"SELECT field_id, field_value FROM type_values WHERE estate_id=?"_s, {estID});
    for (; !rs->isEOF(); rs->MoveNext())
        values.append({qint32(NullToZero(rs->Fields(0))), 0, rs->Fields(1)});
    return values;
}

void EstateFieldStore::Save(qint32 estID, const QList<EstateFieldValue>& values)
{
    Transaction tx(*dbMain);
    dbMain->Execute(u"DELETE FROM type_values WHERE estate_id=?"_s, {estID});
    for (const EstateFieldValue& v : values)
        dbMain->Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES(?, ?, ?, ?)"_s,
                        {v.fieldID, v.typeID, estID, v.value});
    // The stamp and the journal entry are written for an empty list too: removing the rows is also
    // a change.
    dbMain->Execute(u"UPDATE estates SET last_update=?, update_mode=0 WHERE est_id=?"_s, {GetTimeStamp(), estID});
    TypeServices::LogLanChange(estID, ObjectKind::Estate, ChangeAction::Changed);
    tx.Commit();
}
