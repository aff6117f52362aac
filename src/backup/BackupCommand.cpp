#include "backup/BackupCommand.h"
#include "backup/BackupRecheck.h"
#include "backup/BackupManifest.h"
#include "backup/BackupRestore.h"
#include "platform/files/OwnFiles.h"
#include "backup/BackupSchedule.h"
#include "core/AppState.h"
#include "core/DatabaseCheck.h"
#include "core/MoveNotes.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/basics/Counted.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/ProgramAnnouncement.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"

#include <QDir>
#include <QFileInfo>

#include <QTextStream>

#include <cstdio>
#include <exception>
#include <thread>

namespace {

// An office of an earlier version gets its identity at its first backup by this version, as at its
// first start: its backups are then told from another office's by it; and the copy beside the main
// file is kept as a start keeps it, so that an office backed up by its scheduler alone is still
// known once its main file is lost. Under the folder's restore gate, as the backup reads the files.
void giveIdentity(const QString& databaseFolder)
{
    if (OfficePlace::Of(databaseFolder)->ReachedByConnecting()) {
        KeepPlaceIdentityCopy(databaseFolder);
        return;
    }
    if (!HoldsOfficeFiles(databaseFolder))
        return;
    const RestoreGate gate(databaseFolder, LockWaitMs);
    if (!gate.held())
        return;   // the backup tells why
    try {
        auto db = Database::Open(QDir(databaseFolder).filePath(OwnFileName(OwnName::MainDatabase)));
        // Only to an office the start would open: the schema would make a table it lost again, empty,
        // and the backup would then keep that as the office.
        if (OfficeIdentity(*db).isEmpty() && ProgramDatabaseFault(*db, DbFile::Main).isEmpty())
            ApplySchema(*db, DbFile::Main);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "office's identity not given: %s\n", qPrintable(e.message()));
    }
    KeepPlaceIdentityCopy(databaseFolder);
}

} // namespace

int RunBackupCommand(QTextStream& out, QTextStream& err)
{
    // A server's office needs nothing of this station: where the program never ran (the server
    // itself, for its own scheduler) it is backed up with the settings a first start would have.
    if (!ReadSettingsForCommand()) {
        err << QStringLiteral("Το αρχείο ρυθμίσεων \"%1\" δεν βρέθηκε, ή η μορφή του δεν είναι έγκυρη: "
                              "δεν πάρθηκε αντίγραφο ασφαλείας.")
                   .arg(SettingsFilePath())
            << Qt::endl;
        return 2;
    }
    BackupOptions options;
    options.now = Now();
    options.kind = QStringLiteral("command");
    const QString folder = CurrentBackupFolder();
    // A backup that a running station is taking is waited for, then this one is taken too: the
    // office's scheduler asked for one of this moment.
    const BackupSources sources = CurrentBackupSources();
    // A place a move left is no office to back up, as no station opens it: its backup would be of
    // an office nobody works in, or of tables a move is still making.
    if (const QString noted = MoveNoteRefusal(sources.databaseFolder); !noted.isEmpty()) {
        err << noted << QStringLiteral("\nΔεν πάρθηκε αντίγραφο ασφαλείας.") << Qt::endl;
        return 1;
    }
    // A restore or a move of the office now is waited for: whoever runs the command reads so at once.
    // A cut restore whose photos or appointments could not all be put back fails the command even
    // once the backup is taken: the scheduler hears of it.
    bool unfinished = false;
    QString finished;
    BackupResult result;
    WhileTellingTheWait(
        [&] {
            finished = FinishCutRestore(sources, &unfinished);
            giveIdentity(sources.databaseFolder);
            result = TakeBackup(sources, folder, options, true);
        },
        [&sources] {
            const QString holder = OfficeHolder(sources.databaseFolder);
            if (holder.isEmpty())
                return holder;
            return QStringLiteral("Στο γραφείο \"%1\" γίνεται αυτή τη στιγμή %2. Το αντίγραφο ασφαλείας περιμένει και θα "
                                  "παρθεί μόλις τελειώσει.")
                .arg(OfficePlace::Of(sources.databaseFolder)->Shown(), holder);
        },
        1000);
    if (!finished.isEmpty())
        err << finished << Qt::endl;
    for (const QString& decayed : result.decayed)
        err << decayed << Qt::endl;
    if (!result.ok) {
        err << result.error << Qt::endl;
        return 1;
    }
    // The station knows the office by it should the office be lost and made anew.
    if (!IdentityDisputed(sources.databaseFolder, result.office.identity, PlaceIdentityCopy(sources.databaseFolder)))
        RememberIdentity(sources.databaseFolder, result.office.identity);
    if (const QString kept = PruneBackups(folder, options.now, CurrentKeepRules(), result.office).Text(); !kept.isEmpty())
        err << kept << Qt::endl;
    out << BackupKeptText(result.path) << Qt::endl;
    if (!result.leftOut.isEmpty())
        out << result.leftOut << Qt::endl;
    // The daily re-check of the stored backups, wherever backups are taken: an office backed up by
    // its scheduler alone has its older weeks and months read again too. By the same rules as a
    // station's: once a day, on what the disk and processors have to spare, and stopped as soon as
    // another backup starts. The backup above is taken and told whatever it finds.
    if (RecheckDue(folder, options.now)) {
        // On a thread of its own, as the schedule's: the lowest priority stays with that thread, never
        // with the caller's, nor with the processes it starts later.
        RecheckReport report;
        std::exception_ptr failed;
        std::thread recheck([&] {
            LowestPriorityForThisThread();
            try {
                report = RecheckBackups(folder, options.now, StopWhenABackupStarts(folder), sources.photosFolder);
            } catch (...) {
                failed = std::current_exception();
            }
        });
        recheck.join();
        if (failed)
            std::rethrow_exception(failed);
        if (const QString text = report.Text(); !text.isEmpty())
            err << text << Qt::endl;
    }
    // What could not be written anew stays lost until someone looks: the scheduler that ran the
    // command hears of it by its exit code at every run while it remains, whoever marked it (this
    // re-check, the pruning above, a restore's check, or an earlier run ended before it could tell).
    if (DecayRemains(folder)) {
        err << QStringLiteral("Το νέο αντίγραφο ασφαλείας πάρθηκε, αλλά ο έλεγχος βρήκε αλλοιωμένα αποθηκευμένα αντίγραφα "
                              "που δεν μπόρεσαν να γραφτούν ξανά ακέραια (κωδικός εξόδου %1).")
                   .arg(BackupDecayedExit)
            << Qt::endl;
        return BackupDecayedExit;
    }
    // Said when the backup was taken (leftOut, above); a scheduler hears it by the code alone.
    if (const std::optional<BackupManifest> taken = backup::readManifest(result.path); taken && taken->photosMissing > 0) {
        err << QStringLiteral("Το νέο αντίγραφο ασφαλείας πάρθηκε, αλλά δεν περιέχει %1 του γραφείου (κωδικός εξόδου %2).")
                   .arg(Counted(taken->photosMissing, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")))
                   .arg(BackupShortExit)
            << Qt::endl;
        if (!unfinished)
            return BackupShortExit;
    }
    return unfinished ? 1 : 0;
}

QString CommandLogFile()
{
    return DataFolder() + OwnFileName(OwnName::CommandLog);
}
