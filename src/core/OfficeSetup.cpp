#include "core/OfficeSetup.h"
#include "core/DatabaseCheck.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {
struct OfficeFile
{
    const char* name;
    DbFile file;
};
const OfficeFile kOfficeFiles[] = {{"Orvalis.MDB", DbFile::Main}, {"User.MDB", DbFile::User}};
const OfficeFile kStationFile = {"Apprem.MDB", DbFile::Appointments};

void createMissing(const QString& folder, const OfficeFile& f)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(f.name));
    if (!QFileInfo::exists(path))
        CreateDatabaseFile(path, f.file);
}
} // namespace

void CreateMissingDatabases(const QString& databaseFolder, const QString& appointmentsFolder)
{
    if (Database::IsServerAddress(databaseFolder))
        CreateServerDatabase(databaseFolder);
    else if (!databaseFolder.isEmpty())
        for (const OfficeFile& f : kOfficeFiles)
            createMissing(databaseFolder, f);
    if (!appointmentsFolder.isEmpty())
        createMissing(appointmentsFolder, kStationFile);
}

bool WriteNewSettings(const QString& databaseFolder)
{
    StationCode = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    DBFolder = databaseFolder;
    CustomLanguage = QStringLiteral("Επιλογή Χρήστη");
    return SaveSettings();
}

QString OfficeFolderFault(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Δεν ορίσατε φάκελο.");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Ο φάκελος «%1» δεν υπάρχει.").arg(folder);
    for (const OfficeFile& f : kOfficeFiles) {
        const QString name = QString::fromLatin1(f.name);
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isFile())
            return QStringLiteral("Ο φάκελος «%1» δεν περιέχει το αρχείο %2 της βάσης δεδομένων.").arg(folder, name);
        try {
            const auto db = Database::Open(path);
            RequireProgramDatabase(*db, f.file);
        } catch (const DatabaseError& e) {
            return QStringLiteral("Το αρχείο «%1»: %2").arg(path, DescribeForUser(e));
        }
    }
    return QString();
}
