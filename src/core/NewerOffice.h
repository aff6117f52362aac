#pragma once
// An office a newer version of the program brought to a schema this one does not know. Every way
// into the office (the start, the commands, the move, the restore window) asks here before it reads
// or writes: the office is neither damaged nor to be restored, only this computer's program is old.

#include <QString>

// The sentence that refuses the office at `place` (a folder or a server's address) because either of
// its databases is of a newer schema (NewerOfficeText); empty where both are of a version this
// program knows, are missing or can not be read, which whoever goes on meets and tells itself.
QString NewerOfficeRefusal(const QString& place);
