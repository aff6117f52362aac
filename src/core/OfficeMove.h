#pragma once
// Moving an office between a folder of files and an office server, in one verified step: every
// table and row copied (OfficeCopy), the row counts and checksums compared on both sides, the
// source left as it was but for a mark that names the new place, which a station opening the old
// place reads and follows after one question. Refused while any other program has the office open.

#include <QString>
#include <functional>
#include <memory>

class Database;
class DatabaseError;

struct MoveResult
{
    bool ok = false;
    QString text;   // Greek: what was moved, or why nothing was
};

// `from` and `to`: a folder or a postgresql:// address. The program's own databases must be closed.
MoveResult MoveOffice(const QString& from, const QString& to, const std::function<void(const QString& step)>& progress = {});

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

// Tests: called at each stage of a move ("made", "copied", "checking", "renamed", "marked"), so a
// test can end the process at that point.
void SetMoveCheckpoint(std::function<void(const QString& stage)> hook);

// Whether `name` and `password` are an administrator's of the office's main database at `place`.
bool IsOfficeAdministrator(const QString& place, const QString& name, const QString& password);
