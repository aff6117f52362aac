#pragma once
// "Orvalis --backup": one backup for an office's own scheduler, without a display, a window or a
// login, by the same code and into the same folder as the program's own backups.

#include <QString>
#include <QStringList>

class QTextStream;

// The exit code of a verified backup after which the backup folder still holds decayed backups
// that could not be written anew from a sound copy, whichever run found them.
constexpr int BackupDecayedExit = 3;
// The exit code of a verified backup that holds less than the office: photos its records name that
// it could not read (the photos' folder not reached, or files gone from it).
constexpr int BackupShortExit = 4;
// Needs an application object of any kind. Prints where the backup went and returns 0 only for a
// verified backup of the whole office after which nothing was found decayed beyond mending;
// otherwise prints the reason, in Greek, and returns non-zero: 1 failed or refused (a place a move
// left, among them), 2 without settings, BackupDecayedExit, else BackupShortExit.
int RunBackupCommand(QTextStream& out, QTextStream& err);
// Where "--backup" and "--restore" keep what is not for the terminal (RunAtTerminal): in the
// program's data folder for this user.
QString CommandLogFile();
