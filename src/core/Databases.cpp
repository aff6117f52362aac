#include "core/Databases.h"
#include "core/OfficeIdentity.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/DatabaseCheck.h"
#include "core/DatabaseSwap.h"
#include "core/NameLists.h"
#include "core/MoveNotes.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"
#include "platform/desktop/ProgramAnnouncement.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/ServerPresence.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cstdio>
#include <optional>

namespace {

std::unique_ptr<ProgramPresence> presence;

// For as long as the program runs, it is one of those a restore or a move of the folder waits for.
// While one runs there, the program waits for it with a message that names it and lets the user
// give up. False when the user gave up (`waitedFor` then names what it waited for); `refused` when
// the program could not announce itself (and has said why).
bool announceIn(const QString& folder, bool& refused, QString& waitedFor)
{
    static QString announcedIn;
    if (presence && presence->held() && announcedIn == folder)
        return true;
    presence.reset();
    presence = AnnounceProgram(folder, QStringLiteral("Orvalis"), [&folder, &waitedFor](const QString& holder) {
        waitedFor = holder;
        return QStringLiteral("Στον κατάλογο της βάσης δεδομένων \"%1\" γίνεται αυτή τη στιγμή %2. Το πρόγραμμα θα ανοίξει "
                              "το γραφείο μόλις ολοκληρωθεί.")
            .arg(folder, holder);
    });
    if (!presence)
        return false;
    refused = !presence->held();
    announcedIn = folder;
    return true;
}

// The office left `place` for `movedTo`: asked once, the settings follow it and the new place opens.
bool followMovedOffice(const QString& place, const QString& movedTo)
{
    static int followed = 0;
    const QString old = OfficePlace::Of(place)->Shown();
    if (followed >= 4) {
        MsgBox(QStringLiteral("Το γραφείο δεν βρέθηκε: το \"%1\" οδηγεί σε άλλη θέση, που οδηγεί πάλι αλλού.").arg(old), MsgIcon::Critical);
        settings().DBUnavailable = true;
        return false;
    }
    if (MsgBox(QStringLiteral("Το γραφείο δεν βρίσκεται πια στο \"%1\": μεταφέρθηκε στο \"%2\".\n"
                              "Να ανοίγει το πρόγραμμα το γραφείο από τη νέα του θέση;")
                   .arg(old, movedTo),
               MsgIcon::Question, MsgButtons::YesNo, {}, MsgKind::Harmless)
        != MsgResult::Yes) {
        settings().DBUnavailable = true;
        return false;
    }
    // The place left behind is no longer this program's: a restore or a move there need not wait for it.
    presence.reset();
    settings().DBFolder = movedTo;
    settings().PhotosFolder = PhotosFolderOf(settings().DBFolder);
    if (!SaveSettings())
        std::fprintf(stderr, "the office's new place was not saved in the settings\n");
    ++followed;
    const bool opened = OpenDatabases();
    --followed;
    return opened;
}

// The move's notes at `place`: a moved office is followed after one question, an unfinished move
// told as one. Nothing when neither lies there. `openMain`: the place's main database, open.
std::optional<bool> takeMoveNotes(const QString& place, Database* openMain = nullptr)
{
    if (const QString movedTo = OfficeMovedTo(place, openMain); !movedTo.isEmpty()) {
        CloseDatabases();
        return followMovedOffice(place, movedTo);
    }
    if (const QString unfinished = UnfinishedMoveText(place, openMain); !unfinished.isEmpty()) {
        CloseDatabases();
        MsgBox(unfinished, MsgIcon::Critical);
        settings().DBUnavailable = true;
        return false;
    }
    return std::nullopt;
}

} // namespace

static QString inFolder(const QString& folder, const QString& file)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + file : folder + QLatin1Char('/') + file;
}

QString DefaultBackupFolder(const QString& databaseFolder)
{
    // A server's office is backed up into the station's own data folder unless the options say otherwise.
    return OfficePlace::Of(databaseFolder)->DefaultBackupFolder(DataFolder());
}

QString CurrentBackupFolder()
{
    return settings().BackupFolder.isEmpty() ? DefaultBackupFolder(DatabaseFolder()) : settings().BackupFolder;
}

QString OpenAppointmentsFault()
{
    const QString path = DataFolder() + OwnFileName(OwnName::Appointments);
    try {
        dbAppointments = Database::Open(path);
        ApplySchema(*dbAppointments, DbFile::Appointments);
    } catch (const DatabaseError& e) {
        dbAppointments.reset();
        if (!QFileInfo::exists(path))
            return QStringLiteral("Το αρχείο των ραντεβού \"%1\" δεν υπάρχει: κάθε σταθμός κρατά τα δικά του ραντεβού, και αυτός "
                                  "δεν έχει κρατήσει κανένα, ή το αρχείο του χάθηκε.")
                .arg(QDir::toNativeSeparators(path));
        return QStringLiteral("Το αρχείο των ραντεβού \"%1\" δεν άνοιξε. %2").arg(QDir::toNativeSeparators(path), DescribeForUser(e));
    }
    return QString();
}

void OpenAppointmentsDatabase()
{
    if (!OpenAppointmentsFault().isEmpty()) {
        MsgBox(QStringLiteral("Η εφαρμογή δεν μπόρεσε να ανοίξει το αρχείο \"Apprem.MDB\"."), MsgIcon::Critical);
        AppExit(0);
    }
}

bool HoldsOfficeFiles(const QString& folder)
{
    return OfficePlace::Of(folder)->HoldsAnyOf(
        {OwnFileName(OwnName::MainDatabase), OwnFileName(OwnName::UserDatabase), OwnFileName(OwnName::SwapMark)});
}

namespace {
// The office is the other stations', brought further by their newer program: this one can neither
// work in it nor mend it, and a restore would put an older office over theirs.
[[noreturn]] void endForNewerOffice(const NewerOffice& e)
{
    CloseDatabases();
    MsgBox(DescribeForUser(e), MsgIcon::Critical);
    AppExit(1);
}
} // namespace

// Announces this program in the database folder first (waiting while a restore runs there), so that
// no restore swaps the files under it unseen.
bool OpenDatabases()
{
    const QString folder = DatabaseFolder();
    const auto place = OfficePlace::Of(folder);
    CloseDatabases();
    // A place reached only by connecting is read once open; a folder's notes and files come first.
    if (place->ReachedByConnecting()) {
        // The office's server holds both databases, as two schemas of one database.
        try {
            // Announced first: a move that held the server meanwhile has left its notes by now.
            OpenDatabasePair(place->DatabasePath(OwnFileName(OwnName::MainDatabase)), place->DatabasePath(OwnFileName(OwnName::UserDatabase)));
            if (const std::optional<bool> noted = takeMoveNotes(folder, dbMain.get()))
                return *noted;
        } catch (const NewerOffice& e) {
            endForNewerOffice(e);
        } catch (const DatabaseError& e) {
            CloseDatabases();
            if (e.isBusy()) {
                MsgBox(QStringLiteral("Η βάση δεδομένων δεν ανοίχτηκε, γιατί μια μεταφορά ή μια επαναφορά του γραφείου γίνεται "
                                      "αυτή τη στιγμή στον διακομιστή \"%1\". Ανοίξτε το πρόγραμμα ξανά όταν ολοκληρωθεί.")
                           .arg(place->Shown()),
                       MsgIcon::Warning);
                settings().DBUnavailable = true;
                return false;
            }
            // A move cut short while it made the tables: run again, not restored.
            if (const QString unfinished = UnfinishedMoveBehind(folder, e); !unfinished.isEmpty()) {
                std::fprintf(stderr, "database error %d: %s\n", e.code(), qPrintable(e.message()));
                MsgBox(unfinished, MsgIcon::Critical);
                settings().DBUnavailable = true;
                return false;
            }
            MsgBox(QStringLiteral("Το πρόγραμμα δεν μπόρεσε να συνδεθεί με τον διακομιστή του γραφείου \"")
                       + place->Shown() + QStringLiteral("\".\n") + DescribeForUser(e),
                   MsgIcon::Critical);
            settings().DBUnavailable = true;
            return false;
        }
        settings().DBUnavailable = false;
        return true;
    }
    if (const std::optional<bool> noted = takeMoveNotes(folder))
        return *noted;
    // A share that is not mounted leaves its mount point: a folder, often writable, with none of the
    // office's files. Nothing is written there and no restore is offered into it: a station working
    // there would be a second office nobody else sees.
    if (!HoldsOfficeFiles(folder)) {
        // At a terminal (Orvalis --export) there is no button to press: the command is given again.
        const QString goOn = MessagesAtTerminal()
                                 ? QStringLiteral("Συνδέστε τον κοινόχρηστο φάκελο του γραφείου και δώστε ξανά την εντολή. Αν ο "
                                                  "κατάλογος δεν είναι σωστός, δώστε τον σωστό με την επιλογή --office ή ορίστε "
                                                  "τον στην καρτέλα \"Βάση δεδομένων\" των επιλογών του προγράμματος.")
                                 : QStringLiteral("Συνδέστε τον κοινόχρηστο φάκελο του γραφείου και πατήστε \"Επανάληψη\". Αν ο "
                                                  "κατάλογος δεν είναι σωστός, ορίστε τον σωστό στην καρτέλα \"Βάση δεδομένων\" "
                                                  "των επιλογών του προγράμματος.");
        if (MsgBox(QStringLiteral("Τα αρχεία του γραφείου δεν βρίσκονται στο \"%1\": είναι συνδεδεμένος ο κοινόχρηστος "
                                  "φάκελος;\n%2 Αν τα αρχεία χάθηκαν, ο διαχειριστής μπορεί να τα επαναφέρει από ένα "
                                  "αντίγραφο ασφαλείας.")
                       .arg(QDir::toNativeSeparators(folder), goOn),
                   MsgIcon::Warning, MsgButtons::RetryCancel)
            == MsgResult::Retry)
            return OpenDatabases();
        settings().DBUnavailable = true;
        return false;
    }
    // A copy of the office's files that a crash cut short is finished before either file is read:
    // opened now, the pair could be one new file beside one old one.
    CloseDatabases();
    bool unannounced = false;
    QString waitedFor;
    if (!announceIn(folder, unannounced, waitedFor) || unannounced) {
        settings().DBUnavailable = true;
        if (unannounced)
            return false;
        MsgBox(QStringLiteral("Η βάση δεδομένων δεν ανοίχτηκε, γιατί στον κατάλογο \"%1\" γίνεται αυτή τη στιγμή %2. "
                              "Ανοίξτε το πρόγραμμα ξανά όταν ολοκληρωθεί.")
                   .arg(folder, waitedFor),
               MsgIcon::Warning);
        return false;
    }
    QString refusedSwap;
    try {
        // A restore cut short is finished once the backups that read the files now are done.
        GateWaitNotice waiting([&folder](const QString&) {
            return QStringLiteral("Από τον κατάλογο της βάσης δεδομένων \"%1\" παίρνεται αυτή τη στιγμή ένα αντίγραφο "
                                  "ασφαλείας. Το πρόγραμμα θα ολοκληρώσει την επαναφορά που είχε διακοπεί και θα ανοίξει "
                                  "το γραφείο μόλις ολοκληρωθεί.")
                .arg(folder);
        });
        refusedSwap = FinishDatabaseSwap(folder, {}, [&waiting] { return waiting(QString()); });
    } catch (const HalfDoneSwap& e) {
        MsgBox(e.text(), MsgIcon::Critical);
        settings().DBUnavailable = true;
        return false;
    } catch (const DatabaseError& e) {
        MsgBox(QStringLiteral("Το πρόγραμμα δεν μπόρεσε να ολοκληρώσει την αντικατάσταση των αρχείων της βάσης δεδομένων "
                              "στον κατάλογο \"")
                   + folder + QStringLiteral("\".\n") + DescribeForUser(e),
               MsgIcon::Critical);
        settings().DBUnavailable = true;
        return false;
    }
    // Copies that are not the program's databases were kept aside: the files in place are opened.
    if (!refusedSwap.isEmpty())
        MsgBox(refusedSwap, MsgIcon::Warning);
    // Read again now that no move can begin unseen: one that ran while this program waited for it
    // has left its note, and the office is no longer here.
    if (const std::optional<bool> noted = takeMoveNotes(folder))
        return *noted;
    // The message names the file that failed: a damaged user file is not the main file.
    QString file = OwnFileName(OwnName::MainDatabase);
    try {
        OpenDatabasePair(inFolder(folder, file), inFolder(folder, OwnFileName(OwnName::UserDatabase)), &file);
    } catch (const NewerOffice& e) {
        endForNewerOffice(e);
    } catch (const DatabaseError& e) {
        const QString first = QStringLiteral("Το πρόγραμμα δεν μπόρεσε να ανοίξει το αρχείο ") + file + QStringLiteral(".\n");
        // Nobody can log in now: the restore asks for the password of the backup's administrator.
        settings().DBUnavailable = true;
        const int code = e.code() & 0xff;
        // A missing file points at the settings, or at a backup when it was lost; a damaged one at a
        // backup; any other fault says why.
        if (code == SQLITE_CANTOPEN)
            TellWithRestoreOffer(first + QStringLiteral("Το πρόβλημα πιθανόν να οφείλεται σε εσφαλμένες ρυθμίσεις του προγράμματος.\n"
                                                  "Ανοίξτε τις επιλογές του προγράμματος και στην καρτέλα \"Βάση δεδομένων\"\n"
                                                  "ορίστε τον κατάλογο στον οποίο βρίσκεται η βάση του προγράμματος.\n"
                                                  "Αν το αρχείο χάθηκε, επαναφέρετέ το από ένα αντίγραφο ασφαλείας."));
        else if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            TellWithRestoreOffer(first + DescribeForUser(e));
        else
            MsgBox(first + DescribeForUser(e), MsgIcon::Critical);
        return false;
    }
    settings().DBUnavailable = false;
    return true;
}

void OpenDatabasePair(const QString& mainPath, const QString& userPath, QString* failedPath)
{
    CloseDatabases();
    if (failedPath)
        *failedPath = mainPath;
    dbMain = Database::Open(mainPath);
    try {
        // A move or a restore of the server's office waits for no program that opened it unseen, and
        // one that runs is waited for before anything of the office is read.
        if (dbMain->ShowsPresenceOnConnection()) {
            const QString shown = dbMain->Path();
            GateWaitNotice waiting([&shown](const QString& holder) {
                return QStringLiteral("Στον διακομιστή του γραφείου \"%1\" γίνεται αυτή τη στιγμή %2. Το πρόγραμμα θα "
                                      "ανοίξει το γραφείο μόλις ολοκληρωθεί.")
                    .arg(shown, holder);
            });
            AnnounceOnServer(*dbMain, QStringLiteral("Orvalis"), {}, std::ref(waiting));
            // A connection made again after a break has lost the announcement, and a move may have
            // begun meanwhile without seeing this program: it announces itself again (waiting for
            // such a move) and saves nothing once the office went elsewhere.
            dbMain->AfterReconnect([](Database& again) {
                AnnounceOnServer(again, QStringLiteral("Orvalis"));
                if (const QString movedTo = OfficeMovedTo(again.Path(), &again); !movedTo.isEmpty())
                    throw OfficeMovedAway(movedTo);
            });
        }
        // Nothing may write to a file before it is known to be the program's: the upgrade and the
        // schema would otherwise build their tables into whatever file lies there.
        RequireProgramDatabase(*dbMain, DbFile::Main);
        if (failedPath)
            *failedPath = userPath;
        dbUser = dbMain->Attach(userPath, QStringLiteral("user"));
        RequireProgramDatabase(*dbUser, DbFile::User);
        RequireProgramObjects({{dbMain.get(), DbFile::Main}, {dbUser.get(), DbFile::User}});
    } catch (...) {
        dbUser.reset();
        dbMain.reset();
        throw;
    }
    if (failedPath)
        failedPath->clear();
}

bool IsDatabaseFolderWritable()
{
    const QString folder = DatabaseFolder();
    // The engine writes its journal beside the file, so the folder must take new files too. A
    // server answers for its own writes.
    if (!OfficePlace::Of(folder)->DecidesWritesItself() && !QFileInfo(folder).isWritable())
        return false;
    for (Database* db : {dbMain.get(), dbUser.get()})
        if (db && db->IsReadOnly())
            return false;
    return true;
}

void ReportReadOnlyDatabaseFolder()
{
    if (IsDatabaseFolderWritable())
        return;
    MsgBox(QStringLiteral("Ο κατάλογος της βάσης δεδομένων \"") + DatabaseFolder()
               + QStringLiteral("\" δεν επιτρέπει την εγγραφή: τα στοιχεία μπορούν να διαβαστούν, αλλά καμία αλλαγή "
                                "δεν θα αποθηκευτεί.\n"
                                "Ελέγξτε τα δικαιώματα πρόσβασης του καταλόγου και των αρχείων της βάσης ή του "
                                "κοινόχρηστου φακέλου του δικτύου."),
           MsgIcon::Warning);
}

void CloseDatabases()
{
    dbUser.reset();
    dbMain.reset();
}

namespace {

void tellOfficeStep(Database& main, int from)
{
    const bool logged = LogSchemaStep(main, from);
    MsgBox(QStringLiteral("Αυτός ο σταθμός ενημέρωσε τη βάση του γραφείου στον διακομιστή «%1» για τη νέα έκδοση του "
                          "προγράμματος (από την έκδοση βάσης %2 στην %3).%4\n"
                          "Οι ανοιχτοί σταθμοί με την ίδια έκδοση συνεχίζουν κανονικά. Κάθε σταθμός με παλαιότερη έκδοση "
                          "πρέπει να αναβαθμιστεί στη νέα έκδοση για να ανοίξει ξανά το γραφείο.")
               .arg(OfficePlace::Of(DatabaseFolder())->Shown())
               .arg(from)
               .arg(SchemaVersion)
               .arg(logged ? QStringLiteral(" Η ενημέρωση γράφτηκε στο αρχείο καταγραφής του διακομιστή.") : QString()),
           MsgIcon::Information);
}

} // namespace

void UpgradeDatabase()
{
    Database& db = *dbMain;
    {
        // Steps 1 to 3, committed before the restart message: a restart must find them done.
        Transaction tr(db);
        if (!db.FieldExists(QStringLiteral("est_advertise"), QStringLiteral("adv_title")))
            db.Execute(QStringLiteral("ALTER TABLE est_advertise ADD COLUMN adv_title TEXT"));
        // Each column is tested on its own: an interrupted older upgrade may have added only the first.
        const bool hadClientsView = db.FieldExists(QStringLiteral("users"), QStringLiteral("clients_view"));
        if (!hadClientsView)
            db.Execute(QStringLiteral("ALTER TABLE users ADD COLUMN clients_view INTEGER"));
        const bool hadHistoryView = db.FieldExists(QStringLiteral("users"), QStringLiteral("history_view"));
        if (!hadHistoryView)
            db.Execute(QStringLiteral("ALTER TABLE users ADD COLUMN history_view INTEGER"));
        if (!hadClientsView || !hadHistoryView)
            db.Execute(QStringLiteral("UPDATE users SET clients_view=1, history_view=1"));
        const bool createdJournal = !db.TableExists(QStringLiteral("lan_sync"));
        if (createdJournal)
            db.Execute(QStringLiteral("CREATE TABLE lan_sync (obj_id INTEGER, obj_uid TEXT, obj_type INTEGER, "
                                      "obj_priority INTEGER, obj_action INTEGER, obj_date INTEGER)"));
        tr.Commit();
        if (createdJournal) {
            MsgBox(QStringLiteral("Έγινε ενημέρωση της βάσης δεδομένων με νέα στοιχεία.\n"
                                  "Το πρόγραμμα θα τερματιστεί για να υσχίσουν οι αλλαγές.\n"
                                  "Παρακαλώ εκτελέστε ξανά την εφαρμογή."),
                   MsgIcon::Information);
            AppExit(0);
        }
    }
    Transaction tr(db);
    if (!db.FieldExists(QStringLiteral("lan_sync"), QStringLiteral("obj_order"))) {
        db.Execute(QStringLiteral("ALTER TABLE lan_sync ADD COLUMN obj_order INTEGER"));
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM lan_sync ORDER BY obj_priority NULLS FIRST"), {},
                                   RecordsetType::Dynaset);
        for (int order = 0; !rs->isEOF(); rs->MoveNext(), ++order) {
            rs->Edit();
            rs->SetField(QStringLiteral("obj_order"), order);
            rs->Update();
        }
    }
    // An advertisement takes its record's stamp; a missing stamp stays Null.
    struct Stamped { const char* advert; const char* record; const char* id; };
    for (const Stamped& t : {Stamped{"est_advertise", "estates", "est_id"}, Stamped{"req_advertise", "requests", "req_id"}}) {
        const QString advert = QString::fromLatin1(t.advert);
        if (db.FieldExists(advert, QStringLiteral("last_update")))
            continue;
        db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN last_update INTEGER").arg(advert));
        const QString id = QString::fromLatin1(t.id);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT %1, last_update FROM %2").arg(id, QString::fromLatin1(t.record)));
        for (; !rs->isEOF(); rs->MoveNext())
            db.Execute(QStringLiteral("UPDATE %1 SET last_update=? WHERE %2=?").arg(advert, id),
                       {rs->Fields(1), rs->Fields(0)});
    }
    tr.Commit();
    const int from = ApplySchema(*dbMain, DbFile::Main);
    ApplySchema(*dbUser, DbFile::User);
    // A user file made alone (a new office's, or one made again) learns the identity here.
    if (!IdentityDisputed(DatabaseFolder(), OfficeIdentity(*dbMain), IdentityCopy(*dbUser)))
        KeepIdentityCopy(*dbMain, *dbUser);
    if (from > 0 && dbMain->Dialect().KeepsOfficeLog())
        tellOfficeStep(*dbMain, from);
}

QVariant GetFirstValue(Database& db, const QString& sql, const QVariantList& params)
{
    bool found = false;
    const QVariant v = db.Scalar(sql, params, &found);
    return found ? NullToEmpty(v) : QVariant(QString());
}

bool IsValidUID(const QString& uid)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex.match(uid).hasMatch();
}

qint64 StrictNumber(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("Η τιμή δεν είναι αριθμός.");
    return n;
}

namespace {

// Each statement written out once: a received record looks up several.
struct UidLookup
{
    ObjectKind kind;
    QString sql;    // the id of one uid
    QString many;   // each uid of a list with its id
};

const UidLookup& uidLookup(ObjectKind kind)
{
    const auto of = [](ObjectKind k, const char* table, const char* id, const char* uid) {
        return UidLookup{k, QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(QLatin1String(id), QLatin1String(table), QLatin1String(uid)),
                         QStringLiteral("SELECT %3, %1 FROM %2 WHERE %3 IN (SELECT value FROM json_each(?))")
                             .arg(QLatin1String(id), QLatin1String(table), QLatin1String(uid))};
    };
    static const UidLookup lookups[] = {
        of(ObjectKind::Client, "clients", "cl_id", "cl_uid"),        of(ObjectKind::Estate, "estates", "est_id", "est_uid"),
        of(ObjectKind::Request, "requests", "req_id", "req_uid"),    of(ObjectKind::Coworker, "coworkers", "co_id", "co_uid"),
        of(ObjectKind::Scope, "scopes", "scope_id", "scope_uid"),    of(ObjectKind::Type, "types", "type_id", "type_uid"),
        of(ObjectKind::Location, "locations", "loc_id", "loc_uid"), of(ObjectKind::History, "est_history", "hist_id", "hist_uid")};
    for (const auto& l : lookups)
        if (l.kind == kind)
            return l;
    throw DatabaseError(1, QStringLiteral("GetIDByUID: no uid lookup for kind %1").arg(int(kind)));
}

} // namespace

qint32 GetIDByUID(Database& db, const QString& uid, ObjectKind kind)
{
    const UidLookup& found = uidLookup(kind);
    if (uid.isEmpty() || !IsValidUID(uid))
        return 0;
    bool hit = false;
    const QVariant v = db.Scalar(found.sql, {uid}, &hit);
    return hit ? qint32(NullToZero(v)) : 0;
}

QString JsonTextArray(const QStringList& texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

QHash<QString, qint32> GetIDsByUIDs(Database& db, const QStringList& uids, ObjectKind kind)
{
    const UidLookup& found = uidLookup(kind);
    QStringList valid;
    for (const QString& uid : uids)
        if (!uid.isEmpty() && IsValidUID(uid))
            valid << uid;
    QHash<QString, qint32> ids;
    if (valid.isEmpty())
        return ids;
    for (const QString& uid : std::as_const(valid))
        ids.insert(uid, 0);
    // A uid found on more than one row is left out: which of them GetIDByUID would give is the
    // engine's to choose.
    QSet<QString> seen, twice;
    for (auto rs = db.OpenRecordset(found.many, {JsonTextArray(valid)});
         !rs->isEOF(); rs->MoveNext()) {
        const QString uid = rs->Fields(0).toString();
        if (seen.contains(uid))
            twice.insert(uid);
        seen.insert(uid);
        ids.insert(uid, qint32(NullToZero(rs->Fields(1))));
    }
    for (const QString& uid : std::as_const(twice))
        ids.remove(uid);
    return ids;
}

bool TableExists(Database& db, const QString& name)
{
    return db.TableExists(name);
}

bool FieldExists(Database& db, const QString& table, const QString& field)
{
    return db.FieldExists(table, field);
}

void AddComboItemSorted(QComboBox* combo, const QString& text)
{
    const QString upper = text.toUpper();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
        if (items.last().toUpper() == upper)
            return;
    }
    combo->insertItem(int(SortedInsertPosition(items, text)), text);
}

static void fillCombo(QComboBox* combo, bool withEmpty, NameColumn column)
{
    const QStringList entries = PartyNameList(column);
    combo->clear();
    if (withEmpty)
        combo->addItem(QString());
    combo->addItems(entries);
}

void FillFirstNames(QComboBox* combo, bool withEmpty)
{
    fillCombo(combo, withEmpty, NameColumn::FirstName);
}

void FillOccupations(QComboBox* combo, bool withEmpty)
{
    fillCombo(combo, withEmpty, NameColumn::Occupation);
}
