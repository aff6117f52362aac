/*
 * Lists the stored workgroups for display and moves the default mark between them. Rows and
 * WithStations copy recordset rows into plain structs, so callers hold no open recordset.
 * SetDefault is the one writer here, and lists read earlier keep their old mark.
 */
#include "exchange/WorkGroupStore.h"

#include "core/Databases.h"
#include "exchange/SyncEngine.h"

using namespace Qt::Literals::StringLiterals;

QList<WorkGroupStore::Row> WorkGroupStore::Rows()
{
    QList<Row> rows;
    for (auto rs = dbUser->OpenRecordset(u"SELECT entry_id, wg_id, wg_desc, wg_default, wg_type FROM sync_workgroups "
                                         "ORDER BY wg_desc NULLS FIRST, entry_id"_s);
         !rs->isEOF(); rs->MoveNext())
        rows.append({rs->Fields(0).toInt(), rs->Fields(1).toInt(), NullToEmpty(rs->Fields(2)).toString(),
                     rs->Fields(3).toInt(), rs->Fields(4).toInt()});
    return rows;
}

// One UPDATE marks the match and clears the others together. An id that no row carries therefore
// leaves no default at all.
void WorkGroupStore::SetDefault(qint32 wgID)
{
    Transaction tr(*dbUser);
    dbUser->Execute(u"UPDATE sync_workgroups SET wg_default=CASE WHEN wg_id=? THEN 1 ELSE 0 END"_s, {wgID});
    tr.Commit();
}

QList<WorkGroupStore::Recipients> WorkGroupStore::WithStations()
{
    QList<Recipients> groups;
    for (auto g = dbUser->OpenRecordset(u"SELECT * FROM sync_workgroups ORDER BY wg_name NULLS FIRST"_s); !g->isEOF(); g->MoveNext()) {
        Recipients group{g->Fields(u"entry_id"_s).toInt(), g->Fields(u"wg_id"_s),
                         NullToEmpty(g->Fields(u"wg_desc"_s)).toString(), {}};
        // The stations' wg_id holds the group's local entry_id, not the server's wg_id, so the
        // entry_id must be bound here.
        for (auto s = dbUser->OpenRecordset(u"SELECT * FROM sync_stations WHERE wg_id=?"_s, {g->Fields(u"entry_id"_s)});
             !s->isEOF(); s->MoveNext())
            group.stations.append({s->Fields(u"entry_id"_s).toInt(), s->Fields(u"st_id"_s),
                                   PersonName(s->Fields(u"st_lname"_s), s->Fields(u"st_fname"_s))});
        groups.append(group);
    }
    return groups;
}
