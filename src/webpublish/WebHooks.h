#pragma once
// The publishing commands of the windows below web publishing: the estate and request lists hand
// the ids of their selected rows to the publishing manager, and the request editor publishes or
// withdraws its one request in a run of its own. Web publishing registers them at start-up.

#include <QString>
#include <functional>

struct WebHooks
{
    // Shows the publishing manager with these records marked and the last one selected: ids joined
    // by "." ("" only shows the window), ItemType 9 estates, 11 requests. False when the user may
    // not publish (nothing is shown).
    std::function<bool(const QString& PubIDs, qint32 ItemType)> PublishItem;
    // A publishing run for one request: published (added or updated by its advertisement's state)
    // or, with withdraw, taken off the site. Modal; false when the user may not publish.
    std::function<bool(qint32 reqID, bool withdraw)> PostRequest;
    static WebHooks& Get();
};
