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

#include <QByteArray>
#include <QNetworkProxy>
#include <memory>
#include <QString>
#include <QUrl>
#include <optional>

class QTcpSocket;

struct HttpResult
{
    bool ok = false;        // a 2xx answer arrived whole
    int status = 0;         // the HTTP status, 0 when none came
    QByteArray body;        // the body of a 2xx answer
    QString error;          // why it failed, for a log or a message
    // What a caller that judges every answer itself reads: the body of any answer that arrived
    // (an error page too), the status's reason phrase, and the network layer's failure
    // (QNetworkReply::NetworkError, 0 when the answer arrived; the answer's status is then in status).
    QByteArray answer;
    QString reason;
    int networkError = 0;
    bool cancelled = false; // Abort() ended it
};

class HttpTransfer
{
public:
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;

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
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setProxy(const QNetworkProxy& proxy);

    // True while a request waits for its answer; Abort ends that wait at once.
    bool IsBusy() const { return m_exchange != nullptr; }
    void Abort();

    // http and https only: the network layer would also read file: and qrc: addresses.
    static bool IsAllowedUrl(const QUrl& url);

private:
    class Exchange;
    HttpResult run(const QUrl& url, const QByteArray* postBody, const QString& contentType) const;

    int m_timeoutMs = DefaultTimeoutMs;
    qint64 m_maxBytes = DefaultMaxBytes;
    std::optional<QNetworkProxy> m_proxy;
    // The connection kept between requests and where it leads (scheme, host and port, or the proxy's).
    mutable std::unique_ptr<QTcpSocket> m_socket;
    mutable QString m_socketKey;
    mutable Exchange* m_exchange = nullptr;   // the request waited on
};
