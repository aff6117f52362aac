#pragma once
// What a receive of the partner exchange does with the records SyncEngine stored in sync_get:
// applies them kind by kind, parents first, in groups of records that share a transaction and
// write as one batch, each group reading its next records ahead (on an office server beside its
// writes). It tells and asks the run it serves through Run, the engine's signals and work group.

#include "core/ChangeKinds.h"
#include "exchange/RefusedPictures.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

class Database;

class SyncReceiver
{
public:
    struct Run
    {
        std::function<void(const QString&)> tell;   // a message of the receive, listed by its window
        // Before each kind, its progress (of 10); false when the run was cancelled, and the receive stops.
        std::function<bool(qint32)> goOn;
        std::function<QString()> server;            // the work group's server, which keeps refused pictures
        std::function<bool()> cancelled;            // the user stopped the run: no further picture is asked for
    };
    explicit SyncReceiver(Run run) : m_run(std::move(run)) {}
    SyncReceiver(const SyncReceiver&) = delete;
    SyncReceiver& operator=(const SyncReceiver&) = delete;

    // Applies every kind the receive stored (storedKinds; each kind outside a receive).
    void UpdateObjects(const std::optional<QSet<qint64>>& storedKinds);
    void UpdateObject(const QString& UID, ObjectKind objType);
    // True only when every received record was applied, or refused for good and reported: then,
    // and only then, may the server forget them.
    bool AllApplied() const { return m_allApplied; }
    bool AnyFailed() const { return !m_failed.isEmpty(); }
    // A kind of record a receive applies: any other is never stored.
    static bool AppliesKind(qint64 kind);
    // As SyncEngine's own.
    static void SetReadAheadRecords(qsizetype records);
    static void SetApplyGroupMillis(qint64 millis);
    static void SetGroupClock(std::function<qint64()> millis);

private:
    // The reads that make a group's next records ready (their received rows, their ids here, what
    // the estates among them name), and what does them beside the group's connection.
    struct NextRead;
    class ReadBeside;
    // Applies the received records of one kind, half a second's worth to a transaction; each
    // record is a savepoint of its own, so one that fails is undone alone.
    void applyKind(ObjectKind kind, ReadBeside& beside);
    bool m_allApplied = false;
    QSet<QString> m_applying;   // "kind/uid" of the parents being applied, against cycles
    QSet<QString> m_failed;     // records not applied in this receive: the server keeps them
    // "kind/uid" of the records of the kind being applied that were applied and not taken back:
    // their received rows may wait for the end of their run to be removed (GatheredDelete).
    QSet<QString> m_consumed;
    // The rows (obj_uid, obj_action, obj_data) of the records of a group about to be applied, by
    // "kind/uid", read together inside the group's transaction; each record takes its own.
    QHash<QString, std::vector<QVariantList>> m_nextRows;
    // Of those, the uids of the records known to be new here (to be added, not changed).
    QSet<QString> m_newAhead;
    void readAhead(ObjectKind kind, const QStringList& uids, qsizetype from, qsizetype count);
    static NextRead readNext(Database& main, Database& user, ObjectKind kind, const QStringList& next);
    void knowNext(ObjectKind kind, const QStringList& next, NextRead&& read);
    // The refused pictures' counts as this receive found them, read at its first picture.
    std::optional<RefusedPictures> m_refusedPictures;
    // A picture's server let its time pass without a word: no further picture is asked for.
    bool m_picturesHeld = false;

    const Run m_run;
};
