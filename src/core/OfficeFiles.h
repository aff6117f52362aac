#pragma once
// The files no export may ever write over: everything the program owns or opens. Every name the
// programs give their files, in each place they keep them (platform/OwnFiles.h: the databases with
// their journals, the copies a swap or a move leaves beside them and the files a restore keeps
// aside, the notes and marks of a move, a swap and a restore, the confirmation log, the restore lock
// and the programs' announcements, the logs, the settings and options, the work and template
// folders, the programs and what the package ships); the backups and the photos, in the folders the
// options name; the export settings and the user's password file; the programs' libraries; and
// every file this process holds open or has mapped. Of both offices the station knows: the run's, and
// the one its settings name when the run works on another (Orvalis --office). A name that reaches one of them through a
// symbolic link, or a hard link that is another name of the same file, counts as that file.

#include <QString>

// The name a write to `path` really replaces, each part taken as the system takes it: symbolic links
// followed to their end (a dangling one to the name it points at), a ".." after a link leaving the
// folder the link led to, the folder made canonical. What the caller checks and writes is this name.
QString FinalPath(const QString& path);

// The office file a write to `path` would replace or put a file into, as a path to name to the user;
// "" when the path reaches none of them.
QString OfficeFileAt(const QString& path);

// Where the exports keep the folder they last wrote to (~/.config/Orvalis/Exports.ini).
QString ExportSettingsPath();

// The publishing confirmation log: beside the database files, or for an office on a server beside
// the photos folder the stations share.
QString ConfirmationLogPath();
