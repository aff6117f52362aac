// An office on a database server under bad conditions: each refusal and each fault told in Greek,
// and nothing reported stored that the server did not commit. Every fault is made to happen on the
// test's own cluster: a restart, a file-size limit, a proxy that stops carrying the traffic.
#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/OfficeSetup.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/ServerAddress.h"
#include "platform/engines/ServerFault.h"
#include "support/ProgramRun.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/ServerSessions.h"
#include "support/TestFolder.h"
#include "support/WireProxy.h"

#include <libpq-fe.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A station of its own process: "saver ADDRESS WHO STOPFILE" saves its own row of stall_saves
// again and again until STOPFILE is there, then prints how many saves were stored and failed.
int child(const QStringList& a)
{
    if (a.value(0) != u"saver")
        return 2;
    const auto db = Database::Open(a.value(1));
    int saves = 0, failed = 0;
    while (!QFile::exists(a.value(3))) {
        try {
            Transaction tr(*db);
            db->Execute(u"UPDATE main.stall_saves SET n = n + 1 WHERE id = ?"_s, {a.value(2).toInt()});
            tr.Commit();
            ++saves;
        } catch (const DatabaseError& e) {
            ++failed;
            std::fprintf(stderr, "%s\n", qPrintable(DescribeForUser(e)));
        }
        QThread::msleep(10);
    }
    std::printf("saves %d failed %d\n", saves, failed);
    return 0;
}

qint64 figure(const QByteArray& out, const char* name)
{
    const QList<QByteArray> words = out.simplified().split(' ');
    const qsizetype at = words.indexOf(QByteArray(name));
    return at < 0 ? -1 : words.value(at + 1).toLongLong();
}

ServerPlace placeOf(const QString& address)
{
    return *PlaceOf(address);
}

// What a fault tells the user.
template<typename Fn>
QString toldFor(Fn fn)
{
    try {
        fn();
    } catch (const DatabaseError& e) {
        return DescribeForUser(e);
    }
    return QString();
}

// The schema version offices had before their text columns were ordered as the files order them.
constexpr int BeforeTextOrder = 6;

// An office as an earlier version left it: its text columns without a collation of their own, its
// views and triggers made over them, its views' texts in the collation of what their functions were given.
void makeEarlier(const QString& address)
{
    auto main = Database::Open(address);
    auto user = main->Attach(address, u"user"_s);
    DropVersionTriggers(*main, DbFile::Main);
    DropVersionTriggers(*user, DbFile::User);
    main->Execute(uR"sql(DO $f$ DECLARE r record; BEGIN
        FOR r IN SELECT format('DROP VIEW %I.%I', n.nspname, c.relname) AS q FROM pg_class c
                 JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN ('main', 'user') AND c.relkind = 'v' LOOP
            EXECUTE r.q;
        END LOOP;
        FOR r IN SELECT format('ALTER TABLE %I.%I ALTER COLUMN %I TYPE text COLLATE pg_catalog."default"',
                               n.nspname, c.relname, a.attname) AS q
                 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
                 JOIN pg_collation co ON co.oid = a.attcollation
                 WHERE n.nspname IN ('main', 'user') AND c.relkind = 'r' AND co.collname = 'C' LOOP
            EXECUTE r.q;
        END LOOP; END $f$)sql"_s);
    for (const auto& [db, file] : {std::pair{main.get(), DbFile::Main}, std::pair{user.get(), DbFile::User}}) {
        ApplySchema(*db, file, true);
        db->SetSchemaVersion(BeforeTextOrder);
    }
    main->Execute(uR"sql(DO $f$ DECLARE r record; BEGIN
        FOR r IN SELECT format('%I.%I', n.nspname, c.relname) AS v,
                        replace(pg_get_viewdef(c.oid), ' COLLATE "C"', '') AS d FROM pg_class c
                 JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN ('main', 'user') AND c.relkind = 'v' LOOP
            EXECUTE 'DROP VIEW ' || r.v;
            EXECUTE format('CREATE VIEW %s AS %s', r.v, r.d);
        END LOOP; END $f$)sql"_s);
}

// What the office's administrator made over the program's tables: his roles, his view over a
// program column, with its options, grants, comment and another owner, his view of the program's
// view client_names, his disabled trigger on a program column, his own table and his own column
// on a program table, each with a text column of the database's collation.
const QString HisObjects = uR"sql(DO $a$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'office_reports') THEN CREATE ROLE office_reports; END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'office_boss') THEN CREATE ROLE office_boss; END IF;
    CREATE SCHEMA his;
    CREATE VIEW main.his_report WITH (security_barrier) AS SELECT cl_id, cl_notes FROM main.clients WHERE cl_id > 0
        WITH CHECK OPTION;
    GRANT SELECT ON main.his_report TO office_reports;
    COMMENT ON VIEW main.his_report IS 'Η αναφορά του';
    ALTER VIEW main.his_report OWNER TO office_boss;
    CREATE VIEW his.names AS SELECT cl_id, cl_name FROM main.client_names;
    GRANT SELECT (cl_name) ON his.names TO office_reports;
    CREATE FUNCTION his.audit() RETURNS trigger LANGUAGE plpgsql AS $t$ BEGIN INSERT INTO main.his_notes VALUES ('audit'); RETURN NEW; END $t$;
    CREATE TRIGGER his_audit AFTER UPDATE OF cl_email ON main.clients FOR EACH ROW EXECUTE FUNCTION his.audit();
    ALTER TABLE main.clients DISABLE TRIGGER his_audit;
    COMMENT ON TRIGGER his_audit ON main.clients IS 'ο έλεγχός του';
    CREATE TABLE main.his_notes (note text);
    ALTER TABLE main.clients ADD COLUMN his_tag text;
END $a$)sql"_s;

// Whether a change of the client "a" gives the row a new version, as the program's trigger does.
bool changeGivesNewVersion(Database& db, const QString& set)
{
    const QVariant before = db.Scalar(u"SELECT row_version FROM clients WHERE cl_lastname = 'a'"_s);
    db.Execute(u"UPDATE clients SET %1 WHERE cl_lastname = 'a'"_s.arg(set));
    return db.Scalar(u"SELECT row_version FROM clients WHERE cl_lastname = 'a'"_s) != before;
}

// His objects as the server's catalogue holds them, one line each.
QStringList hisObjects(Database& db)
{
    QStringList lines;
    for (const QString& sql : {
             u"SELECT n.nspname || '.' || c.relname || ' ' || coalesce(array_to_string(c.reloptions, ','), '-') || ' '"
             " || pg_get_userbyid(c.relowner) || ' ' || coalesce(CAST(c.relacl AS text), '-') || ' '"
             " || coalesce(obj_description(c.oid, 'pg_class'), '-') || ' ' || pg_get_viewdef(c.oid)"
             " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relname IN ('his_report', 'names')"_s,
             u"SELECT c.relname || '.' || a.attname || ' ' || coalesce(CAST(a.attacl AS text), '-')"
             " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE c.relname = 'names' AND a.attnum > 0"_s,
             u"SELECT t.tgname || ' ' || CAST(t.tgenabled AS text) || ' ' || coalesce(obj_description(t.oid, 'pg_trigger'), '-') || ' '"
             " || pg_get_triggerdef(t.oid) FROM pg_trigger t WHERE t.tgname = 'his_audit'"_s,
             u"SELECT c.relname || '.' || a.attname || ' ' || CAST(a.attcollation AS regcollation)"
             " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
             " WHERE (c.relname = 'his_notes' AND a.attname = 'note') OR (c.relname = 'clients' AND a.attname = 'his_tag')"_s}) {
        const auto rs = db.OpenRecordset(sql);
        for (const QVariantList& row : rs->rows())
            lines << row.value(0).toString();
    }
    lines.sort();
    return lines;
}

// The first column of each row a statement gives.
QStringList firstColumn(Database& db, const QString& sql)
{
    QStringList rows;
    const auto rs = db.OpenRecordset(sql);
    for (const QVariantList& row : rs->rows())
        rows << row.value(0).toString();
    return rows;
}

QString collationOf(Database& db, const QString& table, const QString& column)
{
    return db.Scalar(u"SELECT CAST(a.attcollation AS regcollation) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                     "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'main' AND c.relname = ? AND a.attname = ?"_s,
                     {table, column})
        .toString();
}

} // namespace

class tst_OfficeServer : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QString office;
    QString earlier;   // an office as an earlier version left it, made once

    QString earlierOffice()
    {
        if (earlier.isEmpty()) {
            earlier = ServerCluster::Shared().officeDatabase();
            makeEarlier(earlier);
        }
        return ServerCluster::Shared().copyOf(earlier);
    }
    // The schema steps the server's log tells of.
    static int stepsLogged()
    {
        return QString::fromUtf8(ServerCluster::Shared().serverLog()).count(u"ενημέρωσε τη βάση του γραφείου"_s);
    }
    // A password with the characters the password file escapes, and Greek.
    const QString password = QStringLiteral("κλειδί:με\\σύμβολα");

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("PGPASSFILE", QFile::encodeName(home.filePath(QStringLiteral("pgpass"))));
        office = ServerCluster::Shared().officeDatabase();
        ServerCluster::Shared().setPasswordRole(QStringLiteral("agent"), password);
    }

    void anOfficeIsCheckedBeforeItIsTaken_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("told");   // a phrase of the reason; empty: accepted
        ServerCluster& cluster = ServerCluster::Shared();
        ServerPlace agent = placeOf(office);
        agent.user = QStringLiteral("agent");

        QTest::newRow("the office") << office << QString();
        QTest::newRow("the right password") << AddressWithPassword(agent, password) << QString();
        QTest::newRow("a wrong password") << AddressWithPassword(agent, QStringLiteral("λάθος")) << u"δεν δέχτηκε"_s;
        QTest::newRow("no password") << AddressOf(agent) << u"δεν δέχτηκε"_s;
        QTest::newRow("no server there") << u"postgresql://agent@127.0.0.1:1/orvalis?connect_timeout=2"_s
                                         << u"δεν απαντά"_s;
        QTest::newRow("no such database") << cluster.address(u"nosuchoffice"_s) << u"δεν υπάρχει"_s;
        QTest::newRow("an empty database") << cluster.emptyDatabase() << u"δεν είναι βάση του προγράμματος"_s;

        // Another program's tables in schemas of the same names.
        const QString foreign = cluster.emptyDatabase();
        for (const QString& schema : {u"main"_s, u"user"_s})
            Database::CreateServerSchema(foreign, schema);
        Database::Open(foreign)->Execute(u"CREATE TABLE main.invoices (id bigint)"_s);
        QTest::newRow("another program's database") << foreign << u"δεν είναι βάση του προγράμματος"_s;

        const QString older = cluster.officeDatabase();
        Database::Open(older)->SetSchemaVersion(SchemaVersion - 1);
        // Taken: the first start of the station brings it up to date.
        QTest::newRow("an older schema") << older << QString();
        const QString newer = cluster.officeDatabase();
        Database::Open(newer)->SetSchemaVersion(SchemaVersion + 1);
        QTest::newRow("a newer schema") << newer << u"νεότερη έκδοση"_s;
    }
    void anOfficeIsCheckedBeforeItIsTaken()
    {
        QFETCH(QString, address);
        QFETCH(QString, told);
        const QString fault = OfficeServerFault(address);
        if (told.isEmpty())
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        else
            QVERIFY2(fault.contains(told), qPrintable(fault));
        // Whatever went wrong, the password is not part of what the user reads.
        QVERIFY(!fault.contains(password));
    }

    // An office an earlier version made has its text columns in the database's own collation,
    // which on a server installed in Greek orders "10:00" before "1/2/2026" and takes "01-02-2026"
    // between "01/01/2026" and "31/12/2026". The setup's upgrade gives every one the collation a
    // fresh office has, keeping the views and the triggers that watch them; the office then orders
    // as the files do.
    void anEarlierOfficesTextIsOrderedAsTheFilesAfterTheUpgrade()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        const auto collations = [](Database& db) {
            return firstColumn(db,
                u"SELECT n.nspname || '.' || c.relname || '.' || a.attname || ' ' || coalesce(co.collname, '') "
                "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                "LEFT JOIN pg_collation co ON co.oid = a.attcollation AND a.attcollation <> 0 "
                "WHERE n.nspname IN ('main', 'user') AND c.relkind IN ('r', 'v') AND a.attnum > 0 AND NOT a.attisdropped "
                "ORDER BY n.nspname, c.relname, a.attname"_s);
        };
        QStringList fresh;
        {
            auto main = Database::Open(address);
            fresh = collations(*main);
            QVERIFY(fresh.filter(u" C"_s).size() > 80);
        }
        makeEarlier(address);
        QVERIFY(collations(*Database::Open(address)).filter(u" C"_s).isEmpty());
        QCOMPARE(OfficeServerFault(address), QString());

        QTemporaryDir station;
        CreateMissingDatabases(address, station.path());   // what OrvalisSetup --office runs

        QCOMPARE(OfficeServerFault(address), QString());
        auto main = Database::Open(address);
        QCOMPARE(collations(*main), fresh);
        QCOMPARE(MissingSchemaObjects(*main, DbFile::Main), QStringList());
        // Ordered, compared and counted by code point, as the files do under any locale.
        main->Execute(u"INSERT INTO clients (cl_lastname, InDate) VALUES ('a', '10:00'), ('b', '1/2/2026'), ('c', '01-02-2026')"_s);
        QCOMPARE(main->Scalar(u"SELECT group_concat(InDate, ' ') FROM (SELECT InDate FROM clients ORDER BY InDate) AS o"_s).toString(),
                 u"01-02-2026 1/2/2026 10:00"_s);
        QCOMPARE(main->Scalar(u"SELECT count(*) FROM clients WHERE InDate BETWEEN '01/01/2026' AND '31/12/2026'"_s).toInt(), 2);
        // The triggers made again still watch their columns, and the view reads the altered ones.
        QVERIFY(changeGivesNewVersion(*main, u"InDate = '02/05/2024'"_s));
        QCOMPARE(main->Scalar(u"SELECT count(*) FROM client_names"_s).toInt(), 3);
        main.reset();
        ServerCluster::Shared().drop(address);
    }

    // The upgrade changes the program's own columns alone, and what the administrator made over
    // them comes back as it was: options, owner, grants, comments, a trigger left off.
    void theUpgradeKeepsTheAdministratorsObjectsAsTheyWere()
    {
        const QString address = earlierOffice();
        QStringList before;
        {
            auto main = Database::Open(address);
            main->Execute(HisObjects);
            before = hisObjects(*main);
            QCOMPARE(before.size(), 7);
        }
        QTemporaryDir station;
        const int logged = stepsLogged();
        const ProgramRun run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, address});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(stepsLogged(), logged + 1);

        auto main = Database::Open(address);
        QCOMPARE(hisObjects(*main), before);
        QCOMPARE(main->SchemaVersion(), SchemaVersion);
        QCOMPARE(collationOf(*main, u"clients"_s, u"cl_notes"_s), u"\"C\""_s);
        QCOMPARE(MissingSchemaObjects(*main, DbFile::Main), QStringList());
        // His trigger still off, the program's version trigger on: a change, a new version, no audit row.
        main->Execute(u"INSERT INTO clients (cl_lastname, cl_email) VALUES ('a', 'a@example.com')"_s);
        QVERIFY(changeGivesNewVersion(*main, u"cl_email = 'b@example.com'"_s));
        QCOMPARE(main->Scalar(u"SELECT count(*) FROM main.his_notes"_s).toInt(), 0);
        QCOMPARE(main->Scalar(u"SELECT count(*) FROM his.names"_s).toInt(), 1);
        main.reset();
        ServerCluster::Shared().drop(address);
    }

    // The views the upgrade makes again take the default privileges of the role that makes them: a
    // reporting role the administrator gives every new table is given none of them, each view keeps
    // exactly the privileges it had, its table's and its columns'.
    void theViewsMadeAgainKeepExactlyTheirPrivileges()
    {
        const QString address = earlierOffice();
        const auto dropping = qScopeGuard([&address] { ServerCluster::Shared().drop(address); });
        const QString acls = u"SELECT string_agg(n.nspname || '.' || c.relname || ' ' || CAST(coalesce(c.relacl, acldefault('r', c.relowner)) AS text)"
                             " || coalesce((SELECT ' ' || string_agg(a.attname || '=' || CAST(a.attacl AS text), ' ' ORDER BY a.attnum)"
                             " FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attacl IS NOT NULL), ''), E'\\n' ORDER BY n.nspname, c.relname)"
                             " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                             " WHERE n.nspname IN ('main', 'user', 'his') AND c.relkind = 'v'"_s;
        QString before;
        {
            auto main = Database::Open(address);
            main->Execute(HisObjects);
            main->Execute(u"DO $r$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'reporter2') THEN CREATE ROLE reporter2; "
                          "END IF; END $r$"_s);
            main->Execute(u"GRANT SELECT (cl_id) ON main.client_names TO reporter2"_s);
            for (const char* schema : {"main", "\"user\"", "his"})
                main->Execute(u"ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT ON TABLES TO reporter2"_s.arg(QString::fromLatin1(schema)));
            before = main->Scalar(acls).toString();
        }
        QVERIFY(before.contains(u"main.client_names "_s) && before.contains(u"cl_id={reporter2=r/"_s));
        QTemporaryDir station;
        const ProgramRun run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, address});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        auto main = Database::Open(address);
        QCOMPARE(main->SchemaVersion(), SchemaVersion);
        QCOMPARE(main->Scalar(acls).toString(), before);
        QCOMPARE(main->Scalar(u"SELECT has_table_privilege('reporter2', 'main.client_names', 'SELECT')"_s).toBool(), false);
        QCOMPARE(main->Scalar(u"SELECT has_column_privilege('reporter2', 'main.client_names', 'cl_id', 'SELECT')"_s).toBool(), true);
    }

    // A view made again holds exactly the privileges it held, on it and on its columns, whatever
    // the default privileges give a new view: his, and the program's.
    void aRemadeViewKeepsExactlyItsPrivileges()
    {
        const QString address = earlierOffice();
        // What each view grants, a line per grant: a view of no privileges of its own grants its owner's default.
        const auto granted = [](Database& db) {
            QStringList lines = firstColumn(db,
                u"SELECT n.nspname || '.' || c.relname || ' ' || pg_get_userbyid(g.grantor) || '>' || g.grantee::regrole::text || ' '"
                " || g.privilege_type || ' ' || g.is_grantable::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                " CROSS JOIN LATERAL aclexplode(coalesce(c.relacl, acldefault('r', c.relowner))) g"
                " WHERE c.relkind = 'v' AND n.nspname IN ('main', 'user', 'his')"
                " UNION ALL SELECT n.nspname || '.' || c.relname || '.' || a.attname || ' ' || pg_get_userbyid(g.grantor) || '>'"
                " || g.grantee::regrole::text || ' ' || g.privilege_type || ' ' || g.is_grantable::text"
                " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON a.attrelid = c.oid"
                " CROSS JOIN LATERAL aclexplode(a.attacl) g WHERE c.relkind = 'v' AND n.nspname IN ('main', 'user', 'his')"_s);
            lines.sort();
            return lines;
        };
        QStringList before;
        {
            auto main = Database::Open(address);
            main->Execute(HisObjects);
            main->Execute(uR"sql(DO $a$ BEGIN
                IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'reporter2') THEN CREATE ROLE reporter2; END IF;
                CREATE VIEW his.ids AS SELECT cl_id, cl_notes FROM main.clients;
                GRANT SELECT (cl_id) ON his.ids TO reporter2;
                GRANT SELECT ON main.estate_basicimages TO office_reports;
                ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO reporter2;
            END $a$)sql"_s);
            before = granted(*main);
            QVERIFY(before.filter(u"estate_basicimages"_s).size() > 1);
            QVERIFY(before.contains(u"his.ids.cl_id %1>reporter2 SELECT false"_s.arg(main->Scalar(u"SELECT rolname FROM pg_roles WHERE rolname = current_user"_s).toString())));
            QCOMPARE(before.filter(u"reporter2"_s).size(), 1);
        }
        QTemporaryDir station;
        const ProgramRun run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, address});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        auto main = Database::Open(address);
        QCOMPARE(collationOf(*main, u"clients"_s, u"cl_notes"_s), u"\"C\""_s);
        QCOMPARE(granted(*main), before);
        main.reset();
        ServerCluster::Shared().drop(address);
    }

    // What the upgrade could not make again as it was stops it before it changes anything, in the
    // setup step and at a station's start, each named with its kind and owner.
    void theUpgradeStopsForWhatItCanNotMakeAgain_data()
    {
        QTest::addColumn<QStringList>("made");   // each a statement of its own
        QTest::addColumn<QStringList>("told");
        QTest::newRow("materialized view") << QStringList{u"CREATE MATERIALIZED VIEW main.his_totals AS SELECT cl_notes FROM main.clients"_s}
                                           << QStringList{u"«main.his_totals» (υλοποιημένη προβολή, κάτοχος «orvalis»)"_s};
        QTest::newRow("rule") << QStringList{u"CREATE TABLE main.his_log (n text)"_s,
                                              u"CREATE RULE his_copy AS ON INSERT TO main.his_log DO ALSO SELECT cl_notes FROM main.clients"_s}
                              << QStringList{u"«main.his_copy» (κανόνας του πίνακα «main.his_log»"_s};
        QTest::newRow("BEGIN ATOMIC function")
            << QStringList{u"CREATE FUNCTION main.his_count() RETURNS bigint LANGUAGE sql BEGIN ATOMIC "
                           "SELECT count(*) FROM main.clients WHERE cl_notes = 'x'; END"_s}
            << QStringList{u"«main.his_count()» (συνάρτηση, κάτοχος «orvalis»)"_s};
        QTest::newRow("generated column") << QStringList{u"ALTER TABLE main.clients ADD COLUMN his_upper text GENERATED ALWAYS AS (upper(cl_notes)) STORED"_s}
                                          << QStringList{u"«main.clients.his_upper» (υπολογιζόμενη στήλη του πίνακα «main.clients»"_s};
        QTest::newRow("policy") << QStringList{u"CREATE POLICY his_rows ON main.clients USING (cl_notes IS NULL)"_s}
                                << QStringList{u"«main.his_rows» (πολιτική γραμμών του πίνακα «main.clients»"_s};
        QTest::newRow("materialized view on client_names")
            << QStringList{u"CREATE MATERIALIZED VIEW main.his_names AS SELECT cl_name FROM main.client_names"_s}
            << QStringList{u"«main.his_names» (υλοποιημένη προβολή"_s};
        QTest::newRow("in the user's schema") << QStringList{u"CREATE MATERIALIZED VIEW \"user\".his_team AS SELECT co_uid FROM \"user\".coworkers"_s}
                                              << QStringList{u"«\"user\".his_team» (υλοποιημένη προβολή"_s};
        QTest::newRow("all at once")
            << QStringList{u"CREATE MATERIALIZED VIEW main.his_totals AS SELECT cl_notes FROM main.clients"_s,
                           u"CREATE POLICY his_rows ON main.clients USING (cl_notes IS NULL)"_s}
            << QStringList{u"«main.his_totals»"_s, u"«main.his_rows»"_s};
    }
    void theUpgradeStopsForWhatItCanNotMakeAgain()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, told);
        const QString address = earlierOffice();
        QStringList before;
        {
            auto main = Database::Open(address);
            main->Execute(HisObjects);
            for (const QString& statement : std::as_const(made))
                main->Execute(statement);
            before = hisObjects(*main);
        }
        const auto unchanged = [&address, &before] {
            auto main = Database::Open(address);
            auto user = main->Attach(address, u"user"_s);
            QCOMPARE(main->SchemaVersion(), BeforeTextOrder);
            QCOMPARE(user->SchemaVersion(), BeforeTextOrder);
            QCOMPARE(collationOf(*main, u"clients"_s, u"cl_notes"_s), u"\"default\""_s);
            QCOMPARE(hisObjects(*main), before);
        };
        const auto named = [&told](const QString& text) {
            QVERIFY2(text.contains(u"δεν αναβαθμίστηκε, και δεν άλλαξε τίποτα"_s), qPrintable(text));
            for (const QString& phrase : told)
                QVERIFY2(text.contains(phrase), qPrintable(u"«%1» not in:\n%2"_s.arg(phrase, text)));
            QVERIFY2(!text.contains(u"Σφάλμα"_s) && !text.contains(u"υπεύθυνο υποστήριξης"_s), qPrintable(text));
        };

        QTemporaryDir home;
        const ProgramRun run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, home.filePath(u"setup"_s), u"--office"_s, address});
        QCOMPARE(run.exitCode, 1);
        named(run.err);
        unchanged();

        // A station of this version meets the office first: it names the same objects and opens no office.
        {
            TestFolder folder;
            folder.closeDatabases();
            dbAppointments.reset();
            settings().DBFolder = address;
            settings().StationCode = u"00000000-0000-0000-0000-000000000001"_s;
            QVERIFY(SaveSettings());
            ScriptedMessages messages;
            messages.answerAllWith(MsgResult::Ok);
            Main();
            QVERIFY(settings().DBUnavailable);
            QVERIFY(!dbMain);
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.shown().last().icon, MsgIcon::Critical);
            named(messages.lastText());
        }
        unchanged();
        ServerCluster::Shared().drop(address);
    }

    // The first station of this version that opens an office an earlier one left brings it up to
    // date, writes it to the server's log and says so; its next start and the other stations find
    // it done and say nothing. The stations working meanwhile hear of it through a change notice.
    void theFirstStationsStepIsLoggedAndToldOnce()
    {
        const QString address = earlierOffice();
        const int logged = stepsLogged();
        const auto start = [&address](const QString& station) {
            TestFolder folder;
            folder.closeDatabases();
            dbAppointments.reset();
            settings().DBFolder = address;
            settings().StationCode = station;
            if (!SaveSettings())
                return QStringList{u"no settings"_s};
            ScriptedMessages messages;
            messages.answerAllWith(MsgResult::Ok);
            Main();
            if (!dbMain || settings().DBUnavailable)
                return QStringList{u"no office"_s} + messages.texts();
            const QStringList texts = messages.texts();
            CloseDatabases();
            return texts;
        };
        const QStringList first = start(u"00000000-0000-0000-0000-000000000001"_s);
        QCOMPARE(first.size(), 1);
        QVERIFY2(first.first().contains(u"από την έκδοση βάσης %1 στην %2"_s.arg(BeforeTextOrder).arg(SchemaVersion)), qPrintable(first.first()));
        QVERIFY2(first.first().contains(u"αρχείο καταγραφής του διακομιστή"_s), qPrintable(first.first()));
        QCOMPARE(stepsLogged(), logged + 1);
        {
            auto main = Database::Open(address);
            QCOMPARE(main->SchemaVersion(), SchemaVersion);
            QCOMPARE(main->Scalar(u"SELECT count(*) FROM dbupdates WHERE obj_name = ? AND obj_id = ?"_s,
                                  {qint32(ObjectKind::Schema), SchemaVersion}).toInt(), 1);
        }
        for (const QString& station : {u"00000000-0000-0000-0000-000000000001"_s, u"00000000-0000-0000-0000-000000000002"_s}) {
            const QStringList again = start(station);
            QVERIFY2(again.isEmpty(), qPrintable(again.join(u'\n')));
        }
        QCOMPARE(stepsLogged(), logged + 1);
        ServerCluster::Shared().drop(address);
    }

    void aKeptPasswordIsTheOneTheClientReadsUntilItChanges()
    {
        ServerPlace agent = placeOf(office);
        agent.user = QStringLiteral("agent");
        QVERIFY(KeepServerPassword(agent, QStringLiteral("an old one")));
        QVERIFY(KeepServerPassword(agent, password));
        QFile file(PasswordFilePath());
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1);   // the old line replaced, not added to
        QCOMPARE(OfficeServerFault(AddressOf(agent)), QString());

        // The administrator changes the password: the station is told, and goes on once given the new one.
        const QString changed = QStringLiteral("νέος κωδικός");
        ServerCluster::Shared().setPasswordRole(QStringLiteral("agent"), changed);
        QVERIFY(OfficeServerFault(AddressOf(agent)).contains(u"δεν δέχτηκε"_s));
        QVERIFY(KeepServerPassword(agent, changed));
        QCOMPARE(OfficeServerFault(AddressOf(agent)), QString());
        ServerCluster::Shared().setPasswordRole(QStringLiteral("agent"), password);
    }

    // Where the station has no password to give, the refusal says why, naming the password file:
    // not there, open to others (which the client library then ignores), or without a line for the
    // office; never whether the password changed.
    void aPasswordFileThatGivesNoneIsToldAsSuch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << u"missing"_s << u"δεν υπάρχει σε αυτόν τον υπολογιστή"_s;
        QTest::newRow("open to others") << u"open"_s << u"μπορούν να το διαβάσουν και άλλοι χρήστες"_s;
        QTest::newRow("no line for the office") << u"unlisted"_s << u"δεν έχει κωδικό για αυτόν τον διακομιστή"_s;
    }
    void aPasswordFileThatGivesNoneIsToldAsSuch()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        ServerPlace agent = placeOf(office);
        agent.user = QStringLiteral("agent");
        // The password file as the other cases left it, put back afterwards.
        const QString path = PasswordFilePath();
        QFile before(path);
        const std::optional<QByteArray> was = before.open(QIODevice::ReadOnly) ? std::optional(before.readAll()) : std::nullopt;
        before.close();
        const auto kept = qScopeGuard([&] {
            QFile::remove(path);
            QFile again(path);
            if (was && again.open(QIODevice::WriteOnly)) {
                again.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                again.write(*was);
            }
        });
        QFile::remove(path);
        if (kind == u"open"_s) {
            QVERIFY(KeepServerPassword(agent, password));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (kind == u"unlisted"_s) {
            ServerPlace elsewhere = agent;
            elsewhere.user = QStringLiteral("someone");
            QVERIFY(KeepServerPassword(elsewhere, password));
        }
        const QString told = OfficeServerFault(AddressOf(agent));
        QVERIFY2(told.contains(said) && told.contains(path) && !told.contains(u"άλλαξε ο κωδικός"_s), qPrintable(told));
    }

    // The server goes away between a save's statements and its commit: the save fails as such,
    // nothing of it is stored, and the stations go on once the server is back.
    void aSaveCutByARestartIsNotStoredAndTheStationsGoOn()
    {
        const auto first = Database::Open(office);
        const auto second = Database::Open(office);
        first->Execute(u"CREATE TABLE main.saves (id bigint, note text)"_s);
        QCOMPARE(second->Scalar(u"SELECT count(*) FROM main.saves"_s).toLongLong(), 0);

        const QString told = toldFor([&] {
            Transaction tr(*first);
            first->Execute(u"INSERT INTO main.saves (id, note) VALUES (1, 'κείμενο')"_s);
            ServerCluster::Shared().restart();
            tr.Commit();
        });
        QVERIFY2(told.contains(u"διακόπηκε"_s), qPrintable(told));
        QCOMPARE(first->TransactionDepth(), 0);

        // Both stations go on: a read and a whole save, each on a new connection.
        QCOMPARE(second->Scalar(u"SELECT count(*) FROM main.saves"_s).toLongLong(), 0);
        {
            Transaction tr(*first);
            first->Execute(u"INSERT INTO main.saves (id, note) VALUES (2, 'ξανά')"_s);
            tr.Commit();
        }
        QCOMPARE(second->Scalar(u"SELECT note FROM main.saves"_s).toString(), u"ξανά"_s);

        // A write outside a transaction is not sent twice: it is told, and the next one goes through.
        ServerCluster::Shared().restart();
        QVERIFY(toldFor([&] { second->Execute(u"UPDATE main.saves SET note = 'τρίτο'"_s); }).contains(u"διακόπηκε"_s));
        QCOMPARE(second->Execute(u"UPDATE main.saves SET note = 'τρίτο'"_s), 1);
    }

    void aFullDiskIsToldAndStoresNothing()
    {
        // A statement of 24 MB may take a sanitized client on a busy machine longer to make and
        // send than a station's bound on a silent transaction: this session has none.
        const auto db = Database::Open(office + u"&options=-c%20idle_in_transaction_session_timeout%3D0"_s);
        db->Execute(u"CREATE TABLE main.photos (data bytea)"_s);
        // Bytes that do not compress, more than the server may write into one file.
        QByteArray bytes(24 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        ServerCluster::Shared().restart(20 * 1024 * 1024);
        const QString told = toldFor([&] {
            Transaction tr(*db);
            db->Execute(u"INSERT INTO main.photos (data) VALUES (?)"_s, {bytes});
            tr.Commit();
        });
        ServerCluster::Shared().restart();
        QVERIFY2(told.contains(u"γεμάτος"_s), qPrintable(told));
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM main.photos"_s).toLongLong(), 0);
    }

    // A server that takes reads only (a standby, or one set so) refuses a save as the server's,
    // not as a folder without the right to write.
    void aServerThatTakesReadsOnlyIsTold()
    {
        const auto db = Database::Open(office);
        db->Scalar(u"SELECT set_config('default_transaction_read_only', 'on', false)"_s);
        const QString told = toldFor([&] { db->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Παπαδάκη')"_s); });
        QVERIFY2(told.contains(u"δέχεται αυτή τη στιγμή μόνο ανάγνωση"_s) && !told.contains(u"κατάλογος"_s), qPrintable(told));
        db->Scalar(u"SELECT set_config('default_transaction_read_only', 'off', false)"_s);
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM clients WHERE cl_lastname = 'Παπαδάκη'"_s).toLongLong(), 0);
    }

    // A network that stops carrying: a deadline, not a hang, for a statement and for a connection,
    // the connection's the program's own where the address sets none.
    void aStalledNetworkEndsInADeadline()
    {
        WireProxy proxy(ServerCluster::Shared().socketFolder());
        const QString address = u"postgresql://orvalis@127.0.0.1:%1%2"_s.arg(proxy.port()).arg(QUrl(office).path());
        const auto db = Database::Open(address, 200);
        QCOMPARE(db->Scalar(u"SELECT 1"_s).toLongLong(), 1);
        Database::SetServerReplyMargin(300);
        proxy.stall();
        QElapsedTimer waited;
        waited.start();
        const QString told = toldFor([&] {
            Transaction tr(*db);
            db->Execute(u"CREATE TABLE main.stalled (id bigint)"_s);
            tr.Commit();
        });
        Database::SetServerReplyMargin(20000);
        QVERIFY2(told.contains(u"δεν απάντησε εγκαίρως"_s), qPrintable(told));
        QVERIFY(waited.elapsed() < 10000);

        // The network carries again after 20 s: a connection without a bound of its own would get
        // through then, and be no refusal.
        proxy.stall(20000);
        waited.restart();
        const QString refused = toldFor([&] { Database::Open(address); });
        QVERIFY2(refused.contains(u"δεν απαντά"_s), qPrintable(refused));
        QVERIFY2(waited.elapsed() < 15000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!Database::Open(office)->TableExists(u"stalled"_s));
    }

    // Each station's session asks the server to end a transaction of it that stays silent; what
    // the address or the environment asks of the session comes after that, and wins.
    void aSessionBoundsHowLongItsTransactionMayStaySilent()
    {
        const auto bound = [](const QString& address) {
            return Database::Open(address)
                ->Scalar(u"SELECT string_agg(setting, ' ' ORDER BY name) FROM pg_settings "
                         "WHERE name IN ('idle_in_transaction_session_timeout', 'statement_timeout')"_s)
                .toString();
        };
        QCOMPARE(bound(office), u"5000 0"_s);
        QCOMPARE(bound(office + u"&options=-c%20idle_in_transaction_session_timeout%3D2500"_s), u"2500 0"_s);
        qputenv("PGOPTIONS", "-c statement_timeout=7s");
        const auto unset = qScopeGuard([] { qunsetenv("PGOPTIONS"); });
        QCOMPARE(bound(office), u"5000 7000"_s);
        QCOMPARE(bound(office + u"&options=-c%20idle_in_transaction_session_timeout%3D0"_s), u"0 0"_s);
    }

    // What pauses inside a transaction on purpose is not taken for a station that stopped
    // answering. The server counts a transaction's silence from the last statement it heard of it:
    // one that says it is still at work (a photo copied to a slow share) is heard again each time
    // the half second it keeps between two words has passed, and one that does not is ended. A
    // backup's read, which writes its files between statements and holds up no save, is still open
    // past the program's own bound. What the server heard and holds is asked of it, so that no stall
    // of a busy machine between two statements decides the test.
    void workOfItsOwnIsNotTakenForSilence()
    {
        const QString bounded = office + u"&options=-c%20idle_in_transaction_session_timeout%3D"_s;
        const auto watcher = Database::Open(office);
        const auto lastHeard = [&](qint64 pid) {
            return watcher->Scalar(u"SELECT (extract(epoch FROM state_change) * 1000000)::bigint FROM pg_stat_activity WHERE pid = ?"_s, {pid})
                .toLongLong();
        };
        // No bound on this session's silence: what it tells the server is looked at, not raced.
        const auto db = Database::Open(bounded + u"0"_s);
        db->Execute(u"CREATE TABLE IF NOT EXISTS main.at_work (n bigint)"_s);
        db->Execute(u"DELETE FROM main.at_work"_s);
        const qint64 pid = db->Scalar(u"SELECT pg_backend_pid()"_s).toLongLong();
        QCOMPARE(toldFor([&] {
                     Transaction tr(*db);
                     db->Execute(u"INSERT INTO main.at_work (n) VALUES (1)"_s);
                     for (int word = 0; word < 2; ++word) {
                         const qint64 before = lastHeard(pid);
                         QThread::msleep(600);
                         db->StillAtWork();
                         QVERIFY2(lastHeard(pid) > before, "the server heard nothing of a transaction still at work");
                     }
                     db->Execute(u"INSERT INTO main.at_work (n) VALUES (2)"_s);
                     tr.Commit();
                 }),
                 QString());
        if (QTest::currentTestFailed())
            return;
        // A bound of 1 s and a silence of 1.6 s or more: a slower machine only keeps it silent longer.
        const auto silent = Database::Open(bounded + u"1000"_s);
        QVERIFY(toldFor([&] {
                    Transaction tr(*silent);
                    silent->Execute(u"INSERT INTO main.at_work (n) VALUES (3)"_s);
                    QThread::msleep(1600);
                    silent->Execute(u"INSERT INTO main.at_work (n) VALUES (4)"_s);
                    tr.Commit();
                }).contains(u"διακόπηκε"_s));
        QCOMPARE(db->Scalar(u"SELECT string_agg(n::text, ',' ORDER BY n) FROM main.at_work"_s).toString(), u"1,2"_s);

        // The read stays silent 2 s past the bound once its rows are in the files, and is then
        // still the server's.
        const int bound = SilenceBoundMs(*watcher);
        QVERIFY2(bound > 0, "a station's session sets no bound on a silent transaction");
        int reading = -1;
        OfficeCopy::Progress progress;
        progress.copied = [&](int) {
            QThread::msleep(bound + 2000);
            reading = SessionsInTransaction(*watcher);
        };
        QTemporaryDir copies;
        QCOMPARE(OfficeCopy::Of(office)->ToFiles(copies.filePath(u"Orvalis.MDB"_s), copies.filePath(u"User.MDB"_s), progress), QString());
        QCOMPARE(reading, 1);
    }

    // A station whose connection stops in the middle of a save, for a while or for good, while two
    // stations of their own processes save other rows: the server ends the silent station's
    // transaction after the bound its session set (the one the program gives every session of its
    // own), so the others, held up by its lock until then, save again while it is still cut off,
    // and none of their saves fails; the silent station's save is told as failed and nothing of it
    // stored. The network carries again only once the others saved: what the server holds is
    // watched, not raced against a stall of a set length.
    void aStationThatStopsAnsweringHoldsNobodyUp_data()
    {
        QTest::addColumn<bool>("carried");   // false: never carried again
        QTest::newRow("stalled, then carried again") << true;
        QTest::newRow("gone for good") << false;
    }
    void aStationThatStopsAnsweringHoldsNobodyUp()
    {
        QFETCH(bool, carried);
        {
            const auto db = Database::Open(office);
            db->Execute(u"CREATE TABLE IF NOT EXISTS main.stall_saves (id bigint PRIMARY KEY, n bigint)"_s);
            db->Execute(u"DELETE FROM main.stall_saves"_s);
            db->Execute(u"INSERT INTO main.stall_saves (id, n) VALUES (0, 0), (1, 0), (2, 0)"_s);
        }
        QTemporaryDir work;
        const QString stop = work.filePath(u"stop"_s);
        std::vector<std::unique_ptr<QProcess>> savers;
        for (const int who : {1, 2}) {
            auto& p = savers.emplace_back(std::make_unique<QProcess>());
            p->start(QCoreApplication::applicationFilePath(), {u"--child"_s, u"saver"_s, office, QString::number(who), stop});
            QVERIFY(p->waitForStarted());
        }
        const auto stored = [this](int who) {
            return Database::Open(office)->Scalar(u"SELECT n FROM main.stall_saves WHERE id = ?"_s, {who}).toLongLong();
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored(1) > 0 && stored(2) > 0, 30000);

        WireProxy proxy(ServerCluster::Shared().socketFolder());
        const QString address = u"postgresql://orvalis@127.0.0.1:%1%2"_s.arg(proxy.port()).arg(QUrl(office).path());
        const auto station = Database::Open(address, 2000);
        const int bound = SilenceBoundMs(*station);
        QVERIFY2(bound > 0, "the station's session sets no bound on a silent transaction");
        const qint64 stationPid = station->Scalar(u"SELECT pg_backend_pid()"_s).toLongLong();
        // Gone for good, the station itself gives up on its own deadline.
        Database::SetServerReplyMargin(carried ? 20000 : 1000);
        const auto margin = qScopeGuard([] { Database::SetServerReplyMargin(20000); });
        // What the server holds while the station's network is stalled, seen from a connection of
        // its own: first the others waiting for the station's lock, then the station's session
        // gone and the others saving past where they were. A station carried again is so then, or
        // when that was not seen in time, so that the test goes on to tell it.
        QString watched;
        std::thread watch;
        const auto watching = [&] {
            const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(office.toUtf8().constData()), &PQfinish);
            const auto value = [&](const char* sql, const QByteArray& parameter = QByteArray()) {
                const char* values[] = {parameter.constData()};
                const std::unique_ptr<PGresult, decltype(&PQclear)> res(
                    PQexecParams(conn.get(), sql, parameter.isNull() ? 0 : 1, nullptr, values, nullptr, nullptr, 0), &PQclear);
                return PQntuples(res.get()) > 0 ? QByteArray(PQgetvalue(res.get(), 0, 0)).toLongLong() : -1;
            };
            const auto comes = [](const std::function<bool()>& seen) {
                for (QDeadlineTimer t(TestWaitMillis); !t.hasExpired(); QThread::msleep(20))
                    if (seen())
                        return true;
                return seen();
            };
            const char* others = "SELECT sum(n) FROM main.stall_saves WHERE id IN (1, 2)";
            if (!comes([&] { return value("SELECT count(*) FROM pg_locks WHERE NOT granted AND locktype = 'advisory'") > 0; }))
                watched = u"the others never waited for the station's lock"_s;
            else if (!comes([&] { return value("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", QByteArray::number(stationPid)) == 0; }))
                watched = u"the server never ended the silent station's session"_s;
            else if (const qint64 held = value(others); !comes([&] { return value(others) > held + 4; }))
                watched = u"the others saved nothing while the station was cut off"_s;
            if (carried)
                proxy.stall(0);
        };
        const QString told = toldFor([&] {
            Transaction tr(*station);
            station->Execute(u"UPDATE main.stall_saves SET n = n + 1 WHERE id = 0"_s);
            proxy.stall();
            watch = std::thread(watching);
            station->Execute(u"UPDATE main.stall_saves SET n = n + 1 WHERE id = 0"_s);
            tr.Commit();
        });
        if (watch.joinable())
            watch.join();
        QVERIFY2(watched.isEmpty(), qPrintable(watched));
        QVERIFY2(told.contains(carried ? u"διακόπηκε"_s : u"δεν απάντησε εγκαίρως"_s), qPrintable(told));
        QCOMPARE(stored(0), 0);
        // The others go on saving a while after it.
        const qint64 before = stored(1) + stored(2);
        QTRY_VERIFY_WITH_TIMEOUT(stored(1) + stored(2) > before + 4, 30000);

        QFile(stop).open(QIODevice::WriteOnly);
        for (const int who : {1, 2}) {
            QProcess& p = *savers.at(size_t(who - 1));
            QVERIFY(p.waitForFinished(60000));
            const QByteArray out = p.readAllStandardOutput();
            qInfo("station %d: %s", who, out.trimmed().constData());
            QVERIFY2(figure(out, "failed") == 0, p.readAllStandardError().constData());
            QCOMPARE(stored(who), figure(out, "saves"));
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(app.arguments().mid(2));
    tst_OfficeServer t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_officeserver.moc"
