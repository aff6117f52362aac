/*
 * Holds the one shared hook set, empty until something fills it.
 */
#include "types/TypeHooks.h"

TypeHooks& TypeHooks::Get()
{
    static TypeHooks hooks;
    return hooks;
}
