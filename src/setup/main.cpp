// Prepares a program folder as an installation would: a default settings file with a station code
// of its own, and the three database files with the whole schema. Existing files are left alone.

#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/Database.h"
#include "platform/ProgramLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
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
    SetAppFolder(folder);
    SetAppExeName(QStringLiteral("Orvalis"));

    try {
        if (!QFileInfo::exists(SettingsFilePath())) {
            StationCode = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            DBFolder.clear();
            CustomLanguage = QStringLiteral("Επιλογή Χρήστη");
            if (!SaveSettings()) {
                std::fprintf(stderr, "can not write %s\n", qPrintable(SettingsFilePath()));
                return 1;
            }
        }
        const struct { const char* name; DbFile file; } files[] = {
            {"Orvalis.MDB", DbFile::Main}, {"User.MDB", DbFile::User}, {"Apprem.MDB", DbFile::Appointments}};
        for (const auto& f : files) {
            const QString path = AppFolder() + QString::fromLatin1(f.name);
            if (!QFileInfo::exists(path))
                CreateDatabaseFile(path, f.file);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
