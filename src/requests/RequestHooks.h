#pragma once
// What the request list hands to web publishing, which registers itself at start-up; while the
// hook is empty the list publishes nothing.

#include <QString>
#include <functional>

// Filled by web publishing: it is built on requests, which can not link it.
struct RequestHooks
{
    // Publishes the records of that web table whose ids are joined with "." ("12.40.7").
    std::function<void(const QString& ids, int webTable)> publishItems;
    static RequestHooks& Get();
};
