#include "core/RecordSave.h"
#include "core/ReceivedRecords.h"
#include "core/RecordStore.h"
#include "platform/desktop/MsgBox.h"

void ReadColumns(const Recordset& rs, const RecordFields& fields)
{
    for (const RecordField& f : fields)
        *f.value = ColumnText(rs, QString::fromLatin1(f.column));
}

void WriteColumns(Recordset& rs, const RecordFields& fields)
{
    for (const RecordField& f : fields)
        rs.SetField(QString::fromLatin1(f.column), EmptyToNull(*f.value));
}

void ReadReceived(const ElementIndex& objData, const RecordFields& fields)
{
    for (const RecordField& f : fields)
        *f.value = ReceivedText(objData, QString::fromLatin1(f.tag));
}

ChangedElsewhere::ChangedElsewhere(qint64 storedVersion)
    : DatabaseError(1, QStringLiteral("Η εγγραφή άλλαξε από άλλο σταθμό εργασίας αφότου φορτώθηκε.")),
      m_storedVersion(storedVersion)
{
}

DeletedElsewhere::DeletedElsewhere()
    : DatabaseError(12, QStringLiteral("Η εγγραφή έχει διαγραφεί από άλλο σταθμό εργασίας και δεν αποθηκεύτηκε."))
{
}

std::unique_ptr<Recordset> OpenForSave(Database& db, const QString& sql, qint64 id, ChangeAction& action,
                                       std::optional<qint64> loadedVersion)
{
    // A record not stored yet has no row to read: its id is 0.
    auto rs = id > 0 ? ReceivedRows(db, sql, qint32(id), RecordsetType::Dynaset) : db.OpenForNewRow(sql, {id});
    if (rs->isEOF()) {
        // A stored record that is gone was deleted at another station: saving it would make it
        // again under a new id and report success.
        if (id > 0)
            throw DeletedElsewhere();
        rs->AddNew();
        action = ChangeAction::Added;
    } else {
        // Read inside the caller's transaction: no other station can store the row between the test
        // and the write. The version, not last_update: two saves within one minute share a stamp.
        if (const qint64 stored = RowVersion(*rs); loadedVersion && stored != *loadedVersion)
            throw ChangedElsewhere(stored);
        rs->Edit();
        action = ChangeAction::Changed;
    }
    return rs;
}

std::optional<qint64> ExpectedVersion(bool syncMode, const std::optional<qint64>& overwrite, qint64 loaded)
{
    if (syncMode)
        return std::nullopt;
    return overwrite.value_or(loaded);
}

void CutChanged(QString& value, const QString& loaded, int width)
{
    if (value != loaded)
        value.truncate(width);
}

bool SaveAskingOnConflict(const std::function<bool()>& save, std::optional<qint64>& overwrite,
                          const std::function<void()>& reload)
{
    const auto saveUnlessDeleted = [&save] {
        try {
            return save();
        } catch (const DeletedElsewhere& gone) {
            // The record and the window keep what the user typed; only the message tells of it.
            MsgBox(gone.message(), MsgIcon::Warning);
            return false;
        }
    };
    for (;;) {
        qint64 shown = 0;
        try {
            return saveUnlessDeleted();
        } catch (const ChangedElsewhere& changed) {
            shown = changed.StoredVersion();
        }
        // Asked with no transaction open: the refused save has rolled back. "Yes" loses the other
        // station's work and "No" the user's own, so Enter, Esc and the close box give the third
        // answer, which keeps the window as typed and stores nothing.
        const MsgResult answer = MsgBox(QStringLiteral("Τα στοιχεία άλλαξαν από άλλο σταθμό εργασίας αφότου τα ανοίξατε.\n"
                                                       "Θέλετε να αντικαταστήσετε εκείνες τις αλλαγές με τις δικές σας;\n"
                                                       "Αν απαντήσετε \"Όχι\", θα φορτωθούν τα αποθηκευμένα στοιχεία και οι "
                                                       "αλλαγές σας θα χαθούν.\n"
                                                       "Αν απαντήσετε \"Άκυρο\", δεν θα αποθηκευτεί τίποτα και το παράθυρο θα "
                                                       "μείνει όπως το συμπληρώσατε."),
                                        MsgIcon::Question, MsgButtons::YesNoCancel);
        if (answer != MsgResult::Yes) {
            overwrite.reset();
            if (answer == MsgResult::No)
                reload();
            return false;
        }
        // "Yes" goes over the stored values the question was about, no later ones: another station
        // may store again while the question is on screen, and that save is asked about in turn.
        overwrite = shown;
    }
}
