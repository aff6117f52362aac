#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// The estates' pictures and the two queries over them.
void DeclareImageSchema(SchemaBuilder& s)
{
    s.table(DbFile::Main, u"est_images"_s,
            {{u"img_id"_s, SqlCounter},
             {u"img_uid"_s, SqlText},
             {u"est_id"_s, SqlInteger},
             {u"img_name"_s, SqlText},
             {u"img_descr"_s, SqlTextCI},
             {u"img_basic"_s, SqlInteger},
             {u"img_webimage"_s, SqlInteger},
             {u"img_postaction"_s, SqlInteger},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"img_uid"_s, u"est_id"_s});

    // Only estates with pictures have a row: the estate list shows no count for the others.
    s.view(DbFile::Main, u"image_count"_s,
           u"SELECT est_id, COUNT(*) AS img_count FROM est_images GROUP BY est_id"_s);

    s.view(DbFile::Main, u"estate_basicimages"_s,
           u"SELECT est_id, img_name FROM est_images WHERE img_basic <> 0"_s);
}
