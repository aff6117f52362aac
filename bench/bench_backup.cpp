// Backups of an office with 200,000 estates and 5,000 photos, each against its floor (the same
// copies made the plainest way, by the sqlite3 shell and cp as processes), medians of alternating
// runs of wall time (a backup is mostly reading and writing files, which CPU time would not see):
// the first backup within 1.3 times of its floor; a second, hourly backup after 10 new photos within
// 1.3 times of its floor. The floor copies each database with the sqlite3 shell and checks the copy
// with its integrity check; the program's side is the backup and the keeping rules after it, as
// "Orvalis --backup" runs them. Also the room of 24 hourly backups of an unchanged office. Also the time a station's save takes (p95 of small committed updates on a
// connection of its own) during a backup against the same without one. Prints where a backup's
// time goes, step by step (the checks run beside the copies: a step ends when the work of its own
// thread does). Exits 1 when a budget is missed. The longest step of a backup is the engine's
// integrity check of the main file's copy (about 0.6 s on these 131 MB, on the bytes in memory while
// they are written): a backup counts only once checked, so that cost stays and shows here.

#include "backup/Backup.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "platform/Database.h"
#include "support/TestFolder.h"
#include "BenchPlaces.h"
#include "BenchRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Runs = 5;
constexpr int Estates = 200000, Clients = 20000, Appointments = 20000;
constexpr int Photos = 5000, NewPhotos = 10;
constexpr int Saves = 200;
const QStringList DatabaseNames{QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB"), QStringLiteral("Apprem.MDB")};

double WallMillis(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// Written data on its way to the disk before the next run, so that no run pays for the one before.
void SyncAll()
{
    ::sync();
}

bool RunProcess(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(u' ')),
                     p.readAllStandardError().constData());
        std::exit(2);
    }
    return true;
}

// Estates with realistic rows: the fields an office fills in, a note of a few sentences, terms for
// the rented ones; the clients who own them, and the appointments of the diary.
void FillDatabases()
{
    const QList<int> areas = AddBenchPlaces();
    std::mt19937 random(7);
    const QString note = QStringLiteral("Διαμέρισμα σε πολύ καλή κατάσταση, φωτεινό, με θέα, κοντά σε συγκοινωνίες, σχολεία "
                                        "και καταστήματα. Ο ιδιοκτήτης θέλει να το δείξει μόνο τα απογεύματα. ");
    Transaction tr(*dbMain);
    AddBenchClients(Clients);
    for (int i = 0; i < Estates; ++i) {
        const int scope = 1 + i % 2;
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, user_id, est_code, est_type, est_scope, "
                                       "est_ownerid, est_clientname, est_sm, est_address, est_location, est_referencepoint, "
                                       "est_scopeprice, est_finalprice, est_indate, est_deadline, est_lastbriefing, est_isdone, "
                                       "est_coworkerid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {i + 1, NewUID(), 1, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), 2 + i % 9, scope,
                         1 + i % Clients, QStringLiteral("Πελάτης %1").arg(i % Clients),
                         40.0 + i % 200, QStringLiteral("Οδός Αγίου Δημητρίου %1, %2").arg(i % 500).arg(i),
                         areas.at(i % areas.size()), QStringLiteral("Απέναντι από το περίπτερο της πλατείας"),
                         50000.0 + (i % 400) * 1000.0, 48000.0 + (i % 400) * 1000.0,
                         QDate(2000, 1, 1).addDays(i % 9000).toString(QStringLiteral("dd/MM/yyyy")),
                         QDate(2030, 1, 1).addDays(i % 900).toString(QStringLiteral("dd/MM/yyyy")),
                         QDate(2024, 1, 1).addDays(i % 300).toString(QStringLiteral("dd/MM/yyyy")), i % 5 == 0 ? 1 : 0,
                         i % 7 == 0 ? 1 + i % 5 : 0});
        dbMain->Execute(QStringLiteral("INSERT INTO est_notes (est_id, est_notes) VALUES (?, ?)"),
                        {i + 1, note.left(60 + int(random() % uint(note.size() - 60)))});
        if (scope == 2)
            dbMain->Execute(QStringLiteral("INSERT INTO est_terms (est_id, Guaranty, Terms) VALUES (?, ?, ?)"),
                            {i + 1, 2.0, QStringLiteral("Δύο ενοίκια εγγύηση, αναπροσαρμογή κάθε χρόνο")});
    }
    tr.Commit();
    Transaction appointments(*dbAppointments);
    for (int i = 0; i < Appointments; ++i)
        dbAppointments->Execute(QStringLiteral("INSERT INTO appointments (app_subject, app_type, app_date, app_time, "
                                               "app_notes, app_notify) VALUES (?, 1, ?, '10:30', ?, 1)"),
                                {QStringLiteral("Υπόδειξη ακινήτου %1").arg(i),
                                 QDate(2024, 1, 1).addDays(i % 700).toString(QStringLiteral("dd/MM/yyyy")),
                                 QStringLiteral("Να πάρει μαζί τα κλειδιά")});
    appointments.Commit();
}

// Photos of the size of a listing's pictures, 40 to 100 KB each of bytes that do not compress.
void AddPhotos(const QString& folder, int from, int count)
{
    std::mt19937_64 random(from + 1);
    std::vector<quint64> bytes;
    for (int i = from; i < from + count; ++i) {
        const size_t size = 40 * 1024 + random() % (60 * 1024);
        bytes.resize(size / 8 + 1);
        for (quint64& b : bytes)
            b = random();
        QFile f(folder + QStringLiteral("/IMG%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(bytes.data()), qint64(size)) != qint64(size))
            std::exit(2);
    }
}

qint64 FolderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

// Where a backup's time went: the time to each step from the one before it.
struct Steps
{
    std::vector<std::vector<double>> times = std::vector<std::vector<double>>(size_t(BackupStep::Count));
    void print() const
    {
        static const char* names[] = {"lock, listing", "databases copied", "photos copied",
                                      "checks waited for (integrity, fsync, sha256)", "manifest written, syncfs",
                                      "renamed"};
        for (size_t s = 0; s < times.size(); ++s)
            std::printf("    %-52s %9.2f ms\n", names[s], Median(times[s]));
    }
};

struct Office
{
    QString databases;   // ends in "/"
    QString photos;
    BackupSources sources() const
    {
        return {databases, databases + DatabaseNames[2], photos, QStringLiteral("ΣΤΑΘΜΟΣ-1")};
    }
};

// One backup; exits when it is not verified, since a figure of a failed backup means nothing.
BackupResult Backup(const Office& office, const QString& to, const QDateTime& now, Steps* steps = nullptr)
{
    BackupOptions options;
    options.now = now;
    QElapsedTimer t;
    t.start();
    if (steps)
        options.onStep = [&](BackupStep s) { steps->times[size_t(s)].push_back(double(t.restart())); };
    BackupResult r = TakeBackup(office.sources(), to, options);
    if (!r.ok) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(r.error));
        std::exit(2);
    }
    // What the command does after its backup: the keeping rules, which read no backup's files.
    PruneBackups(to, now, KeepRules{}, r.office);
    return r;
}

// The floor of a backup's databases: the sqlite3 shell's ".backup" of each file and its integrity
// check of the copy, as processes: a backup that is not checked is no backup, so the honest floor
// checks too. It neither syncs nor hashes.
void ShellBackups(const Office& office, const QString& to)
{
    for (const QString& name : DatabaseNames) {
        RunProcess(QStringLiteral("sqlite3"), {office.databases + name, QStringLiteral(".backup '%1'").arg(to + u'/' + name)});
        RunProcess(QStringLiteral("sqlite3"), {to + u'/' + name, QStringLiteral("PRAGMA integrity_check")});
    }
}

double P95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

// A station saving: small committed updates of one estate each, on a connection of its own, one
// every `gap` ms; the time of each save.
std::vector<double> StationSaves(const Office& office, double gap)
{
    auto db = Database::Open(office.databases + DatabaseNames[0]);
    std::vector<double> times;
    std::mt19937 random(11);
    for (int i = 0; i < Saves; ++i) {
        const int id = 1 + int(random() % Estates);
        times.push_back(WallMillis([&] {
            Transaction tr(*db);
            db->Execute(QStringLiteral("UPDATE estates SET est_address=? WHERE est_id=?"),
                        {QStringLiteral("Οδός Ερμού %1").arg(i), id});
            tr.Commit();
        }));
        QThread::usleep(qulonglong(gap * 1000));
    }
    return times;
}

// Saves spread over one backup taken at the same time on another thread, and the backup's time.
std::vector<double> SavesDuringBackup(const Office& office, const QString& to, const QDateTime& now, double gap,
                                      double* backupMs)
{
    std::thread backup([&] { *backupMs = WallMillis([&] { Backup(office, to, now); }); });
    std::vector<double> saves = StationSaves(office, gap);
    backup.join();
    return saves;
}

bool ReportWall(const char* what, const Medians& m, double budget)
{
    const bool ok = m.ratio() <= budget;
    std::printf("%-34s %9.2f ms   floor %9.2f ms   ratio %5.2f   budget %4.2f   %s\n", what, m.program, m.floor,
                m.ratio(), budget, ok ? "ok" : "OVER");
    std::printf("  (wall-time medians of %d alternating runs, each after a sync)\n", Runs);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QProcess::execute(QStringLiteral("sqlite3"), {QStringLiteral("-version")}) != 0) {
        std::fprintf(stderr, "the sqlite3 shell is missing: no floor to measure against\n");
        return 2;
    }
    TestFolder folder;
    const Office office{folder.path(), folder.path() + QStringLiteral("Photos")};
    QDir().mkpath(office.photos);
    QElapsedTimer made;
    made.start();
    FillDatabases();
    folder.closeDatabases();
    dbAppointments.reset();
    AddPhotos(office.photos, 0, Photos);
    qint64 databaseBytes = 0;
    for (const QString& name : DatabaseNames)
        databaseBytes += QFileInfo(office.databases + name).size();
    std::printf("estates: %d, clients: %d, appointments: %d, databases %.1f MB; photos: %d, %.1f MB (made in %.1f s)\n",
                Estates, Clients, Appointments, double(databaseBytes) / 1e6, Photos,
                double(FolderBytes(office.photos)) / 1e6, double(made.elapsed()) / 1e3);

    QTemporaryDir scratch;
    const QString backups = scratch.filePath(QStringLiteral("Backup")), floor = scratch.filePath(QStringLiteral("Floor"));
    const auto clear = [](const QString& path) {
        QDir(path).removeRecursively();
        SyncAll();
    };
    QDateTime now(QDate(2025, 3, 3), QTime(9, 0));
    bool ok = true;

    // The first backup: every database and every photo, against the shell's copies and a cp of the folder.
    Steps firstSteps;
    const Medians first = AlternateFigures(
        Runs,
        [&] {
            clear(backups);
            return WallMillis([&] { Backup(office, backups, now, &firstSteps); });
        },
        [&] {
            clear(floor);
            return WallMillis([&] {
                QDir().mkpath(floor);
                ShellBackups(office, floor);
                RunProcess(QStringLiteral("cp"), {QStringLiteral("-r"), office.photos, floor + QStringLiteral("/Photos")});
            });
        });
    clear(floor);
    ok &= ReportWall("first backup", first, 1.3);
    firstSteps.print();

    // The hourly backup after 10 new photos. Its floor copies only those 10 photos, and the three
    // databases as the first floor does: a backup copies the databases every time, since any save
    // changes them, so no backup can cost less than the shell's copy of them plus the new photos.
    clear(backups);
    const BackupResult base = Backup(office, backups, now);
    AddPhotos(office.photos, Photos, NewPhotos);
    QStringList added;
    for (int i = Photos; i < Photos + NewPhotos; ++i)
        added << office.photos + QStringLiteral("/IMG%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
    const QDateTime later = now.addSecs(3600);
    Steps hourlySteps;
    QString taken;
    const Medians hourly = AlternateFigures(
        Runs,
        [&] {
            if (!taken.isEmpty())
                clear(taken);
            return WallMillis([&] { taken = Backup(office, backups, later, &hourlySteps).path; });
        },
        [&] {
            clear(floor);
            return WallMillis([&] {
                QDir().mkpath(floor + QStringLiteral("/Photos"));
                ShellBackups(office, floor);
                RunProcess(QStringLiteral("cp"), added + QStringList{floor + QStringLiteral("/Photos/")});
            });
        });
    clear(floor);
    clear(taken);
    ok &= ReportWall("hourly backup, 10 new photos", hourly, 1.3);
    hourlySteps.print();

    // A station's saves: alone, then spread over a backup taken at the same time (a first one, then
    // an hourly one).
    for (int k = 0; k < 2; ++k) {
        const bool full = k == 0;
        const double backupMs = full ? first.program : hourly.program;
        const double gap = backupMs / Saves;
        SyncAll();
        const std::vector<double> alone = StationSaves(office, gap);
        SyncAll();
        double took = 0;
        const QString to = full ? floor : backups;
        const std::vector<double> during = SavesDuringBackup(office, to, full ? now : later, gap, &took);
        std::printf("%s: a station's save, p95 %.2f ms alone, %.2f ms during the backup (median %.2f / %.2f ms, "
                    "longest %.2f / %.2f ms; %d saves, one every %.1f ms; the backup took %.0f ms)\n",
                    full ? "first backup" : "hourly backup", P95(alone), P95(during), Median(alone), Median(during),
                    *std::max_element(alone.begin(), alone.end()), *std::max_element(during.begin(), during.end()),
                    Saves, gap, took);
        if (full)
            clear(floor);
        else
            for (const BackupEntry& e : ListBackups(backups))
                if (e.path != base.path)
                    clear(e.path);
    }
    // Twenty-four hourly backups of an office where nothing changed: the databases and the photos
    // are linked to the previous backup, so the whole takes about the room of one.
    clear(backups);
    // du counts a file with several links once.
    const auto roomOf = [](const QString& path) {
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-sb"), path});
        du.waitForFinished(600000);
        return du.readAllStandardOutput().split('\t').value(0).toLongLong();
    };
    Backup(office, backups, now);
    const qint64 one = roomOf(backups);
    for (int h = 1; h < 24; ++h)
        Backup(office, backups, now.addSecs(h * 3600));
    const qint64 day = roomOf(backups);
    const bool small = day <= one * 11 / 10;
    std::printf("24 hourly backups of an unchanged office: %.1f MB, one backup %.1f MB, ratio %.2f, budget 1.10   %s\n",
                double(day) / 1e6, double(one) / 1e6, double(day) / double(one), small ? "ok" : "OVER");
    ok &= small;
    clear(backups);
    return ok ? 0 : 1;
}
