#pragma once
// Where an office keeps its two databases: a folder of files shared by the stations, or an office
// server's database. Whatever differs between the two for the code above this layer (how the place
// is named, what lies there, what a backup or a move does to it) is asked of the place, so no caller
// looks at the form of the text it was given.

#include "platform/engines/DatabaseError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Database;
struct RunningProgram;

// A write refused at a place the office was moved away from (the move's note lies there), however
// the writer came to have it open: kept there, the change would be seen by no station.
class OfficeMovedAway : public DatabaseError
{
public:
    explicit OfficeMovedAway(const QString& movedTo);
    QString movedTo() const { return m_movedTo; }

private:
    QString m_movedTo;
};

// For the engine of the files, as a write begins: raises OfficeMovedAway when `databasePath` is
// one of an office's two databases and its folder holds the note of a move away.
void RequireOfficeStillIn(const QString& databasePath);

// The place closed to programs that start, for as long as the object lives: the folder's restore
// lock, or the server's gate on a connection of its own.
class PlaceGate
{
public:
    virtual ~PlaceGate() = default;
    virtual bool held() const = 0;
    // Why it was not held, in Greek, naming the place as `shown`.
    virtual QString refusal(const QString& shown) const = 0;
    // The programs that have the place open, but for this process.
    virtual QList<RunningProgram> running() = 0;
};

class OfficePlace
{
public:
    // The one reading of a place as the settings, a command line or a user give it.
    static std::unique_ptr<OfficePlace> Of(const QString& place);
    virtual ~OfficePlace() = default;

    const QString& Given() const { return m_given; }

    // How the place is named to people: a folder with the system's separators, an address without
    // its password.
    virtual QString Shown() const = 0;
    // How two places are compared, and how one place's note names another: a folder by its whole
    // clean path, an address without its password.
    virtual QString Normal() const = 0;
    // How the place is kept for a run or in the settings once a user named it: a folder by its whole
    // path, an address as typed.
    virtual QString Named() const = 0;
    // The place as given carries a password, which belongs in the user's password file, never on a
    // command line or in the settings.
    virtual bool CarriesPassword() const = 0;
    // Whether a user names the place in the server's boxes rather than as a folder.
    virtual bool NamedAsServer() const = 0;

    // The folder whose files are the office's databases: what a restore's lock and a backup's gate
    // cover, where the programs announce themselves and files are kept aside. Empty where the
    // databases are no files of this computer.
    virtual QString FilesFolder() const = 0;
    // What Database::Open takes for the office's database kept in the file `fileName`.
    virtual QString DatabasePath(const QString& fileName) const = 0;
    // The database of `fileName` opened to be read only, where the engine allows it.
    virtual std::unique_ptr<Database> OpenToRead(const QString& fileName) const = 0;
    // The place is reached only by connecting to it (a server): no folder of it is looked at,
    // locked or watched for the programs that have it open, and whether it answers is found out by
    // connecting.
    virtual bool ReachedByConnecting() const = 0;
    // Whether any of the files is there; a place found by connecting counts as holding them.
    bool HoldsAnyOf(const QStringList& fileNames) const;
    // The place decides on each write itself (a server, statement by statement), so no folder's
    // rights are looked at first.
    virtual bool DecidesWritesItself() const = 0;
    // The office's databases are schemas in the engine's database, made there and read and written
    // back row by row at one moment, rather than whole files: the setup and a move make the schemas,
    // a backup takes a snapshot into files of its own, a restore replaces the rows, a copy-back copies
    // the rows down.
    virtual bool CopiedAsRows() const = 0;

    // Where the station keeps the office's backups unless the options name a folder: beside a
    // folder's files, else in the station's own data folder.
    virtual QString DefaultBackupFolder(const QString& dataFolder) const = 0;
    // Where the estates' photos lie: "PHOTOS" beside a folder's files; for a server, in the folder
    // the stations share (`shared`, from the options), else in the station's own data folder.
    virtual QString PhotosFolder(const QString& shared, const QString& dataFolder) const = 0;
    // The photos' folder follows from the options, each station naming where it reaches the folder
    // the stations share, rather than from the settings.
    virtual bool PhotosNamedByOptions() const = 0;
    // Where the publishing confirmation log lies, given PhotosFolder's answer.
    virtual QString ConfirmationLog(const QString& photosFolder) const = 0;

    // The notes a move leaves: on the place the office left, where it went (MovedTo); on the place
    // it goes to, from its first write there until it is complete, where it came from (MovingFrom).
    // `openMain`, when given, is the place's main database already open.
    enum class Note { MovedTo, MovingFrom };
    // nullopt without a note; an empty text for one cut while it was written. A server without the
    // program's schema holds no note.
    virtual std::optional<QString> ReadNote(Note note, Database* openMain = nullptr) const = 0;
    virtual void WriteNote(Note note, const QString& text, Database* openMain = nullptr) const = 0;
    virtual void ClearNote(Note note, Database* openMain = nullptr) const = 0;

    // Where a move makes the database of `fileName` before it is the office's: a folder's file under
    // a name no station opens, named as the office's (NameMade) only when whole; a server's schema
    // at its address, where the move's note keeps stations away meanwhile.
    virtual QString MadePath(const QString& fileName) const = 0;
    virtual bool NameMade(const QString& fileName) const = 0;
    // What a cut move made there goes again, nobody having opened it: a server's rows while the
    // databases are still open (its note stays with the empty tables, so they are no office to a
    // station given the address), a folder's files once they are closed, with the move's note.
    virtual void EmptyMade(Database* main, Database* user) const = 0;
    virtual void RemoveMade(const QStringList& fileNames) const = 0;

    // Closes the place to programs that start, for a move; `who` is what a waiting program reads.
    virtual std::unique_ptr<PlaceGate> Close(const QString& who) const = 0;

protected:
    explicit OfficePlace(const QString& given) : m_given(given) {}

private:
    QString m_given;
};
