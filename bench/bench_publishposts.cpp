// A publishing run of 100 estates with 3 new photo-sized pictures each (400 posts) to a site that
// answers every post after 20 ms, as a real site does, against its floor: a plain client posting
// the same bodies one by one over one connection to the same site (Python's HTTP client). Once
// over HTTP and once over HTTPS, the site with a certificate of the benchmark's own authority,
// which the program trusts through the process's TLS configuration and Python's client through
// its ssl module. The site runs in a process of its own, so the CPU counted is the client's alone.
// Medians of alternating runs: the run's wall time within 1.1 times the floor's, its CPU per post
// within 2 times the floor's. The run keeps its confirmation log on the ordinary disk of the
// temporary folder, each add's line on the disk before the add goes.

#include "BenchPlainClient.h"
#include "BenchRuns.h"
#include "BenchTiming.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "support/TlsSite.h"
#include "types/TypeCatalogue.h"
#include "webpublish/PublishList.h"
#include "webpublish/WebPost.h"
#include "webpublish/WebPostWindow.h"

#include <QApplication>
#include <QDir>
#include <QNetworkProxy>
#include <QSslConfiguration>

namespace {

constexpr int Runs = 5;

struct Timing
{
    double wall = 0, cpu = 0;
};

Timing Measure(const std::function<void()>& fn)
{
    Timing t;
    t.cpu = CpuMillis([&] { t.wall = Millis(fn); });
    return t;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The publishing run against the plain client on one site: false when over budget. The
// certificate, its key and the authority's PEM files make it an https site.
bool Compare(const TestFolder& folder, int Estates, qint64 photoBytes, const QString& certificate = {},
             const QString& key = {}, const QString& authority = {})
{
    SiteProcess site(folder.file(QStringLiteral("bodies.bin")), certificate, key);
    settings().WebServer = site.server();
    settings().WebUserName = QStringLiteral("office");
    settings().WebPassword = QStringLiteral("pass");
    CurrentUser.CanPublish = true;
    const QUrl parser = site.url(QStringLiteral("/.prog/parser.php"));

    PublishList estates;
    int connections = 0;
    const auto program = [&] {
        dbMain->Execute(QStringLiteral("UPDATE est_advertise SET adv_postaction=2"));
        dbMain->Execute(QStringLiteral("UPDATE est_images SET img_postaction=1"));
        estates.Clear();
        for (qint32 id = 1; id <= Estates; ++id) {
            auto item = PublishItemPtr::create();
            item->LoadEstate(id);
            item->WebAction = PostState::Update;
            estates.Add(item);
        }
        return Measure([&] {
            WebPostWindow w;
            w.Initialize(&estates, nullptr);
            w.DoPost();
            connections = w.Post().Connections();
        });
    };
    // The warm-up run gives the bodies the floor posts.
    program();
    const QList<QByteArray> bodies = site.TakeBodies();
    const auto floor = [&] {
        const PlainPosts plain = PostWithPython(parser, bodies, authority);
        return Timing{plain.wall, plain.cpu};
    };
    floor();
    QList<double> programWall, floorWall, programCpu, floorCpu;
    for (int run = 0; run < Runs; ++run) {
        const OnOneProcessor pinned;
        const Timing p = program();
        const Timing f = floor();
        programWall << p.wall;
        programCpu << p.cpu;
        floorWall << f.wall;
        floorCpu << f.cpu;
    }
    const double posts = std::max<qsizetype>(bodies.size(), 1);
    qint64 bytes = 0;
    for (const QByteArray& body : bodies)
        bytes += body.size();
    const QString scheme = site.url({}).scheme();
    std::printf("publishing over %s: %d estates, %lld posts per run, pictures of %lld bytes, bodies of %lld bytes on average, "
                "site answering after %d ms; medians of %d alternating runs\n",
                qPrintable(scheme), Estates, qint64(bodies.size()), photoBytes, qint64(bytes / posts), SiteDelayMillis, Runs);
    std::printf("connections the run opened: %d%s\n", connections, scheme == QLatin1String("https") ? " (a TLS handshake each)" : "");
    const double pw = MedianOf(programWall), fw = MedianOf(floorWall);
    const double pc = MedianOf(programCpu) / posts, fc = MedianOf(floorCpu) / posts;
    const bool wallOk = pw <= 1.1 * fw, cpuOk = pc <= 2 * fc;
    std::printf("%-28s %9.1f ms   floor %9.1f ms   ratio %5.2f x   budget 1.1 x   %s\n", "run, wall time", pw, fw, pw / fw,
                wallOk ? "ok" : "OVER");
    std::printf("%-28s %9.3f ms   floor %9.3f ms   ratio %5.2f x   budget 2 x     %s\n", "CPU per post", pc, fc, pc / fc,
                cpuOk ? "ok" : "OVER");
    return wallOk && cpuOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (RunsAsSite(argc, argv)) {
        QCoreApplication app(argc, argv);
        return ServeAsSite(argc, argv);
    }
    QApplication app(argc, argv);
    // BENCH_ESTATES makes a shorter run for a quick look; the budgets hold for the full hundred.
    const int Estates = qEnvironmentVariableIsSet("BENCH_ESTATES") ? qEnvironmentVariableIntValue("BENCH_ESTATES") : 100;
    TestFolder folder;
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LangList().InitLanguages();
    settings().PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
    QDir().mkpath(settings().PhotosFolder);
    const qint64 photoBytes = WritePhoto(settings().PhotosFolder + QStringLiteral("p.jpg"));
    {
        Transaction tr(*dbMain);
        for (int i = 0; i < Estates; ++i) {
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code, est_sm, est_scopeprice) VALUES (?,?,?,?)"),
                            {NewUID(), QStringLiteral("K%1").arg(i), 50 + i % 200, 1000.0 * (i % 500)});
            const qint64 id = dbMain->LastInsertId();
            dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_title, adv_text, adv_postaction) VALUES (?,?,?,2)"),
                            {id, QStringLiteral("<GR>Τίτλος %1</GR>").arg(i),
                             QStringLiteral("<GR>Πωλείται διαμέρισμα %1 τ.μ. με θέα και πάρκινγκ.</GR>").arg(50 + i % 200)});
            for (int p = 0; p < 3; ++p)
                dbMain->Execute(QStringLiteral("INSERT INTO est_images (est_id, img_name, img_descr, img_basic, img_webimage, "
                                               "img_postaction) VALUES (?, 'p.jpg', ?, ?, 1, 1)"),
                                {id, QStringLiteral("Εικόνα %1").arg(p + 1), p == 0 ? 1 : 0});
        }
        for (const char* sql : {"UPDATE locations SET loc_postaction=4", "UPDATE scopes SET scope_postaction=4",
                                "UPDATE types SET type_postaction=4", "UPDATE type_fields SET field_postaction=4"})
            dbMain->Execute(QString::fromLatin1(sql));
        tr.Commit();
    }
    ScopeList().LoadScopes();
    LocList().LoadLocations();
    TypeList().LoadTypes();

    // The https site's identity, signed by an authority of the benchmark's own that the program trusts.
    TestCertificates certificates;
    if (!certificates.ok) {
        std::fprintf(stderr, "the certificates could not be made: %s\n", qPrintable(certificates.error));
        return 2;
    }
    const QString certificate = folder.file(QStringLiteral("site.pem")), key = folder.file(QStringLiteral("site.key")),
                  authority = folder.file(QStringLiteral("authority.pem"));
    if (!WriteFile(certificate, certificates.good.certificate.toPem()) || !WriteFile(key, certificates.good.key.toPem())
        || !WriteFile(authority, certificates.authority.toPem())) {
        std::fprintf(stderr, "the certificates could not be written\n");
        return 2;
    }
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificate(certificates.authority);
    QSslConfiguration::setDefaultConfiguration(trusted);
    const bool plainOk = Compare(folder, Estates, photoBytes);
    const bool tlsOk = Compare(folder, Estates, photoBytes, certificate, key, authority);
    return plainOk && tlsOk ? 0 : 1;
}
