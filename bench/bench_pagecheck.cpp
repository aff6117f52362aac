// The page check the start runs behind the window, on main files of 163 MB and 1.8 GB of estates
// with their notes. Against it the plainest floor that does the same work: the sqlite3 shell's
// "PRAGMA quick_check" of the file, as a process. Medians of wall time (the check is mostly reading
// the file) of 5 alternating runs, each after a sync: the check within 1.3 times of its floor. And
// what the stations feel: a station saving every 20 ms while each runs, its longest save. The
// shell's check holds the engine's shared lock for its whole length, so a save waits for it; the
// program's first read takes no lock, and its longest save stays under 200 ms. Each figure carries
// the machine's load. Exits 1 when a budget is missed.

#include "core/PageCheck.h"
#include "core/Schema.h"
#include "platform/engines/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

// A main file of the program grown to `bytes` with estates and notes of a few hundred characters;
// a file the last call grew grows on from where it was.
void grow(const QString& path, qint64 bytes)
{
    if (!QFileInfo::exists(path)) {
        CreateDatabaseFile(path, DbFile::Main);
        auto db = Database::Open(path);
        // Made once and fast: the check reads pages, which the triggers' work would only slow the making of.
        const auto triggers = db->OpenRecordset(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        for (const QVariantList& row : triggers->rows())
            db->Execute(QStringLiteral("DROP TRIGGER \"%1\"").arg(row.at(0).toString()));
    }
    auto db = Database::Open(path);
    // The uids' index takes its rows in random order: with the whole of it in memory, the making
    // does not read and write its pages again for every batch. The file comes out the same.
    db->Execute(QStringLiteral("PRAGMA cache_size = -524288"));
    for (qint64 done = db->Scalar(QStringLiteral("SELECT COALESCE(MAX(est_id), 0) FROM estates")).toLongLong();
         QFileInfo(path).size() < bytes; done += 20000) {
        Transaction tr(*db);
        db->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ? + 19999) "
                                   "INSERT INTO estates (est_id, est_uid, est_code, est_address, est_finalprice) "
                                   "SELECT i, hex(randomblob(16)), printf('%06d', i), 'Οδός Αγίου Δημητρίου ' || (i % 500), "
                                   "50000 + i % 400 * 1000 FROM n"),
                    {done + 1, done + 1});
        db->Execute(QStringLiteral("INSERT INTO est_notes (est_id, est_notes) SELECT est_id, "
                                   "'Διαμέρισμα σε πολύ καλή κατάσταση, φωτεινό, με θέα, κοντά σε συγκοινωνίες. ' || "
                                   "hex(randomblob(200 + est_id % 200)) FROM estates WHERE est_id > ?"),
                    {done});
        tr.Commit();
    }
}

// The longest save of a station that saves every 20 ms while `work` runs.
double longestSave(const QString& path, const std::function<void()>& work)
{
    std::atomic_bool done = false;
    double longest = 0;
    std::thread station([&] {
        auto db = Database::Open(path);
        for (int i = 0; !done; ++i) {
            QElapsedTimer t;
            t.start();
            // A save refused after the busy timeout waited as long as it took.
            try {
                Transaction tr(*db);
                db->Execute(QStringLiteral("UPDATE estates SET est_finalprice = ? WHERE est_id = ?"), {90000.0 + i, 1 + i % 1000});
                tr.Commit();
            } catch (const DatabaseError&) {
            }
            longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    work();
    done = true;
    station.join();
    return longest;
}

bool shellCheck(const QString& path)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA quick_check")});
    return shell.waitForFinished(-1) && shell.exitCode() == 0 && shell.readAllStandardOutput().trimmed() == "ok";
}

double millis(const std::function<void()>& fn)
{
    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir scratch;
    bool ok = true;
    for (const qint64 bytes : {qint64(163) * 1000 * 1000, qint64(1800) * 1000 * 1000}) {
        // The larger file is the smaller grown on: its first part is made once.
        const QString path = scratch.filePath(QStringLiteral("Orvalis.MDB"));
        QElapsedTimer made;
        made.start();
        grow(path, bytes);
        std::printf("main file %.0f MB (made in %.0f s)\n", double(QFileInfo(path).size()) / 1e6, double(made.elapsed()) / 1e3);
        std::vector<double> program, floor;
        for (int i = 0; i <= 5; ++i) {
            bool whole = false;
            const double a = millis([&] { whole = DamagedPages(path).isEmpty(); });
            const double b = millis([&] { whole = shellCheck(path) && whole; });
            if (!whole) {
                std::printf("  a whole file was found damaged\n");
                return 1;
            }
            // The first pair only warms the cache.
            if (i > 0)
                program.push_back(a), floor.push_back(b);
        }
        const double p = median(program), f = median(floor);
        const bool within = p <= 1.3 * f;
        std::printf("  page check %.0f ms, sqlite3 shell's quick_check %.0f ms, ratio %.2f (budget 1.30) %s   (load %s)\n", p, f,
                    p / f, within ? "ok" : "MISSED", qPrintable(load()));
        const double ours = longestSave(path, [&] { DamagedPages(path); });
        const double theirs = longestSave(path, [&] { shellCheck(path); });
        const bool unheld = ours < 200;
        std::printf("  a station saving every 20 ms: longest save %.0f ms during the page check, %.0f ms during the "
                    "shell's (budget 200 ms) %s   (load %s)\n",
                    ours, theirs, unheld ? "ok" : "MISSED", qPrintable(load()));
        ok = ok && within && unheld;
    }
    return ok ? 0 : 1;
}
