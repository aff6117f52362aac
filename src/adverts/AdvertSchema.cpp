/*
 * Declares four tables to the schema builder: the advertisement tables of the main database, keyed
 * by the estate or request they belong to, and the two template tables of the user database.
 */
#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// Advertisements of estates and requests (main database) and the templates (user database).
void DeclareAdvertSchema(SchemaBuilder& s)
{
    // The first column of both advertisement tables is written by position.
    s.table(DbFile::Main, u"est_advertise"_s,
            {{u"est_id"_s, SqlInteger},
             {u"adv_title"_s, SqlText},
             {u"adv_text"_s, SqlText},
             {u"adv_template"_s, SqlText},
             {u"adv_postaction"_s, SqlInteger},
             {u"adv_lastpost"_s, SqlText},
             {u"last_update"_s, SqlInteger}},
            {u"est_id"_s});

    // Unlike est_advertise, a request's advertisement has no title and no template column, only
    // its text.
    s.table(DbFile::Main, u"req_advertise"_s,
            {{u"req_id"_s, SqlInteger},
             {u"adv_text"_s, SqlText},
             {u"adv_postaction"_s, SqlInteger},
             {u"adv_lastpost"_s, SqlText},
             {u"last_update"_s, SqlInteger}},
            {u"req_id"_s});

    // No key columns are passed here, unlike for the other three tables. AdvertTemplateStore::Save
    // keeps one row per title by looking the title up before it writes.
    s.table(DbFile::User, u"templates"_s,
            {{u"tmpl_title"_s, SqlTextCI},
             {u"tmpl_text"_s, SqlText},
             {u"tmpl_default"_s, SqlInteger}});

    s.table(DbFile::User, u"notice_templates"_s,
            {{u"tpl_id"_s, SqlInteger},
             {u"tpl_text"_s, SqlText},
             {u"tpl_lang"_s, SqlText}},
            {u"tpl_id"_s});
}
