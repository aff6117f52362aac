#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// Clients (main database) and partner agents (user database), with the clients' display names.
void DeclarePartySchema(SchemaBuilder& s)
{
    s.table(DbFile::Main, u"clients"_s,
            {{u"cl_id"_s, SqlCounter},
             {u"cl_uid"_s, SqlText},
             {u"user_id"_s, SqlInteger},
             {u"cl_lastname"_s, SqlTextCI},
             {u"cl_firstname"_s, SqlTextCI},
             {u"cl_afm"_s, SqlText},
             {u"cl_doy"_s, SqlTextCI},
             {u"cl_adt"_s, SqlText},
             {u"cl_occup"_s, SqlTextCI},
             {u"cl_phone1"_s, SqlText},
             {u"cl_phone2"_s, SqlText},
             {u"cl_fax"_s, SqlText},
             {u"cl_mobile"_s, SqlText},
             {u"cl_email"_s, SqlText},
             {u"cl_address"_s, SqlTextCI},
             {u"cl_city"_s, SqlTextCI},
             {u"cl_zip"_s, SqlText},
             {u"cl_notes"_s, SqlText},
             {u"isseller"_s, SqlInteger},
             {u"isbuyer"_s, SqlInteger},
             {u"islessor"_s, SqlInteger},
             {u"islessee"_s, SqlInteger},
             {u"isfinal"_s, SqlInteger},
             {u"InDate"_s, SqlText},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"cl_uid"_s});
    s.versioned(DbFile::Main, u"clients"_s);

    // "surname first-name", trimmed; a missing part leaves no stray blank. Lists hide hidden
    // clients by the leading "_" of the surname, so the name must start with it. No collation is
    // named here, so tools without GREEKCI can still read the view.
    s.view(DbFile::Main, u"client_names"_s,
           u"SELECT cl_id, TRIM(IFNULL(cl_lastname, '') || ' ' || IFNULL(cl_firstname, '')) AS cl_name,"
           " cl_phone1, cl_phone2, cl_fax, cl_mobile FROM clients"_s);

    s.table(DbFile::User, u"coworkers"_s,
            {{u"co_id"_s, SqlCounter},
             {u"co_uid"_s, SqlText},
             {u"user_id"_s, SqlInteger},
             {u"co_lname"_s, SqlTextCI},
             {u"co_fname"_s, SqlTextCI},
             {u"co_occup"_s, SqlTextCI},
             {u"co_company"_s, SqlTextCI},
             {u"co_afm"_s, SqlText},
             {u"co_doy"_s, SqlTextCI},
             {u"co_city"_s, SqlTextCI},
             {u"co_address"_s, SqlTextCI},
             {u"co_zip"_s, SqlText},
             {u"co_phone1"_s, SqlText},
             {u"co_phone2"_s, SqlText},
             {u"co_fax"_s, SqlText},
             {u"co_mobile"_s, SqlText},
             {u"co_url"_s, SqlText},
             {u"co_email"_s, SqlText},
             {u"co_notes"_s, SqlText},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"co_uid"_s});
    s.versioned(DbFile::User, u"coworkers"_s);
}
