/*
 * Hands every caller the same RequestLinks object, built on first use.
 */
#include "requests/RequestLinks.h"

RequestLinks& RequestHooks()
{
    static RequestLinks links;
    return links;
}
