/*
 * Calls a settable function pointer at each step, or nothing while it is null.
 */
#include "backup/MendStep.h"

namespace backup {

namespace {
void (*mendStepHook)() = nullptr;
} // namespace

void mendStep()
{
    if (mendStepHook)
        mendStepHook();
}

void SetMendStepHook(void (*hook)())
{
    mendStepHook = hook;
}

} // namespace backup
