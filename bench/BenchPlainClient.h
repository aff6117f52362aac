#pragma once
// What the transfer benchmarks compare against: a plain client that posts each body with one
// network manager and waits for its answer before the next, and the median of a run of timings.

#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

inline double MedianOf(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

inline void PostPlainly(const QUrl& url, const QList<QByteArray>& bodies)
{
    QNetworkAccessManager manager;
    for (const QByteArray& body : bodies) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        reply->readAll();
        delete reply;
    }
}
