#include "estates/FinderLinks.h"

FinderLinks& Finders()
{
    static FinderLinks links;
    return links;
}
