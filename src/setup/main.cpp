// Prepares a program folder as an installation would: a default settings file with a station code
// of its own, and the three database files with the whole schema. Existing files are left alone.
// Run from an installed package's folder, it prepares the user's folders instead.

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
                       QStringLiteral("ΦΑΚΕΛΟΣ")}},
                     false);
    if (const std::optional<int> done = line.Parse(argc, argv))
        return *done;
    QCoreApplication app(argc, argv);
    UseProgramLocale();
    QString folder = QCoreApplication::applicationDirPath();
    if (line.isSet(QStringLiteral("folder")))
        folder = QDir(line.value(QStringLiteral("folder"))).absolutePath();
    SetAppFolder(folder);
    SetAppExeName(QStringLiteral("Orvalis"));

    try {
        if (!QDir().mkpath(ConfigFolder()) || !QDir().mkpath(DataFolder())) {
            std::fprintf(stderr, "can not make %s or %s\n", qPrintable(ConfigFolder()), qPrintable(DataFolder()));
            return 1;
        }
        if (!QFileInfo::exists(SettingsFilePath()) && !WriteNewSettings(QString())) {
            std::fprintf(stderr, "can not write %s\n", qPrintable(SettingsFilePath()));
            return 1;
        }
        CreateMissingDatabases(DataFolder(), DataFolder());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
