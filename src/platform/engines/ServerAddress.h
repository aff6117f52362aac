#pragma once
// An office server as a user names it (host, port, database, user, whether TLS is required) and
// as the program keeps it: a postgresql:// address without a password. The password is kept
// where the server's client library looks for it, the user's password file (~/.pgpass, or the
// file PGPASSFILE names), readable by the user alone.

#include <QString>
#include <optional>

struct ServerPlace
{
    QString host;        // a name, an address, or the folder of a local socket
    int port = 5432;
    QString database;
    QString user;
    bool requireTls = false;   // else TLS when the server offers it
    // The office's certificate authority (a PEM file on this station): with it the server's
    // certificate must be signed by it and name the host (verify-full), TLS or no connection.
    QString caFile;
};

QString AddressOf(const ServerPlace& place);
// nullopt for a text that is no postgresql:// address.
std::optional<ServerPlace> PlaceOf(const QString& address);
// The address with the password in it, for one check of the connection; never kept or shown.
QString AddressWithPassword(const ServerPlace& place, const QString& password);
QString PasswordFilePath();
// Keeps the password for the place in the password file, in place of the line for the same host,
// port, database and user; the file is written whole and renamed, mode 0600. False when it could
// not be written.
bool KeepServerPassword(const ServerPlace& place, const QString& password);
