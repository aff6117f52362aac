#pragma once
// The small platform seams the design relies on: the immediate end of the program, the clock,
// and the hand-off of files and addresses to the desktop. Tests replace each of them.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// Ends the program at once, without the shut-down steps. Tests install a handler that throws or records.
[[noreturn]] void AppExit(int code = 0);
using AppExitHandler = std::function<void(int)>;
AppExitHandler SetAppExitHandler(AppExitHandler handler);   // returns the previous one

// The clock every stamp and date reads.
QDateTime Now();
QDate Today();
QDate LocalDateAt(qint64 utcMsecs);   // the local date at that instant, as Today() reads it
QTime LocalTimeAt(qint64 utcMsecs);   // and the local time of day
// The local date and time of Now(), read as Today() reads the date.
std::pair<QDate, QTime> LocalNow();
using ClockSource = std::function<QDateTime()>;
ClockSource SetClock(ClockSource clock);   // empty restores the system clock

// Opens an address or a file the program wrote with the user's default program.
// http/https (an address without a scheme is http), mailto: with a plain address, local files.
// Anything else is refused. When the desktop can not open it, one message names it.
bool ShellOpen(const QString& target);
using ShellOpenHandler = std::function<bool(const QUrl&)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

// Starts a program detached; false when it could not be started.
bool StartProcess(const QString& program, const QStringList& args = {});
using ProcessStarter = std::function<bool(const QString&, const QStringList&)>;
ProcessStarter SetProcessStarter(ProcessStarter starter);

// 15 twips make a pixel at 96 dpi.
int twips(int tw);
