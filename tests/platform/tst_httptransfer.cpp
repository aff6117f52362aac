/*
 * Drives the blocking HTTP client HttpTransfer against servers on the loopback interface and
 * checks the result, the failure kind and the Greek message it gives for each answer. A test
 * scripts what a server sends, makes one or more requests, then compares the HttpResult with what
 * the server counted, so that a request sent twice or a connection opened needlessly shows. Slots
 * ending in _data build the rows and the slot of the same name runs once a row. Servers and
 * transfers are made inside the tests that use them; what the tests share is the certificates and
 * the default TLS configuration, which initTestCase extends before the first test runs.
 */
#include "platform/network/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TlsSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <algorithm>
#include <functional>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its header is not installed with the compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

// The data tables below have columns of this type, and Qt Test stores their cells by metatype. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(HttpFailure)

using namespace Qt::StringLiterals;

namespace {

// The bytes the process has allocated now.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer puts its own allocator in place of malloc, so glibc's figures would not show
    // the program's blocks.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // mallinfo2 has size_t fields, where the older mallinfo counts in int and wraps past 2 GB.
    const struct mallinfo2 m = mallinfo2();
    // glibc serves large blocks by mapping them and counts those in hblkhd, apart from the arena's
    // uordblks. Without the second term a large body buffer would go unseen.
    return qint64(m.uordblks + m.hblkhd);
#endif
}

// A server that answers the first request of each connection with a prefix and then one unit
// after another: as fast as the client takes them (a flood), or one unit each time the last has
// left (a drip), until the client goes or `total` bytes went.
class EndlessServer : public QObject
{
public:
    // Everything is driven by signals on the thread that made the object, so bytes leave only
    // while that thread's event loop turns, which here happens inside the transfer's own Get or
    // Post.
    EndlessServer(QByteArray prefix, QByteArray unit, bool drip = false) : m_prefix(std::move(prefix)), m_unit(std::move(unit)), m_drip(drip)
    {
        // Port 0 lets the system pick a free one; url() reads it back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The server object owns its sockets until it goes itself; this frees each one as
                // soon as its client leaves.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // A request may arrive in several reads. The flag on the socket makes the
                    // first read start the answer and the later ones do nothing but empty the
                    // buffer.
                    if (socket->property("answering").toBool())
                        return;
                    socket->setProperty("answering", true);
                    socket->write(m_prefix);
                    pump(socket);
                });
                // This keeps the answer going: each time bytes leave, pump tops the buffer up
                // again.
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.serverPort())); }
    // Counts the units handed to the sockets of all connections together; the prefix is not in it.
    qint64 sent = 0;
    // Called after each unit is queued; slowDripMeetsTheDeadline moves its clock with it.
    std::function<void()> onUnit;
    // 3 GB. The value is widened before the shift, since 3 << 30 does not fit a 32-bit int.
    qint64 total = qint64(3) << 30;

private:
    // Queues units until the socket is gone, the total is reached or enough is waiting, then
    // returns; bytesWritten calls it again. A flood stops at 256 KB waiting, which keeps this
    // server's own buffer small in the heap figures the tests measure. A drip adds a unit only
    // when nothing waits, so its first one follows the prefix once that has left.
    void pump(QTcpSocket* socket)
    {
        while (socket->state() == QAbstractSocket::ConnectedState && sent < total
               && (m_drip ? socket->bytesToWrite() == 0 : socket->bytesToWrite() < 256 * 1024)) {
            socket->write(m_unit);
            sent += m_unit.size();
            if (onUnit)
                onUnit();
            // Holds a drip to one unit a call, whatever the socket does with the bytes.
            if (m_drip)
                break;
        }
    }
    QTcpServer m_server;
    QByteArray m_prefix, m_unit;
    bool m_drip;
};

// Whether each connection of this process to the loopback `port` sends small packets at once
// (TCP_NODELAY), one entry a connection.
QList<bool> sendsAtOnce(quint16 port)
{
    // Walks the process's own descriptors, so the client's socket is found without any access to
    // it from HttpTransfer.
    QList<bool> found;
    // The entries of sockets are links to names that do not exist as files, and QDir lists such
    // links only with the System filter.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        // getpeername fails for what is no connected socket, and those entries are passed over.
        // Comparing the peer's port picks the client's end alone: the server's end of the same
        // connection has the client's port as its peer.
        if (::getpeername(fd.toInt(), reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        int on = 0;
        socklen_t length = sizeof on;
        if (::getsockopt(fd.toInt(), IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0)
            found << (on != 0);
    }
    return found;
}

} // namespace

// The certificates are made along with the test object and may fail to be. The https tests check
// that first and report the reason, while the plain http tests run either way.
class TestHttpTransfer : public QObject
{
    Q_OBJECT
    TestCertificates m_certificates;

private slots:
    void getReturnsBodyOfSuccess()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/a.uue"), 200, "begin 644 a\n");
        const HttpResult r = HttpTransfer().Get(server.url(QStringLiteral("/a.uue")));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("begin 644 a\n"));
        // One request at the server: a successful Get asks once.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        // No route is set for this path; the row counts on the server answering 404 by itself.
        QTest::newRow("error page") << QStringLiteral("/missing") << 404;
        QTest::newRow("server error") << QStringLiteral("/broken") << 500;
        // Status 0 stands for no HTTP answer at all: in this row and the next two the address
        // itself is refused.
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << 0;
        QTest::newRow("resource") << QStringLiteral("qrc:/x") << 0;
        QTest::newRow("no host") << QStringLiteral("http://") << 0;
    }
    void refusals()
    {
        QFETCH(QString, address);
        QFETCH(int, status);
        LoopbackHttpServer server;
        server.route(QStringLiteral("/broken"), 500, "oops");
        // The server's port is not known when the rows are built, so a row that begins with a
        // slash holds a path, joined to the server's address here.
        const QUrl url = address.startsWith(u'/') ? server.url(address) : QUrl(address);
        const HttpResult r = HttpTransfer().Get(url);
        QVERIFY(!r.ok);
        // What an error page holds is not handed on: the "oops" of /broken must not appear as a
        // body.
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.status, status);
        QVERIFY(!r.error.isEmpty());
    }

    void unreachableServerFails()
    {
        // A server is made only to learn a port that was free and is destroyed before the request,
        // so nothing listens there.
        quint16 port;
        {
            LoopbackHttpServer gone;
            port = gone.port();
        }
        const HttpResult r = HttpTransfer().Get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
        QVERIFY(!r.ok);
    }

    void timeOutAndSizeCap()
    {
        LoopbackHttpServer server;
        // The route takes the request and never answers, so only the client's patience ends the
        // call.
        server.route(QStringLiteral("/hang"), [](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.hang = true;
            return r;
        });
        server.route(QStringLiteral("/big"), 200, QByteArray(4096, 'x'));
        HttpTransfer transfer;
        // 200 ms keeps the stall short. The same transfer is used on below, so the test also shows
        // that a stalled request does not spoil the next.
        transfer.setTimeout(200);
        // A stall says so, naming the server, and is never read as the user's cancel.
        const HttpResult hung = transfer.Get(server.url(QStringLiteral("/hang")));
        QVERIFY(!hung.ok);
        QCOMPARE(hung.failure, HttpFailure::Stalled);
        QCOMPARE(hung.networkError, int(QNetworkReply::TimeoutError));
        QVERIFY(!hung.cancelled);
        QVERIFY2(hung.error.startsWith(QStringLiteral("Ο διακομιστής http://127.0.0.1:%1 σταμάτησε να στέλνει δεδομένα").arg(server.port())),
                 qPrintable(hung.error));
        // The cap is looked at with the usual patience: a busy machine's pause is no stall.
        transfer.setTimeout(HttpTransfer::DefaultTimeoutMs);
        // The cap counts as allowed: the 4096-byte body is refused at 1000 and passes at exactly
        // 4096.
        transfer.setMaxBytes(1000);
        QVERIFY(!transfer.Get(server.url(QStringLiteral("/big"))).ok);
        transfer.setMaxBytes(4096);
        QVERIFY(transfer.Get(server.url(QStringLiteral("/big"))).ok);
    }

    void postSendsBodyAndType()
    {
        LoopbackHttpServer server;
        // Echoes the body inside a tag, so the answer itself proves what arrived.
        server.route(QStringLiteral("/post"), [](const LoopbackHttpServer::Request& req) {
            return LoopbackHttpServer::Response{200, "<xml>" + req.body + "</xml>", "text/xml", false};
        });
        const HttpResult r = HttpTransfer().Post(server.url(QStringLiteral("/post")), "a=1&b=2",
                                                 QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(r.ok);
        QCOMPARE(r.body, QByteArray("<xml>a=1&b=2</xml>"));
        QCOMPARE(server.requests().first().method, QByteArray("POST"));
        QCOMPARE(server.requests().first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));

        // A body larger than the system takes at once arrives whole and in order.
        QByteArray big(12 * 1024 * 1024, Qt::Uninitialized);
        // The letter changes every 4096 bytes and repeats after 26 blocks: byte 4095 is 'a', byte
        // 4096 is 'b', byte 106496 is 'a' again. Blocks lost or swapped near each other therefore
        // change the content, not just the length.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char('a' + (i / 4096) % 26);
        const HttpResult large = HttpTransfer().Post(server.url(QStringLiteral("/post")), big,
                                                     QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY2(large.ok, qPrintable(large.error));
        // The sizes go first, since a short body is then reported with its numbers; the comparison
        // of the bytes says only that they differ.
        QCOMPARE(server.requests().last().body.size(), big.size());
        QVERIFY(server.requests().last().body == big);
    }

    void droppedPostIsNeverResent()
    {
        // The server takes the post and closes the connection without answering: it may have
        // acted on it, so the post fails and is not sent again.
        LoopbackHttpServer server;
        // The first post leaves a kept connection, so the second is dropped on a reused one. That
        // is the case a client could mistake for an idle connection that had closed, and where it
        // might send again.
        server.keepAlive = true;
        server.route(QStringLiteral("/ok"), 200, "fine");
        server.route(QStringLiteral("/drop"), [](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.drop = true;
            return r;
        });
        HttpTransfer transfer;
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        QVERIFY(transfer.Post(server.url(QStringLiteral("/ok")), "a=1", form).ok);
        const HttpResult r = transfer.Post(server.url(QStringLiteral("/drop")), "batch=1", form);
        QVERIFY(!r.ok);
        QCOMPARE(r.networkError, int(QNetworkReply::RemoteHostClosedError));
        QCOMPARE(r.error, QStringLiteral("Ο διακομιστής http://127.0.0.1:%1 έκλεισε τη σύνδεση πριν απαντήσει.").arg(server.port()));
        // One request for /ok and one for /drop; a resend would make it three.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().last().body, QByteArray("batch=1"));

        // The same transfer goes on working on a new connection.
        const HttpResult again = transfer.Post(server.url(QStringLiteral("/ok")), "a=2", form);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(server.requests().size(), 3);
    }

    void postsOnOneConnectionLeaveAtOnce()
    {
        // A post written as a header and then a body waits for the server's delayed acknowledgement
        // of the header (40 ms on Linux) before the body leaves, once the connection is past its
        // first few exchanges; so does one sent on a connection that holds small packets back until
        // the one before is acknowledged. The time a post takes is the publishing benchmark's.
        LoopbackHttpServer server;
        server.keepAlive = true;
        server.route(QStringLiteral("/post"), [](const LoopbackHttpServer::Request& req) {
            // Answers with the number of bytes received, so the client can tell from the body that
            // the whole post arrived.
            return LoopbackHttpServer::Response{200, QByteArray::number(req.body.size())};
        });
        HttpTransfer transfer;
        const QByteArray body(20000, 'x');
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        // Twenty-five posts take the connection well past its first exchanges, where an
        // acknowledgement may still come at once.
        for (int i = 0; i < 25; ++i) {
            const HttpResult r = transfer.Post(server.url(QStringLiteral("/post")), body, form);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.body, QByteArray("20000"));
        }
        // One connection served them all, the server saw every post whole, and that connection
        // holds nothing back.
        QCOMPARE(server.requests().size(), 25);
        QCOMPARE(server.Connections(), 1);
        // A list of exactly one entry, which is true: the client has one open connection to this
        // port and TCP_NODELAY is set on it.
        QCOMPARE(sendsAtOnce(server.port()), QList<bool>{true});
    }

    // What each answer reads as: never looser than the common command-line client on the same bytes.
    void answersInEveryFraming_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("body");   // the body of a whole 2xx answer
        QTest::addColumn<HttpFailure>("failure");
        // Two helpers keep each row to its bytes and outcome; a whole answer has a body and no
        // failure.
        const auto ok = [](const char* name, const QByteArray& raw, const QByteArray& body) {
            QTest::newRow(name) << raw << body << HttpFailure::None;
        };
        // A refused answer is expected with an empty body, so what had been read before the
        // failure must not be handed to the caller.
        const auto refused = [](const char* name, const QByteArray& raw, HttpFailure failure) {
            QTest::newRow(name) << raw << QByteArray() << failure;
        };
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Built by length, because a zero byte inside a plain literal would end the text when it
        // is turned into a QByteArray.
        const QByteArray nul(1, '\0');
        // Chunked forms and sizes.
        ok("chunked, extension and trailer", chunked + "5;x=1\r\nhello\r\n7\r\n, world\r\n0\r\nX-T: 1\r\n\r\n", "hello, world");
        // A is ten in hexadecimal, the length of the digits that follow.
        ok("chunk size in capitals, blank before extension", chunked + "A ;y\r\n0123456789\r\n0\r\n\r\n", "0123456789");
        ok("chunk size with leading zeros", chunked + "0005\r\nhello\r\n0\r\n\r\n", "hello");
        // 0x1d is 29, and 29 bytes do follow. A reader that accepted the C prefix would find a
        // sound chunk, so only strict digits refuse it.
        refused("chunk size 0x1d", chunked + "0x1d\r\n" + QByteArray(29, 'a') + "\r\n0\r\n\r\n", HttpFailure::Unreadable);
        refused("chunk size not hexadecimal", chunked + "zz\r\n", HttpFailure::Unreadable);
        refused("chunk size negative", chunked + "-5\r\nhello\r\n0\r\n\r\n", HttpFailure::Unreadable);
        refused("chunk size empty", chunked + "\r\nhello\r\n0\r\n\r\n", HttpFailure::Unreadable);
        // The value is 5, as in the four-digit row above that passes: the number of digits is what
        // is refused, not the size.
        refused("chunk size of sixteen digits", chunked + "0000000000000005\r\nhello\r\n0\r\n\r\n", HttpFailure::Unreadable);
        // Five bytes are announced and XX stands where the chunk's line end must be.
        refused("chunk without its line end", chunked + "5\r\nhelloXX\r\n0\r\n\r\n", HttpFailure::Unreadable);
        // The 5000-byte extension passes the cap of 4096 bytes on a size line, though the chunk
        // itself is sound.
        refused("chunk size line over its cap", chunked + "5;" + QByteArray(5000, 'e') + "\r\nhello\r\n0\r\n\r\n", HttpFailure::LineTooLong);
        // 80000000 in hexadecimal is 2147483648. Three bytes follow, so the answer has to be
        // refused on the announced size, without waiting for the data.
        refused("chunk of 2 GB", chunked + "80000000\r\nabc", HttpFailure::TooLarge);
        // 50 in hexadecimal promises 80 bytes; two come before the connection ends.
        refused("cut chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n50\r\nab", HttpFailure::Closed);
        refused("transfer coding other than chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
                HttpFailure::Unreadable);
        // The length of 99 is passed over. Were it used, the client would wait for bytes that
        // never come.
        ok("chunks win over a length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", "ok");
        // Lengths: one, of digits only.
        ok("length with blanks around it", "HTTP/1.1 200 OK\r\nContent-Length:  2 \r\n\r\nok", "ok");
        // Repeated lengths are refused even when they agree; the reader does not choose between
        // them.
        refused("two lengths that agree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        refused("two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nok", HttpFailure::Unreadable);
        refused("a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", HttpFailure::Unreadable);
        refused("length with a sign", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok", HttpFailure::Unreadable);
        refused("length in hexadecimal", "HTTP/1.1 200 OK\r\nContent-Length: 0x2\r\n\r\nok", HttpFailure::Unreadable);
        refused("NUL in the length", "HTTP/1.1 200 OK\r\nContent-Length: 2" + nul + "\r\n\r\nok", HttpFailure::Unreadable);
        // Refused on the number alone, 2 to the power of 31, though the two bytes sent would fit.
        refused("length of 2 GB", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nok", HttpFailure::TooLarge);
        refused("cut body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort", HttpFailure::Closed);
        // Header lines.
        ok("bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "ok");
        ok("bare LF chunked", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nok\n0\n\n", "ok");
        ok("status without a reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", "ok");
        refused("NUL in a header", "HTTP/1.1 200 OK\r\nX-A: a" + nul + "b\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        // A reader that ended lines at a lone CR would find a second Content-Length, of 5, hidden
        // in X-A.
        refused("lone CR in a header", "HTTP/1.1 200 OK\r\nX-A: a\rContent-Length: 5\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        refused("folded header", "HTTP/1.1 200 OK\r\nX-A: a\r\n b\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        refused("blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nok", HttpFailure::Unreadable);
        // 300 KB is 307200 bytes, above the 262144 allowed for the headers.
        refused("headers over their cap", "HTTP/1.1 200 OK\r\nX-A: " + QByteArray(300 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\nok",
                HttpFailure::HeadTooLarge);
        refused("compressed body not asked for", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\nok",
                HttpFailure::Unreadable);
        // Interim answers and versions.
        ok("interim answers first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"
                                    "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok");
        // Although its status is in the 1xx range, this answer ends the exchange with a failure
        // and is not skipped as the interim ones above are.
        refused("switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", HttpFailure::Unreadable);
        // With neither a length nor chunks, the end of the connection is the end of the body.
        ok("HTTP/1.0 until closed", "HTTP/1.0 200 OK\r\n\r\nto the end", "to the end");
        ok("HTTP/1.0 with a length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok");
        refused("HTTP/0.9", "to the end, without a status line", HttpFailure::Unreadable);
        refused("no http", "SSH-2.0-OpenSSH\r\n\r\n", HttpFailure::Unreadable);
        refused("HTTP/2 status line", "HTTP/2 200\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        refused("status of two digits", "HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        refused("empty line before the status", "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", HttpFailure::Unreadable);
        // The answer is well formed, so the failure is its status; the four bytes of the page are
        // dropped.
        refused("error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnone", HttpFailure::Status);
    }
    void answersInEveryFraming()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, body);
        QFETCH(HttpFailure, failure);
        LoopbackHttpServer server;
        server.route(QStringLiteral("/a"), [raw](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.raw = raw;
            return r;
        });
        const HttpResult r = HttpTransfer().Get(server.url(QStringLiteral("/a")));
        // The failure is compared first, as it tells more than the two checks after it when a row
        // goes wrong.
        QCOMPARE(r.failure, failure);
        QCOMPARE(r.ok, failure == HttpFailure::None);
        QCOMPARE(r.body, body);
        // Every failure names the server.
        QVERIFY2(r.ok || r.error.contains(QStringLiteral("127.0.0.1:%1").arg(server.port())), qPrintable(r.error));
    }

    void keptConnectionClosedByServerIsNotUsed()
    {
        // The server closes a connection that lay idle; the next post goes out on a new one and
        // arrives, where written into the closed one it would be lost.
        LoopbackHttpServer server;
        server.keepAlive = true;
        server.route(QStringLiteral("/ok"), 200, "fine");
        HttpTransfer transfer;
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        QVERIFY(transfer.Post(server.url(QStringLiteral("/ok")), "a=1", form).ok);
        // Closes the server's end while the client holds its own end as kept; the client finds out
        // at the next post.
        server.CloseConnections();
        const HttpResult r = transfer.Post(server.url(QStringLiteral("/ok")), "a=2", form);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(server.requests().size(), 2);
        // The second connection shows that the post did not go into the old one.
        QCOMPARE(server.Connections(), 2);
    }

    void redirectsAreFollowedSafely()
    {
        LoopbackHttpServer server;
        server.keepAlive = true;
        // Makes a route that answers with the given status and Location. The zero Content-Length
        // ends the answer, so the kept connection can carry the next request.
        const auto redirect = [](const QByteArray& status, const QByteArray& to) {
            return [status, to](const LoopbackHttpServer::Request&) {
                LoopbackHttpServer::Response r;
                r.raw = "HTTP/1.1 " + status + " Moved\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
                return r;
            };
        };
        // A relative Location with a query: it is resolved against the server asked, and the query
        // must survive, as the recorded path shows.
        server.route(QStringLiteral("/old"), redirect("302", "/new?x=1"));
        // 307 asks for the same method again, unlike the 302 above. For a post that would mean
        // sending the body twice, so the call ends with the 307 as its status.
        server.route(QStringLiteral("/keep"), redirect("307", "/new"));
        server.route(QStringLiteral("/down"), redirect("301", "ftp://example.gr/"));
        server.route(QStringLiteral("/new"), 200, "here");
        HttpTransfer transfer;
        const HttpResult got = transfer.Get(server.url(QStringLiteral("/old")));
        QVERIFY2(got.ok, qPrintable(got.error));
        QCOMPARE(got.body, QByteArray("here"));
        QCOMPARE(server.requests().last().path, QStringLiteral("/new?x=1"));
        // A post redirected as a post is not sent again.
        const HttpResult kept = transfer.Post(server.url(QStringLiteral("/keep")), "a=1", QStringLiteral("text/plain"));
        QVERIFY(!kept.ok);
        QCOMPARE(kept.status, 307);
        QCOMPARE(server.requests().last().path, QStringLiteral("/keep"));
        QVERIFY(!transfer.Get(server.url(QStringLiteral("/down"))).ok);
        // /old, /new?x=1, /keep and /down: the refused redirects added no request.
        QCOMPARE(server.requests().size(), 4);
    }

    // Whatever a server sends without end, the transfer stops at a cap with its own message, in
    // bounded memory and time.
    void endlessAnswersAreCut_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<HttpFailure>("failure");
        QTest::addColumn<QString>("said");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // The text carries the cap on headers, 256 KB. Interim answers, header lines and trailer
        // lines are all expected to end with it.
        const QString head = QStringLiteral("ξεπερνούν τα 262144 bytes");
        // One interim answer is 25 bytes and sound by itself, so no single one breaks the cap:
        // roughly 10,500 of them add up to 262144 bytes. A count begun anew for each answer would
        // never end.
        QTest::newRow("interim answers") << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << HttpFailure::HeadTooLarge << head;
        QTest::newRow("interim answers with headers")
            << QByteArray() << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n") << HttpFailure::HeadTooLarge << head;
        // The body is whole after the zero chunk; what never ends is the trailer, which meets the
        // same cap as the headers.
        QTest::newRow("trailer lines") << chunked + "2\r\nok\r\n0\r\n" << "X-Trailer: " + QByteArray(100, 't') + "\r\n"
                                       << HttpFailure::HeadTooLarge << head;
        QTest::newRow("header lines") << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-A: aaaa\r\n") << HttpFailure::HeadTooLarge << head;
        QTest::newRow("one header line") << QByteArray("HTTP/1.1 200 OK\r\nX-A: ") << QByteArray(4096, 'a') << HttpFailure::HeadTooLarge << head;
        // The zeros never reach a line end. At 1000 bytes a unit, the fifth one passes 4096.
        QTest::newRow("a chunk's size line") << chunked << QByteArray(1000, '0') << HttpFailure::LineTooLong
                                             << QStringLiteral("γραμμή μεγέθους τμήματος μεγαλύτερη από 4096 bytes");
        // Built from the client's own constant, so the rows follow it when the default cap
        // changes.
        const QString large = QStringLiteral("μεγαλύτερη από %1 bytes").arg(HttpTransfer::DefaultMaxBytes);
        QTest::newRow("body until closed") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << QByteArray(64 * 1024, 'x') << HttpFailure::TooLarge << large;
        // 8000 in hexadecimal is 32768, the 0x8000 bytes that follow. Each chunk is small and
        // sound; only their sum passes the cap.
        QTest::newRow("chunks") << chunked << "8000\r\n" + QByteArray(0x8000, 'x') + "\r\n" << HttpFailure::TooLarge << large;
        QTest::newRow("2 GB by its length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n")
                                            << QByteArray(64 * 1024, 'x') << HttpFailure::TooLarge << large;
    }
    void endlessAnswersAreCut()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, unit);
        QFETCH(HttpFailure, failure);
        QFETCH(QString, said);
        EndlessServer server(prefix, unit);
        HttpTransfer transfer;
        // The heap is read before the request, so only the rise caused by the exchange is judged.
        const qint64 before = heapInUse();
        qint64 peak = before;
        // The timer fires while the transfer turns the event loop, which samples the heap during
        // the call, about once a millisecond.
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] { peak = std::max(peak, heapInUse()); });
        sample.start(1);
        QElapsedTimer clock;
        clock.start();
        const HttpResult r = transfer.Post(server.url(), "a=1", QStringLiteral("text/plain"));
        sample.stop();
        // One more reading after the call, in case the heap grew after the timer last fired.
        peak = std::max(peak, heapInUse());
        QCOMPARE(r.failure, failure);
        QVERIFY2(r.error.contains(said) && r.error.contains(server.url().authority()), qPrintable(r.error));
        // The rise takes in the server's buffers too, since both ends live in this process.
        QVERIFY2(peak - before < 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB").arg((peak - before) >> 20)));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        // The server was cut off long before it ran out.
        QVERIFY(server.sent < server.total);
    }

    // A server that keeps sending a byte at a time never stalls, and still meets the deadline of
    // the whole exchange (the clock here moves a second a byte).
    void slowDripMeetsTheDeadline()
    {
        // Milliseconds of a clock that moves only when the server queues a byte, so the test does
        // not wait thirty real seconds.
        qint64 now = 0;
        EndlessServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x", true);
        server.onUnit = [&] { now += 1000; };
        HttpTransfer transfer;
        transfer.setClock([&] { return now; });
        // At 1000 ms a byte, 30000 ms are used up after 30 of the 100000 bytes announced.
        transfer.setDeadline(30000);
        const HttpResult r = transfer.Get(server.url());
        QCOMPARE(r.failure, HttpFailure::Deadline);
        QCOMPARE(r.networkError, int(QNetworkReply::TimeoutError));
        QVERIFY2(r.error.contains(QStringLiteral("%1 δεν ολοκλήρωσε την απάντησή του").arg(server.url().toDisplayString(QUrl::RemovePath)))
                     && r.error.contains(QStringLiteral("(30 δευτερόλεπτα)")),
                 qPrintable(r.error));
        // Leaves ten bytes beyond the thirty for those queued before the client looks at the clock
        // and closes.
        QVERIFY2(server.sent <= 40, qPrintable(QString::number(server.sent)));
    }

    // The deadline is the whole request's, however many redirects it follows (the clock here moves
    // ten seconds a hop).
    void redirectsShareOneDeadline()
    {
        qint64 now = 0;
        LoopbackHttpServer server;
        server.keepAlive = true;
        // Each answer sends the client back to the same path and moves the clock on by 10000 ms.
        server.route(QStringLiteral("/hop"), [&](const LoopbackHttpServer::Request&) {
            now += 10000;
            LoopbackHttpServer::Response r;
            r.raw = "HTTP/1.1 302 Found\r\nLocation: /hop\r\nContent-Length: 0\r\n\r\n";
            return r;
        });
        HttpTransfer transfer;
        transfer.setClock([&] { return now; });
        transfer.setDeadline(30000);
        const HttpResult r = transfer.Get(server.url(QStringLiteral("/hop")));
        QCOMPARE(r.failure, HttpFailure::Deadline);
        QVERIFY2(r.error.contains(QStringLiteral("(30 δευτερόλεπτα)")), qPrintable(r.error));
        // After three hops the clock stands at 30000, which already meets the deadline, so no
        // fourth request goes out. Were the time counted per hop, 10000 would never reach it.
        QCOMPARE(server.requests().size(), 3);
    }

    // A redirect to what is no http or https address is called so, naming it; one from https to
    // http is less safe. Neither is followed.
    void redirectsNotFollowed_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<HttpFailure>("failure");
        QTest::addColumn<QString>("said");
        // The place of the address is filled in by each row, so a row pins exactly how its address
        // is shown.
        const QString invalid = QStringLiteral("παρέπεμψε σε διεύθυνση που δεν είναι έγκυρη διεύθυνση http ή https: «%1».");
        QTest::newRow("port 99999") << QByteArray("http://127.0.0.1:99999/x") << HttpFailure::InvalidRedirect << invalid.arg("http://127.0.0.1:99999/x");
        // 65536 is the first number above the highest port, 65535.
        QTest::newRow("port 65536") << QByteArray("https://127.0.0.1:65536/") << HttpFailure::InvalidRedirect << invalid.arg("https://127.0.0.1:65536/");
        QTest::newRow("no host") << QByteArray("http:///x") << HttpFailure::InvalidRedirect << invalid.arg("http:///x");
        QTest::newRow("ftp") << QByteArray("ftp://example.gr/") << HttpFailure::InvalidRedirect << invalid.arg("ftp://example.gr/");
        // Port 0 fits the syntax of an address, unlike 99999, yet it is refused with the same
        // message.
        QTest::newRow("port 0") << QByteArray("http://127.0.0.1:0/x") << HttpFailure::InvalidRedirect << invalid.arg("http://127.0.0.1:0/x");
        // The address as the user reads it: Greek letters sent as UTF-8 or escaped, a control byte
        // written out rather than sent to the terminal or the window.
        QTest::newRow("a Greek name") << QByteArray("ftp://\xCE\xB1\xCE\xB2.gr/") << HttpFailure::InvalidRedirect
                                      << invalid.arg(u"ftp://αβ.gr/"_s);
        // The escapes are the UTF-8 bytes of α, β and π, and the message shows the letters.
        QTest::newRow("a Greek name, escaped") << QByteArray("ftp://%CE%B1%CE%B2.gr/%CF%80") << HttpFailure::InvalidRedirect
                                               << invalid.arg(u"ftp://αβ.gr/π"_s);
        QTest::newRow("an escape byte") << QByteArray("http://127.0.0.1:99999/\x1B[2J") << HttpFailure::InvalidRedirect
                                        << invalid.arg(u"http://127.0.0.1:99999/\\x1B[2J"_s);
        // The same byte is shown differently from the row above: there the port makes the address
        // unreadable and the byte is written as \x1B, here the address parses and the byte keeps
        // its percent form.
        QTest::newRow("an escape byte in a sound address") << QByteArray("ftp://a.gr/\x1B[2J") << HttpFailure::InvalidRedirect
                                                           << invalid.arg(u"ftp://a.gr/%1B[2J"_s);
        // The bytes E2 80 AE are U+202E, which would turn round the text after it on screen. The
        // literal is split because a hexadecimal escape would take the following e as one more
        // digit.
        QTest::newRow("a direction override") << QByteArray("ftp://a.gr/\xE2\x80\xAE" "exe.pdf") << HttpFailure::InvalidRedirect
                                              << invalid.arg(u"ftp://a.gr/\\u202Eexe.pdf"_s);
        QTest::newRow("a direction override in the name") << QByteArray("ftp://\xE2\x80\xAE" "ab.gr/") << HttpFailure::InvalidRedirect
                                                          << invalid.arg(u"ftp://\\u202Eab.gr/"_s);
        // E9 alone is not valid UTF-8 and is shown as the Latin-1 letter é.
        QTest::newRow("bytes of no character set") << QByteArray("http://127.0.0.1:99999/caf\xE9") << HttpFailure::InvalidRedirect
                                                   << invalid.arg(u"http://127.0.0.1:99999/café"_s);
    }
    void redirectsNotFollowed()
    {
        QFETCH(QByteArray, location);
        QFETCH(HttpFailure, failure);
        QFETCH(QString, said);
        LoopbackHttpServer server;
        server.route(QStringLiteral("/away"), [location](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.raw = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
            return r;
        });
        const HttpResult r = HttpTransfer().Get(server.url(QStringLiteral("/away")));
        QCOMPARE(r.failure, failure);
        QCOMPARE(r.networkError, int(QNetworkReply::ProtocolUnknownError));
        // The message has to name both ends: the address it was sent to and the server that sent
        // it there.
        QVERIFY2(r.error.contains(said) && r.error.contains(server.url(QString()).authority()), qPrintable(r.error));
        QVERIFY(!r.error.contains(QStringLiteral("λιγότερο ασφαλή")));
        // Only the first request was made; nothing went to the address in Location.
        QCOMPARE(server.requests().size(), 1);
    }

    void redirectLoopEnds()
    {
        LoopbackHttpServer server;
        server.keepAlive = true;
        server.route(QStringLiteral("/loop"), [](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.raw = "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n";
            return r;
        });
        const HttpResult r = HttpTransfer().Get(server.url(QStringLiteral("/loop")));
        QCOMPARE(r.failure, HttpFailure::Redirects);
        // The first request and twenty redirects followed; the answer to the last one ends the
        // call.
        QCOMPARE(server.requests().size(), 21);
    }

    // HTTPS against a real TLS server whose authority the process trusts.
    void initTestCase()
    {
        // Returns without failing, so that the tests without TLS still run.
        if (!m_certificates.ok)
            return;
        // Takes a copy of the process-wide configuration, adds the test authority to it and sets
        // it back. The connections made afterwards then trust the test site without any setting on
        // the transfer.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(m_certificates.authority);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    // A kept encrypted connection is reused from post to post; once the site closed it (its close
    // alert waiting, unread), the next post goes on a new one and arrives.
    void httpsKeepsItsConnectionWhileOpen()
    {
        QVERIFY2(m_certificates.ok, qPrintable(m_certificates.error));
        TlsSite site(m_certificates.good);
        HttpTransfer transfer;
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        // Each post has to come back whole before the next, so the handshake count below speaks of
        // reuse in a row.
        for (int i = 1; i <= 400; ++i) {
            const HttpResult r = transfer.Post(site.url(QStringLiteral("/.prog/parser.php")), "data=" + QByteArray::number(i), form);
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        // One handshake for a run of 400 posts.
        QCOMPARE(site.Handshakes(), 1);
        QCOMPARE(transfer.Connections(), 1);
        // Closing three times shows that the replacement connection is kept, and given up, just as
        // the first was.
        for (int round = 0; round < 3; ++round) {
            site.CloseConnections();
            const HttpResult r = transfer.Post(site.url(QStringLiteral("/.prog/parser.php")), "data=after", form);
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        // 400 posts and three more make 403. Each close costs one new handshake: 1 + 3 = 4.
        QCOMPARE(site.Requests(), 403);
        QCOMPARE(site.Handshakes(), 4);
    }

    // A server that sends its close alert and ends the connection two seconds later: a dialog
    // open meanwhile turns the event loop, which reads the alert. The kept connection is not used
    // for the next post, which goes on a new one and arrives, each of eight times.
    void httpsCloseSeenByAnyLoopIsHeeded()
    {
        QVERIFY2(m_certificates.ok, qPrintable(m_certificates.error));
        TlsSite site(m_certificates.good);
        HttpTransfer transfer;
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        // Successes are counted and errors gathered rather than stopping at the first, so a
        // failure that comes only now and then shows how often it came.
        int arrived = 0;
        QStringList errors;
        for (int i = 1; i <= 8; ++i) {
            const HttpResult r = transfer.Post(site.url(QStringLiteral("/.prog/parser.php")), "data=" + QByteArray::number(i), form);
            if (r.ok)
                ++arrived;
            else
                errors << r.error;
            // The alert goes out now and the connection stays open for 2000 ms. The wait below
            // lasts 200 ms, so at the next post only the alert tells that the connection is
            // finished.
            site.CloseConnections(2000);
            // The dialog stands open while the alert comes.
            QTest::qWait(200);
        }
        QVERIFY2(arrived == 8, qPrintable(QStringLiteral("%1 of 8: ").arg(arrived) + errors.join(u'\n')));
        QCOMPARE(site.Requests(), 8);
        // As many handshakes as posts: no connection carried two.
        QCOMPARE(site.Handshakes(), 8);
    }

    void refusedCertificateSaysWhy_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("reason");
        QTest::newRow("self-signed") << QStringLiteral("self") << QStringLiteral("είναι αυτο-υπογεγραμμένο");
        QTest::newRow("expired") << QStringLiteral("expired") << QStringLiteral("έχει λήξει");
        // The site is addressed by its IP address, so that is the name the message has to give.
        QTest::newRow("another name") << QStringLiteral("other") << QStringLiteral("έχει εκδοθεί για άλλο όνομα και όχι για «127.0.0.1»");
    }
    void refusedCertificateSaysWhy()
    {
        QFETCH(QString, which);
        QFETCH(QString, reason);
        QVERIFY2(m_certificates.ok, qPrintable(m_certificates.error));
        TlsSite site(which == u"self" ? m_certificates.selfSigned : which == u"expired" ? m_certificates.expired : m_certificates.otherName);
        const HttpResult r = HttpTransfer().Post(site.url(QStringLiteral("/.prog/parser.php")), "data=1", QStringLiteral("text/plain"));
        QCOMPARE(r.failure, HttpFailure::Certificate);
        QVERIFY2(r.error.startsWith(QStringLiteral("Το πιστοποιητικό ασφαλείας του διακομιστή https://127.0.0.1:%1 δεν έγινε δεκτό: ").arg(site.port()))
                     && r.error.contains(reason),
                 qPrintable(r.error));
        // The handshake fails before any request is sent, so the post's data never reached the
        // site.
        QCOMPARE(site.Requests(), 0);
    }

    // Through a web proxy: a tunnel to the site, kept from post to post; a proxy that refuses the
    // tunnel and one that is down are each named as such, not as the site.
    void httpsThroughAProxy()
    {
        QVERIFY2(m_certificates.ok, qPrintable(m_certificates.error));
        TlsSite site(m_certificates.good);
        ConnectProxy proxy;
        HttpTransfer transfer;
        transfer.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        for (int i = 0; i < 3; ++i) {
            const HttpResult r = transfer.Post(site.url(QStringLiteral("/.prog/parser.php")), "data=1", QStringLiteral("text/plain"));
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        // One tunnel was asked for in three posts, by the site's host and port.
        QCOMPARE(proxy.asked, QList<QByteArray>{"127.0.0.1:" + QByteArray::number(site.port())});
        QCOMPARE(site.Handshakes(), 1);

        // A proxy of the same thread relays the site's close only when the loop turns: the refusal
        // is asked of a new transfer.
        proxy.refuse = true;
        HttpTransfer refusedWay;
        refusedWay.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        const HttpResult refused = refusedWay.Post(site.url(QStringLiteral("/.prog/parser.php")), "data=2", QStringLiteral("text/plain"));
        QCOMPARE(refused.failure, HttpFailure::ProxyRefused);
        QCOMPARE(refused.error, QStringLiteral("Ο διακομιστής μεσολάβησης (proxy) 127.0.0.1:%1 δεν άνοιξε τη σύνδεση προς τον https://127.0.0.1:%2 (HTTP 403).")
                                    .arg(proxy.port())
                                    .arg(site.port()));

        // As in unreachableServerFails, the port of a listener that is gone again.
        quint16 down;
        {
            QTcpServer gone;
            gone.listen(QHostAddress::LocalHost, 0);
            down = gone.serverPort();
        }
        // Both schemes are tried because they use a proxy differently: https asks it for a tunnel,
        // plain http hands it the request itself.
        for (const QString& scheme : {QStringLiteral("https"), QStringLiteral("http")}) {
            HttpTransfer viaDown;
            viaDown.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), down));
            const HttpResult r = viaDown.Post(QUrl(QStringLiteral("%1://127.0.0.1:%2/.prog/parser.php").arg(scheme).arg(site.port())), "data=3",
                                              QStringLiteral("text/plain"));
            QCOMPARE(r.failure, HttpFailure::ProxyDown);
            // A proxy that is down must not pass for a site that cannot be reached, so the result
            // answers false here.
            QVERIFY(!r.Unreachable());
            QVERIFY2(r.error.startsWith(QStringLiteral("Ο διακομιστής μεσολάβησης (proxy) 127.0.0.1:%1 δεν δέχεται συνδέσεις").arg(down)), qPrintable(r.error));
        }
        // The three posts of the first loop; neither the refused tunnel nor the dead proxy let one
        // through.
        QCOMPARE(site.Requests(), 3);
    }

    void refusedAddressIsNamedInGreek()
    {
        // No server is needed: the scheme alone decides, and the message repeats the address in
        // full.
        const HttpResult r = HttpTransfer().Get(QUrl(QStringLiteral("ftp://example.gr/a")));
        QCOMPARE(r.error, QStringLiteral("Μόνο διευθύνσεις http και https γίνονται δεκτές: ftp://example.gr/a"));
        // Port 0 is no server's: the address is called invalid, not a server that refused.
        const HttpResult zero = HttpTransfer().Get(QUrl(QStringLiteral("http://127.0.0.1:0/a")));
        QCOMPARE(zero.failure, HttpFailure::Address);
        QCOMPARE(zero.error, QStringLiteral("Η διεύθυνση http://127.0.0.1:0/a δεν είναι έγκυρη: η θύρα 0 δεν είναι θύρα διακομιστή."));
    }
};

// A QCoreApplication is enough here: the sockets and timers need an event loop, and no test makes
// a window.
QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_httptransfer.moc"
