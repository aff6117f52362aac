#pragma once
// The folder a station writes an office's photos into, as it is: a share not mounted leaves an
// empty mount point on this computer's own disk, and a photo folder made under it would take the
// photos that the office never sees.

#include <QString>

// Why `folder` (ending in "/") can not take a photo now, in the user's words naming it; empty when
// it can. A missing folder is made only where it is the office's or this station's own: under the
// folder that holds the office's main file, or in this station's data folder. A folder a station
// names on a share is never made.
QString ReadyPhotosFolder(const QString& folder);

// What a copy of a photo on its way into a photo folder is named while it crosses: the photo's
// name followed by this.
QString PhotoCopySuffix();
