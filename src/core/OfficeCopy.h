#pragma once
// One database of an office (the main or the user one) copied into another of either engine: the
// schema made by the program's own schema code on the target, every row of every table copied in
// the caller's transaction, the counters carried, and each table's row count and checksum read on
// both sides. Moving an office, a backup of an office server and its restore, and the LAN copy of
// a server office all copy through here.

#include "core/Schema.h"

#include <QMap>
#include <QString>
#include <functional>
#include <vector>

class Database;

struct TableTally
{
    qint64 rows = 0;
    quint64 checksum = 0;   // of the rows in any order: each row's hash, added up
    bool operator==(const TableTally&) const = default;
};
// Every table's tally, by lower-case name.
using DatabaseTally = QMap<QString, TableTally>;

// What a database holds, table by table, over the tables and columns `other` has too. Reads only;
// a consistent tally needs the caller's read transaction or a database nobody writes.
DatabaseTally TallyOf(Database& db, Database& other);
// Empty when both hold the same rows; else which table differs, in Greek.
QString CompareTallies(const DatabaseTally& from, const DatabaseTally& to, const QString& what);

// Replaces every row of `to` (a database of the program's current schema) by the rows of `from`,
// with the counted keys' counters and each row's version, then compares the tallies of both sides
// and brings `to` up to date from the version `from` had. Open a transaction on `to` around it and
// commit it only when this returns empty; otherwise it says, in Greek, what differs. Raises
// DatabaseError when a row can not be written. A table or column of `from` that `to` lacks (one
// the program did not make) is left out, named in a log line and, in Greek, in `leftOut`; a table
// of `to` the program did not make is left as it is. `progress` hears each table's name.
QString CopyDatabaseRows(Database& from, Database& to, DbFile kind, const std::function<void(const QString& table)>& progress = {},
                         QStringList* leftOut = nullptr);
// The tables and columns of `from` that `to` lacks, as CopyDatabaseRows names them in `leftOut`.
QStringList LeftOutBy(Database& from, Database& to);

// Something of others that CopyDatabaseRows would empty, replace or set off in its target.
struct OthersLoss
{
    QString key;    // what it is, without its counts: the same from a question to the copy it allowed
    QString ask;    // Greek, as a question before the copy names it ("η στήλη "clients.audit" θα αδειάσει (20 τιμές)")
    QString done;   // Greek, as the copy's result names it ("άδειασε η στήλη "clients.audit" (20 τιμές)")
};
// What a CopyDatabaseRows from `from` into `to` would take from others in `to`, counted as it
// stands: the columns of the tables it empties that it does not write, the rows of tables that
// point at them and go or change with theirs, the triggers on them that are not the program's,
// and the rows of a table of others that `from` holds too, which it replaces. Reads only.
std::vector<OthersLoss> OthersLostBy(Database& from, Database& to, DbFile kind);

// The office's main and user schemas on the server at `address`, as they stood at one moment (one
// read-only repeatable-read transaction, which no saving station waits for), into the new database
// files `mainFile` and `userFile`. Returns what differs, in Greek, when the files' tallies do not
// match what was read; raises DatabaseError. What the files could not take, as CopyDatabaseRows
// names it, goes to `leftOut`.
QString CopyServerToFiles(const QString& address, const QString& mainFile, const QString& userFile, QStringList* leftOut = nullptr);
