#include "platform/HttpTransfer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cstring>

namespace {

// A POST body that can be read once and never rewound. The network layer resends a request whose
// connection dropped before the answer, rewinding its body to do so; this body refuses the rewind,
// so the request fails instead and the server never sees it twice.
class OnceBody : public QIODevice
{
public:
    // Unbuffered: the bytes are in memory already, so each read copies them once, straight from
    // the shared array, with no read buffer of the device's own in between.
    explicit OnceBody(const QByteArray& data) : m_data(data) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_pos; }
    bool atEnd() const override { return m_pos >= m_data.size(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_data.size()) - m_pos);
        if (n <= 0)
            return -1;
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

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
    default: return fallback;
    }
}

} // namespace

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
    if (m_manager)
        m_manager->setProxy(proxy);
}

QNetworkAccessManager& HttpTransfer::manager() const
{
    // One manager for every request of this transfer: its connection stays open between them,
    // where a manager per request paid for a new thread and connection each time.
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        if (m_proxy)
            m_manager->setProxy(*m_proxy);
    }
    return *m_manager;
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
    QNetworkRequest request(url);
    // A redirect is followed only to an address as safe as the first (never https to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<OnceBody> body;
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        // Unbuffered with its length given, so the layer reads the body itself and cannot rewind it.
        request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(postBody->size()));
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        body = std::make_unique<OnceBody>(*postBody);
    }

    QNetworkReply* reply = postBody ? manager().post(request, body.get()) : manager().get(request);
    m_reply = reply;
    m_aborted = false;
    bool tooLarge = false;
    // The time without data moving is watched here: the network layer's own watch posts a restart of
    // its timer to the event loop for every piece that moves, a body of tens of kilobytes in pieces.
    // A piece only notes its time; the watch looks when its time is up and waits for the rest.
    QElapsedTimer idle;
    idle.start();
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, reply, [&] {
        const qint64 left = m_timeoutMs - idle.elapsed();
        if (left > 0)
            watch.start(int(left));
        else
            reply->abort();
    });
    const auto moved = [&idle] { idle.restart(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, moved);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        idle.restart();
        if (!tooLarge && (received > m_maxBytes || total > m_maxBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (m_timeoutMs > 0)
        watch.start(m_timeoutMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    m_reply = nullptr;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Errors from 200 up to 299 and from 400 up are how the network layer names an HTTP status; the
    // others (connection, proxy, protocol, a cut transfer) are the transfer's own failures. The
    // refused rewind of a POST body is the dropped connection that called for it.
    int error = int(reply->error());
    if (error == QNetworkReply::ContentReSendError)
        error = QNetworkReply::RemoteHostClosedError;
    result.networkError = (error < 200 || (error >= 300 && error < 400)) ? error : 0;
    result.cancelled = m_aborted;
    if (result.status > 0 && result.networkError == 0)
        result.answer = reply->readAll();
    if (tooLarge) {
        result.error = QStringLiteral("Η απάντηση είναι μεγαλύτερη από %1 bytes.").arg(m_maxBytes);
    } else if (result.networkError != 0) {
        result.error = describeNetworkError(result.networkError, reply->errorString());
    } else if (result.status < 200 || result.status > 299) {
        result.error = QStringLiteral("Ο διακομιστής απάντησε με την κατάσταση HTTP %1.").arg(result.status);
    } else {
        result.body = result.answer;
        result.ok = true;
    }
    delete reply;
    return result;
}

void HttpTransfer::Abort()
{
    if (m_reply) {
        m_aborted = true;
        m_reply->abort();
    }
}
