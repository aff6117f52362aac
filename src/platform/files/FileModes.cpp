/*
 * Takes the permission bits and group of one file and sets them on others through an open
 * descriptor, where the umask has no say.
 */
#include "platform/files/FileModes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileModes FileModes::Of(const QString& databaseFile)
{
    FileModes m;
    struct stat st;
    if (::stat(QFile::encodeName(databaseFile).constData(), &st) != 0)
        return m;
    // Execute and set-id bits drop out. A database of 0640 gives files 0640 and folders 0640 |
    // 0110 = 0750.
    m.file = st.st_mode & 0666;
    // Whoever may read a file may open the folder that holds it.
    m.folder = m.file | ((m.file & 0444) >> 2);
    m.group = st.st_gid;
    return m;
}

void FileModes::apply(int fd, bool isFolder) const
{
    if (group != gid_t(-1))
        (void)!::fchown(fd, uid_t(-1), group);
    ::fchmod(fd, isFolder ? folder : file);
}

void FileModes::applyTo(const QString& path, bool isFolder) const
{
    const int fd = ::open(QFile::encodeName(path).constData(), (isFolder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    apply(fd, isFolder);
    ::close(fd);
}

bool FileModes::makeFolder(const QString& path) const
{
    // An existing folder also fails here and keeps its modes. The umask narrows what mkdir sets,
    // hence applyTo afterwards.
    if (::mkdir(QFile::encodeName(path).constData(), folder) != 0)
        return false;
    applyTo(path, true);
    return true;
}
