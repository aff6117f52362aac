#pragma once
// One restore from the moment its backup is chosen and checked: its journal, the state of the
// appointments and photos it is to replace, the appointments and photos brought back, the journal
// settled and the result told. The folder restore, the server restore and the finishing of a cut
// restore each go through it, so that a step is written once.

#include "backup/RestoreSteps.h"
#include "core/OfficeCopy.h"

#include <functional>

class Database;

class RestoreRun
{
public:
    // `journalFolder`: where the journal of this restore is kept (RestoreJournalFolder);
    // `appointments`: whether it brings back the station's appointments (RestoresAppointments).
    RestoreRun(const BackupEntry& entry, const BackupSources& sources, const QString& journalFolder, bool appointments,
               const std::function<void(RestoreStep)>& onStep = {});

    void step(RestoreStep s) const;
    const BackupEntry& entry() const { return entry_; }
    const BackupSources& sources() const { return sources_; }
    const QString& journalFolder() const { return journalFolder_; }
    RestoreJournal& journal() { return journal_; }

    // The journal named after the backup and this station; with the appointments, the station's
    // file as it stands before the restore replaces it.
    void beginJournal();
    // The office the restored main file holds, and each photo its rows name as the office's file
    // stands now.
    void keepRestoredState(Database& restoredMain);
    bool writeJournal();

    // A folder office's current files before the restore replaces them: a sound pair becomes one
    // more backup in `backupFolder`; a damaged or missing file can not, and what is there is kept
    // aside in its folder instead. Empty when the restore may go on, else why not, in Greek.
    QString keepFolderCurrent(const QString& backupFolder, const QDateTime& now);
    // The backup's main and user files written as the swap's copies in the office's folder, the
    // office's identity (`identity`) kept in them, and what they hold read back into `restored` and
    // the journal. Empty when they may be swapped in, else why not (nothing left of them), in Greek.
    QString writeFolderCopies(const OfficeCopy::Staged& staged, const BackupCounts& counts,
                              BackupCounts& restored, const QString& identity);
    // The journal written and the copies swapped in. Empty when done, else why not, in Greek.
    QString swapFolder(const OfficeCopy& copy, const OfficeCopy::Staged& staged);
    // What the folder restore kept before it replaced the files, told after its result.
    QString folderKeptText() const;

    // Once the office holds the backup's rows: the appointments (`count` of them) and the photos put
    // back, and the journal taken away unless something is still owed (`result.unfinished`). `head`
    // opens the result's sentence; what was restored follows it.
    void bringBack(RestoreResult& result, qint64 count, const BackupCounts& restored, const QString& head);

    // A cut restore's journal, taken up by the program that finishes it.
    void resume(const RestoreJournal& journal) { journal_ = journal; }
    // What a cut restore still owes put back: the station's appointments where `ours` (this station
    // ran it) and no program has them open, then the photos. `appointmentsText` gets the restore's
    // words for the appointments, `appointmentsTold` what was not done with them. True when
    // something is still owed.
    bool finishBringBack(bool ours, QString& appointmentsText, QString& appointmentsTold, PhotosBack& photos);
    // The journal taken away once nothing is owed, else written again; false when it could not be.
    bool settleJournal();

private:
    const BackupEntry& entry_;
    const BackupSources& sources_;
    QString journalFolder_;
    std::function<void(RestoreStep)> onStep_;
    RestoreJournal journal_;
    bool appointments_;
    // The folder restore's: the files it replaces, the backup of them, or what it kept aside.
    std::vector<CurrentFile> current_;
    QString beforePath_;
    QStringList kept_;
    QStringList unshared_;
    void dropKept() const;
    void dropCopies(const OfficeCopy::Staged& staged) const;
};
