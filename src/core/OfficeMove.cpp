#include "core/OfficeMove.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeCopy.h"
#include "core/Schema.h"
#include "core/User.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"
#include "platform/ProgramPresence.h"
#include "platform/ServerPresence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

const QString MainName = QStringLiteral("Orvalis.MDB");
const QString UserName = QStringLiteral("User.MDB");
// Beside the files of a folder the office left; on a server, a table of its main schema.
const QString MarkName = QStringLiteral("Orvalis.moved");
const QString MarkTable = QStringLiteral("orvalis_moved");
// Where the office goes, from the move's first write there until it is complete: the place is
// nobody's office before that, whatever its tables hold.
const QString MovingName = QStringLiteral("Orvalis.moving");
const QString MovingTable = QStringLiteral("orvalis_moving");

std::function<void(const QString&)>& checkpoint()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void reached(const char* stage)
{
    if (checkpoint())
        checkpoint()(QString::fromLatin1(stage));
}

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// How a place is named to people: a folder as it is, an address without its password.
QString shown(const QString& place)
{
    return Database::IsServerAddress(place) ? Database::DisplayAddress(place) : QDir::toNativeSeparators(place);
}

// How the marks name a place: a folder by its whole path, an address without its password.
QString markName(const QString& place)
{
    return Database::IsServerAddress(place) ? Database::DisplayAddress(place) : QDir::cleanPath(QFileInfo(place).absoluteFilePath());
}

bool noOfficeSchema(const DatabaseError& e)
{
    return (e.code() & 0xff) == 26;
}

// The first thing a move writes where the office goes, before any table or file of the office.
void markMoving(const QString& to, const QString& from)
{
    if (Database::IsServerAddress(to)) {
        Database::CreateServerSchema(to, QStringLiteral("main"));
        const auto db = Database::Open(to);
        Transaction tr(*db);
        db->Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (place text)").arg(db->Qualified(MovingTable)));
        db->Execute(QStringLiteral("DELETE FROM ") + db->Qualified(MovingTable));
        db->Execute(QStringLiteral("INSERT INTO %1 (place) VALUES (?)").arg(db->Qualified(MovingTable)), {markName(from)});
        tr.Commit();
        return;
    }
    QSaveFile mark(QDir(to).filePath(MovingName));
    if (!mark.open(QIODevice::WriteOnly) || mark.write(markName(from).toUtf8() + '\n') < 0 || !mark.commit())
        throw DatabaseError(14, QStringLiteral("can not write ") + mark.fileName());
}

// The last thing a move does: the new place becomes the office.
void unmarkMoving(const QString& to, Database* targetMain)
{
    if (Database::IsServerAddress(to)) {
        Transaction tr(*targetMain);
        targetMain->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + targetMain->Qualified(MovingTable));
        tr.Commit();
        return;
    }
    const QString mark = QDir(to).filePath(MovingName);
    if (QFileInfo::exists(mark) && !QFile::remove(mark))
        throw DatabaseError(14, QStringLiteral("can not remove ") + mark);
}

struct Pair
{
    std::unique_ptr<Database> main, user;
    ~Pair()
    {
        user.reset();
        main.reset();
    }
};

void openPair(Pair& pair, const QString& mainPath, const QString& userPath)
{
    pair.main = Database::Open(mainPath);
    pair.user = pair.main->Attach(userPath, QStringLiteral("user"));
}

QString runningText(const QList<RunningProgram>& running)
{
    QStringList named;
    for (const RunningProgram& p : running)
        named << p.describe();
    return QStringLiteral("Η μεταφορά του γραφείου δεν είναι δυνατή όσο το γραφείο είναι ανοιχτό σε άλλα προγράμματα: %1.\n"
                          "Κλείστε τα και δοκιμάστε ξανά.")
        .arg(named.join(QStringLiteral(", ")));
}

// Whether a server's database already holds an office's records.
bool holdsRecords(const QString& address)
{
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(address);
    } catch (const DatabaseError& e) {
        if ((e.code() & 0xff) == 26)   // no schema of the program there yet
            return false;
        throw;
    }
    for (const QString& table : {QStringLiteral("clients"), QStringLiteral("estates"), QStringLiteral("requests")})
        if (db->TableExists(table) && db->Scalar(QStringLiteral("SELECT count(*) FROM ") + db->Qualified(table)).toLongLong() > 0)
            return true;
    return false;
}

void writeMark(const QString& from, Database& sourceMain, const QString& to)
{
    if (Database::IsServerAddress(from)) {
        Transaction tr(sourceMain);
        sourceMain.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (place text)").arg(sourceMain.Qualified(MarkTable)));
        sourceMain.Execute(QStringLiteral("DELETE FROM ") + sourceMain.Qualified(MarkTable));
        sourceMain.Execute(QStringLiteral("INSERT INTO %1 (place) VALUES (?)").arg(sourceMain.Qualified(MarkTable)), {to});
        tr.Commit();
        return;
    }
    QSaveFile mark(inFolder(from, MarkName));
    if (!mark.open(QIODevice::WriteOnly) || mark.write(to.toUtf8() + '\n') < 0 || !mark.commit())
        throw DatabaseError(14, QStringLiteral("can not write ") + mark.fileName());
}

// A move taken up again that has to start over: the old place is the office once more.
void removeMark(const QString& from, Database& sourceMain)
{
    if (Database::IsServerAddress(from)) {
        Transaction tr(sourceMain);
        sourceMain.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + sourceMain.Qualified(MarkTable));
        tr.Commit();
        return;
    }
    const QString mark = inFolder(from, MarkName);
    if (QFileInfo::exists(mark) && !QFile::remove(mark))
        throw DatabaseError(14, QStringLiteral("can not remove ") + mark);
}

} // namespace

QString OfficeMovedTo(const QString& place, Database* openMain)
{
    if (!Database::IsServerAddress(place)) {
        QFile mark(inFolder(place, MarkName));
        if (!mark.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(mark.read(4096)).trimmed();
    }
    std::unique_ptr<Database> own;
    if (!openMain) {
        own = Database::Open(place);
        openMain = own.get();
    }
    if (!openMain->TableExists(MarkTable))
        return QString();
    return openMain->Scalar(QStringLiteral("SELECT place FROM %1").arg(openMain->Qualified(MarkTable))).toString().trimmed();
}

QString UnfinishedMoveFrom(const QString& place, Database* openMain)
{
    if (!Database::IsServerAddress(place)) {
        QFile mark(inFolder(place, MovingName));
        if (!mark.open(QIODevice::ReadOnly))
            return QString();
        // An empty mark is a move cut while it wrote it: still no office.
        const QString from = QString::fromUtf8(mark.read(4096)).trimmed();
        return from.isEmpty() ? QStringLiteral("?") : from;
    }
    std::unique_ptr<Database> own;
    if (!openMain) {
        try {
            own = Database::Open(place);
        } catch (const DatabaseError& e) {
            if (noOfficeSchema(e))
                return QString();
            throw;
        }
        openMain = own.get();
    }
    if (!openMain->TableExists(MovingTable))
        return QString();
    const QString from = openMain->Scalar(QStringLiteral("SELECT place FROM %1").arg(openMain->Qualified(MovingTable))).toString().trimmed();
    return from.isEmpty() ? QStringLiteral("?") : from;
}

QString UnfinishedMoveText(const QString& place, Database* openMain)
{
    const QString from = UnfinishedMoveFrom(place, openMain);
    if (from.isEmpty())
        return QString();
    return QStringLiteral("Η μεταφορά του γραφείου από το \"%1\" στο \"%2\" δεν ολοκληρώθηκε, και το \"%2\" δεν είναι ακόμη "
                          "το γραφείο. Ζητήστε από τον διαχειριστή να εκτελέσει ξανά την εντολή «Orvalis --move-office-to» "
                          "από σταθμό του γραφείου: η μεταφορά θα συνεχιστεί ή θα γίνει από την αρχή, και μετά το "
                          "πρόγραμμα θα ανοίξει εδώ.")
        .arg(from, shown(place));
}

void SetMoveCheckpoint(std::function<void(const QString& stage)> hook)
{
    checkpoint() = std::move(hook);
}

bool IsOfficeAdministrator(const QString& place, const QString& name, const QString& password)
{
    try {
        auto db = Database::IsServerAddress(place) ? Database::Open(place) : Database::OpenReadOnly(inFolder(place, MainName));
        const auto rs = db->OpenRecordset(QStringLiteral("SELECT user_name, user_pass FROM users WHERE user_isadmin <> 0 ORDER BY user_id"));
        for (const QVariantList& row : rs->rows())
            if (UserNameKey(row.at(0).toString()) == UserNameKey(name) && VerifyPassword(row.at(1), password))
                return true;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "office's users unread: %s\n", qPrintable(e.message()));
    }
    return false;
}

MoveResult MoveOffice(const QString& from, const QString& toPlace, const std::function<void(const QString& step)>& progress)
{
    MoveResult result;
    const bool toServer = Database::IsServerAddress(toPlace);
    const bool fromServer = Database::IsServerAddress(from);
    const QString to = toServer ? toPlace : QDir::cleanPath(QFileInfo(toPlace).absoluteFilePath());
    const auto step = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    if (!fromServer && !toServer && markName(from) == to) {
        result.text = QStringLiteral("Το γραφείο βρίσκεται ήδη στον κατάλογο \"%1\".").arg(shown(to));
        return result;
    }
    Pair target;
    QString newMain, newUser;
    bool made = false;     // the new place holds what this move wrote, and is no office yet
    bool marked = false;   // the old place names the new one: what is left is taking the new place's mark away
    // Whatever this move made at the new place goes again: nobody has opened it. On a server the
    // move's mark stays with the empty tables, so they are no office to a station given the address.
    const auto dropNew = [&] {
        if (toServer && made && target.main) {
            try {
                Transaction tr(*target.main);
                for (Database* db : {target.main.get(), target.user.get()})
                    for (const QString& table : db->TableNames())
                        if (table.compare(MovingTable, Qt::CaseInsensitive) != 0)
                            db->Execute(QStringLiteral("DELETE FROM ") + db->Qualified(table));
                tr.Commit();
            } catch (const DatabaseError& e) {
                std::fprintf(stderr, "the new place could not be emptied: %s\n", qPrintable(e.message()));
            }
        }
        target.user.reset();
        target.main.reset();
        if (!toServer && made) {
            for (const QString& name : {newMain, newUser, inFolder(to, MainName), inFolder(to, UserName)})
                if (!name.isEmpty()) {
                    QFile::remove(name);
                    QFile::remove(name + QStringLiteral("-journal"));
                }
            QFile::remove(inFolder(to, MovingName));
        }
    };
    try {
        // The old place is closed to programs that start, and none may have it open: whatever
        // they saved after the copy would stay behind.
        Pair source;
        std::unique_ptr<RestoreLock> folderGate;
        std::unique_ptr<ServerGate> serverGate;
        QList<RunningProgram> running;
        const QString who = QStringLiteral("%1 (χρήστης %2, μεταφορά του γραφείου)").arg(ThisStation(), ThisUser());
        if (fromServer) {
            openPair(source, from, from);
            serverGate = std::make_unique<ServerGate>(*source.main);
            if (!serverGate->held()) {
                result.text = QStringLiteral("Μια μεταφορά ή μια επαναφορά του γραφείου γίνεται αυτή τη στιγμή στον διακομιστή \"%1\".").arg(shown(from));
                return result;
            }
            running = RunningOnServer(*source.main);
        } else {
            folderGate = std::make_unique<RestoreLock>(from, who);
            if (!folderGate->held()) {
                result.text = folderGate->error().isEmpty()
                                  ? QStringLiteral("Μια επαναφορά ή μεταφορά γίνεται αυτή τη στιγμή στον κατάλογο \"%1\" (%2).").arg(shown(from), folderGate->holder())
                                  : folderGate->error();
                return result;
            }
            RemoveEndedPresences(from);
            running = RunningPrograms(from, {QStringLiteral("Orvalis")});
            if (running.isEmpty())
                openPair(source, inFolder(from, MainName), inFolder(from, UserName));
        }
        if (!running.isEmpty()) {
            result.text = runningText(running);
            return result;
        }
        RequireProgramDatabase(*source.main, DbFile::Main);
        RequireProgramDatabase(*source.user, DbFile::User);
        // The copy read again as committed, beside the source as it still stands.
        const auto checkCopy = [&] {
            step(QStringLiteral("Έλεγχος των εγγραφών στις δύο θέσεις..."));
            QString fault = CompareTallies(TallyOf(*source.main, *target.main), TallyOf(*target.main, *source.main), QStringLiteral("στη νέα θέση"));
            reached("checking");
            if (fault.isEmpty())
                fault = CompareTallies(TallyOf(*source.user, *target.user), TallyOf(*target.user, *source.user), QStringLiteral("στη νέα θέση"));
            return fault;
        };

        // A move of this office cut short at the new place is taken up again; another's is not ours.
        const QString movingFrom = UnfinishedMoveFrom(to);
        if (!movingFrom.isEmpty() && movingFrom != markName(from)) {
            result.text = QStringLiteral("Στο \"%1\" γίνεται η μεταφορά ενός άλλου γραφείου (από το \"%2\")· το γραφείο δεν "
                                         "μεταφέρθηκε εκεί.")
                              .arg(shown(to), movingFrom);
            return result;
        }
        bool goOn = false;   // copied, checked and the old place marked: only the new place's mark is left
        if (const QString already = OfficeMovedTo(from, source.main.get()); !already.isEmpty()) {
            if (movingFrom.isEmpty() || already != markName(to)) {
                result.text = QStringLiteral("Το γραφείο έχει ήδη μεταφερθεί από εκεί στο \"%1\".").arg(shown(already));
                return result;
            }
            goOn = true;
        }
        if (goOn) {
            // Nobody could write at either place since: the copy is checked once more before it is the office.
            if (toServer)
                openPair(target, to, to);
            else
                openPair(target, inFolder(to, MainName), inFolder(to, UserName));
            const QString fault = checkCopy();
            if (fault.isEmpty()) {
                unmarkMoving(to, target.main.get());
                result.ok = true;
                result.text = QStringLiteral("Η μεταφορά του γραφείου στο \"%1\" ολοκληρώθηκε: οι εγγραφές είναι ίδιες στις δύο "
                                             "θέσεις. Η παλιά θέση \"%2\" έμεινε όπως ήταν, με ένα σημείωμα που οδηγεί τους "
                                             "σταθμούς στη νέα.")
                                  .arg(shown(to), shown(from));
                return result;
            }
            // What lies there is not the office as it stands: the old place is the office again,
            // and the move starts over.
            std::fprintf(stderr, "the unfinished move is copied again: %s\n", qPrintable(fault));
            target.user.reset();
            target.main.reset();
            removeMark(from, *source.main);
        }

        std::unique_ptr<ServerGate> targetGate;
        if (toServer) {
            if (movingFrom.isEmpty() && holdsRecords(to)) {
                result.text = QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή έχει ήδη στοιχεία ενός γραφείου· "
                                             "το γραφείο δεν μεταφέρθηκε εκεί.")
                                  .arg(shown(to));
                return result;
            }
            step(QStringLiteral("Δημιουργία των πινάκων στον διακομιστή..."));
            markMoving(to, from);
            CreateServerDatabase(to);
            openPair(target, to, to);
            targetGate = std::make_unique<ServerGate>(*target.main);
            if (!targetGate->held() || !RunningOnServer(*target.main).isEmpty()) {
                result.text = QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή είναι ανοιχτή σε άλλα προγράμματα· "
                                             "το γραφείο δεν μεταφέρθηκε εκεί.")
                                  .arg(shown(to));
                return result;
            }
        } else {
            newMain = inFolder(to, MainName + QStringLiteral(".moving"));
            newUser = inFolder(to, UserName + QStringLiteral(".moving"));
            // What a cut move of this office left there was never anybody's office: it goes.
            if (!movingFrom.isEmpty())
                for (const QString& name : {newMain, newUser, inFolder(to, MainName), inFolder(to, UserName)})
                    for (const QString& file : {name, name + QStringLiteral("-journal")})
                        if (QFileInfo::exists(file) && !QFile::remove(file))
                            throw DatabaseError(14, QStringLiteral("can not remove ") + file);
            if (QFileInfo::exists(inFolder(to, MainName)) || QFileInfo::exists(inFolder(to, UserName))) {
                result.text = QStringLiteral("Ο κατάλογος \"%1\" έχει ήδη αρχεία βάσης δεδομένων· το γραφείο δεν μεταφέρθηκε εκεί.")
                                  .arg(shown(to));
                return result;
            }
            if (!QDir().mkpath(to)) {
                result.text = QStringLiteral("Ο κατάλογος \"%1\" δεν μπόρεσε να δημιουργηθεί· το γραφείο δεν μεταφέρθηκε.").arg(shown(to));
                return result;
            }
            made = true;
            markMoving(to, from);
            // Made under names no station opens, and named as the office's only when whole.
            CreateDatabaseFile(newMain, DbFile::Main);
            CreateDatabaseFile(newUser, DbFile::User);
            openPair(target, newMain, newUser);
        }
        reached("made");
        QString fault;
        {
            Transaction tr(*target.main);
            const auto told = [&](const QString& table) { step(QStringLiteral("Αντιγραφή του πίνακα \"%1\"...").arg(table)); };
            made = true;
            fault = CopyDatabaseRows(*source.main, *target.main, DbFile::Main, told);
            if (fault.isEmpty())
                fault = CopyDatabaseRows(*source.user, *target.user, DbFile::User, told);
            if (fault.isEmpty())
                tr.Commit();
        }
        reached("copied");
        if (fault.isEmpty())
            fault = checkCopy();
        if (!fault.isEmpty()) {
            dropNew();
            result.text = QStringLiteral("Το γραφείο δεν μεταφέρθηκε, γιατί ο έλεγχος μετά την αντιγραφή βρήκε διαφορά: %1. "
                                         "Η παλιά θέση έμεινε όπως ήταν.")
                              .arg(fault);
            return result;
        }
        qint64 rows = 0;
        int tables = 0;
        for (Database* db : {target.main.get(), target.user.get()})
            for (const TableTally& t : TallyOf(*db, *db))
                rows += t.rows, ++tables;
        if (!toServer) {
            target.user.reset();
            target.main.reset();
        }
        if (!toServer && (!QFile::rename(newUser, inFolder(to, UserName)) || !QFile::rename(newMain, inFolder(to, MainName)))) {
            dropNew();
            result.text = QStringLiteral("Τα αρχεία δεν μπόρεσαν να πάρουν το όνομά τους στον κατάλογο \"%1\"· το γραφείο δεν μεταφέρθηκε.")
                              .arg(shown(to));
            return result;
        }
        reached("renamed");
        // Never the password: the mark is read by whoever opens the old place.
        writeMark(from, *source.main, markName(to));
        // From here on the copy is the office: nothing of it is removed, whatever fails.
        made = false;
        marked = true;
        reached("marked");
        unmarkMoving(to, target.main.get());
        result.ok = true;
        result.text = QStringLiteral("Το γραφείο μεταφέρθηκε στο \"%1\": %2 πίνακες, %3 εγγραφές, ίδιες στις δύο θέσεις. "
                                     "Η παλιά θέση \"%4\" έμεινε όπως ήταν, με ένα σημείωμα που οδηγεί τους σταθμούς στη νέα.")
                          .arg(shown(to))
                          .arg(tables)
                          .arg(rows)
                          .arg(shown(from));
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "move of the office failed: %s\n", qPrintable(e.message()));
        result.ok = false;
        dropNew();
        result.text = marked ? QStringLiteral("Η μεταφορά του γραφείου στο \"%1\" δεν ολοκληρώθηκε: %2\nΕκτελέστε ξανά την ίδια "
                                              "εντολή για να ολοκληρωθεί.")
                                   .arg(shown(to), DescribeForUser(e))
                             : QStringLiteral("Το γραφείο δεν μεταφέρθηκε: %1\nΗ παλιά θέση έμεινε όπως ήταν.").arg(DescribeForUser(e));
    }
    return result;
}
