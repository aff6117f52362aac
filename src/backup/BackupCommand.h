#pragma once
// "Orvalis --backup": one backup for an office's own scheduler, without a display, a window or a
// login, by the same code and into the same folder as the program's own backups.

#include <QString>
#include <QStringList>

class QTextStream;

// Needs an application object of any kind. Prints where the backup went and returns 0 only for a
// verified backup; otherwise prints the reason, in Greek, and returns non-zero.
int RunBackupCommand(QTextStream& out, QTextStream& err);
// Where "--backup" and "--restore" keep what is not for the terminal (RunAtTerminal): in the
// program's data folder for this user.
QString CommandLogFile();
