#pragma once
// The run-wide flags and folders every subsystem reads.

#include <QString>

extern bool DBUnavailable;   // the last OpenDatabases failed
extern bool ShowHidden;      // clients whose surname begins with "_" are shown
extern bool HasWorkgroup;    // at least one partner workgroup is stored (CheckWorkgroups)
extern bool LanOnline;       // working on the office databases over the LAN
extern bool EnterPressed;    // dialogs turn Enter into the next control and swallow the key press
extern QString LocalIP;      // this station's address, written with every change notice
extern QString LastImageFolder;

// The program folder, ending in "/". Tests point it at a temporary folder.
QString AppFolder();
void SetAppFolder(const QString& folder);
// The executable's base name: "Orvalis" names the settings and options files.
QString AppExeName();
void SetAppExeName(const QString& name);
