// The estate list on an office server at 100,000 estates (the benchmark's own cluster, fsync on):
// its first opening (F6 in a fresh process of the program, until the window painted its first rows;
// wall time, the server's work included) against the same query in psql, the user's own tool, as a
// whole command (`psql -At -c` with the statement the server is sent, its rows written unaligned to
// /dev/null; its aligned table for reference): medians
// of alternating runs, within 1.5 times of it. Also the time the fill of the office takes through the
// program's layer, in single-row statements as the lists' other benchmarks fill their folder.
// Exits 1 when the budget is missed.
//
// `--fill N [PER]` fills N estates only (a transaction every PER, 0: one for all) and prints the time.
// `first N [RUNS]` measures the same on N estates (and half as many clients), RUNS runs of each.

#include "core/Databases.h"
#include "core/Settings.h"
#include "estates/EstateList.h"
#include "estates/EstateListWindow.h"
#include "platform/engines/ServerEngine.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "BenchEstates.h"
#include "BenchListWindow.h"
#include "BenchRuns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>

namespace {

constexpr int Estates = 100000;
constexpr int Clients = 50000;
constexpr int Runs = 5;
constexpr double Budget = 1.5;
// The office is filled a transaction per this many estates, as stations would add them (`--fill N 0`
// fills it in one, as a move of an office does).
constexpr int FillBatch = 500;
const QString Item = QStringLiteral("mnEstateList");

double wallMillis(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

// "--list ADDRESS": the estate list's first opening in this fresh process, once the program shows
// its main window; wall milliseconds, then the process's peak resident megabytes.
int listChild(const QString& address)
{
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    settings().DBFolder = address;
    settings().DBUnavailable = false;
    OpenDatabasePair(address, address);
    LoadCataloguesAndLogIn();
    InstallMainWindow();
    BenchMain main;
    const double ms = wallMillis([&] { main.Choose(Item); });
    const int rows = EstateListWindow::ViewEstates(0)->list()->ListCount();
    std::printf("%d\n%.1f\n%.3f\n", rows, ResidentPeak() / 1e6, ms);
    main.CloseAll();
    CloseDatabases();
    return rows > 0 ? 0 : 1;
}

struct ChildFigures
{
    double ms = -1, peakMB = 0;
    int rows = 0;
};

ChildFigures runChild(const QString& address)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--list"), address});
    ChildFigures f;
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return f;
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() >= 3) {
        f.rows = lines.at(lines.size() - 3).toInt();
        f.peakMB = lines.at(lines.size() - 2).toDouble();
        f.ms = lines.last().toDouble();
    }
    return f;
}

// The statement as the server is sent it, its parameters written in (whole numbers only).
QString serverStatement(const QString& sql, const QVariantList& params)
{
    QString text = QString::fromUtf8(server::Translate(sql));
    for (qsizetype i = params.size(); i >= 1; --i)
        text.replace(QRegularExpression(QStringLiteral("\\$%1(?![0-9])").arg(i)), QString::number(params.at(i - 1).toLongLong()));
    return text;
}

// psql running the statement over the address, start to exit, its rows written to /dev/null:
// unaligned, the plainest it writes them, or in its aligned table, as a user reads them.
double psqlMillis(const QString& address, const QString& statement, bool aligned = false)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=main,\"user\""));
    psql.setProcessEnvironment(env);
    psql.setStandardOutputFile(QProcess::nullDevice());
    bool ok = false;
    const double ms = wallMillis([&] {
        QStringList args{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")};
        if (!aligned)
            args << QStringLiteral("-A") << QStringLiteral("-t");
        psql.start(QStringLiteral("psql"), args << QStringLiteral("-c") << statement << address);
        ok = psql.waitForFinished(600000) && psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
    });
    return ok ? ms : -1;
}

// The places, clients and estates of the office, timed: all in one transaction, or a transaction
// for every perTransaction estates (and for twice as many clients).
double fill(int estates, int clients, int perTransaction)
{
    const qint64 before = dbMain->StatementCount();
    int images = 0;
    const double ms = wallMillis([&] {
        QList<int> areas;
        {
            Transaction tr(*dbMain);
            areas = AddBenchPlaces();
            if (perTransaction <= 0)
                AddBenchClients(clients);
            tr.Commit();
        }
        for (int from = 0; perTransaction > 0 && from < clients; from += 2 * perTransaction) {
            Transaction tr(*dbMain);
            AddBenchClients(qMin(2 * perTransaction, clients - from), from);
            tr.Commit();
        }
        images = AddBenchEstates(0, estates, areas, clients, perTransaction);
    });
    const qint64 statements = dbMain->StatementCount() - before;
    std::printf("filled %d estates, %d clients, %d pictures through the layer, %s: %.1f s, %lld statements "
                "(%.0f per second)   load %s\n",
                estates, clients, images,
                perTransaction > 0 ? qPrintable(QStringLiteral("a transaction every %1 estates").arg(perTransaction))
                                   : "one transaction",
                ms / 1e3, statements, double(statements) / (ms / 1e3), qPrintable(loadAverage()));
    std::fflush(stdout);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == u"--list")
        return listChild(args.at(2));

    qputenv("ORVALIS_TEST_SERVER", "1");
    qputenv("ORVALIS_TEST_SERVER_DURABLE", "1");
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    TestFolder folder;
    const QString address = folder.serverAddress();
    if (args.size() >= 3 && args.at(1) == u"--fill") {
        const int estates = args.at(2).toInt();
        fill(estates, qMax(1, estates / 2), args.size() >= 4 ? args.at(3).toInt() : FillBatch);
        return 0;
    }
    int estates = Estates, clients = Clients, runs = Runs;
    if (args.size() >= 3 && args.at(1) == u"first") {
        estates = qMax(1, args.at(2).toInt());
        clients = qMax(1, estates / 2);
        runs = args.size() >= 4 ? qMax(1, args.at(3).toInt()) : Runs;
    }
    fill(estates, clients, FillBatch);
    dbMain->Execute(QStringLiteral("VACUUM ANALYZE"));

    LoadCataloguesAndLogIn();
    InstallMainWindow();
    QVariantList params;
    QString sql;
    {
        BenchMain main;
        main.Choose(Item);
        sql = EstateListWindow::ViewEstates(0)->list()->GetListSQL(0, params);
        main.CloseAll();
    }
    const QString statement = serverStatement(sql, params);
    ChildFigures last;
    const Medians m = AlternateFigures(
        runs,
        [&] {
            last = runChild(address);
            return last.ms;
        },
        [&] { return psqlMillis(address, statement); });
    std::vector<double> table;
    for (int i = 0; i < runs; ++i)
        table.push_back(psqlMillis(address, statement, true));
    const bool ok = last.ms > 0 && m.floor > 0 && m.ratio() <= Budget;
    std::printf("-- the estate list on the office server, %d estates: %d rows shown\n", estates, last.rows);
    std::printf("  first opening (fresh process) %9.1f ms   psql -At -c %9.1f ms   ratio %5.2f   budget %4.2f   %s\n",
                m.program, m.floor, m.ratio(), Budget, ok ? "ok" : "OVER");
    std::printf("  (psql -c, its aligned table: %.1f ms, the median of %d runs after)\n", Median(table), runs);
    std::printf("  (wall medians of %d alternating runs after one of each; the program's peak resident size %.0f MB)"
                "   load %s\n",
                runs, last.peakMB, qPrintable(loadAverage()));
    return ok ? 0 : 1;
}
