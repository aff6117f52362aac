#pragma once
// The printed record sheet of one stored estate: its main data, optionally the characteristics of
// its type, its rental terms and its advertisement, as one HTML table for the print preview.

#include <QString>

// The sheet's table; "" when the estate is not stored.
QString EstateSheet(qint32 estID, bool withFields);
// Asks whether the characteristics go on the sheet and shows it in the print preview; Cancel prints nothing.
void PrintEstate(qint32 estID);
