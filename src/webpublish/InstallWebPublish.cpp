#include "webpublish/InstallWebPublish.h"

#include "core/User.h"
#include "estates/EstateListHooks.h"
#include "requests/RequestEditorHooks.h"
#include "requests/RequestHooks.h"
#include "webpublish/WebPostWindow.h"
#include "webpublish/WebPublishWindow.h"

#include <QApplication>

namespace {

// The right is checked here too: a command reached some other way must not post.

// Shows the publishing manager with these records marked and the last one selected (no ids only
// shows the window), ItemType Objects for estates, Requests for requests. False when the user may
// not publish (nothing is shown).
bool PublishItems(const QList<qint32>& PubIDs, WebTable ItemType)
{
    if (!CurrentUser.CanPublish)
        return false;
    WebPublishWindow::shared()->PublishItem(PubIDs, ItemType);
    return true;
}

// A publishing run for one request: published (added or updated by its advertisement's state) or,
// with withdraw, taken off the site. Modal; false when the user may not publish.
bool PostRequest(qint32 reqID, bool withdraw)
{
    if (!CurrentUser.CanPublish)
        return false;
    auto item = PublishItemPtr::create();
    item->LoadRequest(reqID);
    if (withdraw)
        item->WebAction = PostState::Remove;
    else
        item->markForPost();
    WebPostWindow run(QApplication::activeWindow());
    run.PostItem(item);
    run.exec();
    return true;
}

} // namespace

void InstallWebPublish()
{
    // The estate and request lists publish their selected rows through the same run.
    EstateListHooks::Get().publishItems = PublishItems;
    RequestHooks::Get().publishItems = PublishItems;
    // The request editor's publish and withdraw.
    RequestEditorHooks::Get().postRequest = PostRequest;
}
