// Web publishing timings: the manager's list of 10,000 published estates (it must be usable at
// once), one estate's chunk without pictures, and a small run over the loopback (200 estates with
// three photo-sized pictures each) for information.

#include "BenchPlainClient.h"
#include "BenchTiming.h"
#include "catalogues/LanguageCatalogue.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "platform/AppServices.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFolder.h"
#include "webpublish/PublishListView.h"
#include "webpublish/WebPostWindow.h"

#include <QApplication>
#include <QDir>
#include <QNetworkProxy>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LangList().InitLanguages();
    PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
    QDir().mkpath(PhotosFolder);
    WritePhoto(PhotosFolder + QStringLiteral("p.jpg"));

    const int n = 10000;
    {
        Transaction tr(*dbMain);
        for (int i = 0; i < n; ++i) {
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code, est_sm, est_scopeprice) VALUES (?,?,?,?)"),
                            {NewUID(), QStringLiteral("K%1").arg(i), 50 + i % 200, 1000.0 * (i % 500)});
            const qint64 id = dbMain->LastInsertId();
            dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_title, adv_text, adv_postaction, adv_lastpost) "
                                           "VALUES (?,?,?,4,'2026-01-02')"),
                            {id, QStringLiteral("<GR>Τίτλος %1</GR>").arg(i),
                             QStringLiteral("<GR>Πωλείται διαμέρισμα %1 τ.μ. με θέα και πάρκινγκ.</GR>").arg(50 + i % 200)});
            dbMain->Execute(QStringLiteral("INSERT INTO est_images (est_id, img_name, img_basic, img_webimage, img_postaction) "
                                           "VALUES (?, 'p.jpg', 1, 1, 4)"),
                            {id});
        }
        tr.Commit();
    }

    const double raw = Millis([] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(dbMain->handle(), "SELECT est_id, adv_title, adv_text FROM est_advertise WHERE adv_lastpost IS NOT NULL",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            sqlite3_column_text(st, 2);
        sqlite3_finalize(st);
    });
    PublishListView* view = nullptr;
    const double load = Millis([&] {
        view = new PublishListView;
        view->resize(1000, 600);
        view->LoadEstates();
        view->grab();
    });
    Report("manager list, 10,000 estates", load, 1000);
    std::printf("%-34s %9.2f ms   (raw query, for information)\n", "", raw);

    PublishItem item;
    item.LoadEstate(1);
    item.WebAction = PostState::Update;
    Report("one estate's chunk", Millis([&] { item.GetEstateChunk(); }, 200), 1);
    delete view;

    LoopbackHttpServer site;
    site.ServePublishing();
    WebServer = QStringLiteral("127.0.0.1:%1").arg(site.port());
    WebUserName = QStringLiteral("office");
    WebPassword = QStringLiteral("pass");
    CurrentUser.CanPublish = true;
    dbMain->Execute(QStringLiteral("UPDATE est_images SET img_basic=0, img_postaction=1 WHERE est_id<=200"));
    dbMain->Execute(QStringLiteral("INSERT INTO est_images (est_id, img_name, img_webimage, img_postaction) "
                                   "SELECT est_id, img_name, 1, 1 FROM est_images WHERE est_id<=200"));
    dbMain->Execute(QStringLiteral("INSERT INTO est_images (est_id, img_name, img_webimage, img_postaction) "
                                   "SELECT est_id, img_name, 1, 1 FROM est_images WHERE est_id<=200 AND img_id<=400"));
    PublishList estates;
    for (qint32 id = 1; id <= 200; ++id) {
        auto it = PublishItemPtr::create();
        it->LoadEstate(id);
        it->WebAction = PostState::Update;
        estates.Add(it);
    }
    const double run = Millis([&] {
        WebPostWindow w;
        w.Initialize(&estates, nullptr);
        w.DoPost();
    });
    std::printf("%-34s %9.2f ms   (%lld posts, for information)\n", "run: 200 estates x 3 pictures", run,
                qint64(site.SitePosts().size()));
    return 0;
}
