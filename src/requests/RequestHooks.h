#pragma once
// What the request list hands to web publishing, which registers itself at start-up; while the
// hook is empty the list publishes nothing.

#include "core/ChangeKinds.h"

#include <QList>
#include <functional>

// Filled by web publishing: it is built on requests, which can not link it.
struct RequestHooks
{
    // Publishes the records of that web table with these ids.
    std::function<void(const QList<qint32>& ids, WebTable webTable)> publishItems;
    static RequestHooks& Get();
};
