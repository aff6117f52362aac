#pragma once

// Fills the hooks that wait for estates: the clients' estate editor, delete, document and
// final-estate picker, and the location move's estate side.
void InstallEstates();
// Routes the main window's Estates menu, its estates button and that button's dispositions to the
// estate list window. The main window calls it once its items exist.
void InstallEstateWindows();
