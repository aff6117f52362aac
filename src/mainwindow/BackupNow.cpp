/*
 * Starts a backup at the user's request and reports on it from start to end. TakeBackupNow hands
 * the schedule two callbacks and returns while the backup still runs: one moves the progress
 * window along as steps pass, the other closes it, tells the result and then calls the owner's
 * function.
 */
#include "mainwindow/BackupNow.h"
#include "backup/BackupSchedule.h"
#include "core/StartupHooks.h"
#include "platform/desktop/MsgBox.h"
#include "widgets/Progress.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// What is done next, once `passed` is behind.
QString nextAfter(BackupStep passed)
{
    switch (passed) {
    case BackupStep::Locked: return u"Αντιγραφή των βάσεων δεδομένων…"_s;
    case BackupStep::DatabasesCopied: return u"Αντιγραφή των φωτογραφιών…"_s;
    case BackupStep::PhotosCopied: return u"Έλεγχος των αντιγράφων…"_s;
    case BackupStep::Verified:
    case BackupStep::ManifestWritten: return u"Καταγραφή του αντιγράφου…"_s;
    case BackupStep::Renamed:
    case BackupStep::Count: break;
    }
    return u"Εφαρμογή των κανόνων διατήρησης…"_s;
}

void tell(const TakenBackup& taken)
{
    const BackupResult& result = taken.result;
    if (!result.ok) {
        // The office's own file is damaged: the way out is offered at once.
        if (result.liveDamaged)
            TellWithRestoreOffer(result.error);
        else
            MsgBox(result.error, MsgIcon::Warning);
        return;
    }
    // The kept backup is told first, then whatever the keeping rules reported. One sentence alone
    // shows as information; a second turns the box into a warning.
    QStringList said{BackupKeptText(result.path)};
    said << result.decayed;
    if (const QString kept = taken.kept.Text(); !kept.isEmpty())
        said << kept;
    MsgBox(said.join(u"\n\n"_s), said.size() > 1 ? MsgIcon::Warning : MsgIcon::Information);
}

} // namespace

bool TakeBackupNow(std::function<void()> ended)
{
    // The callbacks outlive this call, so `ended` is captured by copy; a reference would dangle.
    // When the schedule refuses, it answers with the reason.
    const QString refused = BackupSchedule::shared().TakeNow(
        [](BackupStep passed) { UpdateProgress(int(passed) + 1, nextAfter(passed)); },
        [ended](const TakenBackup& taken) {
            CloseProgress();
            tell(taken);
            if (ended)
                ended();
        });
    if (!refused.isEmpty()) {
        MsgBox(refused, MsgIcon::Warning);
        return false;
    }
    // Each step of the backup, then the keeping rules.
    int steps = int(BackupStep::Count) + 1;
    ShowProgress(u"Αντίγραφο ασφαλείας"_s, u"Αναμονή για τα αρχεία του γραφείου…"_s, steps, true);
    return true;
}
