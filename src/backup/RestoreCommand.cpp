#include "backup/RestoreCommand.h"
#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "backup/BackupServer.h"
#include "core/OfficeIdentity.h"
#include "core/MoveNotes.h"
#include "core/Settings.h"
#include "core/NewerOffice.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"
#include "platform/files/CommandLog.h"
#include "platform/files/OwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// A terminal: the prompt on it and the password without echo. Anything else: one line per answer.
struct StandardInput : RestoreInput
{
    std::optional<QString> line(const QString& prompt, bool secret) override
    {
        const bool terminal = ::isatty(STDIN_FILENO);
        termios saved {};
        const bool hide = terminal && secret && ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal)
            WriteToTerminal(prompt);
        if (hide) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        QByteArray bytes;
        int c;
        bool any = false;
        while ((c = std::fgetc(stdin)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            bytes += char(c);
        }
        if (hide) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            WriteToTerminal(QStringLiteral("\n"));
        }
        if (!any)
            return std::nullopt;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return QString::fromLocal8Bit(bytes);
    }
    bool atTerminal() const override { return ::isatty(STDIN_FILENO); }
};

bool saysYes(const std::optional<QString>& answer)
{
    const QString yes = answer ? answer->trimmed().toLower() : QString();
    return yes == QStringLiteral("ναι") || yes == QStringLiteral("yes");
}

// The backup a word names: "latest", a folder's name in the backup folder, or a backup's path.
std::optional<BackupEntry> chosen(const QString& word, const std::vector<BackupEntry>& entries, const QDateTime& now,
                                  const BackupOffice& office)
{
    // This office's newest sound one that is not dated after now: a later date is a clock's mistake,
    // and another office's backup in the same folder is never taken for it.
    if (word == QStringLiteral("latest")) {
        if (const BackupEntry* e = NewestOfOffice(entries, now, office))
            return *e;
        return std::nullopt;
    }
    for (const BackupEntry& e : entries)
        if (e.name == word)
            return e;
    const QFileInfo path(word);
    if (!path.isDir())
        return std::nullopt;
    const QString canonical = path.canonicalFilePath();
    for (const BackupEntry& e : entries)
        if (QFileInfo(e.path).canonicalFilePath() == canonical)
            return e;
    // A backup kept elsewhere (a disk brought from the office's safe): one of the program's by its
    // name and manifest, as the backup folder's are.
    if (!backup::FinalName.match(path.fileName()).hasMatch())
        return std::nullopt;
    if (std::optional<BackupManifest> m = backup::readManifest(canonical))
        return BackupEntry{canonical, path.fileName(), *m};
    return std::nullopt;
}

// Why the office's server can not be restored into now, in Greek; empty for a folder, and for a
// server that answers, holds no office (what a restore makes whole again) or lost a table of it.
// A refusal is the server's (down, the login or a right refused, no connection left): told as it
// is, never as a backup not found, nor this office's backups listed as another's.
QString serverRefusal(const QString& place)
{
    const auto office = OfficePlace::Of(place);
    if (!office->ReachedByConnecting())
        return QString();
    try {
        office->OpenToRead(OwnFileName(OwnName::MainDatabase))->Scalar(QStringLiteral("SELECT count(*) FROM info"));
    } catch (const ServerFault& f) {
        if (f.reason() == ServerFault::Reason::NotOffice)
            return QString();
        return QStringLiteral("Το πρόγραμμα δεν μπόρεσε να διαβάσει το γραφείο στον διακομιστή \"%1\".\n%2")
            .arg(office->Shown(), DescribeForUser(f));
    } catch (const DatabaseError&) {
        // A part of the office lost: the restore is the way back, and says what it finds.
    }
    return QString();
}

} // namespace

RestoreInput& TerminalInput()
{
    static StandardInput input;
    return input;
}

int RunRestoreCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    return RunRestoreCommand(arguments, out, err, TerminalInput());
}

namespace {

// What stops the command before the office is read: the exit code, told on `err`; nothing when it
// goes on. `word`: the backup named, empty for the list.
std::optional<int> refusedBefore(const QString& word, QTextStream& err)
{
    // Where the program never ran (the server's own user for its scheduler), as "--backup" runs there.
    if (!ReadSettingsForCommand()) {
        err << QStringLiteral("Το αρχείο ρυθμίσεων \"%1\" δεν βρέθηκε, ή η μορφή του δεν είναι έγκυρη: "
                              "δεν έγινε επαναφορά.")
                   .arg(SettingsFilePath())
            << Qt::endl;
        return 2;
    }
    // A place a move left is no office to restore into, as no station opens it: told as the start
    // tells it, before any backup is read or any question asked. The list alone reads nothing there.
    if (!word.isEmpty()) {
        if (const QString noted = MoveNoteRefusal(CurrentBackupSources().databaseFolder); !noted.isEmpty()) {
            err << noted << QStringLiteral("\nΔεν έγινε επαναφορά.") << Qt::endl;
            return 1;
        }
    }
    if (const QString refused = serverRefusal(CurrentBackupSources().databaseFolder); !refused.isEmpty()) {
        err << refused << QStringLiteral("\nΔεν έγινε επαναφορά.") << Qt::endl;
        return 1;
    }
    // The other stations work on an office a newer program brought further: no backup of this
    // program's is offered over it, nor listed as one to restore.
    if (const QString newer = NewerOfficeRefusal(CurrentBackupSources().databaseFolder); !newer.isEmpty()) {
        err << newer << QStringLiteral("\nΔεν έγινε επαναφορά.") << Qt::endl;
        return 1;
    }
    return std::nullopt;
}

// The backups listed, this office's first; the exit code.
int listBackups(const std::vector<BackupEntry>& entries, const QDateTime& now, const BackupOffice& office, const QString& folder,
                bool unfinished, QTextStream& out, QTextStream& err)
{
    // This office's first, then each other office's under a line that names it; a backup that
    // can not be restored is listed too, with why.
    int listed = 0;
    QString shownOffice;
    for (const BackupEntry& e : InListOrder(entries, now, office)) {
        const bool own = OfOffice(e, entries, office);
        if (!own && shownOffice != OfficeKey(e.manifest)) {
            shownOffice = OfficeKey(e.manifest);
            out << QStringLiteral("Αντίγραφα ασφαλείας άλλου γραφείου (%1):").arg(OfficeOf(e.manifest)) << Qt::endl;
        }
        QString fault = QuickBackupFault(e);
        const std::optional<BackupCounts> counts = fault.isEmpty() ? CountBackup(e) : std::nullopt;
        if (fault.isEmpty() && !counts)
            fault = QStringLiteral("τα αρχεία του δεν διαβάζονται");
        out << e.name << QLatin1Char('\t') << BackupTimeText(e.manifest.time) << QLatin1Char('\t') << TakenByAndKind(e.manifest)
            << QLatin1Char('\t')
            << (counts ? CountedRecords(*counts) + QStringLiteral(", %1 ραντεβού").arg(counts->appointments) : QString())
            << QLatin1Char('\t') << CheckedText(e, fault)
            << (e.manifest.time > now ? QLatin1Char('\t') + FutureBackupText() : QString()) << Qt::endl;
        listed += fault.isEmpty();
    }
    if (listed == 0) {
        err << QStringLiteral("Ο κατάλογος \"%1\" δεν έχει αντίγραφα ασφαλείας που να περνούν τον έλεγχο.").arg(folder) << Qt::endl;
        return 1;
    }
    return unfinished ? 1 : 0;
}

// The backup `word` names, into `entry`: the exit code, told on `err`, when there is none to restore.
std::optional<int> findBackup(const QString& word, const std::vector<BackupEntry>& entries, const QDateTime& now,
                              const BackupOffice& office, const BackupSources& sources, const QString& folder,
                              std::optional<BackupEntry>& entry, QTextStream& err)
{
    // An office whose identity is in doubt is restored only from a backup named by hand.
    if (word == QStringLiteral("latest")) {
        if (const QString doubt = IdentityDoubtText(entries, now, office, sources.databaseFolder); !doubt.isEmpty()) {
            err << doubt << QStringLiteral("\nΔεν έγινε επαναφορά.") << Qt::endl;
            return 1;
        }
    }
    entry = chosen(word, entries, now, office);
    if (!entry) {
        err << QStringLiteral("Το αντίγραφο ασφαλείας \"%1\" δεν βρέθηκε στον κατάλογο \"%2\", ή δεν είναι αντίγραφο "
                              "ασφαλείας του προγράμματος. Το \"Orvalis --restore\" δείχνει τα αντίγραφα που μπορούν να "
                              "επαναφερθούν.")
                   .arg(word, folder)
            << Qt::endl;
        return 2;
    }
    return std::nullopt;
}

// The administrator and the questions asked: the exit code, told on `err`, when the restore is not
// to be; nothing when it goes on.
std::optional<int> askFor(const BackupEntry& entry, const BackupCounts& counts, const BackupOffice& office,
                          const BackupSources& sources, RestoreInput& input, QTextStream& out, QTextStream& err)
{
    // Asked before the password: a refusal costs nobody a typed secret.
    if (const QStringList others = ProgramsInTheWay(entry, sources); !others.isEmpty()) {
        err << InTheWayText(others) << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Επαναφορά του αντιγράφου ασφαλείας της %1.").arg(DescribeBackup(entry, counts)) << Qt::endl;
    const std::optional<QString> name = input.line(QStringLiteral("Όνομα διαχειριστή: "), false);
    const std::optional<QString> password = name ? input.line(QStringLiteral("Κωδικός: "), true) : std::nullopt;
    if (!password || !IsBackupAdministrator(entry, *name, *password)) {
        if (const QString gone = BackupGoneText(entry); !gone.isEmpty()) {
            err << gone << QStringLiteral(" Το \"Orvalis --restore\" δείχνει τα αντίγραφα που μπορούν να επαναφερθούν.")
                << Qt::endl;
            return 2;
        }
        err << QStringLiteral("Το όνομα ή ο κωδικός δεν είναι ενός διαχειριστή του αντιγράφου ασφαλείας: δεν έγινε επαναφορά.")
            << Qt::endl;
        return 3;
    }
    for (const QString& question : {OtherOfficeQuestion(entry, counts, office), LackingBackupQuestion(entry),
                                    EmptyBackupQuestion(entry, counts, office), OlderSchemaQuestion(entry, counts, office)}) {
        if (!question.isEmpty() && !saysYes(input.line(question + QStringLiteral(" (ναι/όχι) "), false))) {
            err << question.section(QLatin1Char('\n'), 0, 0) << QStringLiteral(" Δεν έγινε επαναφορά.") << Qt::endl;
            // A scheduler or a script has nobody to type at the question: it is answered on the input.
            if (!input.atTerminal())
                err << QStringLiteral("Για να γίνει, εκτελέστε ξανά την εντολή σε τερματικό και απαντήστε «ναι» στην ερώτηση, ή, "
                                      "χωρίς τερματικό, δώστε στην είσοδό της μια γραμμή «ναι» μετά το όνομα και τον κωδικό του "
                                      "διαχειριστή.")
                    << Qt::endl;
            return 1;
        }
    }
    if (const QString here = NoOfficeHereQuestion(sources); !here.isEmpty()) {
        if (!saysYes(input.line(here + QStringLiteral(" (ναι/όχι) "), false))) {
            err << here.section(QLatin1Char('\n'), 0, 0) << QStringLiteral(" Δεν έγινε επαναφορά.") << Qt::endl;
            return 1;
        }
    }
    return std::nullopt;
}

// The restore run, asked again for what others made on the server as it finds more, and told; the exit code.
int runAndTell(const QString& word, const BackupEntry& entry, const BackupSources& sources, const QString& folder,
               const QDateTime& now, RestoreInput& input, QTextStream& out, QTextStream& err)
{
    // What others made on the server's tables is taken only on a «ναι» typed at a terminal, and
    // only as much of it as the question said: the restore, finding more, has it asked again.
    std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources);
    RestoreResult result;
    for (;;) {
        if (const QString stop = backup::OthersStopText(losses, sources.databaseFolder); !stop.isEmpty()) {
            err << stop << Qt::endl;
            return 1;
        }
        if (const QString question = backup::OthersLossQuestion(losses, sources.databaseFolder); !question.isEmpty()) {
            const bool asked = input.atTerminal();
            if (!asked)
                err << question << Qt::endl;
            if (!asked || !saysYes(input.line(question + QStringLiteral(" (ναι/όχι) "), false))) {
                err << QStringLiteral("Η επαναφορά δεν έγινε, και ο διακομιστής έμεινε όπως ήταν. Για να γίνει, εκτελέστε το "
                                      "«Orvalis --restore %1» σε τερματικό και απαντήστε «ναι» στην ερώτηση, ή αφαιρέστε πρώτα "
                                      "από τον διακομιστή όσα αναφέρει.")
                           .arg(word)
                    << Qt::endl;
                return 1;
            }
        }
        result = RestoreBackup(entry, sources, folder, now, {}, backup::LossKeys(losses));
        if (result.ok || result.othersToAsk.empty())
            break;
        err << result.text << Qt::endl;
        losses = result.othersToAsk;
    }
    if (!result.ok) {
        err << result.text << Qt::endl;
        return 1;
    }
    // The office named by hand is the one the place holds from now on: the question is settled.
    RememberIdentity(sources.databaseFolder, entry.manifest.identity);
    NoteRestore(result.text);
    out << result.text << Qt::endl;
    return result.unfinished ? 1 : 0;
}

} // namespace

int RunRestoreCommand(const QStringList& arguments, QTextStream& out, QTextStream& err, RestoreInput& input)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--restore"));
    const QString word = at >= 0 && at + 1 < arguments.size() && !arguments[at + 1].startsWith(QStringLiteral("--"))
                             ? arguments[at + 1]
                             : QString();
    if (const std::optional<int> refused = refusedBefore(word, err))
        return *refused;
    const QString folder = CurrentBackupFolder();
    const BackupSources sources = CurrentBackupSources();
    // Beside a running station nothing is weighed: the backups are unpacked and counted only for a
    // restore that can take place. The chosen backup's own folders are looked at again below.
    if (!word.isEmpty()) {
        if (const QStringList others = ProgramsInTheWay(BackupEntry{}, sources); !others.isEmpty()) {
            err << InTheWayText(others) << Qt::endl;
            return 1;
        }
    }
    // A restore cut short is finished, or told, before anything of the office is weighed.
    // What it could not put in place fails the command, whatever else the command then does.
    bool unfinished = false;
    if (const QString finished = FinishCutRestore(sources, &unfinished); !finished.isEmpty())
        err << finished << Qt::endl;
    const std::vector<BackupEntry> entries = ListBackups(folder);
    const QDateTime now = Now();
    const BackupOffice office = CurrentOffice(sources, entries);
    if (word.isEmpty())
        return listBackups(entries, now, office, folder, unfinished, out, err);
    std::optional<BackupEntry> entry;
    if (const std::optional<int> missing = findBackup(word, entries, now, office, sources, folder, entry, err))
        return *missing;
    const std::optional<BackupCounts> counts = CountBackup(*entry);
    if (!counts) {
        err << QStringLiteral("Τα αρχεία του αντιγράφου ασφαλείας της %1 δεν διαβάζονται: δεν έγινε επαναφορά.")
                   .arg(BackupTimeText(entry->manifest.time))
            << Qt::endl;
        return 1;
    }
    if (const std::optional<int> refused = askFor(*entry, *counts, office, sources, input, out, err))
        return *refused;
    return runAndTell(word, *entry, sources, folder, now, input, out, err);
}
