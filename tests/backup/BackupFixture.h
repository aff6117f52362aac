#pragma once
// A program folder with fresh databases and a photo folder, and backups taken of it into its
// "Backup" folder: what the backup tests share.

#include "backup/Backup.h"
#include "support/TestFolder.h"

#include <QObject>
#include <functional>
#include <optional>

class BackupFixture : public QObject
{
protected:
    std::optional<TestFolder> folder;

    QString backups() const { return folder->file(QStringLiteral("Backup")); }
    QString photos() const { return folder->file(QStringLiteral("PHOTOS")); }
    BackupSources sources() const
    {
        return {folder->path(), folder->file(QStringLiteral("Apprem.MDB")), photos(), QStringLiteral("ΣΤΑΘΜΟΣ-1"),
                QStringLiteral("CODE-1")};
    }
    BackupResult take(const QDateTime& now, const std::function<void(BackupOptions&)>& adjust = {})
    {
        BackupOptions o;
        o.now = now;
        if (adjust)
            adjust(o);
        return TakeBackup(sources(), backups(), o);
    }
};
