// Stations in processes of their own, polling for notices, listing and saving clients, while their
// office's server stops, restarts or stalls: none of them ends, each tells what happened, keeps
// what is typed in its window and saves again once the server is back.
#include "core/ChangePoller.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "parties/Client.h"
#include "platform/engines/DatabaseErrorText.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/WireProxy.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Typed = u"Σημείωση που γράφεται: οδός Ερμού 12"_s;

// What a station told, with no box to answer it: as one line on its standard output.
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A station of the office at `place`: a window with something typed in it, the change poller, and
// every 150 ms a new client saved and the client list read, till its standard input ends.
int station(const QString& folder, const QString& place, int replyMarginMs)
{
    SetAppFolder(folder);
    SetAppExeName(u"Orvalis"_s);
    settings().DBFolder = place;
    Database::SetServerReplyMargin(replyMarginMs);
    ScriptedMessages msgs;
    msgs.answerAllWith(MsgResult::Yes);
    if (!OpenDatabases()) {
        say(u"not opened: "_s + msgs.texts().join(u'|'));
        return 1;
    }
    QLineEdit window;
    window.setText(Typed);
    window.show();
    auto* poller = new ChangePoller();
    int saved = 0, listed = 0;
    QTimer work;
    work.setInterval(150);
    QObject::connect(&work, &QTimer::timeout, [&] {
        try {
            Client client;
            client.LName = u"Σταθμός %1"_s.arg(++saved);
            client.Save();
            say(u"saved %1"_s.arg(client.ID));
            listed = 0;
            for (auto rs = dbMain->OpenRecordset(u"SELECT cl_id, cl_lastname FROM clients ORDER BY cl_id"_s); !rs->isEOF(); rs->MoveNext())
                ++listed;
            say(u"listed %1"_s.arg(listed));
        } catch (const DatabaseError& e) {
            say(u"told: "_s + DescribeForUser(e));
        }
    });
    work.start();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    work.stop();
    say(u"window: "_s + window.text());
    delete poller;
    CloseDatabases();
    return 0;
}

struct Child
{
    QProcess process;
    QString out;
    Child(const QString& folder, const QString& place, int replyMarginMs)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
        process.start(QCoreApplication::applicationFilePath(), {u"--station"_s, folder, place, QString::number(replyMarginMs)});
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Said after `from` (a place in what it said): true once it did, false when it ended first.
    bool saysAfter(qsizetype from, const QString& text, int ms = 60000)
    {
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired() && process.state() != QProcess::NotRunning; QTest::qWait(20))
            if (out.indexOf(text, from) >= 0)
                return true;
        QCoreApplication::processEvents();
        return out.indexOf(text, from) >= 0;
    }
};

} // namespace

class tst_ServerLoss : public QObject
{
    Q_OBJECT

private slots:
    void aStationOutlivesItsServer_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("stopped immediately, then started") << u"immediate"_s;
        QTest::newRow("stopped, then started") << u"fast"_s;
        QTest::newRow("stalled past the bound") << u"stall"_s;
    }
    void aStationOutlivesItsServer()
    {
        QFETCH(QString, fault);
        ServerCluster& cluster = ServerCluster::Shared();
        const QString office = cluster.officeDatabase();
        // The stall is the network's: the stations reach the server through a proxy that stops.
        WireProxy proxy(cluster.socketFolder());
        const bool stall = fault == u"stall"_s;
        // A short margin: what the stations wait past the busy timeout before they give up.
        constexpr int MarginMs = 1000;
        QTemporaryDir folders[3];
        std::vector<std::unique_ptr<Child>> stations;
        for (QTemporaryDir& folder : folders)
            stations.push_back(std::make_unique<Child>(folder.path(), stall ? proxy.through(office) : office, MarginMs));
        for (auto& s : stations)
            QVERIFY2(s->saysAfter(0, u"listed"_s), qPrintable(s->out));

        std::vector<qsizetype> before;
        for (auto& s : stations)
            before.push_back(s->out.size());
        if (stall) {
            // Stalled until each station has told of it, which it does past a save's bound (its busy
            // timeout and the margin): a busy machine's slow station is waited for, never outrun.
            proxy.stall();
            for (size_t i = 0; i < stations.size(); ++i)
                QVERIFY2(stations[i]->saysAfter(before[i], u"told: "_s), qPrintable(stations[i]->out.mid(before[i])));
            proxy.stall(0);
        } else {
            cluster.stop(fault == u"immediate"_s);
            QTest::qWait(2000);
            cluster.start();
        }
        std::vector<qsizetype> after;
        for (auto& s : stations)
            after.push_back(s->out.size());
        for (size_t i = 0; i < stations.size(); ++i) {
            Child& s = *stations[i];
            QVERIFY2(s.saysAfter(before[i], u"told: "_s), qPrintable(s.out.mid(before[i])));
            QVERIFY2(s.saysAfter(after[i], u"saved "_s) && s.saysAfter(after[i], u"listed"_s), qPrintable(s.out.mid(before[i])));
            QCOMPARE(s.process.state(), QProcess::Running);
        }
        // Ended as the user ends it, with the window as it was typed.
        for (auto& s : stations) {
            s->process.closeWriteChannel();
            QVERIFY(s->process.waitForFinished(60000));
            QCoreApplication::processEvents();
            s->out += QString::fromUtf8(s->process.readAllStandardOutput());
            QCOMPARE(s->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(s->process.exitCode(), 0);
            QVERIFY2(s->out.contains(u"window: "_s + Typed), qPrintable(s->out.right(400)));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc > 4 && qstrcmp(argv[1], "--station") == 0) {
        QApplication app(argc, argv);
        return station(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    }
    QApplication app(argc, argv);
    tst_ServerLoss test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverloss.moc"
