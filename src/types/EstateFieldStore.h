#pragma once
// An estate's values of its type-specific fields: its `type_values` rows.

#include <QList>
#include <QVariant>

struct EstateFieldValue
{
    qint32 fieldID = 0;
    qint32 typeID = 0;   // the type or category the field belongs to
    QVariant value;      // as stored; Null for an empty one
};

class EstateFieldStore
{
public:
    // The stored values; typeID is left 0.
    static QList<EstateFieldValue> Load(qint32 estID);
    // Replaces the estate's rows with these, stamps the estate as changed and notes it in the LAN
    // journal, in one transaction.
    static void Save(qint32 estID, const QList<EstateFieldValue>& values);
};
