#pragma once

// Registers the splash window, the main window and the catalogues as the steps of start-up and shut-down.
void InstallMainWindow();
