#include "core/Schema.h"

// Tables of the core services: users, office details, the change table and the LAN journal.
void DeclareCoreSchema(SchemaBuilder& s)
{
    const QString ci = QStringLiteral("TEXT COLLATE GREEKCI");
    const QString text = QStringLiteral("TEXT");
    const QString integer = QStringLiteral("INTEGER");
    const QString counter = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");

    s.table(DbFile::Main, QStringLiteral("users"),
            {{QStringLiteral("user_id"), counter},
             {QStringLiteral("user_name"), ci},
             {QStringLiteral("user_pass"), text},
             {QStringLiteral("user_isadmin"), integer},
             {QStringLiteral("user_viewobjects"), text},
             {QStringLiteral("user_alterobjects"), text},
             {QStringLiteral("user_canpublish"), integer},
             {QStringLiteral("clients_view"), integer},
             {QStringLiteral("history_view"), integer},
             {QStringLiteral("user_default"), integer}});
    s.row(DbFile::Main, QStringLiteral("users"), QStringLiteral("user_id"), 1,
          {QStringLiteral("user_id"), QStringLiteral("user_name"), QStringLiteral("user_pass"),
           QStringLiteral("user_isadmin"), QStringLiteral("user_viewobjects"), QStringLiteral("user_alterobjects"),
           QStringLiteral("user_canpublish"), QStringLiteral("clients_view"), QStringLiteral("history_view"),
           QStringLiteral("user_default")},
          {1, QStringLiteral("Διαχειριστής"), QVariant(), 1, QStringLiteral("1111"), QStringLiteral("1111"), 1, 1, 1, 1});

    s.table(DbFile::Main, QStringLiteral("info"),
            {{QStringLiteral("info_id"), QStringLiteral("INTEGER PRIMARY KEY")},
             {QStringLiteral("comp_name"), text},
             {QStringLiteral("comp_person"), text},
             {QStringLiteral("comp_address"), text},
             {QStringLiteral("comp_phones"), text},
             {QStringLiteral("comp_fax"), text},
             {QStringLiteral("comp_url"), text},
             {QStringLiteral("comp_email"), text}});
    s.row(DbFile::Main, QStringLiteral("info"), QStringLiteral("info_id"), 1, {QStringLiteral("info_id")}, {1});

    // The design's four columns first; seq and written_at let every station see every notice.
    s.table(DbFile::Main, QStringLiteral("dbupdates"),
            {{QStringLiteral("obj_name"), integer},
             {QStringLiteral("obj_id"), integer},
             {QStringLiteral("obj_action"), integer},
             {QStringLiteral("src_host"), text},
             {QStringLiteral("seq"), counter},
             {QStringLiteral("written_at"), integer}});

    s.table(DbFile::Main, QStringLiteral("lan_sync"),
            {{QStringLiteral("obj_id"), integer},
             {QStringLiteral("obj_uid"), text},
             {QStringLiteral("obj_type"), integer},
             {QStringLiteral("obj_priority"), integer},
             {QStringLiteral("obj_action"), integer},
             {QStringLiteral("obj_date"), integer},
             {QStringLiteral("obj_order"), integer}},
            {QStringLiteral("obj_id")});
}
