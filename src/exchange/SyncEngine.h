#pragma once
// One send or receive run of the partner exchange. The send windows' collectors turn every chosen
// object, with the records it refers to, into an exchange record and queue it in sync_post; the
// send step posts the queue to the workgroup's server and the receive step fetches and applies
// what partners sent.

#include "core/ChangeKinds.h"
#include "exchange/WorkGroup.h"

#include <QObject>
#include <QHash>
#include <QSet>
#include <QVariantList>
#include <optional>
#include <QStringList>
#include <functional>

class Database;
class QFile;
#include <memory>
#include <vector>

class SyncReceiver;
class WebPost;

class SyncEngine : public QObject
{
    Q_OBJECT
public:
    explicit SyncEngine(QObject* parent = nullptr);
    ~SyncEngine() override;

    // The engine's own post control: every request to the exchange server goes through it, and the
    // windows only read what it tells (its state changes, the last message).
    WebPost& Post() const { return *m_post; }
    void Clear();

    void AddScope(qint32 ID, ChangeAction Action);
    void AddType(qint32 ID, ChangeAction Action);
    void AddLocation(qint32 ID, ChangeAction Action);
    void AddClient(qint32 ID, ChangeAction Action);
    void AddRequest(qint32 ID, ChangeAction Action);
    void AddEstate(qint32 ID, ChangeAction Action);
    void AddImage(qint32 ID, ChangeAction Action);
    void AddHistory(qint32 ID, ChangeAction Action);
    void AddCoworker(qint32 ID, ChangeAction Action);

    // Queues every object the send window gathered: each tag holds its "ID", "TYPE" and "ACTION".
    void CollectObjects(const QStringList& objectTags);
    // Posts the queue to the workgroup's server in batches, marks what it accepted as sent, keeps
    // the send in sync_log and empties the queue and the pending deletions.
    void SendObjects();
    // One whole receive: fetches what partners sent, lets the user confirm the deletions, applies
    // the rest kind by kind, parents first, and tells the server it was taken.
    void GetObjects();
    void UpdateObjects();
    void UpdateObject(const QString& UID, ObjectKind objType);

    // Shown between storing and applying a receive: the received deletions, which it removes from
    // sync_get when it closes. Without one the deletions are dropped unapplied.
    std::function<void()> ConfirmDeletions;
    // The trace of the latest send, rewritten by every send.
    static QString TraceFile();
    // How many received records are read together while they are applied (none or fewer: the
    // program's own 2,000); tests ask for fewer, to see many such reads in a small receive.
    static void SetReadAheadRecords(qsizetype records);
    // How long a transaction of received records may stay open (none or less: the program's own
    // half second); a test that counts statements a group sends asks for longer, so that a busy
    // machine's slowness cuts no group short.
    static void SetApplyGroupMillis(qint64 millis);
    // The clock that time is read from, in milliseconds from any start (empty: the machine's); a test
    // gives one of its own, so that its groups are cut where it says, however busy the machine.
    static void SetGroupClock(std::function<qint64()> millis);

    // Empties the workgroup list and loads the stored workgroup of entry 1 with its stations, as a
    // collection or a receive starts.
    void LoadWorkGroup();
    WorkGroup* CurrentWorkGroup() const { return m_groups.empty() ? nullptr : m_groups.front().get(); }

    // The workgroup and its stations as the server lists them, for the workgroup editor's connect,
    // put into group; 0 when the server answered. What the group refused of the reply is in refused.
    qint32 AskWorkGroup(WorkGroup& group, const QString& stationPass, QString& refused);
    // Asks the server to take back the send of that stamp; 0 when it did.
    qint32 CancelSend(const WorkGroup& group, qint64 stamp);

    bool IsQueued(ObjectKind objType, qint32 ID, ChangeAction Action) const;
    void QueueObject(qint32 ID, const QString& UID, ObjectKind objType, ChangeAction Action, const QString& Data);

    bool IsBusy = false;
    // The batch or kind under way is finished, then the run ends as cancelled; a window asks for
    // it, the engine decides where it stops; a picture's download it waits on ends at once.
    void Cancel();
    bool Cancelled() const { return m_cancel; }

signals:
    void SyncPrepare();
    void SyncStart();
    void PostingObjects(const QString& wgName, qint32 Count, qint32 Max, bool& Cancel);
    void GettingObjects(const QString& wgName, qint32 Count, qint32 Max, bool& Cancel);
    void SyncError(const QString& errStr);
    void SyncEnd();

private:
    // The frame every collector follows: id 0 and an object already queued do nothing, a deletion
    // is built from its sync_removed row, any failure is reported and the run goes on.
    void collect(const char* name, ObjectKind kind, qint32 ID, ChangeAction Action, bool zeroIsUnset,
                 const std::function<void()>& build);
    void queueDeletion(ObjectKind kind, qint32 ID);
    void collectTag(const QString& tag);
    // Marks the records of an accepted batch as sent; the marks are written a few hundred at a
    // time (flushAccepted), not one transaction per batch.
    void ProcessPostReply(const QString& batch);
    void flushAccepted();
    // False when the run is to stop: cancelled or refused.
    bool postBatch(const WorkGroup& group, QString& batch, qint32 position, qint32 total, QFile* trace, bool& accepted);
    // Stores the whole records of an objects/get reply in sync_get; a record that can never be
    // applied here (a kind not known, no uid) is named in the report instead.
    void storeReceived(const QList<QStringView>& chunks, const WorkGroup& group);
    bool m_cancel = false;
    // The kinds this receive stored in sync_get, emptied at its start; none known outside a receive.
    std::optional<QSet<qint64>> m_storedKinds;
    QStringList m_accepted;     // chunks of accepted batches whose marks are not written yet
    WebPost* m_post;
    std::vector<std::unique_ptr<WorkGroup>> m_groups;
    std::unique_ptr<SyncReceiver> m_receiver;   // what applies a receive's records
};

// An exchange record's value for a decimal number, an amount or a whole number: the Greek decimal
// comma whatever the desktop's locale, no grouping, no exponent.
QString ExchangeNumber(const QVariant& value, qint32 fieldKind);

// A client's, partner agent's or station's name as the exchange writes and lists it: last name,
// then first name.
QString PersonName(const QVariant& last, const QVariant& first);

// One request to the exchange server: "<chunk><table>…</table><action>…</action><data>…</data></chunk>",
// nothing escaped at this level.
QString SyncChunk(const QString& table, const QString& action, const QString& data);
