#include "platform/engines/ServerAddress.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isSocketFolder(const QString& host)
{
    return host.startsWith(QLatin1Char('/'));
}

QUrl urlOf(const ServerPlace& place)
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    QUrlQuery query;
    // A socket's folder can not be the address's host part.
    if (isSocketFolder(place.host))
        query.addQueryItem(QStringLiteral("host"), place.host);
    else
        url.setHost(place.host);
    if (!place.user.isEmpty())
        url.setUserName(place.user);
    // The default port is left out, and PlaceOf puts 5432 back where the address names none.
    if (place.port != 5432)
        url.setPort(place.port);
    url.setPath(QLatin1Char('/') + place.database);
    // A certificate file decides the mode whatever requireTls says, as verify-full already demands
    // TLS.
    if (!place.caFile.isEmpty()) {
        query.addQueryItem(QStringLiteral("sslmode"), QStringLiteral("verify-full"));
        query.addQueryItem(QStringLiteral("sslrootcert"), place.caFile);
    } else if (place.requireTls) {
        query.addQueryItem(QStringLiteral("sslmode"), QStringLiteral("require"));
    }
    url.setQuery(query);
    return url;
}

// A field of the password file, its ':' and '\' escaped.
QString passField(const QString& text)
{
    QString out = text;
    // The backslash goes first, or those put before each ':' would be doubled in turn: a\b:c
    // becomes a\\b\:c.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return out;
}

} // namespace

QString AddressOf(const ServerPlace& place)
{
    return urlOf(place).toString(QUrl::FullyEncoded);
}

QString AddressWithPassword(const ServerPlace& place, const QString& password)
{
    QUrl url = urlOf(place);
    if (!password.isEmpty())
        url.setPassword(password);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<ServerPlace> PlaceOf(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return std::nullopt;
    const QUrlQuery query(url);
    ServerPlace place;
    place.host = query.hasQueryItem(QStringLiteral("host")) ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
                                                            : url.host();
    place.port = query.hasQueryItem(QStringLiteral("port")) ? query.queryItemValue(QStringLiteral("port")).toInt()
                                                            : url.port(5432);
    place.database = url.path(QUrl::FullyDecoded).mid(1);
    place.user = query.hasQueryItem(QStringLiteral("user")) ? query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded)
                                                            : url.userName(QUrl::FullyDecoded);
    const QString mode = query.queryItemValue(QStringLiteral("sslmode"));
    place.caFile = query.queryItemValue(QStringLiteral("sslrootcert"), QUrl::FullyDecoded);
    // A place with a certificate file comes back with requireTls set, even if it went in without.
    place.requireTls = mode == QLatin1String("require") || mode.startsWith(QLatin1String("verify")) || !place.caFile.isEmpty();
    return place;
}

QString PasswordFilePath()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    return named.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : named;
}

bool KeepServerPassword(const ServerPlace& place, const QString& password)
{
    // The client library matches the default local socket as "localhost", any other by its folder.
    const QString host = place.host.isEmpty() ? QStringLiteral("localhost") : place.host;
    // The closing ':' makes the user match whole: localhost:5432:office:ann: does not take the
    // line of anna.
    const QString key = QStringList{passField(host), QString::number(place.port), passField(place.database),
                                    passField(place.user)}
                            .join(QLatin1Char(':'))
        + QLatin1Char(':');
    const QString path = PasswordFilePath();
    QStringList lines;
    QFile old(path);
    if (old.exists()) {
        // An existing file that can not be read ends it here, as writing on would lose the other
        // servers' passwords.
        if (!old.open(QIODevice::ReadOnly))
            return false;
        for (const QString& line : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n')))
            if (!line.isEmpty() && !line.startsWith(key))
                lines << line;
    }
    lines << key + passField(password);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The client library ignores a password file others may read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile remembers a failed write and refuses its commit, so the result is not checked
    // here.
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return CommitWhole(file);
}
