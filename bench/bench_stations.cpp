// Ten stations at work on one office, on the database folder and on an office server: each its own
// process, which opens the office, loads one of 20 clients, lets its user type for a moment while
// it hears the other stations, changes the address and saves it as the client editor does (asked,
// and answering "Yes", when another station stored the client since the load). Figures: saves per
// second of the ten together, the save's p50 and p95 (its question included), the questions asked,
// and how long a save takes, from its start, to reach the other stations (their change notices).
// Twice on each engine: with the user's typing between load and save, and with none, the stations
// saving back to back, where a save waits for the others' and its p50, p95 and longest are what a
// station feels at the busiest. Exits 1 when a notice p95 passes a second on the server in the typing
// case, or when a save fails in either. (The lists on the server: bench_serverlist.)
// `SECONDS [typing|back-to-back]` runs each case that many seconds, only the one named when named.
//
// The server is the benchmark's own cluster, started with fsync on (ORVALIS_TEST_SERVER_DURABLE):
// the folder's files wait for the disk at each commit, and so does it.

#include "BenchOffice.h"
#include "BenchRuns.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ChangePoller.h"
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
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <QTimer>
#include <cstdio>
#include <random>

namespace {

constexpr int Stations = 10;
constexpr int Clients = 20;
// How long the stations save in each case: 15 s unless the command line says otherwise.
int seconds = 15;
// What a user takes to change an address between the load and the save.
constexpr int TypingMs = 150;
constexpr int ListRuns = 5;
const QString Marker = QStringLiteral("t=");

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString joined(const std::vector<double>& values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v, 'f', 2);
    return texts.join(u',');
}

// One station: "--station PLACE INDEX PAUSE SECONDS" (the ms between load and save). Prints its figures,
// one per line.
int station(const QString& place, int index, int pauseMs)
{
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Yes);
    OpenBenchOffice(place);
    CurrentUser.LoginDefault();
    // The other stations' notices reach a hub of their own: this station's own saves are not timed.
    DbEvents heard;
    ChangePoller poller([] { return dbMain.get(); }, RunToken(), &heard);
    std::vector<double> reached, latency;
    QObject::connect(&heard, &DbEvents::ClientChanged, [&reached](qint32 id, ChangeAction) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString text = dbMain->Scalar(QStringLiteral("SELECT cl_address FROM clients WHERE cl_id = ?"), {id}).toString();
        if (text.startsWith(Marker))
            reached.push_back(double(now - text.mid(Marker.size()).toLongLong()));
    });
    std::mt19937 pick(quint32(index) * 7919u + 1);
    int saves = 0, failed = 0;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000) {
        const qint32 id = qint32(1 + pick() % Clients);
        Client client;
        client.Load(id);
        // With no pause the station still hears the others between its saves, as a program would.
        if (pauseMs > 0)
            wait(pauseMs);
        else
            QCoreApplication::processEvents();
        QElapsedTimer save;
        save.start();
        client.Address = Marker + QString::number(QDateTime::currentMSecsSinceEpoch());
        try {
            if (SaveAskingOnConflict([&] { return client.Save(); }, client.OverwriteVersion, [&] { client.Load(id); }))
                ++saves;
        } catch (const DatabaseError&) {
            ++failed;
        }
        latency.push_back(double(save.nsecsElapsed()) / 1e6);
    }
    // The last saves of the others still reach this station.
    wait(1500);
    std::printf("saves %d\nfailed %d\nasked %d\nlatency %s\nreached %s\n", saves, failed, messages.count(),
                qPrintable(joined(latency)), qPrintable(joined(reached)));
    return 0;
}

std::vector<double> numbers(const QByteArray& line)
{
    std::vector<double> out;
    for (const QByteArray& n : line.split(','))
        if (!n.isEmpty())
            out.push_back(n.toDouble());
    return out;
}

// The ten stations on the office, pauseMs between each one's load and save; false when a save
// failed or a notice's p95 is over the limit given (ms, 0: none).
bool stations(const char* title, const QString& place, int pauseMs, double noticeLimit)
{
    ResetBenchClients(Clients);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < Stations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--station"), place, QString::number(i), QString::number(pauseMs),
                  QString::number(seconds)});
        running.push_back(std::move(p));
    }
    int saves = 0, failed = 0, asked = 0, reported = 0;
    std::vector<double> latency, reached;
    for (auto& p : running) {
        p->waitForFinished((seconds + 60) * 1000);
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QByteArray value = line.mid(line.indexOf(' ') + 1);
            if (line.startsWith("saves ")) {
                saves += value.toInt();
                ++reported;
            } else if (line.startsWith("failed "))
                failed += value.toInt();
            else if (line.startsWith("asked "))
                asked += value.toInt();
            else if (line.startsWith("latency "))
                for (double v : numbers(value))
                    latency.push_back(v);
            else if (line.startsWith("reached "))
                for (double v : numbers(value))
                    reached.push_back(v);
        }
    }
    const double p95 = Percentile(reached, 0.95);
    const bool heard = noticeLimit <= 0 || (!reached.empty() && p95 <= noticeLimit);
    // A station that never reported is a failed station, not a quiet one.
    const bool saved = failed == 0 && reported == Stations;
    std::printf("-- %s: %d stations, %d s, a client of %d, %d ms between load and save\n", title, Stations, seconds,
                Clients, pauseMs);
    std::printf("  saves %d (%.1f per second), failed %d (budget 0), stations that reported %d of %d   %s\n", saves,
                double(saves) / seconds, failed, reported, Stations, saved ? "ok" : "OVER");
    std::printf("  questions asked %d\n", asked);
    std::printf("  save p50 %.1f ms, p95 %.1f ms, longest %.1f ms\n", Percentile(latency, 0.5), Percentile(latency, 0.95),
                latency.empty() ? 0.0 : *std::max_element(latency.begin(), latency.end()));
    std::printf("  a save reached another station: p50 %.0f ms, p95 %.0f ms (%zu notices)   %s\n",
                Percentile(reached, 0.5), p95, reached.size(),
                noticeLimit <= 0 ? "(for information)" : heard ? "ok" : "OVER");
    // The list's part takes minutes: these figures are not held back until it ends.
    std::fflush(stdout);
    return heard && saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args.at(1) == u"--station") {
        seconds = qMax(1, args.at(5).toInt());
        return station(args.at(2), args.at(3).toInt(), args.value(4).toInt());
    }
    if (args.size() >= 2)
        seconds = qMax(1, args.at(1).toInt());
    const QString only = args.value(2);
    const bool typing = only.isEmpty() || only == u"typing", backToBack = only.isEmpty() || only == u"back-to-back";
    if (!typing && !backToBack) {
        std::fprintf(stderr, "usage: bench_stations [SECONDS [typing|back-to-back]]\n");
        return 2;
    }

    qputenv("ORVALIS_TEST_SERVER_DURABLE", "1");
    bool ok = true;
    {
        qputenv("ORVALIS_TEST_SERVER", "0");
        TestFolder folder;
        if (typing)
            ok &= stations("the database folder, typing", folder.path(), TypingMs, 0);
        if (backToBack)
            ok &= stations("the database folder, back to back", folder.path(), 0, 0);
    }
    {
        qputenv("ORVALIS_TEST_SERVER", "1");
        TestFolder folder;
        if (typing)
            ok &= stations("the office server, typing", folder.serverAddress(), TypingMs, 1000);
        if (backToBack)
            ok &= stations("the office server, back to back", folder.serverAddress(), 0, 0);
    }
    return ok ? 0 : 1;
}
