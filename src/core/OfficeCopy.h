#pragma once
// One database of an office (the main or the user one) copied into another of either engine: the
// schema made by the program's own schema code on the target, every row of every table copied in
// the caller's transaction, the counters carried, and each table's row count and checksum read on
// both sides. Moving an office, a backup of an office server and its restore, and the LAN copy of
// a server office all copy through here.
// Above those rows, OfficeCopy: how a whole office is copied, one way for each kind of place
// (OfficeCopyKinds.cpp).

#include "core/Schema.h"
#include "platform/engines/Database.h"

#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class OfficePlace;
class PlaceGate;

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

// The tables and declared columns of the program that `db` lacks, where rows would be: "table:NAME",
// "column:TABLE.COLUMN", as a backup's manifest keeps them. Against the schema of `version` (this
// release's unless given): an office of an earlier release lacks nothing its version never had.
QStringList LostProgramParts(Database& db, DbFile kind, int version = SchemaVersion);
// The version `db` says it is at where this release knows it, else this release's: what its parts
// are measured against.
int KnownVersionOf(Database& db);
// What of the program's schema `db` lacks: a declared table, a declared column of one, an index, a
// view or a trigger the schema makes, each named in Greek; empty when whole.
QStringList MissingFromSchema(Database& db, DbFile kind);
// What of others stands where the program keeps one of its tables: a view or an index of that name,
// or a table of that name without the key every table the program makes has (Database::HasRowKey),
// which making it whole would fill with the program's columns, triggers and indexes. Empty when
// none; else, in Greek, each named and what the administrator can do. Reads only.
QString OthersInProgramPlaces(Database& db, DbFile kind);
// Makes `db` whole before rows are copied into it: whatever of the program's schema it lacks is
// made as the schema makes it (in a savepoint of the caller's transaction, where there is one).
// Empty when whole; else, in Greek, what is still missing and why it could not be made, or what of
// others stands in the place of a table of the program (OthersInProgramPlaces), nothing made.
QString MakeSchemaWhole(Database& db, DbFile kind);

// Replaces every row of `to` (a database of the program's current schema) by the rows of `from`,
// with the counted keys' counters and each row's version, then compares the tallies of both sides
// and brings `to` up to date from the version `from` had. Open a transaction on `to` around it and
// commit it only when this returns empty; otherwise it says, in Greek, what differs. Raises
// DatabaseError when a row can not be written. `to` is first made whole (MakeSchemaWhole): a table
// of the program it lacks is made, never left out, and one that can not be made refuses the copy.
// A table or column of `from` that `to` lacks and the program does not declare (someone else's) is
// left out, named in a log line and, in Greek, in `leftOut`; a table of `to` the program did not
// make is left as it is. On a server a table's own rows alone are read and emptied, never those of
// a table of others that inherits it. `progress` hears each table's name.
QString CopyDatabaseRows(Database& from, Database& to, DbFile kind, const std::function<void(const QString& table)>& progress = {},
                         QStringList* leftOut = nullptr);
// The tables and columns of `from` that `to` lacks and the program does not declare, as
// CopyDatabaseRows names them in `leftOut`.
QStringList LeftOutBy(Database& from, Database& to);

// Something of others that CopyDatabaseRows would empty, replace or set off in its target.
struct OthersLoss
{
    QString key;    // what it is, without its counts: the same from a question to the copy it allowed
    QString ask;    // Greek, as a question before the copy names it ("η στήλη "clients.audit" θα αδειάσει (20 τιμές)")
    QString done;   // Greek, as the copy's result names it ("άδειασε η στήλη "clients.audit" (20 τιμές)")
    qint64 count = -1;   // the rows or values it takes, as the question counted them; -1 where none are counted
    bool stops = false;  // the server would refuse the copy for it (a key of others that refuses the delete)
};
// What a CopyDatabaseRows from `from` into `to` would take from others in `to`, counted as it
// stands: the columns of the tables it empties that it does not write, the rows of tables that
// point at them and go or change with theirs (and of the tables that point at those, to the end of
// the cascade), the keys of others that would refuse the delete, the tables that inherit them, the
// triggers and rules on them that are not the program's, and the rows of a table of others that
// `from` holds too, which it replaces. Reads only.
std::vector<OthersLoss> OthersLostBy(Database& from, Database& to, DbFile kind);

// The main and the user database of one place, open together: the user one attached to the main one,
// so one transaction covers both, and closed in the other order.
struct DatabasePair
{
    std::unique_ptr<Database> main, user;
    DatabasePair() = default;
    DatabasePair(const QString& mainPath, const QString& userPath) { Open(mainPath, userPath); }
    ~DatabasePair() { Close(); }
    void Open(const QString& mainPath, const QString& userPath);
    void Close();
};

// How a whole office's two databases are copied: a folder's as files (each file whole, by the
// engine), a server's as rows (CopyDatabaseRows, the server read at one moment). Which of the two an
// office gets is decided by OfficeCopy::Of alone, from the place's kind; the move, the backup, the
// restore and the LAN copy copy through the one it gives.
class OfficeCopy
{
public:
    // `place`: a folder or an address, as OfficePlace::Of reads it.
    static std::unique_ptr<OfficeCopy> Of(const QString& place);
    virtual ~OfficeCopy();
    const OfficePlace& Place() const { return *m_place; }

    // What a copy into files tells as it goes: a database (or, for rows, the whole office, as the
    // place is shown) begins; the pages of a database copied so far; the databases done so far.
    struct Progress
    {
        std::function<void(const QString& what)> begins;
        std::function<void(int done, int total)> pages;
        std::function<void(int copied)> copied;
    };
    // The office's two databases into the new files `mainFile` and `userFile`, which replace
    // whatever is there. Returns what differs between the copy and the office, in Greek, empty
    // when none; raises DatabaseError. What the files could not take goes to `leftOut`.
    virtual QString ToFiles(const QString& mainFile, const QString& userFile, const Progress& progress = {},
                            QStringList* leftOut = nullptr) const = 0;

    // The files a backup copies under their read lock, both of one moment: a folder's own; for a
    // server, its rows first copied (ToFiles) into new files in `workFolder`, which are `made` and
    // the caller's to remove. `fault` as ToFiles returns it. `asItIs`: the office as a restore finds
    // it before it replaces it, also where it lost a part of the program; a server's schema it
    // lost is then kept as the empty file its copy is made.
    struct Readable
    {
        QString main, user;
        bool made = false;
        QString fault;
        // As it is: what of the program the office lacked when read (LostProgramParts; "schema:user"
        // for a server's lost user schema), which its copy holds as empty parts.
        QStringList lacks;
    };
    virtual Readable ForBackup(const QString& workFolder, QStringList* leftOut, bool asItIs = false) const = 0;

    // A move's new place: its empty databases made where the copy writes them, opened in `target`
    // for the rows. `from` is how the move's mark names the old place; `resumed`, that a cut move
    // of this office left the mark there. Where the mark alone does not keep the programs away, the
    // place is closed to them in `gate` as `who`, to be held until the copy is done. Returns why the
    // office can not go there, in Greek; empty once made. `made`: whatever is there now is this
    // move's, to go again if the move fails (DropMoved).
    virtual QString MakeForMove(const QString& from, bool resumed, const QString& who, const std::function<void(const QString&)>& step,
                                DatabasePair& target, std::unique_ptr<PlaceGate>& gate, bool& made) const = 0;
    // The copy checked: what the move made takes the office's names. False when it could not.
    virtual bool NameMoved(DatabasePair& target) const = 0;
    // What a failed move made goes again, nobody having opened it.
    virtual void DropMoved(DatabasePair& target, bool made) const = 0;

    // A restore: the backup's two databases, written first where StagedFor says, take the place of
    // the office's. A folder's are written beside its files as the copies of a swap (`token`), and
    // renamed in by the swap a crash can not cut in two; a server's in `workFolder`, and their rows
    // replace the server's in one transaction, the tallies compared, the office keeping its identity
    // where the backup, of an earlier version, holds none.
    struct Staged
    {
        QString main, user, token;
    };
    virtual Staged StagedFor(const QString& workFolder) const = 0;
    // Returns why the office's databases stayed as they were, in Greek (the swap's refusal, or what
    // differs after the copy); empty when replaced. Raises DatabaseError. `openMain` and `openUser`:
    // the place's databases when they are open already; what the office's databases could not take
    // goes to `leftOut`.
    virtual QString Replace(const Staged& staged, Database* openMain = nullptr, Database* openUser = nullptr,
                            QStringList* leftOut = nullptr) const = 0;

protected:
    explicit OfficeCopy(std::unique_ptr<OfficePlace> place);
    std::unique_ptr<OfficePlace> m_place;
};

// As a window's start keeps it, for every other program that opens the office at `place` (a folder
// or a server's address): the copy made the main file's identity, where both databases are whole and
// of this version. Nothing where they are not, or can not be opened; told on the error output.
void KeepPlaceIdentityCopy(const QString& place);
