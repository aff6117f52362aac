// Receiving from partners over a loopback server: a whole receive (objects/get, the
// records stored in sync_get, each applied through its record class, objects/clear) of 5,000 and of
// 10,000 new clients and new estates, against its floor: the same rows written in one transaction the
// plainest way (the received rows, and each record's row with the rows that hang on it); estates
// also with their new owners in the same receive ("estates" runs both). The plain fetch of the same
// answer is printed beside it, for information. Medians of alternating runs of
// program and floor; the budget is 5 times the floor in wall time, which is what the user waits
// (the disk's syncs included), and in CPU time. Exits 1 when a budget is missed or a receive leaves a
// record behind.
//
// Changed on the folder ("changed", then a number of records; also run when nothing is named): the
// estates and owners the folder's office holds already, received before each run untimed, each
// received again in a later version with its notes and advertisement changed, against the plain
// writer's UPDATEs of the same rows in one transaction (the field values deleted and written again,
// the received rows and notices beside them), its commit's syncs included; 5 x by wall and CPU
// time, and a run that leaves a record unchanged is a miss.
//
// On an office server too: the same receive into an office on the benchmark's own server, against
// the folder's receive of the same records, the two run alternately; the budget is 1.5 times the
// folder's wall time ("server" alone runs only this).
//
// Over a network ("network", then a number of records and of runs, and "clients" or "estates" for
// that case alone): the office on the benchmark's server reached through a proxy on 127.0.0.1 that
// adds 0, 0.5 (a LAN) and 2 ms (a VPN) to each round trip, and counts the program's round trips and
// the statements it has the server parse.
// 10,000 clients, and 10,000 estates with their 10,000 new owners in the same receive, against the
// same rows written by a plain writer that sends them all without waiting (1.5 x), and by psql's
// \copy (2 x), both through the same proxy; at most 0.05 round trips a record, and the receive's
// CPU time at 2 ms at most 1.25 times its time at 0 ms. The server's processor time for each of the
// three is printed beside them, and the statements the receive runs a record; each run starts from a
// vacuumed office, after a checkpoint, and takes the three delays in turn. The floors run on a thread
// of their own, away from the receive's heap. "changed" (also run by "network" alone): the same
// estates and owners the office holds already, received before each run untimed, each received again
// in a later version with its notes and advertisement changed, against the pipelined writer's
// UPDATEs of the same rows (1.5 x; no \copy, which only adds rows), at most 0.05 round trips a record;
// a run that leaves a record unchanged is a miss.

#include "BenchExchangeStation.h"
#include "BenchOffice.h"
#include "BenchPlainClient.h"
#include "BenchRuns.h"
#include "BenchTiming.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "estates/Estate.h"
#include "exchange/SyncEngine.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "platform/files/CodePage.h"
#include "support/ServerCluster.h"
#include "support/WireProxy.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDir>
#include <libpq-fe.h>
#include <algorithm>
#include <array>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Runs = 5;
constexpr double Budget = 5;

// A table of rows that hang on a record, and its column that holds the record's id.
struct Child
{
    QString table, link;
};

// The rows a receive wrote for one record: its own, then each child row with the statement that
// writes it, less the record's id.
struct Written
{
    QVariantList row;
    QList<std::pair<QByteArray, QVariantList>> children;
};

QByteArray insertSql(const QString& table, const QStringList& columns)
{
    return (QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                .arg(table, columns.join(u','), QStringLiteral(",?").repeated(columns.size() - 1)))
        .toUtf8();
}

// What the receive wrote for the records of table whose id is above base, in id order.
struct WrittenRecords
{
    QByteArray sql;
    QList<Written> records;
    QList<QVariantList> notices;   // the change notices for the other stations
};

WrittenRecords capture(const QString& table, const QString& idColumn, qint64 base, const QList<Child>& children)
{
    WrittenRecords out;
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT obj_name, obj_id, obj_action, src_host, src_run FROM dbupdates "
                                                         "ORDER BY seq"));
         !rs->isEOF(); rs->MoveNext())
        out.notices << rs->rows().at(size_t(rs->position()));
    QStringList columns = dbMain->FieldNames(table);
    columns.removeOne(idColumn);
    out.sql = insertSql(table, columns);
    QHash<qint64, qsizetype> position;
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1>? ORDER BY %1")
                                             .arg(idColumn, columns.join(u','), table),
                                         {base});
         !rs->isEOF(); rs->MoveNext()) {
        QVariantList row = rs->rows().at(size_t(rs->position()));
        position.insert(row.takeFirst().toLongLong(), out.records.size());
        out.records.append({row, {}});
    }
    for (const Child& child : children) {
        QStringList childColumns = dbMain->FieldNames(child.table);
        childColumns.removeOne(child.link);
        const QByteArray sql = insertSql(child.table, QStringList{child.link} + childColumns);
        for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1>? ORDER BY rowid")
                                                 .arg(child.link, childColumns.join(u','), child.table),
                                             {base});
             !rs->isEOF(); rs->MoveNext()) {
            QVariantList row = rs->rows().at(size_t(rs->position()));
            out.records[position.value(row.takeFirst().toLongLong())].children.append({sql, row});
        }
    }
    return out;
}

// The same rows on the office server, written the plainest way: a connection of the writer's own,
// one transaction, one prepared statement per SQL text, each row's answer waited for before the
// next, as the folder's plain writer does. What any writer of these rows one by one spends there.
// Pipelined, every row goes without waiting and the answers are read once at the commit (a record's
// key given by the writer, from the table's highest): the least the server itself spends on them.
class PlainServerRows
{
public:
    static inline QString address;
    static inline QByteArray keyTable, keyColumn;   // the records' table and its counted key
    static inline bool pipelined = false;

    PlainServerRows() : m_conn(PQconnectdb(address.toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail("connect", PQerrorMessage(m_conn));
        run("SET search_path TO main, \"user\"");
        run("BEGIN");
        if (pipelined) {
            PGresult* r = PQexec(m_conn, "SELECT COALESCE(MAX(" + keyColumn + "), 0) FROM " + keyTable);
            m_key = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
            check(r, "MAX");
            if (!PQenterPipelineMode(m_conn))
                fail("pipeline", PQerrorMessage(m_conn));
        }
    }
    ~PlainServerRows()
    {
        if (pipelined) {
            if (!PQsendQueryParams(m_conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0))
                fail("COMMIT", PQerrorMessage(m_conn));
            ++m_sent;
            drain();
            PQexitPipelineMode(m_conn);
        } else {
            run("COMMIT");
        }
        PQfinish(m_conn);
    }
    PlainServerRows(const PlainServerRows&) = delete;
    PlainServerRows& operator=(const PlainServerRows&) = delete;

    // The new record's key.
    qint64 Insert(const QByteArray& sql, const QVariantList& values)
    {
        const bool keyed = sql.startsWith("INSERT INTO " + keyTable + " (");
        QByteArray& name = m_names[sql];
        if (name.isEmpty()) {
            name = "plain_" + QByteArray::number(m_names.size());
            QByteArray text;
            int n = 0;
            for (const char ch : sql)
                text += ch == '?' ? '$' + QByteArray::number(++n) : QByteArray(1, ch);
            if (keyed && pipelined) {
                text.insert(text.indexOf(" (") + 2, keyColumn + ',');
                text.insert(text.indexOf("VALUES (") + 8, '$' + QByteArray::number(++n) + ',');
            } else if (keyed) {
                text += " RETURNING " + keyColumn;
            }
            if (pipelined) {
                if (!PQsendPrepare(m_conn, name.constData(), text.constData(), n, nullptr))
                    fail(text, PQerrorMessage(m_conn));
                ++m_sent;
            } else {
                check(PQprepare(m_conn, name.constData(), text.constData(), n, nullptr), text);
            }
        }
        std::vector<QByteArray> texts;
        texts.reserve(size_t(values.size()) + 1);
        std::vector<const char*> bound;
        for (const QVariant& v : values) {
            if (IsNull(v)) {
                bound.push_back(nullptr);
                continue;
            }
            texts.push_back(v.typeId() == QMetaType::Double ? QByteArray::number(v.toDouble(), 'g', 17) : v.toString().toUtf8());
            bound.push_back(texts.back().constData());
        }
        if (pipelined) {
            const qint64 key = keyed ? ++m_key : 0;
            if (keyed) {
                texts.push_back(QByteArray::number(key));
                bound.push_back(texts.back().constData());
            }
            if (!PQsendQueryPrepared(m_conn, name.constData(), int(bound.size()), bound.data(), nullptr, nullptr, 0))
                fail(sql, PQerrorMessage(m_conn));
            // The answers are read now and then, so that neither side's buffers fill while the
            // other waits; the transaction goes on past each sync.
            if (++m_sent >= 1000)
                drain();
            return key;
        }
        PGresult* r = PQexecPrepared(m_conn, name.constData(), int(bound.size()), bound.data(), nullptr, nullptr, 0);
        const qint64 key = keyed && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
        check(r, sql);
        return key;
    }
    void InsertAll(const QByteArray& sql, const QList<QVariantList>& rows)
    {
        for (const QVariantList& row : rows)
            Insert(sql, row);
    }

private:
    [[noreturn]] static void fail(const QByteArray& what, const char* message)
    {
        std::fprintf(stderr, "the plain writer failed on %s: %s", what.constData(), message);
        std::exit(2);
    }
    void run(const char* sql) { check(PQexec(m_conn, sql), sql); }
    // Every answer to what was pipelined since the last sync, each a success.
    void drain()
    {
        if (!PQpipelineSync(m_conn))
            fail("sync", PQerrorMessage(m_conn));
        for (bool synced = false; !synced;) {
            PGresult* r = PQgetResult(m_conn);
            if (!r) {   // the end of one command's answers
                if (PQstatus(m_conn) != CONNECTION_OK)
                    fail("pipelined", PQerrorMessage(m_conn));
                continue;
            }
            synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            if (synced)
                PQclear(r);
            else
                check(r, "pipelined");
        }
        m_sent = 0;
    }
    static void check(PGresult* r, const QByteArray& sql)
    {
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(sql, PQresultErrorMessage(r));
        PQclear(r);
    }

    PGconn* m_conn;
    QHash<QByteArray, QByteArray> m_names;   // each SQL text's prepared statement
    qint64 m_key = 0;
    qsizetype m_sent = 0;   // commands pipelined since the last sync
};

// The received rows and what the receive wrote for them, through a plain writer of either engine.
template<typename Rows>
void writePlainly(const QList<QVariantList>& received, const WrittenRecords& written)
{
    Rows rows;
    rows.InsertAll("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?,?,?,?,?)", received);
    for (const Written& record : written.records) {
        const qint64 id = rows.Insert(written.sql, record.row);
        for (const auto& [sql, row] : record.children)
            rows.Insert(sql, QVariantList{id} + row);
    }
    rows.InsertAll("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) VALUES (?,?,?,?,?)",
                   written.notices);
}

void forget(const QString& table, const QString& idColumn, qint64 base, const QList<Child>& children)
{
    dbMain->Execute(QStringLiteral("DELETE FROM %1 WHERE %2>?").arg(table, idColumn), {base});
    for (const Child& child : children)
        dbMain->Execute(QStringLiteral("DELETE FROM %1 WHERE %2>?").arg(child.table, child.link), {base});
    dbMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
    dbUser->Execute(QStringLiteral("DELETE FROM sync_get"));
}

// Records of one kind as a partner sent them, each with its text as it travels: escaped.
QList<ExchangeServer::Object> sent(int records, ObjectKind kind, const std::function<QString(int i)>& record)
{
    QList<ExchangeServer::Object> objects;
    for (int i = 0; i < records; ++i) {
        ExchangeServer::Object o;
        o.recipient = 3;
        o.sender = 12;
        o.logdate = QStringLiteral("2601010000");
        o.uid = NewUID();
        o.type = QString::number(qint32(kind));
        o.action = QStringLiteral("2");
        o.objdata = GetXMLValue(MakeXMLElementEscaped(QStringLiteral("d"), record(i)), QStringLiteral("d"), ValueKind::Text).toString();
        objects << o;
    }
    return objects;
}

// The rows of sync_get that a receive of these records stores.
QList<QVariantList> receivedRows(const QList<ExchangeServer::Object>& objects)
{
    QList<QVariantList> rows;
    for (const ExchangeServer::Object& o : objects)
        rows << QVariantList{o.uid, o.type.toInt(), o.action.toInt(), XMLUnescape(o.objdata), o.sender};
    return rows;
}

QString clientRecord(int i)
{
    return QStringLiteral("<lname>Νικολάου %1</lname><fname>Μαρία</fname><phone1>210%2</phone1>"
                          "<email>n%1@example.gr</email><address>Σταδίου %3</address><city>Αθήνα</city>"
                          "<notes>Ψάχνει μονοκατοικία.</notes><isbuyer>1</isbuyer><indate>04/03/2025</indate>"
                          "<update>2601010000</update>")
        .arg(i)
        .arg(2000000 + i)
        .arg(i % 300);
}

qint64 insert(const QString& sql, const QVariantList& params)
{
    dbMain->Execute(sql, params);
    return dbMain->LastInsertId();
}

// An estate of this station as the collector writes it for partners: owner, partner agent, a type
// with five field values, an area under a city, rental terms, a note, an advertisement and a
// promotion. Every reference is found here, as after a receive that brought them before.
QString estateRecord()
{
    const qint64 category = insert(QStringLiteral("INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, "
                                                  "type_postaction, type_order, last_update) "
                                                  "VALUES (?, '<GR>Κατοικία</GR>', 0, 1, 1, 1, 2401010000)"),
                                   {NewUID()});
    const qint64 type = insert(QStringLiteral("INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, "
                                              "type_postaction, type_order, last_update) "
                                              "VALUES (?, '<GR>Διαμέρισμα</GR>', ?, 0, 1, 2, 2401010000)"),
                               {NewUID(), category});
    QList<qint64> fields;
    for (int f = 0; f < 5; ++f)
        fields << insert(QStringLiteral("INSERT INTO type_fields (field_uid, type_id, field_caption, field_type, field_static, "
                                        "field_web, field_print, field_defaultvalue, field_postaction, field_order, last_update) "
                                        "VALUES (?, ?, ?, 4, 0, 1, 1, NULL, 1, ?, 2401010000)"),
                         {NewUID(), type, QStringLiteral("<GR>Πεδίο %1</GR>").arg(f), f});
    const qint64 city = insert(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, "
                                              "last_update) VALUES (?, '<GR>Ελλάδα</GR>', 0, 0, 1, 2401010000)"),
                               {NewUID()});
    const qint64 area = insert(QStringLiteral("INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, "
                                              "last_update) VALUES (?, '<GR>Αττική</GR>', ?, 1, 1, 2401010000)"),
                               {NewUID(), city});
    Client owner;
    owner.LName = QStringLiteral("Παππάς");
    owner.FName = QStringLiteral("Γιώργος");
    owner.Save();
    Coworker agent;
    agent.LName = QStringLiteral("Συνεργάτης");
    agent.Save();
    Estate e;
    e.Code = QStringLiteral("Α-1");
    e.typeID = qint32(type);
    e.ScopeID = EstateScope::Rent;
    e.OwnerID = owner.ID;
    e.ClientName = QStringLiteral("Ελεύθερο όνομα");
    e.CoworkID = agent.ID;
    e.SM = 100.5f;
    e.LocID = qint32(area);
    e.Address = QStringLiteral("Πατησίων 12");
    e.Price = 1200.5;
    e.Notes = QStringLiteral("Φωτεινό, διαμπερές, κοντά στο μετρό.\nΘέα στον Λυκαβηττό.");
    e.Guaranty = 2400;
    e.Stamp = 3.6f;
    e.Increase = 2.5f;
    e.Terms = QStringLiteral("Μίσθωση τριετής.");
    e.InDate = QStringLiteral("01/02/24");
    e.Save();
    for (int f = 0; f < fields.size(); ++f)
        dbMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (?, ?, ?, ?)"),
                        {fields[f], type, e.ID, QString::number(f + 2)});
    dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_text, adv_template, adv_postaction, adv_lastpost) "
                                   "VALUES (?, '<GR>Διαμέρισμα 100 τ.μ. στην Κυψέλη, 2ος όροφος.</GR>', 'Α & <b>', 1, "
                                   "'2024-03-05')"),
                    {e.ID});
    dbMain->Execute(QStringLiteral("INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) "
                                   "VALUES (?, 1, 0, 1)"),
                    {e.ID});
    SyncEngine engine;
    engine.LoadWorkGroup();
    engine.AddEstate(e.ID, ChangeAction::Added);
    const QString record = dbUser->Scalar(QStringLiteral("SELECT obj_data FROM sync_post WHERE obj_type=?"),
                                          {qint32(ObjectKind::Estate)})
                               .toString();
    dbUser->Execute(QStringLiteral("DELETE FROM sync_post"));
    return record;
}

// The exchange server's answer to objects/get holding these records, in the Greek code page, as
// the server writes it. The benchmark's server hands it out ready made: building it is the
// server's work, not the receiving station's.
QByteArray getAnswer(const QList<ExchangeServer::Object>& objects)
{
    QString chunks;
    for (const ExchangeServer::Object& o : objects)
        chunks += MakeXMLElement(QStringLiteral("chunk"), MakeXMLElement(QStringLiteral("uid"), o.uid)
                                                              + MakeXMLElement(QStringLiteral("type"), o.type)
                                                              + MakeXMLElement(QStringLiteral("action"), o.action)
                                                              + MakeXMLElement(QStringLiteral("objdata"), o.objdata)
                                                              + MakeXMLElement(QStringLiteral("stid"), QString::number(o.sender)));
    return ToCodePage1253(QStringLiteral("<xml><result>%1</result>").arg(objects.size()) + chunks + QStringLiteral("</xml>"))
        .value_or(QByteArray());
}

// fn run on a thread of its own, which the C library gives a heap (arena) of its own: a floor's rows,
// made and dropped in the receive's heap, left it scattered, and each later receive of the process
// ran slower than the one before.
void onItsOwnThread(const std::function<void()>& fn)
{
    std::thread(fn).join();
}

// Wall and CPU time of one run, in ms.
struct Took
{
    double wall = 0, cpu = 0;
};

Took timed(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMillis(fn);
    return {double(t.nsecsElapsed()) / 1e6, cpu};
}

// One receive through the real engine, timed; failed tells whether it reported an error.
Took receiveTimed(bool& failed)
{
    failed = false;
    return timed([&] {
        SyncEngine engine;
        QObject::connect(&engine, &SyncEngine::SyncError, [&](const QString&) { failed = true; });
        engine.GetObjects();
    });
}

// The rows of table whose id is above base: what a receive stored.
qint64 storedAbove(const QString& table, const QString& idColumn, qint64 base)
{
    return NullToZero(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2>?").arg(table, idColumn), {base}));
}

// The station's exchange server hands out answer to objects/get and takes every other post.
void answerWith(BenchExchangeStation& station, QByteArray& answer)
{
    station.http.route(QStringLiteral("/sync/parser.php"), [&answer](const LoopbackHttpServer::Request& request) {
        const bool get = request.body.contains("<action>get</action>");
        return LoopbackHttpServer::Response{200, get ? answer : QByteArrayLiteral("<xml><result>1</result></xml>"),
                                            "text/plain", false};
    });
}

// The medians of a folder's case against its floor by wall and CPU time; false when over Budget.
bool reportOnFolder(const char* what, const QList<double>& program, const QList<double>& floor,
                    const QList<double>& programCpu, const QList<double>& floorCpu)
{
    const double p = MedianOf(program), f = MedianOf(floor), pc = MedianOf(programCpu), fc = MedianOf(floorCpu);
    const bool wallOk = ReportAgainstFloor(what, p, f, Budget), cpuOk = pc <= Budget * fc;
    std::printf("  CPU time: %.1f ms, floor %.1f ms, ratio %.1f x   budget %2.0f x   %s\n", pc, fc, pc / fc, Budget,
                cpuOk ? "ok" : "OVER");
    return wallOk && cpuOk;
}

// Program and floor alternately, Runs times each, after one of each to warm up; the floor writes
// the rows that the warm-up receive wrote. False when over the budget by wall or CPU time, or when a
// run did not take every record: a receive that drops records is no faster for it.
bool measure(int records, const char* kindName, BenchExchangeStation& station, ObjectKind kind,
             const std::function<QString(int i)>& record, const QString& table, const QString& idColumn,
             const QList<Child>& children)
{
    const QByteArray title = QStringLiteral("receive + apply %L1 %2").arg(records).arg(QLatin1String(kindName)).toUtf8();
    const char* what = title.constData();
    const qint64 base = NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(idColumn, table)));
    forget(table, idColumn, base, children);
    QByteArray answer;
    answerWith(station, answer);
    const QByteArray getBody = "data=<xml><chunk><table>objects</table><action>get</action><data></data></chunk></xml>";
    WrittenRecords written;
    bool complete = true;
    QList<double> program, floor, programCpu, floorCpu, fetch;
    for (int run = -1; run < Runs; ++run) {
        const QList<ExchangeServer::Object> objects = sent(records, kind, record);
        answer = getAnswer(objects);
        const QList<QVariantList> received = receivedRows(objects);
        const double plainFetch = Millis([&] { PostPlainly(station.parser(), {getBody}); });
        bool failed = false;
        const Took took = receiveTimed(failed);
        const qint64 stored = storedAbove(table, idColumn, base);
        if (failed || stored != objects.size()) {
            std::printf("%s: run %d did not take everything\n", what, run + 1);
            complete = false;
        }
        if (run < 0)
            written = capture(table, idColumn, base, children);
        forget(table, idColumn, base, children);
        Took plain;
        onItsOwnThread([&] { plain = timed([&] { writePlainly<PlainRows>(received, written); }); });
        forget(table, idColumn, base, children);
        if (run >= 0) {
            program << took.wall;
            floor << plain.wall;
            programCpu << took.cpu;
            floorCpu << plain.cpu;
            fetch << plainFetch;
        }
    }
    const bool inBudget = reportOnFolder(what, program, floor, programCpu, floorCpu);
    std::printf("  (medians of %d alternating runs; %lld records written; the plain fetch of the answer: %.1f ms)\n", Runs,
                qint64(written.records.size()), MedianOf(fetch));
    return inBudget && complete;
}

// The office on a server: the benchmark's own cluster in a temporary folder (never the machine's
// own), which waits for the disk at each commit as the folder's files do. The program works on one
// office at a time; the other keeps its connection open, as a station keeps its own.
constexpr double ServerBudget = 1.5;

class TwoOffices
{
public:
    explicit TwoOffices(const BenchExchangeStation& station)
        : m_folder(settings().DBFolder), m_address(ServerCluster::Shared().officeDatabase())
    {
        PlainServerRows::address = m_address;
        use(true);
        OpenBenchOffice(m_address);
        station.saveWorkGroup();
        use(false);
    }
    ~TwoOffices()
    {
        use(false);
        m_user.reset();
        m_main.reset();
        ServerCluster::Shared().drop(m_address);
    }
    TwoOffices(const TwoOffices&) = delete;
    TwoOffices& operator=(const TwoOffices&) = delete;

    // The server's office (true) or the station's folder becomes the program's.
    void use(bool server)
    {
        if (server == m_onServer)
            return;
        std::swap(dbMain, m_main);
        std::swap(dbUser, m_user);
        settings().DBFolder = server ? m_address : m_folder;
        m_onServer = server;
    }

private:
    QString m_folder, m_address;
    std::unique_ptr<Database> m_main, m_user;
    bool m_onServer = false;
};

// The same receive into the folder's office and the server's, alternately (which goes first changes
// with each run), Runs times each after one of each to warm up; records[office] writes record i
// for the folder (0) and the server (1), whose references each office holds under its own uids.
// False when the server's median wall time is over ServerBudget times the folder's, or when a run
// did not take every record.
bool measureOnServer(int records, const char* kindName, BenchExchangeStation& station, TwoOffices& office,
                     ObjectKind kind, const std::array<std::function<QString(int i)>, 2>& record, const QString& table,
                     const QString& idColumn, const QList<Child>& children)
{
    const QByteArray title =
        QStringLiteral("server: receive + apply %L1 %2").arg(records).arg(QLatin1String(kindName)).toUtf8();
    const char* what = title.constData();
    std::array<qint64, 2> base{};
    for (int on : {0, 1}) {
        office.use(on == 1);
        base[on] = NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(idColumn, table)));
        forget(table, idColumn, base[on], children);
    }
    QByteArray answer;
    answerWith(station, answer);
    bool complete = true;
    std::array<QList<double>, 2> wall, cpu;
    // The rows the server's warm-up receive wrote, written again the plainest way on the server
    // after each of its receives: what the server itself needs for them.
    WrittenRecords written;
    std::array<QList<double>, 2> plainWall;   // one by one, pipelined
    for (int run = -1; run < Runs; ++run) {
        for (int turn : {0, 1}) {
            const int on = (run + turn) & 1;
            office.use(on == 1);
            const QList<ExchangeServer::Object> objects = sent(records, kind, record[on]);
            answer = getAnswer(objects);
            bool failed = false;
            const Took took = receiveTimed(failed);
            const qint64 stored = storedAbove(table, idColumn, base[on]);
            if (failed || stored != records) {
                std::printf("%s: run %d on the %s did not take everything\n", what, run + 1, on ? "server" : "folder");
                complete = false;
            }
            if (on == 1 && run < 0)
                written = capture(table, idColumn, base[on], children);
            forget(table, idColumn, base[on], children);
            if (on == 1) {
                const QList<QVariantList> received = receivedRows(objects);
                PlainServerRows::keyTable = table.toUtf8();
                PlainServerRows::keyColumn = idColumn.toUtf8();
                for (const bool pipelined : {false, true}) {
                    PlainServerRows::pipelined = pipelined;
                    Took plain;
                    onItsOwnThread([&] { plain = timed([&] { writePlainly<PlainServerRows>(received, written); }); });
                    forget(table, idColumn, base[on], children);
                    if (run >= 0)
                        plainWall[pipelined] << plain.wall;
                }
            }
            if (run >= 0) {
                wall[on] << took.wall;
                cpu[on] << took.cpu;
            }
        }
    }
    office.use(false);
    const bool ok = ReportAgainstFloor(what, MedianOf(wall[1]), MedianOf(wall[0]), ServerBudget);
    std::printf("  against the folder's receive of the same records; this program's CPU time: server %.1f ms, "
                "folder %.1f ms\n  the same rows written plainly on the server in one transaction: one by one %.1f ms "
                "(%.1f x the folder's receive), all pipelined %.1f ms (%.1f x)\n  (medians of %d alternating runs)\n",
                MedianOf(cpu[1]), MedianOf(cpu[0]), MedianOf(plainWall[0]), MedianOf(plainWall[0]) / MedianOf(wall[0]),
                MedianOf(plainWall[1]), MedianOf(plainWall[1]) / MedianOf(wall[0]), Runs);
    std::fflush(stdout);
    return ok && complete;
}

// The rows an estate's receive writes beside its own.
QList<Child> estateChildren()
{
    return {{QStringLiteral("est_terms"), QStringLiteral("est_id")},
            {QStringLiteral("est_notes"), QStringLiteral("est_id")},
            {QStringLiteral("est_advertise"), QStringLiteral("est_id")},
            {QStringLiteral("est_promotions"), QStringLiteral("est_id")},
            {QStringLiteral("type_values"), QStringLiteral("estate_id")}};
}

// Estates of the record estate's kind, each naming a new owner of its own that arrives in the same
// receive, owners first, as a partner sends them.
QList<ExchangeServer::Object> estatesWithNewOwners(int records, const QString& estate)
{
    const QString ownerUid = GetXMLValue(GetXMLValue(estate, QStringLiteral("owner"), ValueKind::Text).toString(),
                                         QStringLiteral("uid"), ValueKind::Text).toString();
    const QList<ExchangeServer::Object> owners = sent(records, ObjectKind::Client, clientRecord);
    const QList<ExchangeServer::Object> named = sent(records, ObjectKind::Estate, [&](int i) {
        return QString(estate)
            .replace(QStringLiteral("<code>Α-1</code>"), QStringLiteral("<code>Π-%1</code>").arg(i))
            .replace(ownerUid, owners.at(i).uid);
    });
    return owners + named;
}

// The clients and estates a receive added above these ids, with what hangs on them.
void forgetClientsAndEstates(qint64 clientBase, qint64 estateBase)
{
    forget(QStringLiteral("estates"), QStringLiteral("est_id"), estateBase, estateChildren());
    forget(QStringLiteral("clients"), QStringLiteral("cl_id"), clientBase, {});
}

// Whether every client and estate above these ids holds its later version (the texts changedVersions changes):
// a receive that passed a record by as no newer, or wrote part of it, is no faster for it.
bool allChangedAbove(qint64 clientBase, qint64 estateBase, int records)
{
    const auto count = [](const QString& sql, qint64 base, const QString& text) {
        return NullToZero(dbMain->Scalar(sql, {base, text}));
    };
    return count(QStringLiteral("SELECT COUNT(*) FROM clients WHERE cl_id>? AND cl_notes=?"), clientBase,
                 QStringLiteral("Ψάχνει διαμέρισμα."))
               == records
        && count(QStringLiteral("SELECT COUNT(*) FROM est_notes WHERE est_id>? AND est_notes LIKE ?"), estateBase,
                 QStringLiteral("%Λυκαβηττό και στη θάλασσα.%"))
               == records
        && count(QStringLiteral("SELECT COUNT(*) FROM est_advertise WHERE est_id>? AND adv_text LIKE ?"), estateBase,
                 QStringLiteral("%3ος όροφος.%"))
               == records;
}

// Whether a receive above these ids stored records clients (and as many estates), each in its
// later version where changed.
bool tookAll(qint64 clientBase, qint64 estateBase, int records, bool estates, bool changed)
{
    return storedAbove(QStringLiteral("clients"), QStringLiteral("cl_id"), clientBase) == records
        && (!estates || storedAbove(QStringLiteral("estates"), QStringLiteral("est_id"), estateBase) == records)
        && (!changed || allChangedAbove(clientBase, estateBase, records));
}

// The clients and estates a folder case adds above what the office held, forgotten before it starts
// and whenever forget() is called; the station answers each receive with `answer`.
struct AboveHeld
{
    explicit AboveHeld(BenchExchangeStation& station)
        : clientBase(NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(cl_id) FROM clients"))))
        , estateBase(NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(est_id) FROM estates"))))
    {
        forget();
        answerWith(station, answer);
    }
    void forget() const { forgetClientsAndEstates(clientBase, estateBase); }
    const qint64 clientBase, estateBase;
    QByteArray answer;
};

// Estates whose owners arrive in the same receive, on the folder: each estate names a new client of
// its own, which the receive applies first. Against the floor that writes the received rows, the
// clients, then the estates with the rows that hang on them, alternately, as measure does.
bool measureWithOwners(int records, BenchExchangeStation& station, const QString& estate)
{
    const QByteArray title = QStringLiteral("receive + apply %L1 estates with new owners").arg(records).toUtf8();
    const char* what = title.constData();
    AboveHeld above(station);
    const qint64 clientBase = above.clientBase, estateBase = above.estateBase;
    const auto forgetAll = [&above] { above.forget(); };
    QByteArray& answer = above.answer;
    WrittenRecords clients, estates;
    bool complete = true;
    QList<double> program, floor, programCpu, floorCpu;
    for (int run = -1; run < Runs; ++run) {
        const QList<ExchangeServer::Object> objects = estatesWithNewOwners(records, estate);
        answer = getAnswer(objects);
        const QList<QVariantList> received = receivedRows(objects);
        bool failed = false;
        const Took took = receiveTimed(failed);
        if (failed || !tookAll(clientBase, estateBase, records, true, false)) {
            std::printf("%s: run %d did not take everything\n", what, run + 1);
            complete = false;
        }
        if (run < 0) {
            clients = capture(QStringLiteral("clients"), QStringLiteral("cl_id"), clientBase, {});
            estates = capture(QStringLiteral("estates"), QStringLiteral("est_id"), estateBase, estateChildren());
            estates.notices.clear();   // one list of notices: the clients' capture read them all
        }
        forgetAll();
        const Took plain = timed([&] {
            PlainRows rows;
            rows.InsertAll("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?,?,?,?,?)", received);
            for (const WrittenRecords* written : {&clients, &estates})
                for (const Written& record : written->records) {
                    const qint64 id = rows.Insert(written->sql, record.row);
                    for (const auto& [sql, row] : record.children)
                        rows.Insert(sql, QVariantList{id} + row);
                }
            rows.InsertAll("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) VALUES (?,?,?,?,?)",
                           clients.notices);
        });
        forgetAll();
        if (run >= 0) {
            program << took.wall;
            floor << plain.wall;
            programCpu << took.cpu;
            floorCpu << plain.cpu;
        }
    }
    const bool inBudget = reportOnFolder(what, program, floor, programCpu, floorCpu);
    std::printf("  (medians of %d alternating runs; %lld + %lld records written)\n", Runs, qint64(clients.records.size()),
                qint64(estates.records.size()));
    return inBudget && complete;
}

// Each kind named (both when kind is empty) at each size, on the server against the folder.
bool onServer(BenchExchangeStation& station, const QString& kind, const QList<int>& sizes)
{
    // The server waits for the disk at each commit, as an office's does and as the folder's files do.
    qputenv("ORVALIS_TEST_SERVER_DURABLE", "1");
    TwoOffices office(station);
    bool ok = true;
    if (kind.isEmpty() || kind == u"clients")
        for (int records : sizes)
            ok = measureOnServer(records, "clients", station, office, ObjectKind::Client, {clientRecord, clientRecord},
                                 QStringLiteral("clients"), QStringLiteral("cl_id"), {})
                && ok;
    if (!kind.isEmpty() && kind != u"estates")
        return ok;
    std::array<QString, 2> estate;
    for (int on : {0, 1}) {
        office.use(on == 1);
        estate[on] = estateRecord();
    }
    office.use(false);
    const auto estateOn = [&estate](int on) -> std::function<QString(int)> {
        return [&estate, on](int i) {
            return QString(estate[on]).replace(QStringLiteral("<code>Α-1</code>"), QStringLiteral("<code>Π-%1</code>").arg(i));
        };
    };
    for (int records : sizes)
        ok = measureOnServer(records, "estates", station, office, ObjectKind::Estate, {estateOn(0), estateOn(1)},
                             QStringLiteral("estates"), QStringLiteral("est_id"), estateChildren())
            && ok;
    return ok;
}

// ---- over a network

// The columns an INSERT of the plain writers names, and its table.
std::pair<QString, QStringList> insertTarget(const QByteArray& sql)
{
    static const QRegularExpression insert(QStringLiteral("^INSERT INTO (\\S+) \\(([^)]*)\\)"));
    const QRegularExpressionMatch m = insert.match(QString::fromUtf8(sql));
    return {m.captured(1), m.captured(2).split(u',')};
}

// A value as a CSV field of COPY: NULL bare and empty, every text quoted.
QByteArray csvField(const QVariant& v)
{
    if (IsNull(v))
        return {};
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::QString)
        return '"' + v.toString().toUtf8().replace('"', "\"\"") + '"';
    return v.toString().toUtf8();
}

// The rows as psql's \copy reads them: a CSV file a table, each record given its key from the
// table's highest on, its child rows that key, and one script that copies them all in one
// transaction.
class CopyFiles
{
public:
    // keys: the highest key of each written kind's table, in written's order.
    CopyFiles(const QString& dir, const QList<QVariantList>& received,
              const QList<std::pair<QString, const WrittenRecords*>>& written, const QList<qint64>& keys,
              const QList<QVariantList>& notices)
        : m_dir(dir)
    {
        add("\"user\".sync_get", "obj_uid,obj_type,obj_action,obj_data,st_id", received);
        for (qsizetype w = 0; w < written.size(); ++w) {
            const auto& [idColumn, records] = written.at(w);
            const auto [table, columns] = insertTarget(records->sql);
            QList<QVariantList> rows;
            QHash<QByteArray, QList<QVariantList>> children;
            QHash<QByteArray, QString> childColumns;
            qint64 key = keys.at(w);
            for (const Written& record : records->records) {
                rows << QVariantList{++key} + record.row;
                for (const auto& [sql, row] : record.children) {
                    children[sql] << QVariantList{key} + row;
                    childColumns[sql] = insertTarget(sql).second.join(u',');
                }
            }
            add(table, idColumn + u',' + columns.join(u','), rows);
            for (auto it = children.begin(); it != children.end(); ++it)
                add(insertTarget(it.key()).first, childColumns.value(it.key()), it.value());
        }
        add("dbupdates", "obj_name,obj_id,obj_action,src_host,src_run", notices);
        QFile f(m_dir.filePath(QStringLiteral("copy.sql")));
        if (f.open(QIODevice::WriteOnly))
            f.write("SET search_path TO main, \"user\";\n" + m_script);
    }
    static QList<qint64> highestKeys(const QList<std::pair<QString, const WrittenRecords*>>& written)
    {
        QList<qint64> keys;
        for (const auto& [idColumn, records] : written)
            keys << NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(idColumn, insertTarget(records->sql).first)));
        return keys;
    }
    // psql run through address with the script written in dir; its wall time in ms, or -1 when it failed.
    static double run(const QString& dir, const QString& address)
    {
        QProcess psql;
        QElapsedTimer t;
        t.start();
        psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                             QStringLiteral("-1"), QStringLiteral("-f"), QDir(dir).filePath(QStringLiteral("copy.sql")), address});
        psql.waitForFinished(-1);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (psql.exitCode() != 0) {
            std::printf("psql failed: %s\n", psql.readAllStandardError().constData());
            return -1;
        }
        return ms;
    }

private:
    void add(const QString& table, const QString& columns, const QList<QVariantList>& rows)
    {
        const QString file = m_dir.filePath(QStringLiteral("t%1.csv").arg(m_files++));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return;
        for (const QVariantList& row : rows) {
            QByteArrayList fields;
            for (const QVariant& v : row)
                fields << csvField(v);
            f.write(fields.join(',') + '\n');
        }
        m_script += "\\copy " + table.toUtf8() + " (" + columns.toUtf8() + ") FROM '" + file.toUtf8() + "' CSV\n";
    }
    QDir m_dir;
    int m_files = 0;
    QByteArray m_script;
};

// The received rows and what the receive wrote for each kind, by the pipelined plain writer.
void writeAllPipelined(const QList<QVariantList>& received, const QList<std::pair<QString, const WrittenRecords*>>& written,
                       const QList<QVariantList>& notices)
{
    PlainServerRows::pipelined = true;
    for (const auto& [idColumn, records] : written) {
        PlainServerRows::keyTable = insertTarget(records->sql).first.toUtf8();
        PlainServerRows::keyColumn = idColumn.toUtf8();
        PlainServerRows rows;
        if (records == written.first().second)
            rows.InsertAll("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?,?,?,?,?)", received);
        for (const Written& record : records->records) {
            const qint64 id = rows.Insert(records->sql, record.row);
            for (const auto& [sql, row] : record.children)
                rows.Insert(sql, QVariantList{id} + row);
        }
        if (records == written.last().second)
            rows.InsertAll("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) VALUES (?,?,?,?,?)", notices);
    }
}

// "INSERT INTO t (a,b) VALUES (?,?)" as "UPDATE t SET a=?,b=? WHERE key=?", less the columns skipped.
QByteArray updateSqlOf(const QByteArray& insert, const QString& key, int skipped)
{
    const auto [table, columns] = insertTarget(insert);
    QStringList sets;
    for (qsizetype c = skipped; c < columns.size(); ++c)
        sets << columns.at(c) + QStringLiteral("=?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(table, sets.join(u','), key).toUtf8();
}

// One kind's records kept here, changed by a plain writer of either engine: each record's row, and
// each child row, by an UPDATE of every column (ids: the records' keys here, in the records' order),
// an estate's field values removed and written again. Each child statement's UPDATE is made once.
template<typename Rows>
void updateKeptPlainly(Rows& rows, const QString& idColumn, const WrittenRecords& records, const QList<qint64>& ids)
{
    const QByteArray own = updateSqlOf(records.sql, idColumn, 0);
    // By a child's INSERT, its UPDATE; empty for the field values, written again whole.
    QHash<QByteArray, QByteArray> childUpdates;
    for (const Written& record : records.records)
        for (const auto& child : record.children)
            if (!childUpdates.contains(child.first)) {
                const auto [table, columns] = insertTarget(child.first);
                childUpdates.insert(child.first, table == u"type_values" ? QByteArray() : updateSqlOf(child.first, columns.first(), 1));
            }
    for (qsizetype r = 0; r < records.records.size(); ++r) {
        const Written& record = records.records.at(r);
        const qint64 id = ids.value(r);
        rows.Insert(own, record.row + QVariantList{id});
        bool valuesGone = false;
        for (const auto& [sql, row] : record.children) {
            const QByteArray& update = childUpdates[sql];
            if (!update.isEmpty()) {
                rows.Insert(update, row + QVariantList{id});
                continue;
            }
            if (!valuesGone)
                rows.Insert("DELETE FROM type_values WHERE estate_id=?", {id});
            valuesGone = true;
            rows.Insert(sql, QVariantList{id} + row);
        }
    }
}

// The same records kept here, changed by the pipelined plain writer (ids: each kind's keys here, in
// written's order); the received rows and notices as above.
void updateAllPipelined(const QList<QVariantList>& received, const QList<std::pair<QString, const WrittenRecords*>>& written,
                        const QList<QList<qint64>>& ids, const QList<QVariantList>& notices)
{
    PlainServerRows::pipelined = true;
    for (qsizetype w = 0; w < written.size(); ++w) {
        const auto& [idColumn, records] = written.at(w);
        PlainServerRows::keyTable = insertTarget(records->sql).first.toUtf8();
        PlainServerRows::keyColumn = idColumn.toUtf8();
        PlainServerRows rows;
        if (w == 0)
            rows.InsertAll("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?,?,?,?,?)", received);
        updateKeptPlainly(rows, idColumn, *records, ids.at(w));
        if (w == written.size() - 1)
            rows.InsertAll("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) VALUES (?,?,?,?,?)", notices);
    }
}

// A later version of each record: a later stamp, and a text of it changed (an estate's notes and
// advertisement, a client's notes), as a partner sends its changes.
QList<ExchangeServer::Object> changedVersions(QList<ExchangeServer::Object> objects)
{
    for (ExchangeServer::Object& o : objects) {
        QString data = XMLUnescape(o.objdata);
        const QString stamp = GetXMLValue(data, QStringLiteral("update"), ValueKind::Text).toString();
        const qsizetype at = data.lastIndexOf(QStringLiteral("<update>") + stamp + QStringLiteral("</update>"));
        data.replace(at + 8, stamp.size(), QString::number(stamp.toLongLong() + 1));
        data.replace(QStringLiteral("Ψάχνει μονοκατοικία."), QStringLiteral("Ψάχνει διαμέρισμα."))
            .replace(QStringLiteral("Θέα στον Λυκαβηττό."), QStringLiteral("Θέα στον Λυκαβηττό και στη θάλασσα."))
            .replace(QStringLiteral("2ος όροφος."), QStringLiteral("3ος όροφος."));
        o.objdata = GetXMLValue(MakeXMLElementEscaped(QStringLiteral("d"), data), QStringLiteral("d"), ValueKind::Text).toString();
    }
    return objects;
}

// The keys of the clients and of the estates kept above these ids, each in the order the receive
// gave them.
QList<QList<qint64>> keptKeys(qint64 clientBase, qint64 estateBase)
{
    QList<QList<qint64>> keys;
    for (const auto& [table, column, base] : {std::tuple{QStringLiteral("clients"), QStringLiteral("cl_id"), clientBase},
                                               std::tuple{QStringLiteral("estates"), QStringLiteral("est_id"), estateBase}}) {
        keys.append(QList<qint64>());
        for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT %1 FROM %2 WHERE %1>? ORDER BY %1").arg(column, table), {base});
             !rs->isEOF(); rs->MoveNext())
            keys.last() << NullToZero(rs->Fields(0));
    }
    return keys;
}

// Estates and their owners the folder's office holds already (received before each run, untimed),
// each received again in a later version with its notes and advertisement changed, against the
// plain writer's UPDATEs of the same rows on the folder's files in one transaction, its commit's
// syncs included (the same received rows and notices written beside them). Program and floor run
// alternately, which goes first changing with each run, Runs times after one of each to warm up.
// False when over the budget by wall or CPU time, or when a run left a record unchanged.
bool measureChanged(int records, BenchExchangeStation& station, const QString& estate)
{
    const QByteArray title = QStringLiteral("receive + apply %L1 estates and their owners kept here, changed").arg(records).toUtf8();
    const char* what = title.constData();
    AboveHeld above(station);
    const qint64 clientBase = above.clientBase, estateBase = above.estateBase;
    const auto forgetAll = [&above] { above.forget(); };
    QByteArray& answer = above.answer;
    bool complete = true;
    // The older versions taken in first, untimed: what the office holds.
    const auto holdOlder = [&](const QList<ExchangeServer::Object>& older) {
        answer = getAnswer(older);
        bool failed = false;
        receiveTimed(failed);
        if (failed || storedAbove(QStringLiteral("estates"), QStringLiteral("est_id"), estateBase) != records) {
            std::printf("%s: the older versions were not all taken\n", what);
            complete = false;
        }
        dbMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
    };
    WrittenRecords clients, estates;
    QList<double> program, floor, programCpu, floorCpu;
    for (int run = -1; run < Runs; ++run) {
        const QList<ExchangeServer::Object> older = estatesWithNewOwners(records, estate);
        const QList<ExchangeServer::Object> sentNow = changedVersions(older);
        const QList<QVariantList> received = receivedRows(sentNow);
        const auto receive = [&] {
            holdOlder(older);
            answer = getAnswer(sentNow);
            bool failed = false;
            const Took took = receiveTimed(failed);
            if (failed || !tookAll(clientBase, estateBase, records, true, true)) {
                std::printf("%s: run %d did not take everything\n", what, run + 1);
                complete = false;
            }
            if (run < 0) {
                clients = capture(QStringLiteral("clients"), QStringLiteral("cl_id"), clientBase, {});
                estates = capture(QStringLiteral("estates"), QStringLiteral("est_id"), estateBase, estateChildren());
            } else {
                program << took.wall;
                programCpu << took.cpu;
            }
            forgetAll();
        };
        const auto plainly = [&] {
            if (run < 0)
                return;
            holdOlder(older);
            dbUser->Execute(QStringLiteral("DELETE FROM sync_get"));
            const QList<QList<qint64>> keys = keptKeys(clientBase, estateBase);
            Took plain;
            onItsOwnThread([&] {
                plain = timed([&] {
                    PlainRows rows;
                    rows.InsertAll("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?,?,?,?,?)",
                                   received);
                    updateKeptPlainly(rows, QStringLiteral("cl_id"), clients, keys.at(0));
                    updateKeptPlainly(rows, QStringLiteral("est_id"), estates, keys.at(1));
                    rows.InsertAll("INSERT INTO dbupdates (obj_name, obj_id, obj_action, src_host, src_run) VALUES (?,?,?,?,?)",
                                   clients.notices);   // the clients' capture read them all
                });
            });
            floor << plain.wall;
            floorCpu << plain.cpu;
            forgetAll();
        };
        if (run & 1) {
            plainly();
            receive();
        } else {
            receive();
            plainly();
        }
    }
    const bool inBudget = reportOnFolder(what, program, floor, programCpu, floorCpu);
    std::printf("  (medians of %d alternating runs; %lld + %lld records updated)\n", Runs, qint64(clients.records.size()),
                qint64(estates.records.size()));
    std::fflush(stdout);
    return inBudget && complete;
}

// The bench cluster's server, as its first process (the one the others are started by): found from
// a backend of it.
qint64 benchPostmasterOf(const QString& address)
{
    std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(address.toUtf8().constData()), &PQfinish);
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), "SELECT pg_backend_pid()"), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1)
        return 0;
    QFile f(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(PQgetvalue(r.get(), 0, 0))));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The processor time the bench cluster's server has spent so far, in ms: its processes alive, and
// the ones that ended (a writer's connection, psql's) as it counted them. Only this cluster's: the
// servers of other programs on the machine (the tests' clusters) ran meanwhile too, longer in a
// longer run, and counted as this one's they made the slower side look the costlier.
double serverCpuMillis(qint64 postmaster)
{
    double ticks = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 15)
            continue;
        const bool server = pid.toLongLong() == postmaster;
        if (!server && fields.at(1).toLongLong() != postmaster)
            continue;
        ticks += fields.at(11).toDouble() + fields.at(12).toDouble();
        if (server)
            ticks += fields.at(13).toDouble() + fields.at(14).toDouble();   // its children that ended
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// One case over the network: records of it (clients alone, or estates with their owners) received
// at each delay through the proxy, against the plain writers at the same delay. Changed: estates
// and owners the office holds already (received before each run, at no delay and untimed), each
// received again in a later version, against the pipelined writer's UPDATEs of the same rows (psql's
// \copy adds rows only, and has no part in it). False on a miss.
bool overNetwork(BenchExchangeStation& station, WireProxy& proxy, const QString& address, bool estates, int records,
                 int runs, const QString& estate, bool changed = false)
{
    QByteArray answer;
    answerWith(station, answer);
    const qint64 postmaster = benchPostmasterOf(address);
    const qint64 clientBase = NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(cl_id) FROM clients")));
    const qint64 estateBase = NullToZero(dbMain->Scalar(QStringLiteral("SELECT MAX(est_id) FROM estates")));
    // Each run finds the office as the first did: the rows of the run before are not left dead under
    // the keys the next one gives again (each unique check and highest key would step over them, a
    // cost no office meets and which grows with each run, for the program and the floors alike).
    // Each starts right after a checkpoint too: one that fell inside a run made the server log whole
    // pages again for a while, and that run slower, whichever it was.
    const auto forgetAll = [&] {
        forgetClientsAndEstates(clientBase, estateBase);
        std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(address.toUtf8().constData()), &PQfinish);
        PQclear(PQexec(c.get(), "VACUUM"));
        PQclear(PQexec(c.get(), "CHECKPOINT"));
    };
    forgetAll();
    const auto objects = [&] {
        return estates ? estatesWithNewOwners(records, estate) : sent(records, ObjectKind::Client, clientRecord);
    };
    const QByteArray title = (changed   ? QStringLiteral("network: %L1 estates and their owners kept here, changed")
                              : estates ? QStringLiteral("network: %L1 estates with new owners")
                                        : QStringLiteral("network: %L1 clients"))
                                 .arg(records).toUtf8();
    // The older versions taken in first, untimed and at no delay: what the office holds.
    const auto holdOlder = [&](const QList<ExchangeServer::Object>& older, int delay) {
        if (!changed)
            return;
        proxy.setDelay(0);
        answer = getAnswer(older);
        bool failed = false;
        receiveTimed(failed);
        if (failed)
            std::printf("%s: the older versions were not all taken\n", title.constData());
        dbMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
        proxy.setDelay(delay);
    };
    // What the runs at one delay gave.
    struct AtDelay
    {
        int delay = 0;
        QList<double> wall, cpu, pipelined, copied, trips, parses, serverCpu, pipelinedServerCpu, copiedServerCpu;
        QHash<QByteArray, int> waits;   // of the last run: what its round trips waited for
        QHash<QByteArray, int> runsOf;  // and the statements it ran
    };
    std::array<AtDelay, 3> delays;
    delays[1].delay = 500;
    delays[2].delay = 2000;
    WrittenRecords writtenClients, writtenEstates;
    QList<QVariantList> notices;
    bool complete = true;
    // The first run warms up, at no delay. Each run after it takes the delays in another order, so
    // that a spell in which the machine was slower falls on each delay alike, not on one.
    for (int run = -1; run < runs; ++run) {
        for (size_t turn = 0; turn < (run < 0 ? 1 : delays.size()); ++turn) {
            AtDelay& at = delays.at((turn + size_t(std::max(run, 0))) % delays.size());
            const int delay = at.delay;
            proxy.setDelay(delay);
            const QList<ExchangeServer::Object> older = objects();
            const QList<ExchangeServer::Object> sentNow = changed ? changedVersions(older) : older;
            const QList<QVariantList> received = receivedRows(sentNow);
            const auto program = [&] {
                holdOlder(older, delay);
                answer = getAnswer(sentNow);
                proxy.reset();
                bool failed = false;
                // The CPU time of the receive's threads (its own, and those that read beside it):
                // the process's, less the proxy's thread, which is the network's.
                timespec before{}, after{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
                const double proxyBefore = proxy.cpuMillis();
                const double serverBefore = serverCpuMillis(postmaster);
                Took took = receiveTimed(failed);
                const double serverTook = serverCpuMillis(postmaster) - serverBefore;
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
                took.cpu = double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6
                         - (proxy.cpuMillis() - proxyBefore);
                const qint64 total = sentNow.size();
                if (failed || !tookAll(clientBase, estateBase, records, estates, changed)) {
                    std::printf("%s: run %d at %.1f ms did not take everything\n", title.constData(), run + 1, delay / 1000.0);
                    complete = false;
                }
                if (run < 0) {
                    writtenClients = capture(QStringLiteral("clients"), QStringLiteral("cl_id"), clientBase, {});
                    if (estates)
                        writtenEstates = capture(QStringLiteral("estates"), QStringLiteral("est_id"), estateBase, estateChildren());
                    notices = writtenClients.notices;
                } else {
                    at.wall << took.wall;
                    at.cpu << took.cpu;
                    at.serverCpu << serverTook;
                    at.trips << double(proxy.roundTrips()) / double(total);
                    at.parses << double(proxy.parses()) / double(total);
                    at.waits = proxy.roundTripsByStatement();
                    at.runsOf = proxy.runsByStatement();
                }
                forgetAll();
            };
            QList<std::pair<QString, const WrittenRecords*>> written{{QStringLiteral("cl_id"), &writtenClients}};
            if (estates)
                written.append({QStringLiteral("est_id"), &writtenEstates});
            const auto floors = [&] {
                if (run < 0)
                    return;
                PlainServerRows::address = proxy.through(address);
                double serverBefore = serverCpuMillis(postmaster);
                if (changed) {
                    holdOlder(older, delay);
                    dbUser->Execute(QStringLiteral("DELETE FROM sync_get"));
                    const QList<QList<qint64>> keys = keptKeys(clientBase, estateBase);
                    serverBefore = serverCpuMillis(postmaster);
                    onItsOwnThread([&] { at.pipelined << timed([&] { updateAllPipelined(received, written, keys, notices); }).wall; });
                    at.pipelinedServerCpu << serverCpuMillis(postmaster) - serverBefore;
                    at.copied << 0;
                    at.copiedServerCpu << 0;
                    forgetAll();
                    return;
                }
                onItsOwnThread([&] { at.pipelined << timed([&] { writeAllPipelined(received, written, notices); }).wall; });
                at.pipelinedServerCpu << serverCpuMillis(postmaster) - serverBefore;
                forgetAll();
                const QTemporaryDir dir;
                const QList<qint64> keys = CopyFiles::highestKeys(written);
                onItsOwnThread([&] { const CopyFiles files(dir.path(), received, written, keys, notices); });
                serverBefore = serverCpuMillis(postmaster);
                const double ms = CopyFiles::run(dir.path(), proxy.through(address));
                at.copiedServerCpu << serverCpuMillis(postmaster) - serverBefore;
                if (ms < 0)
                    complete = false;
                at.copied << ms;
                forgetAll();
            };
            // Which goes first changes with each run.
            if (run & 1) {
                floors();
                program();
            } else {
                program();
                floors();
            }
        }
    }
    bool ok = complete;
    QList<double> cpuAt;
    for (const AtDelay& at : delays) {
        const double w = MedianOf(at.wall), c = MedianOf(at.cpu), p = MedianOf(at.pipelined), k = MedianOf(at.copied);
        const double rt = MedianOf(at.trips), parsed = MedianOf(at.parses);
        cpuAt << c;
        const QByteArray what = (title + QStringLiteral(" at %1 ms").arg(at.delay / 1000.0).toUtf8());
        std::printf("%s\n", what.constData());
        const bool againstWriter = ReportAgainstFloor("  against the pipelined plain writer", w, p, 1.5);
        const bool againstCopy = changed || ReportAgainstFloor("  against psql's \\copy", w, k, 2);
        const bool fewTrips = rt <= 0.05;
        std::printf("  round trips %.3f a record (at most 0.05: %s), statements parsed %.3f a record, CPU %.1f ms\n"
                    "  the server's CPU: %.1f ms for the receive, %.1f ms for the plain writer, %.1f ms for \\copy\n"
                    "  (medians of %d runs, alternating with the floors and the other delays)\n",
                    rt, fewTrips ? "ok" : "OVER", parsed, c, MedianOf(at.serverCpu), MedianOf(at.pipelinedServerCpu),
                    MedianOf(at.copiedServerCpu), runs);
        // Where the receive still waits, the most frequent first.
        QList<std::pair<int, QByteArray>> most;
        for (auto it = at.waits.begin(); it != at.waits.end(); ++it)
            most.emplaceBack(it.value(), it.key());
        std::sort(most.begin(), most.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (qsizetype i = 0; i < std::min<qsizetype>(most.size(), 6); ++i)
            std::printf("    %5d round trips waited for %s\n", most.at(i).first, most.at(i).second.left(100).constData());
        // What the server is asked to run, a record, where the server's time goes.
        if (at.delay == 0) {
            QList<std::pair<int, QByteArray>> run;
            for (auto it = at.runsOf.begin(); it != at.runsOf.end(); ++it)
                run.emplaceBack(it.value(), it.key());
            std::sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (const auto& [times, text] : run)
                if (times * 50 >= records)
                    std::printf("    %6.2f a record: %s\n", double(times) / double(records * (estates ? 2 : 1)),
                                text.left(110).constData());
        }
        std::fflush(stdout);
        ok = againstWriter && againstCopy && fewTrips && ok;
    }
    const bool steadyCpu = cpuAt.last() <= 1.25 * cpuAt.first();
    std::printf("%s: the receive's CPU time at 0 / 0.5 / 2 ms: %.1f / %.1f / %.1f ms (at most 1.25 x at 2 ms: %s)\n",
                title.constData(), cpuAt.at(0), cpuAt.at(1), cpuAt.at(2), steadyCpu ? "ok" : "OVER");
    return ok && steadyCpu;
}

bool onNetwork(BenchExchangeStation& station, int records, int runs, const QString& kind)
{
    qputenv("ORVALIS_TEST_SERVER_DURABLE", "1");
    const QString folder = settings().DBFolder;
    const QString address = ServerCluster::Shared().officeDatabase();
    WireProxy proxy(ServerCluster::Shared().socketFolder());
    std::unique_ptr<Database> main = std::move(dbMain), user = std::move(dbUser);
    OpenBenchOffice(proxy.through(address));
    station.saveWorkGroup();
    const QString estate = estateRecord();
    bool ok = true;
    if (kind != u"estates" && kind != u"changed")
        ok = overNetwork(station, proxy, address, false, records, runs, estate);
    if (kind != u"clients" && kind != u"changed")
        ok = overNetwork(station, proxy, address, true, records, runs, estate) && ok;
    if (kind != u"clients" && kind != u"estates")
        ok = overNetwork(station, proxy, address, true, records, runs, estate, true) && ok;
    CloseDatabases();
    dbMain = std::move(main);
    dbUser = std::move(user);
    settings().DBFolder = folder;
    ServerCluster::Shared().drop(address);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BenchExchangeStation station;
    // One kind alone when named ("clients", "estates"), to profile it; then a number of records
    // runs that number alone.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int alone = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const QList<int> sizes = alone > 0 ? QList<int>{alone} : QList<int>{5000, 10000};
    bool ok = true;
    if (only == u"network")
        return onNetwork(station, alone > 0 ? alone : 10000, argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : Runs,
                         argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString())
                   ? 0
                   : 1;
    // The server against the folder alone: "server", then a kind and a number of records, as above.
    if (only == u"server")
        return onServer(station, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(),
                        argc > 3 && QString::fromLocal8Bit(argv[3]).toInt() > 0 ? QList<int>{QString::fromLocal8Bit(argv[3]).toInt()}
                                                                                : QList<int>{5000, 10000})
            ? 0
            : 1;
    // Estates and their owners kept in the folder, received again changed: "changed", then a number
    // of records.
    if (only == u"changed") {
        const QString estate = estateRecord();
        for (int records : sizes)
            ok = measureChanged(records, station, estate) && ok;
        return ok ? 0 : 1;
    }
    if (only.isEmpty() || only == u"clients")
        for (int records : sizes)
            ok = measure(records, "clients", station, ObjectKind::Client, clientRecord, QStringLiteral("clients"),
                         QStringLiteral("cl_id"), {})
                && ok;
    if (!only.isEmpty() && only != u"estates")
        return ok ? 0 : 1;
    const QString estate = estateRecord();
    for (int records : sizes)
        ok = measure(records, "estates", station, ObjectKind::Estate,
                     [&](int i) {
                         return QString(estate).replace(QStringLiteral("<code>Α-1</code>"),
                                                        QStringLiteral("<code>Π-%1</code>").arg(i));
                     },
                     QStringLiteral("estates"), QStringLiteral("est_id"),
                     {{QStringLiteral("est_terms"), QStringLiteral("est_id")},
                      {QStringLiteral("est_notes"), QStringLiteral("est_id")},
                      {QStringLiteral("est_advertise"), QStringLiteral("est_id")},
                      {QStringLiteral("est_promotions"), QStringLiteral("est_id")},
                      {QStringLiteral("type_values"), QStringLiteral("estate_id")}})
            && ok;
    for (int records : sizes)
        ok = measureWithOwners(records, station, estate) && ok;
    if (only.isEmpty()) {
        for (int records : sizes)
            ok = measureChanged(records, station, estate) && ok;
        ok = onServer(station, QString(), sizes) && ok;
    }
    return ok ? 0 : 1;
}
