/*
 * Keeps the stamps of sends in the sync_log table of the user database, one row a send, trimmed as
 * each new one is written.
 */
#include "exchange/SyncLogStore.h"

#include "core/Databases.h"

using namespace Qt::Literals::StringLiterals;

void SyncLogStore::Remember(qint64 stamp)
{
    Transaction tr(*dbUser);
    // With eleven rows the count passes 10, one goes and the insert makes eleven again.
    if (dbUser->Scalar(u"SELECT count(*) FROM sync_log"_s).toInt() > 10)
        dbUser->Execute(u"DELETE FROM sync_log WHERE rowid = (SELECT rowid FROM sync_log ORDER BY date_num NULLS FIRST LIMIT 1)"_s);
    dbUser->Execute(u"INSERT INTO sync_log VALUES(?)"_s, {stamp});
    tr.Commit();
}

QList<qint64> SyncLogStore::Sends()
{
    QList<qint64> stamps;
    for (auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_log ORDER BY date_num NULLS FIRST, rowid"_s); !rs->isEOF(); rs->MoveNext())
        stamps << rs->Fields(0).toLongLong();
    return stamps;
}

void SyncLogStore::Forget(qint64 stamp)
{
    dbUser->Execute(u"DELETE FROM sync_log WHERE date_num=?"_s, {stamp});
}
