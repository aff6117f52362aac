#pragma once
// Why the office's server could not be used, in terms a user can act on: it was not reached, it
// refused the login, its certificate did not prove it the office's, it holds no such database or no office in it, the connection broke, or the
// server fell silent past the deadline; or the server refused what was asked of it: the user has no
// right to it, every connection is taken, it takes reads only, its disk is full, it lacks memory or
// another of its limits was reached, it could not read or write its own files. The server's layer
// raises it; DescribeForUser words it.

#include "platform/engines/DatabaseError.h"

class ServerFault : public DatabaseError
{
public:
    enum class Reason {
        Unreachable, Login, NoDatabase, NotOffice, Lost, Stalled, Untrusted,
        NoRight, NoConnections, ReadOnly, Full, Resources, ServerFiles
    };
    // What the sentence names beyond the reason, where the server or the client library said it.
    struct Detail
    {
        // NoRight: the server's user, the kind of object as the server named it ("table", "schema",
        // "database", ...) and the object's name.
        // Untrusted: `kind` is how the certificate was refused ("host": it is for `name`, not for the
        // `other` the station asked for; "signature": not signed by the authority in the file `name`,
        // or out of date; "authority": the authority's file `name` could not be read; "plain": the
        // server speaks no TLS); empty when the library's words were not understood.
        // Login without a password to give: `name` the client library's password file, `kind`
        // "missing", "open" (readable by others, so the library ignores it) or "unlisted".
        QString user, kind, name, other;
    };
    ServerFault(Reason reason, const QString& message, Detail detail = {});
    Reason reason() const { return m_reason; }
    const Detail& detail() const { return m_detail; }

private:
    Reason m_reason;
    Detail m_detail;
};
