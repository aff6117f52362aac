#pragma once
// A name given to an export from elsewhere that leads onto the office's own files: a link to one,
// a link to such a link, a hard link, a ".." after a link into the office, a name inside the
// office's folder, a folder or a pipe.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// `how` is "name" (`name` in the office's folder itself), "symlink", "chain", "hardlink", "dotdot"
// (`name` a link to the office's photos folder, and `target` reached by a ".." after it, which only
// the system's reading of the name, the link before the "..", leads into the office), "inside"
// (`name` inside the folder `target`), "folder" or "fifo"; `target` is the office's file it leads to,
// `elsewhere` a folder of the test's. The name as given, or an empty text when it could not be made.
inline QString MakeHostileTarget(const QString& how, const QString& name, const QString& target, const QString& elsewhere,
                                 const QString& officeFolder)
{
    const QString given = QDir(elsewhere).filePath(name);
    if (how == QLatin1String("name"))
        return QDir(officeFolder).filePath(name);
    if (how == QLatin1String("inside"))
        return QDir(target).filePath(name);
    bool made = false;
    if (how == QLatin1String("symlink"))
        made = QFile::link(target, given);
    else if (how == QLatin1String("chain"))
        made = QFile::link(target, QDir(elsewhere).filePath(QStringLiteral("first"))) && QFile::link(QStringLiteral("first"), given);
    else if (how == QLatin1String("hardlink"))
        made = ::link(QFile::encodeName(target).constData(), QFile::encodeName(given).constData()) == 0;
    else if (how == QLatin1String("dotdot")) {
        const QString photos = QDir(officeFolder).filePath(QStringLiteral("PHOTOS"));
        if (QDir().mkpath(photos) && QFile::link(photos, given))
            return given + QStringLiteral("/../") + QDir(officeFolder).relativeFilePath(target);
    } else if (how == QLatin1String("folder"))
        made = QDir().mkpath(given);
    else if (how == QLatin1String("fifo"))
        made = ::mkfifo(QFile::encodeName(given).constData(), 0600) == 0;
    return made ? given : QString();
}
