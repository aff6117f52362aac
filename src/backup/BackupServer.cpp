#include "backup/BackupServer.h"
#include "backup/BackupFiles.h"
#include "backup/BackupWriter.h"
#include "core/DatabaseCheck.h"
#include "backup/BackupRestore.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "platform/Counted.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"
#include "platform/ProgramPresence.h"
#include "platform/ServerPresence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace backup {

namespace {

struct ServerPair
{
    std::unique_ptr<Database> main, user;
    explicit ServerPair(const QString& address)
        : main(Database::Open(address)), user(main->Attach(address, QStringLiteral("user")))
    {
    }
    ~ServerPair()
    {
        user.reset();
        main.reset();
    }
};

QString readFailure(const QString& address, const DatabaseError& e)
{
    qWarning("backup: reading the server %s failed: %d %s", qPrintable(Database::DisplayAddress(address)), e.code(),
             qPrintable(e.message()));
    return QStringLiteral("Το αντίγραφο ασφαλείας δεν ολοκληρώθηκε, γιατί ο διακομιστής του γραφείου \"%1\" δεν μπόρεσε να "
                          "διαβαστεί. %2")
        .arg(Database::DisplayAddress(address), DatabaseErrorText(e.code()));
}

} // namespace

void SnapshotServer(const QString& address, const QString& mainFile, const QString& userFile, const QString& backupFolder)
{
    QString fault;
    try {
        fault = CopyServerToFiles(address, mainFile, userFile);
    } catch (const DatabaseError& e) {
        // A file that could not be written is the backup folder's fault, not the server's.
        const int code = e.code() & 0xff;
        if (code == 13 || e.message().contains(mainFile) || e.message().contains(userFile))
            writeFailed(backupFolder, code == 13 ? ENOSPC : EIO);
        throw Failure{readFailure(address, e)};
    }
    if (!fault.isEmpty()) {
        qWarning("backup: the copy of the server's office differs: %s", qPrintable(fault));
        writeFailed(backupFolder, EIO);
    }
}

QStringList ServerProgramsInTheWay(const QString& address)
{
    QStringList named;
    try {
        auto db = Database::Open(address);
        for (const RunningProgram& p : RunningOnServer(*db))
            named << p.describe();
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "server's programs unread: %s\n", qPrintable(e.message()));
    }
    return named;
}

RestoreResult RestoreIntoServer(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                                const QDateTime& now, const std::function<void(RestoreStep)>& onStep)
{
    RestoreResult result;
    const auto step = [&](RestoreStep s) {
        if (onStep)
            onStep(s);
    };
    const QString address = sources.databaseFolder;
    try {
        ServerPair server(address);
        // Held until the restore returns: a program that starts meanwhile waits for it.
        ServerGate gate(*server.main, GateWork::Restore);
        if (!gate.held()) {
            result.text = QStringLiteral("Μια άλλη επαναφορά ή μεταφορά του γραφείου γίνεται αυτή τη στιγμή, και η επαναφορά δεν έγινε.");
            return result;
        }
        // The appointments' folder too, when the restore brings this station's back.
        std::vector<std::unique_ptr<RestoreLock>> locks;
        std::optional<BackupCounts> counts;
        const auto inTheWay = [&] {
            QStringList others = FolderProgramsInTheWay(entry, sources);
            for (const RunningProgram& p : RunningOnServer(*server.main))
                others << p.describe();
            return others;
        };
        result.text = LockAndCheckForRestore(entry, sources, locks, inTheWay, counts, step);
        if (!result.text.isEmpty())
            return result;
        // What the server holds now becomes one more backup, with this station's appointments when
        // the restore replaces them; damaged ones are kept aside instead.
        const bool appointments = RestoresAppointments(entry, sources);
        BackupSources before = sources;
        bool appointmentsSound = false;
        QString appointmentsAside;
        if (appointments && !KeepAppointmentsBefore(entry, sources, appointmentsSound, appointmentsAside)) {
            result.text = QStringLiteral("Το αρχείο \"%1\" δεν μπόρεσε να φυλαχτεί πριν από την επαναφορά, και η επαναφορά δεν έγινε.")
                              .arg(QDir::toNativeSeparators(sources.appointments));
            return result;
        }
        if (!appointmentsSound)
            before.appointments.clear();
        BackupOptions options;
        options.now = now;
        options.kind = QStringLiteral("before-restore");
        const BackupResult taken = TakeBackup(before, backupFolder, options, true);
        if (!taken.ok) {
            result.text = QStringLiteral("Τα τρέχοντα στοιχεία δεν μπόρεσαν να φυλαχτούν πριν από την επαναφορά, "
                                         "και η επαναφορά δεν έγινε.\n")
                          + taken.error;
            return result;
        }
        step(RestoreStep::CurrentKept);
        QTemporaryDir work;
        const QString mainCopy = work.filePath(QStringLiteral("Orvalis.MDB"));
        const QString userCopy = work.filePath(QStringLiteral("User.MDB"));
        if (!work.isValid() || !ExtractBackupFile(entry, QStringLiteral("main"), mainCopy)
            || !ExtractBackupFile(entry, QStringLiteral("user"), userCopy)) {
            result.text = QStringLiteral("Τα αρχεία του αντιγράφου δεν μπόρεσαν να διαβαστούν, και η επαναφορά δεν έγινε.");
            return result;
        }
        step(RestoreStep::CopiesWritten);
        QString fault;
        {
            auto fromMain = Database::OpenReadOnly(mainCopy);
            auto fromUser = Database::OpenReadOnly(userCopy);
            RequireProgramDatabase(*fromMain, DbFile::Main);
            RequireProgramDatabase(*fromUser, DbFile::User);
            Transaction tr(*server.main);
            // A backup of an earlier version holds no identity: the office keeps the one it had.
            const QString identity = OfficeIdentity(*fromMain).isEmpty() ? OfficeIdentity(*server.main) : QString();
            fault = CopyDatabaseRows(*fromMain, *server.main, DbFile::Main);
            if (fault.isEmpty() && !identity.isEmpty())
                SetOfficeIdentity(*server.main, identity);
            if (fault.isEmpty())
                fault = CopyDatabaseRows(*fromUser, *server.user, DbFile::User);
            if (fault.isEmpty())
                tr.Commit();
        }
        if (!fault.isEmpty()) {
            result.text = QStringLiteral("Η επαναφορά δεν έγινε, γιατί ο έλεγχος μετά την αντιγραφή βρήκε διαφορά: %1. "
                                         "Τα στοιχεία του διακομιστή έμειναν όπως ήταν.")
                              .arg(fault);
            return result;
        }
        step(RestoreStep::Swapped);
        const QString appointmentsText = appointments ? PutBackAppointments(entry, sources, counts->appointments) : QString();
        step(RestoreStep::AppointmentsRestored);
        int photos = 0, missing = 0;
        RestorePhotosOf(entry, *server.main, sources.photosFolder, photos, missing);
        step(RestoreStep::PhotosRestored);
        result.ok = true;
        result.text = QStringLiteral("Επαναφέρθηκαν στον διακομιστή \"%1\" τα στοιχεία του αντιγράφου ασφαλείας της %2 (σταθμός %3): "
                                     "%4%5, %6.")
                          .arg(Database::DisplayAddress(address), BackupTimeText(entry.manifest.time), entry.manifest.station,
                               CountedRecords(*counts), appointmentsText,
                               Counted(photos, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")));
        result.text += MissingPhotosText(missing);
        result.text += QStringLiteral("\nΤα στοιχεία που υπήρχαν πριν από την επαναφορά φυλάχτηκαν ως αντίγραφο ασφαλείας στον κατάλογο \"%1\".")
                           .arg(taken.path);
        if (!appointmentsAside.isEmpty())
            result.text += QStringLiteral("\nΤο προηγούμενο αρχείο φυλάχτηκε ανέγγιχτο ως \"%1\".").arg(QDir::toNativeSeparators(appointmentsAside));
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "restore into the server failed: %s\n", qPrintable(e.message()));
        result.ok = false;
        result.text = QStringLiteral("Η επαναφορά στον διακομιστή \"%1\" δεν έγινε: %2\nΤα στοιχεία του διακομιστή έμειναν όπως ήταν.")
                          .arg(Database::DisplayAddress(address), DescribeForUser(e));
    }
    return result;
}

} // namespace backup
