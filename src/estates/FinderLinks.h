#pragma once
// The window of the requests that suit an estate, which the estate list window opens through its
// "execute" command. The requests subsystem, above the estates, fills the link at start-up; while it
// is empty the command is disabled and says why.

#include <QtGlobal>
#include <functional>

struct FinderLinks
{
    // A new window on every call, so that several estates can be examined side by side.
    std::function<void(qint32 estID)> FindRequests;
};

FinderLinks& Finders();
