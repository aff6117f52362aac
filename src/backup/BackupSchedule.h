#pragma once
// Backups taken by themselves while the program runs: at start when the newest is older than the
// period the options set, then once a period, each on a thread of its own so that no window waits.
// The keeping rules run after each. A failure is told once, not once a period.

#include "backup/Backup.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QTimer>

class QThread;

// What a backup of this station copies, from the settings of the run.
BackupSources CurrentBackupSources();
KeepRules CurrentKeepRules();

// What a backup taken by the schedule or on request came to: its own result, what the keeping
// rules did after it, and the newest backup of the folder then.
struct TakenBackup
{
    BackupResult result;
    PruneReport kept;
    std::optional<QDateTime> newest;
    QDateTime now;
};

// The sentence of a backup that was checked and kept at `path`.
QString BackupKeptText(const QString& path);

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
    // A backup the user asked for, taken now whatever the age of the newest, with the schedule's
    // own checks and keeping rules, on the schedule's thread (a period's backup waits for it).
    // `step` hears each step as it is passed, `done` the end, both on this object's thread. Empty
    // when it started; else why not, in Greek: one is being taken here. Taken whatever the schedule,
    // into the folder the options name.
    QString TakeNow(std::function<void(BackupStep)> step, std::function<void(const TakenBackup&)> done);
    // Ends a re-check of the stored backups under way, and returns once it has ended: before their
    // folder goes away under it, which it would take for backups that lost their files.
    void stopRecheck();

signals:
    void stateChanged();

private:
    explicit BackupSchedule(QObject* parent);
    void tick();
    // One backup on the worker thread, then the keeping rules; `ended` on this thread.
    void run(const BackupOptions& options, std::function<void(const TakenBackup&)> ended);
    // The schedule's state after a backup, and the next one's time. `tell`: a failure is told here,
    // once a run.
    void finished(const BackupResult& result, const std::optional<QDateTime>& newest, const QDateTime& now, bool tell);
    // The daily re-check of the stored backups, when due, on a thread of the lowest priority; it
    // stops when a backup starts, here or at another station, and when the program ends.
    void recheckWhenDue(const QString& folder, const QDateTime& now);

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
