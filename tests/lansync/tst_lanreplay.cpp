#include "LanFixture.h"
#include "core/LanJournal.h"
#include "estates/Estate.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/PhotosFolder.h"
#include "core/Settings.h"
#include "lansync/CopyBack.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/ServerSessions.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// A photo of its own bytes.
QByteArray photoBytes(int kib, int seed)
{
    QByteArray bytes(kib * 1024, Qt::Uninitialized);
    // Through the pointer: indexing checks for a shared copy at every byte, seconds for a few MiB
    // in a debug build.
    char* at = bytes.data();
    for (qsizetype i = 0, size = bytes.size(); i < size; ++i)
        at[i] = char((i * 31 + seed * 7) ^ (i >> 9));
    return bytes;
}

// The replay in a process of its own, killed at a step of the share (its number) on the file
// whose name ends as the last argument, or after its first group's commit (-1): arguments are the laptop's two files, the office's two
// (an office server's address twice), the two photo folders, the step and the end of the name.
int replayKilled(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    auto localMain = Database::Open(a.at(2));
    auto localUser = localMain->Attach(a.at(3), u"user"_s);
    auto officeMain = Database::Open(a.at(4));
    auto officeUser = officeMain->Attach(a.at(5), u"user"_s);
    LanReplay replay(*localMain, *localUser, *officeMain, *officeUser, a.at(6), a.at(7));
    const int step = a.at(8).toInt();
    const QString file = a.at(9);
    replay.OfficeShare = [&](const QString& on, ShareStep at) {
        if (int(at) == step && on.endsWith(file))
            ::raise(SIGKILL);
        return 0;
    };
    // A step of -1: once the first group is committed in the office, before the journal lets go.
    if (step < 0)
        replay.GroupCommitted = [] { ::raise(SIGKILL); };
    replay.Run();
    return 0;
}

// Another station's saves of a client, each timed from its start to its commit.
struct NeighbourSaves
{
    int saves = 0;
    int failed = 0;
    qint64 longest = 0;

    void save(Database& db)
    {
        QElapsedTimer wait;
        wait.start();
        try {
            Transaction tr(db);
            db.Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Γείτονας')"_s, {u"N%1"_s.arg(saves + failed)});
            tr.Commit();
            ++saves;
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "a neighbour's save failed: %s\n", qPrintable(e.message()));
            ++failed;
        }
        longest = std::max(longest, wait.elapsed());
    }
};

// Another station of the office in a process of its own: saves a client every 0.1 s, saying
// "saved" after each save that went, until the file named by its second argument appears, then
// says how many saves it made, how many failed and its longest wait. Its first argument is the
// office's main file or server address.
int neighbour(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    auto db = Database::Open(a.at(2));
    NeighbourSaves n;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!QFile::exists(a.at(3))) {
        const int before = n.saves;
        n.save(*db);
        if (n.saves > before) {
            std::printf("saved\n");
            std::fflush(stdout);
        }
        QThread::msleep(100);
    }
    std::printf("saves %d failed %d longest %lld\n", n.saves, n.failed, n.longest);
    return 0;
}

} // namespace

class tst_LanReplay : public QObject
{
    Q_OBJECT

    std::optional<LanWorld> world;
    QHash<QString, QByteArray> laptopPhotos;   // the bytes photoScene gave each photo here

    static Client* newClient(const QString& last, const QString& first = QStringLiteral("Γιώργος"))
    {
        auto* c = new Client;
        c->LName = last;
        c->FName = first;
        if (!c->Save()) {
            delete c;
            return nullptr;
        }
        return c;
    }
    qint32 officeId(const QString& table, const QString& idColumn, const QString& uidColumn, const QString& uid)
    {
        return world->atOffice(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(idColumn, table, uidColumn), {uid}).toInt();
    }
    // A row the office already holds, so that its ids and the laptop's differ.
    void officeFiller()
    {
        world->officeMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname) VALUES ('F1', 'Γέμισμα'), "
                                                  "('F2', 'Γέμισμα')"));
        world->officeUser->Execute(QStringLiteral("INSERT INTO coworkers (co_uid, co_lname) VALUES ('W1', 'Γέμισμα')"));
    }

    // The office on a database of the test's cluster, its photos in a folder the stations share.
    void officeOnServer()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        world->closeOffice();
        settings().LanDBFolder = address;
        settings().ServerPhotosFolder = world->officeDir.path() + u"/SHARED"_s;
        QDir().mkpath(settings().ServerPhotosFolder);
        world->officeMain = Database::Open(address);
        world->officeUser = world->officeMain->Attach(address, u"user"_s);
        // The share as a move to the server leaves it: its folder carries the office's mark.
        QVERIFY(!OfficeIdentity(*world->officeMain).isEmpty());
        QVERIFY(WritePhotosMark(settings().ServerPhotosFolder, OfficeIdentity(*world->officeMain)));
    }
    QString officeMainPath() const
    {
        return settings().ServerPhotosFolder.isEmpty() ? world->office(u"Orvalis.MDB"_s) : settings().LanDBFolder;
    }
    QString officeUserPath() const
    {
        return settings().ServerPhotosFolder.isEmpty() ? world->office(u"User.MDB"_s) : settings().LanDBFolder;
    }

    // An estate both hold, whose image "pic.jpg" the office holds as `theirs`, captioned on the
    // laptop since (a caption-only change, journalled) with `mine` here (none when null). The
    // office's file and the laptop's.
    std::pair<QString, QString> captionScene(const QByteArray& theirs, const QByteArray& mine)
    {
        Estate e;
        e.Code = u"Φ1"_s;
        e.Save();
        world->run();
        const qint32 estate = officeId(u"estates"_s, u"est_id"_s, u"est_uid"_s, e.UID());
        world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, img_descr, last_update) "
                                   "VALUES ('IMG', ?, 'pic.jpg', 'Πρόσοψη', 1)"_s,
                                   {estate});
        const QString officeFile = world->officePhotos() + u"pic.jpg"_s;
        WriteFileBytes(officeFile, theirs);
        world->later();
        dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, img_descr) VALUES ('IMG', ?, 'pic.jpg', 'Σαλόνι')"_s,
                        {e.ID});
        LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, ChangeAction::Changed);
        const QString laptopFile = settings().PhotosFolder + u"pic.jpg"_s;
        if (!mine.isNull())
            WriteFileBytes(laptopFile, mine);
        return {officeFile, laptopFile};
    }

    // An estate the office holds; on the laptop a client, `count` new images of the estate and a
    // changed one whose photo the office holds with other bytes, each photo here `kib` KiB of bytes
    // of its own. The photos' names.
    QStringList photoScene(int count, int kib)
    {
        Estate e;
        e.Code = u"Φ1"_s;
        e.Save();
        world->run();
        const qint32 estate = officeId(u"estates"_s, u"est_id"_s, u"est_uid"_s, e.UID());
        world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, last_update) VALUES ('CHG', ?, 'chg.jpg', 1)"_s,
                                   {estate});
        QDir().mkpath(world->officePhotos());
        WriteFileBytes(world->officePhotos() + u"chg.jpg"_s, "old photo");
        world->later();
        std::unique_ptr<Client> client(newClient(u"Φωτογράφος"_s));
        QStringList names;
        const auto addImage = [&](const QString& uid, const QString& name, ChangeAction action) {
            dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, ?, ?)"_s, {uid, e.ID, name});
            LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, action);
            laptopPhotos.insert(name, photoBytes(kib, int(names.size())));
            WriteFileBytes(settings().PhotosFolder + name, laptopPhotos.value(name));
            names << name;
        };
        addImage(u"CHG"_s, u"chg.jpg"_s, ChangeAction::Changed);
        for (int i = 1; i <= count; ++i)
            addImage(u"NEW%1"_s.arg(i), u"new%1.jpg"_s.arg(i), ChangeAction::Added);
        return names;
    }
    // Each office image holds the laptop's photo, byte for byte, but the one the office held
    // already, which stays as it was; the office's folder holds nothing else.
    void photosArrived()
    {
        QStringList named;
        for (auto rs = world->officeMain->OpenRecordset(u"SELECT img_name FROM est_images"_s); !rs->isEOF(); rs->MoveNext())
            named << rs->Fields(0).toString();
        named.sort();
        // Beside them, the office's mark that proved the folder its own.
        QCOMPARE(FileBytes(world->officePhotos() + PhotosMarkName()), OfficeIdentity(*world->officeMain).toUtf8() + '\n');
        QStringList files = QDir(world->officePhotos()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        files.removeOne(PhotosMarkName());
        files.sort();
        QCOMPARE(files, named);
        for (const QString& name : std::as_const(named))
            QVERIFY2(FileBytes(world->officePhotos() + name) == (name == u"chg.jpg"_s ? "old photo" : laptopPhotos.value(name)),
                     qPrintable(name));
    }

    // The whole scene in the office: the journal empty, the client once, every image with its
    // photo; the laptop's other bytes of the photo the office held lie aside here.
    void allArrived(const QStringList& names)
    {
        QCOMPARE(world->journalRows(), 0);
        QVERIFY(!QFile::exists(settings().PhotosFolder + u"chg.jpg"_s));
        QCOMPARE(FileBytes(settings().PhotosFolder + u"chg-laptop.jpg"_s), laptopPhotos.value(u"chg.jpg"_s));
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients WHERE cl_lastname='Φωτογράφος'"_s).toInt(), 1);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM est_images"_s).toInt(), int(names.size()));
        photosArrived();
    }
    static void onBothEngines()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("folder") << false;
        QTest::newRow("server") << true;
    }

private slots:
    void init()
    {
        laptopPhotos.clear();
        world.emplace();
    }
    void cleanup()
    {
        settings().ServerPhotosFolder.clear();
        world.reset();
    }

    // Photos cross the share outside the office's transactions: while each crosses, no session of
    // the office is inside one (a server says so of every session; a folder's lock would keep the
    // neighbour's save waiting to its end, and fail it), so another station saving meanwhile is not
    // held up, and no transaction waits on the share, however slow it is.
    void photosCrossASlowShareOutsideTheOfficesLock_data() { onBothEngines(); }
    void photosCrossASlowShareOutsideTheOfficesLock()
    {
        QFETCH(bool, server);
        if (server)
            officeOnServer();
        const QStringList names = photoScene(1, 300);
        auto neighbour = Database::Open(officeMainPath());
        neighbour->SetBusyTimeout(30000);
        NeighbourSaves n;
        QStringList inTransaction;
        LanReplay r = world->replay();
        r.OfficeShare = [&](const QString& on, ShareStep step) {
            if (server && SessionsInTransaction(*neighbour) > 0)
                inTransaction << u"%1 at step %2"_s.arg(QFileInfo(on).fileName()).arg(int(step));
            // Another station saves while the photo crosses the share.
            n.save(*neighbour);
            return 0;
        };
        r.Run();
        qInfo("%d photos; the neighbour's %d saves: %d failed, the longest wait %lld ms", int(names.size()), n.saves + n.failed,
              n.failed, n.longest);
        QCOMPARE(inTransaction, QStringList());
        QCOMPARE(r.FailedPhotos(), QStringList());
        QCOMPARE(n.failed, 0);
        // Each photo but the one the office holds crosses the share.
        QVERIFY(n.saves >= 4 * (int(names.size()) - 1));
        allArrived(names);
    }

    // Another station saves every 0.1 s while large photos cross a slow share: none of its saves
    // fails or waits for the photos. Each piece of a photo crosses until the neighbour has saved
    // once more, and each photo is confirmed once it saved twice more, so a save that waited for
    // the photo would never come.
    void aNeighbourSavesWhileLargePhotosCrossASlowShare_data() { onBothEngines(); }
    void aNeighbourSavesWhileLargePhotosCrossASlowShare()
    {
        QFETCH(bool, server);
        if (server)
            officeOnServer();
        const QStringList names = photoScene(1, 2048);
        const QString stop = world->officeDir.path() + u"/stop"_s;
        QProcess station;
        station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        station.start(QCoreApplication::applicationFilePath(), {u"--neighbour"_s, officeMainPath(), stop});
        QVERIFY(station.waitForReadyRead(60000));
        QCOMPARE(station.readLine().trimmed(), QByteArray("ready"));
        // The neighbour's saves from now on, until `count` of them came (or it is plainly held up).
        const auto savesMeanwhile = [&station](int count) {
            while (station.waitForReadyRead(0)) {
            }
            station.readAll();
            int seen = 0;
            const QDeadlineTimer hang(60000);
            while (seen < count && !hang.hasExpired()) {
                if (!station.canReadLine())
                    station.waitForReadyRead(1000);
                while (seen < count && station.canReadLine())
                    seen += station.readLine().trimmed() == "saved" ? 1 : 0;
            }
            return seen;
        };
        int steps = 0, heldUp = 0;
        LanReplay r = world->replay();
        r.OfficeShare = [&](const QString&, ShareStep step) {
            const int count = step == ShareStep::Write ? 1 : step == ShareStep::Confirm ? 2 : 0;
            if (count > 0) {
                ++steps;
                heldUp += savesMeanwhile(count) < count ? 1 : 0;
            }
            return 0;
        };
        QElapsedTimer took;
        took.start();
        r.Run();
        const qint64 replayed = took.elapsed();
        WriteFileBytes(stop, "");
        QVERIFY(station.waitForFinished(60000));
        const QList<QByteArray> said = station.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        QCOMPARE(said.size(), 6);
        const int saves = said.at(1).toInt(), failed = said.at(3).toInt();
        const qint64 longest = said.at(5).toLongLong();
        qInfo("%d photos of 2 MiB in %lld ms; the neighbour's %d saves: %d failed, the longest wait %lld ms", int(names.size()),
              replayed, saves + failed, failed, longest);
        QCOMPARE(failed, 0);
        QVERIFY(steps > 0);
        QCOMPARE(heldUp, 0);
        QVERIFY(saves >= steps);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients WHERE cl_lastname='Γείτονας'"_s).toInt(), saves);
        QCOMPARE(r.FailedPhotos(), QStringList());
        allArrived(names);
    }

    // The replay killed at a step of a photo's copy, or between its group's commit and the
    // journal's (on an office server, two commits): no office record names a photo that is not
    // whole, and the next run brings every photo, leaves no copy behind, sends no photo the office
    // holds again and tells the stations of each change once.
    void aReplayKilledDuringAPhotosCopy_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("file");
        for (const bool server : {false, true}) {
            const char* engine = server ? "server, " : "folder, ";
            QTest::addRow("%swriting", engine) << server << int(ShareStep::Write) << u"new1.jpg.lancopy"_s;
            QTest::addRow("%sconfirming", engine) << server << int(ShareStep::Confirm) << u"new2.jpg.lancopy"_s;
            QTest::addRow("%splacing a new photo", engine) << server << int(ShareStep::Rename) << u"/new1.jpg"_s;
            QTest::addRow("%safter the group's commit", engine) << server << -1 << QString();
        }
    }
    void aReplayKilledDuringAPhotosCopy()
    {
        QFETCH(bool, server);
        QFETCH(int, step);
        QFETCH(QString, file);
        if (server)
            officeOnServer();
        const QStringList names = photoScene(2, 200);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--replay-killed"_s, world->local.folder.file(u"Orvalis.MDB"_s), world->local.folder.file(u"User.MDB"_s),
                     officeMainPath(), officeUserPath(), settings().PhotosFolder, world->officePhotos(), QString::number(step), file});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Whatever a record names is whole: the laptop's photo, or the office's own.
        for (auto rs = world->officeMain->OpenRecordset(u"SELECT img_name FROM est_images"_s); !rs->isEOF(); rs->MoveNext()) {
            const QString name = rs->Fields(0).toString();
            const QByteArray held = FileBytes(world->officePhotos() + name);
            QVERIFY2(held == (name == u"chg.jpg"_s ? "old photo" : laptopPhotos.value(name)), qPrintable(name));
        }
        LanReplay again = world->replay();
        QStringList resent;
        again.OfficeShare = [&](const QString& on, ShareStep at) {
            if (at == ShareStep::Open && QFileInfo::exists(on.chopped(PhotoCopySuffix().size())))
                resent << on;
            return 0;
        };
        again.Run();
        QCOMPARE(resent, QStringList());
        allArrived(names);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM (SELECT obj_name, obj_id FROM dbupdates "
                                 "GROUP BY obj_name, obj_id HAVING COUNT(*) > 1) AS twice"_s)
                     .toInt(),
                 0);
    }

    // A photo the share refuses, or takes too slowly: named with the folder and why, its image
    // left on the laptop, everything else stored; the next run brings it.
    void aPhotoTheShareRefusesStaysOnTheLaptop_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");   // 0: the share is slow
        QTest::addColumn<QString>("why");
        QTest::newRow("full") << int(ShareStep::Write) << ENOSPC << u"ο δίσκος είναι γεμάτος"_s;
        QTest::newRow("read-only") << int(ShareStep::Open) << EROFS << u"ο δίσκος δέχεται μόνο ανάγνωση"_s;
        QTest::newRow("refused confirmation") << int(ShareStep::Confirm) << EIO << u"σφάλμα ανάγνωσης ή εγγραφής του δίσκου"_s;
        QTest::newRow("slow past the bound") << int(ShareStep::Write) << 0 << u"τόσο αργά"_s;
    }
    void aPhotoTheShareRefusesStaysOnTheLaptop()
    {
        QFETCH(int, step);
        QFETCH(int, error);
        QFETCH(QString, why);
        const QStringList names = photoScene(2, 600);
        {
            LanReplay r = world->replay();
            r.PhotoPatienceMs = 50;
            r.SlowestShareBytesPerSecond = qint64(1) << 40;
            qint64 now = 0;
            r.PhotoClock = [&now] { return now; };
            r.OfficeShare = [&](const QString& on, ShareStep at) {
                if (int(at) != step || !on.endsWith(u"new1.jpg.lancopy"_s))
                    return 0;
                if (error == 0)
                    now += 100;
                return error;
            };
            r.Run();
            QCOMPARE(r.FailedPhotos().size(), 1);
            const QString told = r.FailedPhotos().constFirst();
            QVERIFY2(told.contains(u"\"new1.jpg\""_s) && told.contains(u"\"%1\""_s.arg(world->officePhotos())) && told.contains(why),
                     qPrintable(told));
        }
        QCOMPARE(world->journalRows(), 1);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients WHERE cl_lastname='Φωτογράφος'"_s).toInt(), 1);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM est_images WHERE img_uid='NEW1'"_s).toInt(), 0);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM est_images"_s).toInt(), int(names.size()) - 1);
        photosArrived();
        if (QTest::currentTestFailed())
            return;

        world->run();
        allArrived(names);
    }

    // A change of an image whose photo the office holds already changes its record alone: the
    // office's file stays byte for byte and nothing crosses the share; where this computer's file
    // differs it is put aside here and told, and one this computer lacks is no photo "not found".
    void anImageTheOfficeHoldsChangesOnlyItsRecord_data()
    {
        QTest::addColumn<QByteArray>("here");   // the laptop's photo; null for none
        QTest::newRow("the same bytes") << QByteArray("the office's photo");
        QTest::newRow("other bytes") << QByteArray("a copy that decayed");
        QTest::newRow("no file here") << QByteArray();
    }
    void anImageTheOfficeHoldsChangesOnlyItsRecord()
    {
        QFETCH(QByteArray, here);
        const auto [officeFile, laptopFile] = captionScene("the office's photo", here);
        const QByteArray digest = QCryptographicHash::hash(FileBytes(officeFile), QCryptographicHash::Sha256);

        LanReplay r = world->replay();
        QStringList crossed;
        // Only the compare reads the office's photo; nothing crosses.
        r.OfficeShare = [&](const QString& on, ShareStep step) {
            if (step != ShareStep::Read)
                crossed << on;
            return 0;
        };
        r.Run();
        QCOMPARE(crossed, QStringList());
        QCOMPARE(QCryptographicHash::hash(FileBytes(officeFile), QCryptographicHash::Sha256), digest);
        QCOMPARE(QDir(world->officePhotos()).entryList(QDir::Files | QDir::Hidden), (QStringList{PhotosMarkName(), u"pic.jpg"_s}));
        QCOMPARE(world->atOffice(u"SELECT img_descr FROM est_images WHERE img_uid='IMG'"_s).toString(), u"Σαλόνι"_s);
        QCOMPARE(world->journalRows(), 0);
        QCOMPARE(r.MissingPhotos(), QStringList());
        QCOMPARE(r.FailedPhotos(), QStringList());
        if (here != "a copy that decayed") {
            QCOMPARE(r.KeptAsidePhotos(), QStringList());
            QCOMPARE(FileBytes(laptopFile), here);
            return;
        }
        const QString aside = settings().PhotosFolder + u"pic-laptop.jpg"_s;
        QCOMPARE(r.KeptAsidePhotos().size(), 1);
        const QString told = r.KeptAsidePhotos().constFirst();
        QVERIFY2(told.contains(u"\"pic.jpg\""_s) && told.contains(u"\"%1\""_s.arg(aside)), qPrintable(told));
        QCOMPARE(FileBytes(aside), here);
        QVERIFY(!QFile::exists(laptopFile));
    }

    // The laptop's other bytes of a photo the office holds go aside only once the row that keeps
    // the office's file is stored, and are told for a run that stopped as for one that finished: a
    // run stopped at that row, or during the compare, leaves the laptop's file under its own name;
    // one stopped after the group's commit has put it aside; an office photo the compare can not
    // read is told so, never as different, and the laptop's file stays. The next run finishes what
    // was left.
    void aLaptopPhotoGoesAsideOnlyOnceItsRowIsStored_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("stopped at the caption-only row") << u"row"_s;
        QTest::newRow("stopped after the group's commit") << u"commit"_s;
        QTest::newRow("stopped during the compare") << u"compare"_s;
        QTest::newRow("stopped while a read of the office's photo hangs") << u"stall"_s;
        QTest::newRow("the office's photo unreadable") << u"unreadable"_s;
    }
    void aLaptopPhotoGoesAsideOnlyOnceItsRowIsStored()
    {
        QFETCH(QString, stop);
        // Of one size, several parts of a compare long, told apart by their last byte alone.
        const QByteArray theirs = photoBytes(600, 1);
        QByteArray mine = theirs;
        mine.back() = char(~mine.back());
        const auto scene = captionScene(theirs, mine);
        const QString officeFile = scene.first, laptopFile = scene.second;
        const QString aside = settings().PhotosFolder + u"pic-laptop.jpg"_s;
        if (stop == u"row"_s)
            world->officeMain->Execute(u"CREATE TRIGGER refuse BEFORE UPDATE ON est_images BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        const auto caption = [&] { return world->atOffice(u"SELECT img_descr FROM est_images WHERE img_uid='IMG'"_s).toString(); };

        std::optional<LanReplay> first;
        first.emplace(*dbMain, *dbUser, *world->officeMain, *world->officeUser, settings().PhotosFolder, world->officePhotos());
        LanReplay& r = *first;
        // The share's reads run on a thread of their own; one that hangs is let go only when this
        // test ends, after the run stopped.
        const auto comparing = std::make_shared<std::atomic<bool>>(false), hangs = std::make_shared<std::atomic<bool>>(stop == u"stall"_s);
        const auto answered = qScopeGuard([hangs] { *hangs = false; });
        r.OfficeShare = [stop, officeFile, comparing, hangs](const QString& on, ShareStep step) {
            if (step != ShareStep::Read || on != officeFile)
                return 0;
            *comparing = true;
            while (*hangs)
                QThread::msleep(10);
            return stop == u"unreadable"_s ? EIO : 0;
        };
        // The stop is heard only at the fourth time it is asked: the run keeps asking while the
        // read hangs, as the window keeps painting.
        int asked = 0;
        r.StopAsked = [&] { return *comparing && (stop == u"compare"_s || (stop == u"stall"_s && ++asked > 3)); };
        if (stop == u"commit"_s)
            r.GroupCommitted = [] { throw std::runtime_error("stopped after the commit"); };
        QString reason;
        try {
            r.Run();
        } catch (const LanReplayError& error) {
            reason = error.reason();
        }
        QCOMPARE(reason.isEmpty(), stop == u"unreadable"_s);
        QCOMPARE(FileBytes(officeFile), theirs);
        if (stop == u"commit"_s) {
            QCOMPARE(caption(), u"Σαλόνι"_s);
            QCOMPARE(FileBytes(aside), mine);
            QVERIFY(!QFile::exists(laptopFile));
            QCOMPARE(r.KeptAsidePhotos().size(), 1);
            QVERIFY2(r.KeptAsidePhotos().constFirst().contains(u"\"%1\""_s.arg(aside)), qPrintable(r.KeptAsidePhotos().constFirst()));
            return;
        }
        QCOMPARE(FileBytes(laptopFile), mine);
        QVERIFY(!QFile::exists(aside));
        QCOMPARE(r.KeptAsidePhotos(), QStringList());
        if (stop == u"unreadable"_s) {
            QCOMPARE(caption(), u"Σαλόνι"_s);
            QCOMPARE(world->journalRows(), 0);
            QCOMPARE(r.UnreadablePhotos().size(), 1);
            const QString told = r.UnreadablePhotos().constFirst();
            QVERIFY2(told.contains(u"δεν διαβάστηκε"_s) && told.contains(u"\"%1\""_s.arg(laptopFile)) && !told.contains(u"διαφέρει"_s),
                     qPrintable(told));
            return;
        }
        if (stop == u"row"_s) {
            QCOMPARE(caption(), u"Πρόσοψη"_s);
            world->officeMain->Execute(u"DROP TRIGGER refuse"_s);
        } else {
            // Stored, its photo's note kept for the next run.
            QVERIFY2(reason.contains(u"σταμάτησε"_s) && reason.contains(u"\"%1\""_s.arg(laptopFile)), qPrintable(reason));
            QCOMPARE(caption(), u"Σαλόνι"_s);
        }
        QCOMPARE(world->journalRows(), 1);

        first.reset();
        LanReplay next = world->replay();
        next.Run();
        QCOMPARE(world->journalRows(), 0);
        QCOMPARE(caption(), u"Σαλόνι"_s);
        QCOMPARE(FileBytes(aside), mine);
        QVERIFY(!QFile::exists(laptopFile));
        QCOMPARE(next.KeptAsidePhotos().size(), 1);
        QCOMPARE(FileBytes(officeFile), theirs);
    }

    // An office whose photo folder is not there as the office's: a share not mounted (its mount
    // point an empty folder here), or a file in the folder's place. Nothing is written, the folder
    // is not made, every row stays in the journal and the reason names the folder. A folder
    // office's own photo folder, missing beside its main file, is the office's to have: made.
    void anOfficePhotoFolderThatIsNotThereStopsTheReplay_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("share not mounted") << u"mount point"_s;
        QTest::newRow("a file in its place") << u"file"_s;
        QTest::newRow("a folder office's own, missing") << u"own"_s;
    }
    void anOfficePhotoFolderThatIsNotThereStopsTheReplay()
    {
        QFETCH(QString, place);
        const QString mountPoint = world->officeDir.path() + u"/mnt"_s;
        if (place == u"mount point"_s) {
            officeOnServer();
            QVERIFY(QDir().mkpath(mountPoint));
            settings().ServerPhotosFolder = mountPoint + u"/PHOTOS"_s;
        } else {
            QVERIFY(QDir(world->officePhotos()).removeRecursively());
            if (place == u"file"_s)
                WriteFileBytes(world->officePhotos().chopped(1), "no folder");
        }
        std::unique_ptr<Client> client(newClient(u"Ταξιδιώτης"_s));
        Estate e;
        e.Code = u"Φ2"_s;
        e.Save();
        dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('NEW', ?, 'new.jpg')"_s, {e.ID});
        LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, ChangeAction::Added);
        WriteFileBytes(settings().PhotosFolder + u"new.jpg"_s, "a photo");
        const int rows = world->journalRows();

        if (place == u"own"_s) {
            world->run();
            QCOMPARE(world->journalRows(), 0);
            QCOMPARE(FileBytes(world->officePhotos() + u"new.jpg"_s), QByteArray("a photo"));
            return;
        }
        try {
            world->run();
            QFAIL("the replay went on");
        } catch (const LanReplayError& error) {
            QVERIFY2(error.reason().contains(u"\"%1\""_s.arg(world->officePhotos())), qPrintable(error.reason()));
        }
        QCOMPARE(world->journalRows(), rows);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients WHERE cl_uid=?"_s, {client->UID}).toInt(), 0);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM estates WHERE est_uid=?"_s, {e.UID()}).toInt(), 0);
        if (place == u"mount point"_s)
            QCOMPARE(QDir(mountPoint).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        else
            QCOMPARE(FileBytes(world->officePhotos().chopped(1)), QByteArray("no folder"));
    }

    // A photos folder that is there but not proven the office's: the share's mount point named by
    // the options with nothing mounted on it, a folder that carries another office's mark, or one
    // holding none of the photos the office's records name. Nothing is written there or in the
    // office, every row stays, and the reason names the folder. Once the folder is the office's
    // (the share mounted with its mark), the next run sends every photo whole.
    void aPhotosFolderNotProvenTheOfficesTakesNothing_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("told");
        QTest::newRow("share's mount point, not mounted") << u"mount point"_s << u"δεν είναι συνδεδεμένος"_s;
        QTest::newRow("another office's mark") << u"another"_s << u"άλλου γραφείου"_s;
        QTest::newRow("none of the office's photos") << u"none"_s << u"καμία από τις 1 φωτογραφίες"_s;
        QTest::newRow("a mark cut to nothing") << u"empty mark"_s << u"δεν διαβάζεται"_s;
        QTest::newRow("a folder in the mark's place") << u"folder mark"_s << u"δεν διαβάζεται"_s;
        QTest::newRow("a huge foreign mark") << u"huge mark"_s << u"άλλου γραφείου"_s;
    }
    void aPhotosFolderNotProvenTheOfficesTakesNothing()
    {
        QFETCH(QString, place);
        QFETCH(QString, told);
        if (place == u"mount point"_s) {
            officeOnServer();
            settings().ServerPhotosFolder = world->officeDir.path() + u"/mnt"_s;
        }
        const QString photos = world->officePhotos();
        QVERIFY(QDir().mkpath(photos));
        if (place == u"another"_s)
            QVERIFY(WritePhotosMark(photos, u"{another office}"_s));
        if (place == u"empty mark"_s)
            WriteFileBytes(photos + PhotosMarkName(), "");
        if (place == u"folder mark"_s)
            QVERIFY(QDir().mkpath(photos + PhotosMarkName()));
        if (place == u"huge mark"_s)
            WriteFileBytes(photos + PhotosMarkName(), QByteArray(8 << 20, 'x'));
        if (place == u"none"_s) {
            world->officeMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('OLD', 'Π1')"_s);
            world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('OLDIMG', ?, 'old.jpg')"_s,
                                       {world->officeMain->LastInsertId()});
        }
        std::unique_ptr<Client> client(newClient(u"Ταξιδιώτης"_s));
        Estate e;
        e.Code = u"Φ3"_s;
        e.Save();
        for (int i = 1; i <= 3; ++i) {
            const QString name = u"new%1.jpg"_s.arg(i);
            dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, ?, ?)"_s, {name, e.ID, name});
            LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, ChangeAction::Added);
            laptopPhotos.insert(name, photoBytes(64 * i, i));
            WriteFileBytes(settings().PhotosFolder + name, laptopPhotos.value(name));
        }
        const auto entries = [&photos] { return QDir(photos).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
        const QStringList before = entries();
        const int rows = world->journalRows();
        try {
            world->run();
            QFAIL("the replay went on");
        } catch (const LanReplayError& error) {
            QVERIFY2(error.reason().contains(u"\"%1\""_s.arg(photos)) && error.reason().contains(told), qPrintable(error.reason()));
        }
        QCOMPARE(world->journalRows(), rows);
        QCOMPARE(entries(), before);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients WHERE cl_uid=?"_s, {client->UID}).toInt(), 0);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM estates WHERE est_uid=?"_s, {e.UID()}).toInt(), 0);

        // Mounted, or the office's own folder: it carries the office's mark.
        if (place == u"folder mark"_s)
            QVERIFY(QDir(photos + PhotosMarkName()).removeRecursively());
        QVERIFY(WritePhotosMark(photos, OfficeIdentity(*world->officeMain)));
        world->run();
        QCOMPARE(world->journalRows(), 0);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM est_images WHERE img_name LIKE 'new%'"_s).toInt(), 3);
        for (auto it = laptopPhotos.cbegin(); it != laptopPhotos.cend(); ++it)
            QVERIFY2(FileBytes(photos + it.key()) == it.value(), qPrintable(it.key()));
    }

    // The server's connection cut in the middle of a group: the reason speaks of the connection,
    // not of an editor's window, and the next run stores everything.
    void aReplayCutByTheServerSaysSo()
    {
        officeOnServer();
        world->officeMain->Execute(u"CREATE FUNCTION main.cut() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                   "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $f$"_s);
        world->officeMain->Execute(u"CREATE TRIGGER cut BEFORE INSERT ON main.clients FOR EACH ROW "
                                   "WHEN (NEW.cl_lastname = 'Κομμένος') EXECUTE FUNCTION main.cut()"_s);
        std::unique_ptr<Client> cut(newClient(u"Κομμένος"_s));
        try {
            world->run();
            QFAIL("the replay went through");
        } catch (const LanReplayError& error) {
            QVERIFY2(error.reason().contains(u"διακόπηκε"_s) && !error.reason().contains(u"παράθυρο"_s), qPrintable(error.reason()));
        }
        QCOMPARE(world->journalRows(), 1);
        world->closeOffice();
        world->officeMain = Database::Open(settings().LanDBFolder);
        world->officeUser = world->officeMain->Attach(settings().LanDBFolder, u"user"_s);
        world->officeMain->Execute(u"DROP TRIGGER cut ON main.clients"_s);
        world->run();
        QCOMPARE(world->journalRows(), 0);
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients WHERE cl_uid=?"_s, {cut->UID}).toInt(), 1);
    }

    void anOfficeServerTakesTheReplayAndIsCopiedDown()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        world->closeOffice();
        settings().LanDBFolder = address;
        world->officeMain = Database::Open(address);
        world->officeUser = world->officeMain->Attach(address, QStringLiteral("user"));
        officeFiller();
        std::unique_ptr<Client> kept(newClient(QStringLiteral("Ο'Μπράιαν")));
        std::unique_ptr<Client> gone(newClient(QStringLiteral("Διαγραμμένος")));
        Coworker lawyer;
        lawyer.LName = QStringLiteral("Δικηγόρος");
        lawyer.Save();
        world->run();
        QCOMPARE(world->journalRows(), 0);
        QVERIFY(officeId(QStringLiteral("clients"), QStringLiteral("cl_id"), QStringLiteral("cl_uid"), kept->UID) > 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT count(*) FROM coworkers WHERE co_lname = ?"), {lawyer.LName}).toInt(), 1);

        world->later();
        QVERIFY(gone->Delete(false).isEmpty());
        world->run();
        QCOMPARE(world->journalRows(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT count(*) FROM clients WHERE cl_uid=?"), {gone->UID}).toInt(), 0);
        QVERIFY(world->officeNotices().contains(QStringLiteral("1/3")));

        // Copied down: the laptop's files become the server's office, row for row.
        const QString local = world->local.folder.path();
        world->local.folder.closeDatabases();
        CopyBack copy(address, local);
        QVERIFY2(copy.CopyMainDatabase(), qPrintable(copy.Error()));
        world->local.folder.openDatabases();
        QCOMPARE(CompareTallies(TallyOf(*dbMain, *world->officeMain), TallyOf(*world->officeMain, *dbMain), QString()), QString());
        QCOMPARE(CompareTallies(TallyOf(*dbUser, *world->officeUser), TallyOf(*world->officeUser, *dbUser), QString()), QString());
    }

    void recordsArriveInTheOfficeWithTheirReferencesTranslated()
    {
        officeFiller();
        std::unique_ptr<Client> owner(newClient(QStringLiteral("Ο'Μπράιαν \"Α\"")));
        QVERIFY(owner);
        Coworker lawyer;
        lawyer.LName = QStringLiteral("Δικηγόρος");
        lawyer.Save();
        QVERIFY(lawyer.ID > 0);
        world->later();
        Estate e;
        e.Code = QStringLiteral("Α'1");
        e.ScopeID = EstateScope::Rent;
        e.OwnerID = owner->ID;
        e.OwLowyerID = lawyer.ID;
        e.ClientName = QStringLiteral("Ελεύθερος");
        e.Notes = QStringLiteral("σημείωση");
        e.Terms = QStringLiteral("όροι");
        e.Save();
        QVERIFY(world->journalRows() >= 3);

        world->run();

        const qint32 client = officeId(QStringLiteral("clients"), QStringLiteral("cl_id"), QStringLiteral("cl_uid"), owner->UID);
        QCOMPARE(client, 3);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT cl_lastname FROM clients WHERE cl_id=3")).toString(), owner->LName);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT update_mode FROM clients WHERE cl_id=3")).toInt(), 1);
        // A client keeps its own stamp; an estate takes the stamp of its first journalled change.
        QCOMPARE(world->atOffice(QStringLiteral("SELECT last_update FROM clients WHERE cl_id=3")).toLongLong(),
                 dbMain->Scalar(QStringLiteral("SELECT last_update FROM clients WHERE cl_id=?"), {owner->ID}).toLongLong());
        const qint32 coworker = world->officeUser->Scalar(QStringLiteral("SELECT co_id FROM coworkers WHERE co_uid=?"),
                                                          {lawyer.UID}).toInt();
        QCOMPARE(coworker, 2);
        const qint32 estate = officeId(QStringLiteral("estates"), QStringLiteral("est_id"), QStringLiteral("est_uid"), e.UID());
        QVERIFY(estate > 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_ownerid FROM estates WHERE est_id=?"), {estate}).toInt(), client);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_ownerlowyer FROM estates WHERE est_id=?"), {estate}).toInt(), coworker);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_clientname FROM estates WHERE est_id=?"), {estate}).toString(),
                 QStringLiteral("Ελεύθερος"));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_notes FROM est_notes WHERE est_id=?"), {estate}).toString(),
                 QStringLiteral("σημείωση"));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT Terms FROM est_terms WHERE est_id=?"), {estate}).toString(),
                 QStringLiteral("όροι"));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT update_mode FROM estates WHERE est_id=?"), {estate}).toInt(), 1);
        QVERIFY(world->officeNotices().contains(QStringLiteral("1/1")));
        QVERIFY(world->officeNotices().contains(QStringLiteral("4/1")));
        QVERIFY(world->officeNotices().contains(QStringLiteral("2/1")));
        QCOMPARE(world->journalRows(), 0);

        // Notes cleared and the estate turned to sale: the office loses both, and nothing is added twice.
        world->later();
        e.Notes.clear();
        e.ScopeID = EstateScope::Sale;
        e.Save();
        world->run();
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_notes WHERE est_id=?"), {estate}).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_terms WHERE est_id=?"), {estate}).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM estates")).toInt(), 1);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients")).toInt(), 3);
    }

    void theLaterChangeWins_data()
    {
        QTest::addColumn<int>("officeOffset");   // minutes after the journal stamp; 999 = no stamp
        QTest::addColumn<bool>("copied");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("office older") << -1 << true << true;
        QTest::newRow("same minute") << 0 << true << false;
        QTest::newRow("office newer") << 1 << false << false;
        QTest::newRow("office without stamp") << 999 << true << false;
    }
    void theLaterChangeWins()
    {
        QFETCH(int, officeOffset);
        QFETCH(bool, copied);
        QFETCH(bool, deleted);
        std::unique_ptr<Client> c(newClient(QStringLiteral("Παλιός")));
        world->run();
        auto setOfficeStamp = [&] {
            world->officeMain->Execute(QStringLiteral("UPDATE clients SET last_update=? WHERE cl_uid=?"),
                                       {officeOffset == 999 ? QVariant() : QVariant(world->stamp() + officeOffset), c->UID});
        };

        c->LName = QStringLiteral("Νέος");
        QVERIFY(c->Save());
        setOfficeStamp();
        world->officeMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
        world->run();
        QCOMPARE(world->atOffice(QStringLiteral("SELECT cl_lastname FROM clients WHERE cl_uid=?"), {c->UID}).toString(),
                 copied ? QStringLiteral("Νέος") : QStringLiteral("Παλιός"));
        QCOMPARE(world->officeNotices(), copied ? QStringList{QStringLiteral("1/2")} : QStringList());

        setOfficeStamp();
        QVERIFY(c->Delete(false).isEmpty());
        world->run();
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients WHERE cl_uid=?"), {c->UID}).toInt(),
                 deleted ? 0 : 1);
        QCOMPARE(world->journalRows(), 0);
    }

    void aDeletedClientLeavesItsNameInTheHistoryAndTellsThePartners()
    {
        std::unique_ptr<Client> c(newClient(QStringLiteral("Ο'Κόνορ"), QStringLiteral("Τζων")));
        std::unique_ptr<Client> owner(newClient(QStringLiteral("Ιδιοκτήτης")));
        Estate e;
        e.Code = QStringLiteral("Κ1");
        e.OwnerID = owner->ID;
        e.Save();
        world->run();
        const qint32 officeClient = officeId(QStringLiteral("clients"), QStringLiteral("cl_id"), QStringLiteral("cl_uid"), c->UID);
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_history (hist_uid, est_id, cl_id, cl_name) VALUES ('H', 1, ?, '')"),
                                   {officeClient});
        world->officeUser->Execute(QStringLiteral("INSERT INTO sync_workgroups (wg_id, wg_name) VALUES (1, 'Ομάδα')"));

        world->later();
        QVERIFY(c->Delete(false).isEmpty());
        // The owner of an office estate stays there, whatever happened here.
        dbMain->Execute(QStringLiteral("DELETE FROM estates"));
        LogLanChange(owner->ID, ObjectKind::Client, ChangeAction::Deleted);
        world->run();

        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients WHERE cl_uid=?"), {c->UID}).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT cl_id || '|' || cl_name FROM est_history")).toString(),
                 QStringLiteral("0|Ο'Κόνορ Τζων"));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients WHERE cl_uid=?"), {owner->UID}).toInt(), 1);
        auto removed = world->officeUser->OpenRecordset(QStringLiteral("SELECT item_uid, item_id, item_desc, item_type FROM sync_removed"));
        QCOMPARE(removed->RecordCount(), 1);
        QCOMPARE(removed->Fields(0).toString(), c->UID);
        QCOMPARE(removed->Fields(1).toInt(), officeClient);
        QCOMPARE(removed->Fields(2).toString(), QStringLiteral("Ο'Κόνορ Τζων"));
        QCOMPARE(removed->Fields(3).toInt(), 1);
    }

    void aDeletedEstateTakesItsPartsAndPhotosUnlessItWasPublished()
    {
        Estate kept;
        kept.Code = QStringLiteral("Δημοσιευμένο");
        kept.Save();
        Estate gone;
        gone.Code = QStringLiteral("Φεύγει");
        gone.Notes = QStringLiteral("σημ");
        gone.Save();
        world->run();
        const qint32 keptId = officeId(QStringLiteral("estates"), QStringLiteral("est_id"), QStringLiteral("est_uid"), kept.UID());
        const qint32 goneId = officeId(QStringLiteral("estates"), QStringLiteral("est_id"), QStringLiteral("est_uid"), gone.UID());
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_text, adv_lastpost) VALUES (?, 'α', '2024-01-01')"),
                                   {keptId});
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name, img_webimage, img_postaction) "
                                                  "VALUES ('I1', ?, 'gone.jpg', 1, 4)"),
                                   {goneId});
        world->officeMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (1, 1, ?, 'x')"),
                                   {goneId});
        WriteFileBytes(world->officePhotos() + QStringLiteral("gone.jpg"), "jpeg");

        world->later();
        QVERIFY(kept.Delete(kept.ID).isEmpty());
        QVERIFY(gone.Delete(gone.ID).isEmpty());
        world->run();

        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM estates WHERE est_id=?"), {keptId}).toInt(), 1);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM estates WHERE est_id=?"), {goneId}).toInt(), 0);
        for (const QString& table : {QStringLiteral("est_images"), QStringLiteral("est_notes")})
            QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE est_id=?").arg(table), {goneId}).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM type_values WHERE estate_id=?"), {goneId}).toInt(), 0);
        QVERIFY(!QFile::exists(world->officePhotos() + QStringLiteral("gone.jpg")));
        QVERIFY(world->officeNotices().contains(QStringLiteral("2/3")));
    }

    void deletionsOfHistoryAndImagesFollowTheirOwnRules()
    {
        // The estate is gone from the office: its history entry goes, however new it is there.
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_history (hist_uid, est_id, last_update) VALUES ('HH', 99, 9912312359)"));
        world->officeMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code) VALUES ('EE', 'κ')"));
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name, img_webimage, img_postaction, last_update) "
                                                  "VALUES ('IW', 1, 'w.jpg', 1, 2, 1), ('IL', 1, 'l.jpg', 0, 4, 1)"));
        // Its photos folder holds none of those photos: its mark alone proves it the office's.
        QVERIFY(WritePhotosMark(world->officePhotos(), OfficeIdentity(*world->officeMain)));
        for (const char* uid : {"HH", "IW", "IL"})
            dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                                           "VALUES (1, ?, ?, 1, 3, ?, 1)"),
                            {QString::fromLatin1(uid), uid[0] == 'H' ? 15 : 17, world->stamp()});
        // Catalogue items and advertisements are not deleted in the office.
        world->officeMain->Execute(QStringLiteral("INSERT INTO scopes (scope_uid, scope_name) VALUES ('SS', 'x')"));
        dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                                       "VALUES (1, 'SS', 10, 1, 3, ?, 2)"),
                        {world->stamp()});
        world->run();
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_history")).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
        QCOMPARE(world->officeUser->Scalar(QStringLiteral("SELECT group_concat(item_id || '/' || item_type) FROM removed_items")).toString(),
                 QStringLiteral("1/8"));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM scopes WHERE scope_uid='SS'")).toInt(), 1);
        QCOMPARE(world->journalRows(), 0);
    }

    void catalogueItemsTypeFieldsAndFieldValues()
    {
        // Types, their fields and a disposition made here; the office already has types of its own.
        world->officeMain->Execute(QStringLiteral("INSERT INTO types (type_uid, type_name) VALUES ('OT1', 'α'), ('OT2', 'β')"));
        world->officeMain->Execute(QStringLiteral("INSERT INTO type_fields (field_uid, type_id) VALUES ('OF1', 1)"));
        dbMain->Execute(QStringLiteral("INSERT INTO types (type_uid, type_name, type_parentid, type_postaction) VALUES ('T1', 'Κατοικία', 0, 1)"));
        const qint32 category = qint32(dbMain->LastInsertId());
        dbMain->Execute(QStringLiteral("INSERT INTO types (type_uid, type_name, type_parentid, type_postaction) VALUES ('T2', 'Διαμέρισμα', ?, 1)"),
                        {category});
        const qint32 type = qint32(dbMain->LastInsertId());
        dbMain->Execute(QStringLiteral("INSERT INTO type_fields (field_uid, type_id, field_caption, field_postaction) VALUES ('FA', ?, 'Όροφος', 1)"),
                        {type});
        const qint32 field = qint32(dbMain->LastInsertId());
        dbMain->Execute(QStringLiteral("INSERT INTO type_fields (field_uid, type_id, field_caption) VALUES ('FB', ?, 'Μόνο εδώ')"), {type});
        const qint32 localOnly = qint32(dbMain->LastInsertId());
        for (qint32 id : {category, type})
            LogLanChange(id, ObjectKind::Type, ChangeAction::Added);
        LogLanChange(field, ObjectKind::TypeField, ChangeAction::Added);
        // A disposition published in the office, and one still waiting to be added there.
        dbMain->Execute(QStringLiteral("INSERT INTO scopes (scope_uid, scope_name) VALUES ('S4', 'Αλλαγή'), ('S1', 'Αναμονή')"));
        world->officeMain->Execute(QStringLiteral("INSERT INTO scopes (scope_uid, scope_name, scope_postaction) VALUES ('S4', 'x', 4), ('S1', 'y', 1)"));
        for (const char* uid : {"S4", "S1"})
            LogLanChange(dbMain->Scalar(QStringLiteral("SELECT scope_id FROM scopes WHERE scope_uid=?"), {QString::fromLatin1(uid)}).toInt(),
                         ObjectKind::Scope, ChangeAction::Changed);
        Estate e;
        e.Code = QStringLiteral("Τ1");
        e.typeID = type;
        e.Save();
        dbMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (?, ?, ?, '3ος'), "
                                       "(?, ?, ?, 'χάνεται')"),
                        {field, type, e.ID, localOnly, type, e.ID});

        world->run();

        const qint32 officeCategory = officeId(QStringLiteral("types"), QStringLiteral("type_id"), QStringLiteral("type_uid"), QStringLiteral("T1"));
        const qint32 officeType = officeId(QStringLiteral("types"), QStringLiteral("type_id"), QStringLiteral("type_uid"), QStringLiteral("T2"));
        const qint32 officeField = officeId(QStringLiteral("type_fields"), QStringLiteral("field_id"), QStringLiteral("field_uid"), QStringLiteral("FA"));
        QVERIFY(officeCategory > 0 && officeType > 0 && officeField > 0);
        QVERIFY(officeType != type);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT type_parentid FROM types WHERE type_id=?"), {officeType}).toInt(), officeCategory);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT type_postaction FROM types WHERE type_id=?"), {officeType}).toInt(), 1);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT type_id FROM type_fields WHERE field_id=?"), {officeField}).toInt(), officeType);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT scope_postaction FROM scopes WHERE scope_uid='S4'")).toInt(), 2);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT scope_postaction FROM scopes WHERE scope_uid='S1'")).toInt(), 1);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT scope_name FROM scopes WHERE scope_uid='S4'")).toString(), QStringLiteral("Αλλαγή"));
        const qint32 estate = officeId(QStringLiteral("estates"), QStringLiteral("est_id"), QStringLiteral("est_uid"), e.UID());
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_type FROM estates WHERE est_id=?"), {estate}).toInt(), officeType);
        // Only the field the office knows; by the office's ids.
        QCOMPARE(world->atOffice(QStringLiteral("SELECT group_concat(field_id || '/' || type_id || '/' || field_value) FROM type_values "
                                                "WHERE estate_id=?"),
                                 {estate})
                     .toString(),
                 QStringLiteral("%1/%2/3ος").arg(officeField).arg(officeType));
    }

    void advertisementsAndImagesTakeTheOfficePostState_data()
    {
        QTest::addColumn<QVariant>("officeState");   // null: no office row
        QTest::addColumn<int>("advert");
        QTest::addColumn<int>("image");
        QTest::newRow("new") << QVariant() << 1 << 1;
        QTest::newRow("waiting to be added") << QVariant(1) << 1 << 1;
        QTest::newRow("published") << QVariant(4) << 2 << 4;
    }
    void advertisementsAndImagesTakeTheOfficePostState()
    {
        QFETCH(QVariant, officeState);
        QFETCH(int, advert);
        QFETCH(int, image);
        Estate e;
        e.Code = QStringLiteral("Δ1");
        e.Save();
        world->run();
        const qint32 estate = officeId(QStringLiteral("estates"), QStringLiteral("est_id"), QStringLiteral("est_uid"), e.UID());
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_title, adv_text, adv_postaction) VALUES (?, 'Τίτλος', 'κείμενο', 0)"),
                        {e.ID});
        dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name, img_descr, img_webimage, img_postaction) "
                                       "VALUES ('IMG', ?, 'p.jpg', 'περιγραφή', 1, 0)"),
                        {e.ID});
        WriteFileBytes(settings().PhotosFolder + QStringLiteral("p.jpg"), "new photo");
        if (!officeState.isNull()) {
            world->officeMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_text, adv_postaction, adv_lastpost) VALUES (?, 'x', ?, 'τότε')"),
                                       {estate, officeState});
            world->officeMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name, img_postaction) VALUES ('IMG', ?, 'p.jpg', ?)"),
                                       {estate, officeState});
            WriteFileBytes(world->officePhotos() + QStringLiteral("p.jpg"), "old photo");
        }
        LogLanChange(e.ID, ObjectKind::EstateAdvert, ChangeAction::Changed);
        LogLanChange(1, ObjectKind::Image, ChangeAction::Changed);
        world->run();

        QCOMPARE(world->atOffice(QStringLiteral("SELECT adv_postaction FROM est_advertise WHERE est_id=?"), {estate}).toInt(), advert);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT adv_title FROM est_advertise WHERE est_id=?"), {estate}).toString(), QStringLiteral("Τίτλος"));
        // When it went to the web site is the office's to know.
        const QVariant lastPost = world->atOffice(QStringLiteral("SELECT adv_lastpost FROM est_advertise WHERE est_id=?"), {estate});
        QCOMPARE(lastPost.toString(), officeState.isNull() ? QString() : QStringLiteral("τότε"));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT img_postaction FROM est_images WHERE img_uid='IMG'")).toInt(), image);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_id FROM est_images WHERE img_uid='IMG'")).toInt(), estate);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT img_descr FROM est_images WHERE img_uid='IMG'")).toString(), QStringLiteral("περιγραφή"));
        // A photo the office holds already stays its own.
        QCOMPARE(FileBytes(world->officePhotos() + QStringLiteral("p.jpg")), QByteArray(officeState.isNull() ? "new photo" : "old photo"));
    }

    void imagesAndAdvertisementsOfRecordsTheOfficeLacksStayHere()
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code) VALUES ('LOCAL', 'μόνο εδώ')"));
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_text) VALUES (1, 'α')"));
        dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('I', 1, 'x.jpg')"));
        WriteFileBytes(settings().PhotosFolder + QStringLiteral("x.jpg"), "x");
        LogLanChange(1, ObjectKind::EstateAdvert, ChangeAction::Added);
        LogLanChange(1, ObjectKind::Image, ChangeAction::Added);
        world->run();
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_advertise")).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
        QVERIFY(!QFile::exists(world->officePhotos() + QStringLiteral("x.jpg")));
        QCOMPARE(world->journalRows(), 0);

        // A photo missing here: the row goes, the file is reported.
        Estate e;
        e.Code = QStringLiteral("Ε");
        e.Save();
        dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('J', ?, 'missing.jpg')"), {e.ID});
        LogLanChange(2, ObjectKind::Image, ChangeAction::Added);
        LanReplay r = world->replay();
        r.Run();
        QCOMPARE(r.MissingPhotos(), QStringList{QStringLiteral("missing.jpg")});
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_images WHERE img_uid='J'")).toInt(), 1);
    }

    void photoNamesThatLeadOutOfThePhotoFoldersAreNeitherCopiedNorRemoved()
    {
        // Laptop to office: a local image named to climb out of the laptop's photo folder.
        Estate e;
        e.Code = QStringLiteral("Ε");
        e.Save();
        world->run();
        WriteFileBytes(world->local.folder.path() + QStringLiteral("evil.jpg"), "laptop file");
        dbMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('BAD', ?, '../evil.jpg')"), {e.ID});
        LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, ChangeAction::Added);
        // Removals in the office: an estate and an image whose names point beside the office database.
        WriteFileBytes(world->office(QStringLiteral("keep.txt")), "office file");
        world->officeMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code, last_update) VALUES ('GONE', 'χ', 1)"));
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name, last_update) VALUES "
                                                  "('OI', ?, '../keep.txt', 1), ('OJ', 999, '../Orvalis.MDB', 1)"),
                                   {world->officeMain->LastInsertId()});
        for (const auto& [uid, kind] : {std::pair{"GONE", 2}, std::pair{"OJ", 17}})
            dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                                           "VALUES (0, ?, ?, 1, 3, ?, 1)"),
                            {QString::fromLatin1(uid), kind, world->stamp()});
        LanReplay r = world->replay();
        r.Run();
        QStringList refused = r.RefusedPhotos();
        refused.sort();
        QCOMPARE(refused, (QStringList{QStringLiteral("../Orvalis.MDB"), QStringLiteral("../evil.jpg"), QStringLiteral("../keep.txt")}));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM estates WHERE est_uid='GONE'")).toInt(), 0);
        QVERIFY(!QFile::exists(world->office(QStringLiteral("evil.jpg"))));
        QCOMPARE(FileBytes(world->office(QStringLiteral("keep.txt"))), QByteArray("office file"));
        QVERIFY(QFile::exists(world->office(QStringLiteral("Orvalis.MDB"))));
        QCOMPARE(world->journalRows(), 0);
    }

    void aPhotoOfAStoredDeletionIsStillRemovedWhenTheRunStopsBeforeIt()
    {
        world->officeMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code, last_update) VALUES ('E', 'χ', 1)"));
        world->officeMain->Execute(QStringLiteral("INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('I', ?, 'p.jpg')"),
                                   {world->officeMain->LastInsertId()});
        WriteFileBytes(world->officePhotos() + QStringLiteral("p.jpg"), "jpeg");
        dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                                       "VALUES (5, 'E', 2, 12, 3, ?, 1)"),
                        {world->stamp()});
        {
            // The run stops once the deletion is stored, before its photo is removed.
            LanReplay r = world->replay();
            r.SetProgress([](const QString& text, int value, int) {
                if (text.isEmpty() && value > 0)
                    throw std::runtime_error("stopped");
            });
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.Run());
        }
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM estates")).toInt(), 0);
        QVERIFY(QFile::exists(world->officePhotos() + QStringLiteral("p.jpg")));

        world->run();
        QVERIFY(!QFile::exists(world->officePhotos() + QStringLiteral("p.jpg")));
        QCOMPARE(world->journalRows(), 0);
        QCOMPARE(world->officeNotices(), QStringList{QStringLiteral("2/3")});
    }

    void aFailingRowRollsBackAloneAndTheReplayCanRunAgain()
    {
        std::unique_ptr<Client> first(newClient(QStringLiteral("Πρώτος")));
        std::unique_ptr<Client> bad(newClient(QStringLiteral("Κακός")));
        Estate e;
        e.Code = QStringLiteral("Ε1");
        e.OwnerID = bad->ID;
        e.Save();
        const int journal = world->journalRows();
        world->officeMain->Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON clients WHEN NEW.cl_lastname='Κακός' "
                                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        try {
            world->run();
            QFAIL("the replay went through");
        } catch (const LanReplayError& error) {
            QCOMPARE(error.kind(), ObjectKind::Client);
            QCOMPARE(error.uid(), bad->UID);
            QVERIFY(!error.reason().isEmpty());
        }
        // The row before the failing one is stored, and left the journal with it.
        QCOMPARE(world->journalRows(), journal - 1);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients")).toInt(), 1);
        QCOMPARE(world->officeNotices(), QStringList{QStringLiteral("1/1")});
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM estates")).toInt(), 0);

        world->officeMain->Execute(QStringLiteral("DROP TRIGGER refuse"));
        world->run();
        QCOMPARE(world->journalRows(), 0);
        // Running again told the other stations of each record once.
        QCOMPARE(world->officeNotices(), (QStringList{QStringLiteral("1/1"), QStringLiteral("1/1"), QStringLiteral("2/1")}));
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients WHERE cl_uid=?"), {first->UID}).toInt(), 1);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT COUNT(*) FROM clients")).toInt(), 2);
        QCOMPARE(world->atOffice(QStringLiteral("SELECT est_ownerid FROM estates")).toInt(),
                 officeId(QStringLiteral("clients"), QStringLiteral("cl_id"), QStringLiteral("cl_uid"), bad->UID));
    }

    void progressCountsEveryRow()
    {
        std::unique_ptr<Client> a(newClient(QStringLiteral("Α")));
        std::unique_ptr<Client> b(newClient(QStringLiteral("Β")));
        dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                                       "VALUES (77, 'GONE', 1, 8, 2, 1, 9)"));
        QStringList seen;
        LanReplay r = world->replay();
        r.SetProgress([&](const QString& text, int value, int maximum) {
            seen << QStringLiteral("%1 %2 %3").arg(text).arg(value).arg(maximum);
        });
        r.Run();
        QCOMPARE(seen, (QStringList{QStringLiteral("Διαγραφή αντικειμένων... 0 1"), QStringLiteral("Ενημέρωση αντικειμένων... 0 1"),
                                    QStringLiteral(" -1 3"), QStringLiteral(" 1 -1"), QStringLiteral(" 2 -1"), QStringLiteral(" 3 -1")}));
    }
};

int main(int argc, char** argv)
{
    if (argc > 9 && qstrcmp(argv[1], "--replay-killed") == 0)
        return replayKilled(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--neighbour") == 0)
        return neighbour(argc, argv);
    QApplication app(argc, argv);
    tst_LanReplay test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lanreplay.moc"
