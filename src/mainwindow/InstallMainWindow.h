#pragma once

// Registers the splash window and the main window as the steps of start-up.
void InstallMainWindow();
