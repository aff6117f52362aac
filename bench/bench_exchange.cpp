// Partner exchange timings against the loopback exchange server:
// - collecting and sending 5,000 clients, against its floor: the same queue rows written in one
//   transaction plus the same batches posted by a plain client, one at a time;
// - receiving and applying 5,000 clients, against its floor: the same objects/get answer fetched by
//   a plain client plus the received and the client rows written in one transaction.
// Medians of alternating runs of program and floor; the budget is 20 times the floor.

#include "BenchPlainClient.h"
#include "BenchTiming.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "exchange/SyncEngine.h"
#include "exchange/WorkGroup.h"
#include "platform/CodePage.h"
#include "support/ExchangeServer.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "webpublish/WebPost.h"

#include <QApplication>
#include <QNetworkProxy>
#include <sqlite3.h>

namespace {

constexpr int Records = 5000;
constexpr int Runs = 5;

// Rows through one prepared statement, all in one transaction.
void writeRows(const char* sql, int columns, const QList<QVariantList>& rows)
{
    sqlite3* db = dbMain->handle();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    for (const QVariantList& row : rows) {
        for (int c = 0; c < columns; ++c) {
            const QVariant& v = row.at(c);
            if (v.typeId() == QMetaType::QString) {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(st, c + 1, v.toLongLong());
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void report(const char* what, double program, double floor)
{
    std::printf("%-40s %9.1f ms   floor %8.1f ms   ratio %6.1f x   budget 20 x   %s\n", what, program, floor,
                program / floor, program <= 20 * floor ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LoopbackHttpServer http;
    http.keepAlive = true;
    ExchangeServer server(http);
    server.stations = {{3, QStringLiteral("AA11"), QStringLiteral("Α")}, {12, QStringLiteral("BB22"), QStringLiteral("Β")}};
    StationCode = QStringLiteral("AA-11");
    {
        WorkGroup g;
        g.wgServer = server.address();
        g.wgName = server.wgName;
        g.wgPass = server.wgPass;
        g.SetFromXML(QStringLiteral("<wgid>7</wgid><stations><station><id>3</id><pass>AA11</pass><visible>1</visible></station>"
                                    "<station><id>12</id><pass>BB22</pass><visible>1</visible></station></stations>"));
        g.Save();
    }
    const QUrl parser = http.url(QStringLiteral("/sync/parser.php"));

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

    WebPost post;
    // The queue rows the floor writes: those of a collection.
    QList<QVariantList> queueRows;
    {
        SyncEngine engine;
        engine.Initialize(&post);
        engine.CollectObjects(tags);
        for (auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT obj_uid, obj_id, obj_type, obj_action, obj_data, stations "
                                                            "FROM sync_post ORDER BY rowid"));
             !rs->isEOF(); rs->MoveNext())
            queueRows << QVariantList{rs->Fields(0), rs->Fields(1), rs->Fields(2), rs->Fields(3), rs->Fields(4), rs->Fields(5)};
    }

    QList<double> sendProgram, sendFloor;
    QList<QByteArray> batches;
    for (int run = 0; run < Runs; ++run) {
        const qsizetype before = http.requests().size();
        sendProgram << Millis([&] {
            SyncEngine engine;
            engine.Initialize(&post);
            engine.CollectObjects(tags);
            engine.SendObjects();
        });
        if (batches.isEmpty())
            for (qsizetype i = before; i < http.requests().size(); ++i)
                batches << http.requests().at(i).body;
        server.objects.clear();
        sendFloor << Millis([&] {
            writeRows("INSERT INTO sync_post (obj_uid, obj_id, obj_type, obj_action, obj_data, stations) VALUES (?,?,?,?,?,?)",
                      6, queueRows);
            PostPlainly(parser, batches);
        });
        dbUser->Execute(QStringLiteral("DELETE FROM sync_post"));
        server.objects.clear();
    }
    std::printf("send: %lld records in %lld posts\n", qint64(queueRows.size()), qint64(batches.size()));
    report("collect + send 5,000 clients", MedianOf(sendProgram), MedianOf(sendFloor));

    // What partners sent: 5,000 new clients waiting for this station.
    const auto received = [&] {
        QList<ExchangeServer::Object> objects;
        for (int i = 0; i < Records; ++i) {
            ExchangeServer::Object o;
            o.recipient = 3;
            o.sender = 12;
            o.logdate = QStringLiteral("2601010000");
            o.uid = NewUID();
            o.type = QStringLiteral("1");
            o.action = QStringLiteral("2");
            const QString data = QStringLiteral("<lname>Νικολάου %1</lname><fname>Μαρία</fname><phone1>210%2</phone1>"
                                                "<email>n%1@example.gr</email><address>Σταδίου %3</address><city>Αθήνα</city>"
                                                "<notes>Ψάχνει μονοκατοικία.</notes><isbuyer>1</isbuyer><indate>04/03/2025</indate>"
                                                "<update>2601010000</update>")
                                     .arg(i)
                                     .arg(2000000 + i)
                                     .arg(i % 300);
            o.objdata = GetXMLValue(MakeXMLElementEscaped(QStringLiteral("d"), data), QStringLiteral("d"), 1).toString();
            objects << o;
        }
        return objects;
    };
    const QByteArray getBody = "wgname=" + ToCodePage1253(URLEncode(server.wgName)).value_or(QByteArray()) + "&wgpass="
                               + ToCodePage1253(URLEncode(server.wgPass)).value_or(QByteArray())
                               + "&stpass=AA11&data=<xml><chunk><table>objects</table><action>get</action><data></data></chunk></xml>";
    QList<double> applyProgram, applyFloor;
    for (int run = 0; run < Runs; ++run) {
        server.objects = received();
        QList<QVariantList> got, clients;
        for (const ExchangeServer::Object& o : std::as_const(server.objects)) {
            const QString data = XMLUnescape(o.objdata);
            got << QVariantList{o.uid, 1, 2, data, 12};
            clients << QVariantList{NewUID(), GetXMLValue(data, QStringLiteral("lname"), 1), QStringLiteral("Μαρία"),
                                    QStringLiteral("210"), QStringLiteral("n@example.gr"), QStringLiteral("Σταδίου"),
                                    QStringLiteral("Αθήνα"), QStringLiteral("Ψάχνει μονοκατοικία."), 2601010000LL, 2};
        }
        applyFloor << Millis([&] {
            PostPlainly(parser, {getBody});
            writeRows("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?,?,?,?,?)", 5, got);
            writeRows("INSERT INTO clients (cl_uid, cl_lastname, cl_firstname, cl_phone1, cl_email, cl_address, cl_city, "
                      "cl_notes, last_update, update_mode) VALUES (?,?,?,?,?,?,?,?,?,?)",
                      10, clients);
        });
        dbUser->Execute(QStringLiteral("DELETE FROM sync_get"));
        bool failed = false;
        applyProgram << Millis([&] {
            SyncEngine engine;
            engine.Initialize(&post);
            QObject::connect(&engine, &SyncEngine::SyncError, [&](const QString&) { failed = true; });
            engine.GetObjects();
        });
        if (failed || !server.objects.isEmpty())
            std::printf("apply run %d did not take everything\n", run + 1);
    }
    report("receive + apply 5,000 clients", MedianOf(applyProgram), MedianOf(applyFloor));
    return 0;
}
