/*
 * Hands every caller the same RequestHooks object, built on first use.
 */
#include "requests/RequestHooks.h"

RequestHooks& RequestHooks::Get()
{
    static RequestHooks hooks;
    return hooks;
}
