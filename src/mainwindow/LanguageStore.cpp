#include "mainwindow/LanguageStore.h"

#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "core/LangTaggedText.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "types/TypeCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// Removes the element of one language, with the content it has, from a stored text: every copy of
// the first such element goes, and a text left empty becomes Null. One statement for the whole
// table: an office has an advertisement text for each of its estates.
void purgeColumn(const QString& table, const QString& column, const QString& code)
{
    const QString open = u"<%1>"_s.arg(code);
    const QString close = u"</%1>"_s.arg(code);
    // Replaced by code points, as on the files: an office server replaces nothing under the Greek
    // collation of the program's texts.
    dbMain->Execute(u"UPDATE %1 SET %2 = NULLIF(replace(%2 COLLATE BINARY, substr(%2, instr(%2, ?1), "
                    "instr(%2, ?2) + length(?2) - instr(%2, ?1)), ''), '') "
                    "WHERE instr(%2, ?1) > 0 AND instr(%2, ?2) >= instr(%2, ?1) + length(?1)"_s.arg(table, column),
                    {open, close});
}

// The caption with every copy of the language's first element taken out, as purgeColumn does it in
// the table: the cached field captions must read what the rows hold.
QString purgedText(QString text, const QString& code)
{
    const QString open = u"<%1>"_s.arg(code);
    const QString close = u"</%1>"_s.arg(code);
    const qsizetype from = text.indexOf(open);
    const qsizetype to = text.indexOf(close);
    if (from >= 0 && to >= from + open.size())
        text.replace(text.mid(from, to + close.size() - from), QString());
    return text;
}

struct RenamedItem
{
    qint32 id;
    QString name;
};

// Writes the new names of one catalogue's items as a save through the catalogue would (stamped, a
// published item marked to be published again, a change notice each), in a few statements for the
// whole table: a statement per item held the window for minutes on an office with thousands of
// places.
void writeNames(const QString& table, const QString& prefix, ObjectKind kind, const QList<RenamedItem>& items,
                qint64 stamp, bool writesMode)
{
    if (items.isEmpty())
        return;
    QJsonArray rows;
    for (const RenamedItem& item : items)
        rows.append(QJsonArray{item.id, item.name});
    const QString json = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    dbMain->Execute(u"UPDATE %1 SET %2_name=json_extract(j.value, '$[1]'), "
                    "%2_postaction=CASE %2_postaction WHEN ?3 THEN ?4 ELSE %2_postaction END, last_update=?1%3 "
                    "FROM json_each(?2) AS j WHERE %2_id=CAST(json_extract(j.value, '$[0]') AS INTEGER)"_s
                        .arg(table, prefix, writesMode ? u", update_mode=0"_s : QString()),
                    {stamp, json, StoredPost(PostState::Published), StoredPost(PostState::Update)});
    dbMain->Execute(u"INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) "
                    "SELECT ?, CAST(json_extract(value, '$[0]') AS INTEGER), ?, ?, ? FROM json_each(?)"_s,
                    {int(kind), int(ChangeAction::Changed), settings().LocalIP, RunToken(), json});
    // Only a LAN client keeps a journal, and it can not uninstall languages: no statement here.
    for (const RenamedItem& item : items)
        LogLanChange(item.id, kind, ChangeAction::Changed);
}

// Applies a committed rename to a cached item, as the catalogue's save does.
template <typename Item>
void renameCached(const Item& item, const QString& name, qint64 stamp)
{
    item->NameTags = name;
    item->PostAction = PostStateAfterChange(item->PostAction);
    item->LastUpdate = stamp;
}

} // namespace

void LanguageStore::Uninstall(const QString& code)
{
    const qint64 stamp = GetTimeStamp();
    QList<LocItemPtr> locations;
    QList<RenamedItem> locationNames;
    for (int pos = 1; pos <= LocList().ListCount(-1); ++pos) {
        const LocItemPtr item = LocList().List(pos);
        locations << item;
        locationNames << RenamedItem{item->ID, SetLangTaggedText(item->NameTags, code, QString())};
    }
    QList<ScopeItemPtr> scopes;
    QList<RenamedItem> scopeNames;
    for (int pos = 1; pos <= ScopeList().ListCount(); ++pos) {
        const ScopeItemPtr item = ScopeList().List(pos);
        scopes << item;
        scopeNames << RenamedItem{item->ID, SetLangTaggedText(item->NameTags, code, QString())};
    }
    QList<TypeItemPtr> types;
    QList<RenamedItem> typeNames;
    for (int pos = 1; pos <= TypeList().ListCount(); ++pos) {
        const TypeItemPtr item = TypeList().List(pos);
        types << item;
        typeNames << RenamedItem{item->ID, SetLangTaggedText(item->NameTags, code, QString())};
    }

    // The caches change only with the commit: a refused one leaves them as the tables stay.
    Transaction t(*dbMain);
    writeNames(u"locations"_s, u"loc"_s, ObjectKind::Location, locationNames, stamp, true);
    writeNames(u"scopes"_s, u"scope"_s, ObjectKind::Scope, scopeNames, stamp, false);
    writeNames(u"types"_s, u"type"_s, ObjectKind::Type, typeNames, stamp, true);
    purgeColumn(u"type_fields"_s, u"field_caption"_s, code);
    purgeColumn(u"est_advertise"_s, u"adv_text"_s, code);
    dbMain->AfterCommit([=] {
        for (int i = 0; i < locations.size(); ++i)
            renameCached(locations.at(i), locationNames.at(i).name, stamp);
        for (int i = 0; i < scopes.size(); ++i)
            renameCached(scopes.at(i), scopeNames.at(i).name, stamp);
        for (int i = 0; i < types.size(); ++i) {
            renameCached(types.at(i), typeNames.at(i).name, stamp);
            for (int f = 1; f <= types.at(i)->FieldCount(); ++f) {
                const TypeFieldPtr field = types.at(i)->Fields(f);
                field->CaptionTags = purgedText(field->CaptionTags, code);
            }
        }
        for (const LocItemPtr& item : locations)
            emit LocList().Changed(item->ID, ChangeAction::Changed);
        for (const ScopeItemPtr& item : scopes)
            emit ScopeList().Changed(item->ID, ChangeAction::Changed);
        for (const TypeItemPtr& item : types)
            emit TypeList().Changed(item->ID, ChangeAction::Changed);
    });
    LangList().RemoveItem(code);
    t.Commit();
}

