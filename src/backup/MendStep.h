#pragma once
// Each step of a re-check's or a mend's writing; a test that ends the process at a step, as a crash
// would, names what runs there (SetMendStepHook, as the exchange's tests set its read-ahead). Nothing
// outside a test sets it. A header of its own: the backup's store writes such steps too, and what
// mends a backup reads that store.

namespace backup {

void mendStep();
void SetMendStepHook(void (*hook)());

} // namespace backup
