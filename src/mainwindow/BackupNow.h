#pragma once
// The backup a user asks for, from the tools menu or the restore window, before something large: the
// schedule's own backup (BackupSchedule::TakeNow), taken at once under the progress window, and what
// it came to told when it ends.

#include <functional>

// False when it was refused (the user was told why). Otherwise it runs on and `ended` is called
// once the user was told how it went, whatever the owner did meanwhile.
bool TakeBackupNow(std::function<void()> ended = {});
