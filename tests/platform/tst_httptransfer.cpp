#include "platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QtTest>
#include <algorithm>

class TestHttpTransfer : public QObject
{
    Q_OBJECT
private slots:
    void getReturnsBodyOfSuccess()
    {
        LoopbackHttpServer server;
        server.route(QStringLiteral("/a.uue"), 200, "begin 644 a\n");
        const HttpResult r = HttpTransfer().Get(server.url(QStringLiteral("/a.uue")));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("begin 644 a\n"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::newRow("error page") << QStringLiteral("/missing") << 404;
        QTest::newRow("server error") << QStringLiteral("/broken") << 500;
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
        const QUrl url = address.startsWith(u'/') ? server.url(address) : QUrl(address);
        const HttpResult r = HttpTransfer().Get(url);
        QVERIFY(!r.ok);
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.status, status);
        QVERIFY(!r.error.isEmpty());
    }

    void unreachableServerFails()
    {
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
        server.route(QStringLiteral("/hang"), [](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.hang = true;
            return r;
        });
        server.route(QStringLiteral("/big"), 200, QByteArray(4096, 'x'));
        HttpTransfer transfer;
        transfer.setTimeout(200);
        // A time-out reads as the network layer's cancel, never as the user's.
        const HttpResult hung = transfer.Get(server.url(QStringLiteral("/hang")));
        QVERIFY(!hung.ok);
        QCOMPARE(hung.networkError, int(QNetworkReply::OperationCanceledError));
        QVERIFY(!hung.cancelled);
        transfer.setMaxBytes(1000);
        QVERIFY(!transfer.Get(server.url(QStringLiteral("/big"))).ok);
        transfer.setMaxBytes(4096);
        QVERIFY(transfer.Get(server.url(QStringLiteral("/big"))).ok);
    }

    void postSendsBodyAndType()
    {
        LoopbackHttpServer server;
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
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char('a' + (i / 4096) % 26);
        const HttpResult large = HttpTransfer().Post(server.url(QStringLiteral("/post")), big,
                                                     QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY2(large.ok, qPrintable(large.error));
        QCOMPARE(server.requests().last().body.size(), big.size());
        QVERIFY(server.requests().last().body == big);
    }

    void droppedPostIsNeverResent()
    {
        // The server takes the post and closes the connection without answering: it may have
        // acted on it, so the post fails and is not sent again.
        LoopbackHttpServer server;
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
        QCOMPARE(r.error, QStringLiteral("Ο διακομιστής έκλεισε τη σύνδεση πριν απαντήσει."));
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
        // first few exchanges. Over the loopback a post takes a millisecond or two; the median of
        // a run of posts stays far below the stall.
        LoopbackHttpServer server;
        server.keepAlive = true;
        server.route(QStringLiteral("/post"), [](const LoopbackHttpServer::Request& req) {
            return LoopbackHttpServer::Response{200, QByteArray::number(req.body.size())};
        });
        HttpTransfer transfer;
        const QByteArray body(20000, 'x');
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        QList<qint64> times;
        for (int i = 0; i < 25; ++i) {
            QElapsedTimer clock;
            clock.start();
            const HttpResult r = transfer.Post(server.url(QStringLiteral("/post")), body, form);
            times << clock.elapsed();
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.body, QByteArray("20000"));
        }
        std::sort(times.begin(), times.end());
        QVERIFY2(times.at(times.size() / 2) < 20, qPrintable(QStringLiteral("median %1 ms").arg(times.at(times.size() / 2))));
        // One connection served them all: the server saw every post whole.
        QCOMPARE(server.requests().size(), 25);
        QCOMPARE(server.Connections(), 1);
    }

    void answersInEveryFraming_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n7\r\n, world\r\n0\r\nX-T: 1\r\n\r\n")
            << true << QByteArray("hello, world") << 0;
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << true
            << QByteArray("ok") << 0;
        QTest::newRow("until closed") << QByteArray("HTTP/1.0 200 OK\r\n\r\nto the end") << true << QByteArray("to the end") << 0;
        QTest::newRow("cut body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort")
                                  << false << QByteArray() << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("cut chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n50\r\nab")
                                   << false << QByteArray() << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("no http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << QByteArray()
                                 << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << false << QByteArray() << int(QNetworkReply::ProtocolFailure);
    }
    void answersInEveryFraming()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        LoopbackHttpServer server;
        server.route(QStringLiteral("/a"), [raw](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.raw = raw;
            return r;
        });
        HttpTransfer transfer;
        transfer.setTimeout(5000);
        const HttpResult r = transfer.Get(server.url(QStringLiteral("/a")));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.body, body);
        QCOMPARE(r.networkError, error);
        QVERIFY(r.ok || !r.error.isEmpty());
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
        server.CloseConnections();
        const HttpResult r = transfer.Post(server.url(QStringLiteral("/ok")), "a=2", form);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.Connections(), 2);
    }

    void redirectsAreFollowedSafely()
    {
        LoopbackHttpServer server;
        server.keepAlive = true;
        const auto redirect = [](const QByteArray& status, const QByteArray& to) {
            return [status, to](const LoopbackHttpServer::Request&) {
                LoopbackHttpServer::Response r;
                r.raw = "HTTP/1.1 " + status + " Moved\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
                return r;
            };
        };
        server.route(QStringLiteral("/old"), redirect("302", "/new?x=1"));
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
        QCOMPARE(server.requests().size(), 4);
    }

    void refusedAddressIsNamedInGreek()
    {
        const HttpResult r = HttpTransfer().Get(QUrl(QStringLiteral("ftp://example.gr/a")));
        QCOMPARE(r.error, QStringLiteral("Μόνο διευθύνσεις http και https γίνονται δεκτές: ftp://example.gr/a"));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_httptransfer.moc"
