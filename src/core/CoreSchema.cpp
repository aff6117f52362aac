#include "core/Schema.h"
#include "core/OfficeIdentity.h"
#include "platform/engines/Database.h"
#include "platform/engines/SchemaDialect.h"

using namespace Qt::Literals::StringLiterals;

// Tables of the core services: users, employees, office details, the change table and the LAN journal.
void DeclareCoreSchema(SchemaBuilder& s)
{
    s.table(DbFile::Main, u"users"_s,
            {{u"user_id"_s, SqlCounter},
             {u"user_name"_s, SqlTextCI},
             {u"user_pass"_s, SqlText},
             {u"user_isadmin"_s, SqlInteger},
             {u"user_viewobjects"_s, SqlText},
             {u"user_alterobjects"_s, SqlText},
             {u"user_canpublish"_s, SqlInteger},
             {u"clients_view"_s, SqlInteger},
             {u"history_view"_s, SqlInteger},
             {u"user_default"_s, SqlInteger}});
    s.row(DbFile::Main, u"users"_s, u"user_id"_s, 1,
          {u"user_id"_s, u"user_name"_s, u"user_pass"_s, u"user_isadmin"_s, u"user_viewobjects"_s,
           u"user_alterobjects"_s, u"user_canpublish"_s, u"clients_view"_s, u"history_view"_s, u"user_default"_s},
          {1, u"Διαχειριστής"_s, QVariant(), 1, u"1111"_s, u"1111"_s, 1, 1, 1, 1});

    // Nothing reads or writes employees beyond its existence; it keeps its place in the main file.
    s.table(DbFile::Main, u"employees"_s, {{u"emp_id"_s, SqlCounter}});

    s.table(DbFile::Main, u"info"_s,
            {{u"info_id"_s, u"INTEGER PRIMARY KEY"_s},
             {u"comp_name"_s, SqlText},
             {u"comp_person"_s, SqlText},
             {u"comp_address"_s, SqlText},
             {u"comp_phones"_s, SqlText},
             {u"comp_fax"_s, SqlText},
             {u"comp_url"_s, SqlText},
             {u"comp_email"_s, SqlText},
             {u"office_uid"_s, SqlText}});
    s.row(DbFile::Main, u"info"_s, u"info_id"_s, 1, {u"info_id"_s}, {1});
    // A new office gets its identity as its file is made; one of an earlier version at its first
    // open, once, under the upgrade's lock, so two stations starting together give it one.
    s.step(DbFile::Main, IdentitySchemaVersion, GiveOfficeIdentity);
    // An office server made before the text columns kept the files' order has them ordered by its
    // locale, and its views' texts made by functions in a Greek column's collation: the upgrade
    // brings them to the files' order, at the first start of a station of this version (or at
    // OrvalisSetup --office, run before it).
    for (const DbFile file : {DbFile::Main, DbFile::User, DbFile::Appointments})
        s.step(file, 7, [file](Database& db) { OrderOwnTextAsFiles(db, file); });
    // The identity's copy beside the main file, in the file every station shares with it (on a
    // server, the "user" schema): read where the main file can not be.
    s.table(DbFile::User, u"office_identity"_s, {{u"office_uid"_s, SqlText}});
    s.step(DbFile::User, IdentityCopyVersion, CopyOfficeIdentity);

    // The design's four columns first. seq numbers the notices, so every station reads each one and
    // notices when it missed some; src_run names the program run that wrote it.
    s.table(DbFile::Main, u"dbupdates"_s,
            {{u"obj_name"_s, SqlInteger},
             {u"obj_id"_s, SqlInteger},
             {u"obj_action"_s, SqlInteger},
             {u"src_host"_s, SqlText},
             {u"seq"_s, SqlCounter},
             {u"src_run"_s, SqlText}});

    s.table(DbFile::Main, u"lan_sync"_s,
            {{u"obj_id"_s, SqlInteger},
             {u"obj_uid"_s, SqlText},
             {u"obj_type"_s, SqlInteger},
             {u"obj_priority"_s, SqlInteger},
             {u"obj_action"_s, SqlInteger},
             {u"obj_date"_s, SqlInteger},
             {u"obj_order"_s, SqlInteger}},
            {u"obj_id"_s, u"obj_order"_s});
}
