#pragma once
// The client and partner-agent windows reached from the main window's commands, and the openers other
// subsystems call.

// Registers the openers of the client and partner-agent editors and routes the main window's
// client, partner-agent and phone-search commands to these windows.
void InstallPartyWindows();
