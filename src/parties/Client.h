#pragma once
// One client of the office: a row of `clients` in the main database.

#include "core/ChangeKinds.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// The five roles a client can have, one byte column each, in this order everywhere.
namespace ClientRoleFlags {
constexpr int Seller = 0;
constexpr int Buyer = 1;
constexpr int Lessor = 2;
constexpr int Lessee = 3;
constexpr int Final = 4;
constexpr int Count = 5;
// The column of a role, and of a list view value 1 to 5 (role + 1).
QString Column(int index);
}

struct RecordField;

class Client : public QObject
{
    Q_OBJECT
public:
    explicit Client(QObject* parent = nullptr);

    qint32 ID = 0;
    QString UID;
    qint32 UserID = 0;
    QString LName, FName, AFM, DOY, ADT, Occup, Fax, Mobile, Email, Address, City, Zip, Notes;
    // A first name and an occupation a save changes are stored cut to these lengths.
    static constexpr int FNameWidth = 20, OccupWidth = 40;
    QDate InDate;
    qint64 LastUpdate = 0;
    bool SyncMode = false;
    // Set by the user's "Yes" to ChangedElsewhere: the stored version the next save overwrites.
    std::optional<qint64> OverwriteVersion;

    bool IsDirty() const;
    QString Phone(int index) const { return m_phone.at(index); }
    void SetPhone(int index, const QString& phone);
    bool Flags(int index) const { return m_flags.at(index) == 1; }
    void SetFlags(int index, bool flag) { m_flags.at(index) = flag ? 1 : 0; }

    bool Load(qint32 clID);
    bool Save();
    QString Delete(bool removeAll);
    // Applies one client record received from a partner agency; objAction is not used.
    void SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);
    // What a received client's load and save read of its local copy, by its id (ReadLocalCopies).
    static QStringList LocalCopyReads() { return {QStringLiteral("SELECT * FROM clients WHERE cl_id=?")}; }
    QString GetDocument() const;
    // Shows the client file in the print preview; false when the preview is not there.
    bool PrintData() const;

    // The display name: surname, a blank and the first name, trimmed.
    QString DisplayName() const;
    // Whether the current user may see this client: his own, one without owner, or all with the right.
    bool VisibleToCurrentUser() const;

signals:
    void Changed();
    void NewAdded();
    void Updated();

private:
    QStringList Snapshot() const;
    // Where the fields cut on save sit in the snapshot.
    static constexpr int SnapFName = 1, SnapOccup = 5;
    std::vector<RecordField> TextFields();

    std::array<QString, 2> m_phone;
    std::array<int, ClientRoleFlags::Count> m_flags{};
    QStringList m_snapshot;
    qint64 m_version = 0;   // the row's version when it was loaded or saved here
};

// The client file's role texts, in role order.
QString ClientRoleText(int index);
// Whether a client of that owner may be seen by the current user (a Null owner counts as one's own).
bool CanSeeClientOf(const QVariant& ownerId);
