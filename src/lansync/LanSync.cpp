/*
 * Switches the program between this computer's databases and the office's, and opens the office
 * pair beside the local one for a replay of the journal. ConnectToMainDatabase and
 * LeaveMainDatabase replace the global handles, with the pollers suspended, and change the photo
 * folder and the online flag to match. OfficeDatabases instead keeps its own handles, so the local
 * pair stays open as the source that Replay reads. Each route finds the office through the
 * LanDBFolder setting, which FollowMovedOffice may rewrite, so the move has to be settled before
 * anything is opened.
 */
#include "lansync/LanSync.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/ChangePoller.h"
#include "core/DatabaseCheck.h"
#include "core/Databases.h"
#include "core/FileHelpers.h"
#include "core/OfficeMove.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "lansync/LanReplay.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The shared catalogues, read anew from whatever dbMain now is.
void reloadCatalogues()
{
    // A step that nobody registered is an empty function and is skipped, since calling it would
    // throw.
    const StartupHooks& parts = StartupHooks::Get();
    for (const auto* step : {&parts.initLanguages, &parts.loadLocations, &parts.loadTypes, &parts.loadScopes})
        if (*step)
            (*step)();
}

} // namespace

QString OfficeDatabaseFile(const QString& name)
{
    // An office server holds both databases at its one address.
    return OfficePlace::Of(settings().LanDBFolder)->DatabasePath(name);
}

// True lets the caller go on to open the office, even when the note could not be read; false means
// the user declined or the chain was too long, and a message has been shown. With places A to B to
// C, two questions are asked, and the third pass finds no note at C and returns true. Three moves
// are the most that can succeed, because the fourth pass must find the end.
bool FollowMovedOffice(const QString& declined)
{
    // A note naming a place whose note names another: followed a few steps, never in a circle.
    for (int step = 0; step < 4 && !settings().LanDBFolder.isEmpty(); ++step) {
        QString movedTo;
        try {
            movedTo = OfficeMovedTo(settings().LanDBFolder);
        } catch (const DatabaseError& e) {
            // The opening that follows says why the office could not be reached.
            std::fprintf(stderr, "office's move note unread: %s\n", qPrintable(e.message()));
            return true;
        }
        if (movedTo.isEmpty())
            return true;
        const QString old = OfficePlace::Of(settings().LanDBFolder)->Shown();
        if (MsgBox(u"Το γραφείο δεν βρίσκεται πια στο \"%1\": μεταφέρθηκε στο \"%2\".\n"
                   "Να συγχρονίζεται ο υπολογιστής με το γραφείο στη νέα του θέση;"_s.arg(old, movedTo),
                   MsgIcon::Question, MsgButtons::YesNo, {}, MsgKind::Harmless)
            != MsgResult::Yes) {
            MsgBox(declined + u", γιατί το γραφείο μεταφέρθηκε από το \"%1\" στο \"%2\".\n"
                              "Οι αλλαγές του υπολογιστή έμειναν σε αυτόν και το πρόγραμμα θα συνεχίσει με την τοπική βάση δεδομένων."_s
                                  .arg(old, movedTo),
                   MsgIcon::Warning);
            return false;
        }
        // Set before saving, so the next pass and the coming opening use the new place even if the
        // save fails.
        settings().LanDBFolder = movedTo;
        if (!SaveSettings())
            std::fprintf(stderr, "the office's new place was not saved in the settings\n");
    }
    if (settings().LanDBFolder.isEmpty())
        return true;
    MsgBox(u"Το γραφείο δεν βρέθηκε: το \"%1\" οδηγεί σε άλλη θέση, που οδηγεί πάλι αλλού."_s.arg(settings().LanDBFolder), MsgIcon::Critical);
    return false;
}

bool OfficeFilesPresent()
{
    // Whether the server answers is found out by connecting to it.
    if (OfficePlace::Of(settings().LanDBFolder)->ReachedByConnecting())
        return true;
    // Both files must exist; one alone counts as no office.
    return FileExists(OfficeDatabaseFile(OwnFileName(OwnName::UserDatabase))) && FileExists(OfficeDatabaseFile(OwnFileName(OwnName::MainDatabase)));
}

bool ConnectToMainDatabase()
{
    // No tick may read a handle while it is replaced.
    SuspendChangePollers();
    try {
        OpenDatabasePair(OfficeDatabaseFile(OwnFileName(OwnName::MainDatabase)), OfficeDatabaseFile(OwnFileName(OwnName::UserDatabase)));
    } catch (const DatabaseError& e) {
        MsgBox(u"Η σύνδεση με την κύρια βάση δεδομένων δεν ήταν δυνατή.\n"_s + DescribeForUser(e)
                   + u"\nΤο πρόγραμμα θα συνεχίσει με την τοπική βάση δεδομένων."_s,
               MsgIcon::Warning);
        OpenDatabases();
        ResumeChangePollers();
        return false;
    }
    // Changed only once the pair is open, so a failed connection leaves the local photo folder and
    // the online flag as they were.
    settings().PhotosFolder = PhotosFolderOf(settings().LanDBFolder);
    settings().DBUnavailable = false;
    settings().LanOnline = true;
    reloadCatalogues();
    ResumeChangePollers();
    return true;
}

// copyBack must hold a callable; it runs while neither pair is open through the global handles,
// before the local files are opened again.
void LeaveMainDatabase(const std::function<void()>& copyBack)
{
    SuspendChangePollers();
    CloseDatabases();
    copyBack();
    OpenDatabases();
    settings().PhotosFolder = PhotosFolderOf(settings().DBFolder);
    settings().LanOnline = false;
    if (!settings().DBUnavailable)
        reloadCatalogues();
    ResumeChangePollers();
}

OfficeDatabases::OfficeDatabases() = default;
OfficeDatabases::~OfficeDatabases() = default;

// `file` is set before each opening, so after a throw it tells the caller which database failed.
void OfficeDatabases::Open(QString& file)
{
    file = OfficeDatabaseFile(OwnFileName(OwnName::MainDatabase));
    try {
        dbOfficeMain = Database::Open(file);
        RequireProgramDatabase(*dbOfficeMain, DbFile::Main);
        file = OfficeDatabaseFile(OwnFileName(OwnName::UserDatabase));
        dbOfficeUser = dbOfficeMain->Attach(file, u"user"_s);
        RequireProgramDatabase(*dbOfficeUser, DbFile::User);
    } catch (const DatabaseError&) {
        // A failure on the user file also drops the main one, leaving no half-open pair.
        Close();
        throw;
    }
}

void OfficeDatabases::Close()
{
    // The user database is attached to the main one's connection, so it goes first.
    dbOfficeUser.reset();
    dbOfficeMain.reset();
}

bool OfficeDatabases::JournalWaiting()
{
    if (settings().DBUnavailable || !dbMain || !dbUser)
        return false;
    return GetFirstValue(*dbMain, u"SELECT COUNT(*) FROM lan_sync"_s).toLongLong() > 0;
}

// Needs the local pair open and Open to have succeeded, as all four handles are dereferenced. The
// replay keeps references to the office pair, so it must be gone before Close. PhotosFolder must
// still be the local one, which it no longer is after ConnectToMainDatabase.
std::unique_ptr<LanReplay> OfficeDatabases::Replay()
{
    return std::make_unique<LanReplay>(*dbMain, *dbUser, *dbOfficeMain, *dbOfficeUser, settings().PhotosFolder,
                                       PhotosFolderOf(settings().LanDBFolder));
}
