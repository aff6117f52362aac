#include "core/OfficeMove.h"
#include "platform/files/OwnFiles.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/PhotosFolder.h"
#include "core/Schema.h"
#include "core/User.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/ServerPresence.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const QString MainName = OwnFileName(OwnName::MainDatabase);
const QString UserName = OwnFileName(OwnName::UserDatabase);
using Note = OfficePlace::Note;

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

// How a place is named to people: a folder as it is, an address without its password.
QString shown(const QString& place)
{
    return OfficePlace::Of(place)->Shown();
}

// How the notes name a place: a folder by its whole path, an address without its password.
QString markName(const QString& place)
{
    return OfficePlace::Of(place)->Normal();
}

void openPair(DatabasePair& pair, const OfficePlace& place)
{
    pair.Open(place.DatabasePath(MainName), place.DatabasePath(UserName));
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

// The result's sentence on what others added to the old place, which stays there alone.
QString leftOutText(const QStringList& leftOut)
{
    if (leftOut.isEmpty())
        return QString();
    return QStringLiteral("\nΔεν μεταφέρθηκαν, γιατί δεν τα έφτιαξε το πρόγραμμα, και έμειναν μόνο στην παλιά θέση: %1.")
        .arg(leftOut.join(QStringLiteral(", ")));
}

// The result's sentence on the photos, which no move carries: from a folder to a server they stay
// in the folder's photos folder, which the stations and the backups then find only where their
// settings name it.
QString photosText(const OfficePlace& from, const OfficePlace& to)
{
    if (from.CopiedAsRows() || !to.CopiedAsRows())
        return QString();
    return QStringLiteral("\nΟι φωτογραφίες των ακινήτων δεν μεταφέρονται: έμειναν στον φάκελο \"%1\". Για να τις βρίσκουν οι "
                          "σταθμοί και τα αντίγραφα ασφαλείας, μοιραστείτε αυτόν τον φάκελο και ορίστε τον, όπως τον βλέπει "
                          "κάθε υπολογιστής, με τη γραμμή «Photos Folder = …» στο αρχείο ~/.config/Orvalis/Orvalis.INI κάθε "
                          "σταθμού και του χρήστη που παίρνει τα αντίγραφα ασφαλείας.")
        .arg(from.PhotosFolder(QString(), QString()));
}

// The photos a move from a folder to a server leaves in the folder's photos folder carry the
// office's mark: wherever a station mounts that folder as the share, the mark proves it the office's.
void markPhotosLeft(const OfficePlace& from, const OfficePlace& to, Database& main)
{
    if (from.CopiedAsRows() || !to.CopiedAsRows())
        return;
    const QString folder = from.PhotosFolder(QString(), QString());
    if (QFileInfo(folder).isDir() && !WritePhotosMark(folder, OfficeIdentity(main)))
        std::fprintf(stderr, "the mark of the photos folder %s was not written: %s\n", qPrintable(folder), std::strerror(errno));
}

} // namespace

void SetMoveCheckpoint(std::function<void(const QString& stage)> hook)
{
    checkpoint() = std::move(hook);
}

bool IsOfficeAdministrator(const QString& place, const QString& name, const QString& password)
{
    try {
        auto db = OfficePlace::Of(place)->OpenToRead(MainName);
        const auto rs = db->OpenRecordset(QStringLiteral("SELECT user_name, user_pass FROM users WHERE user_isadmin <> 0 ORDER BY user_id"));
        for (const QVariantList& row : rs->rows())
            if (UserNameKey(row.at(0).toString()) == UserNameKey(name) && VerifyPassword(row.at(1), password))
                return true;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "office's users unread: %s\n", qPrintable(e.message()));
    }
    return false;
}

QString ProgramsKeepingTheOffice(const QString& from)
{
    const auto place = OfficePlace::Of(from);
    QList<RunningProgram> running;
    try {
        if (place->ReachedByConnecting())
            running = RunningOnServer(*Database::Open(from));
        else
            running = RunningPrograms(place->FilesFolder(), {QStringLiteral("Orvalis")});
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "office's programs unread: %s\n", qPrintable(e.message()));
    }
    return running.isEmpty() ? QString() : runningText(running);
}

MoveResult MoveOffice(const QString& from, const QString& toPlace, const std::function<void(const QString& step)>& progress)
{
    MoveResult result;
    const auto oldPlace = OfficePlace::Of(from);
    // A folder by its whole path from here on, as the notes name it; an address as given.
    const QString to = OfficePlace::Of(toPlace)->Named();
    const auto newCopy = OfficeCopy::Of(to);
    const OfficePlace* newPlace = &newCopy->Place();
    const auto step = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    if (!oldPlace->FilesFolder().isEmpty() && oldPlace->Normal() == to) {
        result.text = QStringLiteral("Το γραφείο βρίσκεται ήδη στον κατάλογο \"%1\".").arg(shown(to));
        return result;
    }
    DatabasePair target;
    bool made = false;     // the new place holds what this move wrote, and is no office yet
    bool marked = false;   // the old place names the new one: what is left is taking the new place's mark away
    // Whatever this move made at the new place goes again: nobody has opened it.
    const auto dropNew = [&] { newCopy->DropMoved(target, made); };
    try {
        // The old place is closed to programs that start, and none may have it open: whatever
        // they saved after the copy would stay behind.
        DatabasePair source;
        const QString who = GateHolderText(GateWork::Move);
        const std::unique_ptr<PlaceGate> gate = oldPlace->Close(who);
        if (!gate->held()) {
            result.text = gate->refusal(shown(from));
            return result;
        }
        const QList<RunningProgram> running = gate->running();
        if (!running.isEmpty()) {
            result.text = runningText(running);
            return result;
        }
        source.main = Database::Open(oldPlace->DatabasePath(MainName));
        source.user = AttachProgramUser(*source.main, oldPlace->DatabasePath(UserName));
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
            openPair(target, *newPlace);
            const QString fault = checkCopy();
            if (fault.isEmpty()) {
                newPlace->ClearNote(Note::MovingFrom, target.main.get());
                result.ok = true;
                result.text = QStringLiteral("Η μεταφορά του γραφείου στο \"%1\" ολοκληρώθηκε: οι εγγραφές είναι ίδιες στις δύο "
                                             "θέσεις. Η παλιά θέση \"%2\" έμεινε όπως ήταν, με ένα σημείωμα που οδηγεί τους "
                                             "σταθμούς στη νέα.")
                                  .arg(shown(to), shown(from))
                              + leftOutText(LeftOutBy(*source.main, *target.main) + LeftOutBy(*source.user, *target.user))
                              + photosText(*oldPlace, *newPlace);
                markPhotosLeft(*oldPlace, *newPlace, *source.main);
                return result;
            }
            // What lies there is not the office as it stands: the old place is the office again,
            // and the move starts over.
            std::fprintf(stderr, "the unfinished move is copied again: %s\n", qPrintable(fault));
            target.Close();
            oldPlace->ClearNote(Note::MovedTo, source.main.get());
        }

        std::unique_ptr<PlaceGate> targetGate;
        if (const QString refused = newCopy->MakeForMove(markName(from), !movingFrom.isEmpty(), who, step, target, targetGate, made);
            !refused.isEmpty()) {
            result.text = refused;
            return result;
        }
        // From the copy until the note sends the stations on, no writer changes the old place: one
        // that has it open unseen waits, and once the note is there it saves nothing there.
        std::optional<Transaction> oldHeld;
        oldHeld.emplace(*source.main);
        source.user->Scalar(QStringLiteral("SELECT 1"));   // the user database's write lock as well
        // Held while the other place is written, which for a large office takes longer than a server
        // lets a station's transaction stay silent.
        source.main->QuietForLong();
        reached("made");
        QString fault;
        QStringList leftOut;
        {
            Transaction tr(*target.main);
            // Written for as long as the office is large, and a paused process (a laptop's lid) is
            // no stalled station: the other place is held by the move's gate, not by this silence bound.
            target.main->QuietForLong();
            const auto told = [&](const QString& table) { step(QStringLiteral("Αντιγραφή του πίνακα \"%1\"...").arg(table)); };
            made = true;
            fault = CopyDatabaseRows(*source.main, *target.main, DbFile::Main, told, &leftOut);
            if (fault.isEmpty())
                fault = CopyDatabaseRows(*source.user, *target.user, DbFile::User, told, &leftOut);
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
        if (!newCopy->NameMoved(target)) {
            dropNew();
            result.text = QStringLiteral("Τα αρχεία δεν μπόρεσαν να πάρουν το όνομά τους στον κατάλογο \"%1\"· το γραφείο δεν μεταφέρθηκε.")
                              .arg(shown(to));
            return result;
        }
        reached("renamed");
        // Never the password: the mark is read by whoever opens the old place.
        oldPlace->WriteNote(Note::MovedTo, markName(to), source.main.get());
        oldHeld->Commit();   // on a server the note is one of its rows
        oldHeld.reset();
        // From here on the copy is the office: nothing of it is removed, whatever fails.
        made = false;
        marked = true;
        reached("marked");
        newPlace->ClearNote(Note::MovingFrom, target.main.get());
        result.ok = true;
        result.text = QStringLiteral("Το γραφείο μεταφέρθηκε στο \"%1\": %2 πίνακες, %3 εγγραφές, ίδιες στις δύο θέσεις. "
                                     "Η παλιά θέση \"%4\" έμεινε όπως ήταν, με ένα σημείωμα που οδηγεί τους σταθμούς στη νέα.")
                          .arg(shown(to))
                          .arg(tables)
                          .arg(rows)
                          .arg(shown(from));
        result.text += leftOutText(leftOut) + photosText(*oldPlace, *newPlace);
        markPhotosLeft(*oldPlace, *newPlace, *source.main);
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
