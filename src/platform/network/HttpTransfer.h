#pragma once
// The HTTP transfer the program waits on: one request at a time, answered synchronously while the
// message loop runs (as the old transfer control did). Only http and https addresses are fetched,
// only a 2xx answer counts, and a body larger than the cap is refused. One transfer keeps one
// connection, so the requests of a run share it; a POST goes out at most once.
//
// HTTP/1.1 is spoken here on a socket of its own, not through the network manager: that one writes
// a request's header and its body apart, and the body then waits for the server's delayed
// acknowledgement of the header, about 40 ms a post. Here each request leaves in one write on a
// socket without the small-packet delay.
//
// Whatever the server sends is bounded: the status line, headers, interim answers and trailers
// together, each chunk's size line and the body have their caps, and one request with its answer
// has a deadline besides the time allowed without data moving. A kept connection carries a request
// only while it is known open: anything that came unasked on it (a plain server's parting words, an
// encrypted one's close alert) closes it first.

#include <QByteArray>
#include <QNetworkProxy>
#include <functional>
#include <memory>
#include <QString>
#include <QUrl>
#include <optional>

class QTcpSocket;

// Why a transfer failed, each with a message of its own.
enum class HttpFailure {
    None,
    Address,           // not an http or https address
    Refused,           // nothing listens at the address
    NotFound,          // the host name is not known
    Closed,            // the connection closed before the answer was whole
    Stalled,           // no data moved for the time allowed
    Deadline,          // the whole exchange took longer than allowed
    TooLarge,          // the body is over its cap
    HeadTooLarge,      // status line, headers, interim answers and trailers over their cap
    LineTooLong,       // a chunk's size line over its cap
    Unreadable,        // not HTTP/1.x, or framed against the protocol
    Certificate,       // the server's certificate was refused
    Secure,            // the encrypted connection failed otherwise
    ProxyDown,         // the proxy takes no connection
    ProxyNotFound,     // the proxy's host name is not known
    ProxyRefused,      // the proxy would not open the way to the server
    ProxyClosed,       // the proxy closed the connection before the way was open
    Redirects,         // too many redirects
    InsecureRedirect,  // a redirect to a less safe address
    InvalidRedirect,   // a redirect to an address that is no http or https address (a port past 65535, no host)
    Status,            // an answer that is not 2xx
    Cancelled,         // Abort() ended it
    Other,
};

struct HttpResult
{
    bool ok = false;        // a 2xx answer arrived whole
    int status = 0;         // the HTTP status, 0 when none came
    QByteArray body;        // the body of a 2xx answer
    QString error;          // why it failed, in Greek, naming the address
    // What a caller that judges every answer itself reads: the body of any answer that arrived
    // (an error page too), the status's reason phrase, and the network layer's failure
    // (QNetworkReply::NetworkError, 0 when the answer arrived; the answer's status is then in status).
    QByteArray answer;
    QString reason;
    int networkError = 0;
    HttpFailure failure = HttpFailure::None;
    bool cancelled = false; // Abort() ended it
    // No server answers at the address: nothing listens there or the name is not known.
    bool Unreachable() const { return failure == HttpFailure::Refused || failure == HttpFailure::NotFound; }
};

class HttpTransfer
{
public:
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr int DefaultDeadlineMs = 300000;
    static constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;
    // Status line, headers, interim answers and trailers of one request, together.
    static constexpr qint64 MaxHeadBytes = 256 * 1024;
    static constexpr qint64 MaxChunkLineBytes = 4096;

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(HttpTransfer&&) noexcept;
    HttpTransfer& operator=(HttpTransfer&&) noexcept;

    HttpResult Get(const QUrl& url) const;
    // A form or text posted as the body, with its content type. The body is sent once: when the
    // connection drops before the answer, the request fails (RemoteHostClosedError) and is never
    // sent again behind the caller's back, since the server may have acted on it already.
    HttpResult Post(const QUrl& url, const QByteArray& body, const QString& contentType) const;

    // The time without any data moving after which the transfer is given up.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // The time one request and its whole answer may take, however the data moves, redirects
    // followed included.
    void setDeadline(int ms) { m_deadlineMs = ms; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setProxy(const QNetworkProxy& proxy);
    // The clock the deadline is read from, in milliseconds (a steady one unless set).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // True while a request waits for its answer; Abort ends that wait at once.
    bool IsBusy() const { return m_exchange != nullptr; }
    void Abort();
    // How many connections this transfer opened (each encrypted one a handshake).
    int Connections() const { return m_connections; }

    // http and https only: the network layer would also read file: and qrc: addresses.
    static bool IsAllowedUrl(const QUrl& url);

private:
    class Exchange;
    HttpResult run(const QUrl& url, const QByteArray* postBody, const QString& contentType) const;

    int m_timeoutMs = DefaultTimeoutMs;
    int m_deadlineMs = DefaultDeadlineMs;
    qint64 m_maxBytes = DefaultMaxBytes;
    std::optional<QNetworkProxy> m_proxy;
    std::function<qint64()> m_clock;
    // The connection kept between requests and where it leads (scheme, host and port, or the proxy's).
    mutable std::unique_ptr<QTcpSocket> m_socket;
    mutable QString m_socketKey;
    // Watches the kept connection between requests, so that its close seen by any turn of the
    // event loop (a dialog's, too) is remembered; gone before the connection it watches.
    mutable std::unique_ptr<QObject> m_idleWatch;
    mutable Exchange* m_exchange = nullptr;   // the request waited on
    mutable int m_connections = 0;
};
