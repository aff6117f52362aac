#pragma once
// A web site over TLS on 127.0.0.1 for tests, with certificates the test makes itself, and a web
// proxy that opens tunnels (CONNECT) to it.
//
// TestCertificates runs the openssl command in a temporary folder: an authority of the test's own,
// and server certificates for 127.0.0.1 that it signed (good and expired), one of another name, and
// one signed by itself. TlsSite answers every request with "ok <n>" on kept connections, in a thread
// of its own: what it sends (its close alert too) reaches the client while the client's event loop
// stands still, as a real server's does.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>

class QTcpServer;
class QTcpSocket;

struct TestCertificates
{
    struct Pair
    {
        QSslCertificate certificate;
        QSslKey key;
    };
    TestCertificates();
    bool ok = false;
    QString error;          // what the openssl command said when it failed
    QSslCertificate authority;
    Pair good, expired, otherName, selfSigned;

private:
    QTemporaryDir m_folder;
    bool openssl(const QStringList& arguments);
    Pair pair(const QString& certificate);
};

class TlsSite
{
public:
    TlsSite(const TestCertificates::Pair& identity);
    ~TlsSite();
    TlsSite(const TlsSite&) = delete;
    TlsSite& operator=(const TlsSite&) = delete;

    quint16 port() const { return m_port; }
    QUrl url(const QString& path) const;
    // Handshakes begun and requests answered so far.
    int Handshakes() const { return m_handshakes; }
    int Requests() const { return m_requests; }
    // Closes every open connection as a server does one that lay idle (its close alert, then the
    // connection's end), and returns once they are closed. With a delay, the alert goes at once and
    // the connection ends that much later, as some servers do: the call returns once the alert went.
    void CloseConnections(int endAfterMs = 0);

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_requests{0};
};

// A web proxy on 127.0.0.1 that opens the tunnel a CONNECT asks for (or refuses it with 403), on the
// test's own thread.
class ConnectProxy : public QObject
{
public:
    ConnectProxy();
    quint16 port() const;
    bool refuse = false;
    QList<QByteArray> asked;    // the authority of every CONNECT

private:
    QTcpServer* m_server;
};
