#pragma once
// LAN synchronisation: a computer that works on its own copies of the databases brings its
// journalled changes into the office databases at start-up, works on those for the rest of the run
// and copies them back at exit.

#include <QString>

// A file of the office folder, LanDBFolder as stored followed by "/" and the name.
QString OfficeDatabaseFile(const QString& name);

// Both office files are there (a notice shows while the share is searched).
bool CanReachMainDatabase();
// Closes the splash window (which logs the user in), then runs the synchronisation window.
void ShowLanSync();
// dbMain and dbUser become the office files, and the shared catalogues are read from them. False
// when the office files could not be opened: the user was told, and the local ones are open again.
bool ConnectToMainDatabase();
// The office databases are copied back over the local ones, which are then opened again.
void DisconnectFromMainDatabase();

// Registers the start-up steps and the main window's unload step.
void InstallLanSync();
