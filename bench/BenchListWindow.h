#pragma once
// What the list window benchmarks share: the window opened as the user opens it, from the main
// window's menu, in its area, and painted; and the first opening of a session, the one the user
// waits for: the program itself started on the office the benchmark filled, through its start-up,
// splash and main window, to the list painted, against the list's query in the sqlite3 shell over
// the same file, each process's CPU time from its start.

#include "BenchFloor.h"
#include "BenchPlaces.h"
#include "BenchRuns.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "core/User.h"
#include "filter/FilterPanel.h"
#include "mainwindow/InstallMainWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/TimedOpening.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QMdiArea>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QStringList>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The main window at the size of a 1366 x 768 desktop, shown; its menu items open the list windows.
class BenchMain
{
public:
    BenchMain() : m_main(new MainWindow)
    {
        m_main->Load();
        m_main->resize(1366, 768);
        m_main->show();
        QCoreApplication::processEvents();
    }
    ~BenchMain() { delete m_main; }
    // Chooses the menu item (as its key does) and lets the window paint what it opened.
    void Choose(const QString& item)
    {
        m_main->item(item)->trigger();
        Paint();
    }
    // What the user sees after a command: the pending layouts done and the window painted.
    void Paint()
    {
        QCoreApplication::processEvents();
        m_main->repaint();
    }
    // Closes the list windows, as their close buttons do.
    void CloseAll()
    {
        m_main->mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    MainWindow* m_main;
};

// The catalogues the lists show, read as the program reads them at start-up, and the built-in
// administrator logged in, who sees every record and the user column.
inline void LoadCataloguesAndLogIn()
{
    TypeList().LoadTypes();
    LocList().LoadLocations();
    ScopeList().LoadScopes();
    CurrentUser.LoginDefault();
}

// What a list window benchmark sets first: Greek number forms, and every message box answered (an
// empty filtered list says so in one; nobody is there to answer it).
inline void StartListBench(ScriptedMessages& messages)
{
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    messages.answerAllWith(MsgResult::Ok);
}

// The places and the clients, in one transaction; returns the areas' ids.
inline QList<int> AddBenchPlacesAndClients(int clients)
{
    Transaction tr(*dbMain);
    const QList<int> areas = AddBenchPlaces();
    AddBenchClients(clients);
    tr.Commit();
    return areas;
}

// The main every list window benchmark shares: a child run does its one step and returns; otherwise
// the program folder gets the places and the clients, then the list's own rows by fill(areas), the
// catalogues are loaded, the user logged in and the main window installed, and body(main, folder,
// areas) measures and returns the exit code.
template <class Fill, class Body>
int RunListBench(const QStringList& args, int clients, Fill fill, Body body)
{
    Q_UNUSED(args);
    ScriptedMessages messages;
    StartListBench(messages);
    TestFolder folder;
    const QList<int> areas = AddBenchPlacesAndClients(clients);
    fill(areas);
    LoadCataloguesAndLogIn();
    InstallMainWindow();
    BenchMain main;
    return body(main, folder.path(), areas);
}

// A process run to its end: its exit code (-1 when it could not start or did not end by itself) and
// the CPU milliseconds of all its threads, from its start to its end, as the system counts them.
struct TimedProcess
{
    int code = -1;
    double cpuMillis = -1;
};

// Runs program with args, its standard input empty, its output to out (or nowhere), the environment
// this one's with extra added.
inline TimedProcess RunTimed(const QString& program, const QStringList& args, const QString& out = {},
                             const QStringList& extra = {})
{
    std::vector<QByteArray> argBytes{QFile::encodeName(program)}, envBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toUtf8());
    for (char** e = environ; *e; ++e)
        envBytes.emplace_back(*e);
    for (const QString& e : extra)
        envBytes.push_back(e.toUtf8());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray outPath = out.isEmpty() ? QByteArrayLiteral("/dev/null") : QFile::encodeName(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    TimedProcess t;
    if (failed != 0)
        return t;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status))
        return t;
    t.code = WEXITSTATUS(status);
    t.cpuMillis = (double(use.ru_utime.tv_sec) + double(use.ru_stime.tv_sec)) * 1e3
        + (double(use.ru_utime.tv_usec) + double(use.ru_stime.tv_usec)) / 1e3;
    return t;
}

// The program folder the benchmark filled, made one the program runs in as a user's: the program
// beside its settings, which name the folder as the office's, the office's photos folder, and its
// last backup. Once.
inline QString ProgramInFolder(const QString& folder)
{
    const QString program = folder + QStringLiteral("Orvalis");
    if (QFileInfo::exists(program))
        return program;
    if (!WriteNewSettings(folder))
        return {};
    QDir().mkpath(PhotosFolderOf(folder));
    // Not a link: the program takes the folder it runs from as its own.
    if (::link(BENCH_ORVALIS, QFile::encodeName(program).constData()) != 0 && !QFile::copy(QStringLiteral(BENCH_ORVALIS), program))
        return {};
    // An office in use has its hourly backup: the start takes none then, and neither do the runs.
    if (RunTimed(program, {QStringLiteral("--backup")}).code != 0)
        return {};
    return program;
}

// The CPU milliseconds of the program from its start to the list shown: started on the folder, the
// splash clicked away, the menu item chosen, and the list painted (the program prints its own CPU
// time then, and ends); -1 when it failed.
inline double ProgramOpeningMillis(const QString& program, const QString& item, const QString& out)
{
    const TimedProcess run = RunTimed(program, {}, out, {QStringLiteral("%1=%2").arg(QLatin1String(TimedOpeningVariable), item)});
    QFile printed(out);
    if (run.code != 0 || !printed.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = printed.readAll().trimmed().split('\n');
    return lines.isEmpty() ? -1 : lines.last().toDouble();
}

// The CPU milliseconds of the sqlite3 shell, from its start to its end, reading the list's query over
// the folder's database (parameters put in as numbers); -1 when it failed. The shell knows no
// GREEKCI: the stand-in it loads sorts by bytes.
inline double ShellProcessMillis(const QString& file, QString query, const QVariantList& params)
{
    for (const QVariant& p : params)
        query.replace(query.indexOf(u'?'), 1, QString::number(p.toLongLong()));
    const TimedProcess run = RunTimed(QStringLiteral("/usr/bin/sqlite3"),
                                      {QStringLiteral("-batch"), QStringLiteral("-bail"), QStringLiteral("-cmd"),
                                       QStringLiteral(".load " BENCH_SHELL_COLLATION), file, query + u';'});
    return run.code == 0 ? run.cpuMillis : -1;
}

// The system's load averages, as the figures' conditions.
inline QString LoadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? QString::fromLatin1(parts[0] + ' ' + parts[1] + ' ' + parts[2]) : QStringLiteral("?");
}

// The first opening of the list as the user makes it, in the real program started on the folder,
// against the list's query in the sqlite3 shell over the same file, runs times each, alternating,
// after one of each (which brings the file into the system's cache); each pair on one processor,
// which the processes inherit. Empty medians when the program or the shell failed.
inline Medians FirstOpenings(int runs, const QString& folder, const QString& item, const QString& sql,
                             const QVariantList& params)
{
    const QString program = ProgramInFolder(folder);
    if (program.isEmpty()) {
        std::fprintf(stderr, "the program could not be put in the office's folder\n");
        return {};
    }
    const QString out = folder + QStringLiteral("opening.out"), file = folder + QStringLiteral("Orvalis.MDB");
    bool failed = false;
    const Medians m = AlternateFigures(
        runs,
        [&] {
            const double ms = ProgramOpeningMillis(program, item, out);
            failed |= ms < 0;
            return ms;
        },
        [&] {
            const double ms = ShellProcessMillis(file, sql, params);
            failed |= ms < 0;
            return ms;
        },
        true);
    return failed ? Medians{} : m;
}

// The first opening's figures, and the query of the whole list it was measured against.
struct FirstOpening
{
    Medians medians;
    QString loadBefore, loadAfter;
    QString sql;
    QVariantList params;
};

// The first opening of the window the menu item opens, runs fresh starts of the program and of the
// shell each.
template <class Window>
FirstOpening MeasureFirstOpening(BenchMain& main, const QString& folder, const QString& item, Window* (*open)(qint32),
                                 int runs)
{
    FirstOpening first;
    main.Choose(item);
    // The window opens on its default view; its query is that of the whole list.
    first.sql = open(0)->list()->GetListSQL(0, first.params);
    main.CloseAll();
    first.loadBefore = LoadAverages();
    first.medians = FirstOpenings(runs, folder, item, first.sql, first.params);
    first.loadAfter = LoadAverages();
    return first;
}

// Prints the first opening against its budget; false when over it or when a run failed.
inline bool ReportFirstOpening(const FirstOpening& first, double budget, int runs)
{
    bool ok = false;
    if (first.medians.floor > 0)
        ok = ReportRatio("first opening (program started)", first.medians, budget, runs);
    else
        std::printf("%-34s the program or the shell failed   OVER\n", "first opening (program started)");
    std::printf("  (the program's CPU from its start to the list shown, against the sqlite3 shell's over the\n"
                "   list's query from its start to its end; load %s before, %s after)\n",
                qPrintable(first.loadBefore), qPrintable(first.loadAfter));
    return ok;
}

// "first [ROWS [RUNS]]" on the command line: the first opening alone, on a list of ROWS rows, RUNS
// fresh starts of each side; what a comparison of two builds repeats, where the rest of the
// benchmark would take too long. No rows when the command line asks for the whole benchmark.
struct FirstOpeningOnly
{
    int rows = 0, runs = 0;
    explicit operator bool() const { return rows > 0; }
};

inline FirstOpeningOnly ReadFirstOpeningOnly(const QStringList& args, int rows, int runs)
{
    if (args.size() < 2 || args.at(1) != u"first")
        return {};
    const int asked = args.value(2).toInt(), askedRuns = args.value(3).toInt();
    return {asked > 0 ? asked : rows, askedRuns > 0 ? askedRuns : runs};
}

// The first opening alone, under its title; false when over its budget.
template <class Window>
bool FirstOpeningAlone(BenchMain& main, const QString& folder, const QString& item, Window* (*open)(qint32),
                       const FirstOpeningOnly& only, const QString& title, double budget)
{
    const FirstOpening first = MeasureFirstOpening(main, folder, item, open, only.runs);
    std::printf("-- %s: the first opening alone\n", qPrintable(title));
    return ReportFirstOpening(first, budget, only.runs);
}

// The narrowed view both list windows are measured on: the first view, one disposition and one
// place, under a price.
inline void NarrowToOnePlace(FilterPanel& filter)
{
    filter.setFltView(1, true);
    filter.setFltScope(1, true);
    filter.setFltLocation(2, true);
    filter.setFltPrice(200000);
}

// The figures of a list window at one size, each load painted and against its floor (medians of
// runs alternating with it): the window's first opening as the program's start (coldRuns of each), its
// opening again, the fill of the whole list and of one narrowed by narrow(filter); also the memory
// a fill keeps and the peak of a filtered reload. False when a budget is missed (the first opening's
// is firstBudget times its floor, the others 1.5).
template <class Window>
bool MeasureListWindow(BenchMain& main, const QString& folder, const QString& item, Window* (*open)(qint32),
                       int runs, int coldRuns, const char* title, const std::function<void(FilterPanel&)>& narrow,
                       double firstBudget = 1.5)
{
    const FirstOpening first = MeasureFirstOpening(main, folder, item, open, coldRuns);
    QVariantList params = first.params;
    QString sql = first.sql;
    const Medians opened = Alternate(
        runs, [&] { main.Choose(item); }, [&] { StepQueryPlain(sql, params); }, [&] { main.CloseAll(); });
    main.Choose(item);
    Window* window = open(0);
    auto& list = *window->list();
    FilterPanel& filter = *window->filter();

    filter.Clear();
    const auto fill = [&] {
        list.Load(0);
        main.Paint();
    };
    const Medians all = Alternate(runs, fill, [&] { StepQueryPlain(sql, params); });
    const int shownAll = list.ListCount();
    const FillMemory memory = MeasureFill([&] { list.model()->clear(); }, [&] { list.Load(0); },
                                          [&] { return list.ListCount(); });
    const qint64 listBytes = qint64(memory.keptPerRow * shownAll);

    filter.Clear();
    narrow(filter);
    filter.CountSelected();
    params.clear();
    sql = list.GetListSQL(0, params);
    const Medians filtered = Alternate(runs, fill, [&] { StepQueryPlain(sql, params); });
    const int shownFiltered = list.ListCount();

    // A filtered reload of the full list: the old rows go before the new ones come.
    filter.Clear();
    list.model()->clear();
    ResetPeak();
    const qint64 base = ResidentNow();
    list.Load(0);
    narrow(filter);
    ResetPeak();
    list.Load(0);
    const qint64 reloadPeak = ResidentPeak() - base;
    filter.Clear();
    main.CloseAll();

    std::printf("-- %s: rows shown %d without filter, %d with it\n", title, shownAll, shownFiltered);
    bool ok = ReportFirstOpening(first, firstBudget, coldRuns);
    ok &= ReportRatio("opened again", opened, 1.5, runs);
    ok &= ReportRatio("filled, no filter", all, 1.5, runs);
    ReportMemory("filled, no filter", memory);
    ok &= ReportRatio("filled, with a filter", filtered, 1.5, runs);
    const bool held = reloadPeak <= listBytes * 11 / 10;
    std::printf("%-34s %9.1f MB   the list's own size %7.1f MB   %s\n", "filtered reload, peak", reloadPeak / 1e6,
                listBytes / 1e6, held ? "ok" : "OVER");
    return ok && held;
}
