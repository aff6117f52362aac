#include "platform/network/HttpTransfer.h"
#include "platform/basics/TextControls.h"
#include "platform/basics/LargePages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {

// What the socket holds of an answer not yet read: enough for a picture's reply in one piece,
// never the whole of a flood.
constexpr qint64 ReadBufferBytes = 1024 * 1024;

constexpr int MaxRedirects = 20;

// The codes of the network layer the callers of a transfer read, by failure.
int networkErrorOf(HttpFailure failure)
{
    switch (failure) {
    case HttpFailure::None:
    case HttpFailure::Address:
    case HttpFailure::Status: return 0;
    case HttpFailure::Refused: return QNetworkReply::ConnectionRefusedError;
    case HttpFailure::NotFound: return QNetworkReply::HostNotFoundError;
    case HttpFailure::Closed: return QNetworkReply::RemoteHostClosedError;
    case HttpFailure::Stalled:
    case HttpFailure::Deadline: return QNetworkReply::TimeoutError;
    case HttpFailure::TooLarge: return QNetworkReply::UnknownContentError;
    case HttpFailure::HeadTooLarge:
    case HttpFailure::LineTooLong:
    case HttpFailure::Unreadable: return QNetworkReply::ProtocolFailure;
    case HttpFailure::Certificate:
    case HttpFailure::Secure: return QNetworkReply::SslHandshakeFailedError;
    case HttpFailure::ProxyDown: return QNetworkReply::ProxyConnectionRefusedError;
    case HttpFailure::ProxyNotFound: return QNetworkReply::ProxyNotFoundError;
    case HttpFailure::ProxyRefused: return QNetworkReply::UnknownProxyError;
    case HttpFailure::ProxyClosed: return QNetworkReply::ProxyConnectionClosedError;
    case HttpFailure::Redirects: return QNetworkReply::TooManyRedirectsError;
    case HttpFailure::InsecureRedirect: return QNetworkReply::InsecureRedirectError;
    case HttpFailure::InvalidRedirect: return QNetworkReply::ProtocolUnknownError;
    case HttpFailure::Cancelled: return QNetworkReply::OperationCanceledError;
    case HttpFailure::Other: return QNetworkReply::UnknownNetworkError;
    }
    return QNetworkReply::UnknownNetworkError;
}

#if QT_CONFIG(ssl)
// Why a certificate was refused, as the user reads it after "…δεν έγινε δεκτό: ".
QString certificateReason(const QSslError& error, const QString& host)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain: return QStringLiteral("είναι αυτο-υπογεγραμμένο");
    case QSslError::CertificateExpired: return QStringLiteral("έχει λήξει");
    case QSslError::CertificateNotYetValid: return QStringLiteral("δεν ισχύει ακόμη");
    case QSslError::HostNameMismatch: return QStringLiteral("έχει εκδοθεί για άλλο όνομα και όχι για «%1»").arg(host);
    case QSslError::CertificateRevoked: return QStringLiteral("έχει ανακληθεί");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("δεν το εξέδωσε αρχή πιστοποίησης που εμπιστεύεται ο υπολογιστής");
    default: return QStringLiteral("δεν είναι έγκυρο (%1)").arg(error.errorString());
    }
}
#endif

// Set on a kept connection once anything came on it, or it failed or closed, while no request was
// under way.
const char* const ClosingSeen = "orvalisClosingSeen";

// Whether a kept connection can carry the next request: a server closes an idle one after a while,
// and a request written into a closed connection is lost. Nothing may have come on it since the
// last answer: a plain server's parting answer, an encrypted one's close alert, any byte unasked
// for means it is closing. An event loop that turned meanwhile may have read it already: the encrypted
// layer then holds no byte of it, and the watch remembers it. A look at the socket that takes nothing.
bool usable(QTcpSocket& socket)
{
    if (socket.property(ClosingSeen).toBool() || socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0)
        return false;
#if QT_CONFIG(ssl)
    if (auto* secure = qobject_cast<QSslSocket*>(&socket))
        if (secure->encryptedBytesAvailable() > 0 || (secure->mode() != QSslSocket::UnencryptedMode && !secure->isEncrypted()))
            return false;
#endif
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    char c;
    const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    return false;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArrayView trimmedSpace(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A length of digits only, as no server sends it otherwise; -1 when it is not one.
qint64 digitsValue(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// One request and its answer on the transfer's connection, waited on in a local event loop.
class HttpTransfer::Exchange
{
public:
    struct Answer
    {
        int status = 0;
        QString reason;
        QByteArray body;
        QByteArray location;        // where a redirect leads
        HttpFailure failure = HttpFailure::None;
        QString detail;             // what the failure's message names besides the address
        bool answered = false;      // some byte of the server's answer came
    };

    // started: when the request began on the steady clock, read through the transfer's clock when
    // it has one: its deadline holds across its redirects.
    Exchange(const HttpTransfer& owner, const QElapsedTimer& steady, qint64 started)
        : m_owner(owner), m_steady(steady), m_started(started)
    {
        m_owner.m_exchange = this;
    }
    ~Exchange() { m_owner.m_exchange = nullptr; }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    Answer Run(const QUrl& url, const QByteArray& method, const QByteArray* body, const QString& contentType);
    void Cancel() { fail(HttpFailure::Cancelled); }

private:
    enum class Stage { Connecting, Tunnel, Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClosed, Done };

    static QByteArray request(const QUrl& url, const QByteArray& method, const QByteArray* body,
                              const QString& contentType, const QNetworkProxy* forward);
    void send();
    void take();
    void socketError(QAbstractSocket::SocketError error);
    // The connection is kept for the next request: anything it does meanwhile marks it as closing.
    void watchIdle();
    // The next line from m_at (without its LF, or its CR LF), once it came whole; a failure when
    // more than cap bytes came without it, or it holds a NUL or a lone CR.
    std::optional<QByteArrayView> line(qint64 cap, HttpFailure over);
    std::optional<QByteArrayView> headLine();
    bool statusLine(QByteArrayView text);
    bool header(QByteArrayView text);
    void headEnd();
    void tunnelLine(QByteArrayView text);
    bool chunkSize(QByteArrayView text);
    bool takeBody(qint64 wanted);
    void closed();
    void fail(HttpFailure failure, const QString& detail = {});
    void finish();
    qint64 now() const { return m_owner.m_clock ? m_owner.m_clock() : m_steady.elapsed(); }
    void moved() { m_lastMove = now(); }
    bool pastDeadline()
    {
        if (m_owner.m_deadlineMs > 0 && now() - m_started >= m_owner.m_deadlineMs) {
            fail(HttpFailure::Deadline);
            return true;
        }
        return false;
    }

    const HttpTransfer& m_owner;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_request;       // the request's header
    const QByteArray* m_body = nullptr;   // and its body, the caller's, while the exchange runs
    QByteArray m_in;            // what came and is not read yet, from m_at
    qsizetype m_at = 0;
    Stage m_stage = Stage::Connecting;
    bool m_fresh = false;       // the connection is new
    bool m_direct = false;      // a plain connection without a proxy of the socket's own
    bool m_viaProxy = false;    // the connection leads to a web proxy
    bool m_tunnel = false;      // an encrypted connection through a web proxy, opened here
    QString m_host;             // the server's name, as its certificate must carry it
    qint64 m_left = 0;          // of the body or the chunk
    qint64 m_headBytes = 0;     // status lines, headers and trailers so far
    bool m_keep = false;        // the server keeps the connection after this answer
    bool m_http11 = false;
    bool m_interim = false;     // the head being read is an interim answer's
    bool m_chunked = false;
    qint64 m_length = -1;
    bool m_lengthSeen = false;
    bool m_encodingSeen = false;
    QByteArray m_connection;
    int m_tunnelStatus = 0;
    Answer m_answer;
#if QT_CONFIG(ssl)
    QList<QSslError> m_sslErrors;
#endif
    const QElapsedTimer& m_steady;
    qint64 m_started = 0;
    qint64 m_lastMove = 0;
    QEventLoop m_loop;
};

QByteArray HttpTransfer::Exchange::request(const QUrl& url, const QByteArray& method, const QByteArray* body,
                                           const QString& contentType, const QNetworkProxy* forward)
{
    QByteArray target;
    if (forward) {
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray out;
    out.reserve(256);
    out += method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (body) {
        out += "Content-Type: " + contentType.toLatin1() + "\r\n";
        out += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    }
    if (forward && !forward->user().isEmpty())
        out += "Proxy-Authorization: Basic " + (forward->user() + u':' + forward->password()).toUtf8().toBase64() + "\r\n";
    out += "Connection: keep-alive\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    return out;
}

HttpTransfer::Exchange::Answer HttpTransfer::Exchange::Run(const QUrl& url, const QByteArray& method,
                                                           const QByteArray* body, const QString& contentType)
{
    m_lastMove = now();
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QNetworkProxy proxy = m_owner.m_proxy.value_or(QNetworkProxy(QNetworkProxy::DefaultProxy));
    if (proxy.type() == QNetworkProxy::DefaultProxy)
        proxy = QNetworkProxy::applicationProxy();
    // Plain http through a web proxy asks the proxy for the whole address; https goes through a
    // tunnel the proxy opens, asked for here, so that its refusal is told apart from the server's.
    m_viaProxy = proxy.type() == QNetworkProxy::HttpProxy;
    const bool forward = m_viaProxy && !tls;
    m_tunnel = m_viaProxy && tls;
    m_host = url.host();
    const QString host = m_viaProxy ? proxy.hostName() : url.host();
    const quint16 port = m_viaProxy ? proxy.port() : quint16(url.port(tls ? 443 : 80));
    // Put together, not formatted: every request of a run makes it, and a host's text is no pattern.
    const QString key = (tls ? QStringLiteral("https ") : QStringLiteral("http ")) + url.host() + u' '
        + QString::number(url.port(tls ? 443 : 80)) + u' ' + QString::number(int(proxy.type())) + u' ' + proxy.hostName() + u':'
        + QString::number(proxy.port()) + u' ' + proxy.user();
    m_owner.m_idleWatch.reset();
    if (m_owner.m_socket && (m_owner.m_socketKey != key || !usable(*m_owner.m_socket)))
        m_owner.m_socket.reset();
    const bool fresh = !m_owner.m_socket;
    if (fresh) {
#if QT_CONFIG(ssl)
        if (tls)
            m_owner.m_socket = std::make_unique<QSslSocket>();
        else
#endif
            m_owner.m_socket = std::make_unique<QTcpSocket>();
        // A web proxy is spoken to here; another kind (SOCKS) is the socket's own.
        m_owner.m_socket->setProxy(m_viaProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
        m_owner.m_socket->setReadBufferSize(ReadBufferBytes);
        m_owner.m_socketKey = key;
        ++m_owner.m_connections;
    }
    m_socket = m_owner.m_socket.get();
    m_fresh = fresh;
    m_direct = !tls && m_socket->proxy().type() == QNetworkProxy::NoProxy;
    m_request = request(url, method, body, contentType, forward ? &proxy : nullptr);
    m_body = body;

    QObject context;   // every connection below ends with this exchange
    QObject::connect(m_socket, &QIODevice::readyRead, &context, [this] { take(); });
    QObject::connect(m_socket, &QIODevice::bytesWritten, &context, [this] {
        if (!pastDeadline())
            moved();
    });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, &context,
                     [this](QAbstractSocket::SocketError error) { socketError(error); });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, &context, [this] { closed(); });

    // The time without data moving and the deadline are watched here; a piece that moves only
    // notes its time, and the watch looks when a time is up and waits for the rest.
    QTimer watch;
    watch.setSingleShot(true);
    // The time to the nearer of the two; none when neither is watched.
    const auto rearm = [&] {
        std::optional<qint64> next;
        if (m_owner.m_timeoutMs > 0)
            next = m_owner.m_timeoutMs - (now() - m_lastMove);
        if (m_owner.m_deadlineMs > 0) {
            const qint64 left = m_owner.m_deadlineMs - (now() - m_started);
            next = next ? qMin(*next, left) : left;
        }
        return next;
    };
    QObject::connect(&watch, &QTimer::timeout, &context, [&] {
        if (pastDeadline())
            return;
        const std::optional<qint64> next = rearm();
        if (next && *next <= 0)
            fail(HttpFailure::Stalled);
        else if (next)
            watch.start(int(qMin<qint64>(*next, INT_MAX)));
    });
    if (const std::optional<qint64> first = rearm())
        watch.start(int(qBound(qint64(0), *first, qint64(INT_MAX))));

    if (fresh) {
#if QT_CONFIG(ssl)
        if (tls) {
            auto* secure = static_cast<QSslSocket*>(m_socket);
            QObject::connect(secure, &QSslSocket::sslErrors, &context, [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
            QObject::connect(secure, &QSslSocket::encrypted, &context, [this] { send(); });
            if (m_tunnel) {
                QObject::connect(m_socket, &QAbstractSocket::connected, &context, [this, url] {
                    m_stage = Stage::Tunnel;
                    QByteArray authority = url.host(QUrl::FullyEncoded).toLatin1();
                    if (authority.contains(':'))
                        authority = '[' + authority + ']';
                    authority += ':' + QByteArray::number(url.port(443));
                    m_socket->write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
                });
                secure->connectToHost(host, port);
            } else {
                secure->connectToHostEncrypted(host, port);
            }
        } else
#endif
        {
            QObject::connect(m_socket, &QAbstractSocket::connected, &context, [this] { send(); });
            m_socket->connectToHost(host, port);
        }
    } else {
        send();
    }
    if (m_stage != Stage::Done)
        m_loop.exec();

    if (m_answer.failure != HttpFailure::None || !m_keep) {
        m_owner.m_socket->abort();
        m_owner.m_socket.reset();
    } else {
        watchIdle();
    }
    return m_answer;
}

void HttpTransfer::Exchange::watchIdle()
{
    // Whatever the connection does before the next request, nothing of it is asked for: a byte, an
    // alert, an error or the end all mean the server is closing it.
    QTcpSocket* socket = m_owner.m_socket.get();
    m_owner.m_idleWatch = std::make_unique<QObject>();
    QObject* watch = m_owner.m_idleWatch.get();
    const auto closing = [socket] { socket->setProperty(ClosingSeen, true); };
    QObject::connect(socket, &QIODevice::readyRead, watch, closing);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, watch, closing);
    QObject::connect(socket, &QAbstractSocket::disconnected, watch, closing);
#if QT_CONFIG(ssl)
    // The encrypted layer takes a close alert in without a word to its user: the connection under
    // it (its child) is what tells that bytes came.
    if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
        QObject::connect(secure, &QSslSocket::alertReceived, watch, closing);
        if (QTcpSocket* plain = secure->findChild<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
            QObject::connect(plain, &QIODevice::readyRead, watch, closing);
            QObject::connect(plain, &QAbstractSocket::disconnected, watch, closing);
        }
    }
#endif
}

void HttpTransfer::Exchange::socketError(QAbstractSocket::SocketError error)
{
    if (m_stage == Stage::Done)
        return;
    // Before a connection stands, the proxy is the one that did not answer.
    const bool toProxy = m_viaProxy && (m_stage == Stage::Connecting || m_stage == Stage::Tunnel) && m_socket->state() != QAbstractSocket::ConnectedState;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError: return closed();
    case QAbstractSocket::ConnectionRefusedError: return fail(toProxy ? HttpFailure::ProxyDown : HttpFailure::Refused);
    case QAbstractSocket::HostNotFoundError: return fail(toProxy ? HttpFailure::ProxyNotFound : HttpFailure::NotFound);
    case QAbstractSocket::SocketTimeoutError: return fail(HttpFailure::Stalled);
    case QAbstractSocket::ProxyConnectionRefusedError: return fail(HttpFailure::ProxyDown);
    case QAbstractSocket::ProxyNotFoundError: return fail(HttpFailure::ProxyNotFound);
    case QAbstractSocket::ProxyConnectionClosedError: return fail(HttpFailure::ProxyClosed);
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError: return fail(HttpFailure::ProxyRefused, m_socket->errorString());
#if QT_CONFIG(ssl)
    case QAbstractSocket::SslHandshakeFailedError: {
        QStringList reasons;
        for (const QSslError& e : std::as_const(m_sslErrors))
            if (!e.certificate().isNull() || e.error() == QSslError::HostNameMismatch)
                if (const QString reason = certificateReason(e, m_host); !reasons.contains(reason))
                    reasons << reason;
        if (!reasons.isEmpty())
            return fail(HttpFailure::Certificate, reasons.join(QStringLiteral(", ")));
        return fail(HttpFailure::Secure, m_socket->errorString());
    }
#endif
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return fail(HttpFailure::Secure, m_socket->errorString());
    default: return fail(HttpFailure::Other, m_socket->errorString());
    }
}

void HttpTransfer::Exchange::send()
{
    if (m_stage != Stage::Connecting)
        return;
    // A request leaves at once, not held back for the acknowledgement of the one before.
    if (m_fresh)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_stage = Stage::Status;
    moved();
    // The header and the body leave in one write, not held apart.
    const QByteArrayView parts[2] = {m_request, m_body ? QByteArrayView(*m_body) : QByteArrayView()};
    qsizetype sent = 0;
    // A plain connection with nothing waiting in the socket's own buffer takes the request straight
    // into the system's: no turn of the event loop to hand it over, no copy of the body. What the
    // system does not take at once, and any error, goes the socket's own way.
    if (m_direct && m_socket->bytesToWrite() == 0 && m_socket->socketDescriptor() >= 0) {
        iovec pieces[2] = {{const_cast<char*>(parts[0].data()), size_t(parts[0].size())},
                           {const_cast<char*>(parts[1].data()), size_t(parts[1].size())}};
        msghdr message = {};
        message.msg_iov = pieces;
        message.msg_iovlen = parts[1].isEmpty() ? 1 : 2;
        ssize_t n;
        do
            n = ::sendmsg(int(m_socket->socketDescriptor()), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n > 0)
            sent = n;
    }
    QByteArray rest;
    for (const QByteArrayView part : parts) {
        const qsizetype skip = std::min(sent, part.size());
        sent -= skip;
        rest += part.sliced(skip);
    }
    if (!rest.isEmpty() && m_socket->write(rest) != rest.size())
        socketError(m_socket->error());
    m_request = QByteArray();
    m_body = nullptr;
}

void HttpTransfer::Exchange::take()
{
    if (m_stage == Stage::Connecting || m_stage == Stage::Done || pastDeadline())
        return;
    moved();
    if (m_at == m_in.size()) {
        m_in = m_socket->readAll();
        m_at = 0;
    } else {
        m_in += m_socket->readAll();
    }
    if (!m_in.isEmpty() && m_stage != Stage::Tunnel)
        m_answer.answered = true;
    while (m_stage != Stage::Done && m_stage != Stage::Connecting && m_at < m_in.size()) {
        switch (m_stage) {
        case Stage::Tunnel:
            if (const auto text = headLine())
                tunnelLine(*text);
            else
                return;
            break;
        case Stage::Status:
            // An answer that does not begin as HTTP/1.x does is refused at once, not waited for.
            if (QByteArrayView("HTTP/1.").first(qMin<qsizetype>(7, m_in.size() - m_at)) != QByteArrayView(m_in.constData() + m_at, qMin<qsizetype>(7, m_in.size() - m_at)))
                return fail(HttpFailure::Unreadable);
            if (const auto text = headLine()) {
                if (!statusLine(*text))
                    return;
            } else {
                return;
            }
            break;
        case Stage::Headers:
        case Stage::Trailer:
            if (const auto text = headLine()) {
                if (text->isEmpty()) {
                    if (m_stage == Stage::Trailer)
                        finish();
                    else
                        headEnd();
                } else if (m_stage == Stage::Headers && !header(*text)) {
                    return;
                }
            } else {
                return;
            }
            break;
        case Stage::Body:
        case Stage::ChunkData:
        case Stage::UntilClosed:
            if (!takeBody(m_stage == Stage::UntilClosed ? m_in.size() - m_at : m_left))
                return;
            break;
        case Stage::ChunkSize:
        case Stage::ChunkEnd: {
            const auto text = line(MaxChunkLineBytes, HttpFailure::LineTooLong);
            if (!text)
                return;
            if (m_stage == Stage::ChunkEnd) {
                if (!text->isEmpty())
                    return fail(HttpFailure::Unreadable);
                m_stage = Stage::ChunkSize;
            } else if (!chunkSize(*text)) {
                return;
            }
            break;
        }
        default:
            return;
        }
    }
    // What was read goes; what waits for the rest of its line stays, within its cap.
    if (m_at >= m_in.size()) {
        m_in.clear();
        m_at = 0;
    } else if (m_at > 0) {
        m_in.remove(0, m_at);
        m_at = 0;
    }
}

std::optional<QByteArrayView> HttpTransfer::Exchange::line(qint64 cap, HttpFailure over)
{
    const qsizetype lf = m_in.indexOf('\n', m_at);
    const qint64 length = (lf < 0 ? m_in.size() : lf + 1) - m_at;
    if (length > cap) {
        fail(over, QString::number(over == HttpFailure::LineTooLong ? MaxChunkLineBytes : MaxHeadBytes));
        return std::nullopt;
    }
    if (lf < 0)
        return std::nullopt;
    QByteArrayView text(m_in.constData() + m_at, lf - m_at);
    m_at = lf + 1;
    // CR LF ends a line, and so does a bare LF, as servers write both; a CR anywhere else, or a
    // NUL, is no part of an answer that can be read the same way by everyone.
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.contains('\r') || text.contains('\0')) {
        fail(HttpFailure::Unreadable);
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArrayView> HttpTransfer::Exchange::headLine()
{
    const qsizetype at = m_at;
    const auto text = line(MaxHeadBytes - m_headBytes, HttpFailure::HeadTooLarge);
    if (text)
        m_headBytes += m_at - at;
    return text;
}

bool HttpTransfer::Exchange::statusLine(QByteArrayView text)
{
    // "HTTP/1.x ddd reason": an answer without it (HTTP/0.9, or no HTTP at all) is refused.
    const bool ok = text.size() >= 12 && (text.startsWith("HTTP/1.1 ") || text.startsWith("HTTP/1.0 "))
        && text[9] >= '1' && text[9] <= '5' && text[10] >= '0' && text[10] <= '9' && text[11] >= '0' && text[11] <= '9'
        && (text.size() == 12 || text[12] == ' ');
    if (!ok) {
        fail(HttpFailure::Unreadable);
        return false;
    }
    const int status = (text[9] - '0') * 100 + (text[10] - '0') * 10 + (text[11] - '0');
    // A change of protocol was never asked for.
    if (status == 101) {
        fail(HttpFailure::Unreadable);
        return false;
    }
    m_interim = status < 200;
    m_stage = Stage::Headers;
    if (m_interim)
        return true;
    m_http11 = text.startsWith("HTTP/1.1");
    m_answer.status = status;
    m_answer.reason = QString::fromLatin1(text.size() > 13 ? text.sliced(13) : QByteArrayView());
    return true;
}

bool HttpTransfer::Exchange::header(QByteArrayView text)
{
    // A folded line continues no header any more, and a name ends at its colon.
    const qsizetype colon = text.indexOf(':');
    if (text.front() == ' ' || text.front() == '\t' || colon == 0) {
        fail(HttpFailure::Unreadable);
        return false;
    }
    if (colon < 0 || m_interim)
        return true;
    const QByteArrayView name = text.first(colon);
    if (name.contains(' ') || name.contains('\t')) {
        fail(HttpFailure::Unreadable);
        return false;
    }
    const QByteArrayView value = trimmedSpace(text.sliced(colon + 1));
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        // One length, of digits only: two lengths, or one a reader might take another way, leave
        // the answer's end in doubt.
        m_length = digitsValue(value);
        if (m_lengthSeen || m_length < 0) {
            fail(HttpFailure::Unreadable);
            return false;
        }
        m_lengthSeen = true;
    } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
        // Only the chunks are read here: an answer coded otherwise can not be read.
        if (m_encodingSeen || value.compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(HttpFailure::Unreadable);
            return false;
        }
        m_encodingSeen = m_chunked = true;
    } else if (name.compare("content-encoding", Qt::CaseInsensitive) == 0) {
        // No compression is asked for, and a compressed body is no text of the server's.
        if (!value.isEmpty() && value.compare("identity", Qt::CaseInsensitive) != 0) {
            fail(HttpFailure::Unreadable);
            return false;
        }
    } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
        m_connection += value.toByteArray().toLower() + ',';
    } else if (name.compare("location", Qt::CaseInsensitive) == 0) {
        m_answer.location = value.toByteArray();
    }
    return true;
}

void HttpTransfer::Exchange::headEnd()
{
    // An interim answer (100 Continue and the like) is followed by the real one.
    if (m_interim) {
        m_stage = Stage::Status;
        return;
    }
    m_keep = m_http11 ? !m_connection.contains("close") : m_connection.contains("keep-alive");
    const int status = m_answer.status;
    if (status == 204 || status == 304) {
        finish();
    } else if (m_chunked) {
        // A length beside the chunks is not trusted with the next request either.
        if (m_lengthSeen)
            m_keep = false;
        m_stage = Stage::ChunkSize;
    } else if (m_lengthSeen) {
        if (m_length > m_owner.m_maxBytes)
            return fail(HttpFailure::TooLarge, QString::number(m_owner.m_maxBytes));
        m_left = m_length;
        m_answer.body.reserve(m_length);
        PreferLargePages(m_answer.body.data(), m_length);
        m_stage = Stage::Body;
        if (m_length == 0)
            finish();
    } else {
        // No length given: the body ends where the connection does.
        m_keep = false;
        m_stage = Stage::UntilClosed;
    }
}

void HttpTransfer::Exchange::tunnelLine(QByteArrayView text)
{
    if (m_tunnelStatus == 0) {
        const bool ok = text.size() >= 12 && text.startsWith("HTTP/1.") && text[8] == ' ';
        const qint64 status = ok ? digitsValue(text.sliced(9, 3)) : -1;
        if (status < 100 || (text.size() > 12 && text[12] != ' '))
            return fail(HttpFailure::ProxyRefused, QString::fromLatin1(text.first(qMin<qsizetype>(text.size(), 64))));
        m_tunnelStatus = int(status);
        return;
    }
    if (!text.isEmpty())
        return;
    if (m_tunnelStatus < 200 || m_tunnelStatus > 299)
        return fail(HttpFailure::ProxyRefused, QStringLiteral("HTTP %1").arg(m_tunnelStatus));
    // The way to the server is open: nothing of the proxy's may follow its answer.
    if (m_at < m_in.size())
        return fail(HttpFailure::ProxyRefused, QStringLiteral("HTTP %1").arg(m_tunnelStatus));
    m_headBytes = 0;
    m_stage = Stage::Connecting;
#if QT_CONFIG(ssl)
    auto* secure = static_cast<QSslSocket*>(m_socket);
    secure->setPeerVerifyName(m_host);
    secure->startClientEncryption();
#endif
}

bool HttpTransfer::Exchange::chunkSize(QByteArrayView text)
{
    // Hexadecimal digits, then perhaps blanks and an extension after ";", nothing else.
    qsizetype digits = 0;
    while (digits < text.size() && isHexDigit(text[digits]))
        ++digits;
    QByteArrayView rest = trimmedSpace(text.sliced(digits));
    if (digits == 0 || digits > 15 || (!rest.isEmpty() && rest.front() != ';')) {
        fail(HttpFailure::Unreadable);
        return false;
    }
    const qint64 size = text.first(digits).toLongLong(nullptr, 16);
    if (m_answer.body.size() + size > m_owner.m_maxBytes) {
        fail(HttpFailure::TooLarge, QString::number(m_owner.m_maxBytes));
        return false;
    }
    m_left = size;
    m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
    return true;
}

bool HttpTransfer::Exchange::takeBody(qint64 wanted)
{
    const qint64 n = qMin(wanted, qint64(m_in.size() - m_at));
    if (m_answer.body.size() + n > m_owner.m_maxBytes) {
        fail(HttpFailure::TooLarge, QString::number(m_owner.m_maxBytes));
        return false;
    }
    QByteArray& body = m_answer.body;
    // A first piece that is not the whole of a body of known length goes into the block reserved
    // for that length: shared, the piece's own small block would be grown again and again.
    if (m_at == 0 && n == m_in.size() && body.isEmpty() && (m_stage != Stage::Body || n == m_left)) {
        body = m_in;   // the whole answer in one piece: shared, not copied
    } else {
        // Grown by doubling up to the cap, never past it: a body near the cap takes no block twice its size.
        if (body.size() + n > body.capacity())
            body.reserve(qMin(qMax(body.size() + n, 2 * body.capacity()), m_owner.m_maxBytes));
        body.append(m_in.constData() + m_at, n);
    }
    m_at += n;
    if (m_stage == Stage::UntilClosed)
        return true;
    m_left -= n;
    if (m_left == 0) {
        if (m_stage == Stage::Body)
            finish();
        else
            m_stage = Stage::ChunkEnd;
    }
    return true;
}

void HttpTransfer::Exchange::closed()
{
    if (m_stage == Stage::Done)
        return;
    if (m_stage != Stage::Connecting && m_socket->bytesAvailable() > 0)
        take();
    if (m_stage == Stage::UntilClosed)
        finish();
    else if (m_stage == Stage::Tunnel)
        fail(HttpFailure::ProxyClosed);
    else if (m_stage != Stage::Done)
        fail(HttpFailure::Closed);
}

void HttpTransfer::Exchange::fail(HttpFailure failure, const QString& detail)
{
    if (m_stage == Stage::Done)
        return;
    m_answer.failure = failure;
    m_answer.detail = detail;
    m_stage = Stage::Done;
    m_loop.quit();
}

void HttpTransfer::Exchange::finish()
{
    // Bytes beyond the answer were never asked for: the connection is not trusted with another request.
    if (m_at < m_in.size())
        m_keep = false;
    m_stage = Stage::Done;
    m_loop.quit();
}

HttpTransfer::HttpTransfer() = default;
HttpTransfer::~HttpTransfer() = default;
HttpTransfer::HttpTransfer(HttpTransfer&&) noexcept = default;
HttpTransfer& HttpTransfer::operator=(HttpTransfer&&) noexcept = default;

bool HttpTransfer::IsAllowedUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Port 0 is no port a server listens on: the system would pick one.
    return url.isValid() && !url.host().isEmpty() && url.port() != 0
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void HttpTransfer::setProxy(const QNetworkProxy& proxy)
{
    m_proxy = proxy;
}

HttpResult HttpTransfer::Get(const QUrl& url) const
{
    return run(url, nullptr, QString());
}

HttpResult HttpTransfer::Post(const QUrl& url, const QByteArray& body, const QString& contentType) const
{
    return run(url, &body, contentType);
}

namespace {

// What the user reads about a failed transfer, naming the address (and the proxy where it failed).
QString describeFailure(HttpFailure failure, const QString& address, const QString& proxy, const QString& detail)
{
    switch (failure) {
    case HttpFailure::Refused: return QStringLiteral("Ο διακομιστής %1 αρνήθηκε τη σύνδεση.").arg(address);
    case HttpFailure::NotFound: return QStringLiteral("Ο διακομιστής %1 δεν βρέθηκε.").arg(address);
    case HttpFailure::Closed: return QStringLiteral("Ο διακομιστής %1 έκλεισε τη σύνδεση πριν απαντήσει.").arg(address);
    case HttpFailure::Stalled:
        return QStringLiteral("Ο διακομιστής %1 σταμάτησε να στέλνει δεδομένα: τίποτα δεν ήρθε για %2 δευτερόλεπτα.").arg(address, detail);
    case HttpFailure::Deadline:
        return QStringLiteral("Ο διακομιστής %1 δεν ολοκλήρωσε την απάντησή του μέσα στον χρόνο που δίνεται σε κάθε αίτηση (%2 δευτερόλεπτα).")
            .arg(address, detail);
    case HttpFailure::TooLarge:
        return QStringLiteral("Η απάντηση του διακομιστή %1 είναι μεγαλύτερη από %2 bytes και δεν διαβάστηκε.").arg(address, detail);
    case HttpFailure::HeadTooLarge:
        return QStringLiteral("Οι επικεφαλίδες της απάντησης του διακομιστή %1 ξεπερνούν τα %2 bytes· η απάντηση δεν διαβάστηκε.").arg(address, detail);
    case HttpFailure::LineTooLong:
        return QStringLiteral("Ο διακομιστής %1 έστειλε γραμμή μεγέθους τμήματος μεγαλύτερη από %2 bytes· η απάντηση δεν διαβάστηκε.").arg(address, detail);
    case HttpFailure::Unreadable:
        return QStringLiteral("Ο διακομιστής %1 έστειλε απάντηση που δεν διαβάζεται με βεβαιότητα (δεν ακολουθεί το πρωτόκολλο HTTP/1.1).").arg(address);
    case HttpFailure::Certificate:
        return QStringLiteral("Το πιστοποιητικό ασφαλείας του διακομιστή %1 δεν έγινε δεκτό: %2.").arg(address, detail);
    case HttpFailure::Secure:
        return QStringLiteral("Η ασφαλής σύνδεση με τον διακομιστή %1 απέτυχε (%2).").arg(address, detail);
    case HttpFailure::ProxyDown:
        return QStringLiteral("Ο διακομιστής μεσολάβησης (proxy) %1 δεν δέχεται συνδέσεις· η αίτηση προς τον %2 δεν στάλθηκε.").arg(proxy, address);
    case HttpFailure::ProxyNotFound:
        return QStringLiteral("Ο διακομιστής μεσολάβησης (proxy) %1 δεν βρέθηκε· η αίτηση προς τον %2 δεν στάλθηκε.").arg(proxy, address);
    case HttpFailure::ProxyRefused:
        return QStringLiteral("Ο διακομιστής μεσολάβησης (proxy) %1 δεν άνοιξε τη σύνδεση προς τον %2 (%3).").arg(proxy, address, detail);
    case HttpFailure::ProxyClosed:
        return QStringLiteral("Ο διακομιστής μεσολάβησης (proxy) %1 έκλεισε τη σύνδεση πριν ανοίξει τον δρόμο προς τον %2.").arg(proxy, address);
    case HttpFailure::Redirects: return QStringLiteral("Ο διακομιστής %1 παρέπεμψε πάρα πολλές φορές.").arg(address);
    case HttpFailure::InsecureRedirect:
        return QStringLiteral("Ο διακομιστής %1 παρέπεμψε σε διεύθυνση λιγότερο ασφαλή από την αρχική.").arg(address);
    case HttpFailure::InvalidRedirect:
        return QStringLiteral("Ο διακομιστής %1 παρέπεμψε σε διεύθυνση που δεν είναι έγκυρη διεύθυνση http ή https: «%2».").arg(address, detail);
    case HttpFailure::Cancelled: return QStringLiteral("Η μεταφορά από τον διακομιστή %1 διακόπηκε.").arg(address);
    case HttpFailure::Other: return QStringLiteral("Η μεταφορά από τον διακομιστή %1 απέτυχε (%2).").arg(address, detail);
    case HttpFailure::None:
    case HttpFailure::Address:
    case HttpFailure::Status: break;
    }
    return {};
}

QString addressOf(const QUrl& url)
{
    return EscapedControls(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

// An address a server sent, as the user reads it: a Greek name in Greek letters, whether the
// server sent its UTF-8 bytes or its percent escapes, and no control byte of it acted on.
QString sentAddress(const QByteArray& location)
{
    const QUrl url = QUrl::fromEncoded(location);
    QString text;
    if (url.isValid() && !url.isEmpty()) {
        text = url.toDisplayString();
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(location);
        if (utf8.hasError())
            text = QString::fromLatin1(location);
    }
    return EscapedControls(text.left(200));
}

} // namespace

HttpResult HttpTransfer::run(const QUrl& url, const QByteArray* postBody, const QString& contentType) const
{
    HttpResult result;
    if (!IsAllowedUrl(url)) {
        result.failure = HttpFailure::Address;
        const QString shown = EscapedControls(url.toDisplayString());
        result.error = url.port() == 0 ? QStringLiteral("Η διεύθυνση %1 δεν είναι έγκυρη: η θύρα 0 δεν είναι θύρα διακομιστή.").arg(shown)
                                       : QStringLiteral("Μόνο διευθύνσεις http και https γίνονται δεκτές: ") + shown;
        return result;
    }
    QUrl target = url;
    QByteArray method = postBody ? "POST" : "GET";
    const QByteArray* body = postBody;
    Exchange::Answer answer;
    // One deadline for the request, however many redirects and asks again it takes.
    QElapsedTimer steady;
    steady.start();
    const qint64 started = m_clock ? m_clock() : 0;
    for (int redirects = 0;; ++redirects) {
        const bool kept = m_socket != nullptr;
        answer = Exchange(*this, steady, started).Run(target, method, body, contentType);
        // A kept connection the server closed just as the request left: a GET is asked again on a
        // new one; a POST never is, since the server may have acted on it.
        if (kept && !body && !answer.answered && answer.failure == HttpFailure::Closed)
            answer = Exchange(*this, steady, started).Run(target, method, body, contentType);
        const int s = answer.status;
        const bool redirect = answer.failure == HttpFailure::None && (s == 301 || s == 302 || s == 303 || s == 307 || s == 308)
            && !answer.location.isEmpty();
        // A redirect of a POST that keeps the method would send the body again: it is not followed.
        if (!redirect || (body && (s == 307 || s == 308)))
            break;
        const QUrl next = target.resolved(QUrl::fromEncoded(answer.location));
        // Followed only to an http or https address as safe as the first (never https to http).
        if (!IsAllowedUrl(next)) {
            const QString location = sentAddress(answer.location);
            answer = Exchange::Answer();
            answer.failure = HttpFailure::InvalidRedirect;
            answer.detail = location;
            break;
        }
        if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            answer = Exchange::Answer();
            answer.failure = HttpFailure::InsecureRedirect;
            break;
        }
        if (redirects == MaxRedirects) {
            answer = Exchange::Answer();
            answer.failure = HttpFailure::Redirects;
            break;
        }
        target = next;
        method = "GET";
        body = nullptr;
    }

    result.status = answer.status;
    result.reason = answer.reason;
    result.failure = answer.failure;
    result.networkError = networkErrorOf(answer.failure);
    result.cancelled = answer.failure == HttpFailure::Cancelled;
    if (result.failure == HttpFailure::None)
        result.answer = answer.body;
    if (result.failure != HttpFailure::None) {
        // The stall and the deadline are named in seconds, as the user reads time.
        QString detail = answer.detail;
        if (result.failure == HttpFailure::Deadline || result.failure == HttpFailure::Stalled)
            detail = QLocale().toString((result.failure == HttpFailure::Deadline ? m_deadlineMs : m_timeoutMs) / 1000.0, 'g', 3);
        const QNetworkProxy proxy = m_proxy.value_or(QNetworkProxy::applicationProxy());
        result.error = describeFailure(result.failure, addressOf(target),
                                       proxy.hostName() + u':' + QString::number(proxy.port()), detail);
    } else if (result.status < 200 || result.status > 299) {
        result.failure = HttpFailure::Status;
        result.error = QStringLiteral("Ο διακομιστής %1 απάντησε με την κατάσταση HTTP %2.").arg(addressOf(target)).arg(result.status);
    } else {
        result.body = result.answer;
        result.ok = true;
    }
    return result;
}

void HttpTransfer::Abort()
{
    if (m_exchange)
        m_exchange->Cancel();
}
