/*
 * Reads and replaces the advertisement templates of one type, a row per language, in the user
 * database.
 */
#include "adverts/NoticeTemplateStore.h"
#include "core/Databases.h"

using namespace Qt::Literals::StringLiterals;

QList<NoticeTemplate> NoticeTemplateStore::Load(qint32 TypeID)
{
    QList<NoticeTemplate> out;
    // The query sets no order, so callers have to place a template by its language. A Null text
    // becomes "".
    for (auto rs = dbUser->OpenRecordset(u"SELECT tpl_text, tpl_lang FROM notice_templates WHERE tpl_id=?"_s, {TypeID});
         !rs->isEOF(); rs->MoveNext())
        out.append({rs->Fields(1).toString(), NullToEmpty(rs->Fields(0)).toString()});
    return out;
}

bool NoticeTemplateStore::Save(qint32 TypeID, const QList<NoticeTemplate>& templates, QString& error)
{
    try {
        // Delete and inserts share one transaction; an error skips the Commit. An empty list just
        // deletes the type's rows.
        Transaction tr(*dbUser);
        dbUser->Execute(u"DELETE FROM notice_templates WHERE tpl_id=?"_s, {TypeID});
        for (const NoticeTemplate& t : templates)
            dbUser->Execute(u"INSERT INTO notice_templates(tpl_id,tpl_text,tpl_lang) VALUES(?,?,?)"_s, {TypeID, t.text, t.lang});
        tr.Commit();
    } catch (const DatabaseError& e) {
        error = e.message();
        return false;
    }
    return true;
}
