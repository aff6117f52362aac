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
#include "platform/ProgramLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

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
    QString folder = QCoreApplication::applicationDirPath();
    if (line.isSet(QStringLiteral("folder")))
        folder = QDir(line.value(QStringLiteral("folder"))).absolutePath();
    QString office;
    if (line.isSet(QStringLiteral("office"))) {
        office = line.value(QStringLiteral("office"));
        if (!Database::IsServerAddress(office))
            office = QDir(office).absolutePath();
        // The settings file keeps the address as it is: a password belongs in ~/.pgpass.
        else if (Database::DisplayAddress(office) != office) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("Η διεύθυνση του γραφείου περιέχει κωδικό πρόσβασης: φυλάξτε τον στο ~/.pgpass.")));
            return 2;
        }
    }
    SetAppFolder(folder);
    SetAppExeName(QStringLiteral("Orvalis"));

    try {
        if (!QDir().mkpath(ConfigFolder()) || !QDir().mkpath(DataFolder())) {
            std::fprintf(stderr, "can not make %s or %s\n", qPrintable(ConfigFolder()), qPrintable(DataFolder()));
            return 1;
        }
        if (!QFileInfo::exists(SettingsFilePath()) && !WriteNewSettings(office)) {
            std::fprintf(stderr, "can not write %s\n", qPrintable(SettingsFilePath()));
            return 1;
        }
        CreateMissingDatabases(office.isEmpty() ? DataFolder() : office, DataFolder());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
