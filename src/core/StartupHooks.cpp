#include "core/StartupHooks.h"

StartupHooks& StartupHooks::Get()
{
    static StartupHooks hooks;
    return hooks;
}
