#pragma once
// What a user reads about a database error: a Greek sentence per engine result that says what
// happened and what to do. The engine's own text and the statement are for whoever diagnoses the
// fault: they go to the standard error output, never into a message box.

#include <QString>

class DatabaseError;

// The sentence for an engine result code (primary or extended).
QString DatabaseErrorText(int code);
// The sentence for a ServerFault's reason.
QString ServerFaultText(int reason);
// The sentence for this error; writes the engine's text with the statement to the standard error output.
QString DescribeForUser(const DatabaseError& error);
// What a system error (errno) of a file means, in a few Greek words for a message; the number for
// the rare ones.
QString SystemErrorText(int error);
