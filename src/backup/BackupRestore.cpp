#include "backup/BackupRestore.h"
#include "platform/files/OwnFiles.h"
#include "backup/BackupFiles.h"
#include "backup/BackupServer.h"
#include "backup/BackupStore.h"
#include "core/AppState.h"
#include "core/DatabaseCheck.h"
#include "core/Databases.h"
#include "core/DatabaseSwap.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "core/User.h"
#include "platform/files/CommandLog.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace backup;

namespace {

const QString MainName = OwnFileName(OwnName::MainDatabase);
const QString UserName = OwnFileName(OwnName::UserDatabase);

QString noteFile()
{
    return DataFolder() + OwnFileName(OwnName::RestoredNote);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The folders whose programs must have ended, with the programs each is checked for.
std::vector<std::pair<QString, QStringList>> watchedFolders(const BackupEntry& entry, const BackupSources& sources)
{
    // A server's office is watched on the server; the appointments stay in the station's folder.
    const bool server = OfficePlace::Of(sources.databaseFolder)->ReachedByConnecting();
    const QString databases = server ? QString() : QDir(sources.databaseFolder).canonicalPath();
    std::vector<std::pair<QString, QStringList>> folders;
    if (!server)
        folders.push_back({sources.databaseFolder, {QStringLiteral("Orvalis")}});
    if (RestoresAppointments(entry, sources)) {
        const QString appointments = folderOf(sources.appointments);
        if (!server && QDir(appointments).canonicalPath() == databases)
            folders[0].second << QStringLiteral("Brinomel");
        else
            folders.push_back({appointments, {QStringLiteral("Orvalis"), QStringLiteral("Brinomel")}});
    }
    return folders;
}

// One current file the restore replaces, and what is wrong with it.
struct Current
{
    QString path;
    DbFile kind;
    bool missing = false;
    QString fault;   // empty: a sound file of the program
};

Current examine(const QString& path, DbFile kind, DatabaseCheck depth)
{
    Current c;
    c.path = path;
    c.kind = kind;
    if (kindAt(path) == Kind::Missing) {
        c.missing = true;
        c.fault = QStringLiteral("λείπει");
        return c;
    }
    try {
        auto db = Database::OpenReadOnly(path);
        if (!ProgramDatabaseFault(*db, kind, depth).isEmpty())
            c.fault = QStringLiteral("είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος");
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "current file unusable: %s: %s\n", qPrintable(path), qPrintable(e.message()));
        c.fault = QStringLiteral("είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος");
    }
    return c;
}

// A second name for the file and its journal, beside it: the file itself stays untouched until
// the swap renames the backup's copy over it. Returns the name given, or empty with nothing made.
QString keepAside(const Current& c, const QString& label, const QDateTime& backupTime)
{
    const QString base = c.path + QLatin1Char('.') + label + QStringLiteral("-before-restore-")
                         + backupTime.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString aside = base;
    for (int n = 2; n < 1000 && kindAt(aside) != Kind::Missing; ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    const auto keep = [](const QString& from, const QString& to) {
        return ::link(native(from).constData(), native(to).constData()) == 0 || (QFile::copy(from, to) && syncFile(to));
    };
    if (!keep(c.path, aside))
        return QString();
    const QString journal = c.path + QStringLiteral("-journal");
    if (kindAt(journal) == Kind::File && !keep(journal, aside + QStringLiteral("-journal"))) {
        QFile::remove(aside);
        return QString();
    }
    syncPath(folderOf(c.path), true);
    return aside;
}

// A backup brings back the identity it holds: the office it was taken of is the office restored
// (a new installation made for it becomes it, after the other office's question). One of an
// earlier version holds none: the place keeps the identity it had, or its first open would give it
// a new one, and its stations and backups would no longer know it. False when it could not be
// written.
bool keepOfficeIdentity(const QString& mainCopy, const QString& identity)
{
    if (identity.isEmpty())
        return true;
    try {
        auto db = Database::Open(mainCopy);
        if (!OfficeIdentity(*db).isEmpty())
            return true;
        // Brought up to date first, as its first open would.
        ApplySchema(*db, DbFile::Main);
        SetOfficeIdentity(*db, identity);
        return true;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "office's identity not kept: %s\n", qPrintable(e.message()));
        return false;
    }
}
} // namespace

bool RestoresAppointments(const BackupEntry& entry, const BackupSources& sources)
{
    // The appointments are a station's own: only this station's backup brings them back.
    return entry.manifest.file(QStringLiteral("appointments")) && !sources.appointments.isEmpty()
           && !entry.manifest.stationCode.isEmpty() && entry.manifest.stationCode == sources.stationCode;
}

QStringList ProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources)
{
    QStringList named;
    if (OfficePlace::Of(sources.databaseFolder)->ReachedByConnecting())
        named = ServerProgramsInTheWay(sources.databaseFolder);
    return named + FolderProgramsInTheWay(entry, sources);
}

QStringList FolderProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources)
{
    QStringList named;
    QStringList seen;
    for (const auto& [folder, programs] : watchedFolders(entry, sources))
        for (const RunningProgram& p : RunningPrograms(folder, programs))
            if (!seen.contains(p.file)) {
                seen << p.file;
                named << p.describe();
            }
    return named;
}

QString InTheWayText(const QStringList& programs)
{
    return QStringLiteral("Η επαναφορά δεν είναι δυνατή όσο τα αρχεία είναι ανοιχτά σε άλλα προγράμματα: %1.\n"
                          "Κλείστε τα και δοκιμάστε ξανά.")
        .arg(programs.join(QStringLiteral(", ")));
}

RestoreResult RestoreBackup(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                            const QDateTime& now, const std::function<void(RestoreStep)>& onStep, const QStringList& othersAccepted)
{
    if (OfficePlace::Of(sources.databaseFolder)->CopiedAsRows())
        return RestoreIntoServer(entry, sources, backupFolder, now, onStep, othersAccepted);
    RestoreResult result;
    const auto step = [&](RestoreStep s) {
        if (onStep)
            onStep(s);
    };
    // Held until the restore returns: a program that starts meanwhile waits for it before it
    // announces itself, so the check below sees every program that can still write.
    std::vector<std::unique_ptr<RestoreLock>> locks;
    std::optional<BackupCounts> counts;
    result.text = LockAndCheckForRestore(entry, sources, locks, [&] { return ProgramsInTheWay(entry, sources); }, counts, step);
    if (!result.text.isEmpty())
        return result;

    // The current files: a sound pair becomes one more backup; a damaged or missing one can not,
    // and what is there is kept aside in its folder instead, never in the backup folder.
    const QString folder = sources.databaseFolder;
    const BackupOffice officeBefore = CurrentOffice(sources);
    const bool appointments = RestoresAppointments(entry, sources);
    std::vector<Current> current{examine(inFolder(folder, MainName), DbFile::Main, DatabaseCheck::Tables),
                                 examine(inFolder(folder, UserName), DbFile::User, DatabaseCheck::Tables)};
    if (appointments)
        current.push_back(examine(sources.appointments, DbFile::Appointments, DatabaseCheck::Tables));
    QString beforePath;
    const auto pairSound = [&] { return current[0].fault.isEmpty() && current[1].fault.isEmpty(); };
    if (pairSound()) {
        BackupSources before = sources;
        if (appointments && !current.back().fault.isEmpty())
            before.appointments.clear();
        BackupOptions options;
        options.now = now;
        options.kind = QStringLiteral("before-restore");
        BackupResult taken = TakeBackup(before, backupFolder, options, true);
        if (!taken.ok && taken.liveDamaged) {
            // Damage the quick look missed: found file by file with the engine's whole check.
            for (Current& c : current)
                if (c.fault.isEmpty())
                    c = examine(c.path, c.kind, DatabaseCheck::Full);
            // Then it was the appointments' file: the pair is kept without it.
            if (pairSound() && !before.appointments.isEmpty()) {
                before.appointments.clear();
                taken = TakeBackup(before, backupFolder, options, true);
            }
        }
        if (taken.ok) {
            beforePath = taken.path;
        } else if (pairSound()) {
            result.text = QStringLiteral("Τα τρέχοντα αρχεία δεν μπόρεσαν να φυλαχτούν πριν από την επαναφορά, "
                                         "και η επαναφορά δεν έγινε.\n")
                          + taken.error;
            return result;
        }
    }
    QStringList kept;
    for (size_t i = 0; i < current.size(); ++i) {
        const Current& c = current[i];
        // Kept aside: each damaged file, and every file of the restore when no backup holds them.
        if (c.missing || (c.fault.isEmpty() && !beforePath.isEmpty()))
            continue;
        const QString aside = keepAside(c, c.fault.isEmpty() ? QStringLiteral("kept") : QStringLiteral("damaged"), entry.manifest.time);
        if (aside.isEmpty()) {
            for (const QString& made : std::as_const(kept))
                QFile::remove(made), QFile::remove(made + QStringLiteral("-journal"));
            result.text = QStringLiteral("Το αρχείο \"%1\" δεν μπόρεσε να φυλαχτεί πριν από την επαναφορά, και η επαναφορά δεν έγινε.")
                              .arg(QDir::toNativeSeparators(c.path));
            return result;
        }
        kept << aside;
    }
    step(RestoreStep::CurrentKept);

    const QString token = NewSwapToken();
    const std::pair<QString, QString> pair[] = {{MainName, QStringLiteral("main")}, {UserName, QStringLiteral("user")}};
    bool written = true;
    for (const auto& [name, role] : pair)
        written = written && ExtractBackupFile(entry, role, SwapCopyPath(folder, name, token));
    if (!written || !keepOfficeIdentity(SwapCopyPath(folder, MainName, token), officeBefore.identity)) {
        for (const auto& [n, r] : pair)
            QFile::remove(SwapCopyPath(folder, n, token));
        result.text = QStringLiteral("Τα αρχεία του αντιγράφου δεν μπόρεσαν να γραφτούν στον κατάλογο \"%1\", "
                                     "και η επαναφορά δεν έγινε.")
                          .arg(folder);
        return result;
    }
    step(RestoreStep::CopiesWritten);
    try {
        BeginDatabaseSwap(folder, token);
        if (const QString refused = FinishDatabaseSwap(folder); !refused.isEmpty()) {
            result.text = refused;
            return result;
        }
    } catch (const DatabaseError& e) {
        // The marker stays when it was written: the next start finishes the swap.
        result.text = QStringLiteral("Η αντικατάσταση των αρχείων δεν ολοκληρώθηκε: %1").arg(e.message());
        return result;
    }
    step(RestoreStep::Swapped);
    const QString appointmentsText = appointments ? PutBackAppointments(entry, sources, counts->appointments) : QString();
    step(RestoreStep::AppointmentsRestored);
    int photos = 0, missing = 0;
    QStringList damaged;
    try {
        RestorePhotosOf(entry, *Database::OpenReadOnly(inFolder(folder, MainName)), sources.photosFolder, photos, missing, &damaged);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "photos of the restored file unread: %s\n", qPrintable(e.message()));
    }
    step(RestoreStep::PhotosRestored);
    result.ok = true;
    result.text = QStringLiteral("Επαναφέρθηκαν τα αρχεία του αντιγράφου ασφαλείας της %1 (σταθμός %2): %3%4, %5.")
                      .arg(BackupTimeText(entry.manifest.time), entry.manifest.station, CountedRecords(*counts), appointmentsText,
                           Counted(photos, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")));
    result.text += MissingPhotosText(missing, damaged);
    if (!beforePath.isEmpty())
        result.text += QStringLiteral("\nΤα αρχεία που υπήρχαν πριν από την επαναφορά φυλάχτηκαν ως αντίγραφο ασφαλείας στον κατάλογο \"%1\".")
                           .arg(beforePath);
    for (const Current& c : current)
        if (c.missing)
            result.text += QStringLiteral("\nΤο αρχείο \"%1\" έλειπε πριν από την επαναφορά.").arg(QDir::toNativeSeparators(c.path));
    for (const QString& aside : std::as_const(kept))
        result.text += QStringLiteral("\nΤο προηγούμενο αρχείο φυλάχτηκε ανέγγιχτο ως \"%1\".").arg(QDir::toNativeSeparators(aside));
    return result;
}

QString LockRestoredFolders(const BackupEntry& entry, const BackupSources& sources, std::vector<std::unique_ptr<RestoreLock>>& locks)
{
    const QString who = GateHolderText(GateWork::Restore, sources.station);
    const auto folders = watchedFolders(entry, sources);
    for (const auto& folder : folders) {
        // A backup reading the files is waited for; whoever waits at a terminal is told.
        bool told = false;
        auto lock = std::make_unique<RestoreLock>(folder.first, who, 10 * 60 * 1000, [&] {
            if (!std::exchange(told, true))
                WriteToTerminal(QStringLiteral("Η επαναφορά περιμένει να ολοκληρωθεί ένα αντίγραφο ασφαλείας που παίρνεται "
                                               "αυτή τη στιγμή από τον κατάλογο \"%1\".\n")
                                    .arg(QDir::toNativeSeparators(folder.first)));
            return true;
        });
        if (!lock->held())
            return lock->error().isEmpty()
                       ? QStringLiteral("Στον κατάλογο \"%1\" γίνεται αυτή τη στιγμή %2, και η επαναφορά δεν έγινε.")
                             .arg(QDir::toNativeSeparators(folder.first), DescribeGateHolder(lock->holder()))
                       : lock->error() + QStringLiteral(" Η επαναφορά δεν έγινε.");
        locks.push_back(std::move(lock));
    }
    for (const auto& folder : folders)
        RemoveEndedPresences(folder.first);
    return QString();
}

bool KeepAppointmentsBefore(const BackupEntry& entry, const BackupSources& sources, bool& sound, QString& aside)
{
    const Current c = examine(sources.appointments, DbFile::Appointments, DatabaseCheck::Tables);
    sound = c.fault.isEmpty();
    if (sound || c.missing)
        return true;
    aside = keepAside(c, QStringLiteral("damaged"), entry.manifest.time);
    return !aside.isEmpty();
}

QString PutBackAppointments(const BackupEntry& entry, const BackupSources& sources, qint64 count)
{
    const QString temp = sources.appointments + QStringLiteral(".restoring");
    if (ExtractBackupFile(entry, QStringLiteral("appointments"), temp)
        && ::rename(native(temp).constData(), native(sources.appointments).constData()) == 0)
        return QStringLiteral(", %1 ραντεβού").arg(count);
    QFile::remove(temp);
    return QString();
}

QString CheckForRestore(const BackupEntry& entry, std::optional<BackupCounts>& counts)
{
    if (const QString fault = CheckBackupDatabases(entry); !fault.isEmpty())
        return QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν πέρασε τον έλεγχο (%2) και δεν επαναφέρθηκε.")
            .arg(BackupTimeText(entry.manifest.time), fault);
    counts = CountBackup(entry);
    if (!counts)
        return QStringLiteral("Τα αρχεία του αντιγράφου ασφαλείας της %1 δεν διαβάζονται, και η επαναφορά δεν έγινε.")
            .arg(BackupTimeText(entry.manifest.time));
    return QString();
}

QString LockAndCheckForRestore(const BackupEntry& entry, const BackupSources& sources,
                               std::vector<std::unique_ptr<RestoreLock>>& locks,
                               const std::function<QStringList()>& inTheWay, std::optional<BackupCounts>& counts,
                               const std::function<void(RestoreStep)>& step)
{
    if (QString refused = LockRestoredFolders(entry, sources, locks); !refused.isEmpty())
        return refused;
    step(RestoreStep::Locked);
    if (const QStringList others = inTheWay(); !others.isEmpty())
        return InTheWayText(others);
    if (QString refused = CheckForRestore(entry, counts); !refused.isEmpty())
        return refused;
    step(RestoreStep::Checked);
    return {};
}

void RestorePhotosOf(const BackupEntry& entry, Database& restored, const QString& photosFolder, int& photos, int& missing,
                     QStringList* damaged)
{
    if (photosFolder.isEmpty())
        return;
    QDir().mkpath(photosFolder);
    try {
        auto rs = restored.OpenRecordset(QStringLiteral("SELECT DISTINCT img_name FROM est_images WHERE img_name IS NOT NULL"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            const QString name = rs->Fields(0).toString();
            switch (RestoreBackupPhoto(entry, name, photosFolder)) {
            case PhotoBack::Restored:
                ++photos;
                break;
            case PhotoBack::Missing:
                ++missing;
                break;
            case PhotoBack::Damaged:
                if (damaged)
                    *damaged << name;
                else
                    ++missing;
                break;
            }
        }
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "photos of the restored office unread: %s\n", qPrintable(e.message()));
    }
}

bool ExtractBackupFile(const BackupEntry& entry, const QString& role, const QString& to)
{
    QFile::remove(to);
    const BackupFile* f = entry.manifest.file(role);
    if (!f)
        return false;
    // As open as the backup's own copy, which is as open as the database it was taken of.
    struct stat stored;
    const QString storedPath = isPacked(*f) ? inFolder(inFolder(entry.path, chunkFolder(*f)), chunkName(0)) : inFolder(entry.path, f->name);
    const int fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::stat(native(storedPath).constData(), &stored) == 0) {
        // A group the account may not give leaves the file the account's own.
        [[maybe_unused]] const int grouped = ::fchown(fd, uid_t(-1), stored.st_gid);
        ::fchmod(fd, stored.st_mode & 0660);
    }
    const QString fault = readBackupFile(entry.path, *f, fd);
    const bool closed = ::close(fd) == 0;
    if (fault.isEmpty() && closed && syncFile(to))
        return true;
    std::fprintf(stderr, "backup file not written back: %s\n", qPrintable(fault));
    QFile::remove(to);
    return false;
}

bool IsBackupAdministrator(const BackupEntry& entry, const QString& name, const QString& password)
{
    // The users and their passwords are kept in the main file.
    const BackupFile* main = entry.manifest.file(QStringLiteral("main"));
    if (!main || name.isEmpty())
        return false;
    try {
        // As the login compares names: without regard to case, never a pattern.
        const BackupFileCopy copy(entry, *main, false);
        if (!copy.fault().isEmpty())
            return false;
        auto db = Database::OpenReadOnly(copy.path());
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT user_pass FROM users WHERE user_name = ? COLLATE GREEKCI AND user_isadmin <> 0 ORDER BY user_id"),
            {name});
        for (; !rs->isEOF(); rs->MoveNext())
            if (VerifyPassword(rs->Fields(0), password))
                return true;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "backup's users unread: %s\n", qPrintable(e.message()));
    }
    return false;
}

QString OtherOfficeQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office)
{
    // The identity the backup's own file holds, where its manifest names none.
    BackupManifest held = entry.manifest;
    if (held.identity.isEmpty())
        held.identity = counts.identity;
    held.office = counts.office;
    if (OfOffice(held, office) || !TellsOffice(held, office))
        return QString();
    const auto named = [](const QString& name, const QString& code) {
        const QString shown = name.isEmpty() ? QStringLiteral("χωρίς όνομα") : QStringLiteral("«%1»").arg(name);
        return code.isEmpty() ? shown : QStringLiteral("%1, κωδικός σταθμού %2").arg(shown, code);
    };
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 είναι άλλου γραφείου (%2), όχι αυτού (%3).\n"
                          "Αν γίνει η επαναφορά, τα στοιχεία αυτού του γραφείου θα αντικατασταθούν από τα στοιχεία εκείνου. "
                          "Να γίνει η επαναφορά;")
        .arg(BackupTimeText(entry.manifest.time), named(counts.office, held.stationCode), named(office.name, office.stationCode));
}

QString NoOfficeHereQuestion(const BackupSources& sources)
{
    // A server is found out by connecting to it, and counts as holding the office.
    if (HoldsOfficeFiles(sources.databaseFolder))
        return QString();
    return QStringLiteral("Στον κατάλογο \"%1\" δεν βρίσκονται τα αρχεία του γραφείου. Αν είναι ο κοινόχρηστος φάκελος του "
                          "γραφείου και δεν είναι συνδεδεμένος, μια επαναφορά εδώ θα έφτιαχνε ένα δεύτερο γραφείο, που δεν "
                          "το βλέπει κανένας άλλος σταθμός.\n"
                          "Να βρίσκεται από τώρα το γραφείο στον κατάλογο \"%1\";")
        .arg(QDir::toNativeSeparators(sources.databaseFolder));
}

BackupOffice CurrentOffice(const BackupSources& sources)
{
    BackupOffice office;
    office.stationCode = sources.stationCode;
    office.keptAsideIn = KeptAsideFolders(sources);
    try {
        auto db = OfficePlace::Of(sources.databaseFolder)->OpenToRead(MainName);
        office.name = db->Scalar(QStringLiteral("SELECT comp_name FROM info WHERE info_id = 1")).toString().trimmed();
        office.identity = OfficeIdentity(*db);
    } catch (const DatabaseError&) {
    }
    return office;
}

QString CountedRecords(const BackupCounts& counts)
{
    return Counted(counts.estates, QStringLiteral("ακίνητο"), QStringLiteral("ακίνητα")) + QStringLiteral(", ")
        + Counted(counts.requests, QStringLiteral("ζήτηση"), QStringLiteral("ζητήσεις")) + QStringLiteral(", ")
        + Counted(counts.clients, QStringLiteral("πελάτης"), QStringLiteral("πελάτες"));
}

QString MissingPhotosText(qint64 missing, const QStringList& damaged)
{
    QString text;
    if (missing > 0)
        text = missing == 1 ? QStringLiteral(" 1 φωτογραφία που ονομάζουν τα αρχεία δεν υπήρχε στο αντίγραφο.")
                            : QStringLiteral(" %1 φωτογραφίες που ονομάζουν τα αρχεία δεν υπήρχαν στο αντίγραφο.").arg(missing);
    if (!damaged.isEmpty())
        text += (damaged.size() == 1 ? QStringLiteral(" Η φωτογραφία %1 ήταν αλλοιωμένη στο αντίγραφο και δεν επαναφέρθηκε.")
                                     : QStringLiteral(" Οι φωτογραφίες %1 ήταν αλλοιωμένες στο αντίγραφο και δεν επαναφέρθηκαν."))
                    .arg(QStringLiteral("\"%1\"").arg(damaged.join(QStringLiteral("\", \""))));
    return text;
}

const BackupEntry* NewestOfOffice(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office)
{
    const bool known = !office.identity.isEmpty() || !office.name.isEmpty();
    for (const bool any : {false, true}) {
        if (any && known)
            break;
        for (const BackupEntry& e : entries)
            if (e.manifest.time <= now && (any || OfOffice(e, entries, office)) && QuickBackupFault(e).isEmpty())
                return &e;
    }
    return nullptr;
}

std::vector<BackupEntry> InListOrder(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office)
{
    std::vector<BackupEntry> listed;
    std::vector<BackupEntry> others;
    for (const BackupEntry& e : InRestoreOrder(entries, now))
        (OfOffice(e, entries, office) ? listed : others).push_back(e);
    // Each other office's together, in the order its newest is met.
    while (!others.empty()) {
        const QString office = OfficeKey(others.front().manifest);
        const auto apart = std::stable_partition(others.begin(), others.end(),
                                                 [&](const BackupEntry& e) { return OfficeKey(e.manifest) == office; });
        listed.insert(listed.end(), others.begin(), apart);
        others.erase(others.begin(), apart);
    }
    return listed;
}

QString CheckedText(const BackupEntry& entry, const QString& fault)
{
    if (!fault.isEmpty())
        return QStringLiteral("Δεν περνά τον έλεγχο: ") + fault;
    const QStringList photos = decayedPhotos(entry.path);
    if (photos.isEmpty())
        return QStringLiteral("Σωστό");
    return QStringLiteral("Μπορεί να επαναφερθεί, %1 (%2)")
        .arg(photos.size() == 1 ? QStringLiteral("1 φωτογραφία αλλοιωμένη") : QStringLiteral("%1 φωτογραφίες αλλοιωμένες").arg(photos.size()),
             QStringLiteral("\"%1\"").arg(photos.join(QStringLiteral("\", \""))));
}

QString DescribeBackup(const BackupEntry& entry, const BackupCounts& counts)
{
    return QStringLiteral("%1 (%2)").arg(BackupTimeText(entry.manifest.time), CountedRecords(counts));
}

void NoteRestore(const QString& text)
{
    QDir().mkpath(DataFolder());
    QSaveFile file(noteFile());
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0)
        file.commit();
}

void ReportRestore()
{
    QFile file(noteFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    file.close();
    QFile::remove(noteFile());
    if (!text.isEmpty())
        MsgBox(text, MsgIcon::Information);
}
