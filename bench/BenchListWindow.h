#pragma once
// What the list window benchmarks share: the window opened as the user opens it, from the main
// window's menu, in its area, and painted; and the first opening of a session, the one the user
// waits for, timed in a fresh process of the benchmark itself against its floor: the list's query
// stepped in a fresh process of its own. Both children first open the program folder the benchmark
// filled, load the catalogues and (the list's child) show the main window, as the program does
// before the user can press a key; each times its step alone and prints the CPU milliseconds on
// its last line.

#include "BenchFloor.h"
#include "BenchPlaces.h"
#include "BenchRuns.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "filter/FilterPanel.h"
#include "mainwindow/InstallMainWindow.h"
#include "mainwindow/MainWindow.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <functional>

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

// A child run of this benchmark: "--child window FOLDER ITEM" chooses the main window's menu item
// once, "--child floor FOLDER SQL PARAMS" steps the list's query once (PARAMS: whole numbers joined
// by ","). Returns the exit code, or -1 when the arguments name no child run.
inline int ChildRun(const QStringList& args)
{
    if (args.size() < 5 || args.at(1) != u"--child")
        return -1;
    const QString folder = args.at(3);
    SetAppFolder(folder);
    SetAppExeName(QStringLiteral("Orvalis"));
    DBFolder = folder;
    DBUnavailable = false;
    OpenDatabasePair(folder + QStringLiteral("Orvalis.MDB"), folder + QStringLiteral("User.MDB"));
    LoadCataloguesAndLogIn();
    double ms = -1;
    if (args.at(2) == u"window") {
        InstallMainWindow();
        BenchMain main;
        ms = CpuMillis([&] { main.Choose(args.at(4)); });
        main.CloseAll();
    } else if (args.at(2) == u"floor" && args.size() >= 6) {
        QVariantList params;
        for (const QString& p : args.at(5).split(u',', Qt::SkipEmptyParts))
            params << p.toLongLong();
        ms = CpuMillis([&] { StepQueryPlain(args.at(4), params); });
    }
    std::printf("%.3f\n", ms);
    CloseDatabases();
    return ms < 0 ? 1 : 0;
}

// What a list window benchmark sets first: Greek number forms, and every message box answered (an
// empty filtered list says so in one; nobody is there to answer it). Then, when this process is a
// child run, that run: its exit code, or -1 when it is not one.
inline int StartListBench(const QStringList& args, ScriptedMessages& messages)
{
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    messages.answerAllWith(MsgResult::Ok);
    return ChildRun(args);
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
    ScriptedMessages messages;
    if (const int child = StartListBench(args, messages); child >= 0)
        return child;
    TestFolder folder;
    const QList<int> areas = AddBenchPlacesAndClients(clients);
    fill(areas);
    LoadCataloguesAndLogIn();
    InstallMainWindow();
    BenchMain main;
    return body(main, folder.path(), areas);
}

// The CPU milliseconds a child run of this benchmark printed last; -1 when it failed.
inline double ChildMillis(const QStringList& args)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return lines.isEmpty() ? -1 : lines.last().toDouble();
}

// The first choice of the menu item in a fresh process against the first run of the list's query
// in another, runs times each, alternating, after one of each (which brings the file into the
// system's cache); each pair on one processor, which the children inherit.
inline Medians ColdRuns(int runs, const QString& folder, const QString& item, const QString& sql,
                        const QVariantList& params)
{
    QStringList values;
    for (const QVariant& p : params)
        values << QString::number(p.toLongLong());
    const QStringList window{QStringLiteral("window"), folder, item};
    const QStringList floor{QStringLiteral("floor"), folder, sql, values.join(u',')};
    return AlternateFigures(runs, [&] { return ChildMillis(window); }, [&] { return ChildMillis(floor); }, true);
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
// runs alternating with it): the window's first opening in a fresh process (coldRuns of each), its
// opening again, the fill of the whole list and of one narrowed by narrow(filter); also the memory
// a fill keeps and the peak of a filtered reload. False when a budget is missed (the first opening's
// is firstBudget times its floor, the others 1.5).
template <class Window>
bool MeasureListWindow(BenchMain& main, const QString& folder, const QString& item, Window* (*open)(qint32),
                       int runs, int coldRuns, const char* title, const std::function<void(FilterPanel&)>& narrow,
                       double firstBudget = 1.5)
{
    main.Choose(item);
    // The window opens on its default view; its query is that of the whole list.
    QVariantList params;
    QString sql = open(0)->list()->GetListSQL(0, params);
    main.CloseAll();
    const Medians cold = ColdRuns(coldRuns, folder, item, sql, params);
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
    bool ok = ReportRatio("first opening (fresh process)", cold, firstBudget, coldRuns);
    ok &= ReportRatio("opened again", opened, 1.5, runs);
    ok &= ReportRatio("filled, no filter", all, 1.5, runs);
    ReportMemory("filled, no filter", memory);
    ok &= ReportRatio("filled, with a filter", filtered, 1.5, runs);
    const bool held = reloadPeak <= listBytes * 11 / 10;
    std::printf("%-34s %9.1f MB   the list's own size %7.1f MB   %s\n", "filtered reload, peak", reloadPeak / 1e6,
                listBytes / 1e6, held ? "ok" : "OVER");
    return ok && held;
}
