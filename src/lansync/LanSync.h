#pragma once
// LAN synchronisation: a computer that works on its own copies of the databases brings its
// journalled changes into the office databases at start-up, works on those for the rest of the run
// and copies them back at exit. What is here shows no window: the synchronisation window
// (LanSyncWindow.h) drives it.

#include <QString>
#include <functional>
#include <memory>

class Database;
class LanReplay;

// A file of the office folder, LanDBFolder as stored followed by "/" and the name; an office
// server's address as it stands.
QString OfficeDatabaseFile(const QString& name);

// The office left the place LanDBFolder names (a move left its note there): asked once, this
// computer follows it as a station does, LanDBFolder and the settings naming the new place. Declined,
// the user is told that `declined` (Greek: what is not done) and this computer goes on with its own
// copy. False when the office is not at LanDBFolder when it returns.
bool FollowMovedOffice(const QString& declined);
// Both office files are there.
bool OfficeFilesPresent();
// dbMain and dbUser become the office files, and the shared catalogues are read from them. False
// when the office files could not be opened: the user was told, and the local ones are open again.
bool ConnectToMainDatabase();
// Closes every database handle, runs copyBack (which copies the office databases over the local
// ones), then opens the local ones again and reads the shared catalogues from them.
void LeaveMainDatabase(const std::function<void()>& copyBack);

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
