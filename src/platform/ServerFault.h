#pragma once
// Why the office's server could not be used, in terms a user can act on: it was not reached, it
// refused the login, its certificate did not prove it the office's, it holds no such database or no office in it, the connection broke, or the
// server fell silent past the deadline. The server's layer raises it; DescribeForUser words it.

#include "platform/Database.h"

class ServerFault : public DatabaseError
{
public:
    enum class Reason { Unreachable, Login, NoDatabase, NotOffice, Lost, Stalled, Untrusted };
    ServerFault(Reason reason, const QString& message);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};
