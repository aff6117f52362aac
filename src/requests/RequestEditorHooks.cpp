/*
 * Hands every caller the same RequestEditorHooks object.
 */
#include "requests/RequestEditorHooks.h"

// Built on the first call, so registration at start-up needs no set-up before it.
RequestEditorHooks& RequestEditorHooks::Get()
{
    static RequestEditorHooks hooks;
    return hooks;
}
