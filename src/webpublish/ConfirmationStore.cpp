#include "webpublish/ConfirmationStore.h"

#include "core/Databases.h"

void ConfirmationStore::SetGroup(int records, qint64 millis)
{
    m_groupRecords = records;
    m_groupMillis = millis;
}

void ConfirmationStore::Keep(Write write)
{
    if (!write)
        return;
    if (m_writes.empty())
        m_since.start();
    m_writes.push_back(std::move(write));
}

void ConfirmationStore::KeepEvent(std::function<void()> event)
{
    Keep([event = std::move(event)] { return event; });
}

bool ConfirmationStore::Due() const
{
    return !m_writes.empty() && (m_records >= m_groupRecords || m_since.elapsed() >= m_groupMillis);
}

void ConfirmationStore::Store()
{
    // Inside someone else's transaction the group would ride on its commit or rollback: it waits.
    if (m_writes.empty() || dbMain->TransactionDepth() > 0)
        return;
    // Taken first: whatever happens, this group is not stored twice, and a handler that runs after
    // the commit may keep the next one.
    const std::vector<Write> writes = std::move(m_writes);
    m_writes.clear();
    m_records = 0;
    Transaction t(*dbMain);
    for (const Write& write : writes)
        if (std::function<void()> show = write())
            dbMain->AfterCommit(std::move(show));
    t.Commit();
}
