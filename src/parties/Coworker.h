#pragma once
// One partner agent, lawyer or notary: a row of `coworkers` in the user database.

#include "core/ChangeKinds.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

struct RecordField;

class Coworker : public QObject
{
    Q_OBJECT
public:
    explicit Coworker(QObject* parent = nullptr);

    QString UID;
    qint32 ID = 0;
    QString LName, FName, Occup, Company, AFM, DOY, City, Address, Zip, Fax, Mobile, URL, Email, Notes;
    qint64 LastUpdate = 0;
    bool SyncMode = false;
    // Set by the user's "Yes" to ChangedElsewhere: the stored version the next save overwrites.
    std::optional<qint64> OverwriteVersion;

    QString Phone(int index) const { return m_phone.at(index); }
    void SetPhone(int index, const QString& phone) { m_phone.at(index) = phone; }
    bool IsDirty() const;
    bool Load(qint32 coID);
    void Save();
    void Delete();
    // Applies one partner-agent record received from a partner agency; objAction is not used.
    void SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

    QString DisplayName() const { return (LName + u' ' + FName).trimmed(); }

signals:
    void Changed();
    void NewSaved();

private:
    QStringList Snapshot() const;
    // Where the field cut on save sits in the snapshot.
    static constexpr int SnapOccup = 2;
    std::vector<RecordField> TextFields();

    std::array<QString, 2> m_phone;
    QStringList m_snapshot;
    qint64 m_version = 0;   // the row's version when it was loaded or saved here
};
