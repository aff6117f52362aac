/*
 * Answers HTTP requests on a loopback socket and plays a publishing site on top of that. take()
 * hooks up each accepted socket, serve() gathers its bytes until a request is whole, records it,
 * runs the handler routed for its path and writes the response. ServePublishing() adds handlers
 * that read posted chunks, update the public site lists and build results according to the
 * switches and the queued answers. Everything is driven by socket signals, so the thread that owns
 * the object must run an event loop.
 */
#include "support/LoopbackHttpServer.h"

#include "core/ElementStrings.h"
#include "platform/files/CodePage.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

// The delegated constructor is already listening when the signal is connected; no connection is
// missed, because accepting one takes the event loop.
LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(new QTcpServer)
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::take);
}

LoopbackHttpServer::LoopbackHttpServer(const QSslCertificate& certificate, const QSslKey& key)
    : LoopbackHttpServer(new QSslServer)
{
    QSslConfiguration identity = QSslConfiguration::defaultConfiguration();
    identity.setLocalCertificate(certificate);
    identity.setPrivateKey(key);
    // The client is not asked for a certificate of its own.
    identity.setPeerVerifyMode(QSslSocket::VerifyNone);
    static_cast<QSslServer*>(m_server)->setSslConfiguration(identity);
    m_tls = true;
    // A connection is handed over once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::take);
}

LoopbackHttpServer::LoopbackHttpServer(QTcpServer* server) : m_server(server)
{
    // The parent owns the server, so no destructor code is needed. Port 0 lets the system pick a
    // free port, which port() then reports.
    m_server->setParent(this);
    m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::take()
{
    // One signal may find several connections waiting, so the queue is drained.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer is keyed by the socket's address: left behind, it could pass half a
            // request to a later socket at that address. Deletion is deferred because the socket
            // is still emitting this signal.
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

void LoopbackHttpServer::route(const QString& path, int status, const QByteArray& body, const QByteArray& contentType)
{
    route(path, [status, body, contentType](const Request&) { return Response{status, body, contentType, false}; });
}

void LoopbackHttpServer::route(const QString& path, Handler handler)
{
    // A second route for the same path replaces the first. The path is given without a query,
    // since serve() cuts the query off before the lookup.
    m_routes.insert(path, std::move(handler));
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    // The path goes in last, so that a percent escape in it is not taken for a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()).arg(path));
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    // A request may come in pieces, so the bytes stay here from one call to the next. The
    // reference ends with the remove() below, after the body has been copied out.
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = QString::fromUtf8(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are put in lower case for the content-length lookup below; a repeated header keeps
        // its last value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with headerEnd at 100 and a length of 20, the request
    // is whole at 124 bytes. Without a Content-Length the body counts as empty.
    if (buffer.size() - headerEnd - 4 < length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Whatever follows the body goes too, so a client must wait for the answer before it sends its
    // next request on the connection.
    m_pending.remove(socket);
    m_requests << request;

    const QString routePath = request.path.section(u'?', 0, 0);
    // The iterator is in use while the handler runs, so a handler must not add routes.
    const auto handler = m_routes.constFind(routePath);
    const Response response = handler == m_routes.cend() ? Response{404, "Not Found", "text/plain", false}
                                                         : (*handler)(request);
    if (response.hang)
        return;
    if (response.drop) {
        socket->disconnectFromHost();
        return;
    }
    if (!response.raw.isEmpty()) {
        socket->write(response.raw);
        if (!keepAlive)
            socket->disconnectFromHost();
        return;
    }
    // A body without a length is ended only by the close, so keepAlive cannot apply to it.
    const bool keep = keepAlive && !response.withoutLength;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    if (!response.withoutLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // A large body (a receive's answer, megabytes) is handed to the socket as it is, shared: joined
    // to its head it would be copied, and the benchmarks that time a client over this server would
    // count the server's copy as the client's.
    if (response.body.size() >= 64 * 1024) {
        socket->write(head);
        socket->write(response.body);
    } else {
        socket->write(head + response.body);
    }
    // disconnectFromHost() still sends what is waiting to be written, so the answer is not cut
    // short.
    if (!keep)
        socket->disconnectFromHost();
}

void LoopbackHttpServer::Close()
{
    // Only listening stops; connections already accepted go on being served.
    m_server->close();
}

void LoopbackHttpServer::CloseConnections()
{
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
        socket->disconnectFromHost();
}

QString LoopbackHttpServer::DecodeFormValue(const QByteArray& value)
{
    QByteArray bytes = value;
    // "%25" comes last, so that no escape is undone twice: "%252B" becomes "%2B" and not "+".
    bytes.replace("%20", " ").replace("%3D", "=").replace("%2B", "+").replace("%26", "&").replace("%25", "%");
    return FromCodePage1253(bytes);
}

void LoopbackHttpServer::QueueAnswer(SiteAnswer answer)
{
    m_answers << answer;
}

void LoopbackHttpServer::FailChunk(const QString& table, qint32 id, int error)
{
    m_failing.insert(table + QString::number(id), error);
}

void LoopbackHttpServer::ServePublishing()
{
    route(QStringLiteral("/.prog/parser.php"), [this](const Request& request) {
        SitePost post;
        post.raw = request.body;
        // The split comes before decoding, so an escaped "&" stays within its value.
        for (const QByteArray& pair : request.body.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            post.fields.insert(QString::fromLatin1(pair.left(eq)), DecodeFormValue(pair.mid(eq + 1)));
        }
        m_sitePosts << post;
        const SiteAnswer answer = m_answers.isEmpty() ? SiteAnswer::Results : m_answers.takeFirst();
        QString data = post.data();
        if (data.startsWith(QStringLiteral("<xml>")))
            data = GetXMLValue(data, QStringLiteral("xml"), ValueKind::Text).toString();
        QString results;
        bool dropped = false;
        QHash<QString, QString> passed;   // by table and id, the result of the chunk passed on
        for (const QString& chunk : SplitXMLElements(data, QStringLiteral("chunk"))) {
            if (chunk.isEmpty())
                continue;
            const QString table = GetXMLValue(chunk, QStringLiteral("table"), ValueKind::Text).toString();
            const QString action = GetXMLValue(chunk, QStringLiteral("action"), ValueKind::Text).toString();
            const QString body = GetXMLValue(chunk, QStringLiteral("data"), ValueKind::Text).toString();
            const qint32 id = GetXMLValue(body, QStringLiteral("id"), ValueKind::Whole).toInt();
            int error = m_failing.value(table + QString::number(id), 0);
            const QString held = table + QLatin1Char('/') + QString::number(id);
            // The repeated chunk changes nothing: after a delete and an add of one item in the
            // same post, the item stays deleted and both get the delete's result.
            if (OneChunkPerItem && passed.contains(held)) {
                results += passed.value(held);
                continue;
            }
            // Passed deletes are remembered across posts, so the add is dropped in a later post as
            // well.
            const bool droppedAdd = DropAddsAfterDelete && action == QStringLiteral("add") && m_deletesPassed.contains(held);
            if (DropAddsAfterDelete && action == QStringLiteral("delete"))
                m_deletesPassed.insert(held);
            dropped = dropped || droppedAdd;
            // Dropped counts as taken: the site changes although the client never hears of it. The
            // other scripted answers leave SiteHolds and SiteEstates as they were.
            const bool takes = (answer == SiteAnswer::Results || answer == SiteAnswer::Dropped) && !droppedAdd;
            // An error set by FailChunk goes first and leaves SiteHolds alone. Otherwise, of two
            // adds of the same item the second gets error 9, which also keeps it from SiteEstates
            // below.
            if (RefuseSecondAdd && error == 0 && takes) {
                if (action == QStringLiteral("add") && !SiteHolds.contains(held))
                    SiteHolds.insert(held);
                else if (action == QStringLiteral("delete") && SiteHolds.contains(held))
                    SiteHolds.remove(held);
                else if (action == QStringLiteral("add") || action == QStringLiteral("delete"))
                    error = 9;
            }
            if (error == 0 && takes && table == QStringLiteral("objects")) {
                // Going backwards keeps the indexes still to be visited right after a removal. An
                // add of a listed id thus replaces it and moves it to the end.
                for (qsizetype i = SiteEstates.size() - 1; i >= 0; --i)
                    if (SiteEstates.at(i).first == id)
                        SiteEstates.removeAt(i);
                if (action != QStringLiteral("delete"))
                    SiteEstates << qMakePair(id, GetXMLText(body, QStringLiteral("officeid")));
            }
            const QString result = QStringLiteral("<result><table>%1</table><error>%2</error><id>%3</id>%4</result>")
                                       .arg(table).arg(error).arg(id)
                                       .arg(NamesActions ? QStringLiteral("<action>%1</action>").arg(action) : QString());
            passed.insert(held, result);
            results += result;
        }
        // After the swap this post holds the results of the one before: posts A, B, C are answered
        // with A, A, B. The first finds a null text there and gets its own back.
        if (AnswerTwice)
            std::swap(results, m_lastResults);
        if (AnswerTwice && results.isNull())
            results = m_lastResults;
        // One dropped add replaces the results of the whole post, though its other chunks were
        // handled. The text kept is the one given, so drops in a row repeat the same answer.
        if (dropped)
            results = m_answerGiven;
        m_answerGiven = results;
        Response response{200, {}, "text/html", false};
        // Only Results and Warning carry the results; Empty is a 200 with no body.
        switch (answer) {
        case SiteAnswer::Results: response.body = ("<xml>" + results + "</xml>").toUtf8(); break;
        case SiteAnswer::BadCredentials: response.body = "<xml><result>-100</result></xml>"; break;
        case SiteAnswer::Failed: response.body = "<xml><result>-200</result></xml>"; break;
        case SiteAnswer::Empty: break;
        case SiteAnswer::ParseError:
            response.body = "<b>Parse error</b>: syntax error in <b>parser.php</b>< /br>on line <b>12</b>";
            break;
        case SiteAnswer::Warning:
            response.body = ("<b>Warning</b>: mysql_connect failed< /br><xml>" + results + "</xml>").toUtf8();
            break;
        case SiteAnswer::ServerError:
            response.status = 500;
            response.body = "<html><body>Internal Server Error</body></html>";
            break;
        case SiteAnswer::Stall: response.hang = true; break;
        case SiteAnswer::Dropped: response.drop = true; break;
        }
        return response;
    });
    route(QStringLiteral("/.prog/objects.php"), [this](const Request&) {
        // The list is built anew for each request, so changes a test makes to SiteEstates itself
        // show up too.
        QString objects;
        for (const auto& [id, code] : std::as_const(SiteEstates))
            objects += MakeXMLElement(QStringLiteral("object"), MakeXMLElement(QStringLiteral("id"), id)
                                                                    + MakeXMLElementEscaped(QStringLiteral("code"), code));
        const QString reply = QStringLiteral("<xml><estates>") + objects + QStringLiteral("</estates></xml>");
        // Where the conversion gives no value, the reply goes out in UTF-8.
        return Response{200, ToCodePage1253(reply).value_or(reply.toUtf8()), "text/xml", false};
    });
}
