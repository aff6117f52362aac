#pragma once
// Bringing a backup back: the current files kept as one more backup, the chosen main and user
// files put in place by the swap that a crash can not cut in two, the appointments and the photos
// the restored files name copied back. Refused while another station has the databases open.

#include "backup/Backup.h"

// A running station holds a lock on a file of its own in the database folder for as long as it
// runs; the system lets go of it however the run ends.
class StationPresence
{
public:
    StationPresence(const QString& databaseFolder, const QString& station);
    ~StationPresence();
    StationPresence(const StationPresence&) = delete;
    StationPresence& operator=(const StationPresence&) = delete;

private:
    int m_fd = -1;
};
// Announces this run's station, for the whole run.
void AnnounceStation();
// The stations other than `station` that have the databases of the folder open now.
QStringList OtherStations(const QString& databaseFolder, const QString& station);

struct RestoreResult
{
    bool ok = false;
    QString text;   // Greek: what was restored, or why nothing was
};

// The databases must be closed. Changes nothing when it refuses.
RestoreResult RestoreBackup(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                            const QDateTime& now);

// The next start tells what the restore brought back: the text waits in the program folder.
void NoteRestore(const QString& text);
// Shows the note once, if a restore left one.
void ReportRestore();
