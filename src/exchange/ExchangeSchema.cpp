#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// The partner exchange: workgroups and their stations, the send queue, received records, the
// send log and the local deletions waiting to be sent.
void DeclareExchangeSchema(SchemaBuilder& s)
{
    s.table(DbFile::User, u"sync_workgroups"_s,
            {{u"entry_id"_s, SqlCounter},
             {u"wg_id"_s, SqlInteger},
             {u"wg_server"_s, SqlText},
             {u"wg_name"_s, SqlTextCI},
             {u"wg_pass"_s, SqlText},
             {u"wg_type"_s, SqlInteger},
             {u"wg_desc"_s, SqlTextCI},
             {u"wg_default"_s, SqlInteger},
             {u"st_pass"_s, SqlText},
             {u"st_desc"_s, SqlTextCI}});

    s.table(DbFile::User, u"sync_stations"_s,
            {{u"entry_id"_s, SqlCounter},
             {u"wg_id"_s, SqlInteger},
             {u"st_id"_s, SqlInteger},
             {u"st_pass"_s, SqlText},
             {u"st_lname"_s, SqlTextCI},
             {u"st_fname"_s, SqlTextCI},
             {u"st_occup"_s, SqlTextCI},
             {u"st_company"_s, SqlTextCI},
             {u"st_visible"_s, SqlInteger},
             {u"ex_clients"_s, SqlInteger},
             {u"ex_estates"_s, SqlInteger},
             {u"ex_requests"_s, SqlInteger},
             {u"ex_history"_s, SqlInteger},
             {u"ex_images"_s, SqlInteger},
             {u"ex_coworkers"_s, SqlInteger}},
            {u"wg_id"_s});

    s.table(DbFile::User, u"sync_post"_s,
            {{u"obj_uid"_s, SqlText},
             {u"obj_id"_s, SqlInteger},
             {u"obj_type"_s, SqlInteger},
             {u"obj_action"_s, SqlInteger},
             {u"obj_data"_s, SqlText},
             {u"stations"_s, SqlText}},
            {u"obj_id"_s});

    s.table(DbFile::User, u"sync_get"_s,
            {{u"obj_uid"_s, SqlText},
             {u"obj_type"_s, SqlInteger},
             {u"obj_action"_s, SqlInteger},
             {u"obj_data"_s, SqlText},
             {u"st_id"_s, SqlInteger}},
            {u"obj_uid"_s});

    // sync_log and sync_removed are written by position: their column order is fixed.
    s.table(DbFile::User, u"sync_log"_s, {{u"date_num"_s, SqlInteger}});

    s.table(DbFile::User, u"sync_removed"_s,
            {{u"item_uid"_s, SqlText},
             {u"item_id"_s, SqlInteger},
             {u"item_desc"_s, SqlTextCI},
             {u"item_type"_s, SqlInteger},
             {u"rem_date"_s, SqlInteger}});
}
