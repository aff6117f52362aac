#pragma once
// The folder a station writes an office's photos into, as it is: a share not mounted leaves an
// empty mount point on this computer's own disk, and a photo folder made under it would take the
// photos that the office never sees.

#include <QString>
#include <QStringList>

class Database;

// Why `folder` (ending in "/") can not take a photo now, in the user's words naming it; empty when
// it can. A missing folder is made only where it is the office's or this station's own: under the
// folder that holds the office's main file, or in this station's data folder. A folder a station
// names on a share is never made.
QString ReadyPhotosFolder(const QString& folder);

// What a copy of a photo on its way into a photo folder is named while it crosses: the photo's
// name followed by this.
QString PhotoCopySuffix();

// The office's mark in its photos folder: a small file holding the office's identity, written where
// the folder is made, moved or restored. Only a folder that carries it is the office's share; an
// empty mount point, or a folder another office uses, never does.
QString PhotosMarkName();
// Puts `identity` in `folder`'s mark, the whole file replaced at once; false (errno set) when it
// could not be written. Nothing for an empty identity.
bool WritePhotosMark(const QString& folder, const QString& identity);

// Why `folder` (a folder that is there) is not proven the photos folder of the office whose identity
// is `identity` and whose records name `namedPhotos`, in the user's words naming it; empty when it
// is. A folder with the office's mark is; one with another's, or one whose mark can not be read,
// is not. A folder of an office made before the mark is, unless it holds none of the photos the
// records name while they name some, or it is empty on the same device as the folder it lies in
// while the options name it as the share (a mount point with nothing mounted). `namedShare` is that
// the options name it so.
QString PhotosFolderRefusal(const QString& folder, const QString& identity, const QStringList& namedPhotos, bool namedShare);
// Whether the options name `folder` as the share the stations keep a server office's photos in.
bool NamedAsShare(const QString& folder);
// The same for the office `main` is the main database of, as the settings name its share; a folder
// proven without a mark takes the office's mark when `markIt`, so that from then on the mark alone
// proves it.
QString OfficePhotosRefusal(const QString& folder, Database& main, bool markIt);
