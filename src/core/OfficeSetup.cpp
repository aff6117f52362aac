#include "core/OfficeSetup.h"
#include "platform/files/OwnFiles.h"
#include "core/DatabaseCheck.h"
#include "core/NewerOffice.h"
#include "core/OfficeMove.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

namespace {
struct OfficeFile
{
    OwnName name;
    DbFile file;
};
const OfficeFile kOfficeFiles[] = {{OwnName::MainDatabase, DbFile::Main}, {OwnName::UserDatabase, DbFile::User}};
const OfficeFile kStationFile = {OwnName::Appointments, DbFile::Appointments};

void createMissing(const QString& folder, const OfficeFile& f)
{
    const QString path = QDir(folder).filePath(OwnFileName(f.name));
    if (!QFileInfo::exists(path))
        CreateDatabaseFile(path, f.file);
}
} // namespace

void CreateMissingDatabases(const QString& databaseFolder, const QString& appointmentsFolder)
{
    if (OfficePlace::Of(databaseFolder)->CopiedAsRows())
        CreateServerDatabase(databaseFolder);
    else if (!databaseFolder.isEmpty())
        for (const OfficeFile& f : kOfficeFiles)
            createMissing(databaseFolder, f);
    if (!appointmentsFolder.isEmpty())
        createMissing(appointmentsFolder, kStationFile);
}

bool WriteNewSettings(const QString& databaseFolder)
{
    settings().StationCode = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    settings().DBFolder = databaseFolder;
    settings().CustomLanguage = QStringLiteral("Επιλογή Χρήστη");
    return SaveSettings();
}

QString OfficeFolderFault(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Δεν ορίσατε φάκελο.");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Ο φάκελος «%1» δεν υπάρχει.").arg(folder);
    if (const QString unfinished = UnfinishedMoveText(folder); !unfinished.isEmpty())
        return unfinished;
    for (const OfficeFile& f : kOfficeFiles) {
        const QString name = OwnFileName(f.name);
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
    return OfficeFolderWriteFault(folder);
}

QString OfficeServerFault(const QString& address)
{
    const QString shown = Database::DisplayAddress(address);
    // An office made whole once that lost a part since is to be restored, as the setup step tells it;
    // only a place never made is to be prepared.
    const auto toRestore = [&address](const QString& otherwise) {
        const QString refused = OfficeSetupRefusal(address, true);
        return refused.isEmpty() ? otherwise : refused;
    };
    try {
        const auto main = Database::Open(address);
        if (const QString unfinished = UnfinishedMoveText(address, main.get()); !unfinished.isEmpty())
            return unfinished;
        const auto user = AttachProgramUser(*main, address);
        for (const auto& [db, file] : {std::pair{main.get(), DbFile::Main}, std::pair{user.get(), DbFile::User}}) {
            // An office of an earlier version is taken: the start of this station brings it up to
            // date, as it does for every station of this version that opens it first.
            const int version = db->SchemaVersion();
            if (version > SchemaVersion)
                return NewerOfficeText(version, SchemaVersion);
            if (const QString fault = ProgramDatabaseFault(*db, file); !fault.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(shown), qPrintable(fault));
                const QString notOffice = ServerFaultText(int(ServerFault::Reason::NotOffice));
                return version > 0 || db->VersionEmptied() ? toRestore(notOffice) : notOffice;
            }
        }
    } catch (const NotProgramDatabase& e) {
        return toRestore(DescribeForUser(e));
    } catch (const DatabaseError& e) {
        return DescribeForUser(e);
    }
    return QString();
}

QString OfficeFolderWriteFault(const QString& folder)
{
    // A server answers for its own writes, statement by statement.
    if (OfficePlace::Of(folder)->DecidesWritesItself())
        return QString();
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Δεν ορίσατε φάκελο.");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Ο φάκελος «%1» δεν υπάρχει.").arg(folder);
    const QString cannotWrite = QStringLiteral("Δεν επιτρέπεται η εγγραφή στον φάκελο «%1».\n"
                                               "Ελέγξτε τα δικαιώματα πρόσβασης του φακέλου ή του κοινόχρηστου "
                                               "φακέλου του δικτύου.");
    // A name no other station picks at the same moment, and no file of the office.
    QFile probe(QDir(folder).filePath(QStringLiteral(".orvalis-probe-%1").arg(QUuid::createUuid().toString(QUuid::Id128))));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return cannotWrite.arg(folder);
    const bool written = probe.write("probe", 5) == 5 && probe.flush();
    probe.close();
    if (!probe.remove() || !written)
        return cannotWrite.arg(folder);
    for (const OfficeFile& f : kOfficeFiles) {
        QFile file(QDir(folder).filePath(OwnFileName(f.name)));
        // Opened for writing, nothing written: the file is left as it was.
        if (file.exists() && !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return QStringLiteral("Δεν επιτρέπεται η εγγραφή στο αρχείο «%1» της βάσης δεδομένων.\n"
                                  "Ελέγξτε τα δικαιώματα πρόσβασης του αρχείου.")
                .arg(file.fileName());
    }
    return QString();
}

namespace {

// What an office that was made whole once has lost, told by name with the restore as the way on:
// the setup step makes none of it again, as a table made anew is empty and the office would then
// open as a whole one without its records.
QString lostPartText(const QString& shown, const QString& lost)
{
    return QStringLiteral("Το γραφείο \"%1\" δεν είναι ακέραιο: %2. Δεν φτιάχτηκε τίποτα, γιατί ό,τι λείπει θα φτιαχνόταν "
                          "άδειο και το γραφείο θα άνοιγε σαν ακέραιο χωρίς τις εγγραφές του. Επαναφέρετε το γραφείο από το "
                          "τελευταίο καλό αντίγραφο ασφαλείας: από σταθμό του γραφείου, Βοηθήματα → Επαναφορά από αντίγραφο "
                          "ασφαλείας, ή από τερματικό «Orvalis --office %1 --restore latest».")
        .arg(shown, lost.endsWith(u'.') ? lost.chopped(1) : lost);
}

// The start's check of one database of an office, what it finds named in Greek; empty when whole.
QString lostOf(Database& db, DbFile file)
{
    const QString fault = ProgramDatabaseFault(db, file);
    if (fault.isEmpty())
        return QString();
    std::fprintf(stderr, "%s: %s\n", qPrintable(Database::DisplayAddress(db.Path())), qPrintable(fault));
    const QString named = ProgramDatabaseFaultNamed(fault);
    return named.isEmpty() ? QStringLiteral("η βάση δεδομένων δεν είναι ακέραιη βάση του προγράμματος (%1)").arg(fault) : named;
}

// A folder's office files that are there, checked as the start checks them: one of the two without
// the other, or one that lost a part of the program, is an office to restore, never one to complete.
QString folderLost(const QString& folder)
{
    const auto place = OfficePlace::Of(folder);
    QStringList there, missing;
    for (const OfficeFile& f : kOfficeFiles) {
        const QString path = QDir(folder).filePath(OwnFileName(f.name));
        if (!QFileInfo::exists(path)) {
            missing << OwnFileName(f.name);
            continue;
        }
        there << OwnFileName(f.name);
        try {
            if (const QString lost = lostOf(*Database::OpenReadOnly(path), f.file); !lost.isEmpty())
                return lostPartText(place->Shown(), QStringLiteral("το αρχείο «%1»: %2").arg(path, lost));
        } catch (const DatabaseError& e) {
            return lostPartText(place->Shown(), QStringLiteral("το αρχείο «%1»: %2").arg(path, DescribeForUser(e)));
        }
    }
    if (!there.isEmpty() && !missing.isEmpty())
        return lostPartText(place->Shown(), QStringLiteral("υπάρχει το αρχείο %1, αλλά λείπει το %2").arg(there.first(), missing.first()));
    return QString();
}

// Whether a table of the schema holds a row: such a schema is never advised away.
bool holdsRows(Database* db)
{
    if (!db)
        return false;
    for (const QString& table : db->TableNames())
        if (db->Scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT 1) AS one").arg(db->Qualified(table))).toLongLong() > 0)
            return true;
    return false;
}

// A server's schemas as the program makes them, both whole or neither there. The version is written
// in the transaction that makes the tables, so a schema with one was whole once: what it lost since
// (a table, a column, the other schema) is damage to restore. `lost` names it.
enum class ServerSchemas { None, Whole, Partial, Lost, Others, Retyped };

ServerSchemas serverSchemas(const QString& address, QString& lost)
{
    std::unique_ptr<Database> main;
    try {
        main = Database::Open(address);
    } catch (const ServerFault& f) {
        if (f.reason() != ServerFault::Reason::NotOffice)
            throw;
        // No schema "main": the user schema alone would be something else's.
        return ServerSchemas::None;
    }
    std::unique_ptr<Database> user;
    try {
        user = main->Attach(address, QStringLiteral("user"));
    } catch (const ServerFault& f) {
        if (f.reason() != ServerFault::Reason::NotOffice)
            throw;
    }
    // A version table there but emptied was made whole once too: the check names it.
    const auto made = [](Database& db) { return db.SchemaVersion() > 0 || db.VersionEmptied(); };
    const bool mainMade = made(*main), userMade = user && made(*user);
    if (mainMade && userMade) {
        // A column's type changed is no part lost: a restore would not give it back, and the
        // administrator is told how to.
        for (const auto& [db, file] : {std::pair{main.get(), DbFile::Main}, std::pair{user.get(), DbFile::User}})
            if (const QString typed = ColumnTypeText(*db, ProgramDatabaseFault(*db, file)); !typed.isEmpty()) {
                lost = typed;
                return ServerSchemas::Retyped;
            }
        lost = lostOf(*main, DbFile::Main);
        if (lost.isEmpty())
            lost = lostOf(*user, DbFile::User);
        return lost.isEmpty() ? ServerSchemas::Whole : ServerSchemas::Lost;
    }
    if (mainMade || userMade) {
        lost = ProgramDatabaseFaultNamed(QStringLiteral("no schema ") + (mainMade ? QStringLiteral("user") : QStringLiteral("main")));
        return ServerSchemas::Lost;
    }
    // Neither was ever made whole: what a cut setup or move left, or something of others named so.
    return holdsRows(main.get()) || holdsRows(user.get()) ? ServerSchemas::Others : ServerSchemas::Partial;
}

} // namespace

QString OfficeSetupRefusal(const QString& place, bool existingOnly)
{
    const auto office = OfficePlace::Of(place);
    if (const QString noted = MoveNoteText(place); !noted.isEmpty())
        return noted;
    // A newer program's office lacks nothing: its parts are of a schema this program does not know.
    if (const QString newer = NewerOfficeRefusal(place); !newer.isEmpty())
        return newer;
    if (!office->CopiedAsRows()) {
        if (const QString lost = folderLost(place); !lost.isEmpty())
            return lost;
        return existingOnly ? OfficeFolderFault(place) : QString();
    }
    ServerSchemas found = ServerSchemas::None;
    QString lost;
    try {
        found = serverSchemas(place, lost);
    } catch (const ServerFault&) {
        // A server that refuses to be read (a right missing, no connection left) is told when the
        // step makes or upgrades its schemas there, in the words it was always told in.
        return QString();
    }
    switch (found) {
    case ServerSchemas::Whole:
        return QString();
    case ServerSchemas::None:
        if (!existingOnly)
            return QString();
        return QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή δεν έχει γραφείο. Για να φτιαχτεί εκεί το γραφείο, "
                              "εκτελέστε την εντολή «OrvalisSetup --office %1».")
            .arg(office->Shown());
    case ServerSchemas::Lost:
        return lostPartText(office->Shown(), lost);
    case ServerSchemas::Retyped:
        return lost;
    case ServerSchemas::Others:
        return QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή έχει σχήματα με τα ονόματα του προγράμματος («main», "
                              "«user») που δεν τα έφτιαξε το πρόγραμμα και έχουν εγγραφές. Δεν φτιάχτηκε τίποτα. Ορίστε για το "
                              "γραφείο άλλη βάση δεδομένων του διακομιστή, ή ρωτήστε τον διαχειριστή του διακομιστή τίνος είναι "
                              "αυτά τα σχήματα.")
            .arg(office->Shown());
    case ServerSchemas::Partial:
        break;
    }
    return QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή έχει σχήματα του προγράμματος («main», «user») που δεν "
                          "φτιάχτηκαν ολόκληρα: τα αφήνει μια μεταφορά του γραφείου ή μια προετοιμασία που διακόπηκε, και "
                          "δεν είναι γραφείο. Αν το γραφείο μεταφερόταν εκεί, εκτελέστε ξανά την εντολή «Orvalis "
                          "--move-office-to» από σταθμό του γραφείου· αλλιώς ζητήστε από τον διαχειριστή του διακομιστή να "
                          "αφαιρέσει τα σχήματα «main» και «user» της βάσης, και εκτελέστε ξανά αυτή την εντολή.")
        .arg(office->Shown());
}

QStringList ServerObjectsDiffering(const QString& address)
{
    std::unique_ptr<Database> main, user;
    try {
        main = Database::Open(address);
        user = main->Attach(address, QStringLiteral("user"));
    } catch (const ServerFault& f) {
        if (f.reason() != ServerFault::Reason::NotOffice)
            throw;
        return {};
    }
    if (main->SchemaVersion() != SchemaVersion || user->SchemaVersion() != SchemaVersion)
        return {};
    return DifferingSchemaObjects(*main, DbFile::Main) + DifferingSchemaObjects(*user, DbFile::User);
}
