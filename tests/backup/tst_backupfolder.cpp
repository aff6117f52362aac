#include "BackupFixture.h"
#include "backup/BackupRestore.h"
#include "backup/BackupRecheck.h"
#include "backup/BackupMend.h"
#include "backup/BackupCheck.h"
#include "core/Databases.h"
#include "core/Schema.h"
#include "platform/engines/Database.h"
#include "support/FileBytes.h"
#include "support/OtherAccount.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <random>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QDateTime T0(QDate(2024, 3, 4), QTime(10, 0, 0));
const QString Office = u"Γραφείο Κέντρου"_s;


mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The times of a year up to `end` that the default keeping rules keep a backup of: each month's,
// each week's, each day's, and `hours` hourly ones of the last day; oldest first.
QList<QDateTime> keptTimes(const QDateTime& end, int hours)
{
    QList<QDateTime> times;
    for (int m = 12; m >= 1; --m)
        times << end.addMonths(-m);
    for (int w = 8; w >= 1; --w)
        times << end.addDays(-7 * w);
    for (int d = 14; d >= 1; --d)
        times << end.addDays(-d);
    for (int h = hours - 1; h >= 0; --h)
        times << end.addSecs(-3600 * h);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// The room a folder takes on the disk, each file with several links counted once.
qint64 diskUse(const QString& folder)
{
    QSet<ino_t> seen;
    qint64 bytes = 0;
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        for (const QFileInfo& f : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            ::lstat(QFile::encodeName(f.filePath()).constData(), &st);
            if (S_ISDIR(st.st_mode))
                walk(f.filePath());
            else if (!seen.contains(st.st_ino)) {
                seen.insert(st.st_ino);
                bytes += st.st_size;
            }
        }
    };
    walk(folder);
    return bytes;
}
} // namespace

// What the backup folder holds over time: what the keeping rules keep, what the lock and the modes
// allow, and how much room a backup takes.
class tst_BackupFolder : public BackupFixture
{
    Q_OBJECT

    // A backup folder as the program writes one, with small files: a whole year of them costs
    // little. Its files hash as its manifest says, as the pruning reads them again before a backup
    // makes another go. `forged`: its manifest dated apart from its name; `damaged`: a file cut short.
    void plant(const QDateTime& t, const QString& office = Office, int forgedBy = 0, bool damaged = false)
    {
        const QString name = u"Orvalis_"_s + t.toString(u"yyyy-MM-dd_HHmmss"_s);
        const QString path = backups() + u"/"_s + name;
        QVERIFY(QDir().mkpath(path));
        BackupManifest m;
        m.time = t.addSecs(forgedBy);
        m.station = u"ΣΤΑΘΜΟΣ-1"_s;
        m.office = office;
        const QString hash = QString::fromLatin1(QCryptographicHash::hash("abcd", QCryptographicHash::Sha256).toHex());
        m.files = {{u"main"_s, u"QZ.MDB"_s, 4, hash, 0, {}}, {u"user"_s, u"QZUser.MDB"_s, 4, hash, 0, {}}};
        WriteFileBytes(path + u"/QZ.MDB"_s, damaged ? "ab" : "abcd");
        WriteFileBytes(path + u"/QZUser.MDB"_s, "abcd");
        WriteFileBytes(path + u"/manifest.json"_s, backup::toJson(m));
    }

private slots:
    void init()
    {
        folder.emplace();
        QVERIFY(QDir().mkpath(photos()));
        QVERIFY(QDir().mkpath(backups()));
        dbMain->Execute(u"UPDATE info SET comp_name = ? WHERE info_id = 1"_s, {Office});
        for (int i = 0; i < 3; ++i)
            WriteFileBytes(photos() + u"/p%1.jpg"_s.arg(i), QByteArray(1000 + i, char('a' + i)));
    }
    void cleanup() { folder.reset(); }

    // A year of backups every eight hours, with damaged ones newer than the good ones of their day,
    // copies whose manifest was dated anew, ones dated in the future and another office's: the rules
    // applied after each remove only good backups of this office, keep a good one for every day,
    // week and month they promise, and tell what they would not count.
    void keepingOverAYearKeepsWhatIsSound()
    {
        const KeepRules rules;
        QSet<QString> bad;
        const auto nameOf = [](const QDateTime& t) { return u"Orvalis_"_s + t.toString(u"yyyy-MM-dd_HHmmss"_s); };
        // In UTC: a year of local times would spend the test in the time zone's rules, not in the keeping rules.
        QDateTime now(T0.date(), T0.time(), Qt::UTC);
        // The office stays the same all year: read once.
        const BackupOffice here = office();
        PruneReport last;
        // Three backups a day, the rules applied once a day after the last.
        for (int day = 0; day < 365; ++day, now = now.addDays(1)) {
            plant(now.addSecs(-16 * 3600));
            plant(now.addSecs(-8 * 3600));
            if (day % 7 == 1) {   // a damaged backup a minute after the day's second good one: newer, never counted
                plant(now.addSecs(-8 * 3600 + 60), Office, 0, true);
                bad << nameOf(now.addSecs(-8 * 3600 + 60));
            }
            if (day % 30 == 5) {   // a copy whose manifest claims another day
                plant(now.addSecs(-120), Office, -40 * 24 * 3600);
                bad << nameOf(now.addSecs(-120));
            }
            if (day % 40 == 7) {   // another office's backup in the same folder
                plant(now.addSecs(-180), u"Άλλο γραφείο"_s);
                bad << nameOf(now.addSecs(-180));
            }
            if (day == 3) {   // dated a year and a half ahead by a wrong clock
                plant(now.addDays(550));
                bad << nameOf(now.addDays(550));
            }
            plant(now);
            last = PruneBackups(backups(), now, rules, here);
            QVERIFY(last.done);
        }
        now = now.addDays(-1);
        const QStringList left = QDir(backups()).entryList({u"Orvalis_*"_s}, QDir::Dirs);
        for (const QString& name : std::as_const(bad))
            QVERIFY2(left.contains(name), qPrintable(name));
        QSet<qint64> days, weeks, months;
        int good = 0;
        for (const BackupEntry& e : ListBackups(backups())) {
            if (bad.contains(e.name))
                continue;
            ++good;
            const QDate d = e.manifest.time.date();
            days.insert(d.toJulianDay());
            weeks.insert(d.toJulianDay() / 7);
            months.insert(d.year() * 12 + d.month());
        }
        for (int d = 0; d < rules.days; ++d)
            QVERIFY2(days.contains(now.date().addDays(-d).toJulianDay()), qPrintable(now.date().addDays(-d).toString()));
        QVERIFY(months.size() >= rules.months);
        QVERIFY(weeks.size() >= rules.weeks);
        // And no more than those, and the last day's three: a year's good backups were let go.
        QVERIFY2(good <= rules.days + rules.weeks + rules.months + 3, qPrintable(QString::number(good)));
        QCOMPARE(last.future.size(), 1);
        QVERIFY(!last.damaged.isEmpty() && !last.foreign.isEmpty());
        QVERIFY(last.Text().contains(u"μεταγενέστερη"_s));
    }

    // Two offices made by the setup, both without a name and on stations of one code, backed up
    // into one folder: each office's keeping rules count and remove its own backups alone.
    void twoUnnamedOfficesLeaveEachOthersBackups()
    {
        dbMain->Execute(u"UPDATE info SET comp_name = NULL WHERE info_id = 1"_s);
        QTemporaryDir other;
        CreateDatabaseFile(other.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(other.filePath(u"User.MDB"_s), DbFile::User);
        const BackupSources otherSources{other.path(), QString(), QString(), u"ΣΤΑΘΜΟΣ-1"_s, sources().stationCode};
        const QDateTime start(T0.date(), T0.time(), Qt::UTC);
        QStringList mine, theirs;
        BackupResult mineLast, theirsLast;
        // Enough days that the daily rule lets some of each office's go (the first three, of a week
        // that ends later); more would only repeat it.
        for (int day = 0; day < 17; ++day) {
            mineLast = take(start.addDays(day));
            QVERIFY2(mineLast.ok, qPrintable(mineLast.error));
            mine << QFileInfo(mineLast.path).fileName();
            BackupOptions o;
            o.now = start.addDays(day).addSecs(60);
            theirsLast = TakeBackup(otherSources, backups(), o);
            QVERIFY2(theirsLast.ok, qPrintable(theirsLast.error));
            theirs << QFileInfo(theirsLast.path).fileName();
        }
        QVERIFY(!mineLast.office.identity.isEmpty() && !theirsLast.office.identity.isEmpty());
        QVERIFY(mineLast.office.identity != theirsLast.office.identity);
        QCOMPARE(mineLast.office.identity, office().identity);
        const auto left = [&](const QStringList& names) {
            QStringList present;
            for (const QString& n : names)
                if (QFileInfo::exists(backups() + u"/"_s + n))
                    present << n;
            return present;
        };
        const QDateTime end = start.addDays(16).addSecs(120);
        const PruneReport report = PruneBackups(backups(), end, KeepRules{}, mineLast.office);
        QVERIFY(report.done);
        QCOMPARE(left(theirs), theirs);
        QCOMPARE(report.others.size(), theirs.size());
        // The other office is told once in the folder, not at every backup.
        QCOMPARE(report.newOffices.size(), 1);
        QVERIFY2(report.Text().contains(u"άλλου γραφείου"_s), qPrintable(report.Text()));
        const QStringList mineKept = left(mine);
        QVERIFY2(mineKept.size() < mine.size() && mineKept.contains(mine.last()), qPrintable(mineKept.join(u' ')));
        const PruneReport theirsReport = PruneBackups(backups(), end, KeepRules{}, theirsLast.office);
        QVERIFY(theirsReport.done);
        QCOMPARE(theirsReport.newOffices.size(), 1);
        QCOMPARE(left(mine), mineKept);
        QCOMPARE(left(theirs).size(), mineKept.size());
        const PruneReport again = PruneBackups(backups(), end.addSecs(60), KeepRules{}, mineLast.office);
        QVERIFY(again.newOffices.isEmpty() && !again.others.isEmpty());
        QCOMPARE(again.Text(), QString());
    }

    // A backup dated in the future is no previous backup: the next one shares no photo with it.
    void futureBackupIsNoPrevious()
    {
        QVERIFY(take(T0.addDays(30)).ok);
        const BackupResult now = take(T0);
        QVERIFY2(now.ok, qPrintable(now.error));
        const BackupEntry future = ListBackups(backups()).front();
        QVERIFY(future.path != now.path);
        struct stat a {}, b {};
        ::stat(QFile::encodeName(future.path + u"/PHOTOS/p0.jpg"_s).constData(), &a);
        ::stat(QFile::encodeName(now.path + u"/PHOTOS/p0.jpg"_s).constData(), &b);
        QVERIFY(a.st_ino != b.st_ino);
    }

    // A manifest changed in place since a listing read it, with its size and time of change kept, is
    // read anew: what was read before proves nothing of what the file says now.
    void aManifestChangedSinceItWasListedIsReadAnew()
    {
        const QDateTime t(T0.date(), T0.time(), Qt::UTC);
        plant(t);
        const QString path = backups() + u"/Orvalis_"_s + t.toString(u"yyyy-MM-dd_HHmmss"_s) + u"/manifest.json"_s;
        const auto rewrite = [&](const QByteArray& from, const QByteArray& to) {
            struct stat st {};
            QByteArray bytes = FileBytes(path);
            QFile f(path);
            QVERIFY(bytes.contains(from) && ::lstat(QFile::encodeName(path).constData(), &st) == 0);
            bytes.replace(from, to);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size());
            f.close();
            const timespec times[2] = {st.st_atim, st.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        };
        // Written a tick of the clock before it is listed, as every backup's manifest is.
        QThread::msleep(20);
        for (int again = 0; again < 2; ++again)
            QCOMPARE(ListBackups(backups()).front().manifest.station, u"ΣΤΑΘΜΟΣ-1"_s);
        rewrite("ΣΤΑΘΜΟΣ-1", "ΣΤΑΘΜΟΣ-2");
        QCOMPARE(ListBackups(backups()).front().manifest.station, u"ΣΤΑΘΜΟΣ-2"_s);
        QCOMPARE(backup::readManifest(QFileInfo(path).path())->station, u"ΣΤΑΘΜΟΣ-2"_s);
        rewrite("\"program\"", "\"progrXm\"");
        QVERIFY(ListBackups(backups()).empty());
        QVERIFY(!backup::readManifest(QFileInfo(path).path()));
    }

    // What the user keeps in the backup folder is never the program's to remove: a folder named as
    // a run cut short, and a file with a checksum's name among the shared photo copies.
    void removesNothingItDidNotMake()
    {
        const QString partial = backups() + u"/Orvalis_2024-01-08_000000.partial"_s;
        QVERIFY(QDir().mkpath(partial));
        WriteFileBytes(partial + u"/notes.txt"_s, "mine");
        QVERIFY(QDir().mkpath(backups() + u"/Orvalis.shared-photos"_s));
        const QString hashy = backups() + u"/Orvalis.shared-photos/"_s + QString(64, u'a');
        WriteFileBytes(hashy, "mine too");
        QVERIFY(take(T0).ok);
        QVERIFY(take(T0.addDays(1)).ok);
        QVERIFY(PruneBackups(backups(), T0.addYears(2), KeepRules{}, office()).done);
        QVERIFY(QFileInfo::exists(partial + u"/notes.txt"_s));
        QVERIFY(QFileInfo::exists(hashy));
    }

    // Twenty-four hourly backups of an office where nothing changed take little more room than one:
    // the databases and photos are linked to the previous backup, not copied again.
    void unchangedOfficeTakesNoMoreRoom()
    {
        for (int i = 0; i < 200; ++i)
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, ?)"_s, {u"c%1"_s.arg(i), QString(300, u'Α')});
        QVERIFY(take(T0).ok);
        const qint64 one = diskUse(backups());
        for (int h = 1; h < 24; ++h)
            QVERIFY(take(T0.addSecs(h * 3600)).ok);
        const qint64 all = diskUse(backups());
        QVERIFY2(all <= one * 11 / 10, qPrintable(u"%1 against %2"_s.arg(all).arg(one)));
        // Linked, and still every backup whole: the check of the last one finds the shared bytes.
        const std::vector<BackupEntry> list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(24));
        QCOMPARE(CheckBackup(list.front()), QString());
        // A change is a new copy again.
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('new', 'Νέος')"_s);
        const BackupResult changed = take(T0.addDays(1));
        QVERIFY(changed.ok);
        const BackupEntry newest = ListBackups(backups()).front();
        QVERIFY(newest.manifest.file(u"main"_s)->sha256 != list.front().manifest.file(u"main"_s)->sha256);
        QCOMPARE(newest.manifest.clients, 201);
    }

    // A year of backups under the default keeping rules, of a database that changes every hour: what
    // the rules keep takes no more room than a 163 MB office may give its databases' backups in 3 GB
    // beside its 5,000 photos (about 358 MB), scaled to this office's files. The packed file is one
    // zstd stream of the database, which zstd itself reads back.
    void yearOfChangesFitsTheTarget()
    {
        const QStringList words{u"Διαμέρισμα"_s, u"μονοκατοικία"_s, u"Αθήνα"_s, u"Θεσσαλονίκη"_s, u"θέα"_s, u"θάλασσα"_s,
                                u"πάρκινγκ"_s, u"αποθήκη"_s, u"ηλιακός"_s, u"ανακαινισμένο"_s, u"Παπαδόπουλος"_s, u"Γεωργίου"_s,
                                u"όροφος"_s, u"τζάκι"_s, u"κήπος"_s, u"μετρό"_s, u"Κηφισιά"_s, u"Πειραιάς"_s, u"τιμή"_s, u"τ.μ."_s};
        std::mt19937 random(58);
        const auto text = [&](int n) {
            QStringList t;
            for (int i = 0; i < n; ++i)
                t << words[int(random() % words.size())];
            return t.join(u' ');
        };
        int clients = 0;
        const auto addClient = [&] {
            ++clients;
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_firstname, cl_address, cl_mobile, cl_notes) "
                            "VALUES (?, ?, ?, ?, ?, ?)"_s,
                            {u"c%1"_s.arg(clients), text(1), text(1), text(3), u"69%1"_s.arg(random() % 100000000, 8, 10, QChar(u'0')),
                             text(25)});
        };
        // Each hour a client is edited, and every third hour one is added. Between backups more than
        // a week apart a week's work is done: by then it has changed every frame of the file, so more
        // work would only make the office bigger, not the backups share less.
        qint64 hour = 0;
        const auto work = [&](qint64 hours) {
            Transaction tr(*dbMain);
            for (qint64 h = 0; h < std::min<qint64>(hours, 7 * 24); ++h, ++hour) {
                dbMain->Execute(u"UPDATE clients SET cl_notes = ? WHERE cl_id = ?"_s, {text(25), int(random() % uint(clients)) + 1});
                if (hour % 3 == 0)
                    addClient();
            }
            tr.Commit();
        };
        {
            Transaction tr(*dbMain);
            for (int i = 0; i < 1800; ++i)
                addClient();
            tr.Commit();
        }
        // A backup at each time the rules keep, after every hour's work before it: the backups taken
        // between them would be let go, and what they shared is shared by these. The rules run after
        // each, as the schedule runs them. Twice a stored frame decays in place, in a
        // month's backup and in one of the last days', the one the most backups share.
        const QDateTime end = T0.addYears(1);
        const QList<QDateTime> times = keptTimes(end, 24);
        // The office stays the same all year: read once.
        const BackupOffice here = office();
        const qsizetype decayAt[] = {3, times.size() - 24 - 10};
        std::vector<BackupEntry> good;   // the backups never decayed, the rules applied to them alone
        QSet<QString> spoiled;
        QDateTime last = times.front();
        for (qsizetype i = 0; i < times.size(); ++i) {
            const QDateTime t = times[i];
            work(last.secsTo(t) / 3600 + 1);
            const BackupResult r = take(t);
            QVERIFY2(r.ok, qPrintable(r.error));
            last = t;
            // The re-check of the next day, after a decay: the other days it would find nothing.
            if (i > 0 && std::find(std::begin(decayAt), std::end(decayAt), i - 1) != std::end(decayAt))
                QVERIFY(RecheckBackups(backups(), t).done);
            QVERIFY(PruneBackups(backups(), t, KeepRules{}, here).done);
            BackupEntry taken;
            taken.path = taken.name = QFileInfo(r.path).fileName();
            taken.manifest.time = t;
            good.insert(good.begin(), taken);
            for (const BackupEntry& gone : BackupsToRemove(good, t, KeepRules{}, [](const BackupEntry&) { return true; }))
                std::erase_if(good, [&](const BackupEntry& e) { return e.path == gone.path; });
            if (std::find(std::begin(decayAt), std::end(decayAt), i) == std::end(decayAt))
                continue;
            // The newest backup's frame with the most links, and every backup that holds it.
            const std::vector<BackupEntry> now = ListBackups(backups());
            const BackupFile& main = *now.front().manifest.file(u"main"_s);
            QString frame;
            struct stat most {};
            for (size_t c = 0; c < main.chunks.size(); ++c) {
                const QString path = now.front().path + u"/"_s + backup::chunkFolder(main) + u"/"_s + backup::chunkName(c);
                struct stat st {};
                ::lstat(QFile::encodeName(path).constData(), &st);
                if (st.st_nlink > most.st_nlink)
                    most = st, frame = path;
            }
            QList<QDateTime> holders;
            for (const BackupEntry& e : now) {
                const BackupFile& f = *e.manifest.file(u"main"_s);
                for (size_t c = 0; c < f.chunks.size(); ++c) {
                    struct stat st {};
                    ::lstat(QFile::encodeName(e.path + u"/"_s + backup::chunkFolder(f) + u"/"_s + backup::chunkName(c)).constData(), &st);
                    if (st.st_ino == most.st_ino && st.st_dev == most.st_dev) {
                        spoiled.insert(e.name);
                        holders << e.manifest.time;
                        std::erase_if(good, [&](const BackupEntry& g) { return g.name == e.name; });
                        break;
                    }
                }
            }
            // One decayed file spoils backups of one week of one month at most.
            QVERIFY(!holders.isEmpty());
            for (const QDateTime& h : std::as_const(holders))
                QVERIFY2(backup::mayShareFiles(h, holders.front()), qPrintable(h.toString()));
            QVERIFY(decay(frame));
        }
        // Every decayed backup marked, and none else (the last re-check reads every other one whole);
        // no backup that stayed sound was let go.
        const RecheckReport final = RecheckBackups(backups(), end.addDays(1));
        QVERIFY(final.done && final.decayed.isEmpty());
        const std::vector<BackupEntry> all = ListBackups(backups());
        QSet<QString> names, marked;
        for (const BackupEntry& e : all) {
            names.insert(e.name);
            if (QuickBackupFault(e).contains(u"αλλοιωμένο"_s))
                marked.insert(e.name);
        }
        QCOMPARE(marked, spoiled);
        for (const BackupEntry& e : good)
            QVERIFY2(names.contains(e.name), qPrintable(e.name));
        std::vector<BackupEntry> kept = all;
        std::erase_if(kept, [&](const BackupEntry& e) { return marked.contains(e.name); });
        qint64 databases = 0;
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s, u"Apprem.MDB"_s})
            databases += QFileInfo(folder->file(name)).size();
        const qint64 room = diskUse(backups()) - diskUse(photos());
        const qint64 target = databases * (3000 - 358) / 163;
        qInfo("%zu backups kept of %lld bytes of databases take %lld bytes, %.2f times the databases; the target is %lld",
              kept.size(), databases, room, double(room) / double(databases), target);
        QVERIFY(kept.size() >= 40);
        QVERIFY2(room <= target, qPrintable(u"%1 against %2"_s.arg(room).arg(target)));

        // zstd alone, the frames in their order, gives the database the manifest names.
        const BackupFile& main = *kept.front().manifest.file(u"main"_s);
        QProcess zstd;
        zstd.start(u"sh"_s, {u"-c"_s, u"cat \"$0\"/*.zst | zstd -dc | sha256sum"_s, kept.front().path + u"/"_s + backup::chunkFolder(main)});
        QVERIFY(zstd.waitForFinished(60000));
        QCOMPARE(QString::fromLatin1(zstd.readAllStandardOutput().left(64)), main.sha256);
        QCOMPARE(CheckBackup(kept.back()), QString());
        QCOMPARE(CountBackup(kept.front())->clients, clients);
    }

    // A year of backups at the times the keeping rules keep, the rules applied after each, every one
    // linked to the same stored copy of a photo; one byte of that copy changes in place. The
    // re-check costs the backups that photo alone: mended from the office's file while it still has
    // those bytes, and then every backup is whole. Decayed again with the office's photo gone too: it
    // is marked in each, and each still restores its databases and the other photos, naming it.
    void yearWithADecayedPhoto()
    {
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        for (int i = 0; i < 3; ++i)
            dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, ?)"_s, {u"p%1.jpg"_s.arg(i)});
        const QDateTime end(QDate(2025, 3, 4), QTime(10, 0, 0), Qt::UTC);
        const QList<QDateTime> times = keptTimes(end, 1);
        const BackupOffice here = office();
        int client = 0;
        for (const QDateTime& t : std::as_const(times)) {
            dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES (?)"_s, {u"y%1"_s.arg(++client)});
            const BackupResult r = take(t);
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(PruneBackups(backups(), t, KeepRules{}, here).done);
        }
        const std::vector<BackupEntry> year = ListBackups(backups());
        QVERIFY2(year.size() >= 21, qPrintable(QString::number(year.size())));
        const QString p0 = year.front().path + u"/PHOTOS/p0.jpg"_s;
        const auto links = [&] {
            struct stat st {};
            ::lstat(QFile::encodeName(p0).constData(), &st);
            return qsizetype(st.st_nlink);
        };
        QCOMPARE(links(), qsizetype(year.size()));

        for (const bool officeKeepsIt : {true, false}) {
            QVERIFY(decay(p0));
            if (!officeKeepsIt)
                QVERIFY(QFile::remove(photos() + u"/p0.jpg"_s));
            const RecheckReport report = RecheckBackups(backups(), end.addDays(officeKeepsIt ? 1 : 2), {}, photos());
            QVERIFY(report.done);
            QCOMPARE(report.checked, int(year.size()));
            QCOMPARE(report.decayed, QStringList());   // no backup's databases
            QVERIFY2(report.Text().contains(u"p0.jpg"_s), qPrintable(report.Text()));
            QCOMPARE(report.mended.size(), officeKeepsIt ? 1 : 0);
            QCOMPARE(report.photos.size(), officeKeepsIt ? 0 : 1);
            for (const BackupEntry& e : year) {
                QCOMPARE(QuickBackupFault(e), QString());
                QCOMPARE(backup::decayedPhotos(e.path), officeKeepsIt ? QStringList() : QStringList{u"p0.jpg"_s});
                // Each database read whole once a round: the whole check where the photos are whole too.
                if (officeKeepsIt) {
                    QCOMPARE(CheckBackup(e), QString());
                    continue;
                }
                QCOMPARE(CheckBackupDatabases(e), QString());
                for (const BackupPhoto& p : e.manifest.photos)
                    QVERIFY2(photoWhole(e, p) == (p.name != u"p0.jpg"_s), qPrintable(p.name));
            }
            if (officeKeepsIt) {
                // Every backup holds the photo's bytes again, in one stored copy.
                QCOMPARE(FileBytes(year.back().path + u"/PHOTOS/p0.jpg"_s), QByteArray(1000, 'a'));
                QCOMPARE(links(), qsizetype(year.size()));
            }
        }
        // Told once per folder: the next day's re-check finds the same photo and says nothing of it.
        const RecheckReport again = RecheckBackups(backups(), end.addDays(3), {}, photos());
        QVERIFY(again.done);
        QCOMPARE(again.Text(), QString());
        QCOMPARE(backup::decayedPhotos(year.front().path), QStringList{u"p0.jpg"_s});
        // Still restorable, the newest and the oldest, each naming the photo it could not bring back.
        for (const BackupEntry& e : {year.front(), year.back()}) {
            dbMain->Execute(u"DELETE FROM clients"_s);
            folder->closeDatabases();
            dbAppointments.reset();
            const RestoreResult r = RestoreBackup(e, sources(), backups(), end.addDays(2).addSecs(60));
            QVERIFY2(r.ok, qPrintable(r.text));
            QVERIFY2(r.text.contains(u"2 φωτογραφίες"_s) && r.text.contains(u"\"p0.jpg\" ήταν αλλοιωμένη"_s), qPrintable(r.text));
            folder->openDatabases();
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), e.manifest.clients);
            QVERIFY(!QFile::exists(photos() + u"/p0.jpg"_s));
            QCOMPARE(FileBytes(photos() + u"/p1.jpg"_s), QByteArray(1001, 'b'));
        }
        // The lists say so rather than refuse it, and the newest of the office is still the default.
        QCOMPARE(CheckedText(year.back(), QString()), u"Μπορεί να επαναφερθεί, 1 φωτογραφία αλλοιωμένη (\"p0.jpg\")"_s);
        QCOMPARE(NewestOfOffice(year, end.addDays(2), office())->path, year.front().path);
    }

    // Newer backups of a day, a week and a month, each decayed since it was taken, and no re-check
    // since: the keeping rules read each again before it takes an older one's place, mark it, and
    // keep the good backup of that day, week and month.
    void decayedNewerBackupsDisplaceNothing()
    {
        const QDateTime now(QDate(2024, 6, 28), QTime(12, 0, 0), Qt::UTC);
        // Pairs in one day (3 days ago), one week (4 weeks ago) and one month (4 months ago): the
        // older good, the newer to decay.
        const QList<std::pair<QDateTime, QDateTime>> pairs{
            {now.addDays(-3).addSecs(-3 * 3600), now.addDays(-3).addSecs(3 * 3600)},
            {now.addDays(-28 - 3), now.addDays(-28 - 1)},
            {now.addMonths(-4).addDays(-10), now.addMonths(-4).addDays(-2)}};
        QStringList good, decayed;
        int client = 0;
        QList<QDateTime> times;
        for (const auto& [older, newer] : pairs)
            times << older << newer;
        std::sort(times.begin(), times.end());
        QHash<QDateTime, QString> taken;
        for (const QDateTime& t : std::as_const(times)) {
            dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES (?)"_s, {u"k%1"_s.arg(++client)});
            const BackupResult r = take(t);
            QVERIFY2(r.ok, qPrintable(r.error));
            taken.insert(t, r.path);
        }
        QVERIFY(take(now).ok);   // the newest, which always stays
        for (const auto& [older, newer] : pairs) {
            good << taken[older];
            decayed << taken[newer];
            const BackupEntry e{taken[newer], QFileInfo(taken[newer]).fileName(), *backup::readManifest(taken[newer])};
            QVERIFY(decay(storedFile(e, u"main"_s)));
        }
        const PruneReport report = PruneBackups(backups(), now, KeepRules{}, office());
        QVERIFY(report.done);
        QCOMPARE(report.damaged.size(), 3);
        for (const QString& path : std::as_const(good))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : std::as_const(decayed)) {
            QVERIFY2(!backup::decayedMark(path).isEmpty(), qPrintable(path));
            QVERIFY(QFileInfo::exists(path));
        }
        QCOMPARE(report.removed, 0);
        // Once they are known, the rules count the good ones as the day's, week's and month's.
        QCOMPARE(PruneBackups(backups(), now, KeepRules{}, office()).removed, 0);
    }

private:
    // An unchanged office backed up in two weeks: the second week's two backups share their frames,
    // the first week's keeps its own copy of the same bytes. One frame of the second week decayed
    // (so both its backups are), and the first week's photo copy too: what the mending tests start from.
    struct SharedDecay
    {
        QString older, newer, otherWeek;
        QString frame;   // the decayed frame, under the newer backup's name
        QString photo;   // the photo's one stored file, every backup's
    };
    SharedDecay decayedInOneWeek(const QDateTime& now)
    {
        SharedDecay d;
        const auto packed = [](BackupOptions& o) { o.packFrom = 0; };
        const QDateTime times[] = {now.addDays(-39), now.addDays(-31), now.addDays(-29), now};
        QStringList paths;
        for (const QDateTime& t : times) {
            const BackupResult r = take(t, packed);
            if (!r.ok)
                qWarning("%s", qPrintable(r.error));
            paths << r.path;
        }
        d.otherWeek = paths[0];
        d.older = paths[1];
        d.newer = paths[2];
        const auto entry = [](const QString& path) { return BackupEntry{path, QFileInfo(path).fileName(), *backup::readManifest(path)}; };
        const BackupEntry newer = entry(d.newer), otherWeek = entry(d.otherWeek);
        const BackupFile& mine = *newer.manifest.file(u"main"_s);
        const BackupFile& theirs = *otherWeek.manifest.file(u"main"_s);
        for (size_t i = 0; i < mine.chunks.size() && d.frame.isEmpty(); ++i)
            if (i < theirs.chunks.size() && mine.chunks[i].sha256 == theirs.chunks[i].sha256 && mine.chunks[i].packed == theirs.chunks[i].packed)
                d.frame = d.newer + u"/"_s + backup::chunkFolder(mine) + u"/"_s + backup::chunkName(i);
        d.photo = d.newer + u"/PHOTOS/p0.jpg"_s;
        return d;
    }
    static QStringList mendLeftovers(const QString& folder)
    {
        QStringList left;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& name : QDir(f.filePath()).entryList({u"Orvalis.mend*"_s}, QDir::Files | QDir::Hidden))
                left << f.fileName() + u"/"_s + name;
        return left;
    }

private slots:

    // The keeping rules' proof finds the newer backup of a week decayed, with a sound copy of the
    // decayed frame in another week's backup: the same run writes it anew, and the backup, whole
    // again, takes the older one's place; nothing is left marked.
    void pruningMendsWhatItMarks()
    {
        const QDateTime now(QDate(2024, 6, 28), QTime(12, 0, 0), Qt::UTC);
        const SharedDecay d = decayedInOneWeek(now);
        QVERIFY(!d.frame.isEmpty());
        const QByteArray sound = FileBytes(d.frame);
        QVERIFY(decay(d.frame));
        const PruneReport report = PruneBackups(backups(), now, KeepRules{}, office());
        QVERIFY(report.done);
        QCOMPARE(report.damaged, QStringList());
        QCOMPARE(report.mended, QStringList{QFileInfo(d.newer).fileName()});
        QVERIFY2(report.Text().contains(u"γράφτηκαν ξανά"_s), qPrintable(report.Text()));
        QCOMPARE(FileBytes(d.frame), sound);
        QVERIFY(!QFileInfo::exists(d.older));
        for (const BackupEntry& e : ListBackups(backups())) {
            QCOMPARE(backup::decayedMark(e.path), QString());
            QCOMPARE(CheckBackupDatabases(e), QString());
        }
        QCOMPARE(mendLeftovers(backups()), QStringList());
    }

    // A re-check ended as a crash would, at every step it takes (between files, marking, writing a
    // mended copy in place, taking a mark away), in a child process: once the next re-check is over
    // no backup that reads whole is marked, what could be mended is, and no mending file is left.
    void recheckKilledAnywhere()
    {
        const QDateTime start(QDate(2024, 6, 28), QTime(12, 0, 0), Qt::UTC);
        const SharedDecay d = decayedInOneWeek(start);
        QVERIFY(!d.frame.isEmpty());
        const QByteArray sound = FileBytes(d.frame);
        int killedAt = 0;
        for (int point = 1;; ++point) {
            // Decayed again wherever the last run put the mended copy.
            QVERIFY(decay(d.frame));
            QVERIFY(decay(d.photo));
            const QDateTime day = start.addDays(2 * point);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                static int steps = 0;
                static int killAt = 0;
                killAt = point;
                backup::SetMendStepHook([] {
                    if (++steps == killAt)
                        ::_exit(3);
                });
                RecheckBackups(backups(), day, [] { backup::mendStep(); return false; }, photos());
                ::_exit(0);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            const bool killed = WEXITSTATUS(status) == 3;
            const RecheckReport next = RecheckBackups(backups(), day.addDays(1), {}, photos());
            QVERIFY(next.done && !next.stopped);
            for (const BackupEntry& e : ListBackups(backups())) {
                QVERIFY2(backup::decayedMark(e.path).isEmpty(), qPrintable(u"%1 at step %2"_s.arg(e.name).arg(point)));
                QCOMPARE(backup::decayedPhotos(e.path), QStringList());
                QCOMPARE(CheckBackup(e), QString());
            }
            QCOMPARE(FileBytes(d.frame), sound);
            QCOMPARE(mendLeftovers(backups()), QStringList());
            if (!killed)
                break;
            killedAt = point;
        }
        QVERIFY2(killedAt >= 20, qPrintable(QString::number(killedAt)));
    }

    // A lock file that can not be used is a failed backup that names it, never "another station".
    void unusableLockFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a link") << u"link"_s;
    }
    void unusableLockFile()
    {
        QFETCH(QString, kind);
        const QString lock = backups() + u"/Orvalis.backup-lock"_s;
        if (kind == u"folder")
            QVERIFY(QDir().mkpath(lock));
        else
            QVERIFY(QFile::link(folder->file(u"elsewhere"_s), lock));
        const BackupResult r = take(T0);
        QVERIFY(!r.ok);
        QVERIFY(!r.skipped);
        QVERIFY2(r.error.contains(lock) && !r.error.contains(u"άλλος σταθμός"_s), qPrintable(r.error));
        QVERIFY(ListBackups(backups()).empty());
    }

    // The files and folders a backup makes are no more open than the databases they copy, whatever
    // the umask, and belong to the databases' group.
    void modesFollowTheDatabases_data()
    {
        QTest::addColumn<int>("databases");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        QTest::newRow("0600") << 0600 << 0600 << 0700;
        QTest::newRow("0660") << 0660 << 0660 << 0770;
    }
    void modesFollowTheDatabases()
    {
        QFETCH(int, databases);
        QFETCH(int, files);
        QFETCH(int, folders);
        const mode_t umaskBefore = ::umask(022);
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s, u"Apprem.MDB"_s})
            QVERIFY(::chmod(QFile::encodeName(folder->file(name)).constData(), mode_t(databases)) == 0);
        QDir(backups()).removeRecursively();
        const BackupResult r = take(T0);
        ::umask(umaskBefore);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(int(modeOf(backups())), folders);
        QCOMPARE(int(modeOf(r.path)), folders);
        QCOMPARE(int(modeOf(r.path + u"/PHOTOS"_s)), folders);
        for (const QFileInfo& f : QDir(r.path).entryInfoList(QDir::Files) + QDir(r.path + u"/PHOTOS"_s).entryInfoList(QDir::Files))
            QVERIFY2(int(modeOf(f.filePath())) == files, qPrintable(f.fileName()));
        QCOMPARE(int(modeOf(backups() + u"/Orvalis.backup-lock"_s)), files);
    }

    // Two accounts of one office's group, sharing its folder: each takes its backups beside the
    // other's, linked to them, even where the lock file is still one that an earlier version made
    // readable only to its owner's group.
    void twoAccountsShareTheOffice()
    {
        const OtherAccount account;
        if (!account.valid())
            QSKIP("needs root to act as a second account");
        const gid_t group = account.gid();
        const uid_t other = account.uid();
        const auto share = [&](const QString& path, mode_t mode) {
            QVERIFY(::chown(QFile::encodeName(path).constData(), 0, group) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        };
        share(folder->path(), 0770);
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s, u"Apprem.MDB"_s})
            share(folder->file(name), 0660);
        QDir(backups()).removeRecursively();
        QVERIFY(take(T0).ok);
        QCOMPARE(QFileInfo(backups()).groupId(), group);
        ::chmod(QFile::encodeName(backups() + u"/Orvalis.backup-lock"_s).constData(), 0640);
        folder->closeDatabases();
        dbAppointments.reset();
        // The other account's backup is a process of its own: a fork of this test would inherit
        // locks that its other threads may hold.
        const BackupSources from = sources();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORVALIS_BACKUP_CHILD"_s, QStringList{from.databaseFolder, from.appointments, from.photosFolder, from.station,
                                                          from.stationCode, backups(), T0.addSecs(3600).toString(Qt::ISODate)}
                                                  .join(u'\n'));
        account.start(child, {}, group, env);
        QVERIFY(child.waitForFinished(120000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardError().constData());
        folder->openDatabases();
        QVERIFY(take(T0.addSecs(7200)).ok);
        const std::vector<BackupEntry> list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(3));
        QCOMPARE(QFileInfo(list[1].path).ownerId(), other);
        for (const BackupEntry& e : list)
            QCOMPARE(CheckBackup(e), QString());
    }
};

// The second account's backup of twoAccountsShareTheOffice: the sources, the folder and the time
// one a line in ORVALIS_BACKUP_CHILD.
static int backupAsChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = qEnvironmentVariable("ORVALIS_BACKUP_CHILD").split(u'\n');
    if (a.size() != 7)
        return 2;
    BackupOptions o;
    o.now = QDateTime::fromString(a[6], Qt::ISODate);
    const BackupResult r = TakeBackup({a[0], a[1], a[2], a[3], a[4]}, a[5], o);
    if (!r.ok)
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
    return r.ok ? 0 : 1;
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("ORVALIS_BACKUP_CHILD"))
        return backupAsChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_BackupFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backupfolder.moc"
