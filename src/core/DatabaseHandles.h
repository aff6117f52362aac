#pragma once
// The three open databases, apart from what opens, checks and upgrades them (core/Databases.h): the
// change hub, the settings and the name lists read them, and the opening reads those.

#include "platform/engines/Database.h"

#include <memory>

// dbUser is User.MDB attached to dbMain's connection: one transaction on either covers both files,
// and a write to both commits both or neither.
extern std::unique_ptr<Database> dbMain;
extern std::unique_ptr<Database> dbUser;
extern std::unique_ptr<Database> dbAppointments;
