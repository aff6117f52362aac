#pragma once
// The backup folder's lock, held by one station at a time and let go by the system when its process
// ends however it ends. A lock file that can not be opened or locked for any other reason than
// another station holding it is a fault of its own, told as such: never taken for a busy station.

#include <QString>

namespace backup { struct Modes; }

class BackupLock
{
public:
    // Tries once, or waits up to waitMs. A lock file made here gets `modes` (the databases').
    BackupLock(const QString& backupFolder, const QString& station, int waitMs = 0, const backup::Modes* modes = nullptr);
    ~BackupLock();
    BackupLock(const BackupLock&) = delete;
    BackupLock& operator=(const BackupLock&) = delete;
    bool held() const { return m_fd >= 0; }
    // Not held because the lock file itself is unusable (a folder, a link, another account's file
    // that this one may not open, a share without locks): `error()` says so, naming the file.
    bool failed() const { return !m_error.isEmpty(); }
    QString holder() const { return m_holder; }   // when busy: what the holder wrote
    QString error() const { return m_error; }     // Greek

private:
    int m_fd = -1;
    QString m_holder;
    QString m_error;
};
