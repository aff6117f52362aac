/*
 * Turns the notes a move leaves at a place into sentences for the user. The two short readers
 * fetch one note each through OfficePlace, and the text functions build on them. Those ending in a
 * refusal or given an error catch DatabaseError, log it and answer with an empty string; the
 * others let it through.
 */
#include "core/MoveNotes.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"

#include <cstdio>
#include <optional>
#include <sqlite3.h>

QString OfficeMovedTo(const QString& place, Database* openMain)
{
    return OfficePlace::Of(place)->ReadNote(OfficePlace::Note::MovedTo, openMain).value_or(QString());
}

QString UnfinishedMoveFrom(const QString& place, Database* openMain)
{
    const std::optional<QString> from = OfficePlace::Of(place)->ReadNote(OfficePlace::Note::MovingFrom, openMain);
    if (!from)
        return QString();
    // An empty note is a move cut while it wrote it: still no office.
    return from->isEmpty() ? QStringLiteral("?") : *from;
}

QString UnfinishedMoveText(const QString& place, Database* openMain)
{
    const QString from = UnfinishedMoveFrom(place, openMain);
    if (from.isEmpty())
        return QString();
    // %2 stands twice in the sentence, and arg() fills both with the place as shown to users.
    return QStringLiteral("Η μεταφορά του γραφείου από το \"%1\" στο \"%2\" δεν ολοκληρώθηκε, και το \"%2\" δεν είναι ακόμη "
                          "το γραφείο. Ζητήστε από τον διαχειριστή να εκτελέσει ξανά την εντολή «Orvalis --move-office-to» "
                          "από σταθμό του γραφείου: η μεταφορά θα συνεχιστεί ή θα γίνει από την αρχή, και μετά το "
                          "πρόγραμμα θα ανοίξει εδώ.")
        .arg(from, OfficePlace::Of(place)->Shown());
}

QString UnfinishedMoveBehind(const QString& place, const DatabaseError& error)
{
    // A ServerFault is judged by its reason alone; any other error by its SQLite code.
    const auto* fault = dynamic_cast<const ServerFault*>(&error);
    // The low byte is SQLite's primary result code: the extended code 267 gives 11,
    // SQLITE_CORRUPT.
    const int code = error.code() & 0xff;
    if (fault ? fault->reason() != ServerFault::Reason::NotOffice
              : code != SQLITE_NOTADB && code != SQLITE_CORRUPT && code != SQLITE_ERROR)
        return QString();
    try {
        // Reads the note afresh, which may fail like the call that brought the error; then the
        // original error stands alone.
        return UnfinishedMoveText(place);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "the move's mark unread: %s\n", qPrintable(e.message()));
        return QString();
    }
}

QString MoveNoteText(const QString& place)
{
    // An unfinished move is told first, and the second note is read only when there is none.
    if (const QString unfinished = UnfinishedMoveText(place); !unfinished.isEmpty())
        return unfinished;
    if (const QString movedTo = OfficeMovedTo(place); !movedTo.isEmpty())
        return QStringLiteral("Το γραφείο δεν βρίσκεται πια στο \"%1\": μεταφέρθηκε στο \"%2\", και ό,τι γίνει στην παλιά "
                              "θέση δεν το βλέπει κανένας σταθμός. Ορίστε τη νέα θέση στις ρυθμίσεις του σταθμού (το "
                              "πρόγραμμα το κάνει μόλις ανοίξει, ή η εντολή «OrvalisSetup --office») και δοκιμάστε ξανά.")
                .arg(OfficePlace::Of(place)->Shown(), movedTo);
    return QString();
}

QString MoveNoteRefusal(const QString& place)
{
    try {
        return MoveNoteText(place);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "the move's notes unread: %s\n", qPrintable(e.message()));
    }
    return QString();
}
