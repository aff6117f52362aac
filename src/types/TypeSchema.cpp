#include "core/Schema.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct BuiltInType
{
    int id;          // also its place in the catalogue's order
    int parentId;    // 0 for a category
    const char16_t* uid;
    const char16_t* name;
};

// Built in so that a new office can enter estates at once; partners recognise them by uid, so the
// uids never change.
const BuiltInType builtInTypes[] = {
    {1, 0, u"61835FB2F62343EB8B6BE5C25DCD8097", u"Κατοικία"},
    {2, 1, u"85DC761FC1E14C0D8E2203CA24278798", u"Διαμέρισμα"},
    {3, 1, u"9CE9065180AF4E838D45AE4F99798157", u"Μονοκατοικία"},
    {4, 1, u"3A8DE2FC6A184D2FAF75B1E48ABE98F7", u"Μεζονέτα"},
    {5, 0, u"10C800D2C5464E4EBF1EDADE9C8A85A9", u"Επαγγελματικό"},
    {6, 5, u"5BA64BFF75394F70B77DE05882D15782", u"Κατάστημα"},
    {7, 5, u"0CBCB88CD5F64FE78E8642EDD975F376", u"Γραφείο"},
    {8, 0, u"07B84C875A614CCC8D3264378923B6C4", u"Γη"},
    {9, 8, u"D53F9BBEE2C249C3B8AA79CD3DBF4C5D", u"Οικόπεδο"},
    {10, 8, u"043F88CE722A41189DB7E71ADFCB2E99", u"Αγροτεμάχιο"},
};

} // namespace

// Property categories and types, their fields and the field values of the estates.
void DeclareTypeSchema(SchemaBuilder& s)
{
    // The catalogue never writes type_order; a type added there sorts with the unordered ones.
    s.table(DbFile::Main, u"types"_s,
            {{u"type_id"_s, SqlCounter},
             {u"type_uid"_s, SqlText},
             {u"type_name"_s, SqlTextCI},
             {u"type_parentid"_s, SqlInteger},
             {u"type_isstatic"_s, SqlInteger},
             {u"type_postaction"_s, SqlInteger},
             {u"type_order"_s, u"INTEGER DEFAULT 0"_s},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"type_uid"_s, u"type_parentid"_s});

    const QStringList typeColumns{u"type_id"_s,         u"type_uid"_s,   u"type_name"_s,
                                  u"type_parentid"_s,   u"type_isstatic"_s, u"type_postaction"_s,
                                  u"type_order"_s,      u"last_update"_s, u"update_mode"_s};
    // Every installation has them: nothing waits to be sent to partners (update_mode 1).
    for (const auto& t : builtInTypes)
        s.row(DbFile::Main, u"types"_s, u"type_id"_s, t.id, typeColumns,
              {t.id, QString::fromUtf16(t.uid), u"<GR>"_s + QString::fromUtf16(t.name) + u"</GR>"_s, t.parentId,
               1, 1, t.id, 0, 1});

    s.table(DbFile::Main, u"type_fields"_s,
            {{u"field_id"_s, SqlCounter},
             {u"field_uid"_s, SqlText},
             {u"type_id"_s, SqlInteger},
             {u"field_caption"_s, SqlTextCI},
             {u"field_type"_s, SqlInteger},
             {u"field_static"_s, SqlInteger},
             {u"field_web"_s, SqlInteger},
             {u"field_print"_s, SqlInteger},
             {u"field_defaultvalue"_s, SqlText},
             {u"field_postaction"_s, SqlInteger},
             {u"field_order"_s, SqlInteger},
             {u"last_update"_s, SqlInteger}},
            {u"field_uid"_s, u"type_id"_s});

    // Written by position: the order of these four columns is fixed.
    s.table(DbFile::Main, u"type_values"_s,
            {{u"field_id"_s, SqlInteger},
             {u"type_id"_s, SqlInteger},
             {u"estate_id"_s, SqlInteger},
             {u"field_value"_s, SqlTextCI}},
            {u"estate_id"_s, u"field_id"_s});
}
