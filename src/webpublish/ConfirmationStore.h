#pragma once
// The site's confirmations of one publishing run, kept in memory and stored a group at a time.
// Each confirmed post committed on its own cost a couple of disk syncs, which on an ordinary disk
// outweighed the posts themselves; a group is one short transaction. A crash loses at most the
// group in memory, and what it held is simply posted again by the next run: the site takes a
// second add or update of an advertisement or picture under the office's id in place of the first.
//
// What a group holds shows (items, lists, change events) only once it is stored, so nothing looks
// published that is not. No transaction stays open between two calls, so other stations can save
// while a post waits for its reply.

#include <QElapsedTimer>
#include <functional>
#include <vector>

class ConfirmationStore
{
public:
    // One confirmation: writes its rows (inside the group's transaction) and gives back what is to
    // show once they are stored, or nothing.
    using Write = std::function<std::function<void()>()>;

    // A group is stored once it holds this many estates or requests, or is this old.
    void SetGroup(int records, qint64 millis);
    void Keep(Write write);
    // Runs after the commit of its group, in its place among the confirmations.
    void KeepEvent(std::function<void()> event);
    // One estate or request is done.
    void RecordDone() { ++m_records; }
    bool Due() const;
    bool IsEmpty() const { return m_writes.empty(); }
    // Stores the group in one transaction, then shows it; inside another transaction it waits. On a
    // failure the transaction is rolled back, the group is dropped unshown and the error is raised.
    void Store();

private:
    std::vector<Write> m_writes;
    QElapsedTimer m_since;
    int m_records = 0;
    int m_groupRecords = 25;
    qint64 m_groupMillis = 500;
};
