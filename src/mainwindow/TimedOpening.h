#pragma once

class MainWindow;

// The environment variable that asks a run of the program to time the first opening of one of the
// main window's menu items (its name, "mnEstateList"): only the benchmarks set it.
inline constexpr const char* TimedOpeningVariable = "ORVALIS_TIME_OPENING";

// When the variable is set: once the event loop runs, closes the splash as a click does, chooses the
// menu item, and when what it opened is painted prints the program's CPU milliseconds since its start
// (every thread's, as the system counts them) on its own line and ends the run. Otherwise nothing.
void StartTimedOpening(MainWindow* main);
