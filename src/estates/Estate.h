#pragma once
// One estate the office offers for sale or rent: a row of `estates` in the main database with its
// rental terms, its notes, its advertisement and its pictures.

#include "core/ChangeKinds.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

class Advert;
class Database;
class ImageList;

namespace EstateScope {
constexpr qint32 Sale = 1;
constexpr qint32 Rent = 2;
}

class Estate : public QObject
{
    Q_OBJECT
public:
    explicit Estate(QObject* parent = nullptr);
    ~Estate() override;

    qint32 ID = 0;
    qint32 UserID = 0;
    QString Code;
    qint32 typeID = 0, ScopeID = 0, OwnerID = 0;
    QString OwnerName, OwnerPhones;   // filled only by LoadOwner
    qint32 ClientID = 0;
    QString ClientName;
    float SM = 0;
    QString Address;
    qint32 LocID = 0;
    double Price = 0, fPrice = 0;   // euro
    QString Notes;
    qint32 OwLowyerID = 0, ClLowyerID = 0, NotaryID = 0, CoworkID = 0;
    int IsDone = 0;                  // 0 open, 1 completed by the office, 2 by the owner
    QString InDate;                  // stored as the text it holds
    QString DoneDate, DeadLine, Briefing;
    qint64 LastUpdate = 0;
    // Rental terms, stored only while the disposition is rent.
    double Guaranty = 0;
    float Stamp = 0;
    int IncType = 0;
    float Increase = 0;
    int IncRate = 0, IncStart = 0;
    QString Contract, Terms;
    bool SyncMode = false;
    // Set by the user's "Yes" to ChangedElsewhere: the stored version the next save overwrites.
    std::optional<qint64> OverwriteVersion;

    QString UID() const { return m_uid; }
    Advert& Adv() const { return *m_adv; }
    ImageList& Images() const { return *m_images; }

    bool IsDirty() const;
    bool Load(qint32 estID);
    // Stores the estate or throws: a save that did not happen never returns.
    void Save();
    // Saves the record and, in the same transaction, what saveFields writes for it under its id
    // (the values of its type's fields): both are stored or neither.
    void SaveWithFields(const std::function<void(qint32 estID)>& saveFields);
    // "" when the estate is gone, else why it was refused.
    QString Delete(qint32 estID);
    QString GetDocument();
    void LoadOwner(qint32 ownerID, bool ForceLoad);
    // Stores an estate received from a partner agency when it is newer than the local one; returns
    // the references it could not find here ("" when none).
    QString SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);
    // The people the received records name (owner, final client, agents), the flags their estates
    // set on those clients, and the fields of their values, looked up together for the records
    // about to be applied: read on the office's tables (main) and the user's (user), on the
    // group's connection or one beside it, and then told to the group's cache.
    struct ReceivedReferencesRead
    {
        QHash<QString, qint32> clients, agents;           // by uid; 0: none here
        QSet<QString> fields;                              // every field uid named
        QHash<QString, QVariantList> fieldRows;            // by uid: {field_id, type_id}, the first of its uid
        std::vector<std::pair<qint32, QVariantList>> flags;   // a client's id, its flags in ClientFlagColumns' order
    };
    static ReceivedReferencesRead ReadReceivedReferences(Database& main, Database& user, const QStringList& objData);
    static void KnowReceivedReferences(const ReceivedReferencesRead& read);
    // What a received estate's load and save read of its local copy, each text by the estate's id
    // (ReadLocalCopies): a receive reads them for many estates together.
    static QStringList LocalCopyReads();
    // By a client's uid, the role flags (ClientRoleFlags' columns) that the estates waiting in
    // sync_get (user) set on it as their owner or final client when the receive stores them (those
    // newer than their copies in main).
    static QHash<QString, QStringList> RoleFlagsReceivedEstatesSet(Database& main, Database& user);

    // The code a new estate gets when the user asks for an automatic one.
    static QString AutoCode(qint64 id);
    static QString AutoCodeMark() { return QStringLiteral("<AUTO>"); }

signals:
    void Changed();
    void NewSaved();
    void OwnerChanged();
    void ClientChanged();

private:
    // The row was stamped again by a write that goes round the record (the type-field values, in
    // the same transaction as its save): the record takes that stamp as the one it holds.
    void AdoptStoredStamp();
    // Every saved field one by one, so text moved between neighbours still counts as a change.
    QStringList GetDataString() const;
    // Where the final client's name, cut on save, sits in it.
    static constexpr int SnapClientName = 5;
    // Save, with IsDirty() as the caller found it.
    void save(bool dirty);
    void writeRow(ChangeAction& action);
    void writeTerms(bool added);
    void writeNotes(bool added);
    // A one-to-one child row the estate no longer has.
    void removeChildRow(const QString& table);
    void UpdateClientFlags();
    void setFlag(qint32 clientID, const char* column, bool notify);

    QString m_uid;
    QStringList m_snapshot;
    qint64 m_version = 0;   // the row's version when it was loaded or saved here
    bool m_ownerVisible = true;
    Advert* m_adv;
    ImageList* m_images;
};

// "<AUTO>" padded ids, euro amounts and areas as the user reads them.
QString EstatePriceText(double euro);
QString EstateAreaText(float sm);
