#pragma once
// Which programs have an office server's database open: the server's counterpart of the presence
// files of a folder (ProgramPresence.h). Each running Orvalis holds a shared advisory lock of the
// database on its connection for as long as the connection lasts, which the server lets go of
// however the program ends, and names itself in its connection's application name. A move or a
// restore holds the database's gate exclusively; a program that starts meanwhile takes the gate
// shared for a moment before it announces itself, so it waits for them.

#include "platform/engines/ProgramPresence.h"

class Database;

// Announces this program on the connection of `db`; waits through the busy timeout while a move
// or a restore holds the gate, or, given `waiting`, for as long as it returns true, calling it about
// every 100 ms with what holds the gate (GateHolderText's form). Raises DatabaseError (busy when the
// gate stayed held or the wait was given up). The station defaults to this host.
void AnnounceOnServer(Database& db, const QString& program, const QString& station = {},
                      const std::function<bool(const QString& holder)>& waiting = {});

// What holds the gate of the server's database of `db` now (GateHolderText's form); empty when
// nobody does.
QString ServerGateHolder(Database& db);

// The programs announced on the server of `db`, but for this process's own connections.
QList<RunningProgram> RunningOnServer(Database& db);

// The gate of the server's database, held exclusively on the connection of `db` while the object
// lives, for `work`, which the programs waiting at the gate read. Tries once.
class ServerGate
{
public:
    ServerGate(Database& db, GateWork work);
    ~ServerGate();
    ServerGate(const ServerGate&) = delete;
    ServerGate& operator=(const ServerGate&) = delete;
    bool held() const { return m_held; }

private:
    Database& m_db;
    bool m_held = false;
};
