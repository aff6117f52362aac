#pragma once

// Hands the request record's operations to the windows that wait for them (a client's deletion and
// file, the move of a location's records).
void InstallRequests();

// Routes the main window's Requests menu items and tool bar button to the request list window.
void InstallRequestWindows();
