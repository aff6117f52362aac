#pragma once
// What a user reads about a database error: a Greek sentence per engine result that says what
// happened and what to do. The engine's own text and the statement are for whoever diagnoses the
// fault: they go to the standard error output, never into a message box.

#include <QString>

class DatabaseError;

// The sentence for an engine result code (primary or extended).
QString DatabaseErrorText(int code);
// The sentence for this error; writes the engine's text with the statement to the standard error output.
QString DescribeForUser(const DatabaseError& error);
