#pragma once
// What the transfer benchmarks compare against: a plain client (Python's own HTTP client) that posts
// each body over one connection and waits for its answer before the next, and the median of a run
// of timings.
// For the publishing benchmarks also the site itself, in a process of its own so that its work is
// never counted as the program's, and a photo of the size an office publishes.

#include "core/ElementStrings.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// Python's HTTP client posting the bodies one after another over one connection, in a process of
// its own that reports the wall and CPU time of the posts alone, not of its start. The event loop
// runs meanwhile, so a site served by this very process answers. An https address is posted to
// over TLS (http.client with the ssl module), trusting the authority in the PEM file authority.
struct PlainPosts
{
    double wall = 0, cpu = 0;   // ms
};

inline PlainPosts PostWithPython(const QUrl& url, const QList<QByteArray>& bodies, const QString& authority = {})
{
    static const char* const script = R"(
import http.client, ssl, struct, sys, time
host, port, path, name, authority = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
data = open(name, 'rb').read()
bodies, at = [], 0
while at < len(data):
    n = struct.unpack('>I', data[at:at + 4])[0]
    at += 4
    n = 0 if n == 0xFFFFFFFF else n
    bodies.append(data[at:at + n])
    at += n
wall, cpu = time.perf_counter(), time.process_time()
if authority:
    connection = http.client.HTTPSConnection(host, port, context=ssl.create_default_context(cafile=authority))
else:
    connection = http.client.HTTPConnection(host, port)
for body in bodies:
    connection.request('POST', path, body, {'Content-Type': 'application/x-www-form-urlencoded'})
    connection.getresponse().read()
print((time.perf_counter() - wall) * 1000, (time.process_time() - cpu) * 1000)
)";
    const QString name = QDir::temp().filePath(QStringLiteral("orvalis-bench-bodies-%1.bin").arg(QCoreApplication::applicationPid()));
    {
        QFile file(name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QDataStream out(&file);
        for (const QByteArray& body : bodies)
            out << body;
    }
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&python, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&python, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), url.host(),
                                             QString::number(url.port(80)), url.path(), name, authority});
    loop.exec();
    QFile::remove(name);
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    if (python.exitCode() != 0 || figures.size() != 2) {
        std::fprintf(stderr, "the plain client failed\n");
        std::exit(2);
    }
    return {figures.at(0).toDouble(), figures.at(1).toDouble()};
}

// A 320 × 240 photo as offices publish them: a gradient with fine grain, about 34 KB of JPEG (a
// flat picture of the same size makes 2 KB and hides what a real picture costs).
inline qint64 WritePhoto(const QString& path)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    QRandomGenerator grain(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int n = int(grain.bounded(48));
            picture.setPixel(x, y, qRgb((x * 255 / 320 + n) % 256, (y * 255 / 240 + n) % 256, (x + y + n) % 256));
        }
    picture.save(path, "jpeg", 80);
    return QFile(path).size();
}

// The site answers each publishing post after this long, as a real one does.
constexpr int SiteDelayMillis = 20;

// Run as "<bench> --site BODIES [CERTIFICATE KEY]": the agency's site on the loopback, over TLS
// with that identity when one is given. It writes its port on the first line of its output,
// answers every chunk of a publishing post as taken, after the delay, and appends each body to
// BODIES until "/.prog/stop" is asked for.
inline int ServeAsSite(const QString& bodiesFile, const QString& certificate = {}, const QString& key = {})
{
    std::unique_ptr<LoopbackHttpServer> tls;
    if (!certificate.isEmpty()) {
        QFile keyFile(key);
        keyFile.open(QIODevice::ReadOnly);
        tls = std::make_unique<LoopbackHttpServer>(QSslCertificate::fromPath(certificate).value(0), QSslKey(keyFile.readAll(), QSsl::Ec));
    }
    std::unique_ptr<LoopbackHttpServer> plain = tls ? nullptr : std::make_unique<LoopbackHttpServer>();
    LoopbackHttpServer& site = tls ? *tls : *plain;
    site.keepAlive = true;
    auto recording = std::make_shared<QFile>(bodiesFile);
    recording->open(QIODevice::WriteOnly | QIODevice::Truncate);
    site.route(QStringLiteral("/.prog/stop"), [recording](const LoopbackHttpServer::Request&) {
        recording->close();
        return LoopbackHttpServer::Response{200, "ok"};
    });
    site.route(QStringLiteral("/.prog/parser.php"), [recording](const LoopbackHttpServer::Request& request) {
        if (recording->isOpen()) {
            QDataStream out(recording.get());
            out << request.body;
        }
        const qsizetype at = request.body.indexOf("&data=");
        const QString data = LoopbackHttpServer::DecodeFormValue(at < 0 ? QByteArray() : request.body.mid(at + 6));
        QString results;
        for (const QString& chunk : SplitXMLElements(GetXMLValue(data, QStringLiteral("xml"), ValueKind::Text).toString(), QStringLiteral("chunk"))) {
            if (chunk.isEmpty())
                continue;
            const QString body = GetXMLValue(chunk, QStringLiteral("data"), ValueKind::Text).toString();
            results += QStringLiteral("<result><table>%1</table><error>0</error><id>%2</id></result>")
                           .arg(GetXMLValue(chunk, QStringLiteral("table"), ValueKind::Text).toString())
                           .arg(GetXMLValue(body, QStringLiteral("id"), ValueKind::Whole).toInt());
        }
        QThread::msleep(SiteDelayMillis);
        return LoopbackHttpServer::Response{200, ("<xml>" + results + "</xml>").toUtf8(), "text/html"};
    });
    std::printf("%d\n", int(site.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

inline bool RunsAsSite(int argc, char** argv)
{
    return (argc == 3 || argc == 5) && std::strcmp(argv[1], "--site") == 0;
}

// ServeAsSite with the arguments the site's process was started with.
inline int ServeAsSite(int argc, char** argv)
{
    return argc == 5 ? ServeAsSite(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]))
                     : ServeAsSite(QString::fromLocal8Bit(argv[2]));
}

// The site's process, started from the benchmark's own program; it ends with this object. Given
// the PEM files of a certificate and its key, it is an https site.
class SiteProcess
{
public:
    explicit SiteProcess(const QString& bodiesFile, const QString& certificate = {}, const QString& key = {})
        : m_bodies(bodiesFile), m_scheme(certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = {QStringLiteral("--site"), bodiesFile};
        if (!certificate.isEmpty())
            arguments << certificate << key;
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
        m_process.waitForReadyRead(30000);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~SiteProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path)); }
    // As the publishing options name it: an https site with its scheme.
    QString server() const
    {
        return (m_scheme == QLatin1String("https") ? QStringLiteral("https://") : QString()) + QStringLiteral("127.0.0.1:%1").arg(m_port);
    }
    // The bodies posted so far; the site keeps no more after this.
    QList<QByteArray> TakeBodies()
    {
        PostPlainly(url(QStringLiteral("/.prog/stop")), {QByteArray()});
        QList<QByteArray> bodies;
        QFile file(m_bodies);
        if (file.open(QIODevice::ReadOnly)) {
            QDataStream in(&file);
            while (!in.atEnd()) {
                QByteArray body;
                in >> body;
                bodies << body;
            }
        }
        return bodies;
    }

private:
    QProcess m_process;
    QString m_bodies;
    QString m_scheme;
    int m_port = 0;
};
