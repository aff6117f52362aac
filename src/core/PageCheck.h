#pragma once
// Damage inside a table is met by no open: the header and the schema read well, and the first to
// notice is a list that stops half-way, or a backup hours later. So the start reads every page of
// the office's files once, in the background, and offers the restore as soon as one is damaged.

#include <QString>
#include <functional>

// What a read of every page of a database file found: empty when the file is whole, else the
// engine's first finding. The first read takes no lock, so no station waits for it; only a finding
// is read again under the engine's shared lock before it counts, so a page another station was
// writing at that moment is never taken for damage. `stop` ends the read early (found nothing).
QString DamagedPages(const QString& path, const std::function<bool()>& stop = {});

// Once the window shows: the office's two files read on a thread with connections of its own. A
// damaged one is told as the start tells it, with the restore offered. A server's office is left
// to its server. `done` runs on the main thread when the check has ended (tests wait for it).
void CheckOfficePages(const std::function<void()>& done = {});
