// A publishing run of 1,000 estates with 3 new pictures each (4,000 posts) to the loopback site,
// against its floor: a plain client posting the same bodies one by one to the same site. Medians
// of alternating runs; the budget is 3 times the floor, on an ordinary disk as on tmpfs. The run
// stores the site's confirmations a group at a time, so the disk's syncs no longer outweigh the
// transfer; TMPDIR=/dev/shm takes them out altogether and leaves the transfer's own cost.

#include "BenchPlainClient.h"
#include "BenchTiming.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"
#include "webpublish/PublishList.h"
#include "webpublish/WebPostWindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QNetworkProxy>

namespace {

constexpr int Runs = 5;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // BENCH_ESTATES makes a shorter run for a quick look; the budget holds for the full thousand.
    const int Estates = qEnvironmentVariableIsSet("BENCH_ESTATES") ? qEnvironmentVariableIntValue("BENCH_ESTATES") : 1000;
    TestFolder folder;
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LangList().InitLanguages();
    PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
    QDir().mkpath(PhotosFolder);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(PhotosFolder + QStringLiteral("p.jpg"), "jpeg");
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

    LoopbackHttpServer site;
    site.keepAlive = true;
    site.ServePublishing();
    WebServer = QStringLiteral("127.0.0.1:%1").arg(site.port());
    WebUserName = QStringLiteral("office");
    WebPassword = QStringLiteral("pass");
    CurrentUser.CanPublish = true;
    const QUrl parser = site.url(QStringLiteral("/.prog/parser.php"));

    QList<double> program, floor;
    QList<QByteArray> bodies;
    for (int run = 0; run < Runs; ++run) {
        dbMain->Execute(QStringLiteral("UPDATE est_advertise SET adv_postaction=2"));
        dbMain->Execute(QStringLiteral("UPDATE est_images SET img_postaction=1"));
        PublishList estates;
        for (qint32 id = 1; id <= Estates; ++id) {
            auto item = PublishItemPtr::create();
            item->LoadEstate(id);
            item->WebAction = 2;
            estates.Add(item);
        }
        const qsizetype before = site.SitePosts().size();
        program << Millis([&] {
            WebPostWindow w;
            w.Initialize(&estates, nullptr);
            w.DoPost();
        });
        if (bodies.isEmpty())
            for (qsizetype i = before; i < site.SitePosts().size(); ++i)
                bodies << site.SitePosts().at(i).raw;

        floor << Millis([&] { PostPlainly(parser, bodies); });
    }
    const double p = MedianOf(program), f = MedianOf(floor);
    std::printf("publishing: %lld posts per run\n", qint64(bodies.size()));
    std::printf("%-40s %9.1f ms   floor %8.1f ms   ratio %5.2f x   budget 3 x   %s\n", "run: 1,000 estates x 3 pictures", p, f,
                p / f, p <= 3 * f ? "ok" : "OVER");
    return 0;
}
