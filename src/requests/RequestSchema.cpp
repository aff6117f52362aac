/*
 * Declares the table of clients' requests in the main database file, marks it versioned and
 * registers its upgrade step. Places and types sit in three numbered columns each, which the
 * request list reads into arrays of three, so a fourth would need changes there too.
 */
#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// Clients' requests: what they look for, where and at what price.
void DeclareRequestSchema(SchemaBuilder& s)
{
    s.table(DbFile::Main, u"requests"_s,
            {{u"req_id"_s, SqlCounter},
             {u"req_uid"_s, SqlText},
             {u"user_id"_s, SqlInteger},
             {u"client_id"_s, SqlInteger},
             {u"req_code"_s, SqlTextCI},
             {u"req_scope"_s, SqlInteger},
             {u"req_fromsm"_s, SqlReal},
             {u"req_tosm"_s, SqlReal},
             {u"req_price"_s, SqlReal},
             {u"req_notes"_s, SqlText},
             {u"req_indate"_s, SqlText},
             {u"req_done"_s, SqlInteger},
             {u"req_location1"_s, SqlInteger},
             {u"req_location2"_s, SqlInteger},
             {u"req_location3"_s, SqlInteger},
             {u"req_type1"_s, SqlInteger},
             {u"req_type2"_s, SqlInteger},
             {u"req_type3"_s, SqlInteger},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"req_uid"_s, u"client_id"_s});
    s.versioned(DbFile::Main, u"requests"_s);
    // The entry date is stored as text and the list sorts on that column, so its written form
    // decides the row order.
    s.step(DbFile::Main, 4, [](Database& db) { RewriteMonthNameDates(db, u"requests"_s, {u"req_indate"_s}); });
}
