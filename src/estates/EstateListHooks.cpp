/*
 * Holds the one set of hooks, built empty on the first call and shared by its callers.
 */
#include "estates/EstateListHooks.h"

EstateListHooks& EstateListHooks::Get()
{
    static EstateListHooks hooks;
    return hooks;
}
