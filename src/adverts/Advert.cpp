#include "adverts/Advert.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/LanJournal.h"
#include "core/ReceivedRecords.h"
#include "core/LangTaggedText.h"
#include "core/SystemHelpers.h"
#include "core/TextHelpers.h"
#include "platform/basics/Dates.h"
#include "platform/engines/DeferredWrite.h"

#include <QDate>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The day a partner sent as "dd/mm/yyyy" or "dd/mm/yy", stored as ISO; Null when it cannot be read.
QVariant lastPostValue(const QString& text)
{
    const QDate day = ParseUserDate(text.trimmed());
    return day.isValid() ? QVariant(day.toString(Qt::ISODate)) : QVariant();
}

} // namespace

// adv_lastpost holds an ISO day; a value that reads as no date is shown as it stands, so that an
// advertisement published by an older build never reads as unpublished.
QString LastPostText(const QVariant& stored)
{
    if (IsNull(stored))
        return {};
    const QString text = stored.toString();
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? day.toString(u"dd/MM/yyyy"_s) : text;
}

Advert::Advert(QObject* parent) : QObject(parent)
{
    m_snapshot = Snapshot();
}

// Field by field: text moved from the title to the text (or back) is still a change.
QStringList Advert::Snapshot() const
{
    return {AdvTitle, AdvText, Template, QString::number(StoredPost(PostAction))};
}

bool Advert::IsDirty() const
{
    return Snapshot() != m_snapshot;
}

QString Advert::selectSql() const
{
    return isEstate() ? u"SELECT * FROM est_advertise WHERE est_id=?"_s : u"SELECT * FROM req_advertise WHERE req_id=?"_s;
}

void Advert::Load(qint32 itmID, qint32 itmType)
{
    if (itmID > 0)
        ID = itmID;
    if (itmType != 0)
        ClassType = itmType;
    if (ID != 0) {
        // A received estate's may be read ahead with the others of its receive.
        auto rs = ReceivedRows(*dbMain, selectSql(), ID);
        if (!rs->isEOF()) {
            if (isEstate())
                AdvTitle = NullToEmpty(rs->Fields(u"adv_title"_s)).toString();
            AdvText = NullToEmpty(rs->Fields(u"adv_text"_s)).toString();
            if (isEstate())
                Template = NullToEmpty(rs->Fields(u"adv_template"_s)).toString();
            PostAction = PostStateOf(NullToZero(rs->Fields(u"adv_postaction"_s)));
            LastPost = LastPostText(rs->Fields(u"adv_lastpost"_s));
        }
    } else {
        auto rs = dbUser->OpenRecordset(u"SELECT * FROM templates WHERE tmpl_default<>0 LIMIT 1"_s);
        if (!rs->isEOF()) {
            tplName = NullToEmpty(rs->Fields(u"tmpl_title"_s)).toString();
            Template = NullToEmpty(rs->Fields(u"tmpl_text"_s)).toString();
            tplDefault = true;
        }
    }
    m_snapshot = Snapshot();
    emit Changed();
}

void Advert::Save(qint32 itmID, bool ownerAdded)
{
    if (!IsDirty())
        return;
    const qint32 oldId = ID;
    const PostState oldPost = PostAction;
    const QString oldTemplate = Template;
    const QStringList oldSnapshot = m_snapshot;
    if (itmID > 0)
        ID = itmID;
    const ObjectKind kind = isEstate() ? ObjectKind::EstateAdvert : ObjectKind::RequestAdvert;
    try {
        Transaction tr(*dbMain);
        // An owner added in this save has no advertisement yet: its row is written without a look,
        // and read by nothing before the save's transaction ends (a receive gathers these).
        std::unique_ptr<Recordset> rs;
        if (!ownerAdded)
            rs = ReceivedRows(*dbMain, selectSql(), ID, RecordsetType::Dynaset);
        ChangeAction action;
        if (!rs || rs->isEOF()) {
            if (rs)
                rs->AddNew();
            action = ChangeAction::Added;
            if (!SyncMode)
                PostAction = PostState::Add;
        } else {
            rs->Edit();
            action = ChangeAction::Changed;
            if (!SyncMode)
                PostAction = PostStateAfterChange(PostAction);
        }
        // The owner's id goes into the first column, whatever its name.
        QStringList columns{rs ? rs->FieldNames().at(0) : (isEstate() ? u"est_id"_s : u"req_id"_s)};
        QVariantList values{ID};
        const auto field = [&](const QString& column, const QVariant& value) {
            columns << column;
            values << value;
        };
        if (isEstate())
            field(u"adv_title"_s, EmptyToNull(AdvTitle));
        field(u"adv_text"_s, EmptyToNull(AdvText));
        if (isEstate()) {
            Template = TrimLines(Template);
            field(u"adv_template"_s, EmptyToNull(Template));
        }
        field(u"adv_postaction"_s, StoredPost(PostAction));
        field(u"last_update"_s, GetTimeStamp());
        if (SyncMode)
            field(u"adv_lastpost"_s, lastPostValue(LastPost));
        if (rs) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                rs->SetField(columns.at(i), values.at(i));
            rs->Update();
        } else {
            GatheredInsert(*dbMain, isEstate() ? u"est_advertise"_s : u"req_advertise"_s, columns, values);
        }
        LogLanChange(ID, kind, action);
        NotifyChange(kind, ID, action);
        QPointer<Advert> self(this);
        dbMain->AfterCommit([self] {
            if (self)
                emit self->Changed();
        });
        // An owner's transaction that rolls back later takes this save back with it.
        dbMain->OnRollback([self, oldId, oldPost, oldTemplate, oldSnapshot] {
            if (!self)
                return;
            self->ID = oldId;
            self->PostAction = oldPost;
            self->Template = oldTemplate;
            self->m_snapshot = oldSnapshot;
        });
        m_snapshot = Snapshot();
        tr.Commit();
    } catch (...) {
        m_snapshot = oldSnapshot;
        ID = oldId;
        PostAction = oldPost;
        Template = oldTemplate;
        throw;
    }
}

QString Advert::Text(const QString& LangKey) const
{
    return GetLangTaggedText(AdvText, LangKey);
}

QString Advert::Title(const QString& LangKey) const
{
    return GetLangTaggedText(AdvTitle, LangKey);
}

void Advert::setTagged(QString& tagged, const QString& LangKey, const QString& text)
{
    const QString trimmed = TrimLines(text);
    if (trimmed == GetLangTaggedText(tagged, LangKey))
        return;
    tagged = SetLangTaggedText(tagged, LangKey, trimmed);
    emit Changed();
}

void Advert::SetText(const QString& LangKey, const QString& text)
{
    setTagged(AdvText, LangKey, text);
}

void Advert::SetTitle(const QString& LangKey, const QString& title)
{
    setTagged(AdvTitle, LangKey, title);
}

QString Advert::EstateText(qint32 estID, const QString& LangKey)
{
    auto rs = dbMain->OpenRecordset(u"SELECT adv_text FROM est_advertise WHERE est_id=?"_s, {estID});
    return rs->isEOF() ? QString() : GetXMLValue(rs->Fields(0), LangKey, ValueKind::Text).toString();
}
