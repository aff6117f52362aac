#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a fixed status and body,
// or from a handler; every request is recorded. ServePublishing makes it the agency's web site:
// it takes publishing posts, answers them as the site does (or as a test scripts it) and lists
// what was published for the web check. It runs on the test's own thread, so it answers
// while the code under test waits in its local event loop.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QSslCertificate;
class QSslKey;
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
        bool drop = false;                  // close the connection without a word of answer
        bool withoutLength = false;         // no Content-Length: the body ends where the connection does
        QByteArray raw = {};                // written as it stands, status line and all, in place of the above
    };
    using Handler = std::function<Response(const Request&)>;

    // A publishing post as the site read it: the raw body and its form fields, decoded.
    struct SitePost
    {
        QByteArray raw;
        QHash<QString, QString> fields;
        QString data() const { return fields.value(QStringLiteral("data")); }
    };
    // Dropped: the site takes the post and closes the connection without a word of answer.
    enum class SiteAnswer { Results, BadCredentials, Failed, Empty, ParseError, Warning, ServerError, Stall, Dropped };

    LoopbackHttpServer();
    // The same server over TLS, with that identity; its addresses are https ones.
    LoopbackHttpServer(const QSslCertificate& certificate, const QSslKey& key);
    ~LoopbackHttpServer() override;

    void route(const QString& path, int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    void route(const QString& path, Handler handler);
    // A path that is not routed answers 404.

    QUrl url(const QString& path) const;
    quint16 port() const;
    const QList<Request>& requests() const { return m_requests; }
    // How many connections the clients opened so far.
    int Connections() const { return m_connections; }
    // Answers keep the connection open for the next request, as a real server does; by default
    // each answer closes it.
    bool keepAlive = false;
    // No more connections: the next request meets a closed port.
    void Close();
    // The open connections closed, as a server closes those that lay idle too long.
    void CloseConnections();

    // "/.prog/parser.php" and "/.prog/objects.php" of the agency's site.
    void ServePublishing();
    // The next posts answer so, one each in order; then with results again.
    void QueueAnswer(SiteAnswer answer);
    // The result of every chunk of that table and id carries the error.
    void FailChunk(const QString& table, qint32 id, int error = 5);
    const QList<SitePost>& SitePosts() const { return m_sitePosts; }
    // The estates the site lists (id, code), in order; posts of "objects" add and delete them.
    QList<QPair<qint32, QString>> SiteEstates;
    // A site that keeps what it took, of every table ("table/id"), and refuses (error 9) to add
    // what it holds or to delete what it does not hold.
    bool RefuseSecondAdd = false;
    QSet<QString> SiteHolds;
    // A front end that answers each post twice: the site takes every post, and each after the
    // first gets the second answer to the one before it.
    bool AnswerTwice = false;
    // A front end that passes every delete on to the site but drops an add of something it passed a
    // delete of, and answers the post that held it with the answer it gave the post before.
    bool DropAddsAfterDelete = false;
    // A site whose every result names the action it answers (add, delete), as a newer site's does.
    bool NamesActions = false;
    // A front end that passes on only the first chunk of each table and id in a post, and answers
    // the others with that one's result.
    bool OneChunkPerItem = false;
    // The five escapes of a form value undone, the bytes read in the Greek code page.
    static QString DecodeFormValue(const QByteArray& value);

private:
    void serve(QTcpSocket* socket);

    explicit LoopbackHttpServer(QTcpServer* server);
    void take();

    QTcpServer* m_server;
    QHash<QString, Handler> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<Request> m_requests;
    QList<SitePost> m_sitePosts;
    QList<SiteAnswer> m_answers;
    QHash<QString, int> m_failing;
    QString m_lastResults;
    QSet<QString> m_deletesPassed;
    QString m_answerGiven;
    int m_connections = 0;
    bool m_tls = false;
};
