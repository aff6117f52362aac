#pragma once
// The windows of later subsystems that the estate list opens on its selected estates. Each subsystem
// registers its own at start-up; while a hook is empty (a test that links estates alone) its command
// does nothing.

#include "core/ChangeKinds.h"

#include <QList>
#include <functional>

// Filled by the diary, requests and web publishing: all are built on estates, which can not link them.
struct EstateListHooks
{
    // The viewing history of one estate; the window itself refuses another user's estate without the right.
    std::function<void(qint32 estId)> viewHistory;
    // A new window of the requests that suit one estate.
    std::function<void(qint32 estId)> findRequests;
    // The publishing manager with these ids marked on the tab of that web table.
    std::function<void(const QList<qint32>& ids, WebTable webTable)> publishItems;
    static EstateListHooks& Get();
};
