#pragma once
// The web reset: every location, disposition, type, type field, advertisement and picture counts
// as never published, promotions and the removal queue are dropped. All or nothing; raises the
// database error. The shared catalogues are read again, so that the next run sends them whole.

void ResetWebPostStates();
