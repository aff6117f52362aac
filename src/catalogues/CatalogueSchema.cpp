#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// Locations, dispositions and languages, with the path query the location window counts usage through.
void DeclareCatalogueSchema(SchemaBuilder& s)
{
    s.table(DbFile::Main, u"locations"_s,
            {{u"loc_id"_s, SqlCounter},
             {u"loc_uid"_s, SqlText},
             {u"loc_name"_s, SqlTextCI},
             {u"loc_parent"_s, SqlInteger},
             {u"loc_type"_s, SqlInteger},
             {u"loc_postaction"_s, SqlInteger},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"loc_uid"_s, u"loc_parent"_s});

    // A disposition added by the catalogue never writes its object type; 1 is what a new one holds in memory.
    s.table(DbFile::Main, u"scopes"_s,
            {{u"scope_id"_s, SqlCounter},
             {u"scope_uid"_s, SqlText},
             {u"scope_name"_s, SqlTextCI},
             {u"scope_postaction"_s, SqlInteger},
             {u"scope_isstatic"_s, SqlInteger},
             {u"scope_objtype"_s, u"INTEGER DEFAULT 1"_s},
             {u"last_update"_s, SqlInteger}},
            {u"scope_uid"_s});

    // Sale and rent carry a fixed meaning everywhere, and partners name them by uid: every
    // installation ships them with the same ids and uids.
    const QStringList scopeColumns{u"scope_id"_s, u"scope_uid"_s, u"scope_name"_s, u"scope_postaction"_s,
                                   u"scope_isstatic"_s, u"scope_objtype"_s, u"last_update"_s};
    s.row(DbFile::Main, u"scopes"_s, u"scope_id"_s, 1, scopeColumns,
          {1, u"50544A5D16BC42B9B7EE4BC24E183963"_s, u"<GR>Πώληση</GR>"_s, 1, 1, 1, 0});
    s.row(DbFile::Main, u"scopes"_s, u"scope_id"_s, 2, scopeColumns,
          {2, u"4EB887EE535940C0B915E297A9A15D91"_s, u"<GR>Ενοικίαση</GR>"_s, 1, 1, 1, 0});

    s.table(DbFile::Main, u"languages"_s,
            {{u"lang_id"_s, SqlText},
             {u"lang_name"_s, SqlTextCI},
             {u"lang_font"_s, SqlInteger}});

    // id_path holds "<id>" of the location and of every location above it, so the rows whose path
    // contains "<D>" are D and everything below it. The depth bound keeps a looping parent chain finite.
    s.view(DbFile::Main, u"loc_paths"_s,
           u"WITH RECURSIVE up(loc_id, anc_id, depth) AS ("
           " SELECT loc_id, loc_id, 0 FROM locations"
           " UNION ALL"
           " SELECT up.loc_id, l.loc_parent, up.depth + 1 FROM up JOIN locations l ON l.loc_id = up.anc_id"
           " WHERE l.loc_parent <> 0 AND up.depth < 32)"
           " SELECT loc_id, group_concat('<' || anc_id || '>', '') AS id_path FROM up GROUP BY loc_id"_s);
}
