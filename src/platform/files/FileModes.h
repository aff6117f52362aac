#pragma once
// How open the files a program makes beside an office's databases may be: never more than the
// database files, with their group, so that the accounts of one office's group can each use them
// and nobody else can, whatever each account's umask.

#include <QString>

#include <sys/types.h>

struct FileModes
{
    mode_t file = 0600;
    mode_t folder = 0700;
    gid_t group = gid_t(-1);   // -1: the creator's
    // The modes of `databaseFile`, narrowed to read and write; the defaults when it can not be read.
    static FileModes Of(const QString& databaseFile);
    // Set on an open file or folder, whatever the umask made of it; a group the account may not
    // give is left as it is.
    void apply(int fd, bool folder) const;
    void applyTo(const QString& path, bool folder) const;
    // A folder made with these modes; false with errno set.
    bool makeFolder(const QString& path) const;
};
