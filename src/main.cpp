#include "backup/BackupCommand.h"
#include "backup/MoveCommand.h"
#include "backup/RestoreCommand.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "lansync/LanSyncWindow.h"
#include "mainwindow/CommandLineExport.h"
#include "mainwindow/InstallMainWindow.h"
#include "platform/desktop/Application.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/CommandLine.h"
#include "platform/files/CommandLog.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"

#include <QDir>

#include <QTextStream>

int main(int argc, char* argv[])
{
    // Each option is declared here once; the man pages (packaging/Orvalis.1 and packaging/el/Orvalis.1) list the same.
    CommandLine line(QStringLiteral("Orvalis"), QStringLiteral("Η διαχείριση του κτηματομεσιτικού γραφείου."),
                     {{QStringLiteral("backup"),
                       QStringLiteral("Παίρνει ένα αντίγραφο ασφαλείας των βάσεων, χωρίς παράθυρο και σύνδεση χρήστη, "
                                      "για τον προγραμματιστή εργασιών του γραφείου."),
                       {}, true},
                      {QStringLiteral("export"),
                       QStringLiteral("Γράφει χωρίς παράθυρο τους πελάτες (.vcf), τα ραντεβού (.ics) ή τη λίστα "
                                      "των ακινήτων (.csv, .ods) στο ΑΡΧΕΙΟ."),
                       QStringLiteral("ΑΡΧΕΙΟ"), true},
                      {QStringLiteral("force"),
                       QStringLiteral("Με το --export: γράφει πάνω σε ΑΡΧΕΙΟ που υπάρχει ήδη."),
                       {}, false, false, QStringLiteral("export")},
                      {QStringLiteral("restore"),
                       QStringLiteral("Χωρίς παράθυρο: μόνο του δείχνει τα αντίγραφα ασφαλείας, με \"latest\" επαναφέρει το "
                                      "νεότερο, με το όνομα ή τη διαδρομή ενός αντιγράφου εκείνο."),
                       {}, true, true},
                      {QStringLiteral("move-office-to"),
                       QStringLiteral("Μεταφέρει χωρίς παράθυρο όλο το γραφείο στη ΘΕΣΗ (έναν κατάλογο ή μια διεύθυνση "
                                      "postgresql:// του διακομιστή του γραφείου), σε ένα ελεγμένο βήμα· ζητά το όνομα και "
                                      "τον κωδικό ενός διαχειριστή."),
                       QStringLiteral("ΘΕΣΗ"), true},
                      {QStringLiteral("office"),
                       QStringLiteral("Το γραφείο αυτής της εκτέλεσης, αντί για εκείνο των ρυθμίσεων: ο ΦΑΚΕΛΟΣ της βάσης "
                                      "δεδομένων ή μια διεύθυνση postgresql:// του διακομιστή του γραφείου, χωρίς κωδικό "
                                      "πρόσβασης (αυτός φυλάγεται στο ~/.pgpass)."),
                       QStringLiteral("ΓΡΑΦΕΙΟ")}});
    if (const std::optional<int> done = line.Parse(argc, argv))
        return *done;
    if (line.isSet(QStringLiteral("office"))) {
        const auto office = OfficePlace::Of(line.value(QStringLiteral("office")));
        // A password on the command line is seen by every user of the computer and kept in shell histories.
        if (office->CarriesPassword()) {
            QTextStream(stderr) << QStringLiteral("Orvalis: η διεύθυνση του γραφείου περιέχει κωδικό πρόσβασης· "
                                                  "φυλάξτε τον στο ~/.pgpass και δώστε τη διεύθυνση χωρίς αυτόν.\n");
            return 2;
        }
        SetOfficeForRun(office->Named());
    }

    // A backup for the office's own scheduler: no display, no window, no login.
    // The terminal gets Greek sentences only; the engine's details go to the log they name.
    if (line.isSet(QStringLiteral("backup"))) {
        QCoreApplication app(argc, argv);
        return RunAtTerminal(CommandLogFile(), RunBackupCommand);
    }
    // A restore for a script or an administrator at a terminal: no display, no window.
    if (line.isSet(QStringLiteral("restore"))) {
        QCoreApplication app(argc, argv);
        return RunAtTerminal(CommandLogFile(), [&app](QTextStream& out, QTextStream& err) {
            return RunRestoreCommand(app.arguments(), out, err);
        });
    }
    // A move of the office for its administrator at a terminal: no display, no window; Greek sentences only,
    // as for the backup.
    if (line.isSet(QStringLiteral("move-office-to"))) {
        QCoreApplication app(argc, argv);
        const QString to = line.value(QStringLiteral("move-office-to"));
        return RunAtTerminal(CommandLogFile(), [&to](QTextStream& out, QTextStream& err) {
            return RunMoveOfficeCommand(to, out, err, TerminalInput());
        });
    }
    // An export for a script runs where there is no display.
    const bool exportOnly = line.isSet(QStringLiteral("export"));
    if (exportOnly)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    InstallMainWindow();
    InstallLanSync();
    // The terminal gets its Greek sentences only, as for the backup; the engine's details go to the log.
    if (exportOnly)
        return RunAtTerminal(CommandLogFile(), [argc, argv](QTextStream&, QTextStream&) { return RunCommandLineExport(argc, argv); });
    // The window tells the user in its boxes; what the engine and the libraries write to the error output
    // (SQLite's "file is not a database", libpq's "Is the server running…") goes to the log, not to the
    // terminal it was started from.
    return RunAtTerminal(CommandLogFile(), [&app](QTextStream&, QTextStream&) {
        try {
            return RunOrvalis(app);
        } catch (const std::exception& error) {
            // Start-up failed before the window loop could report it (a locked database during the upgrade).
            ShowUnexpectedError(error);
            return 1;
        }
    });
}
