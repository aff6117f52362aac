#include "platform/HttpTransfer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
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

// What the user reads about a failed transfer; the network layer's own texts are English.
QString describeNetworkError(int error, const QString& fallback)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Ο διακομιστής αρνήθηκε τη σύνδεση.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Ο διακομιστής έκλεισε τη σύνδεση πριν απαντήσει.");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("Ο διακομιστής δεν βρέθηκε.");
    case QNetworkReply::TimeoutError: return QStringLiteral("Ο διακομιστής δεν απάντησε εγκαίρως.");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("Η μεταφορά διακόπηκε.");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("Η ασφαλής σύνδεση με τον διακομιστή απέτυχε.");
    case QNetworkReply::ProtocolFailure: return QStringLiteral("Ο διακομιστής έστειλε απάντηση που δεν διαβάζεται.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Ο διακομιστής παρέπεμψε σε διεύθυνση λιγότερο ασφαλή από την αρχική.");
    case QNetworkReply::TooManyRedirectsError: return QStringLiteral("Ο διακομιστής παρέπεμψε πάρα πολλές φορές.");
    default: return fallback;
    }
}

// The socket's failures in the codes the callers of a transfer read.
int replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// Whether a kept connection can carry the next request: a server closes an idle one after a while,
// and a request written into a closed connection is lost. A look at the socket that takes nothing.
bool usable(QTcpSocket& socket, bool encrypted)
{
    if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0)
        return false;
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    char c;
    const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // Bytes nobody asked for: a plain server's parting answer. An encrypted one sends its session
    // tickets after the handshake, which the socket reads itself.
    return encrypted;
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
        int error = 0;              // QNetworkReply::NetworkError, 0 when the answer came whole
        QString errorText;          // the socket's own words for an error without a Greek text
        bool answered = false;      // some byte of the answer came
        bool tooLarge = false;
        bool cancelled = false;     // Abort() ended it
    };

    Exchange(const HttpTransfer& owner) : m_owner(owner) { m_owner.m_exchange = this; }
    ~Exchange() { m_owner.m_exchange = nullptr; }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    Answer Run(const QUrl& url, const QByteArray& method, const QByteArray* body, const QString& contentType);
    void Cancel()
    {
        m_answer.cancelled = true;
        fail(QNetworkReply::OperationCanceledError);
    }

private:
    enum class Stage { Connecting, Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClosed, Done };

    static QByteArray request(const QUrl& url, const QByteArray& method, const QByteArray* body,
                              const QString& contentType, const QNetworkProxy* forward);
    void send();
    void take();
    qsizetype find(const char* mark, qsizetype cap);
    bool parseHead(qsizetype end);
    bool takeBody(qint64 wanted);
    void closed();
    void fail(int error);
    void finish();

    const HttpTransfer& m_owner;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_request;       // the request's header
    const QByteArray* m_body = nullptr;   // and its body, the caller's, while the exchange runs
    QByteArray m_in;            // what came and is not read yet, from m_at
    qsizetype m_at = 0;
    Stage m_stage = Stage::Connecting;
    bool m_fresh = false;       // the connection is new
    bool m_direct = false;      // a plain connection without a proxy of the socket's own
    qint64 m_left = 0;          // of the body or the chunk
    bool m_keep = false;        // the server keeps the connection after this answer
    Answer m_answer;
    QElapsedTimer m_idle;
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
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QNetworkProxy proxy = m_owner.m_proxy.value_or(QNetworkProxy(QNetworkProxy::DefaultProxy));
    if (proxy.type() == QNetworkProxy::DefaultProxy)
        proxy = QNetworkProxy::applicationProxy();
    // Plain http through a web proxy asks the proxy for the whole address; https tunnels through it.
    const bool forward = proxy.type() == QNetworkProxy::HttpProxy && !tls;
    const QString host = forward ? proxy.hostName() : url.host();
    const quint16 port = forward ? proxy.port() : quint16(url.port(tls ? 443 : 80));
    const QString key = QStringLiteral("%1 %2 %3 %4 %5:%6 %7")
                            .arg(tls ? u"https" : u"http", host)
                            .arg(port)
                            .arg(int(proxy.type()))
                            .arg(proxy.hostName())
                            .arg(proxy.port())
                            .arg(proxy.user());
    if (m_owner.m_socket && (m_owner.m_socketKey != key || !usable(*m_owner.m_socket, tls)))
        m_owner.m_socket.reset();
    const bool fresh = !m_owner.m_socket;
    if (fresh) {
#if QT_CONFIG(ssl)
        if (tls)
            m_owner.m_socket = std::make_unique<QSslSocket>();
        else
#endif
            m_owner.m_socket = std::make_unique<QTcpSocket>();
        m_owner.m_socket->setProxy(forward ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
        m_owner.m_socketKey = key;
    }
    m_socket = m_owner.m_socket.get();
    m_fresh = fresh;
    m_direct = !tls && m_socket->proxy().type() == QNetworkProxy::NoProxy;
    m_request = request(url, method, body, contentType, forward ? &proxy : nullptr);
    m_body = body;

    QObject context;   // every connection below ends with this exchange
    QObject::connect(m_socket, &QIODevice::readyRead, &context, [this] { take(); });
    QObject::connect(m_socket, &QIODevice::bytesWritten, &context, [this] { m_idle.restart(); });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, &context, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            fail(replyError(error));
    });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, &context, [this] { closed(); });

    // The time without data moving is watched here; a piece that moves only notes its time, and the
    // watch looks when its time is up and waits for the rest.
    m_idle.start();
    QTimer watch;
    watch.setSingleShot(true);
    const int timeoutMs = m_owner.m_timeoutMs;
    QObject::connect(&watch, &QTimer::timeout, &context, [&] {
        const qint64 left = timeoutMs - m_idle.elapsed();
        if (left > 0)
            watch.start(int(left));
        else
            fail(QNetworkReply::OperationCanceledError);
    });
    if (timeoutMs > 0)
        watch.start(timeoutMs);

    if (fresh) {
#if QT_CONFIG(ssl)
        if (tls) {
            auto* secure = static_cast<QSslSocket*>(m_socket);
            QObject::connect(secure, &QSslSocket::encrypted, &context, [this] { send(); });
            secure->connectToHostEncrypted(host, port);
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

    if (m_answer.error != 0 || !m_keep) {
        m_owner.m_socket->abort();
        m_owner.m_socket.reset();
    }
    return m_answer;
}

void HttpTransfer::Exchange::send()
{
    if (m_stage != Stage::Connecting)
        return;
    // A request leaves at once, not held back for the acknowledgement of the one before.
    if (m_fresh)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_stage = Stage::Head;
    m_idle.restart();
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
        fail(replyError(m_socket->error()));
    m_request = QByteArray();
    m_body = nullptr;
}

void HttpTransfer::Exchange::take()
{
    if (m_stage == Stage::Connecting || m_stage == Stage::Done)
        return;
    m_idle.restart();
    if (m_at == m_in.size()) {
        m_in = m_socket->readAll();
        m_at = 0;
    } else {
        m_in += m_socket->readAll();
    }
    if (!m_in.isEmpty())
        m_answer.answered = true;
    while (m_stage != Stage::Done && m_at < m_in.size()) {
        switch (m_stage) {
        case Stage::Head: {
            const qsizetype end = find("\r\n\r\n", 256 * 1024);
            if (end < 0 || !parseHead(end))
                return;
            break;
        }
        case Stage::Body:
        case Stage::ChunkData:
        case Stage::UntilClosed:
            if (!takeBody(m_stage == Stage::UntilClosed ? m_in.size() - m_at : m_left))
                return;
            break;
        case Stage::ChunkSize:
        case Stage::ChunkEnd:
        case Stage::Trailer: {
            const qsizetype end = find("\r\n", 64 * 1024);
            if (end < 0)
                return;
            const QByteArray line = m_in.mid(m_at, end - m_at);
            m_at = end + 2;
            if (m_stage == Stage::ChunkEnd) {
                if (!line.isEmpty())
                    return fail(QNetworkReply::ProtocolFailure);
                m_stage = Stage::ChunkSize;
            } else if (m_stage == Stage::Trailer) {
                if (line.isEmpty())
                    finish();
            } else {
                bool ok = false;
                const qint64 size = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0)
                    return fail(QNetworkReply::ProtocolFailure);
                if (m_answer.body.size() + size > m_owner.m_maxBytes) {
                    m_answer.tooLarge = true;
                    return fail(QNetworkReply::OperationCanceledError);
                }
                m_left = size;
                m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
            }
            break;
        }
        default:
            return;
        }
    }
}

// Where the mark starts in what came, from m_at on; -1 while it has not come, and a failure when
// more than cap bytes came without it.
qsizetype HttpTransfer::Exchange::find(const char* mark, qsizetype cap)
{
    const qsizetype end = m_in.indexOf(mark, m_at);
    if (end < 0 && m_in.size() - m_at > cap)
        fail(QNetworkReply::ProtocolFailure);
    return end;
}

bool HttpTransfer::Exchange::parseHead(qsizetype end)
{
    const QList<QByteArray> lines = m_in.mid(m_at, end - m_at).split('\n');
    m_at = end + 4;
    const QByteArray statusLine = lines.first().trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    const int status = parts.value(1).toInt(&ok);
    if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QNetworkReply::ProtocolFailure);
        return false;
    }
    // An interim answer (100 Continue and the like) is followed by the real one.
    if (status < 200)
        return true;
    qint64 length = -1;
    bool chunked = false;
    QByteArray connection;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                fail(QNetworkReply::ProtocolFailure);
                return false;
            }
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        } else if (name == "connection") {
            connection = value.toLower();
        } else if (name == "location") {
            m_answer.location = value;
        }
    }
    m_answer.status = status;
    m_answer.reason = QString::fromLatin1(statusLine.mid(statusLine.indexOf(' ', 9) < 0 ? statusLine.size() : statusLine.indexOf(' ', 9) + 1));
    m_keep = statusLine.startsWith("HTTP/1.1") ? !connection.contains("close") : connection.contains("keep-alive");
    if (status == 204 || status == 304) {
        finish();
    } else if (chunked) {
        m_stage = Stage::ChunkSize;
    } else if (length >= 0) {
        if (length > m_owner.m_maxBytes) {
            m_answer.tooLarge = true;
            fail(QNetworkReply::OperationCanceledError);
            return false;
        }
        m_left = length;
        m_stage = Stage::Body;
        if (length == 0)
            finish();
    } else {
        // No length given: the body ends where the connection does.
        m_keep = false;
        m_stage = Stage::UntilClosed;
    }
    return true;
}

bool HttpTransfer::Exchange::takeBody(qint64 wanted)
{
    const qint64 n = qMin(wanted, qint64(m_in.size() - m_at));
    if (m_answer.body.size() + n > m_owner.m_maxBytes) {
        m_answer.tooLarge = true;
        fail(QNetworkReply::OperationCanceledError);
        return false;
    }
    if (m_at == 0 && n == m_in.size() && m_answer.body.isEmpty())
        m_answer.body = m_in;   // the whole answer in one piece: shared, not copied
    else
        m_answer.body.append(m_in.constData() + m_at, n);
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
    else if (m_stage != Stage::Done)
        fail(QNetworkReply::RemoteHostClosedError);
}

void HttpTransfer::Exchange::fail(int error)
{
    if (m_stage == Stage::Done)
        return;
    m_answer.error = error;
    if (m_socket)
        m_answer.errorText = m_socket->errorString();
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
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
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

HttpResult HttpTransfer::run(const QUrl& url, const QByteArray* postBody, const QString& contentType) const
{
    HttpResult result;
    if (!IsAllowedUrl(url)) {
        result.error = QStringLiteral("Μόνο διευθύνσεις http και https γίνονται δεκτές: ") + url.toDisplayString();
        return result;
    }
    QUrl target = url;
    QByteArray method = postBody ? "POST" : "GET";
    const QByteArray* body = postBody;
    Exchange::Answer answer;
    for (int redirects = 0;; ++redirects) {
        const bool kept = m_socket != nullptr;
        answer = Exchange(*this).Run(target, method, body, contentType);
        // A kept connection the server closed just as the request left: a GET is asked again on a
        // new one; a POST never is, since the server may have acted on it.
        if (kept && !body && !answer.answered && answer.error == QNetworkReply::RemoteHostClosedError)
            answer = Exchange(*this).Run(target, method, body, contentType);
        const int s = answer.status;
        const bool redirect = answer.error == 0 && (s == 301 || s == 302 || s == 303 || s == 307 || s == 308)
            && !answer.location.isEmpty();
        // A redirect of a POST that keeps the method would send the body again: it is not followed.
        if (!redirect || (body && (s == 307 || s == 308)))
            break;
        const QUrl next = target.resolved(QUrl::fromEncoded(answer.location));
        // Followed only to an address as safe as the first (never https to http).
        if (!IsAllowedUrl(next)
            || (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                && next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)) {
            answer = Exchange::Answer();
            answer.error = QNetworkReply::InsecureRedirectError;
            break;
        }
        if (redirects == 50) {
            answer = Exchange::Answer();
            answer.error = QNetworkReply::TooManyRedirectsError;
            break;
        }
        target = next;
        method = "GET";
        body = nullptr;
    }

    result.status = answer.status;
    result.reason = answer.reason;
    result.networkError = answer.error;
    result.cancelled = answer.cancelled;
    if (result.status > 0 && result.networkError == 0)
        result.answer = answer.body;
    if (answer.tooLarge) {
        result.error = QStringLiteral("Η απάντηση είναι μεγαλύτερη από %1 bytes.").arg(m_maxBytes);
    } else if (result.networkError != 0) {
        result.error = describeNetworkError(result.networkError, answer.errorText);
    } else if (result.status < 200 || result.status > 299) {
        result.error = QStringLiteral("Ο διακομιστής απάντησε με την κατάσταση HTTP %1.").arg(result.status);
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
