#pragma once
// The LAN journal: while this computer works on its own copies away from the office, every change
// of a shared record is noted in lan_sync, to be replayed into the office databases later.

#include "core/ChangeKinds.h"

// LAN synchronisation is on, the office folder is known and the office databases are not open.
bool IsLanClient();

// Called by every record class after an insert or update and before a delete (the uid must still
// be readable). A record keeps the row of its first change until it is deleted.
void LogLanChange(qint32 ObjID, ObjectKind ObjType, ChangeAction Action);
