#include "platform/HttpTransfer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

bool HttpTransfer::IsAllowedUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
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
        result.error = QStringLiteral("Only http and https addresses are fetched: ") + url.toDisplayString();
        return result;
    }
    QNetworkAccessManager manager;
    if (m_proxy)
        manager.setProxy(*m_proxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    // A redirect is followed only to an address as safe as the first (never https to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (postBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

    QNetworkReply* reply = postBody ? manager.post(request, *postBody) : manager.get(request);
    m_reply = reply;
    m_aborted = false;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (!tooLarge && (received > m_maxBytes || total > m_maxBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    m_reply = nullptr;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Errors from 200 up to 299 and from 400 up are how the network layer names an HTTP status; the
    // others (connection, proxy, protocol, a cut transfer) are the transfer's own failures.
    const int error = int(reply->error());
    result.networkError = (error < 200 || (error >= 300 && error < 400)) ? error : 0;
    result.cancelled = m_aborted;
    if (result.status > 0 && result.networkError == 0)
        result.answer = reply->readAll();
    if (tooLarge) {
        result.error = QStringLiteral("The answer is larger than %1 bytes").arg(m_maxBytes);
    } else if (result.networkError != 0) {
        result.error = reply->errorString();
    } else if (result.status < 200 || result.status > 299) {
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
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
