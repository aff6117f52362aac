// Prepares a program folder as an installation would: a default settings file with a station code
// of its own, and the three database files with the whole schema. Existing files are left alone.
// Run from an installed package's folder, it prepares the user's folders instead.
// --office ADDRESS names the office's place for a new settings file: a folder, whose two database
// files it makes, or a postgresql:// address, whose schema it makes on the server.

#include "core/AppState.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "platform/Database.h"
#include "platform/ProgramLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    UseProgramLocale();
    QString folder = QCoreApplication::applicationDirPath();
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--folder"));
    if (at > 0 && at + 1 < args.size())
        folder = QDir(args.at(at + 1)).absolutePath();
    QString office;
    const int officeAt = args.indexOf(QStringLiteral("--office"));
    if (officeAt > 0 && officeAt + 1 < args.size()) {
        office = args.at(officeAt + 1);
        if (!Database::IsServerAddress(office))
            office = QDir(office).absolutePath();
        // The settings file keeps the address as it is: a password belongs in ~/.pgpass.
        else if (Database::DisplayAddress(office) != office) {
            std::fprintf(stderr, "the office's address holds a password: keep it in ~/.pgpass instead\n");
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
