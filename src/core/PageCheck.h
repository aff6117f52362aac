#pragma once
// Damage inside a table is met by no open: the header and the schema read well, and the first to
// notice is a list that stops half-way, or a backup hours later. So the start reads every page of
// the office's files once, in the background, and offers the restore as soon as one is damaged.

#include "platform/engines/DamagedPages.h"

#include <functional>

// Once the window shows: the office's two files read on a thread with connections of its own. A
// damaged one is told as the start tells it, with the restore offered. A server's office is left
// to its server. `done` runs on the main thread when the check has ended (tests wait for it).
void CheckOfficePages(const std::function<void()>& done = {});
