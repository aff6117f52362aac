#pragma once
// Backups taken by themselves while the program runs: at start when the newest is older than the
// period the options set, then once a period, each on a thread of its own so that no window waits.
// The keeping rules run after each. A failure is told once, not once a period.

#include "backup/Backup.h"

#include <atomic>
#include <functional>
#include <memory>

#include <QObject>
#include <QTimer>

class QThread;

// What a backup of this station copies, from the settings of the run.
BackupSources CurrentBackupSources();
KeepRules CurrentKeepRules();

class BackupSchedule : public QObject
{
    Q_OBJECT

public:
    static BackupSchedule& shared();
    ~BackupSchedule() override;

    // The first check at once, then one each period.
    void Start();
    // After the options changed: the status bar follows, and a started schedule starts again.
    void SettingsChanged();
    bool Running() const { return m_worker != nullptr; }
    // For the status bar: a warning when backups are off or the last one failed; else empty.
    QString StatusText() const;

signals:
    void stateChanged();

private:
    explicit BackupSchedule(QObject* parent);
    void tick();
    void finished(const BackupResult& result, const std::optional<QDateTime>& newest, const QDateTime& now);
    // The daily re-check of the stored backups, when due, on a thread of the lowest priority; it
    // stops when a backup starts, here or at another station, and when the program ends.
    void recheckWhenDue(const QString& folder, const QDateTime& now);
    void stopRecheck();

    QTimer m_timer;
    QThread* m_worker = nullptr;
    bool m_started = false;
    bool m_failed = false;
    bool m_told = false;
    bool m_toldKeeping = false;
    QThread* m_recheck = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stopRecheck;
    bool m_toldDecayed = false;
    // What the backups of a server's office leave out, told once a run to an administrator.
    bool m_toldLeftOut = false;
};
