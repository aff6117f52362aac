#pragma once
// One client request: what a client of the office looks for (a disposition, up to three property
// types in up to three locations, an area range and a highest price), a row of `requests` in the
// main database with its advertisement.

#include "core/ChangeKinds.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class Advert;

class Request : public QObject
{
    Q_OBJECT
public:
    explicit Request(QObject* parent = nullptr);
    ~Request() override;

    qint32 ID = 0;
    QString Code;
    qint32 UserID = 0;
    qint32 ClientID = 0;
    QString ClientName, ClientPhones;   // filled only by LoadClient
    qint32 ScopeID = 0;
    float SMFrom = 0, SMTo = 0;         // 0: that end is open
    double Price = 0;                   // euro; 0: no ceiling
    QString Notes;
    QString InDate;                     // stored as the text it holds
    int IsDone = 0;                     // 0 pending, 1 completed
    qint64 LastUpdate = 0;
    int AutoSetCode = 1;                // an empty code becomes the padded id on save
    bool SyncMode = false;
    // Set by the user's "Yes" to ChangedElsewhere: the stored version the next save overwrites.
    std::optional<qint64> OverwriteVersion;
    // Why the last Save returned false.
    QString LastError;

    QString UID() const { return m_uid; }
    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    Advert& Adv() const { return *m_adv; }
    // Slots 0 to 2; 0 is an empty slot, and slots are never compacted.
    qint32 typeID(int Index) const { return m_types.at(size_t(Index)); }
    void SetTypeID(int Index, qint32 id) { m_types.at(size_t(Index)) = id; }
    qint32 LocID(int Index) const { return m_locations.at(size_t(Index)); }
    void SetLocID(int Index, qint32 id) { m_locations.at(size_t(Index)) = id; }

    bool IsDirty() const;
    bool Load(qint32 RequestID);
    // False on any failure, with LastError set and the record as it was; a row another station
    // stored after the load raises ChangedElsewhere instead, so that the caller can ask the user.
    bool Save(bool ForceSave = false);
    // "" when the request is gone, else why it was refused.
    QString Delete(qint32 reqID);
    QString GetDocument();
    void LoadClient(qint32 clID);
    // Stores a request received from a partner agency when it is newer than the local one; returns
    // the references it could not find here ("" when none).
    QString SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

    static QString AutoCode(qint64 id);
    // "από 50 έως 100", "από 50", "έως 100" or "".
    static QString AreaText(float from, float to);
    // The Greek names of the filled slots, joined by " • ".
    static QString TypesText(const std::array<qint32, 3>& types);
    static QString LocationsText(const std::array<qint32, 3>& locations);

signals:
    void Changed();
    void NewSaved();
    void Loaded();

private:
    QStringList GetDataString() const;
    void writeRow(ChangeAction& action);

    QString m_uid;
    std::array<qint32, 3> m_types{};
    std::array<qint32, 3> m_locations{};
    QStringList m_snapshot;
    qint64 m_version = 0;   // the row's version when it was loaded or saved here
    Advert* m_adv;
};
