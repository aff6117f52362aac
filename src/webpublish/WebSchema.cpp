#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

// The queue of things to take off the web site at the next publishing run.
void DeclareWebSchema(SchemaBuilder& s)
{
    // No key: the same thing may be queued more than once.
    s.table(DbFile::User, u"removed_items"_s,
            {{u"item_id"_s, SqlInteger},
             {u"item_type"_s, SqlInteger}});
}
