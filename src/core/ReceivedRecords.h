#pragma once
// What every record class shares when it applies a record received from a partner agency: the uid
// check, the one transaction, the consumed queue row and the error report.

#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The report of a received record that could not be applied: `what` is its first line, `source`
// its last; no box shows while a transaction is open. While a group of received records is open
// (ReceivedReferenceCache), it is kept for the group to tell (TellReceivedFailures), the last one
// of each record.
void ReportReceivedFailure(const QString& what, const QString& source, const QString& objUID, qint64 number,
                           const QString& description);
// The records of the open group that run again: what they reported is no longer so.
void ForgetReceivedFailures(const QStringList& uids);
// Tells, once the open group commits, the failures its records `uids` reported, in their order, each
// record's once (then any other the group's records reported).
void TellReceivedFailures(const QStringList& uids);

// Runs apply() and removes the record's row from sync_get, all in one transaction. A malformed uid
// is reported and consumed without apply(); so is a record apply() refuses (it returns why; empty
// when it applied the record or found it older). Any other failure is reported and keeps the row
// for another try.
void ApplyReceived(const QString& what, const QString& source, const QString& objUID, ObjectKind kind,
                   const std::function<QString()>& apply);

// A received record is read once into an ElementIndex when many of its elements are asked for;
// the text forms read the same values from the text (a few elements, or a small inner element).
// A received record's element as it stands, "" when it is missing.
QString ReceivedText(const ElementIndex& record, const QString& tag);
QString ReceivedText(const QString& objData, const QString& tag);
// A received whole number: missing or blank is 0, anything else must be a number.
qint64 ReceivedNumber(const ElementIndex& record, const QString& tag);
qint64 ReceivedNumber(const QString& objData, const QString& tag);
// A received decimal number or amount: missing is 0; the Greek decimal comma (or a plain point),
// no grouping; anything else raises.
double ReceivedReal(const ElementIndex& record, const QString& tag);
double ReceivedReal(const QString& objData, const QString& tag);
// A received record's text with its CR LF (or bare CR) line breaks turned into LF.
QString ReceivedLineBreaks(QString text);

// The local ids of records of the applied kind about to be applied (GetIDsByUIDs), told to the open
// group's cache: each answers once the record's own look for its local copy (ReceivedOwnID), as no
// record of the group adds another's uid; a second look asks the database.
void KnowReceivedIDs(ObjectKind kind, const QHash<QString, qint32>& ids);
qint32 ReceivedOwnID(Database& db, const QString& uid, ObjectKind kind);

// The local copy of a received record, found by its uid and loaded into record; the received
// record's stamp when it is to be stored (no local copy, or an older one), nothing when the local
// copy is as new.
template <class Record>
std::optional<qint64> LoadForReceived(Record& record, ObjectKind kind, const QString& objUID, const ElementIndex& objData)
{
    record.ID = ReceivedOwnID(*dbMain, objUID, kind);
    if (record.ID > 0)
        record.Load(record.ID);
    // Stamps of 2000-2009 have nine digits: compared as numbers, never as texts.
    const qint64 stamp = ReceivedNumber(objData, QStringLiteral("update"));
    if (record.ID != 0 && stamp <= record.LastUpdate)
        return std::nullopt;
    return stamp;
}

// A record received from a partner, applied through ApplyReceived in sync mode: store(stamp) runs
// when it is newer than the local copy. True when the apply ran to its end (stored, or found as old
// as the local copy); false when it was refused or failed part way, and so reported already.
template <class Record>
bool ApplyReceivedRecord(Record& record, const QString& what, const QString& source, const QString& objUID,
                         ObjectKind kind, const ElementIndex& objData, const std::function<void(qint64 stamp)>& store)
{
    record.SyncMode = true;
    bool applied = false;
    ApplyReceived(what, source, objUID, kind, [&]() -> QString {
        if (const std::optional<qint64> stamp = LoadForReceived(record, kind, objUID, objData))
            store(*stamp);
        applied = true;
        return {};
    });
    return applied;
}

// While one lives, the local id of a record of another kind than `applied` is looked up once for
// each uid a received record names (ReceivedID): a group of received records of one kind is applied
// in one write transaction, in which no other station writes and none of them adds or removes a
// record of another kind, so every answer stays true until the group ends.
class ReceivedReferenceCache
{
public:
    explicit ReceivedReferenceCache(ObjectKind applied);
    ~ReceivedReferenceCache();
    ReceivedReferenceCache(const ReceivedReferenceCache&) = delete;
    ReceivedReferenceCache& operator=(const ReceivedReferenceCache&) = delete;

private:
    friend qint32 ReceivedID(Database& db, const QString& uid, ObjectKind kind);
    friend void KnowReceivedIDs(ObjectKind kind, const QHash<QString, qint32>& ids);
    friend void KnowReferencedIDs(ObjectKind kind, const QHash<QString, qint32>& ids);
    friend qint32 ReceivedOwnID(Database& db, const QString& uid, ObjectKind kind);
    friend void ApplyReceived(const QString&, const QString&, const QString&, ObjectKind, const std::function<QString()>&);
    friend void ReportReceivedFailureFoundLater(ObjectKind kind, const QString& objUID, const DatabaseError& e);
    friend void ReportReceivedFailure(const QString&, const QString&, const QString&, qint64, const QString&);
    friend void ForgetReceivedFailures(const QStringList& uids);
    friend void TellReceivedFailures(const QStringList& uids);
    ObjectKind m_applied;
    QHash<QString, QString> m_failures;   // by uid, the report of each record of the group that failed
    // by "kind/uid", each record applied in the group: its report's first line and its source
    QHash<QString, std::pair<QString, QString>> m_reports;
    QHash<QString, QVariant> m_values;
    friend void KnowReceivedValue(const QString& key, const QVariant& value);
    friend std::optional<QVariant> ReceivedValue(const QString& key);
    friend void ForgetReceivedValues();
    friend void KnowReceivedRows(const QString& sql, qint32 id, std::unique_ptr<Recordset> rows);
    friend std::unique_ptr<Recordset> ReceivedRows(Database& db, const QString& sql, qint32 id, RecordsetType type);
    QHash<QString, std::shared_ptr<const Recordset>> m_rows;   // by sql and id
    QHash<QString, qint32> m_ids;
    QHash<QString, qint32> m_own;   // by uid, records of the applied kind
    ReceivedReferenceCache* m_outer;
};

// A value the open group read ahead for the records about to be applied (a row's column, by a key
// of its reader's), and what the group's own writes made of it: each record's own read would be a
// round trip to an office server. Nothing is kept, nor found, while no group is open.
void KnowReceivedValue(const QString& key, const QVariant& value);
std::optional<QVariant> ReceivedValue(const QString& key);
// A record of the group was undone after it ran: what it wrote is no longer true.
void ForgetReceivedValues();

// The rows a record of the open group reads of its local copy (sql selects them by the record's id,
// its one parameter), read ahead for the group's records together (a Recordset::Part of that read,
// for dbMain): each record's own reads would be round trips to an office server, and the writes
// through them do not wait. Only the record of that id reads or writes them, once, in the group's
// transaction, which no other station writes in; a record undone forgets them all
// (ForgetReceivedValues), and a record run again reads its rows itself.
void KnowReceivedRows(const QString& sql, qint32 id, std::unique_ptr<Recordset> rows);
// Those rows where the group holds them (in a dynaset of their own), else db's answer to sql.
std::unique_ptr<Recordset> ReceivedRows(Database& db, const QString& sql, qint32 id,
                                        RecordsetType type = RecordsetType::Snapshot);

// The rows of the local copies of the records `ids` that each text of `reads` selects by a record's
// id ("SELECT * FROM t WHERE key=?"), read on db in one statement a text for them all (db may be a
// connection beside dbMain's), and each record's rows then told to the open group (KnowReceivedRows,
// none where it has none).
struct LocalCopyRows
{
    QString sql, key;
    std::unique_ptr<Recordset> rows;
};
struct LocalCopies
{
    QList<qint32> ids;
    std::vector<LocalCopyRows> reads;
};
LocalCopies ReadLocalCopies(Database& db, const QStringList& reads, const QList<qint32>& ids);
void KnowLocalCopies(const LocalCopies& copies);

// While one lives, the role flags the receive's estates set on their owners and final clients (by
// the client's uid, ClientRoleFlags' columns): a received client keeps such a flag set here,
// where its received copy has it unset. Lowered by the client and raised again by its estate, the
// flag was two writes, each told to the other stations, for a client that ends as it began.
class ReceivedRoleFlags
{
public:
    explicit ReceivedRoleFlags(QHash<QString, QStringList> flags);
    ~ReceivedRoleFlags();
    ReceivedRoleFlags(const ReceivedRoleFlags&) = delete;
    ReceivedRoleFlags& operator=(const ReceivedRoleFlags&) = delete;
    // The flags the receive's estates set on the client of that uid.
    static QStringList Of(const QString& clientUID);

private:
    QHash<QString, QStringList> m_flags;
};

// GetIDByUID, answered by the group's cache where one is open.
qint32 ReceivedID(Database& db, const QString& uid, ObjectKind kind);
// The local ids (by uid) of records of another kind than the applied one that the next received
// records name, looked up together and told to the open cache where it knows none yet: each
// record's own look would be a round trip to an office server.
void KnowReferencedIDs(ObjectKind kind, const QHash<QString, qint32>& ids);

// A record ApplyReceived ran to its end in the open group, whose write failed once a later record
// ran (EarlierItemFailed), reported as ApplyReceived reports a failure of its own.
void ReportReceivedFailureFoundLater(ObjectKind kind, const QString& objUID, const DatabaseError& e);

// Whether the last record ApplyReceived ran to its end was this one: its rows are gone from
// sync_get, in the transaction still open.
bool ReceivedRowsConsumed(const QString& objUID, ObjectKind kind);

// The records a received one names by uid that are not found here: each is left empty and adds a
// line to the report that the record was stored incomplete.
class ReceivedReferences
{
public:
    // The local id of the record uid names in db; 0 when there is none here, and line is reported.
    qint32 Resolve(Database& db, const QString& uid, ObjectKind kind, const QString& line);
    // The heading and each line, closed by CR LF; "" when every reference was found.
    QString Report(const QString& heading) const;

private:
    QStringList m_lines;
};
