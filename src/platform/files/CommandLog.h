#pragma once
// A command an administrator runs at a terminal ("Orvalis --backup", "--restore"): the terminal gets
// the program's Greek sentences only; what the database engine, the libraries and the program's own
// diagnostics write to the standard error output goes to a log file, which a last sentence names
// when anything was written there.

#include <QString>
#include <functional>

class QTextStream;

// Runs `command` with the process's standard error output appended to the file at `logPath` (one
// kept before it once it passes 1 MB) and `err` on the terminal's. Where the log can not be opened,
// everything goes to the terminal as before.
int RunAtTerminal(const QString& logPath, const std::function<int(QTextStream& out, QTextStream& err)>& command);
// Text for whoever is at the terminal (a prompt, a wait), even while the error output goes to the log.
void WriteToTerminal(const QString& text);
