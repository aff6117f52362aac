#pragma once
// A failure of the engine layer: a result code, as the files' engine numbers its results, and the
// engine's own message. Apart from Database.h so that the layer's faults and their texts need not
// know the database they come from.

#include <QString>
#include <stdexcept>
#include <vector>

class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}
    int code() const { return m_code; }
    QString message() const { return m_message; }
    bool isBusy() const;   // another station holds the lock

private:
    int m_code;
    QString m_message;
};

// An office brought by a newer version of the program to a schema this one does not know: neither
// damaged nor another program's, so no restore is offered over it; this computer's program is the
// one to upgrade. The result code is the engine's plain error (SQLITE_ERROR), never a damaged
// file's.
class NewerOffice : public DatabaseError
{
public:
    NewerOffice(const QString& path, int version, int known)
        : DatabaseError(1, QStringLiteral("schema version %1, newer than this program's %2: %3").arg(version).arg(known).arg(path)),
          m_version(version), m_known(known) {}
    int version() const { return m_version; }   // the office's
    int known() const { return m_known; }       // this program's

private:
    int m_version;
    int m_known;
};

// A database that opens but is not the program's whole (a table or column of the program it lacks,
// or holds otherwise), raised with SQLITE_NOTADB as a file that is no database is. `told`: what is
// wrong, named for the user in Greek with the way on; empty where nothing more than the code is known.
class NotProgramDatabase : public DatabaseError
{
public:
    NotProgramDatabase(int code, const QString& message, const QString& told) : DatabaseError(code, message), m_told(told) {}
    QString told() const { return m_told; }

private:
    QString m_told;
};

// A write the database took that stored nothing: an INSERT whose row never came, an UPDATE that
// changed no row of the one it was for. What swallowed it is on the table, and not the program's (a
// trigger that returns no row, a rule that does instead); the save is a failure, never told stored.
// Raised with SQLITE_CONSTRAINT's code (19), as a row the database refused is.
class NothingStored : public DatabaseError
{
public:
    // `table` as the statement named it, perhaps with its schema and quotes.
    explicit NothingStored(const QString& table)
        : DatabaseError(19, QStringLiteral("the write stored no row: ") + table)
    {
        QString bare = table;
        bare.remove(QLatin1Char('"'));
        const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
        m_schema = dot < 0 ? QString() : bare.left(dot);
        m_table = bare.mid(dot + 1).toLower();
    }
    QString schema() const { return m_schema; }   // empty where the statement named none
    QString table() const { return m_table; }

private:
    QString m_schema;
    QString m_table;
};

// An object of someone else's that a schema step would have to drop and could not make again as it
// was: named as the server names it, with its owner.
struct ObjectInTheWay
{
    QString name;     // schema.name; a column schema.table.column, a function with its arguments
    QString kind;     // "view", "materialized view", "rule", "policy", "generated column", "function", "trigger", "other"
    QString owner;
    QString table;    // the table a rule, policy, generated column or trigger belongs to
    QString reason;   // "reads": it reads what the step changes; "owner": its owner is a role the
                      // program's user may not give it back to; "grantor": another role than its
                      // owner gave rights on it
};

// A schema step refused before it changed anything, for the objects in its way.
class ObjectsInTheWay : public DatabaseError
{
public:
    explicit ObjectsInTheWay(std::vector<ObjectInTheWay> objects);
    const std::vector<ObjectInTheWay>& objects() const { return m_objects; }

private:
    std::vector<ObjectInTheWay> m_objects;
};
