#pragma once
// The windows that list the records suiting another one: the requests that suit an estate and the
// estates that suit a request. The estate and request list windows open them through these links
// (their "execute" command); the requests subsystem fills them at start-up. An empty link means
// the finder is not there: the command is disabled and says why.

#include <QtGlobal>
#include <functional>

struct FinderLinks
{
    // A new window on every call, so that several records can be examined side by side.
    std::function<void(qint32 estID)> FindRequests;
    std::function<void(qint32 reqID)> FindEstates;
};

FinderLinks& Finders();
