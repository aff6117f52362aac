#include "webpublish/InstallWebPublish.h"

#include "core/User.h"
#include "estates/EstateListHooks.h"
#include "requests/RequestEditorHooks.h"
#include "requests/RequestHooks.h"
#include "webpublish/WebHooks.h"
#include "webpublish/WebPostWindow.h"
#include "webpublish/WebPublishWindow.h"

#include <QApplication>

void InstallWebPublish()
{
    // The right is checked here too: a command reached some other way must not post.
    WebHooks::Get().PublishItem = [](const QString& PubIDs, qint32 ItemType) {
        if (!CurrentUser.CanPublish)
            return false;
        WebPublishWindow::Shared()->PublishItem(PubIDs, ItemType);
        return true;
    };
    // The estate and request lists publish their selected rows through the same run.
    EstateListHooks::Get().publishItems = [](const QString& ids, int webTable) { WebHooks::Get().PublishItem(ids, webTable); };
    RequestHooks::Get().publishItems = [](const QString& ids, int webTable) { WebHooks::Get().PublishItem(ids, webTable); };
    // The request editor's publish and withdraw.
    RequestEditorHooks::Get().PostRequest = [](qint32 reqID, bool withdraw) { return WebHooks::Get().PostRequest(reqID, withdraw); };
    WebHooks::Get().PostRequest = [](qint32 reqID, bool withdraw) {
        if (!CurrentUser.CanPublish)
            return false;
        auto item = PublishItemPtr::create();
        item->LoadRequest(reqID);
        item->WebAction = withdraw ? 3 : (item->AdvPostAction == 1 ? 1 : 2);
        WebPostWindow run(QApplication::activeWindow());
        run.PostItem(item);
        run.exec();
        return true;
    };
}
