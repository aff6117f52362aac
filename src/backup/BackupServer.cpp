#include "backup/BackupServer.h"
#include "backup/BackupFiles.h"
#include "backup/BackupStore.h"
#include "backup/RestoreRun.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/MoveNotes.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/ServerFault.h"
#include "platform/engines/ServerPresence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace backup {

namespace {

// The office's two schemas; the user one null where the office lost it (an administrator's slip),
// which the restore makes again as it does a lost table.
struct ServerPair
{
    std::unique_ptr<Database> main, user;
    explicit ServerPair(const QString& address) : main(Database::Open(address))
    {
        try {
            user = main->Attach(address, QStringLiteral("user"));
        } catch (const ServerFault& e) {
            if (e.reason() != ServerFault::Reason::NotOffice)
                throw;
        }
    }
    ~ServerPair()
    {
        user.reset();
        main.reset();
    }
};

// What the restore takes from others in both databases of the server, the backup's files open.
std::vector<OthersLoss> lossesOf(Database& fromMain, Database& fromUser, ServerPair& server)
{
    std::vector<OthersLoss> losses = OthersLostBy(fromMain, *server.main, DbFile::Main);
    if (server.user)
        for (OthersLoss& l : OthersLostBy(fromUser, *server.user, DbFile::User))
            losses.push_back(std::move(l));
    return losses;
}

// One line each, so many that a message box still fits a small screen.
QString listed(const std::vector<OthersLoss>& losses, QString OthersLoss::*text)
{
    constexpr size_t shown = 15;
    QString lines;
    for (size_t i = 0; i < losses.size() && i < shown; ++i)
        lines += QStringLiteral("\n- ") + losses[i].*text;
    if (losses.size() > shown)
        lines += QStringLiteral("\n- και άλλα %1 όμοια").arg(losses.size() - shown);
    return lines;
}

} // namespace

std::vector<OthersLoss> ServerRestoreLosses(const BackupEntry& entry, const BackupSources& sources)
{
    if (!OfficePlace::Of(sources.databaseFolder)->CopiedAsRows())
        return {};
    const BackupFile* main = entry.manifest.file(QStringLiteral("main"));
    const BackupFile* user = entry.manifest.file(QStringLiteral("user"));
    if (!main || !user)
        return {};
    try {
        const BackupFileCopy mainCopy(entry, *main, false), userCopy(entry, *user, false);
        if (!mainCopy.fault().isEmpty() || !userCopy.fault().isEmpty())
            return {};
        auto fromMain = Database::OpenReadOnly(mainCopy.path());
        auto fromUser = Database::OpenReadOnly(userCopy.path());
        ServerPair server(sources.databaseFolder);
        return lossesOf(*fromMain, *fromUser, server);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "what the restore would take from others unread: %s\n", qPrintable(e.message()));
        return {};
    }
}

QString OthersStopText(const std::vector<OthersLoss>& losses, const QString& address)
{
    std::vector<OthersLoss> stopping;
    for (const OthersLoss& l : losses)
        if (l.stops)
            stopping.push_back(l);
    if (stopping.empty())
        return QString();
    return QStringLiteral("Η επαναφορά δεν μπορεί να γίνει στον διακομιστή \"%1\", γιατί εκεί υπάρχουν όσα έφτιαξαν άλλοι πάνω "
                          "στους πίνακες του προγράμματος και θα τη σταματούσαν:%2\n\n"
                          "Για να γίνει, ο διαχειριστής του διακομιστή πρέπει πρώτα να κάνει ό,τι λέει κάθε γραμμή. "
                          "Τα στοιχεία του διακομιστή έμειναν όπως ήταν.")
        .arg(Database::DisplayAddress(address), listed(stopping, &OthersLoss::ask));
}

QString OthersLossQuestion(const std::vector<OthersLoss>& losses, const QString& address)
{
    if (losses.empty())
        return QString();
    return QStringLiteral("Στον διακομιστή \"%1\" υπάρχουν πάνω στους πίνακες του προγράμματος όσα έφτιαξαν άλλοι, και η "
                          "επαναφορά θα τα πειράξει:%2\n\n"
                          "Το αντίγραφο ασφαλείας των τρεχόντων στοιχείων, που φυλάγεται πριν από την επαναφορά, δεν θα τα "
                          "περιέχει: ό,τι χαθεί δεν θα μπορεί να επανέλθει από το πρόγραμμα. Να γίνει η επαναφορά;")
        .arg(Database::DisplayAddress(address), listed(losses, &OthersLoss::ask));
}

QStringList LossKeys(const std::vector<OthersLoss>& losses)
{
    QStringList keys;
    for (const OthersLoss& l : losses)
        keys << (l.count < 0 ? l.key : l.key + QLatin1Char('#') + QString::number(l.count));
    return keys;
}

bool LossAgreed(const OthersLoss& loss, const QStringList& agreed)
{
    for (const QString& a : agreed) {
        const qsizetype mark = a.lastIndexOf(QLatin1Char('#'));
        bool counted = false;
        const qint64 rows = mark < 0 ? -1 : a.mid(mark + 1).toLongLong(&counted);
        if (counted ? a.left(mark) != loss.key : a != loss.key)
            continue;
        // Agreed for what the question counted: more than that is asked again.
        if (loss.count < 0 || (counted && loss.count <= rows))
            return true;
    }
    return false;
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

namespace {

// What of others stands where a table of the program goes, or what the restore would take from
// others unasked (read again under the gate): why the restore stops before anything is written, in
// Greek, with what to ask in `result`; else empty, `losses` what was agreed to.
QString othersRefusal(ServerPair& server, Database& fromMain, Database& fromUser, const QString& address,
                      const QStringList& othersAccepted, std::vector<OthersLoss>& losses, RestoreResult& result)
{
    // What of others stands where a table of the program goes is his: named before anything is
    // kept or asked, never filled with the program's columns.
    for (Database* db : {server.main.get(), server.user.get()})
        if (const QString others = db ? OthersInProgramPlaces(*db, db == server.main.get() ? DbFile::Main : DbFile::User) : QString();
            !others.isEmpty())
            return QStringLiteral("Η επαναφορά στον διακομιστή \"%1\" δεν έγινε, γιατί %2. Τα στοιχεία του διακομιστή "
                                  "έμειναν όπως ήταν.")
                .arg(Database::DisplayAddress(address), others);
    // Read again under the gate: what others made since the question, what nobody was asked
    // about, or more rows than the question counted, stops the restore before anything is written.
    losses = lossesOf(fromMain, fromUser, server);
    if (const QString stop = OthersStopText(losses, address); !stop.isEmpty())
        return stop;
    std::vector<OthersLoss> unasked;
    for (const OthersLoss& l : losses)
        if (!LossAgreed(l, othersAccepted))
            unasked.push_back(l);
    if (unasked.empty())
        return QString();
    result.othersToAsk = losses;
    return QStringLiteral("Η επαναφορά δεν έγινε, γιατί θα πείραζε στον διακομιστή \"%1\" όσα έφτιαξαν άλλοι, "
                          "χωρίς να το έχει εγκρίνει ο διαχειριστής:%2\n\nΤα στοιχεία του διακομιστή έμειναν όπως ήταν.")
        .arg(Database::DisplayAddress(address), listed(unasked, &OthersLoss::ask));
}

// What the server holds now becomes one more backup, with this station's appointments when the
// restore replaces them; damaged ones are kept aside instead (named in `aside`). Empty when the
// restore may go on, else why not, in Greek.
QString keepServerCurrent(const BackupEntry& entry, const BackupSources& sources, bool appointments, const QString& backupFolder,
                          const QDateTime& now, BackupResult& taken, QString& aside)
{
    BackupSources before = sources;
    bool appointmentsSound = false;
    if (appointments && !KeepAppointmentsBefore(entry, sources, appointmentsSound, aside))
        return QStringLiteral("Το αρχείο \"%1\" δεν μπόρεσε να φυλαχτεί πριν από την επαναφορά, και η επαναφορά δεν έγινε.")
            .arg(QDir::toNativeSeparators(sources.appointments));
    if (!appointmentsSound)
        before.appointments.clear();
    BackupOptions options;
    options.now = now;
    options.kind = QStringLiteral("before-restore");
    options.asItIs = true;
    taken = TakeBackup(before, backupFolder, options, true);
    if (!taken.ok)
        return QStringLiteral("Τα τρέχοντα στοιχεία δεν μπόρεσαν να φυλαχτούν πριν από την επαναφορά, "
                              "και η επαναφορά δεν έγινε.\n")
               + taken.error;
    return QString();
}

// The backup's rows written over the server's and committed, the journal written before the
// commit. Empty when committed (`committed`), else why the server stayed as it was, in Greek.
// `remade`: the program's objects the office held otherwise (DifferingProgramObjects) that the copy
// made again or turned back on.
QString writeRows(RestoreRun& run, ServerPair& server, const OfficeCopy& copy, const OfficeCopy::Staged& staged,
                  const BackupCounts& counts, BackupCounts& restored, QStringList& leftOut, QStringList& remade, bool& committed)
{
    const QString address = run.sources().databaseFolder;
    QString fault;
    // What is said restored is read back from the office before the commit: a table short of the
    // backup's rows leaves the server as it was. The rows go in one transaction for as long as the
    // office is large, and a paused process (a laptop's lid) is no stalled station: the gate keeps
    // the others out, not the server's silence bound, as for the backup's snapshot. What of the
    // program the office lost (a schema, a table, a column) is made in the same transaction (the
    // copy makes its target whole), so a restore that stops before its commit leaves the server's
    // catalogue as it was too.
    Transaction tr(*server.main);
    server.main->QuietForLong();
    if (!server.user) {
        server.main->Execute(QStringLiteral("CREATE SCHEMA \"user\""));
        server.user = server.main->Attach(address, QStringLiteral("user"));
    }
    const std::vector<std::pair<Database*, DbFile>> office{{server.main.get(), DbFile::Main}, {server.user.get(), DbFile::User}};
    const QStringList differing = DifferingProgramObjects(office);
    fault = copy.Replace(staged, server.main.get(), server.user.get(), &leftOut);
    if (fault.isEmpty())
        fault = RestoredShort(*server.main, counts, restored);
    if (fault.isEmpty() && !differing.isEmpty()) {
        const QStringList left = DifferingProgramObjects(office);
        for (const QString& object : differing)
            if (!left.contains(object))
                remade << object;
    }
    if (!fault.isEmpty())
        return QStringLiteral("Η επαναφορά δεν έγινε, γιατί ο έλεγχος μετά την αντιγραφή βρήκε διαφορά: %1. "
                              "Τα στοιχεία του διακομιστή έμειναν όπως ήταν.")
            .arg(fault);
    // Whatever cuts the restore short from here on, the next program of this station finishes it,
    // once the server tells that this transaction committed.
    RestoreJournal& journal = run.journal();
    journal.transaction = server.main->Scalar(QStringLiteral("SELECT txid_current()")).toString();
    run.keepRestoredState(*server.main);
    if (!run.writeJournal())
        return JournalUnwrittenText(run.journalFolder());
    run.step(RestoreStep::CopiesWritten);
    tr.Commit();
    committed = true;
    journal.transaction.clear();
    run.writeJournal();
    return QString();
}

// The restore's words on what it kept before and what it left of others, after its result.
QString serverKeptText(const BackupResult& taken, const QString& appointmentsAside, const QStringList& leftOut,
                       const std::vector<OthersLoss>& losses)
{
    QString text = QStringLiteral("\nΤα στοιχεία που υπήρχαν πριν από την επαναφορά φυλάχτηκαν ως αντίγραφο ασφαλείας στον κατάλογο \"%1\".")
                       .arg(taken.path);
    if (!appointmentsAside.isEmpty())
        text += QStringLiteral("\nΤο προηγούμενο αρχείο φυλάχτηκε ανέγγιχτο ως \"%1\".").arg(QDir::toNativeSeparators(appointmentsAside));
    if (!taken.leftOut.isEmpty())
        text += QLatin1Char('\n') + taken.leftOut;
    if (!leftOut.isEmpty())
        text += QStringLiteral("\nΔεν επαναφέρθηκαν, γιατί δεν τα έφτιαξε το πρόγραμμα: %1.").arg(leftOut.join(QStringLiteral(", ")));
    // Last, as a list of its own.
    if (!losses.empty())
        text += QStringLiteral("\nΌπως εγκρίθηκε πριν από την επαναφορά, στον διακομιστή:") + listed(losses, &OthersLoss::done);
    return text;
}

} // namespace

RestoreResult RestoreIntoServer(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                                const QDateTime& now, const std::function<void(RestoreStep)>& onStep,
                                const QStringList& othersAccepted)
{
    RestoreResult result;
    const QString address = sources.databaseFolder;
    const bool appointments = RestoresAppointments(entry, sources);
    RestoreRun run(entry, sources, RestoreJournalFolder(sources), appointments, onStep);
    const auto step = [&](RestoreStep s) { run.step(s); };
    // Once the rows committed, a failure after them leaves the office restored, its photos or
    // appointments to be finished: never told as an office left as it was.
    bool committed = false;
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
        const auto copy = OfficeCopy::Of(address);
        QTemporaryDir work;
        const OfficeCopy::Staged staged = copy->StagedFor(work.path());
        if (!work.isValid() || !ExtractBackupFile(entry, QStringLiteral("main"), staged.main)
            || !ExtractBackupFile(entry, QStringLiteral("user"), staged.user)) {
            result.text = QStringLiteral("Τα αρχεία του αντιγράφου δεν μπόρεσαν να διαβαστούν, και η επαναφορά δεν έγινε.");
            return result;
        }
        auto fromMain = Database::OpenReadOnly(staged.main);
        auto fromUser = Database::OpenReadOnly(staged.user);
        RequireProgramDatabase(*fromMain, DbFile::Main);
        RequireProgramDatabase(*fromUser, DbFile::User);
        std::vector<OthersLoss> losses;
        result.text = othersRefusal(server, *fromMain, *fromUser, address, othersAccepted, losses, result);
        if (!result.text.isEmpty())
            return result;
        BackupResult taken;
        QString appointmentsAside;
        result.text = keepServerCurrent(entry, sources, appointments, backupFolder, now, taken, appointmentsAside);
        if (!result.text.isEmpty())
            return result;
        step(RestoreStep::CurrentKept);
        run.beginJournal();
        run.journal().server = address;
        QStringList leftOut, remade;
        BackupCounts restored = *counts;
        result.text = writeRows(run, server, *copy, staged, *counts, restored, leftOut, remade, committed);
        fromUser.reset();
        fromMain.reset();
        if (!result.text.isEmpty())
            return result;
        step(RestoreStep::Swapped);
        run.bringBack(result, counts->appointments, restored,
                      QStringLiteral("Επαναφέρθηκαν στον διακομιστή \"%1\" τα στοιχεία του αντιγράφου ασφαλείας της %2 (σταθμός %3)")
                          .arg(Database::DisplayAddress(address), BackupTimeText(entry.manifest.time), entry.manifest.station));
        if (!remade.isEmpty())
            result.text += QStringLiteral("\nΗ επαναφορά έφτιαξε ξανά ή ενεργοποίησε ξανά στο γραφείο \"%1\" όσα δεν ήταν όπως τα "
                                          "φτιάχνει το πρόγραμμα: %2.")
                               .arg(Database::DisplayAddress(address), remade.join(QStringLiteral(", ")));
        result.text += serverKeptText(taken, appointmentsAside, leftOut, losses);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "restore into the server failed: %s\n", qPrintable(e.message()));
        result.ok = false;
        const QString unfinished = UnfinishedMoveBehind(address, e);
        if (committed)
            result.text = QStringLiteral("Τα στοιχεία του αντιγράφου ασφαλείας μπήκαν στον διακομιστή \"%1\", αλλά η επαναφορά δεν "
                                         "ολοκληρώθηκε: %2\nΤα ραντεβού και οι φωτογραφίες του αντιγράφου θα επαναφερθούν με την "
                                         "επόμενη εκκίνηση του προγράμματος σε αυτόν τον σταθμό ή με την επόμενη εντολή "
                                         "«Orvalis --restore».")
                              .arg(Database::DisplayAddress(address), DescribeForUser(e));
        else
            result.text = QStringLiteral("Η επαναφορά στον διακομιστή \"%1\" δεν έγινε: %2\nΤα στοιχεία του διακομιστή έμειναν όπως ήταν.")
                              .arg(Database::DisplayAddress(address), unfinished.isEmpty() ? DescribeForUser(e) : unfinished);
    }
    return result;
}

} // namespace backup
