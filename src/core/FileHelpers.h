#pragma once
// File and folder helpers. Paths use "/"; the name helpers accept "\" as well.

#include <QString>

// Makes sure the program folder holds the work folder "Temp". Never reports.
void EnsureTempFolder();
// True when the path, read as a search pattern ("*" and "?" in its last part), finds a file that is
// neither a folder, nor hidden (a dot file), nor a device, pipe or socket. A path ending in "/"
// asks whether that folder holds such a file.
bool FileExists(const QString& path);
// The file name without folders and without the part from its last dot on.
QString FileBaseName(const QString& path);
// A dot and the part of the whole text after its last dot; "" for "".
QString FileExtension(const QString& path);
// The part after the last separator; the whole text when there is none.
QString LastPathPart(const QString& path);
// The path of the file `name` directly inside `folder` (which ends in "/"); empty when `name` is no
// bare file name: empty, "." or "..", or holding "/", "\" or "..", so that it could lead elsewhere.
// Names that come from another station or a database go through here before any file is touched.
QString FileInFolder(const QString& folder, const QString& name);
