#pragma once
// What the client and partner-agent records share when they apply a record received from a partner
// agency: the uid check, the one transaction, the consumed queue row and the error report.

#include "core/ChangeKinds.h"

#include <QString>
#include <functional>

// Runs apply() and removes the record's row from sync_get, all in one transaction. A malformed uid
// is reported and consumed without apply(); any other failure is reported and keeps the row for
// another try. `what` is the report's first line, `source` its source.
void ApplyReceived(const QString& what, const QString& source, const QString& objUID, ObjectKind kind,
                   const std::function<void()>& apply);

// A received whole number: missing or blank is 0, anything else must be a number.
qint64 ReceivedNumber(const QString& objData, const QString& tag);
