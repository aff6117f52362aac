#include "backup/BackupSchedule.h"
#include "platform/files/OwnFiles.h"
#include "backup/BackupRecheck.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "core/AppState.h"
#include "core/User.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cstdio>

BackupSources CurrentBackupSources()
{
    // Where this station really keeps them: the appointments lie in the data folder, which is the
    // program folder only where the program runs from a folder the user may write.
    BackupSources sources{DatabaseFolder(), DataFolder() + OwnFileName(OwnName::Appointments), PhotosFolderOf(DatabaseFolder()),
                          QSysInfo::machineHostName(), settings().StationCode};
    // A station where the program never ran (a server's own scheduler) never kept any.
    if (settings().noSettingsFile && !QFileInfo::exists(sources.appointments))
        sources.appointments.clear();
    return sources;
}

KeepRules CurrentKeepRules()
{
    return {settings().BackupKeepDays, settings().BackupKeepWeeks, settings().BackupKeepMonths};
}

BackupSchedule& BackupSchedule::shared()
{
    // Owned by the application: it waits for a running backup before the program ends.
    static BackupSchedule* schedule = new BackupSchedule(QCoreApplication::instance());
    return *schedule;
}

BackupSchedule::BackupSchedule(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BackupSchedule::tick);
}

BackupSchedule::~BackupSchedule()
{
    stopRecheck();
    if (m_worker)
        m_worker->wait();
}

void BackupSchedule::stopRecheck()
{
    if (!m_recheck)
        return;
    *m_stopRecheck = true;
    m_recheck->wait();
}

void BackupSchedule::recheckWhenDue(const QString& folder, const QDateTime& now)
{
    if (m_recheck)
        return;
    const QString photos = CurrentBackupSources().photosFolder;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stopRecheck = stop;
    auto report = std::make_shared<RecheckReport>();
    m_recheck = QThread::create([=] {
        if (!RecheckDue(folder, now))
            return;
        LowestPriorityForThisThread();
        const std::function<bool()> backupStarted = StopWhenABackupStarts(folder);
        *report = RecheckBackups(folder, now, [&] { return *stop || backupStarted(); }, photos);
    });
    connect(m_recheck, &QThread::finished, this, [=, this] {
        m_recheck->deleteLater();
        m_recheck = nullptr;
        // Told once a run: the marks stay, and the restore window shows them.
        if (const QString text = report->Text(); !text.isEmpty() && !m_toldDecayed) {
            m_toldDecayed = true;
            MsgBox(text, MsgIcon::Warning);
        }
    });
    m_recheck->start(QThread::IdlePriority);
}

void BackupSchedule::SettingsChanged()
{
    if (m_started)
        Start();
    else
        emit stateChanged();
}

void BackupSchedule::Start()
{
    m_started = true;
    m_timer.stop();
    if (settings().BackupPeriod > 0 && !settings().DBUnavailable)
        m_timer.start(0);
    emit stateChanged();
}

QString BackupSchedule::StatusText() const
{
    if (settings().BackupPeriod <= 0)
        return QStringLiteral("Τα αυτόματα αντίγραφα ασφαλείας είναι απενεργοποιημένα");
    if (m_failed)
        return QStringLiteral("Το τελευταίο αντίγραφο ασφαλείας απέτυχε");
    return QString();
}

void BackupSchedule::tick()
{
    if (m_worker || settings().BackupPeriod <= 0)
        return;
    BackupOptions options;
    options.now = Now();
    options.minAgeSecs = qint64(settings().BackupPeriod) * 60;
    run(options, [this](const TakenBackup& taken) {
        finished(taken.result, taken.newest, taken.now, true);
        // What the keeping rules would not count is told once a run, not once a period.
        if (const QString text = taken.kept.Text(); !text.isEmpty() && !m_toldKeeping) {
            m_toldKeeping = true;
            MsgBox(text, MsgIcon::Warning);
        }
        // An earlier backup found decayed while this one was taken.
        if (!taken.result.decayed.isEmpty() && !m_toldDecayed) {
            m_toldDecayed = true;
            MsgBox(taken.result.decayed.join(QLatin1Char('\n')), MsgIcon::Warning);
        }
        // Told to an administrator, who can keep them elsewhere; nobody else can act on it.
        if (!taken.result.leftOut.isEmpty() && !m_toldLeftOut && CurrentUser.IsAdmin) {
            m_toldLeftOut = true;
            MsgBox(taken.result.leftOut, MsgIcon::Information);
        }
    });
}

QString BackupSchedule::TakeNow(std::function<void(BackupStep)> step, std::function<void(const TakenBackup&)> done)
{
    // «Ποτέ» stops the program's own schedule alone: an office backed up by a system timer or its
    // server's scheduler still takes one by hand before a risky change.
    if (m_worker)
        return QStringLiteral("Ένα αντίγραφο ασφαλείας παίρνεται ήδη αυτή τη στιγμή από αυτόν τον σταθμό· θα φανεί στον "
                              "κατάλογο των αντιγράφων μόλις ολοκληρωθεί.");
    BackupOptions options;
    options.now = Now();
    options.kind = QStringLiteral("requested");
    options.onStep = [this, step](BackupStep passed) {
        QMetaObject::invokeMethod(this, [step, passed] { step(passed); }, Qt::QueuedConnection);
    };
    run(options, [this, done](const TakenBackup& taken) {
        // The user is told by the window that asked; the status bar and the next period follow.
        finished(taken.result, taken.newest, taken.now, false);
        done(taken);
    });
    return QString();
}

void BackupSchedule::run(const BackupOptions& options, std::function<void(const TakenBackup&)> ended)
{
    // The backup needs the disk more than the re-check, which tries again after it.
    if (m_recheck)
        *m_stopRecheck = true;
    const BackupSources sources = CurrentBackupSources();
    const QString folder = CurrentBackupFolder();
    const KeepRules rules = CurrentKeepRules();
    auto taken = std::make_shared<TakenBackup>();
    taken->now = options.now;
    m_worker = QThread::create([=] {
        taken->result = TakeBackup(sources, folder, options);
        if (taken->result.ok)
            taken->kept = PruneBackups(folder, options.now, rules, taken->result.office);
        taken->newest = NewestBackupTime(folder, options.now);
    });
    connect(m_worker, &QThread::finished, this, [=, this] {
        m_worker->deleteLater();
        m_worker = nullptr;
        ended(*taken);
        if (!taken->result.skipped)
            recheckWhenDue(folder, options.now);
    });
    m_worker->start(QThread::LowPriority);
}

QString BackupKeptText(const QString& path)
{
    return QStringLiteral("Το αντίγραφο ασφαλείας ελέγχθηκε και φυλάχτηκε στον κατάλογο \"%1\".").arg(path);
}

void BackupSchedule::finished(const BackupResult& result, const std::optional<QDateTime>& newest, const QDateTime& now, bool tell)
{
    const qint64 period = qint64(settings().BackupPeriod) * 60;
    if (period <= 0)
        return;
    const bool failed = !result.ok && !result.skipped;
    // Skipped (a restore, or another station's backup, held the files): noted, tried again soon.
    if (result.skipped && !result.error.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
    if (failed != m_failed) {
        m_failed = failed;
        emit stateChanged();
    }
    if (failed && tell && !m_told) {
        m_told = true;
        // The office's own file is damaged: the way out is offered at once.
        if (result.liveDamaged)
            TellWithRestoreOffer(result.error);
        else
            MsgBox(result.error, MsgIcon::Warning);
    } else if (result.ok) {
        m_told = false;
    }
    // A backup asked for where the schedule never started (a test, a start that opened no office)
    // starts none.
    if (!m_started)
        return;
    // The next one a period after the newest; after a failure, a period from now.
    qint64 wait = period;
    if (!failed && newest)
        wait = std::clamp<qint64>(period - newest->secsTo(now), 60, period);
    m_timer.start(std::chrono::seconds(wait));
}
