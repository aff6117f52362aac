#pragma once

#include <QString>
#include <functional>

// What a read of every page of a database file found: empty when the file is whole, else the
// engine's first finding. The first read takes no lock, so no station waits for it; only a finding
// is read again under the engine's shared lock before it counts, so a page another station was
// writing at that moment is never taken for damage. `stop` ends the read early (found nothing).
// A server's address finds nothing: the server tells its own damage with every read.
QString DamagedPages(const QString& path, const std::function<bool()>& stop = {});

// What the user is told of such a file, after the sentence that names it.
QString DamagedPagesText();
