#include "platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"

#include <QNetworkReply>
#include <QtTest>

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

    void refusedAddressIsNamedInGreek()
    {
        const HttpResult r = HttpTransfer().Get(QUrl(QStringLiteral("ftp://example.gr/a")));
        QCOMPARE(r.error, QStringLiteral("Μόνο διευθύνσεις http και https γίνονται δεκτές: ftp://example.gr/a"));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_httptransfer.moc"
