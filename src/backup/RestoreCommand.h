#pragma once
// "Orvalis --restore [BACKUP]": the restore without a display, for scripts and for an office's
// administrator at a terminal, by the same code as the restore window. Alone, it lists the backups
// that pass the quick look, newest first; "latest" restores the newest of them; a backup's folder
// name or path restores that one. Nobody is logged in: the name and password of an administrator
// of the backup being restored are asked on the terminal without echo, or read as the first two
// lines of the standard input when it is no terminal. Into a server's office where the restore would
// empty or set off what others made on the program's tables, it asks at the terminal alone: with
// no terminal, or no answer, the answer is «όχι».

#include <QStringList>
#include <optional>

class QTextStream;

// Needs an application object of any kind. Returns 0 only when the backup's files are back in
// place and passed their check; 1 when the restore was refused or failed, 2 for a fault of the
// settings or of the command, 3 for a name or password that is not an administrator's.
int RunRestoreCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);
// How the command reads the administrator's name and password, and the answer to a question;
// tests give their own. Returns nothing when there is no answer (the input ended).
struct RestoreInput
{
    virtual ~RestoreInput() = default;
    virtual std::optional<QString> line(const QString& prompt, bool secret) = 0;
    // Someone at a terminal reads the questions: a question whose «ναι» takes what the program can
    // not bring back is asked only then.
    virtual bool atTerminal() const = 0;
};
int RunRestoreCommand(const QStringList& arguments, QTextStream& out, QTextStream& err, RestoreInput& input);
// The terminal's input, as the commands read it: the prompt on it and a secret without echo; one
// line an answer when the input is no terminal.
RestoreInput& TerminalInput();
