// Partner exchange timings against the loopback exchange server: collecting and sending 5,000
// clients, against its floor: the same queue rows written in one transaction plus the same batches
// posted by a plain client (Python's HTTP client), one at a time over one connection. Medians of
// alternating runs of program and floor, after one of each; the budget is 3 times the floor. Exits 1
// when it is missed or a run leaves records unsent. Receiving is measured by bench_receive.

#include "BenchExchangeStation.h"
#include "BenchPlainClient.h"
#include "BenchTiming.h"
#include "core/SystemHelpers.h"
#include "exchange/SyncEngine.h"

#include <QApplication>

namespace {

constexpr int Records = 5000;
constexpr int Runs = 5;

constexpr double Budget = 3;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BenchExchangeStation station;
    ExchangeServer& server = station.server;
    LoopbackHttpServer& http = station.http;
    const QUrl parser = station.parser();

    QStringList tags;
    {
        Transaction tr(*dbMain);
        for (int i = 0; i < Records; ++i) {
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname, cl_firstname, cl_phone1, cl_email, "
                                           "cl_address, cl_city, cl_notes, isbuyer, InDate, last_update, update_mode) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, '2025-03-04', 2501010000, 0)"),
                            {NewUID(), QStringLiteral("Παπαδόπουλος %1").arg(i), QStringLiteral("Γιώργος"),
                             QStringLiteral("210%1").arg(1000000 + i), QStringLiteral("p%1@example.gr").arg(i),
                             QStringLiteral("Ακαδημίας %1").arg(i % 200), QStringLiteral("Αθήνα"),
                             QStringLiteral("Ζητά διαμέρισμα κοντά στο μετρό.")});
            tags << QStringLiteral("<ID>%1</ID><TYPE>1</TYPE><ACTION>2</ACTION>").arg(dbMain->LastInsertId());
        }
        tr.Commit();
    }

    // The queue rows the floor writes: those of a collection.
    QList<QVariantList> queueRows;
    {
        SyncEngine engine;
        engine.CollectObjects(tags);
        for (auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT obj_uid, obj_id, obj_type, obj_action, obj_data, stations "
                                                            "FROM sync_post ORDER BY rowid"));
             !rs->isEOF(); rs->MoveNext())
            queueRows << QVariantList{rs->Fields(0), rs->Fields(1), rs->Fields(2), rs->Fields(3), rs->Fields(4), rs->Fields(5)};
    }

    QList<double> sendProgram, sendFloor;
    QList<QByteArray> batches;
    // The first pair only warms up; it also gives the batches the floor posts.
    bool delivered = true;
    for (int run = -1; run < Runs; ++run) {
        const qsizetype before = http.requests().size();
        const double program = Millis([&] {
            SyncEngine engine;
            engine.CollectObjects(tags);
            engine.SendObjects();
        });
        // A send that leaves records behind is no faster for it.
        if (server.objects.size() < queueRows.size()) {
            std::printf("run %d: the server holds %lld of %lld records\n", run + 1, qint64(server.objects.size()),
                        qint64(queueRows.size()));
            delivered = false;
        }
        if (batches.isEmpty())
            for (qsizetype i = before; i < http.requests().size(); ++i)
                batches << http.requests().at(i).body;
        server.objects.clear();
        const double rows = Millis([&] {
            PlainRows().InsertAll("INSERT INTO sync_post (obj_uid, obj_id, obj_type, obj_action, obj_data, stations) "
                                  "VALUES (?,?,?,?,?,?)",
                                  queueRows);
        });
        const double floor = rows + PostWithPython(parser, batches).wall;
        dbUser->Execute(QStringLiteral("DELETE FROM sync_post"));
        server.objects.clear();
        if (run >= 0) {
            sendProgram << program;
            sendFloor << floor;
        }
    }
    std::printf("send: %lld records in %lld posts\n", qint64(queueRows.size()), qint64(batches.size()));
    const bool ok = ReportAgainstFloor("collect + send 5,000 clients", MedianOf(sendProgram), MedianOf(sendFloor), Budget);
    return ok && delivered ? 0 : 1;
}
