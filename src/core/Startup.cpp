#include "core/Startup.h"
#include "core/OfficeIdentity.h"
#include "core/StartupHooks.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/FirstStartDialog.h"
#include "core/NameLists.h"
#include "core/OfficeSetup.h"
#include "core/OthersOnTables.h"
#include "core/PageCheck.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ProgramAnnouncement.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/SchemaDialect.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

namespace {
void run(const std::function<void()>& step)
{
    if (step)
        step();
}

// How long after the main window shows the start's reading for later begins.
constexpr int SettledAfterMs = 5000;

bool OfficeConnectionOffered()
{
    const StartupHooks& parts = StartupHooks::Get();
    return settings().LanSync == 1 && !settings().LanDBFolder.isEmpty() && parts.canReachMainDatabase && parts.canReachMainDatabase();
}

// A schema step that others' objects on the server stop changed nothing: the station names them
// and goes on without the office, as when it can not reach it.
void upgradeOffice()
{
    try {
        UpgradeDatabase();
    } catch (const ObjectsInTheWay& e) {
        CloseDatabases();
        settings().DBUnavailable = true;
        MsgBox(DescribeForUser(e), MsgIcon::Critical);
    }
}

// A main file of another office than the one its place held is opened as it is (only the user
// knows which office the place holds now), once told which offices they are and how a restore
// brings one back.
void tellIdentityInDoubt()
{
    const std::function<QString()>& doubt = StartupHooks::Get().identityInDoubt;
    if (!doubt)
        return;
    if (const QString text = doubt(); !text.isEmpty())
        MsgBox(text
                   + QStringLiteral("\nΤο γραφείο ανοίγει τώρα όπως είναι· ό,τι αποθηκευτεί γράφεται στη βάση δεδομένων που "
                                    "βρίσκεται τώρα στο \"%1\".")
                         .arg(OfficePlace::Of(DatabaseFolder())->Shown()),
               MsgIcon::Warning);
}
} // namespace

QString StartWaitText(const QString& folder)
{
    bool backups = false;
    QString awaited = OfficeHolder(folder, &backups);
    // The finishing's own hold, once it has the place, is no wait.
    if (awaited == DescribeGateHolder(GateHolderText(GateWork::Restore)))
        awaited.clear();
    const QString shown = OfficePlace::Of(folder)->Shown();
    // Shared holders may be the finishing's own hold as it puts the photos back: not told as a wait.
    if (awaited.isEmpty())
        return QStringLiteral("Το πρόγραμμα ολοκληρώνει μια επαναφορά του γραφείου \"%1\" που είχε διακοπεί%2. Θα ανοίξει "
                              "το γραφείο μόλις ολοκληρωθεί.")
            .arg(shown, backups ? QStringLiteral(", αφού τελειώσει όποιο αντίγραφο ασφαλείας διαβάζει αυτή τη στιγμή τα "
                                                 "αρχεία του")
                                : QString());
    return QStringLiteral("Το πρόγραμμα θα ολοκληρώσει μια επαναφορά του γραφείου \"%1\" που είχε διακοπεί, και περιμένει "
                          "πρώτα να τελειώσει %2. Θα ανοίξει το γραφείο μόλις τελειώσει.")
        .arg(shown, awaited);
}

void FinishCutRestoreAtStart()
{
    const StartupHooks& parts = StartupHooks::Get();
    if (!parts.finishCutRestore)
        return;
    const QString folder = DatabaseFolder();
    // It may wait for another station's restore, or for the backups reading the files: the user sees
    // what for, not an empty screen.
    QString told;
    WhileTellingTheWait([&] { told = parts.finishCutRestore(); }, [&folder] { return StartWaitText(folder); });
    if (!told.isEmpty())
        MsgBox(told, MsgIcon::Warning);
}

void Main()
{
    StartupHooks& parts = StartupHooks::Get();
    // An installed program's user without a settings file has not said yet where the office's data
    // lives; a program folder without one is damaged, as it always was.
    if (InstalledProgram() && !QFileInfo::exists(SettingsFilePath()) && !FirstStartDialog::Ask())
        AppExit(0);
    const auto readSettings = [] {
        if (ReadSettings()) {
            // The options name where the backups are kept: a damaged office met before the main
            // window opens offers the restore from there, not from the folder beside the program.
            ReadIniSettings();
            return;
        }
        MsgBox(QStringLiteral("Ένα από τα αρχεία του προγράμματος δεν βρέθηκε, ή η μορφή του αρχείου\n"
                              "δεν είναι έγκυρη.\n"
                              "Η εκκίνηση του προγράμματος είναι αδύνατη."),
               MsgIcon::Critical, MsgButtons::Ok, AppTitle());
        AppExit(0);
    };
    readSettings();
    // Its office folder gone or no longer writable (a share unmounted, rights taken away), an
    // installed station asks again where the office is, as at its first start, rather than warn and
    // end at every start: its settings file lies out of the user's sight.
    if (InstalledProgram()) {
        for (QString fault; !(fault = OfficeFolderWriteFault(DatabaseFolder())).isEmpty();) {
            if (!FirstStartDialog::AskAgain(fault))
                AppExit(0);
            readSettings();
        }
    }
    // A restore cut short after its swap is finished before anything reads the files it replaced.
    FinishCutRestoreAtStart();
    run(parts.showSplash);
    // Later windows open their image pickers in the last folder used, which begins as the program
    // folder (the home folder for an installed program).
    settings().LastImageFolder = BrowseFolder();
    // Every change notice names this station's address, from the first write of the run on; the
    // change poller tells program runs apart by their token, not by it.
    settings().LocalIP = GetLocalIPAddress();
    OpenAppointmentsDatabase();
    if (OpenDatabases()) {
        ReportReadOnlyDatabaseFolder();
        upgradeOffice();
        TellOthersActingOnOffice();
        // The station knows its office by it where the main file is later damaged or made anew.
        bool disputed = false;
        try {
            if (dbMain && dbUser) {
                const QString identity = OfficeIdentity(*dbMain);
                disputed = IdentityDisputed(DatabaseFolder(), identity, IdentityCopy(*dbUser));
                if (!disputed)
                    RememberIdentity(DatabaseFolder(), identity);
            }
        } catch (const DatabaseError&) {
        }
        if (disputed)
            tellIdentityInDoubt();
    }

    if (OfficeConnectionOffered()) {
        const MsgResult answer =
            MsgBox(QStringLiteral("Ο υπολογιστής έχει πρόσβαση στην κύρια βάση δεδομένων.\n"
                                  "Θέλετε να συνδεθείτε με την κύρια βάση δεδομένων;\n"
                                  "\n"
                                  "Αν επιλέξετε \"Ναί\" το πρόγραμμα θα ενημερώσει την κύρια βάση δεδομένων με τις μέχρι τώρα\n"
                                  "αλλαγές που έχετε πραγματοποιήσει."),
                   MsgIcon::Question, MsgButtons::YesNo, AppTitle(), MsgKind::Harmless);
        if (answer == MsgResult::Yes) {
            // The user logs in first: what is replayed is replayed in the user's name.
            run(parts.closeSplash);
            run(parts.showLanSync);
        }
    }

    run(parts.initLanguages);
    run(parts.loadLocations);
    run(parts.loadTypes);
    run(parts.loadScopes);
    run(parts.showMainWindow);
}

int RunOrvalis(QApplication& app)
{
    SetAppTitle(QStringLiteral("Orvalis"));
    Main();
    // Only a run of the program backs up by itself: the tests that call Main never start it.
    run(StartupHooks::Get().startBackups);
    // What the start reads for later leaves the processors and the disk to the user's first
    // command: the first list of a large office opened at once does not wait for every client's
    // name, nor share the processors with a read of every page.
    QTimer::singleShot(SettledAfterMs, &app, [] {
        if (settings().DBUnavailable)
            return;
        // Read now so that no editor waits for them; one opened before then reads them itself.
        LoadPartyNameLists();
        // Damage inside a table passes the open unseen: every page is read once, behind the window.
        CheckOfficePages();
    });
    return app.exec();
}
