// Prepares a program folder as an installation would: a default settings file with a station code
// of its own, and the three database files with the whole schema. Existing files are left alone.
// Run from an installed package's folder, it prepares the user's folders instead.
// --office ADDRESS names the office's place for a new settings file: a folder, whose two database
// files it makes, or a postgresql:// address, whose schema it makes on the server.

#include "core/AppState.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "platform/CommandLine.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"
#include "platform/OfficePlace.h"
#include "platform/ProgramLocale.h"
#include "platform/ServerFault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <vector>

namespace {

// Each database file the step may make, with what the user reads of it.
struct MadeFile
{
    QString path, what;
    bool before = false;
};

} // namespace

int main(int argc, char* argv[])
{
    CommandLine line(QStringLiteral("OrvalisSetup"),
                     QStringLiteral("Ετοιμάζει τον φάκελο του προγράμματος: το αρχείο ρυθμίσεων και τις τρεις βάσεις "
                                    "δεδομένων, όσα λείπουν."),
                     {{QStringLiteral("folder"),
                       QStringLiteral("Ετοιμάζει τον ΦΑΚΕΛΟ αντί για τον φάκελο του προγράμματος."),
                       QStringLiteral("ΦΑΚΕΛΟΣ")},
                      {QStringLiteral("office"),
                       QStringLiteral("Το γραφείο του νέου αρχείου ρυθμίσεων: ένας ΦΑΚΕΛΟΣ, του οποίου φτιάχνει τις δύο βάσεις, "
                                      "ή μια διεύθυνση postgresql://, στην οποία φτιάχνει το σχήμα στον διακομιστή."),
                       QStringLiteral("ΓΡΑΦΕΙΟ")}},
                     false);
    if (const std::optional<int> done = line.Parse(argc, argv))
        return *done;
    QCoreApplication app(argc, argv);
    UseProgramLocale();
    QTextStream out(stdout), err(stderr);
    const auto fail = [&err](const QString& reason) {
        err << QStringLiteral("OrvalisSetup: ") << reason << Qt::endl;
        return 1;
    };
    QString folder = QCoreApplication::applicationDirPath();
    if (line.isSet(QStringLiteral("folder")))
        folder = QDir(line.value(QStringLiteral("folder"))).absolutePath();
    QString office;
    if (line.isSet(QStringLiteral("office"))) {
        const auto place = OfficePlace::Of(line.value(QStringLiteral("office")));
        // The settings file keeps the address as it is: a password belongs in ~/.pgpass.
        if (place->CarriesPassword()) {
            err << QStringLiteral("Η διεύθυνση του γραφείου περιέχει κωδικό πρόσβασης: φυλάξτε τον στο ~/.pgpass.") << Qt::endl;
            return 2;
        }
        office = place->Named();
    }
    const auto cannotMake = [&fail](const QString& made) {
        return fail(QStringLiteral("δεν ήταν δυνατό να φτιαχτεί ο φάκελος «%1»: ελέγξτε ότι ο γονικός του φάκελος υπάρχει "
                                   "και ότι έχετε δικαίωμα εγγραφής σε αυτόν.")
                        .arg(QDir::toNativeSeparators(made)));
    };
    // Made before it is looked at: a folder that is not there would pass for an installed program's,
    // whose files go to the user's own folders.
    if (line.isSet(QStringLiteral("folder")) && !QDir().mkpath(folder))
        return cannotMake(folder);
    SetAppFolder(folder);
    SetAppExeName(QStringLiteral("Orvalis"));

    QStringList folders = {ConfigFolder(), DataFolder()};
    if (!office.isEmpty())
        if (const QString databases = OfficePlace::Of(office)->FilesFolder(); !databases.isEmpty())
            folders << databases;
    for (const QString& made : std::as_const(folders))
        if (!QDir().mkpath(made))
            return cannotMake(made);
    const QString settings = SettingsFilePath();
    if (QFileInfo::exists(settings)) {
        out << QStringLiteral("Το αρχείο ρυθμίσεων υπάρχει ήδη και έμεινε όπως ήταν: %1").arg(settings) << Qt::endl;
    } else {
        if (!WriteNewSettings(office))
            return fail(QStringLiteral("δεν ήταν δυνατό να γραφτεί το αρχείο ρυθμίσεων «%1»: ελέγξτε τα δικαιώματα "
                                       "εγγραφής του φακέλου και τον ελεύθερο χώρο του δίσκου.")
                            .arg(settings));
        out << QStringLiteral("Φτιάχτηκε το αρχείο ρυθμίσεων: %1").arg(settings) << Qt::endl;
    }

    const QString databaseFolder = office.isEmpty() ? DataFolder() : office;
    const auto place = OfficePlace::Of(databaseFolder);
    // A server's schemas are made in its database; a folder's files are named one by one.
    const bool asSchemas = place->CopiedAsRows();
    std::vector<MadeFile> files;
    if (!asSchemas) {
        files.push_back({QDir(databaseFolder).filePath(QStringLiteral("Orvalis.MDB")), QStringLiteral("Η βάση του γραφείου")});
        files.push_back({QDir(databaseFolder).filePath(QStringLiteral("User.MDB")), QStringLiteral("Η βάση των χρηστών")});
    }
    files.push_back({QDir(DataFolder()).filePath(QStringLiteral("Apprem.MDB")), QStringLiteral("Η βάση των ραντεβού")});
    for (MadeFile& f : files)
        f.before = QFileInfo::exists(f.path);
    try {
        CreateMissingDatabases(databaseFolder, DataFolder());
    } catch (const DatabaseError& e) {
        // The reason the user can act on, without the engine's own English words.
        const auto* fault = dynamic_cast<const ServerFault*>(&e);
        return fail(QStringLiteral("δεν ήταν δυνατό να φτιαχτούν οι βάσεις δεδομένων στο «%1»: %2")
                        .arg(place->Shown(),
                             fault ? ServerFaultText(int(fault->reason())) : DatabaseErrorText(e.code())));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("δεν ήταν δυνατό να φτιαχτούν οι βάσεις δεδομένων στο «%1» (%2).")
                        .arg(place->Shown(), QString::fromLocal8Bit(e.what())));
    }
    if (asSchemas)
        out << QStringLiteral("Η βάση του γραφείου και η βάση των χρηστών είναι έτοιμες στον διακομιστή: %1")
                   .arg(place->Shown())
            << Qt::endl;
    for (const MadeFile& f : files)
        out << f.what << (f.before ? QStringLiteral(" υπάρχει ήδη και έμεινε όπως ήταν: ") : QStringLiteral(" φτιάχτηκε: "))
            << f.path << Qt::endl;
    return 0;
}
