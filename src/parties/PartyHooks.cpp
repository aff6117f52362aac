/*
 * Holds the single hook table, built on the first call.
 */
#include "parties/PartyHooks.h"

PartyHooks& PartyHooks::Get()
{
    static PartyHooks hooks;
    return hooks;
}
