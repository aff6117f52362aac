#include "webpublish/ConfirmationStore.h"

#include "core/Databases.h"

void ConfirmationStore::Open(const QString& logPath, ConfirmationLog::Found& found)
{
    try {
        if (!m_log.Take(logPath, found))
            return;
        if (found.through > 0)
            WebPublishStore::StoreConfirmed(found.unstored, m_log.Uid(), found.through);
    } catch (...) {
        m_failed = true;
        m_log.Release();
        throw;
    }
    m_log.Stored(&found);
}

void ConfirmationStore::Settled(const QList<Confirmed>& doubts)
{
    for (const Confirmed& doubt : doubts)
        m_log.Settled(doubt);
    // The file is cut back at once only when it holds no confirmation still to store; else with
    // the group.
    if (m_confirmed.isEmpty() && !m_failed)
        m_log.Stored();
}

void ConfirmationStore::SetGroup(int records, qint64 millis)
{
    m_groupRecords = records;
    m_groupMillis = millis;
}

void ConfirmationStore::Keep(const QList<Confirmed>& confirmed, std::function<void()> show)
{
    if (confirmed.isEmpty() && !show)
        return;
    if (IsEmpty())
        m_since.start();
    if (!confirmed.isEmpty()) {
        if (!m_log.Append(confirmed))
            m_unlogged = true;
        m_confirmed += confirmed;
    }
    if (show)
        m_shows.push_back(std::move(show));
}

void ConfirmationStore::BeforePost()
{
    if (!m_log.BeforePost())
        m_unlogged = true;
}

void ConfirmationStore::Announce(const QList<Confirmed>& posts)
{
    if (!m_log.Announce(posts))
        m_unlogged = true;
}

void ConfirmationStore::Withdraw()
{
    // As for settled doubts, the file is cut back at once only when it holds no confirmation still
    // to store; else with the group.
    if (m_log.Withdraw() && m_confirmed.isEmpty() && !m_failed)
        m_log.Stored();
}

void ConfirmationStore::Posting(const Confirmed& post)
{
    if (!m_log.Posting(post))
        m_unlogged = true;
}

bool ConfirmationStore::Due() const
{
    return !IsEmpty() && (m_unlogged || m_records >= m_groupRecords || m_since.elapsed() >= m_groupMillis);
}

void ConfirmationStore::Store()
{
    // Inside someone else's transaction the group would ride on its commit or rollback: it waits.
    if (m_failed || IsEmpty() || dbMain->TransactionDepth() > 0)
        return;
    // Taken first: whatever happens, this group is not stored twice, and a handler that runs after
    // the commit may keep the next one.
    const QList<Confirmed> confirmed = std::exchange(m_confirmed, {});
    const std::vector<std::function<void()>> shows = std::exchange(m_shows, {});
    m_records = 0;
    m_unlogged = false;
    try {
        Transaction t(*dbMain);
        // Every line the log was given is in this group: the log is stored through its last.
        WebPublishStore::StoreConfirmed(confirmed, m_log.Uid(), m_log.Last());
        for (const std::function<void()>& show : shows)
            dbMain->AfterCommit(show);
        t.Commit();
    } catch (...) {
        m_failed = true;
        m_log.Release();
        throw;
    }
    m_log.Stored();
}
