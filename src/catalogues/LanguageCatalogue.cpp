/*
 * Keeps the installed languages in one shared ordered list and mirrors its changes to the
 * languages table. InitLanguages rebuilds the list with Greek first, and AddItem, UpdateItem and
 * RemoveItem then write the table and announce the change through raise. Lookups accept a 1-based
 * position or a language code: List answers a miss with a null item, while UpdateItem and
 * RemoveItem go through positionOf, which throws.
 */
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LanguageScripts.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"

#include <stdexcept>

QString LanguageItem::fontName() const
{
    return FontNameOfClass(LangFont);
}

LanguageCatalogue& LangList()
{
    static LanguageCatalogue list;
    return list;
}

void LanguageCatalogue::Clear()
{
    m_items.clear();
}

void LanguageCatalogue::append(const LangItemPtr& item)
{
    m_items.append(item);
}

void LanguageCatalogue::InitLanguages()
{
    // The web language blocks number the languages by their position in this list.
    SetLanguageCodesSource([this] { return Codes(); });
    Clear();
    auto greek = LangItemPtr::create();
    greek->Key = QStringLiteral("GR");
    greek->LangName = QStringLiteral("Ελληνικά");
    append(greek);
    // Reading stops silently at the first unusable row; what was read stays installed.
    try {
        // Without the main database only Greek is installed.
        if (!dbMain)
            return;
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM languages ORDER BY lang_name COLLATE GREEKCI NULLS FIRST, lang_id"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            const QVariant font = rs->Fields(QStringLiteral("lang_font"));
            bool ok = false;
            // A NULL font never sets ok, so it fails the test below just as text that is not a
            // number does.
            const qlonglong fontClass = IsNull(font) ? -1 : font.toString().trimmed().toLongLong(&ok);
            const QString code = NullToEmpty(rs->Fields(QStringLiteral("lang_id"))).toString();
            // A code already in the list, GR included, also ends the load, which keeps codes
            // unique for GetIndex.
            if (!ok || fontClass < 0 || fontClass > 255 || GetIndex(code) > 0)
                return;
            auto item = LangItemPtr::create();
            item->Key = code;
            item->LangName = NullToEmpty(rs->Fields(QStringLiteral("lang_name"))).toString();
            item->LangFont = quint8(fontClass);
            append(item);
        }
    } catch (const std::exception&) {
    }
}

QString LanguageCatalogue::AddItem(const LangItemPtr& item)
{
    // The row goes first: if the insert throws, neither the list nor the listeners learn of the
    // language.
    dbMain->Execute(QStringLiteral("INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, ?)"),
                    {item->Key, EmptyToNull(item->LangName), int(item->LangFont)});
    append(item);
    raise(item->Key, ChangeAction::Added);
    return item->Key;
}

void LanguageCatalogue::UpdateItem(const QVariant& index)
{
    // The item is shared, so the caller has already edited it in place; this method only stores
    // and announces its values.
    const LangItemPtr item = m_items.at(positionOf(index) - 1);
    // An empty name is written as it is here, unlike AddItem.
    dbMain->Execute(QStringLiteral("UPDATE languages SET lang_name=?, lang_font=? WHERE lang_id=?"),
                    {item->LangName.isNull() ? QStringLiteral("") : item->LangName, int(item->LangFont), item->Key});
    raise(item->Key, ChangeAction::Changed);
}

void LanguageCatalogue::RemoveItem(const QVariant& index)
{
    const int pos = positionOf(index);
    const LangItemPtr item = m_items.at(pos - 1);
    // Raised before the row and the entry go, so a directly connected listener can still look the
    // language up. Such a listener must not change the list, as pos is already fixed.
    raise(item->Key, ChangeAction::Deleted);
    dbMain->Execute(QStringLiteral("DELETE FROM languages WHERE lang_id=?"), {item->Key});
    m_items.removeAt(pos - 1);
}

int LanguageCatalogue::GetIndex(const QString& code) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->Key == code)
            return i + 1;
    return 0;
}

int LanguageCatalogue::positionOf(const QVariant& index) const
{
    int pos = 0;
    // A string is always a code and any other type a number: the text "2" looks for a language
    // coded 2, while the integer 2 means the second entry.
    if (index.typeId() == QMetaType::QString)
        pos = GetIndex(index.toString());
    else
        pos = index.toInt();
    if (pos < 1 || pos > m_items.size())
        throw std::out_of_range("Η γλώσσα δεν είναι εγκατεστημένη.");
    return pos;
}

LangItemPtr LanguageCatalogue::List(const QVariant& index) const
{
    const int pos = index.typeId() == QMetaType::QString ? GetIndex(index.toString()) : index.toInt();
    return pos >= 1 && pos <= m_items.size() ? m_items.at(pos - 1) : LangItemPtr();
}

QStringList LanguageCatalogue::Codes() const
{
    QStringList codes;
    for (const auto& item : m_items)
        codes << item->Key;
    return codes;
}

void LanguageCatalogue::raise(const QString& key, ChangeAction action)
{
    emit Change(key, action);
}
