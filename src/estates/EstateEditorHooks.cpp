#include "estates/EstateEditorHooks.h"

EstateEditorHooks& EstateHooks()
{
    static EstateEditorHooks hooks;
    return hooks;
}
