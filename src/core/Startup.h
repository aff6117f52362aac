#pragma once
// The life of one run: Main reads the settings, opens the databases, loads the shared catalogues
// and shows the main window; the run then goes on in the event loop.

class QApplication;
class QString;

// Returns when the main window is shown. Ends the program at once when the settings file or the
// appointment database can not be read.
void Main();

// The start's first step on the office: a restore cut short is finished (StartupHooks), showing
// meanwhile, once it lasts, what it waits for (StartWaitText); what it tells after is shown.
void FinishCutRestoreAtStart();
// What the start waits for before it opens the office of `folder`, for the user: the restore or move
// that holds the folder, named with its station and user, or the backups reading its files.
QString StartWaitText(const QString& folder);

// Main, then the event loop.
int RunOrvalis(QApplication& app);
