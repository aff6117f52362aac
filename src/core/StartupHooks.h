#pragma once

#include <QString>
#include <functional>

// The steps of start-up that live above the core. Each part registers its step before Main runs;
// a step nobody registered is skipped.
// Filled by types, LAN synchronisation and the main window (which hands in the catalogues' loads):
// all are built on core, which can not link them.
struct StartupHooks
{
    std::function<void()> showSplash;              // shown without waiting; its closing logs the user in
    std::function<void()> showMainWindow;          // shown behind the splash window
    std::function<void()> closeSplash;             // closing it logs the user in
    std::function<bool()> canReachMainDatabase;    // LAN synchronisation: both office files found
    std::function<void()> showLanSync;             // closes the splash first, then synchronises
    // The shared catalogues, loaded in this order.
    std::function<void()> initLanguages;
    std::function<void()> loadLocations;
    std::function<void()> loadTypes;
    std::function<void()> loadScopes;
    // Once the main window shows, in a run of the program only: the station's backups.
    std::function<void()> startBackups;
    // Before the office's files are opened: a restore cut short finished; what to tell of it. Runs
    // on a thread of its own while the start shows what it waits for: it shows nothing itself.
    std::function<QString()> finishCutRestore;
    // Opens the restore window (the main window owns it): offered at start and by the backups where
    // a damaged or missing office file leaves a restore as the way out.
    std::function<void()> offerRestore;
    // Where the main file names another office than what still tells the place's: why the office is
    // in doubt, the offices the backups hold and how to restore one; empty when in no doubt.
    std::function<QString()> identityInDoubt;
    static StartupHooks& Get();
};

// Tells the user of a damaged or missing office file and, where the main window set offerRestore,
// asks whether to open the restore now.
void TellWithRestoreOffer(const QString& text);
