#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// The queue of things to take off the web site at the next publishing run, and the publishing
// runs' confirmation logs.
void DeclareWebSchema(SchemaBuilder& s)
{
    // No key: the same thing may be queued more than once.
    s.table(DbFile::User, u"removed_items"_s,
            {{u"item_id"_s, SqlInteger},
             {u"item_type"_s, SqlInteger}});
    // The publishing runs' confirmation logs beside this database, and how far each is stored.
    s.table(DbFile::Main, u"web_posted"_s,
            {{u"log_uid"_s, SqlText},
             {u"log_stored"_s, SqlInteger}},
            {u"log_uid"_s});
}
