#pragma once
// What every record class shares when it applies a record received from a partner agency: the uid
// check, the one transaction, the consumed queue row and the error report.

#include "core/ChangeKinds.h"

#include <QString>
#include <functional>

// The report of a received record that could not be applied: `what` is its first line, `source`
// its last; no box shows while a transaction is open.
void ReportReceivedFailure(const QString& what, const QString& source, const QString& objUID, qint64 number,
                           const QString& description);

// Runs apply() and removes the record's row from sync_get, all in one transaction. A malformed uid
// is reported and consumed without apply(); so is a record apply() refuses (it returns why; empty
// when it applied the record or found it older). Any other failure is reported and keeps the row
// for another try.
void ApplyReceived(const QString& what, const QString& source, const QString& objUID, ObjectKind kind,
                   const std::function<QString()>& apply);

// A received whole number: missing or blank is 0, anything else must be a number.
qint64 ReceivedNumber(const QString& objData, const QString& tag);
// A received decimal number, read in the receiving computer's regional form; a missing element is 0,
// a blank or malformed one an error.
double ReceivedReal(const QString& objData, const QString& tag);
