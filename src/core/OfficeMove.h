#pragma once
// Moving an office between a folder of files and an office server, in one verified step: every
// table and row copied (OfficeCopy), the row counts and checksums compared on both sides, the
// source left as it was but for a mark that names the new place, which a station opening the old
// place reads and follows after one question. Refused while any other program has the office open.

#include "core/MoveNotes.h"

#include <QString>
#include <functional>
#include <memory>

struct MoveResult
{
    bool ok = false;
    QString text;   // Greek: what was moved, or why nothing was
};

// `from` and `to`: a folder or a postgresql:// address. The program's own databases must be closed.
MoveResult MoveOffice(const QString& from, const QString& to, const std::function<void(const QString& step)>& progress = {});

// Tests: called at each stage of a move ("made", "copied", "checking", "renamed", "marked"), so a
// test can end the process at that point.
void SetMoveCheckpoint(std::function<void(const QString& stage)> hook);

// Whether `name` and `password` are an administrator's of the office's main database at `place`.
bool IsOfficeAdministrator(const QString& place, const QString& name, const QString& password);
// Why no move of the office at `from` can be made now: the programs that have it open, named as the
// move names them; empty when none does, or when they can not be asked (the move then tells why).
// Asked before the administrator's password, without closing the place: a refusal costs no wait.
QString ProgramsKeepingTheOffice(const QString& from);
