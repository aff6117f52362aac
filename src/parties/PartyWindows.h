#pragma once
// The client and partner-agent windows reached from the main window's commands.

// Routes the main window's client, partner-agent and phone-search commands to these windows.
void InstallPartyWindows();
