/*
 * Declares the estates table and three tables tied to it by est_id, then registers a step that
 * repairs old dates. Estates own the counter est_id; the other tables hold it as a plain integer,
 * so a row there means nothing without its estate. Dates are kept as text, which is why their form
 * has to be mended in a step.
 */
#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// Estates and the rows that hang on an estate: rental terms, notes and web promotions.
void DeclareEstateSchema(SchemaBuilder& s)
{
    // Type, disposition and location are stored as catalogue ids. The final client is either an id
    // in est_clientid or a typed name in est_clientname; the printed sheet uses the name when the
    // id is not above 0.
    s.table(DbFile::Main, u"estates"_s,
            {{u"est_id"_s, SqlCounter},
             {u"est_uid"_s, SqlText},
             {u"user_id"_s, SqlInteger},
             {u"est_code"_s, SqlTextCI},
             {u"est_type"_s, SqlInteger},
             {u"est_scope"_s, SqlInteger},
             {u"est_ownerid"_s, SqlInteger},
             {u"est_clientid"_s, SqlInteger},
             {u"est_clientname"_s, SqlTextCI},
             {u"est_sm"_s, SqlReal},
             {u"est_address"_s, SqlTextCI},
             {u"est_location"_s, SqlInteger},
             {u"est_referencepoint"_s, SqlTextCI},
             {u"est_scopeprice"_s, SqlReal},
             {u"est_finalprice"_s, SqlReal},
             {u"est_ownerlowyer"_s, SqlInteger},
             {u"est_clientlowyer"_s, SqlInteger},
             {u"est_notary"_s, SqlInteger},
             {u"est_coworkerid"_s, SqlInteger},
             {u"est_deadline"_s, SqlText},
             {u"est_lastbriefing"_s, SqlText},
             {u"est_indate"_s, SqlText},
             {u"est_isdone"_s, SqlInteger},
             {u"est_donedate"_s, SqlText},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"est_uid"_s, u"est_ownerid"_s, u"est_clientid"_s});
    // Only estates carries last_update and update_mode; the tables below have neither column.
    s.versioned(DbFile::Main, u"estates"_s);

    // The sheet reads inc_type 0 as a percentage and other values as index-linked. It takes
    // inc_rate as the years between increases.
    s.table(DbFile::Main, u"est_terms"_s,
            {{u"est_id"_s, SqlInteger},
             {u"Guaranty"_s, SqlReal},
             {u"Stamp"_s, SqlReal},
             {u"inc_type"_s, SqlInteger},
             {u"increase"_s, SqlReal},
             {u"inc_rate"_s, SqlInteger},
             {u"inc_start"_s, SqlInteger},
             {u"Contract"_s, SqlText},
             {u"Terms"_s, SqlText}},
            {u"est_id"_s});

    s.table(DbFile::Main, u"est_notes"_s,
            {{u"est_id"_s, SqlInteger},
             {u"est_notes"_s, SqlText}},
            {u"est_id"_s});

    s.table(DbFile::Main, u"est_promotions"_s,
            {{u"est_id"_s, SqlInteger},
             {u"on_first_page"_s, SqlInteger},
             {u"on_all_pages"_s, SqlInteger},
             {u"prom_postaction"_s, SqlInteger}},
            {u"est_id"_s});
    // Entry, done, deadline and briefing dates that a station outside a Greek locale stored with a
    // month's name become the one stored form.
    s.step(DbFile::Main, 4, [](Database& db) {
        // Names the four text dates of the table. Since last_update is an integer, it has no place
        // in this list.
        RewriteMonthNameDates(db, u"estates"_s, {u"est_indate"_s, u"est_donedate"_s, u"est_deadline"_s, u"est_lastbriefing"_s});
    });
}
