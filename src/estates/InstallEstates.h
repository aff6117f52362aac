#pragma once

// Hands the estate record's operations to the windows that wait for them (a client's deletion).
void InstallEstates();
