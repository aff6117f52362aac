#pragma once
// One viewing: which interested client (or walk-in visitor) saw which estate and when, a row of
// est_history in the main database, with a read-only copy of the estate's details for display.
// Saving a viewing marks the client as buyer or lessee by the estate's disposition.

#include "core/ChangeKinds.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <optional>

// The texts a viewing's date and time are written in: every station and partner reads them back.
QString HistoryDateText(const QDate& date);   // "dd/MM/yyyy"
QString HistoryTimeText(const QTime& time);   // "HH:mm:ss"
// Partners and older rows send their own forms: d/M/yy, d/M/yyyy or ISO dates with "/", "-" or ".",
// and H:mm or H:mm:ss times with an optional πμ/μμ (π.μ./μ.μ.) marker. Invalid when unreadable.
QDate ReadHistoryDate(const QString& text);
QTime ReadHistoryTime(const QString& text);

class History : public QObject
{
    Q_OBJECT
public:
    explicit History(QObject* parent = nullptr);

    QString UID;
    qint32 ID = 0;
    qint32 EstateID = 0;
    qint32 ClientID = 0;   // 0: a visitor typed as free text
    QString ClientName;
    QString ClientPhones;
    QString EventDate;
    QString EventTime;
    QString Notes;
    qint64 LastUpdate = 0;
    // The viewed estate, filled by LoadEstate.
    QString estCode;
    qint32 estTypeID = 0;
    qint32 estScopeID = 0;
    qint32 estLocID = 0;
    QString estAddress;
    QString estOwner;
    QString estOwnerPhones;
    bool OwnerVisible = true;
    bool SyncMode = false;
    // Set by the user's "Yes" to ChangedElsewhere: the stored version the next save overwrites.
    std::optional<qint64> OverwriteVersion;

    bool IsDirty() const;
    bool Load(qint32 histID);
    bool Save();
    // hstID 0: the entry the object holds; its uid and estate code go into the partners' removal row.
    void Delete(qint32 hstID);
    void LoadClient(qint32 id);
    bool LoadEstate(const QString& Code, qint32 estID);
    // Applies a viewing received from a partner; "" or a message for the user.
    QString SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

signals:
    void Changed();
    void NewSaved();
    void EstateChanged();
    void ClientChanged();

private:
    QString GetDataString() const;
    void UpdateClientFlags();

    QString m_snapshot;
    qint64 m_version = 0;   // the row's version when it was loaded or saved here
};
