#pragma once
// What every record's save shares: plain text fields read from and written to their row and from a
// record received from a partner agency, the row a save opens, and the question asked when another
// station saved the record meanwhile.

#include "core/ChangeKinds.h"
#include "platform/engines/Database.h"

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
    explicit ChangedElsewhere(qint64 storedVersion);
    // The version found stored: what the user is asked about, and all that his "Yes" overwrites.
    qint64 StoredVersion() const { return m_storedVersion; }

private:
    qint64 m_storedVersion;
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
std::unique_ptr<Recordset> OpenForSave(Database& db, const QString& sql, qint64 id, ChangeAction& action,
                                       std::optional<qint64> loadedVersion = std::nullopt);

// The version a record's save expects to find stored: none for a record received from a partner
// (its copy is written whatever is stored), the one the user agreed to overwrite when he was asked,
// else the one loaded here.
std::optional<qint64> ExpectedVersion(bool syncMode, const std::optional<qint64>& overwrite, qint64 loaded);

// Runs save(); when another station changed the record meanwhile, asks the user whether to overwrite
// those changes (overwrite takes the version he was asked about and save() runs again), to reload
// (reload() runs and the result is false) or to keep the window as typed (nothing runs, the result is
// false and the next save asks again). Nothing is overwritten unasked: a change stored while the
// question was on screen is asked about again. A record deleted at another station is not saved:
// the user reads why, and the result is false.
bool SaveAskingOnConflict(const std::function<bool()>& save, std::optional<qint64>& overwrite,
                          const std::function<void()>& reload);
