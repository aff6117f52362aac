/*
 * Makes test certificates with the openssl command, serves HTTPS with one of them, and tunnels to
 * such a site through a small proxy. A certificate and key pair goes from TestCertificates into
 * TlsSite, whose Worker owns the sockets in a thread of its own. TlsSite reaches the Worker
 * through blocking queued calls, so the caller goes on when the Worker is done; the two counters
 * are atomic because they are read without such a call. ConnectProxy has no thread: its tunnels
 * move while the event loop of the thread that made it runs.
 */
#include "support/TlsSite.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

namespace {

// The sections authority, server and other are certificate extensions, picked by name with
// -extensions. The sections ca, testca and anything serve the "openssl ca" command alone. The
// subject under dn holds where a command gives no -subj, which is the authority's own certificate.
const char* const OpensslConfig = R"([ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = Orvalis Test Authority
[ authority ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ server ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
[ other ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example
[ ca ]
default_ca = testca
[ testca ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[ anything ]
commonName = supplied
)";

// A short write counts as a failure. Empty bytes make an empty file and still succeed, as
// index.txt needs: 0 written equals size 0.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TestCertificates::TestCertificates()
{
    if (!m_folder.isValid()) {
        error = QStringLiteral("no temporary folder");
        return;
    }
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The order matters: the authority signs the later ones, and server.key, made with the first
    // request, is used again for the rest, so one key fits all four server certificates. -nodes
    // leaves the keys without a passphrase, so they can be read without asking. The expired one
    // comes from "openssl ca", which takes a start and an end date and keeps its records in
    // index.txt and serial. The first step that fails stops the chain.
    ok = writeFile(m_folder.filePath(QStringLiteral("t.cnf")), OpensslConfig)
        && writeFile(m_folder.filePath(QStringLiteral("index.txt")), {})
        && writeFile(m_folder.filePath(QStringLiteral("serial")), "1000\n")
        && openssl({"req", "-x509", "-config", "t.cnf", "-extensions", "authority", "-newkey", "ec", "-pkeyopt", ec, "-nodes",
                    "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650"})
        && openssl({"req", "-new", "-config", "t.cnf", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "server.key",
                    "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "365",
                    "-extfile", "t.cnf", "-extensions", "server", "-out", "good.pem"})
        && openssl({"req", "-new", "-config", "t.cnf", "-key", "server.key", "-out", "other.csr", "-subj", "/CN=other.example"})
        && openssl({"x509", "-req", "-in", "other.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "365",
                    "-extfile", "t.cnf", "-extensions", "other", "-out", "other.pem"})
        && openssl({"req", "-x509", "-config", "t.cnf", "-extensions", "server", "-key", "server.key", "-out", "self.pem",
                    "-days", "365", "-subj", "/CN=127.0.0.1"})
        && openssl({"ca", "-batch", "-config", "t.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "server.csr",
                    "-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate", "20210101000000Z", "-extfile", "t.cnf",
                    "-extensions", "server", "-notext"});
    if (!ok)
        return;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(m_folder.filePath(QStringLiteral("ca.pem")));
    authority = authorities.value(0);
    good = pair(QStringLiteral("good.pem"));
    expired = pair(QStringLiteral("expired.pem"));
    otherName = pair(QStringLiteral("other.pem"));
    selfSigned = pair(QStringLiteral("self.pem"));
    // value(0) of an empty list is a null certificate, so an unreadable authority shows here. The
    // key is the same file for each pair, so checking one is enough.
    ok = !authority.isNull() && !good.key.isNull();
}

// Runs in the temporary folder, because the arguments name their files without a path. The
// channels are merged so that error gets what openssl wrote to either. A program that can not be
// started also ends up in the failure branch, where errorString tells why.
bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return false;
    }
    return true;
}

TestCertificates::Pair TestCertificates::pair(const QString& certificate)
{
    Pair p;
    p.certificate = QSslCertificate::fromPath(m_folder.filePath(certificate)).value(0);
    QFile key(m_folder.filePath(QStringLiteral("server.key")));
    if (key.open(QIODevice::ReadOnly))
        p.key = QSslKey(key.readAll(), QSsl::Ec);
    return p;
}

// Lives in the site's thread. Its connections take the Worker as context, so their lambdas run
// there too, and the socket lists need no lock.
class TlsSite::Worker : public QObject
{
public:
    Worker(TlsSite& site, const TestCertificates::Pair& identity) : m_site(site), m_identity(identity) {}

    // Must run in the Worker's thread, after the move: the server is made as its child, and a
    // child has to belong to its parent's thread. Port 0 lets the system choose a free one, which
    // is known once listen has returned.
    quint16 start()
    {
        auto* server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_identity.certificate);
        configuration.setPrivateKey(m_identity.key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        // Counted when a handshake begins, so one the client breaks off over the certificate
        // counts as well.
        connect(server, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket*) { ++m_site.m_handshakes; });
        connect(server, &QSslServer::pendingConnectionAvailable, this, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                m_open << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                // The socket leaves both containers before it is deleted, so neither keeps a dead
                // pointer. deleteLater is needed because this runs inside the socket's own signal.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_open.removeOne(socket);
                    m_pending.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        server->listen(QHostAddress::LocalHost, 0);
        return server->serverPort();
    }

    ~Worker() override
    {
        // Timers that have not fired yet die with the Worker, so the descriptors they would have
        // closed are closed here.
        for (int ending : std::as_const(m_ending))
            ::close(ending);
    }

    void closeAll(int endAfterMs)
    {
        // A copy, since the disconnected handler takes sockets out of m_open while these loops
        // run.
        const QList<QTcpSocket*> open = m_open;
        for (QTcpSocket* socket : open) {
            // A second descriptor of the connection keeps it open after the socket closed its own,
            // until the delay is over.
            if (endAfterMs > 0) {
                const int ending = ::dup(int(socket->socketDescriptor()));
                m_ending << ending;
                QTimer::singleShot(endAfterMs, this, [this, ending] {
                    // Taken off the list before closing, so the destructor does not close the same
                    // number again when the system may have given it to something else.
                    if (m_ending.removeOne(ending))
                        ::close(ending);
                });
            }
            socket->disconnectFromHost();
        }
        // Membership is asked first: a socket no longer in m_open has disconnected and is only
        // waiting for deletion. The others get up to five seconds each.
        for (QTcpSocket* socket : open)
            if (m_open.contains(socket) && socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
    }

private:
    // Bytes gather per socket until a whole request is there, and the loop answers several that
    // came together. A body is known by its Content-Length and counts as empty without one. For
    // "POST / HTTP/1.1" with "Content-Length: 5", the blank line is found at 34, so 34 + 4 + 5 =
    // 43 bytes are awaited and then removed.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_pending[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qint64 length = 0;
            for (const QByteArray& line : buffer.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            buffer.remove(0, end + 4 + length);
            // The number runs across all connections of the site: the third request gets "ok 3",
            // whose length is 4.
            const QByteArray body = "ok " + QByteArray::number(++m_site.m_requests);
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: keep-alive\r\n\r\n" + body);
        }
    }

    TlsSite& m_site;
    TestCertificates::Pair m_identity;
    QList<QTcpSocket*> m_open;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<int> m_ending;
};

TlsSite::TlsSite(const TestCertificates::Pair& identity)
{
    // The thread runs before the blocking call, which waits for its event loop to take it. The
    // Worker has no parent, as moveToThread requires. m_port is written in the other thread while
    // this one stands still, so it needs no lock.
    m_thread.start();
    m_worker = new Worker(*this, identity);
    m_worker->moveToThread(&m_thread);
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->start(); }, Qt::BlockingQueuedConnection);
}

TlsSite::~TlsSite()
{
    // The Worker is deleted in its own thread, where its server, sockets and timers belong. The
    // thread is then waited for, because destroying a QThread that still runs aborts the program.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

// The path has to bring its leading slash: "/a" on port 4433 ends in ":4433/a".
QUrl TlsSite::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void TlsSite::CloseConnections(int endAfterMs)
{
    QMetaObject::invokeMethod(m_worker, [this, endAfterMs] { m_worker->closeAll(endAfterMs); }, Qt::BlockingQueuedConnection);
}

ConnectProxy::ConnectProxy() : m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = m_server->nextPendingConnection()) {
            // Shared by the lambdas below and freed when the client disconnects. The upstream
            // socket is the client's child and goes with it.
            auto* head = new QByteArray;
            auto* upstream = new QTcpSocket(client);
            connect(client, &QTcpSocket::disconnected, client, [client, head] {
                delete head;
                client->deleteLater();
            });
            connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, head] {
                // The upstream's state tells the phase: unconnected means the request head is
                // still being gathered, otherwise the bytes are the tunnel's and pass on unread.
                if (upstream->state() != QAbstractSocket::UnconnectedState) {
                    upstream->write(client->readAll());
                    return;
                }
                *head += client->readAll();
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> request = head->left(head->indexOf("\r\n")).split(' ');
                const QByteArray authority = request.value(1);
                // Noted before the decision, so refused requests are listed too. refuse is read at
                // each request, so a test can switch it between two.
                asked << authority;
                if (refuse || request.value(0) != "CONNECT") {
                    client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                    client->disconnectFromHost();
                    return;
                }
                // What came behind the head already belongs to the tunnel. It is kept by value
                // until the upstream is connected, and goes out after the client was told so.
                const QByteArray rest = head->mid(end + 4);
                connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    if (!rest.isEmpty())
                        upstream->write(rest);
                });
                const qsizetype colon = authority.lastIndexOf(':');
                upstream->connectToHost(QString::fromLatin1(authority.left(colon)), quint16(authority.mid(colon + 1).toUInt()));
            });
        }
    });
}

quint16 ConnectProxy::port() const
{
    return m_server->serverPort();
}
