// Prepares a program folder as an installation would: a default settings file with a station code
// of its own, and the three database files with the whole schema. Existing files are left alone.
// Run from an installed package's folder, it prepares the user's folders instead.
// --office ADDRESS names the office's place: a folder, whose two database files it makes, or a
// postgresql:// address, whose schema it makes on the server. The settings name it only once that
// was done: a new settings file, or an existing one changed from the office it named. Without it, a
// station whose settings name an office of its own has that office checked (a server's upgraded),
// never a new one made in its data folder.

#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/AppState.h"
#include "platform/files/OwnFiles.h"
#include "core/OfficeMove.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "platform/basics/CommandLine.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerAddress.h"
#include "platform/desktop/ProgramLocale.h"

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
                       QStringLiteral("Το γραφείο που ορίζουν οι ρυθμίσεις, αφού απαντήσει: ένας ΦΑΚΕΛΟΣ, του οποίου φτιάχνει τις "
                                      "δύο βάσεις, ή μια διεύθυνση postgresql://, στην οποία φτιάχνει το σχήμα στον διακομιστή."),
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

    // The station's settings are read first: a station whose settings name an office of its own (a
    // shared folder or a server) is that office's, which is checked (a server's brought up to date)
    // and never made anew beside it; and a file that can not be changed costs nothing made.
    const QString settingsFile = SettingsFilePath();
    const bool hadSettings = QFileInfo::exists(settingsFile);
    if (hadSettings && !ReadSettings())
        return fail(QStringLiteral("το αρχείο ρυθμίσεων «%1» υπάρχει, αλλά δεν διαβάζεται ή η μορφή του δεν είναι έγκυρη, και "
                                   "δεν άλλαξε: δεν φτιάχτηκε τίποτα. Μετακινήστε το αλλού και εκτελέστε ξανά την εντολή, "
                                   "για να φτιαχτεί νέο.")
                        .arg(settingsFile));
    const QString before = hadSettings ? settings().DBFolder : QString();
    const bool stationsOwn = office.isEmpty() && !before.isEmpty()
                             && OfficePlace::Of(before)->Normal() != OfficePlace::Of(DataFolder())->Normal();

    QStringList folders = {ConfigFolder(), DataFolder()};
    if (!office.isEmpty())
        if (const QString databases = OfficePlace::Of(office)->FilesFolder(); !databases.isEmpty())
            folders << databases;
    for (const QString& made : std::as_const(folders))
        if (!QDir().mkpath(made))
            return cannotMake(made);
    const QString databaseFolder = !office.isEmpty() ? office : stationsOwn ? before : DataFolder();
    const auto place = OfficePlace::Of(databaseFolder);
    // A server's schemas are made in its database; a folder's files are named one by one.
    const bool asSchemas = place->CopiedAsRows();
    std::vector<MadeFile> files;
    if (!asSchemas) {
        files.push_back({QDir(databaseFolder).filePath(OwnFileName(OwnName::MainDatabase)), QStringLiteral("Η βάση του γραφείου")});
        files.push_back({QDir(databaseFolder).filePath(OwnFileName(OwnName::UserDatabase)), QStringLiteral("Η βάση των χρηστών")});
    }
    files.push_back({QDir(DataFolder()).filePath(OwnFileName(OwnName::Appointments)), QStringLiteral("Η βάση των ραντεβού")});
    for (MadeFile& f : files)
        f.before = QFileInfo::exists(f.path);
    // The settings name the office only once it answered: a station is never left naming a place
    // that refused.
    const QString untouched = (hadSettings ? QStringLiteral("\nΤο αρχείο ρυθμίσεων «%1» έμεινε όπως ήταν.")
                                           : QStringLiteral("\nΤο αρχείο ρυθμίσεων «%1» δεν φτιάχτηκε."))
                                  .arg(settingsFile);
    const bool changes = hadSettings && !office.isEmpty() && OfficePlace::Of(before)->Normal() != place->Normal();
    try {
        // What a move left there is no office to make or upgrade, whatever of it is missing: the
        // same move run again finishes it, or the office is where it went.
        if (const QString refused = OfficeSetupRefusal(databaseFolder, stationsOwn); !refused.isEmpty())
            return fail((stationsOwn ? QStringLiteral("ο σταθμός ανοίγει το γραφείο «%1»: ").arg(place->Shown()) : QString())
                        + refused + untouched);
        QStringList differing;
        try {
            if (asSchemas)
                differing = ServerObjectsDiffering(databaseFolder);
        } catch (const DatabaseError&) {
            // A server that refuses to be read is told by the step below, in the words it always was.
        }
        CreateMissingDatabases(databaseFolder, DataFolder());
        if (!differing.isEmpty()) {
            if (const QStringList left = ServerObjectsDiffering(databaseFolder); !left.isEmpty())
                return fail(QStringLiteral("στο γραφείο «%1» δεν μπόρεσαν να φτιαχτούν ξανά: %2. Ένα κλειδί δεν φτιάχνεται όσο κάποιες "
                                           "εγγραφές του πίνακα έχουν την ίδια ή καμία τιμή στη στήλη του· ο διαχειριστής του "
                                           "διακομιστή τις διορθώνει και εκτελεί ξανά αυτή την εντολή.%3")
                                .arg(place->Shown(), left.join(QStringLiteral(", ")), untouched));
            out << QStringLiteral("Στο γραφείο «%1» φτιάχτηκαν ξανά ή ενεργοποιήθηκαν ξανά όσα δεν ήταν όπως τα φτιάχνει το "
                                  "πρόγραμμα: %2.")
                       .arg(place->Shown(), differing.join(QStringLiteral(", ")))
                << Qt::endl;
        }
        // An office found there is known by its copy too, as a start would keep it.
        KeepPlaceIdentityCopy(databaseFolder);
    } catch (const DatabaseError& e) {
        // The reason the user can act on, without the engine's own English words.
        const QString unfinished = UnfinishedMoveBehind(databaseFolder, e);
        return fail(QStringLiteral("δεν ήταν δυνατό να φτιαχτούν οι βάσεις δεδομένων στο «%1»: %2%3")
                        .arg(place->Shown(), unfinished.isEmpty() ? DatabaseFaultText(e) : unfinished, untouched));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("δεν ήταν δυνατό να φτιαχτούν οι βάσεις δεδομένων στο «%1» (%2).")
                        .arg(place->Shown(), QString::fromLocal8Bit(e.what())));
    }
    const QString cannotWrite = QStringLiteral("δεν ήταν δυνατό να γραφτεί το αρχείο ρυθμίσεων «%1»: ελέγξτε τα δικαιώματα "
                                               "εγγραφής του φακέλου και τον ελεύθερο χώρο του δίσκου.");
    if (!hadSettings) {
        if (!WriteNewSettings(office))
            return fail(cannotWrite.arg(settingsFile));
        out << QStringLiteral("Φτιάχτηκε το αρχείο ρυθμίσεων: %1").arg(settingsFile) << Qt::endl;
    } else if (changes) {
        settings().DBFolder = office;
        if (!SaveSettings())
            return fail(cannotWrite.arg(settingsFile) + QStringLiteral(" Ο σταθμός ανοίγει ακόμη το γραφείο «%1».")
                                                        .arg(OfficePlace::Of(before)->Shown()));
        out << QStringLiteral("Το αρχείο ρυθμίσεων %1 άλλαξε: ο σταθμός άνοιγε το γραφείο «%2» και τώρα ανοίγει το «%3».")
                   .arg(settingsFile, OfficePlace::Of(before)->Shown(), place->Shown())
            << Qt::endl;
        // The station checked the old server against the office's certificate authority; nothing
        // checks the new one, and the administrator is told so rather than finding out.
        const std::optional<ServerPlace> was = PlaceOf(before), now = PlaceOf(office);
        if (was && now && !was->caFile.isEmpty() && now->caFile.isEmpty())
            out << QStringLiteral("Προσοχή: η νέα διεύθυνση δεν ορίζει την αρχή πιστοποίησης του γραφείου (sslrootcert=%1), "
                                  "όπως η προηγούμενη: ο σταθμός δεν ελέγχει πια ότι ο διακομιστής είναι του γραφείου. "
                                  "Προσθέστε την στη διεύθυνση, αν δεν το θέλετε έτσι.")
                       .arg(was->caFile)
                << Qt::endl;
    } else {
        out << QStringLiteral("Το αρχείο ρυθμίσεων υπάρχει ήδη και έμεινε όπως ήταν: %1").arg(settingsFile) << Qt::endl;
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
