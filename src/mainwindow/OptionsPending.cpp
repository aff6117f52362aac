#include "mainwindow/OptionsPending.h"

#include "core/LangTaggedText.h"
#include "core/mdlDataBase.h"
#include "core/mdlHelpers.h"
#include "platform/Database.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace pending {

std::function<QString(const QString&)> GetFolder = [](const QString&) { return QString(); };

clsLanguage& LangList()
{
    static clsLanguage list;
    return list;
}

void clsLanguage::InitLanguages()
{
    m_items.clear();
    auto greek = LangItemPtr::create();
    greek->Key = u"GR"_s;
    greek->LangName = u"Ελληνικά"_s;
    m_items.append(greek);
    if (!dbMain)
        return;
    const auto rs = dbMain->OpenRecordset(u"SELECT * FROM languages ORDER BY lang_name"_s);
    for (; !rs->isEOF(); rs->MoveNext()) {
        auto item = LangItemPtr::create();
        item->Key = NullToEmpty(rs->Fields(u"lang_id"_s)).toString();
        item->LangName = NullToEmpty(rs->Fields(u"lang_name"_s)).toString();
        item->LangFont = quint8(NullToZero(rs->Fields(u"lang_font"_s)));
        m_items.append(item);
    }
}

QString clsLanguage::AddItem(const LangItemPtr& item)
{
    dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, ?)"_s,
                    {item->Key, EmptyToNull(item->LangName), int(item->LangFont)});
    m_items.append(item);
    return item->Key;
}

void clsLanguage::UpdateItem(const QVariant& index)
{
    const LangItemPtr item = List(index);
    dbMain->Execute(u"UPDATE languages SET lang_name=?, lang_font=? WHERE lang_id=?"_s,
                    {item->LangName.isNull() ? u""_s : item->LangName, int(item->LangFont), item->Key});
}

void clsLanguage::RemoveItem(const QVariant& index)
{
    const LangItemPtr item = List(index);
    dbMain->Execute(u"DELETE FROM languages WHERE lang_id=?"_s, {item->Key});
    m_items.removeOne(item);
}

int clsLanguage::GetIndex(const QString& code) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->Key == code)
            return i + 1;
    return 0;
}

LangItemPtr clsLanguage::List(const QVariant& index) const
{
    const int pos = index.typeId() == QMetaType::QString ? GetIndex(index.toString()) : index.toInt();
    if (pos < 1 || pos > m_items.size())
        throw std::out_of_range("language not installed");
    return m_items.at(pos - 1);
}

qint32 GetLangFontClass(const QString& code)
{
    if (code == u"IT" || code == u"ES")
        return 1;
    if (code == u"DE" || code == u"AN" || code == u"FR")
        return 2;
    if (code == u"RU")
        return 3;
    if (code == u"UD")
        return CustomLanguageFont;
    return 0;
}

void PurgeCatalogueNames(const QString& table, const QString& prefix, const QString& nameColumn, const QString& code)
{
    const QString id = prefix + u"_id"_s;
    const QString post = prefix + u"_postaction"_s;
    const auto rs = dbMain->OpenRecordset(u"SELECT %1, %2, %3 FROM %4"_s.arg(id, nameColumn, post, table));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const qint64 state = NullToZero(rs->Fields(post));
        dbMain->Execute(u"UPDATE %1 SET %2=?, %3=?, last_update=? WHERE %4=?"_s.arg(table, nameColumn, post, id),
                        {SetLangTaggedText(NullToEmpty(rs->Fields(nameColumn)).toString(), code, QString()),
                         state == 4 ? 2 : state, GetTimeStamp(), rs->Fields(id)});
    }
}

} // namespace pending
