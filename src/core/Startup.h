#pragma once
// The life of one run: Main reads the settings, opens the databases, loads the shared catalogues
// and shows the main window; the run then goes on in the event loop.

#include <functional>

class QApplication;

// The steps of start-up that live above the core. Each part registers its step before Main runs;
// a step nobody registered is skipped.
struct StartupParts
{
    std::function<void()> ShowSplash;              // shown without waiting; its closing logs the user in
    std::function<void()> ShowMainWindow;          // shown behind the splash window
    std::function<bool()> CanReachMainDatabase;    // LAN synchronisation: both office files found
    std::function<void()> ShowLanSync;             // closes the splash first, then synchronises
    // The shared catalogues, loaded in this order.
    std::function<void()> InitLanguages;
    std::function<void()> LoadLocations;
    std::function<void()> LoadTypes;
    std::function<void()> LoadScopes;
};

StartupParts& Startup();

// Returns when the main window is shown. Ends the program at once when the settings file or the
// appointment database can not be read.
void Main();

// Main, then the event loop.
int RunOrvalis(QApplication& app);
