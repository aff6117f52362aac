#pragma once
// What the client and partner-agent records share: their plain text fields read from and written to
// their row, read from a record received from a partner agency, and the row a save writes.

#include "core/ChangeKinds.h"
#include "platform/Database.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ElementIndex;

// One plain text field: its member, its column and its tag in a received record.
struct RecordField
{
    QString* value;
    const char* column;
    const char* tag;
};
using RecordFields = std::vector<RecordField>;

// The value cut to the width its column keeps, unless it is still the value loaded: a longer stored
// value (written by another program or an older version) stays whole while nobody changed it.
void CutChanged(QString& value, const QString& loaded, int width);

// Each field from its column, a Null read as "".
void ReadColumns(const Recordset& rs, const RecordFields& fields);
// Each field into its column, "" stored as Null.
void WriteColumns(Recordset& rs, const RecordFields& fields);
// Each field from its tag in a received record.
void ReadReceived(const ElementIndex& objData, const RecordFields& fields);
// Raised by a save when another station stored the record after it was loaded here: nothing was
// written, and the user decides whether to overwrite those changes or to reload.
class ChangedElsewhere : public DatabaseError
{
public:
    ChangedElsewhere();
};

// Raised by a save of a stored record whose row another station deleted: nothing was written, and
// the window keeps what the user typed.
class DeletedElsewhere : public DatabaseError
{
public:
    DeletedElsewhere();
};

// The row of that id (sql selects it by its one parameter) put in edit, or a new one for id 0;
// action says which. A row of an id above 0 that is gone raises DeletedElsewhere; one whose
// row_version is no longer loadedVersion, when that is given, raises ChangedElsewhere.
std::unique_ptr<Recordset> OpenForSave(Database& db, const QString& sql, qint32 id, ChangeAction& action,
                                       std::optional<qint64> loadedVersion = std::nullopt);

// Runs save(); when another station changed the record meanwhile, asks the user whether to overwrite
// those changes (overwrite is set and save() runs again) or to reload (reload() runs and the result
// is false). Nothing is overwritten unasked. A record deleted at another station is not saved: the
// user reads why, and the result is false.
bool SaveAskingOnConflict(const std::function<bool()>& save, bool& overwrite, const std::function<void()>& reload);
