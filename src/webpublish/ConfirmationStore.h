#pragma once
// The site's confirmations of one publishing run. Each reply's confirmations go to the confirmation
// log, on the disk before the next post goes, so whatever ends the run, at most the post in flight is
// sent again; the database takes them a group at a time, since a commit for every post costs a
// couple of disk syncs, more than the log's single one. Without a log (another run holds it, or it
// can not be written) each reply's confirmations are stored at once.
//
// What a group holds shows (items, lists, change events) only once it is stored, so nothing looks
// published that is not. No transaction stays open between two calls, so other stations can save
// while a post waits for its reply.

#include "webpublish/ConfirmationLog.h"

#include <QElapsedTimer>
#include <functional>
#include <vector>

class ConfirmationStore
{
public:
    // Takes the log at logPath and stores what an earlier run left in it unstored; found tells what
    // the log held. A failure to store raises the database error; the log then stays as it was and
    // this run keeps no log.
    void Open(const QString& logPath, ConfirmationLog::Found& found);

    // A group is stored once it holds this many estates or requests, or is this old.
    void SetGroup(int records, qint64 millis);
    // Keeps the confirmations of one reply and what is to show once they are stored.
    void Keep(const QList<Confirmed>& confirmed, std::function<void()> show = {});
    // A post is about to go: what the log was given before the last post went is on the disk first,
    // and what came since goes while this one waits. When it can not, the group is due to be stored
    // at once.
    void BeforePost();
    // Adds about to go, noted ahead so that their lines reach the disk while other posts wait;
    // Withdraw lets go of those that did not go after all.
    void Announce(const QList<Confirmed>& posts);
    void Withdraw();
    // A post the site would refuse to take twice is about to go; after it, whether its reply came.
    void Posting(const Confirmed& post);
    void Answered(bool answered) { answered ? m_log.Answered() : m_log.Unanswered(); }
    // Posts of this or an earlier run whose reply may not have come: what the site holds settles
    // them.
    const QList<Confirmed>& Doubts() const { return m_log.Doubts(); }
    // The doubts are settled (what they settled is stored); the log lets them go.
    void Settled(const QList<Confirmed>& doubts);
    // One estate or request is done.
    void RecordDone() { ++m_records; }
    // Something is to be stored now: a group is full or old, or confirmations are on no log.
    bool Due() const;
    bool IsEmpty() const { return m_confirmed.isEmpty() && m_shows.empty(); }
    // Stores the group in one transaction, then shows it; inside another transaction it waits. On a
    // failure the transaction is rolled back, the group is dropped unshown and the error is raised;
    // nothing is stored after that in this run, and the log keeps what it holds for the next one.
    void Store();

private:
    ConfirmationLog m_log;
    QList<Confirmed> m_confirmed;
    std::vector<std::function<void()>> m_shows;
    bool m_unlogged = false;
    bool m_failed = false;
    QElapsedTimer m_since;
    int m_records = 0;
    int m_groupRecords = 25;
    qint64 m_groupMillis = 5000;
};
