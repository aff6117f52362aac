#pragma once
// What a user reads about a database error: a Greek sentence per engine result that says what
// happened and what to do. The engine's own text and the statement are for whoever diagnoses the
// fault: they go to the standard error output, never into a message box.

#include "platform/desktop/MsgBox.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class DatabaseError;

// The sentence for an engine result code (primary or extended).
QString DatabaseErrorText(int code);
// The sentence for a ServerFault's reason, where the fault itself is not at hand.
QString ServerFaultText(int reason);
// The sentence for an office at schema `version` brought there by a newer version of the program,
// where this one knows up to `known`: this computer's program is to be upgraded, nothing restored.
QString NewerOfficeText(int version, int known);
// The sentence for this error: a server's fault told as the server's (what it refused, and who can
// put it right), any other by its engine result; nothing is written anywhere.
QString DatabaseFaultText(const DatabaseError& error);
// The same, after writing the engine's text with the statement to the standard error output.
QString DescribeForUser(const DatabaseError& error);
// What a system error (errno) of a file means, in a few Greek words for a message; the number for
// the rare ones.
QString SystemErrorText(int error);

// Whether the error says a database file is damaged (a page or the header unreadable as the
// engine's), where a backup is the way out; never a server's refusal.
bool IsDamage(const DatabaseError& error);
// How the program tells a damaged office file: as its start does, with the offer of the restore.
// Set once by the program's core; a program without one (Brinomel) shows a plain box.
void SetDamageTeller(std::function<void(const QString& text)> teller);
// What of others is on a table a write stored nothing in (its triggers and rules, each a line for
// the user), which the core, knowing the program's own, finds; a program without it names none.
void SetOthersOnTableFinder(std::function<QStringList(const QString& schema, const QString& table)> finder);
// Tells the user of a database error: `text` followed by the error's sentence, as a box with
// `icon`, or, when the error is damage, through the damage teller, so every read or save that meets
// a damaged file offers the restore.
void TellDatabaseError(const QString& text, const DatabaseError& error, MsgIcon icon = MsgIcon::Warning);
// The message of an unexpected error: "Σφάλμα: ", the number, a line feed, the description; a
// database error's number and sentence, through TellDatabaseError.
void ShowUnexpectedError(const std::exception& error);
