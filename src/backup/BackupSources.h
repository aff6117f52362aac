#pragma once
// What a backup is taken of and how: the sources, read from the settings on the thread that starts
// it, the points it passes and the options the callers and tests give it.

#include <QDateTime>
#include <QString>
#include <functional>

// What is backed up and from where: taken from the settings on the thread that starts the backup.
struct BackupSources
{
    QString databaseFolder;   // holds Orvalis.MDB and User.MDB
    QString appointments;     // the path of Apprem.MDB; empty leaves it out
    QString photosFolder;     // empty or missing: no photos
    QString station;          // what the manifest names as the station that took it
    QString stationCode;      // the installation's code
};

// The points a backup passes, in order; tests stop a child process at each.
enum class BackupStep { Locked, DatabasesCopied, PhotosCopied, Verified, ManifestWritten, Renamed, Count };

struct BackupOptions
{
    QDateTime now;                                  // the time the backup is named and dated by
    QString kind = QStringLiteral("scheduled");
    // When above 0: nothing is taken (skipped) when, once the lock is held, the newest backup is
    // younger than this; another station has just taken it.
    qint64 minAgeSecs = 0;
    // A database file of at least this size is packed (BackupStore.h); a smaller one is kept plain,
    // as packing would save little room on it.
    qint64 packFrom = qint64(1) << 20;
    // The office as a restore finds it, to keep before replacing it: also where it lost a part of
    // the program (OfficeCopy::ForBackup).
    bool asItIs = false;
    // Tests: called at each step; and a write that fails as a full disk would.
    std::function<void(BackupStep)> onStep;
    std::function<bool(const QString& path)> failWrite;
    // Tests: a hard link that fails as on a file system without them.
    std::function<bool(const QString& path)> failLink;
    // Tests: called while the databases are held for the copy, between the main file and the user file;
    // and on a thread of the pool before a copy's check, once the lock is let go.
    std::function<void()> whileHeld;
    std::function<void()> whileChecking;
    // Tests: called once the main and user files were copied ahead, before their lock is taken.
    std::function<void()> aheadCopied;
};
