#pragma once
// What decides a benchmark: the program and its floor (the same work done the plainest way) run one
// after the other several times and compared by their medians (CPU time, steadier than wall time on
// a shared machine) against a budget that is a fixed ratio of the floor; for a list, the plain
// sqlite3 shell over the same query and file for reference, and the memory a fill takes.

#include "BenchFloor.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <optional>
#include <sched.h>
#include <vector>

inline double CpuMillis(const std::function<void()>& fn)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    fn();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

// The value p (0 to 1) of the way up the sorted values, the nearest one; 0 for none.
inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

struct Medians
{
    double program = 0, floor = 0;
    double ratio() const { return floor > 0 ? program / floor : 0; }
};

// The median time of find over the texts, one after another, each call repeated that many times:
// a list's Find of its last rows.
inline double MedianFind(const QStringList& texts, const std::function<void(const QString&)>& find, int repeat = 1)
{
    std::vector<double> times;
    for (const QString& text : texts)
        times.push_back(Millis([&] { find(text); }, repeat));
    return Median(times);
}

// Holds the calling thread, and the threads and processes it starts meanwhile, on the processor it
// runs on, until destroyed. On a virtual machine a processor can run at two thirds of its speed for
// seconds while its host is busy: a program and its floor run on one processor meet the same speed,
// where on two they would compare the processors.
class OnOneProcessor
{
public:
    OnOneProcessor()
    {
        sched_getaffinity(0, sizeof m_all, &m_all);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneProcessor() { sched_setaffinity(0, sizeof m_all, &m_all); }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
    cpu_set_t m_all;
};

// Runs program and floor alternately, runs times each, after one warm-up of both; each returns its
// own figure (a child process reports its CPU time itself). With onOneProcessor, each program run and
// the floor run after it share a processor: for work on one thread, timed by its CPU time.
inline Medians AlternateFigures(int runs, const std::function<double()>& program, const std::function<double()>& floor,
                                bool onOneProcessor = false)
{
    std::vector<double> p, f;
    for (int i = 0; i <= runs; ++i) {
        std::optional<OnOneProcessor> pinned;
        if (onOneProcessor)
            pinned.emplace();
        const double a = program();
        const double b = floor();
        // The first pair only warms up.
        if (i > 0) {
            p.push_back(a);
            f.push_back(b);
        }
    }
    return {Median(p), Median(f)};
}

// The same with the CPU time of each call; after, when given, runs untimed after each program run
// (closing the window a run opened).
inline Medians Alternate(int runs, const std::function<void()>& program, const std::function<void()>& floor,
                         const std::function<void()>& after = {})
{
    return AlternateFigures(
        runs,
        [&] {
            const double ms = CpuMillis(program);
            if (after)
                after();
            return ms;
        },
        [&] { return CpuMillis(floor); }, true);
}

// The CPU time of the sqlite3 shell reading the query over that file (its own timer), or -1 when
// the shell is missing or refuses the query. Parameters are put in as numbers. The shell times only
// what it reads on its standard input, and knows no GREEKCI: the stand-in it loads sorts by bytes.
inline double ShellMillis(const QString& file, QString query, const QVariantList& params)
{
    for (const QVariant& p : params)
        query.replace(query.indexOf(u'?'), 1, QString::number(p.toLongLong()));
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file});
    if (!shell.waitForStarted())
        return -1;
    shell.write(QByteArrayLiteral(".load " BENCH_SHELL_COLLATION "\n.output /dev/null\n.timer on\n"));
    shell.write(query.toUtf8() + ";\n");
    shell.closeWriteChannel();
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        return -1;
    static const QRegularExpression timer(QStringLiteral("user ([0-9.]+) sys ([0-9.]+)"));
    const auto m = timer.match(QString::fromUtf8(shell.readAllStandardOutput()));
    return m.hasMatch() ? (m.captured(1).toDouble() + m.captured(2).toDouble()) * 1e3 : -1;
}

// Resident memory in bytes: now, and the peak since ResetPeak().
inline qint64 StatusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}
inline qint64 ResidentNow() { return StatusBytes("VmRSS:"); }
inline qint64 ResidentPeak() { return StatusBytes("VmHWM:"); }
inline void ResetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// What a fill costs in memory: from an empty list (clear), the resident size the rows keep and the
// peak above the empty list while the fill runs, per row.
struct FillMemory
{
    double keptPerRow = 0, peakPerRow = 0;
};
inline FillMemory MeasureFill(const std::function<void()>& clear, const std::function<void()>& fill,
                              const std::function<int()>& rows)
{
    clear();
    ResetPeak();
    const qint64 base = ResidentNow();
    fill();
    const qint64 kept = ResidentNow() - base, peak = ResidentPeak() - base;
    const int n = std::max(rows(), 1);
    return {double(kept) / n, double(peak) / n};
}

// Prints the medians against the budget, a ratio of the floor; false when the ratio is over it.
inline bool ReportRatio(const char* what, const Medians& m, double budget, int runs)
{
    const bool ok = m.ratio() <= budget;
    std::printf("%-34s %9.2f ms   floor %9.2f ms   ratio %5.2f   budget %4.2f   %s\n", what, m.program, m.floor,
                m.ratio(), budget, ok ? "ok" : "OVER");
    std::printf("  (CPU medians of %d alternating runs)\n", runs);
    return ok;
}

// The same, with the sqlite3 shell over the list's query for reference.
inline bool ReportRatio(const char* what, const Medians& m, double budget, int runs, double shell)
{
    const bool ok = ReportRatio(what, m, budget, runs);
    std::printf("  (the sqlite3 shell over the same query: %s)\n",
                shell < 0 ? "n/a" : qPrintable(QStringLiteral("%1 ms").arg(shell, 0, 'f', 2)));
    return ok;
}

inline void ReportMemory(const char* what, const FillMemory& m)
{
    std::printf("  %s: %.0f bytes kept per row, peak %.0f bytes per row above the empty list\n", what, m.keptPerRow,
                m.peakPerRow);
}

// Alternate, with prepare run untimed before every run of either (a removal gets its rows back).
inline Medians AlternatePrepared(int runs, const std::function<void()>& prepare, const std::function<void()>& program,
                                 const std::function<void()>& floor)
{
    const auto prepared = [&prepare](const std::function<void()>& fn) {
        prepare();
        return CpuMillis(fn);
    };
    return AlternateFigures(runs, [&] { return prepared(program); }, [&] { return prepared(floor); }, true);
}
