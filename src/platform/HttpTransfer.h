#pragma once
// The HTTP transfer the program waits on: one request at a time, answered synchronously while the
// message loop runs (as the old transfer control did). Only http and https addresses are fetched,
// only a 2xx answer counts, and a body larger than the cap is refused.

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>
#include <optional>

struct HttpResult
{
    bool ok = false;        // a 2xx answer arrived whole
    int status = 0;         // the HTTP status, 0 when none came
    QByteArray body;        // the body of a 2xx answer
    QString error;          // why it failed, for a log or a message
};

class HttpTransfer
{
public:
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;

    HttpResult Get(const QUrl& url) const;
    // A form or text posted as the body, with its content type.
    HttpResult Post(const QUrl& url, const QByteArray& body, const QString& contentType) const;

    // The time without any data moving after which the transfer is given up.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setProxy(const QNetworkProxy& proxy) { m_proxy = proxy; }

    // http and https only: the network layer would also read file: and qrc: addresses.
    static bool IsAllowedUrl(const QUrl& url);

private:
    HttpResult run(const QUrl& url, const QByteArray* postBody, const QString& contentType) const;

    int m_timeoutMs = DefaultTimeoutMs;
    qint64 m_maxBytes = DefaultMaxBytes;
    std::optional<QNetworkProxy> m_proxy;
};
