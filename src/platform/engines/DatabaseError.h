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
