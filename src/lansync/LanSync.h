#pragma once
// LAN synchronisation: a computer that works on its own copies of the databases brings its
// journalled changes into the office databases at start-up, works on those for the rest of the run
// and copies them back at exit.

#include <QString>
#include <memory>

class Database;
class LanReplay;

// A file of the office folder, LanDBFolder as stored followed by "/" and the name.
QString OfficeDatabaseFile(const QString& name);

// Both office files are there (a notice shows while the share is searched).
bool CanReachMainDatabase();
// Closes the splash window (which logs the user in), then runs the synchronisation window.
void ShowLanSync();
// dbMain and dbUser become the office files, and the shared catalogues are read from them. False
// when the office files could not be opened: the user was told, and the local ones are open again.
bool ConnectToMainDatabase();
// The office databases are copied back over the local ones, which are then opened again.
void DisconnectFromMainDatabase();

// The office databases opened beside the local ones, for a replay of this computer's journal.
class OfficeDatabases
{
public:
    OfficeDatabases();
    ~OfficeDatabases();

    // Opens both office files, the user file attached to the main one, and makes sure each is a
    // database of this program before anything is written into it. On a failure both are closed
    // and the DatabaseError goes on; `file` then names the file that failed.
    void Open(QString& file);
    void Close();
    // The local journal holds changes to replay; without local databases there is none.
    static bool JournalWaiting();
    // A replay of the local journal into the open office files.
    std::unique_ptr<LanReplay> Replay();

private:
    std::unique_ptr<Database> dbOfficeMain;
    std::unique_ptr<Database> dbOfficeUser;
};

// Registers the start-up steps and the main window's unload step.
void InstallLanSync();
