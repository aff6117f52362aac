// Web publishing timings, CPU medians of 5 alternating runs of program and floor, each within a
// ratio of its floor (the same work done the plainest way):
// - the manager's list of 10,000 published estates (opened, loaded and painted, then closed), within
//   1.5 times of its floor, as the other lists: the list's two queries (the advertisements of missing
//   estates, and the published estates) stepped over every row on the program's connection, and a
//   plain QTreeWidget of the same size with the same rows and column texts (code, action, last post,
//   advertisement text in Greek, promotion, place in the site's list; no row has an action, a
//   promotion or a place chosen, so those stay empty in both), the rows the program paints given
//   their first picture read by a plain QImageReader at the thumbnail's size, painted by grab() as
//   the program is;
// - one estate's chunk (with twelve web fields), within twice its floor, as the finders and editors:
//   the two SELECTs the chunk runs stepped on the program's connection and the same chunk text
//   (checked equal) built by plain string appends; timed over 200 chunks a run.
// The run over the loopback (200 estates with three photo-sized pictures each) is printed for
// information. Exits 1 when a budget is missed.

#include "BenchFloor.h"
#include "BenchPlainClient.h"
#include "BenchRuns.h"
#include "BenchTiming.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "platform/desktop/AppServices.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFolder.h"
#include "webpublish/PublishListView.h"
#include "webpublish/WebPostWindow.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QNetworkProxy>
#include <QPixmap>
#include <QTreeWidget>
#include <cmath>
#include <sqlite3.h>

namespace {

constexpr int Runs = 5;
constexpr int ChunksPerRun = 200;

// The text between the first <tag> and </tag>, plainly.
QString plainPart(const QString& stored, const QString& tag)
{
    const QString open = u'<' + tag + u'>', close = QStringLiteral("</") + tag + u'>';
    const qsizetype p = stored.indexOf(open), q = stored.indexOf(close);
    return p < 0 || q < p + open.size() ? QString() : stored.mid(p + open.size(), q - p - open.size());
}

void plainElement(QString& out, const QString& tag, const QString& content)
{
    out += u'<';
    out += tag;
    out += u'>';
    out += content;
    out += QStringLiteral("</");
    out += tag;
    out += u'>';
}

void plainEscaped(QString& out, const QString& tag, const QString& content)
{
    out += u'<';
    out += tag;
    out += u'>';
    for (const QChar c : content)
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        case u'\u20AC': out += QStringLiteral("&euro;"); break;
        default: out += c;
        }
    out += QStringLiteral("</");
    out += tag;
    out += u'>';
}

QString columnText(sqlite3_stmt* st, int c)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st, c));
    return text ? QString::fromUtf16(text, sqlite3_column_bytes16(st, c) / 2) : QString();
}

// The floor of one estate's chunk: its two SELECTs stepped, the text appended plainly. The item's
// stored title and text are what the item holds in memory.
QString PlainChunk(qint32 id, const QString& code, qint32 typeID, qint32 scopeID, const QString& title, const QString& text)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(dbMain->handle(), "SELECT est_sm, est_location, est_scopeprice FROM estates WHERE est_id=?", -1, &st,
                       nullptr);
    sqlite3_bind_int64(st, 1, id);
    QString sm, price;
    qint32 location = 0;
    if (sqlite3_step(st) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            sm = QString::number(qint64(std::nearbyint(sqlite3_column_double(st, 0))));
        location = qint32(sqlite3_column_int64(st, 1));
        if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
            price = QString::number(sqlite3_column_double(st, 2), 'f', 4);
            while (price.endsWith(u'0'))
                price.chop(1);
            if (price.endsWith(u'.'))
                price.chop(1);
        }
    }
    sqlite3_finalize(st);
    QString fields;
    sqlite3_prepare_v2(dbMain->handle(),
                       "SELECT type_fields.field_id, type_fields.field_type, type_values.field_value "
                       "FROM type_fields INNER JOIN type_values ON type_fields.field_id = type_values.field_id "
                       "WHERE type_values.estate_id = ? AND type_fields.field_web <> 0",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, id);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString stored = columnText(st, 2);
        const QString value = sqlite3_column_int64(st, 1) == 1 ? (stored == u"-1" ? u"1"_qs : u"0"_qs)
                                                               : QString(stored).replace(u',', u'.');
        fields += QStringLiteral("<fdata><fid>");
        fields += QString::number(sqlite3_column_int64(st, 0));
        fields += QStringLiteral("</fid>");
        plainEscaped(fields, QStringLiteral("fvalue"), value);
        fields += QStringLiteral("</fdata>");
    }
    sqlite3_finalize(st);

    const ScopeItemPtr scope = ScopeList().List(u"ID"_qs + QString::number(scopeID));
    const LocationCatalogue& locations = LocList();
    QString out = QStringLiteral("<chunk><table>objects</table><action>update</action><data>");
    plainElement(out, QStringLiteral("id"), QString::number(id));
    plainEscaped(out, QStringLiteral("officeid"), code);
    plainElement(out, QStringLiteral("typeid"), QString::number(typeID));
    plainElement(out, QStringLiteral("scopeid"), QString::number(scopeID));
    plainElement(out, QStringLiteral("countryid"), locations.GetCountryID(location));
    plainElement(out, QStringLiteral("regionid"), locations.GetRegionID(location));
    plainElement(out, QStringLiteral("cityid"), locations.GetCityID(location));
    plainElement(out, QStringLiteral("territoryid"), locations.GetTerritoryID(location));
    plainElement(out, QStringLiteral("sm"), sm);
    plainElement(out, QStringLiteral("price"), price);
    out += QStringLiteral("<advert>");
    const QStringList codes = InstalledLanguageCodes();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        out += QStringLiteral("<lang><id>");
        out += QString::number(i + 1);
        out += QStringLiteral("</id>");
        plainEscaped(out, QStringLiteral("title"), plainPart(title, codes[i]));
        plainEscaped(out, QStringLiteral("text"), plainPart(text, codes[i]));
        out += QStringLiteral("</lang>");
    }
    out += QStringLiteral("</advert>");
    plainElement(out, QStringLiteral("objtype"), QString::number(scope ? scope->objType : ScopeItem().objType));
    plainElement(out, QStringLiteral("order"), QStringLiteral("0"));
    plainElement(out, QStringLiteral("fields"), fields);
    out += QStringLiteral("</data></chunk>");
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LangList().InitLanguages();
    settings().PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
    QDir().mkpath(settings().PhotosFolder);
    WritePhoto(settings().PhotosFolder + QStringLiteral("p.jpg"));

    const int n = 10000;
    const qint32 chunkEstate = 7;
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
        // Twelve web fields on the estate whose chunk is timed: ticks, numbers with a comma, texts.
        for (int f = 1; f <= 12; ++f) {
            dbMain->Execute(QStringLiteral("INSERT INTO type_fields (field_id, type_id, field_caption, field_type, field_web) "
                                           "VALUES (?, 1, ?, ?, 1)"),
                            {f, QStringLiteral("Πεδίο %1").arg(f), f % 3 == 0 ? 1 : 2});
            dbMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (?, 1, ?, ?)"),
                            {f, chunkEstate,
                             f % 3 == 0 ? QStringLiteral("-1") : (f % 3 == 1 ? QStringLiteral("12,5") : QStringLiteral("Νότιος & \"ανατολικός\""))});
        }
        tr.Commit();
    }

    // The manager's list: the program and its floor, each made, filled, painted and closed.
    const auto openList = [] {
        auto* view = new PublishListView;
        view->resize(1000, 600);
        view->LoadEstates();
        view->grab();
        return view;
    };
    PublishListView* learnt = openList();
    QList<QStringList> rows;
    for (int r = 1; r <= learnt->ListCount(); ++r) {
        const PublishItemPtr item = learnt->List(r);
        rows << QStringList{item->Code, QString(), item->PostDate, item->Text(learnt->Language), QString(), QString()};
    }
    const auto* panel = learnt->findChild<QWidget*>(QStringLiteral("picPanel"));
    const int pitch = PublishListView::RowPitch / 15;
    const int painted = std::min(int(rows.size()), (panel->height() + pitch - 1) / pitch);
    const QString photo = settings().PhotosFolder + learnt->List(1)->BasicImage;
    delete learnt;
    const QString goneSql = QStringLiteral("SELECT a.est_id FROM est_advertise a LEFT JOIN estates e ON e.est_id = a.est_id "
                                           "WHERE a.adv_lastpost IS NOT NULL AND e.est_id IS NULL");
    const QString listSql = PublishItem::EstateSelect() + QStringLiteral("WHERE est_advertise.adv_lastpost IS NOT NULL");
    const auto plainList = [&] {
        StepQuery(goneSql, {});
        StepQuery(listSql, {});
        QTreeWidget tree;
        tree.resize(1000, 600);
        tree.setHeaderLabels({QStringLiteral("Αρ. Μητρώου"), QStringLiteral("Ενέργεια"), QStringLiteral("Τελ. ενημέρωση"),
                              QStringLiteral("Κείμενο αγγελίας"), QStringLiteral("Προτεινόμενο"),
                              QStringLiteral("Σημεία εμφάνισης")});
        QList<QTreeWidgetItem*> items;
        items.reserve(rows.size());
        for (const QStringList& cells : std::as_const(rows))
            items << new QTreeWidgetItem(cells);
        for (int r = 0; r < painted; ++r) {
            QImageReader reader(photo);
            reader.setScaledSize(reader.size().scaled(1035 / 15, 1005 / 15, Qt::KeepAspectRatio));
            items[r]->setIcon(0, QIcon(QPixmap::fromImage(reader.read())));
        }
        tree.addTopLevelItems(items);
        tree.grab();
    };
    const Medians list = Alternate(Runs, [&] { delete openList(); }, plainList);
    const double shell = ShellMillis(dbMain->Path(), listSql, {});

    // One estate's chunk.
    PublishItem item;
    item.LoadEstate(chunkEstate);
    item.WebAction = PostState::Update;
    QString storedTitle, storedText;
    {
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT adv_title, adv_text FROM est_advertise WHERE est_id=?"), {chunkEstate});
        storedTitle = rs->Fields(0).toString();
        storedText = rs->Fields(1).toString();
    }
    const auto plainChunk = [&] {
        return PlainChunk(item.ID, item.Code, item.typeID, item.ScopeID, storedTitle, storedText);
    };
    const QString chunk = item.GetEstateChunk(), plain = plainChunk();
    const Medians chunks = Alternate(
        Runs,
        [&] {
            for (int i = 0; i < ChunksPerRun; ++i)
                item.GetEstateChunk();
        },
        [&] {
            for (int i = 0; i < ChunksPerRun; ++i)
                plainChunk();
        });

    std::printf("published estates: %d, rows the list paints: %d\n", int(rows.size()), painted);
    bool ok = ReportRatio("manager list, 10,000 estates", list, 1.5, Runs, shell);
    ok &= ReportRatio("one estate's chunk (x200)", chunks, 2.0, Runs);
    const bool same = chunk == plain;
    std::printf("  (the chunk: %lld characters, the floor's: %lld, %s)\n", qint64(chunk.size()), qint64(plain.size()),
                same ? "the same text" : "DIFFERENT");
    ok &= same;

    LoopbackHttpServer site;
    site.ServePublishing();
    settings().WebServer = QStringLiteral("127.0.0.1:%1").arg(site.port());
    settings().WebUserName = QStringLiteral("office");
    settings().WebPassword = QStringLiteral("pass");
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
    return ok ? 0 : 1;
}
