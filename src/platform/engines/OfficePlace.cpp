/*
 * Stops writes to an office's databases once their folder carries the note of a move, and tells
 * whether a place holds given files.
 */
#include "platform/engines/OfficePlace.h"
#include "platform/files/OwnFiles.h"

#include <QFileInfo>
#include <sqlite3.h>

OfficeMovedAway::OfficeMovedAway(const QString& movedTo)
    : DatabaseError(SQLITE_READONLY, QStringLiteral("the office moved away to ") + movedTo), m_movedTo(movedTo)
{
}

void RequireOfficeStillIn(const QString& databasePath)
{
    const QFileInfo file(databasePath);
    // Databases under other names are let through without reading a note.
    if (file.fileName() != OwnFileName(OwnName::MainDatabase) && file.fileName() != OwnFileName(OwnName::UserDatabase))
        return;
    // An empty note counts as none here, so one cut while being written refuses no write.
    if (const QString movedTo = OfficePlace::Of(file.absolutePath())->ReadNote(OfficePlace::Note::MovedTo).value_or(QString());
        !movedTo.isEmpty())
        throw OfficeMovedAway(movedTo);
}

bool OfficePlace::HoldsAnyOf(const QStringList& fileNames) const
{
    if (ReachedByConnecting())
        return true;
    for (const QString& name : fileNames)
        if (QFileInfo::exists(DatabasePath(name)))
            return true;
    return false;
}
