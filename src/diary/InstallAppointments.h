#pragma once

// Hands the day book to the openers that the main window and the lists call.
void InstallAppointments();
