#pragma once
// The life of one run: Main reads the settings, opens the databases, loads the shared catalogues
// and shows the main window; the run then goes on in the event loop.

class QApplication;

// Returns when the main window is shown. Ends the program at once when the settings file or the
// appointment database can not be read.
void Main();

// Main, then the event loop.
int RunOrvalis(QApplication& app);
