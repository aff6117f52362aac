/*
 * Keeps the publish items in two containers that must hold the same things, an ordered list and a
 * hash by key, and carries the site's replies into them. A reply goes through AnswerTo, which
 * picks the result that belongs to a post, then Confirmation, which gathers what to store and a
 * function that shows it. That function reads the record back from the database, so it has to run
 * after the store. Signals from DBEvents reload single items in place, and the two loaders fill
 * the list from rows that have a date of last post.
 */
#include "webpublish/PublishList.h"

#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/RunningJob.h"

#include <QCoreApplication>
#include <QDate>
#include <QPointer>
#include <QCursor>
#include <QGuiApplication>
#include <QtDebug>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Any exception while the value is read becomes 0, so the caller needs no handler of its own.
qint64 numberOf(const QString& reply, const QString& tag)
{
    try {
        return GetXMLValue(reply, tag, ValueKind::Whole).toLongLong();
    } catch (...) {
        return 0;
    }
}

// A long load keeps the window alive without paying a round of the event loop for every row.
constexpr int kRowsPerYield = 200;

} // namespace

// Identity is checked before success: place, then table and id, then action. With two results the
// split yields three pieces, the last is dropped, and place 2 reads index 1.
PostAnswer AnswerTo(const QString& reply, WebTable table, qint32 id, const PostPlace& where)
{
    QStringList results = SplitXMLElements(reply, u"result"_s);
    // The text after the last closing tag is no result.
    if (!results.isEmpty())
        results.removeLast();
    // Tested after the trailing piece is gone, so place 3 of two results ends here and at() is
    // never called out of range.
    if (where.place < 1 || where.place > results.size())
        return PostAnswer::None;
    const QString& result = results.at(where.place - 1);
    if (IsPublishTable(GetXMLValue(result, u"table"_s, ValueKind::Text).toString()) != table
        || GetXMLValue(result, u"id"_s, ValueKind::Whole).toString().trimmed().toInt() != id)
        return PostAnswer::None;
    // A site that names the action it answers: a delete's answer is no add's.
    const QString action = GetXMLValue(result, u"action"_s, ValueKind::Text).toString().trimmed();
    // The comparison is skipped when either side is silent: a result without an action, or a
    // caller that passed None.
    if (!action.isEmpty() && where.action != PostState::None && action != PostActionName(where.action))
        return PostAnswer::None;
    // Only a result known to be this post's is searched for an error, so another item's failure
    // never counts as Refused.
    return IsPublishError(result) ? PostAnswer::Refused : PostAnswer::Taken;
}

// ListType is tested when a signal arrives, not when connecting, because the loaders set it after
// construction.
PublishList::PublishList(QObject* parent) : QObject(parent)
{
    connect(&DBEvents, &DbEvents::EstateChanged, this, [this](qint32 ID, ChangeAction) {
        if (ListType == WebTable::Objects)
            recordChanged(ID, true);
    });
    connect(&DBEvents, &DbEvents::RequestChanged, this, [this](qint32 ID, ChangeAction) {
        if (ListType == WebTable::Requests)
            recordChanged(ID, false);
    });
}

// Reloads the existing object, so every holder of the pointer sees the new values. The signal is
// sent inside the try: a load that throws announces nothing.
void PublishList::recordChanged(qint32 ID, bool estate)
{
    const PublishItemPtr item = m_byKey.value(u"ID"_s + QString::number(ID));
    if (!item)
        return;
    try {
        if (estate)
            item->LoadEstate(ID);
        else
            item->LoadRequest(ID);
        emit Changed(ID, ChangeAction::Changed);
    } catch (...) {
        // A record that can not be read now keeps what was shown.
    }
}

// Null items and repeated keys are ignored without a word; the first item with a key stays.
void PublishList::Add(const PublishItemPtr& item)
{
    if (!item || m_byKey.contains(item->Key()))
        return;
    m_items.append(item);
    m_byKey.insert(item->Key(), item);
}

// A string is taken as a key and anything else as a 1-based position, so the text "2" is looked up
// as a key while the number 2 removes index 1. The local pointer keeps the item alive until its
// key has been read for the hash.
void PublishList::Remove(const QVariant& index)
{
    const PublishItemPtr item = index.typeId() == QMetaType::QString ? m_byKey.value(index.toString())
                                                                     : (index.toInt() >= 1 && index.toInt() <= m_items.size()
                                                                            ? m_items.at(index.toInt() - 1)
                                                                            : PublishItemPtr());
    if (!item)
        throw std::out_of_range("Δεν υπάρχει τέτοιο στοιχείο δημοσίευσης.");
    m_items.removeOne(item);
    m_byKey.remove(item->Key());
}

void PublishList::Clear()
{
    m_items.clear();
    m_byKey.clear();
}

int PublishList::ItemsToPost() const
{
    int count = 0;
    for (const PublishItemPtr& item : m_items)
        if (IsPostPending(item->WebAction))
            ++count;
    return count;
}

// Returns 0 for an id not in the list, which is free to mean that because positions start at 1.
int PublishList::GetListIndex(qint32 ID) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->ID == ID)
            return int(i) + 1;
    return 0;
}

PublishItemPtr PublishList::List(const QVariant& index) const
{
    PublishItemPtr item;
    if (index.typeId() == QMetaType::QString)
        item = m_byKey.value(index.toString());
    else if (index.toInt() >= 1 && index.toInt() <= m_items.size())
        item = m_items.at(index.toInt() - 1);
    return item ? item : PublishItemPtr::create();
}

// The hash is left alone, so the caller must pass exactly the items already held, or lookups by
// key and by position would disagree.
void PublishList::Reorder(const QList<PublishItemPtr>& items)
{
    m_items = items;
}

// A refused reply returns before anything is stored. No PostPlace is given, so the first result
// must be the answer and may name any action.
bool PublishList::UpdatePostActions(const QString& xmlStr)
{
    QList<Confirmed> confirmed;
    std::function<void()> show;
    // The post is the one the reply names.
    Confirmed post;
    post.table = IsPublishTable(GetXMLValue(xmlStr, u"table"_s, ValueKind::Text).toString());
    post.id = qint32(numberOf(xmlStr, u"id"_s));
    if (!Confirmation(xmlStr, post, confirmed, show))
        return false;
    // Stored as the reply comes: the thing holds what was posted.
    for (Confirmed& c : confirmed) {
        c.state = WebPublishStore::PostedState(c.table, c.id);
        c.epoch = WebPublishStore::WebEpoch();
    }
    // Has to come before show(), which reloads the record and would otherwise read the state from
    // before the post.
    WebPublishStore::StoreConfirmed(confirmed);
    if (show)
        show();
    return true;
}

// Both outputs are emptied first, so a caller that reuses its variables never acts on an earlier
// post.
bool PublishList::Confirmation(const QString& xmlStr, const Confirmed& post, QList<Confirmed>& confirmed,
                               std::function<void()>& show, const PostPlace& where)
{
    confirmed.clear();
    show = nullptr;
    if (AnswerTo(xmlStr, post.table, post.id, where) != PostAnswer::Taken)
        return false;
    if (GetListIndex(post.id) == 0)
        return true;
    // The day and stamp of the reply, not of the later write.
    Confirmed c = post;
    c.day = Today();
    c.stamp = GetTimeStamp();
    // A reply of another table stores nothing; the item is still told.
    if (c.table == WebTable::Objects || c.table == WebTable::Promotions || c.table == WebTable::Requests)
        confirmed << c;
    show = Shown(c);
    return true;
}

// The item is bound now by shared pointer, so a later sort or removal can not redirect the update
// to another row.
std::function<void()> PublishList::Shown(const Confirmed& confirmed)
{
    const int position = GetListIndex(confirmed.id);
    if (position == 0)
        return {};
    const PublishItemPtr item = m_items.at(position - 1);
    const QPointer<PublishList> self(this);
    return [=] {
        // Read back: a thing changed since its post was not marked published.
        const PostState action = item->WebAction;
        // The item's own type chooses the loader, since the confirmed table may be Promotions,
        // which is no item type.
        try {
            if (item->ItemType == WebTable::Requests)
                item->LoadRequest(confirmed.id);
            else
                item->LoadEstate(confirmed.id);
        } catch (...) {
            // A record that can not be read now keeps what was shown.
        }
        // An add the site holds an older state of goes as an update.
        item->WebAction = action == PostState::Add && item->AdvPostAction == PostState::Update ? PostState::Update : action;
        if (item->AdvPostAction == PostState::Published
            && (confirmed.table == WebTable::Objects || confirmed.table == WebTable::Requests)) {
            item->OnListStart = false;
            item->OnListEnd = false;
        }
        // The list may have been deleted before the function runs; the item is still updated then,
        // but nothing is emitted.
        if (self)
            emit self->Changed(confirmed.id, ChangeAction::Changed);
    };
}

// ListType is set before the first row because record signals can arrive while events are
// processed. Rows are added to what the list already holds, and keys present already are skipped.
void PublishList::LoadPublishedEstates()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ListType = WebTable::Objects;
    const RunningJob job;
    try {
        auto gone = dbMain->OpenRecordset(u"SELECT a.est_id FROM est_advertise a LEFT JOIN estates e ON e.est_id = a.est_id "
                                          "WHERE a.adv_lastpost IS NOT NULL AND e.est_id IS NULL"_s);
        for (; !gone->isEOF(); gone->MoveNext())
            qWarning() << "Published advertisement of a missing estate skipped:" << gone->Fields(0).toLongLong();
        auto rs = dbMain->OpenRecordset(PublishItem::EstateSelect() + u"WHERE est_advertise.adv_lastpost IS NOT NULL"_s);
        for (int n = 1; !rs->isEOF(); rs->MoveNext(), ++n) {
            auto item = PublishItemPtr::create();
            item->FillFromEstateRow(*rs);
            Add(item);
            // Runs after rows 200, 400 and so on; slots called from here can see a half-filled
            // list.
            if (n % kRowsPerYield == 0)
                QCoreApplication::processEvents();
        }
    } catch (...) {
        // The override cursor is a stack, so leaving without this would keep the wait cursor on
        // the whole application.
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    QGuiApplication::restoreOverrideCursor();
}

void PublishList::LoadPublishedRequests()
{
    ListType = WebTable::Requests;
    const RunningJob job;
    auto rs = dbMain->OpenRecordset(PublishItem::RequestSelect() + u"WHERE req_advertise.adv_lastpost IS NOT NULL"_s);
    for (int n = 1; !rs->isEOF(); rs->MoveNext(), ++n) {
        auto item = PublishItemPtr::create();
        item->FillFromRequestRow(*rs);
        Add(item);
        if (n % kRowsPerYield == 0)
            QCoreApplication::processEvents();
    }
}
