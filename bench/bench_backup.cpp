// Backups as the user takes them: the whole "Orvalis --backup" process, from its start to its exit,
// run from an unpacked installation (a read-only program folder beside its data folder) with the
// settings in the home's XDG folders pointing at an office of realistic Greek records (about 163 MB
// in the three database files) and 5,000 photos. Against it the honest floor, the same copies made
// the plainest way as processes: the sqlite3 shell's ".backup" of each database file and its
// integrity check of the copy (a backup that is not checked is no backup), cp of the photos, and
// "sync -f" of what they wrote (the program's backup is on the disk when it says it is kept).
// Medians of wall time (a backup is mostly reading and writing files, which CPU time would not see)
// of alternating runs, each after a sync: the first backup within 1.3 times of its floor, an hourly
// one after a small change (a few estates saved, 10 new photos) within 1.3 times of its floor.
// Also the room of 24 hourly backups of an unchanged office (within 1.1 times of one backup) and of
// an office changing every hour, the daily re-check of those 24 (within 2 times of reading each
// stored file once), and the room a year of the default keeping rules leaves (within 3 GB), with the
// time of each pruning of that year and the re-check of its backups as "Orvalis --backup" runs it
// (within 2 times of sha256sum reading each stored file once, at the same idle class); --year-only
// runs that year alone. With
// --large (or ORVALIS_BENCH_LARGE=1; --large-only for nothing else) the main file grows to 1.8 GB,
// and a first and an hourly backup of it are taken while a station saves every 20 ms: the backup
// process's peak resident memory and the station's longest save. Each figure carries the machine's
// load. Exits 1 when a budget is missed.

#include "backup/Backup.h"
#include "backup/BackupKeeping.h"
#include "backup/BackupRecheck.h"
#include "backup/BackupSchedule.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "platform/engines/Database.h"
#include "platform/files/ProgramFolders.h"
#include "BenchPlaces.h"
#include "BenchRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int Runs = 5;
constexpr int Estates = 251000, Clients = 20000, Appointments = 20000;
constexpr int Photos = 5000, NewPhotos = 10, ChangedEstates = 20;
constexpr qint64 LargeBytes = 1800LL * 1000 * 1000;
constexpr int SaveGapMs = 20;
const QStringList DatabaseNames{QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB")};

// The machine is shared: each figure says how busy it was.
QString Load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    const double load = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0;
    return QStringLiteral("load %1%2").arg(load, 0, 'f', 2).arg(load > 8 ? QStringLiteral(" (above 8)") : QString());
}

struct Exit
{
    double ms = 0;
    long peakKb = 0;   // the process's peak resident memory
    int code = -1;
    QByteArray out, err;
};

// Runs a program to its end as a process of its own, with its output in files of `scratch`; env
// empty: this process's environment.
Exit Spawn(const QString& program, const QStringList& args, const QString& scratch, const QStringList& env = {})
{
    std::vector<QByteArray> argBytes{QFile::encodeName(program)}, envBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toUtf8());
    for (const QString& e : env)
        envBytes.push_back(e.toUtf8());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray out = QFile::encodeName(scratch + QStringLiteral("/spawn.out")),
                     err = QFile::encodeName(scratch + QStringLiteral("/spawn.err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Exit e;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.isEmpty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "%s could not be started\n", qPrintable(program));
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    e.ms = double(t.nsecsElapsed()) / 1e6;
    e.peakKb = usage.ru_maxrss;
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile o(QString::fromLocal8Bit(out)), r(QString::fromLocal8Bit(err));
    if (o.open(QIODevice::ReadOnly))
        e.out = o.readAll();
    if (r.open(QIODevice::ReadOnly))
        e.err = r.readAll();
    return e;
}

// The same, for a step that must succeed: a figure of a failed run means nothing.
Exit MustRun(const QString& program, const QStringList& args, const QString& scratch, const QStringList& env = {})
{
    Exit e = Spawn(program, args, scratch, env);
    if (e.code != 0) {
        std::fprintf(stderr, "%s %s failed (%d): %s%s\n", qPrintable(program), qPrintable(args.join(u' ')), e.code,
                     e.out.constData(), e.err.constData());
        std::exit(2);
    }
    return e;
}

// An installation as the package puts it, and an office as its first start makes one: the program
// in a read-only folder beside the package's data folder, the settings and the appointments in the
// home's XDG folders, the office's two databases and its photos in the folder the settings name.
struct Office
{
    QString scratch, home, program, folder, photos, backups;

    QStringList env() const
    {
        QStringList e{QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + home,
                      QStringLiteral("LANG=C.UTF-8")};
        if (qEnvironmentVariableIsSet("ORVALIS_SCRAMBLE_KEY"))
            e << QStringLiteral("ORVALIS_SCRAMBLE_KEY=") + qEnvironmentVariable("ORVALIS_SCRAMBLE_KEY");
        return e;
    }
    // "Orvalis --backup", as the office's scheduler runs it.
    Exit backup() const { return MustRun(program, {QStringLiteral("--backup")}, scratch, env()); }
};

Office MakeOffice(const QString& scratch)
{
    Office o;
    o.scratch = scratch;
    o.home = scratch + QStringLiteral("/home");
    const QString lib = scratch + QStringLiteral("/root/usr/lib/orvalis/");
    QDir().mkpath(lib);
    QDir().mkpath(scratch + QStringLiteral("/root/usr/share/orvalis"));
    o.program = lib + QStringLiteral("Orvalis");
    if (!QFile::copy(QStringLiteral(BENCH_ORVALIS), o.program)) {
        std::fprintf(stderr, "could not copy %s\n", BENCH_ORVALIS);
        std::exit(2);
    }
    // Read-only, as installed; writable again at the end, so that the scratch folder can go.
    static QString programFolder;
    programFolder = lib;
    QFile(lib).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    static QString scratchFolder;
    scratchFolder = scratch;
    std::atexit([] {
        QFile(programFolder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(scratchFolder).removeRecursively();
    });
    // This process writes the settings where the installed program reads them.
    qputenv("HOME", QFile::encodeName(o.home));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    SetAppFolder(lib);
    SetAppExeName(QStringLiteral("Orvalis"));
    if (!InstalledProgram()) {
        std::fprintf(stderr, "the unpacked program is not taken as installed\n");
        std::exit(2);
    }
    o.folder = UserDataFolder() + QStringLiteral("Office/");
    o.photos = PhotosFolderOf(o.folder);
    o.backups = o.folder + QStringLiteral("Backup");
    QDir().mkpath(o.photos);
    QDir().mkpath(DataFolder());
    QDir().mkpath(ConfigFolder());
    if (!WriteNewSettings(o.folder)) {
        std::fprintf(stderr, "the settings could not be written\n");
        std::exit(2);
    }
    CreateMissingDatabases(o.folder, DataFolder());
    OpenDatabasePair(o.folder + DatabaseNames[0], o.folder + DatabaseNames[1]);
    dbAppointments = Database::Open(DataFolder() + QStringLiteral("Apprem.MDB"));
    return o;
}

// Estates with realistic rows: the fields an office fills in, a note of a few sentences, terms for
// the rented ones; the clients who own them, and the appointments of the diary.
void FillDatabases()
{
    dbMain->Execute(QStringLiteral("UPDATE info SET comp_name = ? WHERE info_id = 1"),
                    {QStringLiteral("Κτηματομεσιτικό Γραφείο Αθηνών")});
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
QStringList AddPhotos(const QString& folder, int from, int count)
{
    std::mt19937_64 random(from + 1);
    std::vector<quint64> bytes;
    QStringList made;
    for (int i = from; i < from + count; ++i) {
        const size_t size = 40 * 1024 + random() % (60 * 1024);
        bytes.resize(size / 8 + 1);
        for (quint64& b : bytes)
            b = random();
        made << folder + QStringLiteral("IMG%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
        QFile f(made.last());
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(bytes.data()), qint64(size)) != qint64(size))
            std::exit(2);
    }
    return made;
}

// A small change, as an hour of an office's work leaves one: a few estates saved again; `hours` such
// changes in one go.
void ChangeEstates(int round, int hours = 1)
{
    Transaction tr(*dbMain);
    for (int h = round; h < round + hours; ++h) {
        std::mt19937 random(uint(h) + 100);
        for (int i = 0; i < ChangedEstates; ++i)
            dbMain->Execute(QStringLiteral("UPDATE estates SET est_address = ?, est_finalprice = ? WHERE est_id = ?"),
                            {QStringLiteral("Οδός Ερμού %1").arg(h), 90000.0 + h, 1 + int(random() % Estates)});
    }
    tr.Commit();
}

// The room a folder takes, each file with several links counted once.
qint64 RoomOf(const QString& path, const QString& scratch)
{
    return MustRun(QStringLiteral("du"), {QStringLiteral("-sb"), path}, scratch).out.split('\t').value(0).toLongLong();
}

qint64 DatabaseBytes(const Office& o)
{
    return QFileInfo(o.folder + DatabaseNames[0]).size() + QFileInfo(o.folder + DatabaseNames[1]).size()
           + QFileInfo(DataFolder() + QStringLiteral("Apprem.MDB")).size();
}

// The floor of a backup's databases: the sqlite3 shell's ".backup" of each file and its integrity
// check of the copy, as processes. It does not hash; its caller syncs what it wrote.
void ShellBackups(const Office& o, const QString& to)
{
    const QStringList files{o.folder + DatabaseNames[0], o.folder + DatabaseNames[1], DataFolder() + QStringLiteral("Apprem.MDB")};
    for (const QString& file : files) {
        const QString copy = to + u'/' + QFileInfo(file).fileName();
        MustRun(QStringLiteral("sqlite3"), {file, QStringLiteral(".backup '%1'").arg(copy)}, o.scratch);
        const Exit check = MustRun(QStringLiteral("sqlite3"), {copy, QStringLiteral("PRAGMA integrity_check")}, o.scratch);
        if (check.out.trimmed() != "ok") {
            std::fprintf(stderr, "the shell's copy of %s is not sound: %s\n", qPrintable(file), check.out.constData());
            std::exit(2);
        }
    }
}

// The floor's copies on the disk, as the program puts its own there before it says they are kept.
void SyncFloor(const QString& floor, const QString& scratch)
{
    MustRun(QStringLiteral("sync"), {QStringLiteral("-f"), floor}, scratch);
}

void Clear(const QString& path)
{
    QDir(path).removeRecursively();
    ::sync();
}

QStringList BackupsIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("Orvalis_*")}, QDir::Dirs);
    names.removeIf([](const QString& n) { return n.endsWith(QLatin1String(".partial")); });
    return names;
}

bool ReportWall(const char* what, const Medians& m, double budget, long peakKb, const QString& load)
{
    const bool ok = m.ratio() <= budget;
    std::printf("%-30s %9.0f ms   floor %9.0f ms   ratio %5.2f   budget %4.2f   %s\n", what, m.program, m.floor, m.ratio(),
                budget, ok ? "ok" : "OVER");
    std::printf("  (wall-time medians of %d alternating runs, each after a sync; the backup's peak memory %.0f MB; %s)\n",
                Runs, double(peakKb) / 1024, qPrintable(load));
    return ok;
}

// A station saving: a small committed update of one estate every 20 ms on the office's databases,
// opened as a station opens them, until its standard input closes; then the count, the median and
// the longest save, and when that began (ms after "ready"), on its standard output.
int StationMain(const QString& folder)
{
    OpenDatabasePair(folder + DatabaseNames[0], folder + DatabaseNames[1]);
    std::vector<double> saves;
    std::atomic<bool> stop{false};
    std::thread watch([&] {
        char c;
        while (::read(0, &c, 1) > 0) {}
        stop = true;
    });
    std::printf("ready\n");
    std::fflush(stdout);
    std::mt19937 random(11);
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0, longestAt = 0;
    double longest = -1;
    for (int i = 0; !stop; ++i) {
        QElapsedTimer t;
        t.start();
        const qint64 began = clock.elapsed();
        Transaction tr(*dbMain);
        dbMain->Execute(QStringLiteral("UPDATE estates SET est_address = ? WHERE est_id = ?"),
                        {QStringLiteral("Οδός Σταδίου %1").arg(i), 1 + int(random() % 1000)});
        tr.Commit();
        saves.push_back(double(t.nsecsElapsed()) / 1e6);
        if (saves.back() > longest)
            longest = saves.back(), longestAt = began;
        next += SaveGapMs;
        const qint64 wait = next - clock.elapsed();
        if (wait > 0)
            QThread::msleep(ulong(wait));
    }
    watch.join();
    std::printf("%zu %.2f %.2f %lld\n", saves.size(), Median(saves), longest, static_cast<long long>(longestAt));
    return 0;
}

// The daily re-check of the stored backups, apart from taking them: every stored file read once and
// its bytes checked against their hashes. As the schedule runs it (in this process, on one thread),
// or `asTheCommand`: as "Orvalis --backup" runs it once its backup is taken (BackupCommand.cpp), on a
// thread of the idle disk and processor class, stopped by a backup starting, the office's photos
// folder the source of a decayed photo's mending. Its floor reads each stored file once too, by
// inode, through sha256sum, which neither unpacks the frames nor hashes the bytes they hold: the
// plainest reading of everything that is stored; at the idle class too (nice 19, ionice -c 3) where
// the program is, so that on a shared machine both wait alike for other work.
bool Recheck(const Office& o, const char* what, bool asTheCommand)
{
    const QString load = Load();
    const QString stamp = o.backups + QStringLiteral("/Orvalis.rechecked");
    int decayed = 0;
    const Medians m = AlternateFigures(
        Runs,
        [&] {
            QFile::remove(stamp);
            ::sync();
            RecheckReport r;
            QElapsedTimer t;
            t.start();
            if (asTheCommand) {
                std::thread command([&] {
                    LowestPriorityForThisThread();
                    r = RecheckBackups(o.backups, QDateTime::currentDateTime(), StopWhenABackupStarts(o.backups), o.photos);
                });
                command.join();
            } else {
                r = RecheckBackups(o.backups, QDateTime::currentDateTime());
            }
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (!r.done) {
                std::fprintf(stderr, "the re-check did not run\n");
                std::exit(2);
            }
            decayed += int(r.decayed.size() + r.photos.size());
            return ms;
        },
        [&] {
            ::sync();
            QElapsedTimer t;
            t.start();
            QStringList idle;
            if (asTheCommand)
                idle = {QStringLiteral("nice"), QStringLiteral("-n"), QStringLiteral("19"), QStringLiteral("ionice"), QStringLiteral("-c"),
                        QStringLiteral("3")};
            const QStringList read{QStringLiteral("sh"), QStringLiteral("-c"),
                                   QStringLiteral("find \"$0\" -type f -printf '%i %p\\n' | sort -u -k1,1n | cut -d' ' -f2- "
                                                  "| tr '\\n' '\\0' | xargs -0 sha256sum > /dev/null"),
                                   o.backups};
            const QStringList command = idle + read;
            MustRun(command.front(), command.mid(1), o.scratch);
            return double(t.nsecsElapsed()) / 1e6;
        });
    const bool ok = decayed == 0 && m.ratio() <= 2.0;
    std::printf("%-30s %9.0f ms   floor %9.0f ms   ratio %5.2f   budget %4.2f   %s\n", what, m.program, m.floor, m.ratio(), 2.0,
                ok ? "ok" : "OVER");
    std::printf("  (%d backups; wall-time medians of %d alternating runs, each after a sync%s; %d found decayed; %s)\n",
                int(BackupsIn(o.backups).size()), Runs, asTheCommand ? ", both at the idle class" : "", decayed, qPrintable(load));
    return ok;
}

// The times of a year's schedule at which a backup ends up kept, by the program's own rules: each
// hour of the last day, the end of each day of the last eight weeks and of each month before were
// the ones an hourly schedule could leave (a backup taken between them is let go), and of those, the
// rules applied after each, as the schedule applies them, keep these. Dated by names alone: the rules
// read no backup's files.
QList<QDateTime> KeptTimesOfAYear(const QDate& first, int days)
{
    const QDateTime start(first, QTime(0, 0), Qt::UTC);
    QList<QDateTime> schedule;
    for (int day = 0; day < days - 1; ++day) {
        const QDate date = first.addDays(day);
        if (day >= days - 1 - 8 * 7 || date.day() == date.daysInMonth())
            schedule << start.addDays(day).addSecs(23 * 3600 + 1800);
    }
    for (int h = 0; h < 24; ++h)
        schedule << start.addDays(days - 1).addSecs(h * 3600 + 1800);
    std::vector<BackupEntry> entries;   // newest first, as the rules read them
    for (const QDateTime& now : schedule) {
        BackupEntry e;
        e.name = QStringLiteral("Orvalis_") + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
        e.path = e.name;
        e.manifest.time = now;
        entries.insert(entries.begin(), e);
        for (const BackupEntry& gone : BackupsToRemove(entries, now, KeepRules{}, [](const BackupEntry&) { return true; }))
            std::erase_if(entries, [&](const BackupEntry& x) { return x.path == gone.path; });
    }
    QList<QDateTime> kept;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        kept << e->manifest.time;
    return kept;
}

// A year of an office changing every hour under the default keeping rules: backups taken by the
// program's own backup code in this process, dated by a clock of the benchmark's (the command reads
// the real one), the rules applied after each. Every hour's change is made, but backups are taken
// only where one ends up kept (KeptTimesOfAYear). A backup taken between them would be let go by the
// rules, and its parts that a kept one shares are linked from the one before it all the same, so the
// room at the end is the room of a year of hourly backups, for a small part of the time. The rules
// applied to what is taken must keep all of it, or the room would not be that year's.
bool SimulatedYear(const Office& o)
{
    Clear(o.backups);
    OpenDatabasePair(o.folder + DatabaseNames[0], o.folder + DatabaseNames[1]);
    const QString load = Load();
    QElapsedTimer took;
    took.start();
    const QDate first(2025, 1, 1);
    const QDateTime start(first, QTime(0, 0), Qt::UTC);
    constexpr int Days = 365;
    const QList<QDateTime> keptTimes = KeptTimesOfAYear(first, Days);
    const BackupSources sources = CurrentBackupSources();
    int taken = 0;
    std::vector<double> prunes;   // each pruning after a backup, which reads again the backups that would make others go
    const auto backupAt = [&](const QDateTime& now) {
        BackupOptions options;
        options.now = now;
        const BackupResult r = TakeBackup(sources, o.backups, options);
        if (!r.ok) {
            std::fprintf(stderr, "a backup of the simulated year failed: %s\n", qPrintable(r.error));
            std::exit(2);
        }
        ++taken;
        QElapsedTimer t;
        t.start();
        PruneBackups(o.backups, now, KeepRules{}, r.office);
        prunes.push_back(double(t.nsecsElapsed()) / 1e6);
    };
    // Each hour's change, and the backup of that hour where one is kept.
    int hour = 0;
    for (const QDateTime& at : keptTimes) {
        const int upTo = int(start.secsTo(at) / 3600) + 1;
        ChangeEstates(hour, upTo - hour);
        hour = upTo;
        backupAt(at);
    }
    CloseDatabases();
    const qint64 room = RoomOf(o.backups, o.scratch);
    const int kept = int(BackupsIn(o.backups).size());
    bool ok = room <= qint64(3000) * 1000 * 1000 && kept == taken;
    std::printf("a simulated year of the default keeping rules (14 days, 8 weeks, 12 months), an office changing each "
                "hour: %.1f MB in %d backups kept of %d taken (those an hourly year leaves), budget 3000 MB   %s   (%.0f s)   (%s)\n",
                double(room) / 1e6, kept, taken, ok ? "ok" : "OVER", double(took.elapsed()) / 1e3, qPrintable(load));
    std::printf("  each pruning after a backup of the year (the keeping rules, reading again the backups that would "
                "make others go): median %.0f ms, longest %.0f ms, of %zu   (%s)\n",
                Median(prunes), *std::max_element(prunes.begin(), prunes.end()), prunes.size(), qPrintable(Load()));
    ok &= Recheck(o, "re-check of the year's backups", true);
    Clear(o.backups);
    return ok;
}

// Grows the main file by copies of its own estates under new ids until it holds `bytes`.
void GrowMainFile(const QString& path, qint64 bytes)
{
    const QString columns = QStringLiteral(
        "user_id, est_code, est_type, est_scope, est_ownerid, est_clientname, est_sm, est_address, est_location, "
        "est_referencepoint, est_scopeprice, est_finalprice, est_indate, est_deadline, est_lastbriefing, est_isdone, "
        "est_coworkerid");
    for (int round = 1; QFileInfo(path).size() < bytes; ++round) {
        const qint64 offset = qint64(round) * Estates;
        Transaction tr(*dbMain);
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_uid, %1) SELECT est_id + ?, "
                                       "hex(randomblob(16)), %1 FROM estates WHERE est_id <= ?")
                            .arg(columns),
                        {offset, Estates});
        dbMain->Execute(QStringLiteral("INSERT INTO est_notes (est_id, est_notes) SELECT est_id + ?, est_notes "
                                       "FROM est_notes WHERE est_id <= ?"),
                        {offset, Estates});
        dbMain->Execute(QStringLiteral("INSERT INTO est_terms (est_id, Guaranty, Terms) SELECT est_id + ?, Guaranty, Terms "
                                       "FROM est_terms WHERE est_id <= ?"),
                        {offset, Estates});
        tr.Commit();
    }
}

// One backup of the large office while a station saves every 20 ms: the backup's time and peak
// memory, the station's saves.
void LargeOffice(const Office& o, const QString& floorFolder)
{
    QElapsedTimer made;
    made.start();
    OpenDatabasePair(o.folder + DatabaseNames[0], o.folder + DatabaseNames[1]);
    GrowMainFile(o.folder + DatabaseNames[0], LargeBytes);
    CloseDatabases();
    std::printf("\nlarge office: databases %.0f MB (grown in %.0f s)\n", double(DatabaseBytes(o)) / 1e6,
                double(made.elapsed()) / 1e3);
    // The shell's copy for scale, and a first backup to stand as the previous one.
    Clear(o.backups);
    Clear(floorFolder);
    QDir().mkpath(floorFolder);
    QElapsedTimer f;
    f.start();
    ShellBackups(o, floorFolder);
    const double floorMs = double(f.elapsed());
    Clear(floorFolder);
    for (int k = 0; k < 2; ++k) {
        const bool first = k == 0;
        if (!first) {
            OpenDatabasePair(o.folder + DatabaseNames[0], o.folder + DatabaseNames[1]);
            ChangeEstates(2);
            CloseDatabases();
        }
        QProcess station;
        station.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--station"), o.folder});
        if (!station.waitForReadyRead(60000) || !station.readLine().startsWith("ready")) {
            std::fprintf(stderr, "the station did not start: %s\n", station.readAllStandardError().constData());
            std::exit(2);
        }
        QElapsedTimer saving;
        saving.start();
        QThread::msleep(500);
        const QString load = Load();
        const qint64 started = saving.elapsed();
        const Exit backup = o.backup();
        QThread::msleep(500);
        station.closeWriteChannel();
        station.waitForFinished(60000);
        const QList<QByteArray> said = station.readAllStandardOutput().trimmed().split(' ');
        std::printf("%s backup of the large office: %.0f ms (the shell's copies and checks alone: %.0f ms), peak memory "
                    "%.0f MB; a station saving every %d ms: %s saves, median %s ms, longest %s ms (begun %.1f s into "
                    "the backup)   (%s)\n",
                    first ? "first" : "hourly", backup.ms, floorMs, double(backup.peakKb) / 1024, SaveGapMs,
                    said.value(0).constData(), said.value(1).constData(), said.value(2).constData(),
                    double(said.value(3).toLongLong() - started) / 1e3, qPrintable(load));
    }
    Clear(o.backups);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--station"))
        return StationMain(args.value(2));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool large = args.contains(QStringLiteral("--large")) || qEnvironmentVariable("ORVALIS_BENCH_LARGE") == u"1";
    if (Spawn(QStringLiteral("sqlite3"), {QStringLiteral("-version")}, QDir::tempPath()).code != 0) {
        std::fprintf(stderr, "the sqlite3 shell is missing: no floor to measure against\n");
        return 2;
    }
    QTemporaryDir scratchDir;
    const QString scratch = scratchDir.path();
    const Office office = MakeOffice(scratch);
    QElapsedTimer made;
    made.start();
    FillDatabases();
    AddPhotos(office.photos, 0, Photos);
    CloseDatabases();
    dbAppointments.reset();
    std::printf("estates: %d, clients: %d, appointments: %d, databases %.1f MB; photos: %d, %.1f MB (made in %.1f s)\n",
                Estates, Clients, Appointments, double(DatabaseBytes(office)) / 1e6, Photos,
                double(RoomOf(office.photos, scratch)) / 1e6, double(made.elapsed()) / 1e3);
    std::printf("the program: %s --backup, installed layout, settings in %s/.config\n", qPrintable(office.program),
                qPrintable(office.home));

    const QString floor = scratch + QStringLiteral("/Floor");
    bool ok = true;
    // The simulated year alone, with its re-check and its prunings.
    if (args.contains(QStringLiteral("--year-only")))
        return SimulatedYear(office) ? 0 : 1;
    // The large office alone, when its figures are all that is wanted.
    if (args.contains(QStringLiteral("--large-only"))) {
        LargeOffice(office, floor);
        return 0;
    }

    // The first backup: every database and every photo, against the shell's copies and a cp of the folder.
    long peakKb = 0;
    QString load = Load();
    const Medians first = AlternateFigures(
        Runs,
        [&] {
            Clear(office.backups);
            const Exit e = office.backup();
            peakKb = std::max(peakKb, e.peakKb);
            return e.ms;
        },
        [&] {
            Clear(floor);
            QElapsedTimer t;
            t.start();
            QDir().mkpath(floor);
            ShellBackups(office, floor);
            MustRun(QStringLiteral("cp"), {QStringLiteral("-r"), office.photos, floor + QStringLiteral("/PHOTOS")}, scratch);
            SyncFloor(floor, scratch);
            return double(t.nsecsElapsed()) / 1e6;
        });
    Clear(floor);
    const qint64 oneBackup = RoomOf(office.backups, scratch);
    ok &= ReportWall("first backup", first, 1.3, peakKb, load + QStringLiteral(" at the start, ") + Load() + QStringLiteral(" at the end"));

    // The hourly backup after a small change. Its floor copies only the new photos, and the three
    // databases as the first floor does.
    OpenDatabasePair(office.folder + DatabaseNames[0], office.folder + DatabaseNames[1]);
    ChangeEstates(1);
    CloseDatabases();
    const QStringList added = AddPhotos(office.photos, Photos, NewPhotos);
    const QStringList before = BackupsIn(office.backups);
    peakKb = 0;
    load = Load();
    const Medians hourly = AlternateFigures(
        Runs,
        [&] {
            for (const QString& name : BackupsIn(office.backups))
                if (!before.contains(name))
                    Clear(office.backups + u'/' + name);
            const Exit e = office.backup();
            peakKb = std::max(peakKb, e.peakKb);
            return e.ms;
        },
        [&] {
            Clear(floor);
            QElapsedTimer t;
            t.start();
            QDir().mkpath(floor + QStringLiteral("/PHOTOS"));
            ShellBackups(office, floor);
            MustRun(QStringLiteral("cp"), added + QStringList{floor + QStringLiteral("/PHOTOS/")}, scratch);
            SyncFloor(floor, scratch);
            return double(t.nsecsElapsed()) / 1e6;
        });
    Clear(floor);
    ok &= ReportWall("hourly backup, small change", hourly, 1.3, peakKb, load + QStringLiteral(" at the start, ") + Load() + QStringLiteral(" at the end"));

    // Twenty-four hourly backups, of an unchanged office and of one changing between them. The
    // program's clock is real: the 24 are all of the last day, which the keeping rules keep whole.
    for (const bool changing : {false, true}) {
        Clear(office.backups);
        load = Load();
        for (int h = 0; h < 24; ++h) {
            if (changing && h > 0) {
                OpenDatabasePair(office.folder + DatabaseNames[0], office.folder + DatabaseNames[1]);
                ChangeEstates(h + 10);
                CloseDatabases();
            }
            office.backup();
            // The program names a backup by its second: the next begins in a second of its own.
            QThread::msleep(ulong(1000 - QTime::currentTime().msec()));
        }
        const qint64 day = RoomOf(office.backups, scratch);
        const int kept = int(BackupsIn(office.backups).size());
        if (changing) {
            std::printf("24 hourly backups of an office changing each hour: %.1f MB (%d kept), one backup %.1f MB, "
                        "ratio %.2f   (%s)\n",
                        double(day) / 1e6, kept, double(oneBackup) / 1e6, double(day) / double(oneBackup), qPrintable(load));
        } else {
            const bool small = day <= oneBackup * 11 / 10;
            std::printf("24 hourly backups of an unchanged office: %.1f MB (%d kept), one backup %.1f MB, ratio %.2f, "
                        "budget 1.10   %s   (%s)\n",
                        double(day) / 1e6, kept, double(oneBackup) / 1e6, double(day) / double(oneBackup),
                        small ? "ok" : "OVER", qPrintable(load));
            ok &= small;
            ok &= Recheck(office, "re-check of the 24 backups", false);
        }
    }

    ok &= SimulatedYear(office);
    if (large)
        LargeOffice(office, floor);
    Clear(office.backups);
    return ok ? 0 : 1;
}
