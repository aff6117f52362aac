#pragma once
// A failure of the engine layer: a result code, as the files' engine numbers its results, and the
// engine's own message. Apart from Database.h so that the layer's faults and their texts need not
// know the database they come from.

#include <QString>
#include <stdexcept>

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
