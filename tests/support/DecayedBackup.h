#pragma once
// A stored database of a backup changed in place, as bit rot on the backup's disk changes it: its
// size and times kept, so that only its bytes tell. Header only: the tests that use it link the backups.

#include "backup/BackupManifest.h"
#include "backup/BackupStore.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

// Seven bytes in the middle of the main database's first stored piece; the piece's link count, so a
// test can see which backups share it (0 where it could not be changed).
inline nlink_t DecayStoredMain(const BackupEntry& entry)
{
    const BackupFile* main = entry.manifest.file(QStringLiteral("main"));
    if (!main)
        return 0;
    const QString stored = backup::isPacked(*main)
                               ? entry.path + u'/' + backup::chunkFolder(*main) + u'/' + backup::chunkName(0)
                               : entry.path + u'/' + main->name;
    struct stat st {};
    if (::stat(QFile::encodeName(stored).constData(), &st) != 0)
        return 0;
    {
        QFile f(stored);
        if (!f.open(QIODevice::ReadWrite) || !f.seek(st.st_size / 2) || f.write("decayed", 7) != 7)
            return 0;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(stored).constData(), times, 0);
    return st.st_nlink;
}
