#pragma once
// What a move of an office leaves at its two places, as a station or a command reads it before it
// opens anything there: where the office went, or that a move into the place is not complete.

#include <QString>

class Database;
class DatabaseError;

// The place a move left in `place` as the office's new one; empty when the office was not moved
// away from there. `openMain`: the server's main database when it is open already.
QString OfficeMovedTo(const QString& place, Database* openMain = nullptr);

// Where a move into `place` comes from while it is not complete (made, copied, checked, but the old
// place not yet marked nor this one let go); empty when none. Such a place is no office yet: no
// station opens it, and only the move, run again, goes on there or starts over.
QString UnfinishedMoveFrom(const QString& place, Database* openMain = nullptr);
// What a station given such a place is told; empty when the place is no unfinished move's.
QString UnfinishedMoveText(const QString& place, Database* openMain = nullptr);

// UnfinishedMoveText of `place` when `error`, met opening or reading the office there, may come of a
// move cut short while it made the tables: such a place fails in whatever it lacks, and only the
// move's mark says why. Empty for any other error, or when the place can not be asked.
QString UnfinishedMoveBehind(const QString& place, const DatabaseError& error);

// Why nothing is to be backed up from, restored into or made at `place`, as a start reads the notes:
// a move into it is not complete (UnfinishedMoveText), or the office was moved away from it to
// the place named. Empty when neither note lies there. Raises DatabaseError when the place can not
// be asked.
QString MoveNoteText(const QString& place);
// The same, empty when the place can not be asked (what is done there meets that fault itself).
QString MoveNoteRefusal(const QString& place);
