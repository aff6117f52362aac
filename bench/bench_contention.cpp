// Ten stations saving back to back, with no pause, on one office while the machine is loaded to
// twice its cores: each station its own process, which loads one of 20 clients and saves it as the
// client editor does, again and again. On the database folder and on an office server. Figures:
// saves per second of the ten together, failed saves, and the save's p50, p95 and longest (its wait
// for the write lock included), with the machine's load. Exits 1 on any failed save.

#include "BenchOffice.h"
#include "BenchRuns.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/RecordSave.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "parties/Client.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

constexpr int Stations = 10;
constexpr int Clients = 20;
constexpr int Seconds = 20;

// One station: "--station PLACE INDEX". Prints its figures, one per line.
int station(const QString& place, int index)
{
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Yes);
    OpenBenchOffice(place);
    CurrentUser.LoginDefault();
    std::mt19937 pick(quint32(index) * 7919u + 1);
    int saves = 0, failed = 0;
    QStringList latency;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < Seconds * 1000) {
        const qint32 id = qint32(1 + pick() % Clients);
        QElapsedTimer save;
        save.start();
        try {
            Client client;
            client.Load(id);
            client.Address = QStringLiteral("Οδός %1 %2").arg(index).arg(saves);
            if (SaveAskingOnConflict([&] { return client.Save(); }, client.OverwriteVersion, [&] { client.Load(id); }))
                ++saves;
        } catch (const DatabaseError& e) {
            ++failed;
            std::fprintf(stderr, "station %d: %s\n", index, qPrintable(e.message()));
        }
        latency << QString::number(double(save.nsecsElapsed()) / 1e6, 'f', 2);
    }
    std::printf("saves %d\nfailed %d\nlatency %s\n", saves, failed, qPrintable(latency.join(u',')));
    return 0;
}

double loadNow()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The ten stations on the office; false on any failed save.
bool stations(const char* title, const QString& place)
{
    ResetBenchClients(Clients);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < Stations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--station"), place, QString::number(i)});
        running.push_back(std::move(p));
    }
    int saves = 0, failed = 0, missing = 0;
    std::vector<double> latency;
    double loadSeen = 0;
    for (auto& p : running) {
        if (!p->waitForFinished((Seconds + 120) * 1000) || p->exitCode() != 0)
            ++missing;
        loadSeen = std::max(loadSeen, loadNow());
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QByteArray value = line.mid(line.indexOf(' ') + 1);
            if (line.startsWith("saves "))
                saves += value.toInt();
            else if (line.startsWith("failed "))
                failed += value.toInt();
            else if (line.startsWith("latency "))
                for (const QByteArray& n : value.split(','))
                    if (!n.isEmpty())
                        latency.push_back(n.toDouble());
        }
    }
    const bool ok = failed == 0 && missing == 0;
    std::printf("-- %s: %d stations saving with no pause for %d s, a client of %d\n", title, Stations, Seconds, Clients);
    std::printf("  saves %d (%.1f per second), failed %d%s\n", saves, double(saves) / Seconds, failed,
                missing ? qPrintable(QStringLiteral(", %1 stations did not finish").arg(missing)) : "");
    std::printf("  save (its wait included) p50 %.1f ms, p95 %.1f ms, longest %.1f ms\n", Percentile(latency, 0.5),
                Percentile(latency, 0.95), latency.empty() ? 0.0 : *std::max_element(latency.begin(), latency.end()));
    std::printf("  machine load (1 min) %.1f on %u cores   %s\n", loadSeen, std::thread::hardware_concurrency(),
                ok ? "ok" : "FAILED SAVES");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == u"--station")
        return station(args.at(2), args.at(3).toInt());

    // Twice the cores in busy loops, for as long as the stations save.
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    qputenv("ORVALIS_TEST_SERVER_DURABLE", "1");
    bool ok = true;
    {
        qputenv("ORVALIS_TEST_SERVER", "0");
        TestFolder folder;
        ok &= stations("the database folder", folder.path());
    }
    {
        qputenv("ORVALIS_TEST_SERVER", "1");
        TestFolder folder;
        ok &= stations("the office server", folder.serverAddress());
    }
    stop = true;
    for (std::thread& t : load)
        t.join();
    return ok ? 0 : 1;
}
