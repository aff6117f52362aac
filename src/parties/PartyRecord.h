#pragma once
// What the client and partner-agent records share: their plain text fields read from and written to
// their row, read from a record received from a partner agency, and the row a save writes.

#include "core/ChangeKinds.h"
#include "platform/Database.h"

#include <QString>
#include <memory>
#include <vector>

// One plain text field: its member, its column and its tag in a received record.
struct PartyField
{
    QString* value;
    const char* column;
    const char* tag;
};
using PartyFields = std::vector<PartyField>;

// The value cut to the width its column keeps, unless it is still the value loaded: a longer stored
// value (written by another program or an older version) stays whole while nobody changed it.
void CutChanged(QString& value, const QString& loaded, int width);

// Each field from its column, a Null read as "".
void ReadColumns(const Recordset& rs, const PartyFields& fields);
// Each field into its column, "" stored as Null.
void WriteColumns(Recordset& rs, const PartyFields& fields);
// Each field from its tag in a received record.
void ReadReceived(const QString& objData, const PartyFields& fields);
// The row of that id (sql selects it by its one parameter) put in edit, or a new one; action says which.
std::unique_ptr<Recordset> OpenForSave(Database& db, const QString& sql, qint32 id, ChangeAction& action);
