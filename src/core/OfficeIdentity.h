#pragma once
// The office's identity: made with the office and kept in its main database (the details' row), so
// every station and both engines see the same one, and a move or a copy of the office's rows
// carries it. Backups name it; an office made by an earlier version gets one at its first open by
// this version.

#include <QString>
#include <QStringList>

class Database;

// Empty when the file has none: one of an earlier version.
QString OfficeIdentity(Database& main);
// Written inside the caller's transaction.
void SetOfficeIdentity(Database& main, const QString& identity);
// A new identity where the office has none; one it has stays.
void GiveOfficeIdentity(Database& main);

// The schema version whose files carry an identity: a file, or a backup's, of a lower version has
// none of its own.
constexpr int IdentitySchemaVersion = 6;

// The copy of the identity the user's database keeps (schema version IdentityCopyVersion on): what
// still tells the office where its main file is damaged, emptied or gone. Empty when it holds none.
constexpr int IdentityCopyVersion = 8;
QString IdentityCopy(Database& user);
// The copy the user's database of the office at `place` keeps; empty where it can not be read.
QString PlaceIdentityCopy(const QString& place);
// Makes the user's copy the main file's identity, written only where it differs; nothing where the
// main file has none. Inside the caller's transaction, if any.
void KeepIdentityCopy(Database& main, Database& user);
// The schema step: a user's database opened beside its office's main one (an open of the office, a
// server's two schemas, a copy's target) takes the main one's identity; one made alone gets it at
// the office's first open (KeepIdentityCopy).
void CopyOfficeIdentity(Database& user);

// The identities this station read at the office's place (a folder or a server's address), newest
// first, kept in its data folder: the station still knows its office where the main file is
// damaged or emptied, and knows what the office was where the server's database was made anew.
QStringList RememberedIdentities(const QString& place);
// Puts `identity` first for the place, the earlier ones kept after it. Nothing for an empty one;
// the file is written only when that changes it.
void RememberIdentity(const QString& place, const QString& identity);
// What else this station keeps of a place in the same file: a note under the name `what` (one that
// names no office's place: a word, not a path or an address), empty where it keeps none. Keeping an
// empty one forgets it; the file is written only when that changes it.
QString StationNote(const QString& place, const QString& what);
void KeepStationNote(const QString& place, const QString& what, const QString& note);
// True where this station remembers another office at `place` than `identity`, or the copy beside
// the main file (`copy`, empty where it holds none) names another: the main file was replaced since.
// Until a restore settles which office the place holds, what opens it rewrites neither this memory
// nor the copy: they are what still tells the office that was there.
bool IdentityDisputed(const QString& place, const QString& identity, const QString& copy);
