#pragma once
// The files no export may ever write over: the three databases with their journals and the copies a
// swap leaves beside them, the settings and options, the backups, the photos, and every file this
// process holds open. A name that reaches one of them through a symbolic link, or a hard link that is
// another name of the same file, counts as that file.

#include <QString>

// The name a write to `path` really replaces: symbolic links followed to their end (a dangling one
// to the name it points at), the folder made canonical. What the caller checks and writes is this name.
QString FinalPath(const QString& path);

// The office file a write to `path` would replace or put a file into, as a path to name to the user;
// "" when the path reaches none of them.
QString OfficeFileAt(const QString& path);
