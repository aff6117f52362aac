/*
 * Holds the program-wide database handles, null at start; exit destroys dbUser before dbMain.
 */
#include "core/DatabaseHandles.h"

std::unique_ptr<Database> dbMain;
std::unique_ptr<Database> dbUser;
std::unique_ptr<Database> dbAppointments;
