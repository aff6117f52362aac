#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a fixed status and body,
// or from a handler; every request is recorded. It runs on the test's own thread, so it answers
// while the code under test waits in its local event loop.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

class LoopbackHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QString path;                       // with the query
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        bool hang = false;                  // never answer: the client runs into its time-out
    };
    using Handler = std::function<Response(const Request&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    void route(const QString& path, int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    void route(const QString& path, Handler handler);
    // A path that is not routed answers 404.

    QUrl url(const QString& path) const;
    quint16 port() const;
    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Handler> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<Request> m_requests;
};
