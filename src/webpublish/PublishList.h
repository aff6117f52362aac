#pragma once
// The publish items of one kind (9 estate advertisements, 11 request advertisements) in their
// order, found by key ("ID" and the id) or by 1-based position. It applies the site's reply to a
// single-chunk post and keeps its items current when an estate or request is saved elsewhere.

#include "core/ChangeKinds.h"
#include "webpublish/WebPublishStore.h"
#include "webpublish/PublishItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

// Where a post's answer is to be found in the site's reply, and what the answer must name: the site
// answers each chunk of a request with one result, in the chunks' order, so only the result at the
// post's place can be its own; where a result names an action, it must be the post's.
struct PostPlace
{
    int place = 1;                        // 1-based, among the chunks of its request
    PostState action = PostState::None;   // the post's action; None: whatever a result names
};

// What the site's reply says of one post, by the result at its place: taken, refused, or nothing at
// all (a result about another item, or another action, at that place, or none there: as a front end
// that answers a post with the answer to another hands it).
enum class PostAnswer { Taken, Refused, None };
PostAnswer AnswerTo(const QString& reply, WebTable table, qint32 id, const PostPlace& where = {});

class PublishList : public QObject
{
    Q_OBJECT
public:
    explicit PublishList(QObject* parent = nullptr);

    WebTable ListType{};   // Objects or Requests

    // An item whose key is present already is not added.
    void Add(const PublishItemPtr& item);
    // Raises std::out_of_range for a missing position or key.
    void Remove(const QVariant& index);
    void Clear();
    int ListCount() const { return int(m_items.size()); }
    // Items marked to add or update.
    int ItemsToPost() const;
    int GetListIndex(qint32 ID) const;
    // A position (1-based) or a key; a missing one gives a new empty item that is not in the list.
    PublishItemPtr List(const QVariant& index) const;
    // The order of the items replaced (a sort); the same items, so no event.
    void Reorder(const QList<PublishItemPtr>& items);

    // True when the reply reports no error; what it confirms is stored and shown at once.
    bool UpdatePostActions(const QString& xmlStr);
    // What the reply confirms of the post (its table and id, with the thing's state and epoch when
    // the post was built), to be stored later with others, and what is to show once it is stored
    // (both nothing when the post names no item of the list); false when the reply refuses the post
    // or says nothing of it: only a post's own answer confirms it.
    bool Confirmation(const QString& xmlStr, const Confirmed& post, QList<Confirmed>& confirmed, std::function<void()>& show,
                      const PostPlace& where = {});
    // What shows of a stored confirmation in the item it names, as the database now holds it
    // (nothing when none of the list); the item keeps its action for this run.
    std::function<void()> Shown(const Confirmed& confirmed);
    // Every advertisement that has a date of last post. An advertisement whose record is gone is
    // skipped (and logged): one stale row must not keep the manager from opening.
    void LoadPublishedEstates();
    void LoadPublishedRequests();

signals:
    void Changed(qint32 ID, ChangeAction Action);

private:
    void recordChanged(qint32 ID, bool estate);

    QList<PublishItemPtr> m_items;
    QHash<QString, PublishItemPtr> m_byKey;
};
