#include "backup/BackupCommand.h"
#include "platform/OwnFiles.h"
#include "backup/BackupSchedule.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "platform/AppServices.h"
#include "platform/Database.h"
#include "platform/OfficePlace.h"

#include <QFileInfo>

#include <QTextStream>

int RunBackupCommand(QTextStream& out, QTextStream& err)
{
    // A server's office needs nothing of this station: where the program never ran (the server
    // itself, for its own scheduler) it is backed up with the settings a first start would have.
    const bool fresh = !QFileInfo::exists(SettingsFilePath()) && OfficePlace::Of(OfficeForRun())->ReachedByConnecting();
    if (!ReadSettings() && !fresh) {
        err << QStringLiteral("Το αρχείο ρυθμίσεων \"%1\" δεν βρέθηκε, ή η μορφή του δεν είναι έγκυρη: "
                              "δεν πάρθηκε αντίγραφο ασφαλείας.")
                   .arg(SettingsFilePath())
            << Qt::endl;
        return 2;
    }
    if (fresh) {
        DBFolder = OfficeForRun();
        PhotosFolder = PhotosFolderOf(DBFolder);
    }
    ReadIniSettings();
    BackupOptions options;
    options.now = Now();
    options.kind = QStringLiteral("command");
    const QString folder = CurrentBackupFolder();
    // A backup that a running station is taking is waited for, then this one is taken too: the
    // office's scheduler asked for one of this moment.
    BackupSources sources = CurrentBackupSources();
    // No appointments were ever kept on such a station.
    if (fresh && !QFileInfo::exists(sources.appointments))
        sources.appointments.clear();
    const BackupResult result = TakeBackup(sources, folder, options, true);
    for (const QString& decayed : result.decayed)
        err << decayed << Qt::endl;
    if (!result.ok) {
        err << result.error << Qt::endl;
        return 1;
    }
    if (const QString kept = PruneBackups(folder, options.now, CurrentKeepRules(), result.office).Text(); !kept.isEmpty())
        err << kept << Qt::endl;
    out << BackupKeptText(result.path) << Qt::endl;
    return 0;
}

QString CommandLogFile()
{
    return DataFolder() + OwnFileName(OwnName::CommandLog);
}
