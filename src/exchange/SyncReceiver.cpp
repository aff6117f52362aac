#include "exchange/SyncReceiver.h"

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/ReceivedRecords.h"
#include "diary/History.h"
#include "estates/Estate.h"
#include "images/Image.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/engines/SchemaDialect.h"
#include "requests/Request.h"
#include "types/TypeCatalogue.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <algorithm>
#include <future>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a transaction of received records stays open: each commit syncs both files and the
// journal, so a receive takes a few, while another station waits on the lock no longer than this.
constexpr qint64 DefaultApplyGroupMillis = 500;
qint64 ApplyGroupMillis = DefaultApplyGroupMillis;
// Received records read from sync_get by their uids at once while they are applied: on an office
// server each such read is one of the few round trips a receive still waits for.
constexpr qsizetype DefaultReadAhead = 2000;
qsizetype ReadAheadRecords = DefaultReadAhead;
// The fewest a group reads ahead at once (ReadAheadRecords where fewer): a group cut short by a slow
// moment does not leave the next one reading a few records at a time.
constexpr qsizetype MinGroupReadAhead = 64;

// The clock a group's time is read from, in milliseconds from any start: the machine's steady
// clock, or a test's own (SetGroupClock).
std::function<qint64()> GroupClock;

// How long a group has held the office's lock, by GroupClock.
class GroupTime
{
public:
    GroupTime() : m_from(now()) {}
    void restart() { m_from = now(); }
    qint64 elapsed() const { return now() - m_from; }
    bool hasExpired(qint64 millis) const { return elapsed() > millis; }

private:
    static qint64 now() { return GroupClock ? GroupClock() : QDeadlineTimer::current().deadline(); }
    qint64 m_from;
};

// Whether a group that applied `applied` records in `millis` since its first read comes, at that
// pace, to its record number `count` before its time runs out; yes while it has run too briefly to
// tell.
bool receiveGroupReaches(qsizetype applied, qint64 millis, qsizetype count)
{
    return millis < 20 || qint64(applied) * ApplyGroupMillis > qint64(count) * millis;
}

// The stamp a received record carries; -1 when it is no number, so any readable one wins over it.
qint64 receivedStamp(const QString& data)
{
    bool ok = false;
    const qint64 stamp = GetXMLValue(data, u"update"_s, ValueKind::Whole).toString().trimmed().toLongLong(&ok);
    return ok ? stamp : -1;
}

// A refused picture stays on the partner's server, since one refused once may have been cut or
// mixed on its way, which a later receive does not repeat; refused with the very same answer at
// RefusedPictures::Tries receives in a row, it is taken as the partner's file, which no further
// receive mends. Counted by server and picture across the program's runs; a failure of this
// station's or of the way tells nothing of the partner's file and is not counted. The report is
// told with the server that keeps it; true while the server should.
bool keepRefusedPicture(RefusedPictures& refused, const QString& server, const QString& key, const Image& image,
                        QString& warning)
{
    const int tries = image.SyncStationsFault ? 0 : refused.Refused(server, key, image.SyncAnswer);
    const QString estate = image.SyncEstate.isEmpty() ? QString() : u" του ακινήτου \""_s + image.SyncEstate + u'"';
    if (tries < RefusedPictures::Tries) {
        warning += u"\r\nΗ εικόνα"_s + estate + u" μένει στον διακομιστή \""_s + server
                   + u"\" του συνεργάτη και θα ζητηθεί ξανά στην επόμενη παραλαβή."_s;
        return true;
    }
    if (image.SyncNotFound) {
        warning += u"\r\nΗ εικόνα"_s + estate + u" δεν βρέθηκε στον διακομιστή \""_s + server
                   + u"\" του συνεργάτη σε %1 παραλαβές στη σειρά. Ζητήστε από τον συνεργάτη να τη στείλει ξανά."_s.arg(RefusedPictures::Tries);
        return false;
    }
    warning += u"\r\nΗ εικόνα"_s + estate + u" ήρθε ίδια και χωρίς να μπορεί να αποθηκευτεί σε %1 παραλαβές στη σειρά: το αρχείο της στον "
               "διακομιστή \""_s.arg(RefusedPictures::Tries)
               + server + u"\" είναι κατεστραμμένο ή δεν είναι εικόνα. Ζητήστε από τον συνεργάτη να τη στείλει ξανά."_s;
    return false;
}

// The kinds a receive applies, parents' kinds first, each with the progress value raised before it.
constexpr std::pair<qint32, ObjectKind> ApplyOrder[] = {
    {2, ObjectKind::Scope},    {3, ObjectKind::Location}, {4, ObjectKind::Type},    {5, ObjectKind::Client},
    {6, ObjectKind::Coworker}, {7, ObjectKind::Estate},   {8, ObjectKind::Request}, {9, ObjectKind::History},
    {10, ObjectKind::Image},
};

} // namespace

bool SyncReceiver::AppliesKind(qint64 kind)
{
    return std::any_of(std::begin(ApplyOrder), std::end(ApplyOrder),
                       [kind](const auto& step) { return qint64(step.second) == kind; });
}

struct SyncReceiver::NextRead
{
    QStringList next;   // the uids read for
    std::optional<QHash<QString, qint32>> ids;        // each record's local copy, 0 for none
    std::vector<std::pair<QString, QVariantList>> rows;   // by uid, in sync_get's order
    std::optional<Estate::ReceivedReferencesRead> references;
    LocalCopies copies;   // of the records kept here already, which the group changes
};

// Reads the records that come after those a group applies, on a second connection of the office
// server's, while the group's writes go on: on the group's own connection that read waits for the
// server to finish every write sent before it, and the server then waits for the program to take
// in what it read. Only inside the group's transaction, whose lock keeps every other station's
// writes out until its commit: the second connection sees the office as the group found it. What
// the group's own writes change of it (an owner's flag it set, a record it took) the group keeps
// itself, and a record it already took is not taken again. Nothing on the files.
class SyncReceiver::ReadBeside
{
public:
    ReadBeside() = default;
    ReadBeside(const ReadBeside&) = delete;
    ReadBeside& operator=(const ReadBeside&) = delete;
    ~ReadBeside() { forget(); }

    // Reads the records from place `from` on (next) beside the group.
    void start(ObjectKind kind, const QStringList& next, qsizetype from)
    {
        if (m_gone)
            return;
        forget();
        if (!m_connect) {
            m_connect = dbMain->ConnectionBeside();
            m_userSchema = dbUser->Schema();
            if (!m_connect) {
                m_gone = true;
                return;
            }
        }
        m_from = from;
        m_pending = std::async(std::launch::async, [this, kind, next] {
            if (!m_main) {
                m_main = m_connect();
                m_user = m_main->Attach(QString(), m_userSchema);
            }
            return readNext(*m_main, *m_user, kind, next);
        });
    }
    // What was read for the records from `from` on; none when nothing was started for them, or
    // the read failed: the group then reads them itself, and nothing more is read beside it.
    std::optional<NextRead> take(qsizetype from)
    {
        if (!m_pending.valid() || m_from != from) {
            forget();
            return std::nullopt;
        }
        m_from = -1;
        try {
            return m_pending.get();
        } catch (...) {
            gone();
            return std::nullopt;
        }
    }
    // What is on its way serves no record: the group that asked for it ended, or took back
    // records. Not waited for here; the next read waits for it.
    void letGo() { m_from = -1; }

private:
    void forget()
    {
        m_from = -1;
        if (!m_pending.valid())
            return;
        try {
            m_pending.get();
        } catch (...) {
            gone();
        }
    }
    void gone()
    {
        m_gone = true;
        m_user.reset();
        m_main.reset();
    }
    std::function<std::unique_ptr<Database>()> m_connect;
    QString m_userSchema;
    std::unique_ptr<Database> m_main, m_user;   // the worker's alone while a read is on its way
    std::future<NextRead> m_pending;
    qsizetype m_from = -1;
    bool m_gone = false;
};

void SyncReceiver::UpdateObjects(const std::optional<QSet<qint64>>& storedKinds)
{
    m_allApplied = false;
    m_failed.clear();
    // Read at the receive's first picture: what an earlier receive counted, in this run or another.
    m_refusedPictures.reset();
    try {
        ReadBeside beside;
        // Read once the owners' kinds are to be applied, after the scopes they name.
        std::optional<ReceivedRoleFlags> roleFlags;
        const auto stored = [&storedKinds](ObjectKind kind) { return !storedKinds || storedKinds->contains(qint64(kind)); };
        for (const auto& [count, kind] : ApplyOrder) {
            if (!m_run.goOn(count))
                return;
            // A kind this receive brought none of has no rows to look for: each look reads the
            // whole of sync_get, thousands of large records.
            if (kind == ObjectKind::Client && stored(ObjectKind::Client) && stored(ObjectKind::Estate))
                roleFlags.emplace(Estate::RoleFlagsReceivedEstatesSet(*dbMain, *dbUser));
            if (stored(kind))
                applyKind(kind, beside);
        }
        m_allApplied = m_failed.isEmpty();
    } catch (const DatabaseError& e) {
        MsgBox(u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων από συνεργάτες.\n\nΑρ. Σφάλματος: "_s
                   + QString::number(e.code()) + u"\nΠεριγραφή: "_s + DescribeForUser(e) + u"\nΠηγή σφάλματος: "_s + AppTitle(),
               MsgIcon::Warning);
    }
}

void SyncReceiver::applyKind(ObjectKind kind, ReadBeside& beside)
{
    m_consumed.clear();
    // In the order the partner sent them within each action: its failures are told in that order.
    const QString sql = u"SELECT obj_uid FROM sync_get WHERE obj_type=? ORDER BY obj_action NULLS FIRST, rowid"_s;
    if (kind == ObjectKind::Location || kind == ObjectKind::Type) {
        // Parents are applied with their children, so the first row left is taken again and
        // again; a row whose record failed is not taken a second time. An empty uid is a row
        // like any other (its record refuses it), never the end of the rows.
        for (;;) {
            std::optional<QString> next;
            for (auto rs = dbUser->OpenRecordset(sql, {qint32(kind)}); !rs->isEOF(); rs->MoveNext()) {
                const QString uid = NullToEmpty(rs->Fields(0)).toString();
                if (!m_failed.contains(QString::number(qint32(kind)) + u'/' + uid)) {
                    next = uid;
                    break;
                }
            }
            if (!next)
                break;
            UpdateObject(*next, kind);
        }
        return;
    }
    QStringList uids;
    for (auto rs = dbUser->OpenRecordset(sql, {qint32(kind)}); !rs->isEOF(); rs->MoveNext())
        uids << NullToEmpty(rs->Fields(0)).toString();
    // A picture waits on its download: never inside a transaction. A picture server that let one
    // download's time pass without a word, or a wait the user stopped, costs this receive no second
    // wait: the pictures after it stay on the partner's server for the next receive, counted nothing.
    if (kind == ObjectKind::Image) {
        m_picturesHeld = false;
        for (qsizetype i = 0; i < uids.size(); ++i) {
            if (m_picturesHeld || (m_run.cancelled && m_run.cancelled())) {
                for (qsizetype j = i; j < uids.size(); ++j)
                    m_failed.insert(QString::number(qint32(kind)) + u'/' + uids.at(j));
                const qsizetype left = uids.size() - i;
                if (m_picturesHeld && left > 0)
                    m_run.tell(u"Ο διακομιστής \""_s + m_run.server() + u"\" του συνεργάτη δεν απάντησε για την εικόνα. "
                               "Οι υπόλοιπες εικόνες (%1) δεν ζητήθηκαν σε αυτή την παραλαβή· μένουν στον διακομιστή και θα "
                               "ζητηθούν ξανά στην επόμενη παραλαβή."_s.arg(left));
                break;
            }
            m_nextRows.clear();
            UpdateObject(uids.at(i), kind);
        }
        return;
    }
    // Each received estate kept here already first removes its old field values, looked up by the
    // estate: a server keeps the plan it made for that look while the table was small, and would
    // then read the whole table, grown by every estate before, for each estate. It is told the table
    // grew each time the estates applied double, from the first hundreds on, when such an estate
    // comes (an estate added now looks up nothing).
    const QString filled = kind == ObjectKind::Estate ? u"type_values"_s : QString();
    qsizetype fillTold = 128;
    const QString prefix = QString::number(qint32(kind)) + u'/';
    // Records up to this one run each in a savepoint of its own.
    qsizetype carefulUntil = -1;
    // The records the last group of this kind applied before its time ran out; 0 while none has.
    // Each group reads its first records again itself, under its own lock, so what a group read
    // past its end was read for nothing: a group that read 2,000 ahead and applied a few hundred
    // (an office server over a network, where a record's writes wait on the wire) read most of each
    // read in vain, on the server's time and its own. A group reads an eighth more than the last
    // one applied, and past those a quarter of that at a time; beside it only where its pace so far
    // takes it there in its time, else it reads them itself should it come to them.
    qsizetype lastGroup = 0;
    for (qsizetype next = 0; next < uids.size();) {
        const qsizetype firstAhead =
            lastGroup > 0 ? std::min(ReadAheadRecords, std::max(lastGroup + lastGroup / 8, MinGroupReadAhead)) : ReadAheadRecords;
        const qsizetype laterAhead = std::max(firstAhead / 4, std::min(firstAhead, MinGroupReadAhead));
        Transaction group(*dbMain);
        ReceivedReferenceCache references(kind);
        // Rows read before the group's transaction began are not trusted in it.
        m_nextRows.clear();
        GroupTime held;
        // Each record is an item of the group's batch: on an office server it does not wait for its
        // own writes, and one of them that failed is found at a later record's statement. The
        // handlers each record queued, by its place after the group's first.
        const qsizetype first = next;
        std::vector<Database::QueuedHandlers> queued;
        // Whatever leaves the group, the transactions after it wait for their writes again.
        auto batchEnds = qScopeGuard([] { dbMain->SetBatchItem(0); });
        // Records taken back forget what the group knew it had written (the rows it took, the flags
        // it set), which a read beside it can not see: the group then reads its records itself.
        bool readBeside = true;
        // Where the records read so far end: beside the group, those after it are read once the
        // group is a read's worth from there.
        qsizetype readEnd = -1;
        // Records from `from` on were undone and are to run again: nothing of theirs stays.
        const auto takeBack = [&](qsizetype from) {
            beside.letGo();
            readBeside = false;
            if (size_t(from - first) < queued.size()) {
                dbMain->DropQueuedSince(queued.at(size_t(from - first)));
                queued.resize(size_t(from - first));
            }
            ForgetReceivedValues();
            ForgetReceivedFailures(uids.mid(from));
            m_applying.clear();
            m_consumed.clear();
            m_nextRows.clear();
        };
        const auto undoFailed = [&](const EarlierItemFailed& failed) {
            next = qsizetype(failed.item) - 1;
            dbMain->UndoFailedItem();
            takeBack(next);
            const QString uid = uids.at(next);
            ReportReceivedFailureFoundLater(kind, uid, failed.error);
            m_failed.insert(prefix + uid);
            ++next;
        };
        const auto applyNext = [&] {
            queued.push_back(dbMain->Queued());
            dbMain->SetBatchItem(next + 1);
            if (!m_nextRows.contains(prefix + uids.at(next))) {
                qsizetype ahead = next == first ? firstAhead : laterAhead;
                if (std::optional<NextRead> read = beside.take(next)) {
                    const QStringList readFor = read->next;
                    ahead = readFor.size();
                    knowNext(kind, readFor, std::move(*read));
                } else {
                    readAhead(kind, uids, next, ahead);
                }
                // A group's time counts from its records' read: a read slower than that time (a
                // plan the server made for a table far smaller than it is now) left each group one
                // record, and each group read the same records ahead again.
                if (next == first)
                    held.restart();
                readEnd = next + ahead;
            }
            if (readBeside && readEnd >= 0 && readEnd < uids.size() && next >= readEnd - laterAhead
                && receiveGroupReaches(next - first, held.elapsed(), readEnd - first)) {
                beside.start(kind, uids.mid(readEnd, laterAhead), readEnd);
                readEnd = -1;
            }
            if (!filled.isEmpty() && next >= fillTold && !m_newAhead.contains(uids.at(next))) {
                dbMain->Dialect().TableFilled(*dbMain, filled);
                fillTold = 2 * next;
            }
            UpdateObject(uids.at(next), kind);
            ++next;
        };
        // What the records before sent is done; false when one of them failed and was undone.
        const auto settled = [&] {
            try {
                dbMain->SetBatchItem(next + 1);
                dbMain->SendDeferred();
                return true;
            } catch (const EarlierItemFailed& failed) {
                undoFailed(failed);
                return false;
            }
        };
        while (next < uids.size() && (next == first || !held.hasExpired(ApplyGroupMillis))) {
            if (next <= carefulUntil) {
                try {
                    applyNext();
                } catch (const EarlierItemFailed& failed) {
                    undoFailed(failed);
                }
                // A run after these begins where all they wrote is known to be done.
                if (next > carefulUntil)
                    settled();
                continue;
            }
            // A run of records in one savepoint, each record's own transaction joining it: a
            // savepoint and its release for each record were two more statements for the server
            // to run. A run where a record failed, or whose writes failed once sent, is taken back
            // whole, and its records run again each in a savepoint of its own, up to the one where
            // the failure showed: the failed record is undone alone, as it always was.
            const qsizetype RunRecords = dbMain->JoinedRunItems();
            const qsizetype runFirst = next;
            const QSet<QString> failedBefore = m_failed;
            bool failed = false;
            try {
                Transaction run(*dbMain);
                {
                    const JoinedTransactions joined(*dbMain);
                    // What the run's records write that nothing reads before its commit (notices,
                    // child rows, field values, the removal of the received rows they took) goes at
                    // its end, many rows to a statement; a run taken back drops it.
                    GatheredWrites gathered(*dbMain), gatheredUser(*dbUser);
                    do
                        applyNext();
                    while (!dbMain->JoinedPartFailed() && next < uids.size() && next - runFirst < RunRecords
                           && !held.hasExpired(ApplyGroupMillis));
                    failed = dbMain->JoinedPartFailed();
                    if (!failed) {
                        dbMain->SetBatchItem(next + 1);
                        gathered.Write();
                        gatheredUser.Write();
                        dbMain->SendDeferred();
                    }
                }
                if (!failed)
                    run.Commit();
            } catch (const EarlierItemFailed&) {
                failed = true;
            } catch (const std::exception&) {
                // A server's refusal (DatabaseError) or any other: run again, it shows where it came from.
                failed = true;
            }
            if (failed) {
                takeBack(runFirst);
                m_failed = failedBefore;
                carefulUntil = next;
                next = runFirst;
            }
        }
        // The last records' writes are sent before the commit, where a failure of one is still
        // that record's alone; the records after it wait for the next group.
        while (!settled()) {
        }
        batchEnds.dismiss();
        dbMain->SetBatchItem(0);
        m_nextRows.clear();
        // The next group reads its first records itself, under its own lock.
        beside.letGo();
        if (next < uids.size() && held.hasExpired(ApplyGroupMillis))
            lastGroup = next - first;
        TellReceivedFailures(uids.mid(first, next - first));
        group.Commit();
    }
}

void SyncReceiver::SetReadAheadRecords(qsizetype records)
{
    ReadAheadRecords = records > 0 ? records : DefaultReadAhead;
}

void SyncReceiver::SetApplyGroupMillis(qint64 millis)
{
    ApplyGroupMillis = millis > 0 ? millis : DefaultApplyGroupMillis;
}

void SyncReceiver::SetGroupClock(std::function<qint64()> millis)
{
    GroupClock = std::move(millis);
}

SyncReceiver::NextRead SyncReceiver::readNext(Database& main, Database& user, ObjectKind kind, const QStringList& next)
{
    NextRead read;
    read.next = next;
    // Each record's look for its local copy, read together too, where the record is kept in the main file.
    if (kind == ObjectKind::Client || kind == ObjectKind::Estate || kind == ObjectKind::Request || kind == ObjectKind::History)
        read.ids = GetIDsByUIDs(main, next, kind);
    // The rows of the records kept here already, each of which would cost its own reads, and
    // writes that wait for their answers, through its load and save.
    if (read.ids && (kind == ObjectKind::Client || kind == ObjectKind::Estate)) {
        QList<qint32> kept;
        for (const qint32 id : std::as_const(*read.ids))
            if (id > 0)
                kept << id;
        read.copies = ReadLocalCopies(main, kind == ObjectKind::Estate ? Estate::LocalCopyReads() : Client::LocalCopyReads(), kept);
    }
    for (auto rs = user.OpenRecordset(u"SELECT obj_uid, obj_action, obj_data FROM sync_get WHERE obj_type=? AND obj_action<>? "
                                      "AND obj_uid IN (SELECT value FROM json_each(?)) ORDER BY rowid"_s,
                                      {qint32(kind), qint32(ChangeAction::Deleted), JsonTextArray(next)});
         !rs->isEOF(); rs->MoveNext())
        read.rows.emplace_back(NullToEmpty(rs->Fields(0)).toString(), rs->rows().at(size_t(rs->position())));
    if (kind == ObjectKind::Estate) {
        QHash<QString, std::vector<QVariantList>> byUid;
        for (const auto& [uid, row] : read.rows)
            byUid[uid].push_back(row);
        QStringList data;
        for (const QString& uid : next)
            for (const QVariantList& row : byUid.value(uid))
                data << NullToEmpty(row.value(2)).toString();
        read.references = Estate::ReadReceivedReferences(main, user, data);
    }
    return read;
}

void SyncReceiver::knowNext(ObjectKind kind, const QStringList& next, NextRead&& read)
{
    m_nextRows.clear();
    const QString prefix = QString::number(qint32(kind)) + u'/';
    // A record without rows (taken already by one before it) is known to have none.
    for (const QString& uid : next)
        m_nextRows.insert(prefix + uid, {});
    m_newAhead.clear();
    if (read.ids) {
        for (auto it = read.ids->begin(); it != read.ids->end(); ++it)
            if (it.value() == 0)
                m_newAhead.insert(it.key());
        KnowReceivedIDs(kind, *read.ids);
    }
    for (auto& [uid, row] : read.rows)
        m_nextRows[prefix + uid].push_back(std::move(row));
    if (read.references)
        Estate::KnowReceivedReferences(*read.references);
    KnowLocalCopies(read.copies);
}

void SyncReceiver::readAhead(ObjectKind kind, const QStringList& uids, qsizetype from, qsizetype count)
{
    // Read together: each record's own read would be a round trip to an office server.
    const QStringList next = uids.mid(from, count);
    knowNext(kind, next, readNext(*dbMain, *dbUser, kind, next));
}


void SyncReceiver::UpdateObject(const QString& UID, ObjectKind objType)
{
    const qint32 type = qint32(objType);
    const QString key = QString::number(type) + u'/' + UID;
    if (m_applying.contains(key))
        return;   // a cycle of received parents: the record already under way is not followed again
    // A second row of a record applied in this run: its rows are all taken, though not yet removed.
    if (m_consumed.contains(key))
        return;
    std::vector<QVariantList> rows;
    if (const auto ahead = m_nextRows.find(key); ahead != m_nextRows.end()) {
        rows = std::move(*ahead);
        m_nextRows.erase(ahead);
    } else {
        auto rs = dbUser->OpenRecordset(u"SELECT obj_uid, obj_action, obj_data FROM sync_get WHERE obj_uid=? AND obj_type=? "
                                        "AND obj_action<>? ORDER BY rowid"_s, {UID, type, qint32(ChangeAction::Deleted)});
        for (; !rs->isEOF(); rs->MoveNext())
            rows.push_back(rs->rows().at(size_t(rs->position())));
    }
    if (rows.empty())
        return;
    // Two versions of one record in one receive: the newest is applied (the first of equals), and
    // the record class consumes both.
    QString uid;
    qint32 action = 0;
    QString data;
    qint64 newest = std::numeric_limits<qint64>::min();
    for (const QVariantList& row : rows) {
        const QString rowData = NullToEmpty(row.value(2)).toString();
        const qint64 stamp = receivedStamp(rowData);
        if (stamp > newest) {
            newest = stamp;
            uid = NullToEmpty(row.value(0)).toString();
            action = row.value(1).toInt();
            data = rowData;
        }
    }
    rows.clear();
    m_applying.insert(key);
    QString warning;
    std::optional<Image> refusedPicture;
    switch (objType) {
    case ObjectKind::Location:
    case ObjectKind::Type: {
        const QString parent = GetXMLValue(data, u"parent"_s, ValueKind::Text).toString();
        if (!parent.isEmpty())
            UpdateObject(parent, objType);
        if (objType == ObjectKind::Location)
            LocList().SyncUpdate(uid, ChangeAction(action), data);
        else
            TypeList().SyncUpdate(uid, ChangeAction(action), data);
        break;
    }
    case ObjectKind::Scope: ScopeList().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Client: Client().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Coworker: Coworker().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Estate: warning = Estate().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Request: warning = Request().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::History: warning = History().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Image: {
        Image image;
        warning = image.SyncUpdate(uid, ChangeAction(action), data);
        if (image.SyncRefused)
            refusedPicture = image;
        m_picturesHeld = m_picturesHeld || image.SyncServerSilent;
        break;
    }
    default: break;
    }
    m_applying.remove(key);
    bool left = false;
    if (ReceivedRowsConsumed(uid, objType))
        m_consumed.insert(key);
    else
        dbUser->Scalar(u"SELECT obj_uid FROM sync_get WHERE obj_uid=? AND obj_type=?"_s, {uid, type}, &left);
    if (objType == ObjectKind::Image) {
        const QString server = m_run.server();
        if (!m_refusedPictures)
            m_refusedPictures = RefusedPictures::Read();
        if (!refusedPicture)
            m_refusedPictures->Forget(server, key);
        else if (keepRefusedPicture(*m_refusedPictures, server, key, *refusedPicture, warning))
            left = true;
    }
    if (left)
        m_failed.insert(key);
    if (!warning.isEmpty()) {
        // Listed by the receive window once the records around it are committed.
        dbMain->AfterCommit([tell = m_run.tell, warning] { tell(warning); });
    }
}
