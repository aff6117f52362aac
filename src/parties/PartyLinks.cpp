/*
 * Returns one shared hook table, created when first asked for.
 */
#include "parties/PartyLinks.h"


PartyHooks& Hooks()
{
    static PartyHooks hooks;
    return hooks;
}
