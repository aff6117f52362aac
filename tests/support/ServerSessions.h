#pragma once
// What the server itself says of a test office's sessions: a verdict on silence or transactions is
// read from it, never from how long something took on the test's machine.

#include "platform/engines/Database.h"

// The bound the server keeps on this session's silent transaction, in ms (0: none).
inline int SilenceBoundMs(Database& db)
{
    return db.Scalar(QStringLiteral("SELECT setting FROM pg_settings WHERE name = 'idle_in_transaction_session_timeout'")).toInt();
}

// The sessions of this database that sit inside a transaction, waiting for their program.
inline int SessionsInTransaction(Database& db)
{
    return db.Scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND state LIKE 'idle in transaction%'"))
        .toInt();
}
