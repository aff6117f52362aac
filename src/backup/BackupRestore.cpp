#include "backup/BackupRestore.h"
#include "platform/files/OwnFiles.h"
#include "backup/BackupFiles.h"
#include "backup/BackupServer.h"
#include "backup/BackupMend.h"
#include "backup/BackupStore.h"
#include "backup/RestoreRun.h"
#include "core/AppState.h"
#include "core/DatabaseCheck.h"
#include "core/DatabaseSwap.h"
#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "core/User.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/ServerPresence.h"
#include "platform/files/WholeSave.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <optional>
#include <utility>

using namespace backup;

namespace {

const QString MainName = OwnFileName(OwnName::MainDatabase);
const QString UserName = OwnFileName(OwnName::UserDatabase);

BackupCounts countsOf(const BackupOffice& office)
{
    BackupCounts counts;
    counts.estates = office.estates;
    counts.requests = office.requests;
    counts.clients = office.clients;
    return counts;
}

QString noteFile()
{
    return DataFolder() + OwnFileName(OwnName::RestoredNote);
}

// A backup brings back the identity it holds: the office it was taken of is the office restored
// (a new installation made for it becomes it, after the other office's question). One of an
// earlier version holds none: the place keeps the identity it had, or its first open would give it
// a new one, and its stations and backups would no longer know it. One of a version that kept no
// copy of it beside the main file gets the copy, as its first open would give it, so a damage of the
// main file right after the restore still leaves the office known. False when it could not be
// written.
bool keepOfficeIdentity(const OfficeCopy::Staged& staged, const QString& identity)
{
    try {
        DatabasePair pair(staged.main, staged.user);
        const bool given = !identity.isEmpty() && OfficeIdentity(*pair.main).isEmpty();
        if (!given && pair.user->SchemaVersion() >= IdentityCopyVersion)
            return true;
        // Brought up to date first, as its first open would.
        ApplySchema(*pair.main, DbFile::Main);
        if (given)
            SetOfficeIdentity(*pair.main, identity);
        ApplySchema(*pair.user, DbFile::User);
        KeepIdentityCopy(*pair.main, *pair.user);
        return true;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "office's identity not kept: %s\n", qPrintable(e.message()));
        return false;
    }
}

QString officeName(Database& main)
{
    return main.Scalar(QStringLiteral("SELECT comp_name FROM info WHERE info_id = 1")).toString().trimmed();
}

// The identity the office's files hold now, from its main file or the copy beside it; empty where
// neither can be read.
QString identityNow(const QString& databaseFolder, QString& name)
{
    try {
        auto db = OfficePlace::Of(databaseFolder)->OpenToRead(MainName);
        name = officeName(*db);
        if (const QString identity = OfficeIdentity(*db); !identity.isEmpty())
            return identity;
    } catch (const DatabaseError&) {
    }
    return PlaceIdentityCopy(databaseFolder);
}

// A journal of another office (copied in with its folder, or a server replaced by another office's)
// is set aside under a name that says so, kept for whoever wants to read it, and told once.
QString otherOfficesJournal(const QString& folder, const RestoreJournal& journal, bool server)
{
    const QString path = RestoreJournalPath(folder);
    QString aside = path + QStringLiteral(".not-of-this-office");
    for (int n = 2; n < 1000 && QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".not-of-this-office-%1").arg(n);
    const bool moved = ::rename(native(path).constData(), native(aside).constData()) == 0;
    const QString whose = journal.office.isEmpty() ? QStringLiteral("γραφείο χωρίς όνομα") : QStringLiteral("γραφείο «%1»").arg(journal.office);
    // An earlier version's names no office: nothing proves it is this one's.
    const QString of = journal.identity.isEmpty()
                           ? QStringLiteral("που δεν γράφει σε ποιο γραφείο έγινε, και δεν φαίνεται αν είναι αυτού του γραφείου")
                           : QStringLiteral("που διακόπηκε σε άλλο %1 (ταυτότητα %2), όχι σε αυτό το γραφείο").arg(whose, journal.identity);
    return QStringLiteral("Στον κατάλογο %1 βρίσκεται το ημερολόγιο μιας επαναφοράς %2: δεν έγινε τίποτα με αυτό. %3")
        .arg(server ? QStringLiteral("δεδομένων του σταθμού") : QStringLiteral("του γραφείου"), of,
             moved ? QStringLiteral("Φυλάχτηκε ως \"%1\".").arg(QDir::toNativeSeparators(aside))
                   : QStringLiteral("Το αρχείο \"%1\" δεν μπόρεσε να μετονομαστεί· διαγράψτε το ή μετακινήστε το.")
                         .arg(QDir::toNativeSeparators(path)));
}

// The newest backup of each office that "latest" could take here, newest first: sound, not dated
// after now, of no office that lacked a part, holding records, and not taken of another place.
std::vector<const BackupEntry*> candidateOffices(const std::vector<BackupEntry>& entries, const QDateTime& now, const QString& place)
{
    std::vector<const BackupEntry*> newest;
    QSet<QString> seen;
    for (const BackupEntry& e : entries) {
        const BackupManifest& m = e.manifest;
        if (m.time > now || !m.lacks.isEmpty() || !HoldsRecords(m) || (!m.place.isEmpty() && m.place != place)
            || seen.contains(OfficeKey(m)) || !QuickBackupFault(e).isEmpty())
            continue;
        seen.insert(OfficeKey(m));
        newest.push_back(&e);
    }
    return newest;
}

// Why the office's identity is in doubt: where its main file does not tell it, what survives
// disagrees, or backups of more than one office could be taken for it; where it tells one office
// (holding records) and this station remembers another at the place, or, remembering none, the
// copy or the backups taken here name another. Empty when there is no doubt.
QString identityDoubt(const QString& copy, const QString& remembered, const QString& taken, const std::vector<BackupEntry>& entries,
                      const BackupOffice& office, bool mainTells)
{
    if (mainTells) {
        // What the station read there last is the newest witness; the copy and the backups'
        // place speak where it remembers nothing.
        QStringList against;
        for (const auto& [identity, source] :
             {std::pair(remembered, QStringLiteral("ό,τι θυμάται αυτός ο σταθμός")),
              std::pair(remembered.isEmpty() ? copy : QString(), QStringLiteral("το αντίγραφό της στο User.MDB")),
              std::pair(remembered.isEmpty() ? taken : QString(), QStringLiteral("τα αντίγραφα ασφαλείας που πάρθηκαν εδώ"))})
            if (!identity.isEmpty() && identity != office.identity)
                against << QStringLiteral("%1: %2").arg(source, identity);
        // An office made anew, holding nothing yet, is the other office's question.
        if (against.isEmpty() || !office.holdsRecords())
            return QString();
        return QStringLiteral("το αρχείο Orvalis.MDB είναι του γραφείου %1 (ταυτότητα %2), ενώ άλλο γραφείο λένε %3")
            .arg(office.name.isEmpty() ? QStringLiteral("χωρίς όνομα") : QStringLiteral("«%1»").arg(office.name), office.identity,
                 against.join(QStringLiteral("· ")));
    }
    QStringList told;
    QSet<QString> identities;
    const auto tell = [&](const QString& identity, const QString& source) {
        if (identity.isEmpty())
            return;
        identities.insert(identity);
        told << QStringLiteral("%1: %2").arg(source, identity);
    };
    tell(copy, QStringLiteral("το αντίγραφό της στο User.MDB"));
    tell(remembered, QStringLiteral("ό,τι θυμάται αυτός ο σταθμός"));
    tell(taken, QStringLiteral("τα αντίγραφα ασφαλείας που πάρθηκαν εδώ"));
    if (identities.size() > 1)
        return QStringLiteral("το αρχείο Orvalis.MDB δεν λέει την ταυτότητα του γραφείου, και όσα την λένε διαφωνούν (%1)")
            .arg(told.join(QStringLiteral("· ")));
    // Nothing of the place among the backups: a station code or a copy alone would take another
    // office's newest for this one.
    if (!taken.isEmpty() || candidateOffices(entries, Now(), office.place).size() < 2)
        return QString();
    return told.isEmpty() ? QStringLiteral("το αρχείο Orvalis.MDB δεν λέει την ταυτότητα του γραφείου, και τίποτε άλλο δεν τη λέει")
                          : QStringLiteral("το αρχείο Orvalis.MDB δεν λέει την ταυτότητα του γραφείου, και μόνο %1 τη λέει, ενώ "
                                           "κανένα αντίγραφο ασφαλείας δεν γράφει ότι πάρθηκε από αυτή τη θέση")
                                .arg(told.front());
}

} // namespace

QStringList ProgramsInTheWay(const BackupEntry& entry, const BackupSources& sources)
{
    QStringList named;
    if (OfficePlace::Of(sources.databaseFolder)->ReachedByConnecting())
        named = ServerProgramsInTheWay(sources.databaseFolder);
    return named + FolderProgramsInTheWay(entry, sources);
}

QString RestoreRun::keepFolderCurrent(const QString& backupFolder, const QDateTime& now)
{
    const QString folder = sources_.databaseFolder;
    current_ = {ExamineCurrent(inFolder(folder, MainName), DbFile::Main, DatabaseCheck::Tables),
                ExamineCurrent(inFolder(folder, UserName), DbFile::User, DatabaseCheck::Tables)};
    if (appointments_)
        current_.push_back(ExamineCurrent(sources_.appointments, DbFile::Appointments, DatabaseCheck::Tables));
    const auto pairSound = [&] { return current_[0].fault.isEmpty() && current_[1].fault.isEmpty(); };
    if (pairSound()) {
        BackupSources before = sources_;
        if (appointments_ && !current_.back().fault.isEmpty())
            before.appointments.clear();
        BackupOptions options;
        options.now = now;
        options.kind = QStringLiteral("before-restore");
        BackupResult taken = TakeBackup(before, backupFolder, options, true);
        if (!taken.ok && taken.liveDamaged) {
            // Damage the quick look missed: found file by file with the engine's whole check.
            for (CurrentFile& c : current_)
                if (c.fault.isEmpty())
                    c = ExamineCurrent(c.path, c.kind, DatabaseCheck::Full);
            // Then it was the appointments' file: the pair is kept without it.
            if (pairSound() && !before.appointments.isEmpty()) {
                before.appointments.clear();
                taken = TakeBackup(before, backupFolder, options, true);
            }
        }
        if (taken.ok)
            beforePath_ = taken.path;
        else if (pairSound())
            return QStringLiteral("Τα τρέχοντα αρχεία δεν μπόρεσαν να φυλαχτούν πριν από την επαναφορά, "
                                  "και η επαναφορά δεν έγινε.\n")
                   + taken.error;
    }
    for (const CurrentFile& c : current_) {
        // Kept aside: each damaged file, and every file of the restore when no backup holds them.
        if (c.missing || (c.fault.isEmpty() && !beforePath_.isEmpty()))
            continue;
        const QString aside = KeepAside(c, c.fault.isEmpty() ? QStringLiteral("kept") : QStringLiteral("damaged"), entry_.manifest.time);
        if (aside.isEmpty()) {
            dropKept();
            return QStringLiteral("Το αρχείο \"%1\" δεν μπόρεσε να φυλαχτεί πριν από την επαναφορά, και η επαναφορά δεν έγινε.")
                .arg(QDir::toNativeSeparators(c.path));
        }
        kept_ << aside;
    }
    return QString();
}

// What this restore kept aside goes again when it stops before the swap: the folder as it was.
void RestoreRun::dropKept() const
{
    for (const QString& made : kept_)
        QFile::remove(made), QFile::remove(made + QStringLiteral("-journal"));
}

void RestoreRun::dropCopies(const OfficeCopy::Staged& staged) const
{
    QFile::remove(staged.main);
    QFile::remove(staged.user);
}

QString RestoreRun::writeFolderCopies(const OfficeCopy::Staged& staged, const BackupCounts& counts, BackupCounts& restored,
                                      const QString& identity)
{
    const QString folder = sources_.databaseFolder;
    const bool written = ExtractBackupFile(entry_, QStringLiteral("main"), staged.main, inFolder(folder, MainName), &unshared_)
                         && ExtractBackupFile(entry_, QStringLiteral("user"), staged.user, inFolder(folder, UserName), &unshared_);
    if (!written || !keepOfficeIdentity(staged, identity)) {
        dropCopies(staged);
        dropKept();
        return QStringLiteral("Τα αρχεία του αντιγράφου δεν μπόρεσαν να γραφτούν στον κατάλογο \"%1\", "
                              "και η επαναφορά δεν έγινε.")
            .arg(folder);
    }
    // What the result says restored is read from the very files the swap puts in place: one short
    // of the backup's records leaves the office's files as they were.
    restored = counts;
    QString shortOf;
    journal_.stagedMain = QFileInfo(staged.main).fileName();
    try {
        auto restoredMain = Database::OpenReadOnly(staged.main);
        shortOf = RestoredShort(*restoredMain, counts, restored);
        keepRestoredState(*restoredMain);
    } catch (const DatabaseError& e) {
        shortOf = e.message();
    }
    if (shortOf.isEmpty())
        return QString();
    dropCopies(staged);
    dropKept();
    return QStringLiteral("Η επαναφορά δεν έγινε, γιατί ο έλεγχος των αρχείων του αντιγράφου βρήκε διαφορά: %1. "
                          "Τα αρχεία του γραφείου έμειναν όπως ήταν.")
        .arg(shortOf);
}

QString RestoreRun::swapFolder(const OfficeCopy& copy, const OfficeCopy::Staged& staged)
{
    // Whatever cuts the restore short from here on, the next program of the office finishes it.
    if (!writeJournal()) {
        dropCopies(staged);
        return JournalUnwrittenText(journalFolder_);
    }
    try {
        if (const QString refused = copy.Replace(staged); !refused.isEmpty()) {
            QFile::remove(RestoreJournalPath(journalFolder_));
            return refused;
        }
    } catch (const DatabaseError& e) {
        // The marker and the journal stay when the marker was written: the next start finishes the
        // swap, and then the rest.
        return QStringLiteral("Η αντικατάσταση των αρχείων δεν ολοκληρώθηκε: %1").arg(e.message());
    }
    return QString();
}

QString RestoreRun::folderKeptText() const
{
    QString text;
    if (!beforePath_.isEmpty())
        text += QStringLiteral("\nΤα αρχεία που υπήρχαν πριν από την επαναφορά φυλάχτηκαν ως αντίγραφο ασφαλείας στον κατάλογο \"%1\".")
                    .arg(beforePath_);
    for (const CurrentFile& c : current_)
        if (c.missing)
            text += QStringLiteral("\nΤο αρχείο \"%1\" έλειπε πριν από την επαναφορά.").arg(QDir::toNativeSeparators(c.path));
    for (const QString& aside : kept_)
        text += QStringLiteral("\nΤο προηγούμενο αρχείο φυλάχτηκε ανέγγιχτο ως \"%1\".").arg(QDir::toNativeSeparators(aside));
    for (const QString& told : unshared_)
        text += u'\n' + told;
    return text;
}

RestoreResult RestoreBackup(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                            const QDateTime& now, const std::function<void(RestoreStep)>& onStep, const QStringList& othersAccepted)
{
    if (OfficePlace::Of(sources.databaseFolder)->CopiedAsRows())
        return RestoreIntoServer(entry, sources, backupFolder, now, onStep, othersAccepted);
    RestoreResult result;
    RestoreRun run(entry, sources, RestoreJournalFolder(sources), RestoresAppointments(entry, sources), onStep);
    const auto step = [&](RestoreStep s) { run.step(s); };
    // Held until the restore returns: a program that starts meanwhile waits for it before it
    // announces itself, so the check below sees every program that can still write.
    std::vector<std::unique_ptr<RestoreLock>> locks;
    std::optional<BackupCounts> counts;
    result.text = LockAndCheckForRestore(entry, sources, locks, [&] { return ProgramsInTheWay(entry, sources); }, counts, step);
    if (!result.text.isEmpty())
        return result;
    const BackupOffice officeBefore = CurrentOffice(sources);
    result.text = run.keepFolderCurrent(backupFolder, now);
    if (!result.text.isEmpty())
        return result;
    step(RestoreStep::CurrentKept);
    run.beginJournal();
    const auto copy = OfficeCopy::Of(sources.databaseFolder);
    const OfficeCopy::Staged staged = copy->StagedFor(QString());
    BackupCounts restored;
    result.text = run.writeFolderCopies(staged, *counts, restored, officeBefore.identity);
    if (!result.text.isEmpty())
        return result;
    step(RestoreStep::CopiesWritten);
    result.text = run.swapFolder(*copy, staged);
    if (!result.text.isEmpty())
        return result;
    step(RestoreStep::Swapped);
    run.bringBack(result, counts->appointments, restored,
                  QStringLiteral("Επαναφέρθηκαν τα αρχεία του αντιγράφου ασφαλείας της %1 (σταθμός %2)")
                      .arg(BackupTimeText(entry.manifest.time), entry.manifest.station));
    result.text += run.folderKeptText();
    return result;
}

// FinishCutRestore's wait for a server's restore gate, its journal read again under it: what to
// return instead of finishing (empty: nothing to do), or nothing when it goes on.
std::optional<QString> underServerGate(const BackupSources& sources, const QString& folder, std::optional<RestoreJournal>& journal,
                                       std::unique_ptr<Database>& main, std::optional<ServerGate>& serverGate)
{
    bool foreign = false;
    const auto thisOffices = [&] { return journal && journal->server == sources.databaseFolder; };
    try {
        main = Database::Open(sources.databaseFolder);
        serverGate.emplace(*main, GateWork::Restore);
        for (QDeadlineTimer wait(LockWaitMs); !serverGate->held() && !wait.hasExpired();) {
            QThread::msleep(200);
            serverGate.emplace(*main, GateWork::Restore);
        }
        if (!serverGate->held())
            return QString();
        journal = ReadRestoreJournal(folder, foreign);
        // Written before the commit: the rows are the backup's only where it took place, which
        // the server still knows under the gate (the cut restore's connection went with it).
        if (thisOffices() && !journal->transaction.isEmpty()
            && main->Scalar(QStringLiteral("SELECT txid_status(CAST(? AS bigint))"), {journal->transaction.toLongLong()}).toString()
                   != QStringLiteral("committed")) {
            QFile::remove(RestoreJournalPath(folder));
            return QString();
        }
    } catch (const DatabaseError& e) {
        return QStringLiteral("Μια επαναφορά στον διακομιστή \"%1\" διακόπηκε, και δεν ολοκληρώνεται τώρα: %2\nΘα "
                              "ολοκληρωθεί μόλις ξεκινήσει ξανά το πρόγραμμα με τον διακομιστή διαθέσιμο.")
            .arg(Database::DisplayAddress(sources.databaseFolder), e.message());
    }
    if (!thisOffices())
        return QString();
    journal->transaction.clear();
    return std::nullopt;
}

// FinishCutRestore's wait for a folder's restore gate, its journal read again under it and the
// swap it began finished: what to return instead of finishing, or nothing when it goes on.
std::optional<QString> underFolderGate(const QString& folder, std::optional<RestoreJournal>& journal,
                                       std::optional<RestoreGate>& folderGate)
{
    bool foreign = false;
    folderGate.emplace(folder, LockWaitMs);
    if (!folderGate->held())
        return QString();
    journal = ReadRestoreJournal(folder, foreign);
    if (!journal || !journal->server.isEmpty())
        return QString();
    // A swap begun and not finished is finished first, as a start does before it opens a file;
    // a restore cut short before its swap began changed nothing of the office's files.
    if (QFileInfo::exists(inFolder(folder, OwnFileName(OwnName::SwapMark)))) {
        try {
            if (const QString refused = FinishDatabaseSwap(folder); !refused.isEmpty())
                return refused;
        } catch (const DatabaseError& e) {
            return QStringLiteral("Μια επαναφορά διακόπηκε την ώρα που αντικαθιστούσε τα αρχεία του γραφείου, και η "
                                  "αντικατάσταση δεν ολοκληρώνεται: %1")
                .arg(e.message());
        }
    } else if (QFileInfo::exists(inFolder(folder, journal->stagedMain))) {
        QFile::remove(RestoreJournalPath(folder));
        return QString();
    }
    return std::nullopt;
}

QString FinishCutRestore(const BackupSources& sources, bool* failed)
{
    const bool server = OfficePlace::Of(sources.databaseFolder)->CopiedAsRows();
    const QString folder = RestoreJournalFolder(sources);
    bool foreign = false;
    std::optional<RestoreJournal> journal = ReadRestoreJournal(folder, foreign);
    if (foreign)
        return QStringLiteral("Στον κατάλογο %1 βρίσκεται το αρχείο \"%2\", που δεν είναι ημερολόγιο επαναφοράς του "
                              "προγράμματος: δεν έγινε τίποτα με αυτό. Αν μια επαναφορά διακόπηκε, ελέγξτε τα στοιχεία του "
                              "γραφείου και κάντε ξανά την επαναφορά.")
            .arg(server ? QStringLiteral("δεδομένων του σταθμού") : QStringLiteral("του γραφείου"),
                 QDir::toNativeSeparators(RestoreJournalPath(folder)));
    // A server's journal lies in the station's data folder, which may be a folder office's too: each
    // finishes its own restore alone.
    const auto thisOffices = [&] { return journal && journal->server == (server ? sources.databaseFolder : QString()); };
    if (!thisOffices())
        return QString();
    // A restore running now at another station is no restore cut short: it is waited for, as a
    // start waits for it, and its journal read again.
    std::optional<RestoreGate> folderGate;
    std::unique_ptr<Database> main;
    std::optional<ServerGate> serverGate;
    if (const std::optional<QString> stop = server ? underServerGate(sources, folder, journal, main, serverGate)
                                                   : underFolderGate(folder, journal, folderGate))
        return *stop;
    // Acted on only in the office it names: the identity the restore left, which the office's files
    // hold now (the swap finished).
    QString name;
    const QString here = identityNow(sources.databaseFolder, name);
    // What stays owed fails the command that could not finish it.
    const auto owed = [failed](QString text) {
        if (failed)
            *failed = true;
        return text;
    };
    if (here.isEmpty() && !journal->identity.isEmpty())
        return owed(QStringLiteral("Στον κατάλογο %1 βρίσκεται το ημερολόγιο μιας επαναφοράς που διακόπηκε, αλλά η ταυτότητα "
                              "του γραφείου δεν διαβάζεται, και δεν φαίνεται αν είναι αυτού του γραφείου: δεν έγινε τίποτα "
                              "με αυτό. Ελέγξτε τα αρχεία του γραφείου ή κάντε ξανά την επαναφορά.")
                        .arg(server ? QStringLiteral("δεδομένων του σταθμού") : QStringLiteral("του γραφείου")));
    if (here != journal->identity || (here.isEmpty() && name != journal->office))
        return otherOfficesJournal(folder, *journal, server);
    // The appointments are the station's that ran it, in its own data folder: only it brings them back.
    const bool ours = journal->stationCode == sources.stationCode && journal->appointments == sources.appointments;
    // Another station with nothing left to do here says nothing.
    if (journal->photosDone && !(ours && !journal->appointments.isEmpty()))
        return QString();
    const QString replaced = server ? QStringLiteral("αντικατέστησε τα στοιχεία του γραφείου στον διακομιστή")
                                    : QStringLiteral("αντικατέστησε τα αρχεία του γραφείου");
    const QString restoring = journal->appointments + QStringLiteral(".restoring");
    const std::optional<BackupManifest> manifest = backup::readManifest(journal->backup);
    const bool readable = manifest && manifest->time == journal->time;
    const BackupEntry entry{journal->backup, QFileInfo(journal->backup).fileName(), readable ? *manifest : BackupManifest()};
    if (!readable || !QuickBackupFault(entry).isEmpty()) {
        // What can not be finished is told at every start until the backup is back or another
        // restore is done; a half-written appointments' copy is nobody's.
        if (!journal->appointments.isEmpty() && ours)
            QFile::remove(restoring);
        const BackupOffice office = CurrentOffice(sources);
        return owed(QStringLiteral("Μια επαναφορά του αντιγράφου ασφαλείας της %1 διακόπηκε αφού %5, και το αντίγραφο δεν "
                              "διαβάζεται πια στον κατάλογο \"%2\". Το γραφείο έχει τώρα τα στοιχεία του αντιγράφου (%3), "
                              "αλλά %4 του δεν επαναφέρθηκαν όλα. Βάλτε το αντίγραφο ξανά στη θέση του και ξεκινήστε ξανά "
                              "το πρόγραμμα για να ολοκληρωθεί η επαναφορά, ή επαναφέρετε άλλο αντίγραφο ασφαλείας.")
            .arg(BackupTimeText(journal->time), QDir::toNativeSeparators(QFileInfo(journal->backup).path()),
                 office.estates < 0 ? QStringLiteral("τα αρχεία του δεν διαβάζονται") : CountedRecords(countsOf(office)),
                 journal->appointments.isEmpty() ? QStringLiteral("οι φωτογραφίες")
                                                 : QStringLiteral("οι φωτογραφίες και τα ραντεβού"),
                 replaced));
    }
    RestoreRun run(entry, sources, folder, false);
    run.resume(*journal);
    QString appointmentsText, appointmentsTold;
    PhotosBack photos;
    bool unfinished = run.finishBringBack(ours, appointmentsText, appointmentsTold, photos);
    if (!run.settleJournal())
        unfinished = true;
    journal = run.journal();
    if (failed)
        *failed = unfinished;
    QString text = QStringLiteral("Μια επαναφορά του αντιγράφου ασφαλείας της %1 είχε διακοπεί αφού %4, και "
                                  "%5: %2%3.")
                       .arg(BackupTimeText(journal->time), Counted(photos.restored, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")),
                            appointmentsText, replaced,
                            unfinished ? QStringLiteral("δεν ολοκληρώθηκε ακόμη") : QStringLiteral("ολοκληρώθηκε τώρα"));
    text += PhotosBackText(photos) + appointmentsTold;
    if (!journal->appointments.isEmpty() && !ours)
        text += QStringLiteral("\nΤα ραντεβού του σταθμού που έκανε την επαναφορά (κωδικός %1) επαναφέρονται όταν ξεκινήσει "
                               "εκεί το πρόγραμμα.")
                    .arg(journal->stationCode);
    return text;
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
    held.schema = counts.schema;
    // An office made anew where this station knew another: asked once whether it is that one.
    if (!office.former.isEmpty() && held.identity == office.former && held.identity != office.identity)
        return QStringLiteral("Το γραφείο εδώ δεν έχει εγγραφές και έχει άλλη ταυτότητα από εκείνη που γνώριζε ο σταθμός: "
                              "φαίνεται πως φτιάχτηκε από την αρχή, και το αντίγραφο ασφαλείας της %1 είναι του γραφείου "
                              "που ήταν εδώ πριν (%2).\n"
                              "Είναι αυτό το ίδιο γραφείο; Αν γίνει η επαναφορά, θα πάρει πίσω τα στοιχεία και την ταυτότητα "
                              "εκείνου. Να γίνει η επαναφορά;")
            .arg(BackupTimeText(entry.manifest.time), OfficeOf(held));
    if (OfOffice(held, office) || !TellsOffice(held, office))
        return QString();
    if (held.identity.isEmpty() && !OfEarlierVersion(held))
        return QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν γράφει την ταυτότητα του γραφείου του, και δεν φαίνεται "
                              "αν είναι αυτού του γραφείου.\n"
                              "Αν γίνει η επαναφορά, τα στοιχεία αυτού του γραφείου θα αντικατασταθούν από τα στοιχεία του "
                              "αντιγράφου. Να γίνει η επαναφορά;")
            .arg(BackupTimeText(entry.manifest.time));
    // What tells the two apart: a station code the same on both sides tells nothing.
    const bool codes = held.stationCode != office.stationCode;
    const bool names = counts.office != office.name;
    const bool places = !held.place.isEmpty() && !office.place.isEmpty() && held.place != office.place;
    const auto named = [&](const QString& name, const QString& code, const QString& identity, const QString& place,
                           const QString& holds) {
        QString shown = name.isEmpty() ? QStringLiteral("χωρίς όνομα") : QStringLiteral("«%1»").arg(name);
        if (codes && !code.isEmpty())
            shown += QStringLiteral(", κωδικός σταθμού %1").arg(code);
        if (places)
            shown += QStringLiteral(", στη θέση \"%1\"").arg(place);
        if (!codes && !names && !places && !identity.isEmpty())
            shown += QStringLiteral(", ταυτότητα %1").arg(identity);
        return shown + QStringLiteral(": ") + holds;
    };
    // Both counted, so that nobody takes a smaller office's data for his own unseen.
    const QString here = office.estates < 0 ? QStringLiteral("τα αρχεία του δεν διαβάζονται") : CountedRecords(countsOf(office));
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 είναι άλλου γραφείου (%2), όχι αυτού (%3).\n"
                          "Αν γίνει η επαναφορά, τα στοιχεία αυτού του γραφείου θα αντικατασταθούν από τα στοιχεία εκείνου. "
                          "Να γίνει η επαναφορά;")
        .arg(BackupTimeText(entry.manifest.time), named(counts.office, held.stationCode, held.identity, held.place, CountedRecords(counts)),
             named(office.name, office.stationCode, office.identity, office.place, here));
}

QString EmptyBackupQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office)
{
    if (counts.estates > 0 || counts.requests > 0 || counts.clients > 0 || !office.holdsRecords())
        return QString();
    const BackupCounts here = countsOf(office);
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν έχει καμία εγγραφή (%2), ενώ το γραφείο έχει τώρα %3.\n"
                          "Αν γίνει η επαναφορά, το γραφείο θα μείνει χωρίς αυτές. Να γίνει η επαναφορά;")
        .arg(BackupTimeText(entry.manifest.time), CountedRecords(counts), CountedRecords(here));
}

QString LackingBackupQuestion(const BackupEntry& entry)
{
    const QString lacks = LacksText(entry.manifest);
    if (lacks.isEmpty())
        return QString();
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 πάρθηκε από το γραφείο όπως ήταν όταν δεν ήταν ακέραιο, %2: ό,τι έλειπε "
                          "από το γραφείο λείπει και από το αντίγραφο.\n"
                          "Αν γίνει η επαναφορά, το γραφείο θα μείνει ξανά %2, άδειο σε ό,τι έλειπε. Το νεότερο ακέραιο "
                          "αντίγραφο του γραφείου είναι αυτό που προτείνεται πρώτο (\"latest\"). Να γίνει η επαναφορά;")
        .arg(BackupTimeText(entry.manifest.time), lacks);
}

QString OlderSchemaQuestion(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office)
{
    if (office.schema <= counts.schema)
        return QString();
    return QStringLiteral("Το αντίγραφο ασφαλείας της %1 είναι από παλαιότερη έκδοση του προγράμματος (έκδοση βάσης %2), "
                          "ενώ το γραφείο είναι τώρα στην έκδοση βάσης %3.\n"
                          "Αν γίνει η επαναφορά, τα στοιχεία του γραφείου θα αντικατασταθούν από τα στοιχεία του αντιγράφου, "
                          "που θα ενημερωθούν για την έκδοση βάσης %3. Να γίνει η επαναφορά;")
        .arg(BackupTimeText(entry.manifest.time))
        .arg(counts.schema)
        .arg(office.schema);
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

BackupOffice CurrentOffice(const BackupSources& sources, const std::vector<BackupEntry>& entries)
{
    BackupOffice office;
    office.stationCode = sources.stationCode;
    office.place = OfficePlace::Of(sources.databaseFolder)->Normal();
    office.keptAsideIn = KeptAsideFolders(sources);
    try {
        auto db = OfficePlace::Of(sources.databaseFolder)->OpenToRead(MainName);
        office.name = db->Scalar(QStringLiteral("SELECT comp_name FROM info WHERE info_id = 1")).toString().trimmed();
        office.identity = OfficeIdentity(*db);
        office.estates = db->Scalar(QStringLiteral("SELECT count(*) FROM estates")).toLongLong();
        office.requests = db->Scalar(QStringLiteral("SELECT count(*) FROM requests")).toLongLong();
        office.clients = db->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toLongLong();
        office.schema = db->SchemaVersion();
    } catch (const DatabaseError&) {
    }
    // What survives of the office when its main file does not tell it: the copy beside it, then what
    // this station read there before, then the identity of the newest backup taken of this very place that holds records,
    // whichever station took it. Never what this station backed up elsewhere: a station of another
    // office sharing the folder would take that office for this one.
    const bool told = !office.identity.isEmpty();
    const QString copy = PlaceIdentityCopy(sources.databaseFolder);
    if (!told)
        office.identity = copy;
    const QStringList remembered = RememberedIdentities(sources.databaseFolder);
    // A backup taken before a restore is of the office the restore replaced, not of the one the
    // place holds since.
    QString taken;
    for (const BackupEntry& e : entries)
        if (e.manifest.place == office.place && !e.manifest.identity.isEmpty() && HoldsRecords(e.manifest)
            && (!told || e.manifest.kind != QLatin1String("before-restore"))) {
            taken = e.manifest.identity;
            break;
        }
    office.doubt = identityDoubt(copy, remembered.value(0), taken, entries, office, told);
    // Remembered as the main file told it, and never while in doubt or where this station remembers
    // another office there: that memory is what still tells it.
    if (told && office.doubt.isEmpty() && !IdentityDisputed(sources.databaseFolder, office.identity, copy))
        RememberIdentity(sources.databaseFolder, office.identity);
    if (office.identity.isEmpty()) {
        office.identity = remembered.isEmpty() ? taken : remembered.front();
    } else if (told && office.estates == 0 && office.requests == 0 && office.clients == 0) {
        // Whole but empty, under an identity of its own: made anew where another office was.
        for (const QString& earlier : remembered + QStringList{taken})
            if (!earlier.isEmpty() && earlier != office.identity) {
                office.former = earlier;
                break;
            }
    }
    return office;
}

const BackupEntry* NewestOfOffice(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office)
{
    // Only a named choice restores an office whose identity is in doubt.
    if (!office.doubt.isEmpty())
        return nullptr;
    // A copy of the office taken while it lacked a part of the program (a restore's of the damaged
    // office) is never the office: a second "latest" would put the damage back as restored.
    const auto sound = [&](const BackupEntry& e) {
        return e.manifest.time <= now && e.manifest.lacks.isEmpty() && QuickBackupFault(e).isEmpty();
    };
    // One that holds no records only where the office holds none either: never over its records.
    for (const bool empty : {false, true}) {
        if (empty && office.holdsRecords())
            break;
        for (const BackupEntry& e : entries)
            if (HoldsRecords(e.manifest) != empty && OfOffice(e, entries, office) && sound(e))
                return &e;
    }
    if (!office.identity.isEmpty() || !office.name.isEmpty())
        return nullptr;
    // Nothing of the office known: the newest that says whose it is and holds records, of a version
    // that did not note the place it was taken of; never one taken of another place.
    for (const BackupEntry& e : entries)
        if (HoldsRecords(e.manifest) && e.manifest.place.isEmpty() && (!e.manifest.identity.isEmpty() || OfEarlierVersion(e.manifest))
            && sound(e))
            return &e;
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

QString IdentityDoubtText(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office,
                          const QString& databaseFolder)
{
    if (office.doubt.isEmpty())
        return QString();
    const std::vector<const BackupEntry*> candidates = candidateOffices(entries, now, office.place);
    QStringList offices;
    for (const BackupEntry* e : candidates) {
        const BackupManifest& m = e->manifest;
        BackupCounts counts;
        counts.estates = m.estates;
        counts.requests = m.requests;
        counts.clients = m.clients;
        const QString identity = m.office.isEmpty() || m.identity.isEmpty() ? QString() : QStringLiteral(", ταυτότητα ") + m.identity;
        offices << QStringLiteral("  %1%2: το νεότερο αντίγραφο ασφαλείας του, \"%3\", της %4 (%5, %6)")
                       .arg(OfficeOf(m), identity, e->name, BackupTimeText(m.time), TakenBy(m), CountedRecords(counts));
    }
    QString text = QStringLiteral("Δεν είναι βέβαιο ποιο γραφείο είναι αυτό στον κατάλογο \"%1\": %2. Γι' αυτό δεν επιλέγεται "
                                  "μόνο του κανένα αντίγραφο ασφαλείας.")
                       .arg(QDir::toNativeSeparators(databaseFolder), office.doubt);
    if (offices.isEmpty())
        return text;
    return text + QStringLiteral("\nΤα γραφεία που έχουν αντίγραφα ασφαλείας εδώ:\n%1\nΕπαναφέρετε εκείνο που είναι το γραφείο "
                                 "σας με το όνομα του αντιγράφου του, π.χ. «Orvalis --restore %2», ή διαλέγοντάς το στο "
                                 "παράθυρο της επαναφοράς.")
                      .arg(offices.join(u'\n'), candidates.front()->name);
}

QString CheckedText(const BackupEntry& entry, const QString& fault)
{
    if (!fault.isEmpty())
        return QStringLiteral("Δεν περνά τον έλεγχο: ") + fault;
    // Photos the office named that the backup never held (a server's photos folder not reached).
    QString without = entry.manifest.photosMissing <= 0
                          ? QString()
                          : QStringLiteral("· χωρίς %1 του γραφείου, που δεν βρέθηκαν στο \"%2\" όταν πάρθηκε")
                                .arg(Counted(entry.manifest.photosMissing, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")),
                                     entry.manifest.photosFolder);
    // Its databases may read whole, and still be a copy of an office that was not.
    if (!entry.manifest.lacks.isEmpty())
        without += QStringLiteral("· πάρθηκε από γραφείο που δεν ήταν ακέραιο, ") + LacksText(entry.manifest);
    const QStringList photos = decayedPhotos(entry.path);
    if (photos.isEmpty())
        return backup::ProvenText(entry) + without;
    return QStringLiteral("Μπορεί να επαναφερθεί, %1 (%2)%3")
        .arg(photos.size() == 1 ? QStringLiteral("1 φωτογραφία αλλοιωμένη") : QStringLiteral("%1 φωτογραφίες αλλοιωμένες").arg(photos.size()),
             QStringLiteral("\"%1\"").arg(photos.join(QStringLiteral("\", \""))), without);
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
        CommitWhole(file);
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
