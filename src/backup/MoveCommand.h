#pragma once
// "Orvalis --move-office-to PLACE": the office moved to a folder or an office server without a
// display (core/OfficeMove), for an administrator of the office at a terminal; this station's
// settings then name the new place.

#include <QString>

class QTextStream;
struct RestoreInput;

// 0 when the office was moved and checked; 1 when the move was refused or failed; 2 for a fault
// of the settings; 3 for a name or password that is not an administrator's of the office.
int RunMoveOfficeCommand(const QString& to, QTextStream& out, QTextStream& err, RestoreInput& input);
