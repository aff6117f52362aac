#pragma once
// What the request list window hands to parts built apart from it: the window of the estates that
// suit a request and web publishing. Each registers itself at start-up; while one is missing its
// command stays disabled and says why.

#include <QString>
#include <functional>

struct RequestHooks
{
    // Opens a new window of the estates that suit the request.
    std::function<void(qint32 reqID)> findEstates;
    // Publishes the records of that web table whose ids are joined with "." ("12.40.7").
    std::function<void(const QString& ids, int webTable)> publishItems;
    static RequestHooks& Get();
};
