#pragma once
// A program folder with fresh databases and a photo folder, and backups taken of it into its
// "Backup" folder: what the backup tests share.

#include "backup/Backup.h"
#include "backup/BackupRestore.h"
#include "backup/BackupStore.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QObject>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

class BackupFixture : public QObject
{
public:
    // Every case starts from a folder of its own: the setup's databases are built once, not for each.
    BackupFixture() { TestFolder::CopyFreshDatabases(true); }

protected:
    std::optional<TestFolder> folder;

    QString backups() const { return folder->file(QStringLiteral("Backup")); }
    QString photos() const { return folder->file(QStringLiteral("PHOTOS")); }
    BackupSources sources() const
    {
        return {folder->path(), folder->file(QStringLiteral("Apprem.MDB")), photos(), QStringLiteral("ΣΤΑΘΜΟΣ-1"),
                QStringLiteral("CODE-1")};
    }
    // This office as the keeping rules and the restore weigh backups against it.
    BackupOffice office() const { return CurrentOffice(sources()); }
    BackupResult take(const QDateTime& now, const std::function<void(BackupOptions&)>& adjust = {})
    {
        BackupOptions o;
        o.now = now;
        if (adjust)
            adjust(o);
        return TakeBackup(sources(), backups(), o);
    }
    // A backup's database file read back as the restore reads it, into a file of the test folder;
    // empty when it could not be.
    QString readBack(const BackupEntry& e, const QString& role)
    {
        const QString to = folder->file(QStringLiteral("readback-%1-%2.MDB").arg(role).arg(++readBacks));
        QFile out(to);
        if (!e.manifest.file(role) || !out.open(QIODevice::WriteOnly))
            return QString();
        const QString fault = backup::readBackupFile(e.path, *e.manifest.file(role), out.handle());
        out.close();
        return fault.isEmpty() ? to : QString();
    }
    // Where the bytes of a backup's database file lie, to damage them: its first frame, or the plain file.
    static QString storedFile(const BackupEntry& e, const QString& role)
    {
        const BackupFile& f = *e.manifest.file(role);
        return backup::isPacked(f) ? e.path + QLatin1Char('/') + backup::chunkFolder(f) + QLatin1Char('/') + backup::chunkName(0)
                                   : e.path + QLatin1Char('/') + f.name;
    }

    // One byte changed in place, as a disk's decay changes it: the same size, the same time of change.
    static bool decay(const QString& path)
    {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        QFile f(path);
        char c = 0;
        const qint64 at = st.st_size / 2;
        if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || !f.getChar(&c) || !f.seek(at) || !f.putChar(char(c ^ 0x5a)))
            return false;
        f.close();
        const timespec times[2] = {st.st_atim, st.st_mtim};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

private:
    int readBacks = 0;
};
