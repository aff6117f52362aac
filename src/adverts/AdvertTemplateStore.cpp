/*
 * Reads, writes and deletes rows of the templates table, with the title as the identity of a row.
 * It holds no state, so each call goes to the user database.
 */
#include "adverts/AdvertTemplateStore.h"
#include "core/Databases.h"

using namespace Qt::Literals::StringLiterals;

QList<AdvertTemplate> AdvertTemplateStore::All()
{
    QList<AdvertTemplate> out;
    for (auto rs = dbUser->OpenRecordset(u"SELECT tmpl_title, tmpl_text, tmpl_default FROM templates"_s); !rs->isEOF();
         rs->MoveNext())
        out.append({NullToEmpty(rs->Fields(0)).toString(), NullToEmpty(rs->Fields(1)).toString(), ToBool(rs->Fields(2))});
    return out;
}

void AdvertTemplateStore::Save(const QString& title, const QString& text, bool isDefault)
{
    // Clearing the other defaults and writing the row belong together, hence one transaction,
    // ended by Commit after the last write.
    Transaction tr(*dbUser);
    if (isDefault)
        dbUser->Execute(u"UPDATE templates SET tmpl_default=0 WHERE tmpl_title<>?"_s, {title});
    // An existing title is edited in place; otherwise a row is added.
    auto rs = dbUser->OpenRecordset(u"SELECT * FROM templates WHERE tmpl_title=?"_s, {title}, RecordsetType::Dynaset);
    if (rs->isEOF())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetField(u"tmpl_title"_s, title);
    // An empty text is stored as Null, which All turns back into an empty string.
    rs->SetField(u"tmpl_text"_s, EmptyToNull(text));
    rs->SetField(u"tmpl_default"_s, isDefault ? 1 : 0);
    rs->Update();
    tr.Commit();
}

void AdvertTemplateStore::Remove(const QString& title)
{
    dbUser->Execute(u"DELETE FROM templates WHERE tmpl_title=?"_s, {title});
}
