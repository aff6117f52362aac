// The database layer on an office server: the same calls as on the files give the same answers.
#include "platform/engines/Database.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/engines/ServerEngine.h"
#include "platform/engines/ServerAddress.h"
#include "platform/engines/ServerFault.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/SqlFunctions.h"
#include "platform/engines/StatementText.h"
#include "platform/engines/WriterQueue.h"
#include "support/ToldWait.h"
#include "core/Schema.h"
#include "support/EngineAnswer.h"
#include "support/ServerCluster.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QProcess>
#include <QUrl>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// The rows of a test that runs once on the files and once on the server.
static void onBothEngines()
{
    // One boolean column is enough: Qt Test runs a test's body once for each row, so a body that
    // fetches "server" opens its own files or its own server database, and a failure is reported
    // under the row's name.
    QTest::addColumn<bool>("server");
    QTest::newRow("files") << false;
    QTest::newRow("server") << true;
}

// The program's schema on files and on a fresh database of the server, side by side.
struct BothOffices
{
    // Members are destroyed in reverse order, so the directory goes last, after the Database that
    // still holds a file open inside it.
    QTemporaryDir dir;
    // This database already holds the program's tables: the constructor applies the schema to the
    // files alone and merely opens the server's side.
    QString address = ServerCluster::Shared().officeDatabase();
    std::unique_ptr<Database> files, server;
    BothOffices()
    {
        // The file starts empty, so its Main schema has to be applied before a statement names a
        // table. Whatever a test stores afterwards goes into both databases separately; nothing
        // here copies rows from one to the other.
        files = Database::Create(dir.filePath(QStringLiteral("Orvalis.MDB")));
        ApplySchema(*files, DbFile::Main);
        server = Database::Open(address);
    }
    ~BothOffices()
    {
        // The connection is closed before the database is dropped, because PostgreSQL refuses to
        // drop a database that still has sessions unless it is forced. The files need no such
        // step: their connection closes with the member, ahead of the directory.
        server.reset();
        ServerCluster::Shared().drop(address);
    }
};

// The change notices' numbers as they stand, in order: what a failed write left behind.
static QString storedSeqs(Database& d)
{
    // Gives for instance "1,4", and an empty string for an empty table. The order is that of the
    // key, not of writing, so both engines give the same text for the same rows.
    QStringList rows;
    for (auto rs = d.OpenRecordset(QStringLiteral("SELECT seq FROM dbupdates ORDER BY seq")); !rs->isEOF(); rs->MoveNext())
        rows << rs->Fields(0).toString();
    return rows.join(u',');
}

// Sends statements through Database to a PostgreSQL server and checks the answers, in part against
// SQLite files given the same statements. Tests either use the shared connection db with the
// tables t and plain, which init() makes anew, or open a whole office of their own and drop it at
// the end. Where both engines are compared, the expected value is often written down as well,
// since agreement alone would also pass when both are wrong. The test of certificates stands last
// because it restarts the server and closes db first.
class tst_ServerDatabase : public QObject
{
    Q_OBJECT

    QString address;
    // Shared by the tests that work on t and plain, so a test that changes something of the
    // session, such as the busy timeout, has to put it back. The certificate test leaves it null.
    std::unique_ptr<Database> db;
    // Declared before the Database that lives in it, so that it is removed after that one is
    // closed.
    QTemporaryDir filesDir;
    // Both stay null until the first row of countedKeysNumberAsOnTheFiles() makes them; its later
    // rows reuse them and begin by emptying clients.
    std::unique_ptr<Database> files;     // the office's schema on files and on the server, side by side
    std::unique_ptr<Database> office;

private slots:
    // The order matters: Database::Open refuses a database that lacks the program's schema, as
    // failuresSayWhatWentWrong() checks, so the schema is made first, by address. The functions
    // are installed through the open connection, and statements that call jetlike or instr need
    // them.
    void initTestCase()
    {
        address = ServerCluster::Shared().emptyDatabase();
        Database::CreateServerSchema(address, QStringLiteral("main"));
        db = Database::Open(address);
        InstallServerFunctions(*db);
    }
    // Qt Test calls this before each test function and again before each data row. Both tables are
    // therefore new every time: ids count from 1, and a column that a test added with ALTER TABLE
    // is gone.
    void init()
    {
        db->Execute(QStringLiteral("DROP TABLE IF EXISTS t"));
        db->Execute(QStringLiteral("DROP TABLE IF EXISTS plain"));
        // The last column plays the part of SQLite's rowid. It has a sequence of its own beside
        // that of id, so the two numbers can run apart, and SELECT * through Database leaves it
        // out. The Greek collation on name lets the tests compare Greek texts as the files'
        // columns do.
        db->Execute(QStringLiteral("CREATE TABLE main.t (id bigserial PRIMARY KEY, name text COLLATE main.greekci, "
                                   "n bigint, price double precision, data bytea, rowid bigserial NOT NULL UNIQUE)"));
        // This table has no key besides the hidden one, so a dynaset can find its rows by rowid
        // alone.
        db->Execute(QStringLiteral("CREATE TABLE main.plain (v text, rowid bigserial NOT NULL UNIQUE)"));
    }
    // The connections are closed here, while the test object still lives, rather than in the
    // member destructors. db may be null already, and resetting an empty pointer does nothing.
    void cleanupTestCase()
    {
        db.reset();
        files.reset();
        office.reset();
    }

    // Each row holds a statement as written for the files, the exact text the server should be
    // sent for it, and the number of parameters. The comparison is byte for byte, so doubled
    // blanks and repeated COLLATE clauses in the expected texts are part of them.
    void placeholdersSkipTextsNamesAndComments_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("server");
        // This is the highest parameter number, not the number of question marks: "?2, ?1, ?2" has
        // three marks and counts 2.
        QTest::addColumn<int>("count");
        QTest::newRow("bare") << "SELECT ?, ?" << QByteArray("SELECT $1, $2") << 2;
        // A numbered mark keeps its number, and a repeated one refers to the same value again, so
        // two values serve three places.
        QTest::newRow("numbered") << "SELECT ?2, ?1, ?2" << QByteArray("SELECT $2, $1, $2") << 2;
        // A bare mark takes the number after the highest one used so far, as in SQLite. After ?3
        // that is $4, and the count is 4 although the statement holds two marks.
        QTest::newRow("bare after numbered") << "SELECT ?3, ?" << QByteArray("SELECT $3, $4") << 4;
        // The doubled quote does not end the text, so both question marks before the comma are
        // letters of it, and the one after the comma is the first parameter.
        QTest::newRow("text") << "SELECT 'a?''?', ?" << QByteArray("SELECT 'a?''?', $1") << 1;
        QTest::newRow("name") << "SELECT \"a?\" FROM t WHERE x=?" << QByteArray("SELECT \"a?\" FROM t WHERE x=$1") << 1;
        // The comment up to the line's end and the one between signs are both copied unchanged.
        // The mark after them is still found and becomes $2, which shows that the reading resumes
        // where each comment ends.
        QTest::newRow("comments") << "SELECT ? -- ?\n, /* ? */ ?" << QByteArray("SELECT $1 -- ?\n, /* ? */ $2") << 2;
        // The semicolon and the question mark sit inside a text that also holds a letter of two
        // bytes in UTF-8; neither may end the text early. The joined result is put in brackets and
        // given the "C" collation, so that it compares by code point.
        QTest::newRow("greek") << "SELECT 'ά;?' || ?" << QByteArray("SELECT ('ά;?' || $1) COLLATE \"C\"") << 1;
        // The server keeps names in lower case, so a quoted name is lowered to find its column.
        // The name after COLLATE is a collation's, and "C" would not be found as "c", so it stays
        // as written.
        QTest::newRow("quoted name, collation") << "SELECT \"InDate\" COLLATE \"C\" FROM \"T\""
                                                << QByteArray("SELECT \"indate\" COLLATE \"C\" FROM \"t\"") << 0;
        // SQLite's BINARY becomes the server's "C" where it follows COLLATE. The same word as a
        // column's name, on the right of OR, is left alone.
        QTest::newRow("the files' binary collation") << "SELECT a FROM t WHERE a=? COLLATE binary OR binary=?"
                                                     << QByteArray("SELECT a FROM t WHERE a=$1 COLLATE \"C\" OR binary=$2") << 2;
        // SQLite takes Null as smaller than every value, which puts it first going up, while
        // PostgreSQL puts it last. The first item is therefore given NULLS FIRST, and the second
        // keeps the place it states. The comma inside f(b, ?) does not start a new item, and LIMIT
        // ends the list.
        QTest::newRow("an order, Nulls placed as on the files where it does not place them")
            << "SELECT a FROM t ORDER BY a, CAST(f(b, ?) AS INTEGER) DESC NULLS LAST LIMIT 10 -- c"
            << QByteArray("SELECT a FROM t ORDER BY a NULLS FIRST, CAST(f(b, $1) AS INTEGER) DESC NULLS LAST LIMIT 10 -- c") << 1;
        // The collation is set on the bracketed run and not on one operand, so the whole joined
        // text compares by code point. The run ends at AS, = or LIKE, while a CASE with its END, a
        // bracketed name and a function call count as single operands. The argument of upper()
        // gets an ICU collation, because the change of case follows the collation on the server.
        QTest::newRow("a run of || compares by code point")
            << "SELECT a || '-' || t.b AS c FROM t WHERE upper(a) || ? = ? OR CASE WHEN a THEN 1 END || (b) || f(a, b) LIKE ? ORDER BY t.b"
            << QByteArray("SELECT (a || '-' || t.b) COLLATE \"C\" AS c FROM t WHERE (upper((a) COLLATE \"und-x-icu\") || $1) COLLATE \"C\" = $2 "
                          "OR (CASE WHEN a THEN 1 END || (b) || f(a, b)) COLLATE \"C\"  COLLATE \"C\" ILIKE ($3) COLLATE \"C\" ESCAPE '' "
                          "ORDER BY t.b NULLS FIRST") << 3;
        // The cast belongs to the operand it follows, so the run starts at pg_typeof and the
        // brackets enclose the cast too.
        QTest::newRow("a run of || after the server's own cast")
            << "SELECT pg_typeof(a)::text || b FROM t" << QByteArray("SELECT (pg_typeof(a)::text || b) COLLATE \"C\" FROM t") << 0;
        // The window's order and the statement's own order are treated one by one: b going down
        // gets NULLS LAST and b going up NULLS FIRST. rowid is declared NOT NULL, so its item
        // needs no placing, and PARTITION BY is not an order at all.
        QTest::newRow("an order by rowid and a window's order")
            << "SELECT rank() OVER (PARTITION BY a ORDER BY b DESC) FROM t ORDER BY t.rowid, b"
            << QByteArray("SELECT rank() OVER (PARTITION BY a ORDER BY b DESC NULLS LAST) FROM t ORDER BY t.rowid, b NULLS FIRST") << 0;
        // The files' LIMIT below zero is none, their OFFSET below zero none, their division by
        // zero Null: the server is told so where a value decides.
        QTest::newRow("a bound limit and offset")
            << "SELECT a FROM t LIMIT ? OFFSET a - 1"
            << QByteArray("SELECT a FROM t LIMIT nullif(greatest(($1), -1::bigint), -1) OFFSET greatest((a - 1), 0::bigint)") << 1;
        // nullif(x, 0) turns a zero divisor into Null, and a division by Null is Null, where the
        // server would otherwise raise an error. The wrapping takes in exactly the divisor: in a /
        // f(b) * 2 it closes before the multiplication, a sign stays with its column, and a CASE
        // is taken up to its END. A divisor that is a parameter alone is passed on as it is.
        QTest::newRow("divisors")
            << "SELECT 1/0, a % (b - 1), a / f(b) * 2, a / -b.c, a / CASE WHEN b THEN 0 END, a / ?"
            << QByteArray("SELECT 1/nullif(0, 0), a % nullif((b - 1), 0), a / nullif(f(b), 0) * 2, a / nullif(-b.c, 0), "
                          "a / nullif(CASE WHEN b THEN 0 END, 0), a / $1") << 1;
        // The text between the $f$ marks belongs to the server. No name in it is lowered, LIKE
        // stays LIKE and the question mark is no parameter, hence the count of 0.
        QTest::newRow("a server's function body kept whole")
            << "CREATE FUNCTION f() RETURNS text AS $f$ SELECT \"Mixed\" LIKE ? $f$ LANGUAGE sql"
            << QByteArray("CREATE FUNCTION f() RETURNS text AS $f$ SELECT \"Mixed\" LIKE ? $f$ LANGUAGE sql") << 0;
        // In SQLite LIKE, IS and = have the same rank and are read from left to right, so "a LIKE
        // ? IS NOT NULL" tests the answer of LIKE. The pattern has to end before IS, = or <>; were
        // it to run on, the test would become part of the pattern.
        QTest::newRow("LIKE before IS and =")
            << "SELECT a LIKE ? IS NOT NULL, (b LIKE 'x') = 1, c LIKE 'y' <> 0 FROM t"
            << QByteArray("SELECT a  COLLATE \"C\" ILIKE ($1) COLLATE \"C\" ESCAPE '' IS NOT NULL, (b  COLLATE \"C\" ILIKE ('x') COLLATE \"C\" ESCAPE '') = 1, "
                          "c  COLLATE \"C\" ILIKE ('y') COLLATE \"C\" ESCAPE '' <> 0 FROM t") << 1;
        // PostgreSQL takes a backslash as the escape character when none is named and SQLite has
        // none, so ESCAPE '' switches it off. An ESCAPE the statement states is kept. The pattern
        // may be a whole run of ||, and ends at AND, OR or a closing bracket.
        QTest::newRow("LIKE without an escape character")
            << "SELECT a FROM t WHERE a LIKE ? || '%' AND (b NOT LIKE 'x\\_') OR c LIKE ? ESCAPE '!'"
            << QByteArray("SELECT a FROM t WHERE a  COLLATE \"C\" ILIKE (($1 || '%') COLLATE \"C\") COLLATE \"C\" ESCAPE '' AND (b COLLATE \"C\" NOT ILIKE "
                          "('x\\_') COLLATE \"C\" ESCAPE '') OR c  COLLATE \"C\" ILIKE ($2) COLLATE \"C\" ESCAPE '!'")
            << 2;
        // Here the pattern is ended by the bracket that closes the subquery and by the word FROM.
        // A bracketed pattern keeps its own brackets inside those that are added.
        QTest::newRow("LIKE in a subquery, a list")
            << "SELECT (SELECT 1 WHERE a LIKE (b)), c LIKE d FROM t"
            << QByteArray("SELECT (SELECT 1 WHERE a  COLLATE \"C\" ILIKE ((b)) COLLATE \"C\" ESCAPE ''), c  COLLATE \"C\" ILIKE (d) COLLATE \"C\" ESCAPE '' FROM t")
            << 0;
        // The ICU collation goes on the argument at each level, inside lower() as well as around
        // the joined text given to upper(). A function called with its schema's name is left
        // alone, so the program's own main.upper can be reached.
        QTest::newRow("case changed as on the files")
            << "SELECT upper(a || lower(?)), main.upper(b) FROM t"
            << QByteArray("SELECT upper(((a || lower(($1) COLLATE \"und-x-icu\")) COLLATE \"C\") COLLATE \"und-x-icu\"), main.upper(b) FROM t") << 1;
        // The office's schema notes its Greek columns as it is declared; this test has none yet.
        statement::NoteGreekColumn("loc_name");
        // With loc_name noted as Greek, a CASE that may give it is marked "C", since it would
        // otherwise carry the column's collation on the server. A collation written inside the
        // CASE, even in a WHEN, becomes that of the whole, as in the third CASE. In the last one
        // the branch is a joined text that already compares by code point, so nothing is added
        // around it.
        QTest::newRow("a CASE that gives a Greek column compares as on the files")
            << "SELECT CASE WHEN a THEN loc_name ELSE '' END || b, max(CASE x WHEN 1 THEN t.\"Loc_Name\" COLLATE BINARY END) "
               "FROM t WHERE CASE WHEN a = ? COLLATE GREEKCI THEN (SELECT b COLLATE BINARY) ELSE loc_name END = ? "
               "AND CASE WHEN a THEN loc_name || '' ELSE b END = ''"
            << QByteArray("SELECT ((CASE WHEN a THEN loc_name ELSE '' END) COLLATE \"C\" || b) COLLATE \"C\", "
                          "max((CASE x WHEN 1 THEN t.\"loc_name\" COLLATE \"C\" END) COLLATE \"C\") FROM t "
                          "WHERE (CASE WHEN a = $1 COLLATE GREEKCI THEN (SELECT b COLLATE \"C\") COLLATE \"C\" ELSE loc_name END) COLLATE GREEKCI = $2 "
                          "AND CASE WHEN a THEN (loc_name || '') COLLATE \"C\" ELSE b END = ''") << 2;
        // A function given a Greek column gets "C", and ifnull(a, b) of unmarked columns is left
        // alone. A collation written among the arguments passes outwards, here from nullif to
        // trim, but one inside a subquery does not reach the function around it. A subquery gets a
        // collation where it stands for a value, and none as a table, as the list of an IN or
        // under EXISTS.
        QTest::newRow("an ifnull of a Greek column and a subquery that gives one compare as on the files")
            << "SELECT coalesce(a, t.loc_name), ifnull(a, b), trim(nullif(a, b COLLATE GREEKCI)), ltrim(a, (SELECT b COLLATE GREEKCI)), "
               "(SELECT \"LOC_NAME\" AS n FROM t), (SELECT a FROM t) FROM t, (SELECT loc_name FROM t) q "
               "WHERE max((SELECT loc_name FROM t)) IN (SELECT loc_name FROM t) AND EXISTS (SELECT loc_name FROM t)"
            << QByteArray("SELECT coalesce(a, t.loc_name) COLLATE \"C\", ifnull(a, b), trim(nullif(a, b COLLATE GREEKCI) COLLATE GREEKCI) COLLATE GREEKCI, "
                          "ltrim(a, (SELECT b COLLATE GREEKCI) COLLATE \"C\") COLLATE \"C\", (SELECT \"loc_name\" AS n FROM t) COLLATE \"C\", (SELECT a FROM t) "
                          "FROM t, (SELECT loc_name FROM t) q WHERE max((SELECT loc_name FROM t) COLLATE \"C\") IN (SELECT loc_name FROM t) "
                          "AND EXISTS (SELECT loc_name FROM t)") << 0;
    }
    void placeholdersSkipTextsNamesAndComments()
    {
        QFETCH(QString, sql);
        QFETCH(QByteArray, server);
        QFETCH(int, count);
        // It starts at a number no row expects, so a translation that failed to set the count
        // could not pass in the rows that expect 0.
        int n = -1;
        // The local variable named server does not get in the way: before :: C++ looks only for
        // namespaces, types and templates.
        QCOMPARE(server::Translate(sql, &n), server);
        QCOMPARE(n, count);
    }

    void valuesComeBackAsFromTheFiles()
    {
        // The length is given because the first byte is zero, and counting up to a zero would make
        // the array empty. The six bytes are zero, 1, 255, a quote, a backslash and x, so signs
        // that have a meaning in SQL are among them.
        const QByteArray bytes("\0\x01\xff'\\x", 6);
        // A text with quotes of its own shows that values travel beside the statement and not as
        // part of its words: it has to come back letter for letter.
        const QString evil = QStringLiteral("x' OR '1'='1");
        // 1 shifted by 40 is 1099511627776, more than 32 bits hold, so a number narrowed on its
        // way to the server or back would show.
        db->Execute(QStringLiteral("INSERT INTO t (name, n, price, data) VALUES (?, ?, ?, ?)"),
                    {evil, qint64(1) << 40, 0.1, bytes});
        // A boolean goes into a number column as 1, as SQLite keeps it, and is read back below as
        // a whole number. The two invalid QVariants are stored as Null.
        db->Execute(QStringLiteral("INSERT INTO t (name, n, price, data) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("Ωμέγα"), true, QVariant(), QVariant()});
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM t ORDER BY id"));
        // Five names for a table of six columns: the hidden rowid is not among them.
        QCOMPARE(rs->FieldNames(), QStringList({"id", "name", "n", "price", "data"}));
        QCOMPARE(rs->Fields(QStringLiteral("name")).toString(), evil);
        QCOMPARE(rs->Fields(QStringLiteral("n")).typeId(), QMetaType::LongLong);
        QCOMPARE(rs->Fields(QStringLiteral("n")).toLongLong(), qint64(1) << 40);
        QCOMPARE(rs->Fields(QStringLiteral("price")).toDouble(), 0.1);
        QCOMPARE(rs->Fields(QStringLiteral("data")).toByteArray(), bytes);
        rs->MoveNext();
        // Here the name is asked in capitals: a field is found whatever the case of its letters.
        QCOMPARE(rs->Fields(QStringLiteral("NAME")).toString(), QStringLiteral("Ωμέγα"));
        QCOMPARE(rs->Fields(QStringLiteral("n")).toLongLong(), 1);
        QVERIFY(IsNull(rs->Fields(QStringLiteral("price"))));
        // A whole sum is a whole number, as on the files; a parameter the statement does not type.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT sum(n) FROM t")).typeId(), QMetaType::LongLong);
        // Nothing beside the first mark tells the server its type. Its value is Null, so the
        // condition holds for both rows and the count is 2, although n is 1 in one of them.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE ? IS NULL OR n = ?"), {QVariant(), 1}).toInt(), 2);
        bool found = true;
        // An empty result and a row that holds Null both read as Null, so found tells them apart.
        // It starts as true to show that the call clears it.
        QVERIFY(IsNull(db->Scalar(QStringLiteral("SELECT n FROM t WHERE n = -5"), {}, &found)));
        QVERIFY(!found);
        // One mark and two values: the number of values has to be that of the parameters, and a
        // surplus one is refused rather than dropped.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->Execute(QStringLiteral("SELECT ?"), {1, 2}));
        // Streamed, each row reads as the snapshot's, as it does on the files.
        int at = 0;
        // The callback runs once for each row while StreamRows() is at work. The counter, raised
        // at each call, pairs the streamed row with the snapshot's row of the same place; both
        // statements order by id, so the places agree.
        db->StreamRows(QStringLiteral("SELECT id, name, n, price, data FROM t ORDER BY id"), {}, [&](const StreamedRow& row) {
            const QVariantList& want = rs->rows().at(size_t(at++));
            for (int c = 0; c < want.size(); ++c) {
                QCOMPARE(row.value(c), want.at(c));
                QCOMPARE(row.isNull(c), IsNull(want.at(c)));
            }
            QCOMPARE(row.integer(2), NullToZero(want.at(2)));
            QCOMPARE(row.real(3), want.at(3).toDouble());
            QCOMPARE(row.bytes(1), want.at(1).toString().toUtf8());
        });
        // Without this check a stream that never called back would pass, since the comparisons sit
        // inside the callback.
        QCOMPARE(at, 2);
    }

    void newRowsReportTheirIdAndTheHiddenKeyStaysHidden()
    {
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('b')"));
        // init() has made the table and its sequences anew, so the second row of t is number 2
        // whatever ran before.
        QCOMPARE(db->LastInsertId(), 2);
        db->Execute(QStringLiteral("INSERT INTO plain (v) VALUES ('x')"));
        // This table has no id column, so the number reported is the hidden key, which counts from
        // 1 on its own.
        QCOMPARE(db->LastInsertId(), 1);
        QCOMPARE(db->FieldNames(QStringLiteral("plain")), QStringList({"v"}));
        QCOMPARE(db->OpenRecordset(QStringLiteral("SELECT * FROM plain"))->FieldNames(), QStringList({"v"}));
        // The hidden key appears when the statement names it, and in the place where it is named.
        QCOMPARE(db->OpenRecordset(QStringLiteral("SELECT rowid, v FROM plain"))->FieldNames(), QStringList({"rowid", "v"}));
        // A dynaset edits, adds and deletes rows of a table without a key of its own.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM plain"), {}, RecordsetType::Dynaset);
        QCOMPARE(rs->FieldNames(), QStringList({"v"}));
        // The steps leave one row: x is edited to y, z is added, and MoveFirst with Delete removes
        // y. Each step has to find its row by rowid, as the table offers nothing else.
        rs->Edit();
        rs->SetField(QStringLiteral("v"), QStringLiteral("y"));
        rs->Update();
        rs->AddNew();
        rs->SetField(QStringLiteral("v"), QStringLiteral("z"));
        rs->Update();
        rs->MoveFirst();
        rs->Delete();
        QCOMPARE(db->Scalar(QStringLiteral("SELECT string_agg(v, ',') FROM plain")).toString(), QStringLiteral("z"));

        // A row added through a dynaset is edited through it again: by its hidden key, also where
        // the table's counted key runs apart from it.
        db->Execute(QStringLiteral("INSERT INTO t (id, name) VALUES (100, 'far')"));
        // In t the two keys now differ. Rows a and b have id and rowid 1 and 2; the row with id
        // 100 brought its own id but took rowid 3; so the row added here gets id 3 and rowid 4. An
        // edit that mixed up the two numbers would change the wrong row or none.
        for (const QString& table : {QStringLiteral("t"), QStringLiteral("plain")}) {
            const QString column = table == QLatin1String("t") ? QStringLiteral("name") : QStringLiteral("v");
            // The condition finds nothing, so the dynaset holds just the row added through it, and
            // MoveFirst() below comes back to that one.
            auto added = db->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE %2 = 'none'").arg(table, column), {},
                                           RecordsetType::Dynaset);
            QVERIFY(added->isEOF());
            added->AddNew();
            added->SetField(column, QStringLiteral("added"));
            added->Update();
            const qint64 id = added->LastModifiedId();
            added->MoveFirst();
            added->Edit();
            added->SetField(column, QStringLiteral("edited"));
            added->Update();
            // One row edited and, further down, none still named 'added': the second Update()
            // changed the row that the first had stored and did not add another. For t the id
            // reported must also be the table's own key and not the hidden one.
            QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'edited'").arg(table, column)).toInt(), 1);
            if (table == QLatin1String("t"))
                QCOMPARE(db->Scalar(QStringLiteral("SELECT id FROM t WHERE name = 'edited'")).toLongLong(), id);
            QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'added'").arg(table, column)).toInt(), 0);
        }
    }

    void transactionsNestAndAFailedStatementUndoesOnlyItself()
    {
        QStringList events;
        {
            Transaction outer(*db);
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('outer')"));
            // The callback is registered inside the outer transaction and has to wait for its
            // commit. The list is still empty right before Commit() and holds the one event after
            // it.
            db->AfterCommit([&] { events << "first"; });
            {
                // Leaving the block without Commit() rolls back to the inner transaction's start:
                // 'inner lost' goes, 'outer' stays.
                Transaction inner(*db);
                db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('inner lost')"));
            }
            // On the files a failed statement leaves the transaction open: so it does here.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db->Execute(QStringLiteral("INSERT INTO t (id) VALUES (1), (1)")));
            // PostgreSQL refuses further statements after an error until a rollback, at least to a
            // savepoint. That this row is taken shows the failed statement was undone alone, with
            // the transaction still usable.
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
            QVERIFY(events.isEmpty());
            outer.Commit();
        }
        QCOMPARE(events, QStringList({"first"}));
        bool restored = false;
        {
            // This transaction ends without Commit(), so its destructor rolls back and runs what
            // was registered with OnRollback().
            Transaction lost(*db);
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('lost')"));
            db->OnRollback([&] { restored = true; });
        }
        QVERIFY(restored);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT string_agg(name, ',' ORDER BY id) FROM t")).toString(), QStringLiteral("outer,kept"));
    }

    // A statement inside a transaction goes to the server with its savepoint in one round trip:
    // unprepared on its first run, prepared with it on the second, prepared before from the third.
    // Wherever it fails, it alone is undone, and so is one the server refused for its plan or its
    // parameters' types before it is sent again.
    void aFailedStatementAnywhereInATransactionUndoesOnlyItself_data()
    {
        // The number is the run of the INSERT that is given a key already taken. The other runs of
        // the four succeed, before it as well as after it.
        QTest::addColumn<int>("failing");
        QTest::newRow("first run") << 1;
        QTest::newRow("second run") << 2;
        QTest::newRow("third run") << 3;
    }
    void aFailedStatementAnywhereInATransactionUndoesOnlyItself()
    {
        QFETCH(int, failing);
        // A connection of its own, on which these statements have not been prepared yet. On the
        // shared one an earlier row would already have run them, and "first run" would no longer
        // be the first.
        const auto own = Database::Open(address);
        // This row is stored before the transaction begins, and its key 1 is the one the failing
        // run collides with.
        own->Execute(QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'there')"));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(own->OpenRecordset(QStringLiteral("SELECT * FROM plain"))->FieldNames(), QStringList({"v"}));
        const QString insert = QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)");
        // The first parameter has nothing that gives it a type. Its value is Null, so the
        // condition is true for every row and the count is that of the whole table.
        const QString count = QStringLiteral("SELECT count(*) FROM t WHERE ? IS NULL OR id > ?");
        {
            Transaction tr(*own);
            for (int run = 1; run <= 4; ++run) {
                if (run == failing)
                    QVERIFY_THROWS_EXCEPTION(DatabaseError, own->Execute(insert, {1, QStringLiteral("twice")}));
                else
                    own->Execute(insert, {10 + run, QStringLiteral("run %1").arg(run)});
                // The row stored beforehand plus one for each run so far, less the one that
                // failed. With the second run failing the counts are 2, 2, 3 and 4.
                QCOMPARE(own->Scalar(count, {QVariant(), 0}).toInt(), run + 1 - (run >= failing ? 1 : 0));
            }
            // The two reads before the transaction have had SELECT * FROM plain prepared with one
            // column. After the change PostgreSQL refuses such a plan because its result has
            // another shape; the statement has to be sent anew without harm to the transaction
            // around it.
            own->Execute(QStringLiteral("ALTER TABLE main.plain ADD COLUMN w text"));
            QCOMPARE(own->OpenRecordset(QStringLiteral("SELECT * FROM plain"))->FieldNames(), QStringList({"v", "w"}));
            // The condition leaves out the row with id 1 and takes the three runs that succeeded,
            // whose ids are among 11 to 14.
            own->Execute(QStringLiteral("UPDATE t SET n = 5 WHERE id > 10"));
            tr.Commit();
        }
        QStringList expected{QStringLiteral("there")};
        for (int run = 1; run <= 4; ++run)
            if (run != failing)
                expected << QStringLiteral("run %1").arg(run);
        // Read through the other connection, which sees what was committed and nothing of the
        // session under test. The ids grow with the runs, so the order of names is that of the
        // runs, with the failed one left out.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT string_agg(name, ',' ORDER BY id) FROM t")).toString(), expected.join(u','));
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE n = 5")).toInt(), 3);
        QCOMPARE(db->FieldNames(QStringLiteral("plain")), QStringList({"v", "w"}));
    }

    void writersTakeTurnsAsOnTheFiles()
    {
        // It waits no more than 100 ms for the lock, so the refusals expected below come quickly.
        auto other = Database::Open(address, 100);
        {
            Transaction tr(*db);
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
            try {
                // The refusal comes from starting the transaction and not from its first write: a
                // transaction claims the writers' lock as it begins.
                Transaction second(*other);
                QFAIL("a second station's transaction began while the first held the lock");
            } catch (const DatabaseError& e) {
                QVERIFY2(e.isBusy(), qPrintable(e.message()));
            }
            tr.Commit();
        }
        // With the first transaction committed the same station can begin at once. It holds the
        // lock from here to its own commit, through the three single statements that db attempts.
        Transaction second(*other);
        other->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('y')"));
        // A write of one statement, outside any transaction, waits for the lock as well.
        for (const QString& sql : {QStringLiteral("INSERT INTO t (name) VALUES ('z')"), QStringLiteral("UPDATE t SET n = 1"),
                                   QStringLiteral("DELETE FROM t")}) {
            try {
                db->SetBusyTimeout(100);
                db->Execute(sql);
                QFAIL(qPrintable(QStringLiteral("written past the other station's lock: ") + sql));
            } catch (const DatabaseError& e) {
                QVERIFY2(e.isBusy(), qPrintable(e.message()));
            }
        }
        // The wait is put back to the value used elsewhere, as db serves the later tests too.
        db->SetBusyTimeout(10000);
        // Reading is not held up by the other station's lock. It sees the one committed row: not
        // the pending 'y', nor a trace of the three refused statements, among which a DELETE would
        // have emptied the table.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        second.Commit();
        db->Execute(QStringLiteral("UPDATE t SET n = 2"));
        // After the commit the same connection can write again, and its UPDATE finds both 'x' and
        // 'y'.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE n = 2")).toInt(), 2);
    }

    // Past the threshold a wait for another station's lock names that station, as the files' does;
    // giving up cancels the claim at once as a busy failure that leaves nothing written, and a wait
    // let go on ends with the write. A write that is only slow, with the lock taken, is not told.
    void aLongWaitForTheLockNamesTheHolderAndCanBeGivenUp_data()
    {
        // The flag chooses how the lock is claimed: by the start of a transaction, or by a single
        // statement outside one. The last row has no holder, so nothing is waited for.
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<QString>("held");   // "given up", "waited", or "" with no holder
        QTest::newRow("transaction given up") << true << u"given up"_qs;
        QTest::newRow("transaction waited") << true << u"waited"_qs;
        QTest::newRow("one statement given up") << false << u"given up"_qs;
        QTest::newRow("one statement waited") << false << u"waited"_qs;
        QTest::newRow("slow, not waiting") << false << QString();
    }

    void aLongWaitForTheLockNamesTheHolderAndCanBeGivenUp()
    {
        QFETCH(bool, transaction);
        QFETCH(QString, held);
        const bool giveUp = held == u"given up";
        auto other = Database::Open(address);
        // The name is set for the whole session, since the last argument is false. Its second and
        // third parts, the station and the user, are what the message expected below is made of.
        other->Scalar(QStringLiteral("SELECT set_config('application_name', 'Orvalis/GRAFEIO-3/maria/77', false)"));
        // Beginning the transaction is enough to hold the lock; it writes nothing, so the rows
        // counted at the end are those of db alone.
        auto holder = held.isEmpty() ? nullptr : std::make_unique<Transaction>(*other);
        // The observer is told of a wait once it has lasted 150 ms, and what it returns decides:
        // true waits on, false gives up. In the "waited" rows the holder is let go from within the
        // observer, at call 3, while the waiting write is still under way.
        ToldWait told;
        told.install(
            [&](int call) {
                if (call == 3 && !giveUp)
                    holder.reset();
                return !giveUp;
            },
            150);
        // The observer is not tied to this test and refers to its local variables, so it has to be
        // removed before they go. The guard is declared after them and therefore runs first.
        const auto restore = qScopeGuard([] { SetWriterWaitObserver({}); });
        // With no holder the statement itself lasts 400 ms, well over the threshold of 150, with
        // the lock taken at once. It must not be reported as a wait.
        const QString sql = held.isEmpty() ? QStringLiteral("INSERT INTO t (name) SELECT 'x' FROM pg_sleep(0.4)")
                                           : QStringLiteral("INSERT INTO t (name) VALUES ('x')");
        // The limit is far longer than the test should need. A refusal that comes before 30
        // seconds are over can then be put down to the observer's answer.
        constexpr int BusyMs = 30000;
        db->SetBusyTimeout(BusyMs);
        const auto usual = qScopeGuard([this] { db->SetBusyTimeout(10000); });
        QElapsedTimer t;
        t.start();
        // The same INSERT by both ways. In a transaction the wait happens where tr is made; on its
        // own it happens inside Execute().
        const auto write = [&] {
            if (!transaction) {
                db->Execute(sql);
                return;
            }
            Transaction tr(*db);
            db->Execute(sql);
            tr.Commit();
        };
        if (giveUp) {
            try {
                write();
                QFAIL("the write went on after its wait was given up");
            } catch (const DatabaseError& e) {
                QVERIFY2(e.isBusy(), qPrintable(e.message()));
            }
            // The first answer ends the wait, so the observer is not asked a second time.
            QCOMPARE(told.calls, 1);
            // Ended by the give-up, not by the end of its wait.
            QVERIFY2(t.elapsed() < BusyMs, qPrintable(QString::number(t.elapsed())));
            // The claim was withdrawn before the INSERT did anything. Once the holder is gone the
            // same write succeeds on the same connection, which shows that the cancelled wait left
            // it usable.
            QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
            holder.reset();
            write();
        } else {
            write();
        }
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        // A slow write with the lock in hand: the observer was neither called nor told of an end.
        if (held.isEmpty()) {
            QCOMPARE(told.calls, 0);
            QVERIFY(!told.ended);
            return;
        }
        // Giving up takes one call. Waiting takes at least three, because the holder is not
        // released before the third.
        QVERIFY(told.calls >= (giveUp ? 1 : 3));
        QCOMPARE(told.station, u"GRAFEIO-3 (χρήστης maria)"_qs);
        QVERIFY(told.waited >= 150);
        QVERIFY(told.ended);
    }

    // The program's counted keys give on the server the numbers the files' AUTOINCREMENT gives,
    // step by step: "+" adds a row, "+3" three in one statement, "=50" one with its own number,
    // "-max", "-min", "-all" delete, "^80" sets the counter, "[" begins, "]" commits and "!" rolls
    // back the innermost transaction.
    void countedKeysNumberAsOnTheFiles_data()
    {
        // The steps are separated by blanks. The rows state no expected numbers: the files give
        // them, and the server is held to those.
        QTest::addColumn<QString>("steps");
        QTest::newRow("adds") << "+ + +";
        // AUTOINCREMENT does not give a deleted number again. The rows are 1, 2 and 3, then 3 is
        // deleted and the next is 4, which leaves "1,2,4 counter 4".
        QTest::newRow("the highest deleted") << "+ + + -max +";
        QTest::newRow("the highest deleted one by one") << "+3 -max -max -max + +";
        QTest::newRow("the lowest deleted") << "+3 -min +";
        QTest::newRow("all deleted") << "+3 -all +";
        // The counter goes back with the rows: after row 1 the numbers 2 to 4 are rolled back, and
        // the next row is 2. A PostgreSQL sequence would not go back, so the counted keys cannot
        // rest on one alone.
        QTest::newRow("adds rolled back") << "+ [ +3 ! +";
        QTest::newRow("a delete rolled back") << "+3 [ -max ! +";
        // Row 1 stays, the inner rows 2 and 3 are undone together with the removal of 3, so the
        // next row is 2, and the one after the commit is 3.
        QTest::newRow("a savepoint rolled back") << "[ + [ + + -max ! + ] +";
        QTest::newRow("added and deleted in one transaction") << "[ +3 -max -max + ] +";
        // The chosen 50 moves the counter, so the row after it is 51. With both deleted the next
        // is 52, leaving "1,52".
        QTest::newRow("a number of its own") << "+ =50 + -max -max +";
        // The counter is ahead of the highest row, so the next row is 81 and not 2.
        QTest::newRow("the counter set ahead") << "+ ^80 +";
        // The counter is set below the highest row. The next number is one past the larger of the
        // two, so it is 4 and not 2, which would collide.
        QTest::newRow("the counter set behind") << "+3 ^1 +";
        QTest::newRow("many in one statement") << "+3 +3 -max +";
    }
    void countedKeysNumberAsOnTheFiles()
    {
        QFETCH(QString, steps);
        // The pair of offices is made by the row that runs first and kept for the others.
        if (!files) {
            files = Database::Create(filesDir.filePath(QStringLiteral("Orvalis.MDB")));
            ApplySchema(*files, DbFile::Main);
            office = Database::Open(ServerCluster::Shared().officeDatabase());
        }
        // Plays the steps on one engine and gives the ids left and the counter as one text.
        // Emptying the table would leave the counter where the previous row's steps took it, so
        // the counter is set to 0 too and numbering starts at 1.
        const auto run = [&steps](Database& d) {
            d.Execute(QStringLiteral("DELETE FROM clients"));
            d.SetCounterValue(QStringLiteral("clients"), 0);
            // Open transactions are kept as a stack, the innermost last, so they end in the
            // reverse of the order they began. Removing one without Commit() rolls it back, which
            // is all that "!" has to do.
            std::vector<std::unique_ptr<Transaction>> open;
            for (const QString& step : steps.split(u' ')) {
                if (step == u"+")
                    d.Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('a')"));
                else if (step == u"+3")
                    d.Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('b'), ('c'), ('d')"));
                else if (step.startsWith(u'='))
                    d.Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_lastname) VALUES (?, 'e')"), {step.mid(1).toLongLong()});
                else if (step == u"-max")
                    d.Execute(QStringLiteral("DELETE FROM clients WHERE cl_id = (SELECT max(cl_id) FROM clients)"));
                else if (step == u"-min")
                    d.Execute(QStringLiteral("DELETE FROM clients WHERE cl_id = (SELECT min(cl_id) FROM clients)"));
                else if (step == u"-all")
                    d.Execute(QStringLiteral("DELETE FROM clients"));
                else if (step.startsWith(u'^'))
                    d.SetCounterValue(QStringLiteral("clients"), step.mid(1).toLongLong());
                else if (step == u"[")
                    open.push_back(std::make_unique<Transaction>(d));
                else if (step == u"]") {
                    open.back()->Commit();
                    open.pop_back();
                } else if (step == u"!")
                    open.pop_back();
            }
            QStringList ids;
            for (auto rs = d.OpenRecordset(QStringLiteral("SELECT cl_id FROM clients ORDER BY cl_id")); !rs->isEOF(); rs->MoveNext())
                ids << rs->Fields(0).toString();
            return ids.join(u',') + QStringLiteral(" counter ") + QString::number(d.CounterValue(QStringLiteral("clients")));
        };
        // The files run first and their text is the measure for the server's.
        const QString onFiles = run(*files);
        QCOMPARE(run(*office), onFiles);
    }

    // Statements whose words could be read for something else, and functions whose answers
    // differed between the engines: each the same, and right, on both. The last statement is
    // answered; an INSERT by the id it reports.
    void bothEnginesAnswerAlike_data()
    {
        // The statements run in order, and the answer describes the last one: the names of its
        // columns, its rows after bars, and for an INSERT the id. A Null shows as nothing between
        // two blanks.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("answer");
        // Three clients are added between the place with id 10 and the INSERT under test. Its id
        // must be 11; an answer of 3 would be the clients' last number, left over from the
        // statement before.
        const QString threeClients = QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('a'), ('b'), ('c')");
        const QString tenPlaces = QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (10, 'ten')");
        QTest::newRow("an INSERT with a trailing comment")
            << QStringList{tenPlaces, threeClients, QStringLiteral("INSERT INTO locations (loc_name) VALUES (?) -- a place")}
            << QStringLiteral("id 11");
        QTest::newRow("an INSERT with RETURNING in a value")
            << QStringList{tenPlaces, threeClients, QStringLiteral("INSERT INTO locations (loc_name) VALUES ('RETURNING')")}
            << QStringLiteral("id 11");
        // Here the statement asks for a column itself. Its own row has to come back, and the new
        // id has to be known as well.
        QTest::newRow("an INSERT that says RETURNING")
            << QStringList{tenPlaces, threeClients, QStringLiteral("INSERT INTO locations (loc_name) VALUES (?) RETURNING loc_name")}
            << QStringLiteral("loc_name | Πάτρα | id 11");
        // The word rowid inside a text is no request for the hidden key, so the star gives the
        // eight declared columns.
        QTest::newRow("SELECT * with rowid in a text")
            << QStringList{tenPlaces, QStringLiteral("SELECT * FROM locations WHERE loc_name <> 'rowid' AND loc_id = 10")}
            << QStringLiteral("loc_id loc_uid loc_name loc_parent loc_type loc_postaction last_update update_mode | 10  ten     ");
        // A condition on rowid finds the row without adding the key to the result. In locations it
        // equals loc_id, so 10 finds the place with that id.
        QTest::newRow("SELECT * found by rowid")
            << QStringList{tenPlaces, QStringLiteral("SELECT * FROM locations WHERE rowid = 10")}
            << QStringLiteral("loc_id loc_uid loc_name loc_parent loc_type loc_postaction last_update update_mode | 10  ten     ");
        // A backslash is an ordinary character in a LIKE without ESCAPE. The second answer is 0
        // because the pattern 'a\_b' asks for four characters and the value has three; in the
        // third the underscore stands for a, the backslash for itself and % for the rest.
        QTest::newRow("LIKE with a backslash")
            << QStringList{QStringLiteral("SELECT 'a\\b' LIKE 'a\\b' AS a, 'a_b' LIKE 'a\\_b' AS b, 'a\\%' LIKE '_\\%' AS c")}
            << QStringLiteral("a b c | 1 0 1");
        // The Greek words differ in case and do not match, the Latin ones do: SQLite's LIKE folds
        // the 26 letters of ASCII and no others.
        QTest::newRow("LIKE folds ASCII letters only")
            << QStringList{QStringLiteral("SELECT 'ΑΘΗΝΑ' LIKE 'αθηνα' AS greek, 'Alpha' LIKE 'aLPHA' AS latin")}
            << QStringLiteral("greek latin | 0 1");
        // Accents stay when the case changes, ß becomes two letters, and a capital sigma becomes
        // the final form at the end of a word but the plain form where it stands alone.
        QTest::newRow("upper() and lower() of Greek")
            << QStringList{QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (10, 'Άγιος Νικόλαος')"),
                           QStringLiteral("SELECT upper(loc_name) AS u, lower(upper(loc_name)) AS l, upper('straße') AS s, "
                                          "lower('ΟΔΟΣ Σ. ΑΘΗΝΩΝ') AS w FROM locations WHERE loc_id = 10")}
            << QStringLiteral("u l s w | ΆΓΙΟΣ ΝΙΚΌΛΑΟΣ άγιος νικόλαος STRASSE οδος σ. αθηνων");
    }
    void bothEnginesAnswerAlike()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, answer);
        // A new pair of offices for each row, so the ids in the expected answers do not depend on
        // the rows that ran before.
        BothOffices offices;
        const QString last = statements.last();
        // One value is bound if the last statement contains a question mark; the statements of
        // this table have at most one.
        const QVariantList params = last.contains(u'?') ? QVariantList{QStringLiteral("Πάτρα")} : QVariantList();
        const QString files = AnswerOf(*offices.files, statements, params);
        QCOMPARE(AnswerOf(*offices.server, statements, params), files);
        // Alike and right: both could be wrong the same way.
        QCOMPARE(files, answer);
    }

    // Shapes of statement that answered apart: each answers alike on both engines, or is refused
    // on both by the statement's reading with a message that names the shape.
    void eachShapeAnswersAlikeOrIsRefused_data()
    {
        // Like the table before it, but with parameters of its own for each row and a further kind
        // of answer: "refused:" with the word that names the shape.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("answer");
        const QString tenPlaces = QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (10, 'ten')");
        const QString threeClients = QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('a'), ('b'), ('c')");
        // Α is U+0391, Β is U+0392 and α is U+03B1. By code point their order is 22, 21, 20; by
        // the Greek collation α and Α are equal and Β follows. The expected answers below show by
        // their numbers which of the two rules was used.
        const QString greekPlaces = QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (20, 'α'), (21, 'Β'), (22, 'Α')");
        // The eight columns a star gives for locations, without the hidden key, so a row can add
        // at the end what it expects besides.
        const QString tenColumns = QStringLiteral("loc_id loc_uid loc_name loc_parent loc_type loc_postaction last_update update_mode");
        // The key named after the star does appear, under the name loc_id: in SQLite rowid is
        // another name for a table's INTEGER PRIMARY KEY, and the result carries the column's
        // declared name.
        QTest::newRow("rowid named after a star")
            << QStringList{tenPlaces, QStringLiteral("SELECT *, rowid FROM locations WHERE loc_id = 10")} << QVariantList{}
            << tenColumns + QStringLiteral(" loc_id | 10  ten      10");
        // The key is named inside a subquery, which does not make the outer star show it. The
        // result has the eight columns and m.
        QTest::newRow("rowid in a subquery of the result")
            << QStringList{tenPlaces, QStringLiteral("SELECT *, (SELECT max(rowid) FROM locations) AS m FROM locations")}
            << QVariantList{} << tenColumns + QStringLiteral(" m | 10  ten      10");
        // Two tables are joined and the key says of neither that it is theirs, so the statement is
        // refused on both engines.
        QTest::newRow("rowid between two stars")
            << QStringList{QStringLiteral("SELECT l.*, rowid, k.* FROM locations l, locations k")} << QVariantList{}
            << QStringLiteral("refused: rowid");
        // The statement begins with WITH and still is an INSERT whose new id has to be reported.
        QTest::newRow("an INSERT after WITH")
            << QStringList{tenPlaces, threeClients,
                           QStringLiteral("WITH n(x) AS (SELECT ?) INSERT INTO locations (loc_name) SELECT x FROM n")}
            << QVariantList{QStringLiteral("Πάτρα")} << QStringLiteral("id 11");
        // The conflict turns the INSERT into an update and no row is added, so SQLite's last id
        // stays what it was: 3, from the clients added before it. The server must not answer 10.
        QTest::newRow("an upsert that updates")
            << QStringList{tenPlaces, threeClients,
                           QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (10, ?) "
                                          "ON CONFLICT (loc_id) DO UPDATE SET loc_name = excluded.loc_name")}
            << QVariantList{QStringLiteral("Πάτρα")} << QStringLiteral("id 3");
        // Row 12 is added and row 10 is updated after it. The id is that of the added row,
        // although the updated one was handled last.
        QTest::newRow("an upsert that adds and updates")
            << QStringList{tenPlaces, threeClients,
                           QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (12, ?), (10, ?) "
                                          "ON CONFLICT (loc_id) DO UPDATE SET loc_name = excluded.loc_name")}
            << QVariantList{QStringLiteral("Πάτρα"), QStringLiteral("Άρτα")} << QStringLiteral("id 12");
        // loc_name has the Greek collation and a text made from it has none on the files, so the
        // order would rest on a rule the statement does not show. It is refused until a COLLATE
        // says which is meant, as the rows further down do.
        QTest::newRow("an order by an expression")
            << QStringList{QStringLiteral("SELECT loc_name FROM locations ORDER BY lower(loc_name)")} << QVariantList{}
            << QStringLiteral("refused: ORDER BY");
        // The alias stands for an expression, so it is followed back to what it names and refused
        // like the expression itself.
        QTest::newRow("an order by an expression's alias")
            << QStringList{QStringLiteral("SELECT loc_name || ? AS n FROM locations ORDER BY n")}
            << QVariantList{QStringLiteral("x")} << QStringLiteral("refused: ORDER BY");
        // The same for a column's place: the 1 points at trim(loc_name).
        QTest::newRow("an order by an expression's place")
            << QStringList{QStringLiteral("SELECT trim(loc_name) FROM locations ORDER BY 1")} << QVariantList{}
            << QStringLiteral("refused: ORDER BY");
        // Followed by COLLATE the 1 is no longer a column's place for PostgreSQL but a number,
        // which has no collation; so the shape is refused on both engines.
        QTest::newRow("a column's place with a collation")
            << QStringList{greekPlaces, QStringLiteral("SELECT loc_name FROM locations ORDER BY 1 COLLATE BINARY")}
            << QVariantList{} << QStringLiteral("refused: ORDER BY");
        // cl_name is a column of a view, yet it is made by joining texts there, and so it counts
        // as an expression.
        QTest::newRow("a view's column made of text")
            << QStringList{threeClients, QStringLiteral("SELECT cl_id FROM client_names ORDER BY cl_name")} << QVariantList{}
            << QStringLiteral("refused: ORDER BY");
        // With the order stated the view's column can be used. The client 'a' has become 'β',
        // whose code point lies above the Latin letters, so going down gives ids 1, 3 and 2.
        QTest::newRow("a view's column made of text, ordered by code point")
            << QStringList{threeClients, QStringLiteral("UPDATE clients SET cl_lastname = 'β' WHERE cl_lastname = 'a'"),
                           QStringLiteral("SELECT cl_id FROM client_names ORDER BY cl_name COLLATE BINARY DESC")}
            << QVariantList{} << QStringLiteral("cl_id | 1 | 3 | 2");
        // Numbers have one order on both engines, so this needs no COLLATE. No rows are stored,
        // and the answer is the column's name alone.
        QTest::newRow("a view's column of numbers")
            << QStringList{QStringLiteral("SELECT est_id FROM image_count ORDER BY img_count")} << QVariantList{}
            << QStringLiteral("est_id");
        // By code point the capitals come before the small letter: Α, Β, α, which are the ids 22,
        // 21 and 20.
        QTest::newRow("an expression ordered by code point")
            << QStringList{greekPlaces, QStringLiteral("SELECT loc_id FROM locations ORDER BY trim(loc_name) COLLATE BINARY")}
            << QVariantList{} << QStringLiteral("loc_id | 22 | 21 | 20");
        // α and Α are equal in this collation and loc_id decides between them, giving 20 and 22; Β
        // comes after both.
        QTest::newRow("an expression ordered in Greek")
            << QStringList{greekPlaces, QStringLiteral("SELECT loc_id FROM locations ORDER BY trim(loc_name) COLLATE GREEKCI, loc_id")}
            << QVariantList{} << QStringLiteral("loc_id | 20 | 22 | 21");
        // The cast, the remainder and the count are recognised as numbers and pass without
        // COLLATE. Id 21 becomes Null and is placed first, then 20 and 22 follow.
        QTest::newRow("an expression of numbers ordered")
            << QStringList{greekPlaces, QStringLiteral("SELECT loc_id FROM locations ORDER BY CAST(nullif(loc_id, 21) AS INTEGER) "
                                                       "NULLS FIRST, loc_id % 2, count(*) OVER ()")}
            << QVariantList{} << QStringLiteral("loc_id | 21 | 20 | 22");
        QTest::newRow("LIKE, then IS")
            << QStringList{tenPlaces, QStringLiteral("SELECT loc_name LIKE ? IS NOT NULL AS k FROM locations")}
            << QVariantList{QStringLiteral("T%")} << QStringLiteral("k | 1");
        QTest::newRow("lower() LIKE lower()")
            << QStringList{tenPlaces, QStringLiteral("SELECT count(*) AS k FROM locations WHERE lower(loc_name) LIKE lower(?)")}
            << QVariantList{QStringLiteral("TE%")} << QStringLiteral("k | 1");
        // Whole numbers, a remainder, a divisor that comes to zero in the row and a fraction: all
        // four are Null on the files, and so the answer shows four empty fields.
        QTest::newRow("division by zero")
            << QStringList{tenPlaces, QStringLiteral("SELECT 1/0 AS a, 5 % 0 AS b, loc_id / (loc_id - 10) AS c, 1.5 / 0 AS d "
                                                     "FROM locations")}
            << QVariantList{} << QStringLiteral("a b c d |    ");
        const QString placesAndANull = QStringLiteral("INSERT INTO locations (loc_id, loc_name) VALUES (20, 'β'), (21, NULL), (22, 'α')");
        // The place without a name is first, then α and β: 21, 22, 20.
        QTest::newRow("Nulls in an order that does not place them")
            << QStringList{placesAndANull, QStringLiteral("SELECT loc_id FROM locations ORDER BY loc_name")} << QVariantList{}
            << QStringLiteral("loc_id | 21 | 22 | 20");
        // Going down the order is β, α, Null with the numbers 1, 2 and 3. The offset skips the
        // first and the limit keeps the other two, so both the window's order and the statement's
        // must put Null last.
        QTest::newRow("Nulls in a descending order, a window's and one by rowid")
            << QStringList{placesAndANull, QStringLiteral("SELECT loc_id, row_number() OVER (ORDER BY loc_name DESC) AS n "
                                                          "FROM locations ORDER BY loc_name DESC, rowid LIMIT 2 OFFSET 1")}
            << QVariantList{} << QStringLiteral("loc_id n | 22 2 | 21 3");
        // A negative start counts from the end, and a negative length takes the characters before
        // the start: from 4 back two gives "bc". Start 0 is a place before the first character, so
        // a length of 2 reaches "a" alone. For 'αβγ' the start of -9 lies six places before α, and
        // eight places from there end at β.
        QTest::newRow("substr from the end, backwards and from 0")
            << QStringList{tenPlaces, QStringLiteral("SELECT substr('abcde', -2) AS a, substr('abcde', -2, 1) AS b, "
                                                     "substr('abcde', 4, -2) AS c, substr('abcde', 0, 2) AS d, "
                                                     "substr(loc_name, ?) AS e, SUBSTRING('αβγ', -9, 8) AS f "
                                                     "FROM locations WHERE loc_id = 10")}
            << QVariantList{-1} << QStringLiteral("a b c d e f | de d bc a n αβ");
        // By code point one place equals α, two lie above Α, the greatest is α and the least Α.
        // DISTINCT keeps three and the union two. The Greek collation would take α and Α as one
        // text and give 2 instead of 1 for eq.
        QTest::newRow("texts a function makes of a Greek column: compared, greatest, least, distinct, in a union")
            << QStringList{greekPlaces,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations WHERE trim(loc_name) = 'α') AS eq, "
                                          "(SELECT count(*) FROM locations WHERE substr(loc_name, 1) > ?) AS gt, "
                                          "(SELECT max(trim(loc_name)) FROM locations) AS mx, "
                                          "(SELECT min(ltrim(loc_name, 'x')) FROM locations) AS mn, "
                                          "(SELECT count(*) FROM (SELECT DISTINCT rtrim(loc_name) FROM locations) AS d) AS ds, "
                                          "(SELECT count(*) FROM (SELECT trim(loc_name) FROM locations WHERE loc_id = 20 UNION "
                                          "SELECT ltrim(loc_name) FROM locations WHERE loc_id = 22) AS u) AS un")}
            << QVariantList{QStringLiteral("Α")} << QStringLiteral("eq gt mx mn ds un | 1 2 α Α 3 2");
        // A number joined with a text becomes a text, so mx compares '20α' with '22Α' and the
        // digits decide. Ids are limited to 20 and 22 in mx and ni, which leaves the pair that
        // tells code points from the Greek order.
        QTest::newRow("texts joined with || of a Greek column, or given back with a text: compared, distinct")
            << QStringList{greekPlaces,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations WHERE loc_name || '' = 'α') AS eq, "
                                          "(SELECT count(DISTINCT '(' || loc_name || ')') FROM locations) AS ds, "
                                          "(SELECT max(loc_id || loc_name) FROM locations WHERE loc_id <> 21) AS mx, "
                                          "(SELECT count(*) FROM locations WHERE ifnull(loc_name, '') = 'α') AS ifn, "
                                          "(SELECT count(DISTINCT coalesce(loc_name, 'x')) FROM locations) AS co, "
                                          "(SELECT min(nullif(loc_name, '')) FROM locations WHERE loc_id <> 21) AS ni")}
            << QVariantList{} << QStringLiteral("eq ds mx ifn co ni | 1 3 22Α 1 3 Α");
        // A CASE gives no collation on the files, whichever columns its branches give, unless a
        // COLLATE is written inside it: then the first one written (a WHEN's too) is the CASE's.
        const QString greekPlacesAndUids = QStringLiteral("INSERT INTO locations (loc_id, loc_uid, loc_name) "
                                                          "VALUES (20, 'a', 'α'), (21, 'b', 'Β'), (22, 'A', 'Α')");
        // The Latin uids 'a' and 'A' come in through dp, where the CASE gives a uid in one branch
        // and a Greek name in the other. The three texts differ by code point, hence 3. In gt the
        // two places above Α are counted, and the union keeps α and Α apart.
        QTest::newRow("a CASE that gives a Greek column: compared, greatest, least, distinct, grouped, in a union")
            << QStringList{greekPlacesAndUids,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations WHERE CASE WHEN loc_id > 0 THEN loc_name ELSE '' END = 'α') AS eq, "
                                          "(SELECT count(*) FROM locations WHERE CASE WHEN loc_id < 0 THEN '' ELSE loc_name END > ?) AS gt, "
                                          "(SELECT min(CASE WHEN loc_id <> 21 THEN loc_name END) FROM locations) AS mn, "
                                          "(SELECT max(CASE loc_id WHEN 21 THEN NULL ELSE locations.loc_name END) FROM locations) AS mx, "
                                          "(SELECT count(DISTINCT CASE WHEN l.loc_id > 21 THEN l.loc_name ELSE k.loc_name END) "
                                          "FROM locations l JOIN locations k ON k.loc_id = l.loc_id) AS ds, "
                                          "(SELECT count(*) FROM (SELECT DISTINCT CASE WHEN loc_id > 21 THEN loc_uid ELSE loc_name END "
                                          "FROM locations) AS d) AS dp, "
                                          "(SELECT count(*) FROM (SELECT 1 FROM locations GROUP BY CASE WHEN loc_id > 0 THEN (loc_name) END) AS g) AS gr, "
                                          "(SELECT count(*) FROM (SELECT CASE WHEN loc_id = 20 THEN loc_name END FROM locations WHERE loc_id = 20 "
                                          "UNION SELECT CASE WHEN 1 = 1 THEN loc_name ELSE NULL END FROM locations WHERE loc_id = 22) AS u) AS un")}
            << QVariantList{QStringLiteral("Α")} << QStringLiteral("eq gt mn mx ds dp gr un | 1 2 Α α 3 3 3 2");
        // The row of id 20, which holds α, tells the cases apart: equal to Α where GREEKCI is
        // written inside the CASE, in a branch or in a WHEN, or after its END, and unequal where
        // the text is joined or BINARY is written. Ids 22 and 21 give the same answer in every
        // column.
        QTest::newRow("a CASE that gives a Greek column: ordered, joined with ||, a COLLATE written inside it")
            << QStringList{greekPlacesAndUids,
                           QStringLiteral("SELECT loc_id, CASE WHEN loc_id > 0 THEN loc_name END || '' = 'Α' AS j, "
                                          "CASE WHEN loc_id > 0 THEN loc_name COLLATE GREEKCI ELSE '' END = 'Α' AS ci, "
                                          "CASE WHEN loc_uid > '' COLLATE GREEKCI THEN loc_name END = 'Α' AS wci, "
                                          "CASE WHEN loc_name = '' COLLATE BINARY THEN '' ELSE loc_name END = 'Α' AS wb, "
                                          "CASE WHEN loc_id > 0 THEN loc_name END COLLATE GREEKCI = 'Α' AS af "
                                          "FROM locations ORDER BY CASE WHEN loc_id - 20 >= 0 THEN loc_name ELSE '' END, loc_id")}
            << QVariantList{} << QStringLiteral("loc_id j ci wci wb af | 22 1 1 1 1 1 | 21 0 0 0 0 0 | 20 0 1 1 0 1");
        QTest::newRow("a CASE that gives a Greek column, ordered")
            << QStringList{QStringLiteral("SELECT loc_id FROM locations ORDER BY CASE WHEN loc_id > 0 THEN loc_name END")}
            << QVariantList{} << QStringLiteral("refused: ORDER BY");
        // Two different collations stand in two branches. Instead of picking one, both engines
        // refuse, and the message names CASE.
        QTest::newRow("a CASE that gives a Greek column, two collations written inside it")
            << QStringList{QStringLiteral("SELECT count(*) AS n FROM locations "
                                          "WHERE CASE WHEN loc_id > 0 THEN loc_name COLLATE BINARY ELSE loc_name COLLATE GREEKCI END = ?")}
            << QVariantList{QStringLiteral("α")} << QStringLiteral("refused: CASE");
        // An ifnull, coalesce or nullif gives no collation on the files either, whatever it is given,
        // unless a COLLATE is written inside it (none in a subquery); a scalar subquery none at all.
        QTest::newRow("ifnull, coalesce and nullif of Greek columns: compared, greatest, distinct, in a union")
            << QStringList{greekPlaces,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations l JOIN locations k ON k.loc_id = l.loc_id "
                                          "WHERE coalesce(l.loc_name, k.loc_name) = 'α') AS eq, "
                                          "(SELECT count(*) FROM locations WHERE ifnull(loc_name, ?) = 'α') AS pa, "
                                          "(SELECT max(coalesce(loc_name, loc_name)) FROM locations) AS mx, "
                                          "(SELECT count(DISTINCT nullif(l.loc_name, k.loc_name)) FROM locations l JOIN locations k ON k.loc_id = 21) AS ni, "
                                          "(SELECT count(*) FROM (SELECT DISTINCT ifnull(loc_name, loc_name) FROM locations) AS d) AS ds, "
                                          "(SELECT count(*) FROM (SELECT coalesce(loc_name, loc_name) FROM locations WHERE loc_id = 20 "
                                          "UNION SELECT coalesce(loc_name, loc_name) FROM locations WHERE loc_id = 22) AS u) AS un")}
            << QVariantList{QStringLiteral("Α")} << QStringLiteral("eq pa mx ni ds un | 1 1 α 2 3 2");
        // A COLLATE written directly among the arguments makes α and Α equal, so co and tr are 2.
        // In sq it stands inside a subquery, does not reach coalesce, and leaves 1.
        QTest::newRow("a function of a Greek column with a COLLATE written inside it")
            << QStringList{greekPlaces,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations WHERE coalesce(loc_name COLLATE GREEKCI, '') = 'α') AS co, "
                                          "(SELECT count(*) FROM locations WHERE trim(loc_name COLLATE GREEKCI) = 'α') AS tr, "
                                          "(SELECT count(*) FROM locations WHERE coalesce(loc_name, (SELECT 'α' COLLATE GREEKCI)) = 'α') AS sq")}
            << QVariantList{} << QStringLiteral("co tr sq | 2 2 1");
        // A subquery used as a value loses the column's collation, and even a COLLATE written
        // inside it: co finds the uid 'a' and not 'A'. DISTINCT and GROUP BY therefore keep three
        // texts and the union two.
        QTest::newRow("a subquery that gives a Greek column: compared, greatest, distinct, grouped, in a union")
            << QStringList{greekPlacesAndUids,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations l "
                                          "WHERE (SELECT k.loc_name FROM locations k WHERE k.loc_id = l.loc_id) = 'α') AS eq, "
                                          "(SELECT count(*) FROM locations l "
                                          "WHERE ? = (SELECT k.\"Loc_Name\" AS x FROM locations k WHERE k.loc_id = l.loc_id)) AS rt, "
                                          "(SELECT count(*) FROM locations l "
                                          "WHERE (SELECT k.loc_uid COLLATE GREEKCI FROM locations k WHERE k.loc_id = l.loc_id) = 'a') AS co, "
                                          "(SELECT max((SELECT k.loc_name FROM locations k WHERE k.loc_id = l.loc_id)) FROM locations l) AS mx, "
                                          "(SELECT count(DISTINCT (SELECT k.loc_name FROM locations k WHERE k.loc_id = l.loc_id)) "
                                          "FROM locations l) AS ds, "
                                          "(SELECT count(*) FROM (SELECT 1 FROM locations l "
                                          "GROUP BY (SELECT k.loc_name FROM locations k WHERE k.loc_id = l.loc_id)) AS g) AS gr, "
                                          "(SELECT count(*) FROM (SELECT (SELECT loc_name FROM locations WHERE loc_id = 20) "
                                          "UNION SELECT (SELECT loc_name FROM locations WHERE loc_id = 22)) AS u) AS un")}
            << QVariantList{QStringLiteral("α")} << QStringLiteral("eq rt co mx ds gr un | 1 1 1 α 3 3 2");
        // Compared with a column, such a text compares by the column's collation on the files: that
        // of a COLLATE said after it, else its declared one.
        QTest::newRow("a text of no collation on the files, compared with a column")
            << QStringList{greekPlacesAndUids,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations l, locations k "
                                          "WHERE coalesce(k.loc_name, k.loc_name) = l.loc_name) AS co, "
                                          "(SELECT count(*) FROM locations l, locations k "
                                          "WHERE l.loc_name = (SELECT m.loc_name FROM locations m WHERE m.loc_id = k.loc_id)) AS sq, "
                                          "(SELECT count(*) FROM locations l, locations k WHERE l.\"Loc_Name\" = trim(k.loc_name)) AS tr, "
                                          "(SELECT count(*) FROM locations l, locations k WHERE k.loc_name || '' = l.loc_name) AS jn, "
                                          "(SELECT count(*) FROM locations l, locations k "
                                          "WHERE CASE WHEN k.loc_id > 0 THEN k.loc_name END = l.loc_name) AS cs, "
                                          "(SELECT count(*) FROM locations l, locations k "
                                          "WHERE ifnull(k.loc_name, '') = l.loc_name COLLATE BINARY) AS cb, "
                                          "(SELECT count(*) FROM locations l, locations k "
                                          "WHERE l.loc_uid COLLATE GREEKCI = trim(k.loc_uid)) AS ug")}
            << QVariantList{} << QStringLiteral("co sq tr jn cs cb ug | 5 5 5 5 5 3 5");
        // Used as a table the subquery keeps its column's collation: two of its three names equal
        // α, paired with three places that makes 6. The list with Α finds α and Α. In nm the
        // subquery gives a number, which is 20 for the place 22 and for no other.
        QTest::newRow("a subquery that gives a Greek column as a table, a list or a number")
            << QStringList{greekPlaces,
                           QStringLiteral("SELECT (SELECT count(*) FROM locations l, (SELECT loc_name FROM locations) q "
                                          "WHERE q.loc_name = 'α') AS tb, "
                                          "(SELECT count(*) FROM locations l WHERE l.loc_name IN (SELECT loc_name FROM locations "
                                          "WHERE loc_id = 22)) AS li, "
                                          "(SELECT count(*) FROM locations l WHERE (SELECT k.loc_id FROM locations k "
                                          "WHERE k.loc_name = l.loc_name AND k.loc_id <> l.loc_id) = 20) AS nm")}
            << QVariantList{} << QStringLiteral("tb li nm | 6 2 1");
        // A text column of no collation of its own orders and compares by code point, as on the
        // files, whatever the locale the server's database was made with.
        QTest::newRow("a column of plain text: ordered, compared, greatest")
            << QStringList{greekPlacesAndUids,
                           QStringLiteral("SELECT loc_id, (SELECT count(*) FROM locations WHERE loc_uid > 'B') AS gt, "
                                          "(SELECT max(loc_uid) FROM locations) AS mx FROM locations ORDER BY loc_uid")}
            << QVariantList{} << QStringLiteral("loc_id gt mx | 22 2 b | 20 2 b | 21 2 b");
        // A limit of -1 becomes Null, which is no limit for PostgreSQL, and an offset of -5 is
        // raised to 0, so the three rows come back in full. A limit of 0 would stay 0 and still
        // give none.
        QTest::newRow("a limit and an offset below zero")
            << QStringList{greekPlaces, QStringLiteral("SELECT loc_id FROM locations ORDER BY loc_id LIMIT ? OFFSET ?")}
            << QVariantList{-1, -5} << QStringLiteral("loc_id | 20 | 21 | 22");
    }
    void eachShapeAnswersAlikeOrIsRefused()
    {
        QFETCH(QStringList, statements);
        QFETCH(QVariantList, params);
        QFETCH(QString, answer);
        // One pair of offices serves the whole row: a refusal is asked for a second time on the
        // same server connection.
        BothOffices offices;
        const QString files = AnswerOf(*offices.files, statements, params);
        QCOMPARE(AnswerOf(*offices.server, statements, params), files);
        QCOMPARE(files, answer);
        // A refusal stands when asked again, once the server's layer has read the text.
        if (files.startsWith(u"refused"))
            QCOMPARE(AnswerOf(*offices.server, {statements.last()}, params), files);
    }

    // A write whose changed rows nobody counts (DeferredWrite) may wait on the server to go with
    // the connection's next statement. One that fails in the middle of a transaction fails it as on
    // the files, where it fails at once: its failure names it, is raised at the latest by the commit
    // of the transaction it was written in (also when a caller passed over the next statement's
    // failure), nothing after it is done, and what rolls back is what rolls back on the files. A
    // new row's id reads as on the files too.
    void aFailedWriteFailsItsTransactionAsOnTheFiles_data()
    {
        // What the transaction does after the write that fails, which decides when the server's
        // failure can be noticed, and the keys that are stored in the end.
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a read after it") << QStringLiteral("read") << QStringLiteral("1,4");
        QTest::newRow("its transaction's commit") << QStringLiteral("commit") << QStringLiteral("1,4");
        QTest::newRow("a failure passed over, then the commit") << QStringLiteral("passed over") << QStringLiteral("1,4");
        QTest::newRow("written in the outermost transaction") << QStringLiteral("outer") << QString();
    }
    void aFailedWriteFailsItsTransactionAsOnTheFiles()
    {
        QFETCH(QString, after);
        QFETCH(QString, stored);
        // What one engine did: the step that raised the failure, with 0 for none, its code,
        // whether the message held the statement that failed, the id read after a deferred write,
        // and the keys left in the table.
        struct Outcome
        {
            int raisedAt = 0, code = 0;
            bool named = false;
            qint64 lastId = 0;
            QString stored;
        };
        const QString ok = QStringLiteral("INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (?, 1, ?)");
        // Despite its name this statement is refused only when its key is taken. It differs from
        // the other by the constant 2, so a message that quotes the statement tells which of the
        // two failed.
        const QString refused = QStringLiteral("INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (?, 2, ?)");
        const QString count = QStringLiteral("SELECT count(*) FROM dbupdates");
        const auto outcomeOn = [&](Database& d) {
            Outcome out;
            {
                // Each statement has run twice on the connection, as a receive's have: the server
                // holds them prepared, and defers them from here on.
                Transaction warm(d);
                // The keys are 901 and 902 for the one statement and 911 and 912 for the other, so
                // this part runs without a refusal.
                for (int seq : {901, 902}) {
                    DeferredWrite(d, ok, {seq, seq});
                    DeferredWrite(d, refused, {seq + 10, seq});
                }
                DeferredWrite(d, ok, {903, 903});
                // The id is asked for while the row before it may still be waiting to be sent, and
                // it has to be 903 all the same.
                out.lastId = d.LastInsertId();
                warm.Commit();
            }
            // The rows of the preparation are removed, so the keys listed at the end come from the
            // steps below.
            d.Execute(QStringLiteral("DELETE FROM dbupdates"));
            int step = 0;
            // step is raised before each call, on the left of the comma, so when a call throws it
            // still holds that call's number.
            const auto failed = [&](const DatabaseError& e) {
                out.raisedAt = step;
                // The low byte is SQLite's primary code. A key taken twice may come as 1555, which
                // is 19 with a more exact reason above it, and 19 is SQLITE_CONSTRAINT.
                out.code = e.code() & 0xff;
                out.named = e.message().contains(QStringLiteral("VALUES (?, 2, ?)"));
            };
            try {
                Transaction outer(d);
                ++step, DeferredWrite(d, ok, {1, 1});
                if (after == u"outer") {
                    // In this case no inner transaction stands around the failure. The exception
                    // leaves outer's block without a commit, which takes the first row back as
                    // well.
                    ++step, DeferredWrite(d, refused, {1, 13});   // the key of the row before it
                    ++step, DeferredWrite(d, ok, {3, 3});
                    ++step, outer.Commit();
                    return out;
                }
                try {
                    // Steps 2 to 4 belong to the inner transaction. The failing third takes rows 2
                    // and 3 with it, while row 1 belongs to the outer one and stays.
                    Transaction record(d);
                    ++step, DeferredWrite(d, ok, {2, 2});
                    ++step, DeferredWrite(d, refused, {2, 13});
                    ++step, DeferredWrite(d, ok, {3, 3});
                    if (after == u"read")
                        ++step, d.Scalar(count);
                    if (after == u"passed over") {
                        ++step;
                        // The caller swallows the failure of its read. The commit after it, step
                        // 6, has to raise it again, or the lost row would go unnoticed.
                        try {
                            d.Scalar(count);
                        } catch (const DatabaseError&) {
                        }
                    }
                    ++step, record.Commit();
                } catch (const DatabaseError& e) {
                    failed(e);
                }
                // The transaction around it goes on, as on the files.
                step = 100;
                // The step is 100 from here on, so a failure that surfaced this late would be
                // recorded as 100 and fall outside the range checked below.
                DeferredWrite(d, ok, {4, 4});
                outer.Commit();
            } catch (const DatabaseError& e) {
                failed(e);
            }
            // Read after the outer transaction has ended one way or the other, so these are the
            // rows that were really kept.
            out.stored = storedSeqs(d);
            return out;
        };
        BothOffices offices;
        const Outcome files = outcomeOn(*offices.files), server = outcomeOn(*offices.server);
        // The files refuse the write itself; the server, once it is sent, no later than the commit.
        QCOMPARE(files.raisedAt, after == u"outer" ? 2 : 3);
        // The files fail at step 3 and the server at 4, 5 or 6: by the next write, by the read or
        // by the commit. Without an inner transaction the files fail at 2 and the server at 3 or
        // 4, its commit being step 4.
        QVERIFY2(server.raisedAt > files.raisedAt && server.raisedAt <= (after == u"outer" ? 4 : files.raisedAt + 3),
                 qPrintable(QString::number(server.raisedAt)));
        QCOMPARE(server.code, files.code);
        QCOMPARE(files.code, SQLITE_CONSTRAINT);
        QVERIFY(files.named);
        QVERIFY(server.named);
        // Both engines keep the same rows, and these are the expected ones: 1 and 4, or none when
        // the outer transaction itself failed.
        QCOMPARE(server.stored, files.stored);
        QCOMPARE(files.stored, stored);
        QCOMPARE(server.lastId, files.lastId);
        QCOMPARE(files.lastId, 903);
    }

    // Where the save's transactions are joined to the record's own (a received record), the save's
    // commit does not wait for its writes on the server: their
    // failure comes with that transaction's commit, and leaves the same rows and the same error as
    // the files, which refuse the write itself.
    void aFailureCaughtAroundTheSaveIsRaisedByItsCommit()
    {
        // As in the test before, the two statements differ by a constant, so that the error's text
        // shows which one was refused.
        const QString ok = QStringLiteral("INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (?, 1, ?)");
        const QString refused = QStringLiteral("INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (?, 2, ?)");
        struct Outcome
        {
            int raisedAt = 0, code = 0;
            bool named = false;
            QString stored;
        };
        const auto outcomeOn = [&](Database& d) {
            {
                // Prepared on the server, and so deferred from here on.
                Transaction warm(d);
                for (int seq : {901, 902}) {
                    DeferredWrite(d, ok, {seq, seq});
                    DeferredWrite(d, refused, {seq + 10, seq});
                }
                warm.Commit();
            }
            d.Execute(QStringLiteral("DELETE FROM dbupdates"));
            Outcome out;
            int step = 0;
            // The group stands around the record and outlives its failure. Row 1 is written in it
            // directly and has to survive.
            Transaction group(d);
            DeferredWrite(d, ok, {1, 1});
            try {
                Transaction record(d);
                // While this object lives, a transaction begun inside the record counts as part of
                // it. It is declared after the record and so ends before it, also when an
                // exception passes.
                const JoinedTransactions joined(d);
                {
                    Transaction save(d);
                    ++step, DeferredWrite(d, ok, {2, 2});
                    ++step, DeferredWrite(d, refused, {2, 13});   // the key of the row before it
                    // Step 3. On the server this commit returns although the write before it is
                    // bound to fail; the steps go on to 4 and the failure is raised at 5.
                    ++step, save.Commit();
                }
                ++step, DeferredWrite(d, ok, {3, 3});
                ++step, record.Commit();
            } catch (const DatabaseError& e) {
                // The record has been rolled back by now, since C++ destroys it before the handler
                // runs. Rows 2 and 3 are gone, and the group can go on with row 4.
                out.raisedAt = step;
                out.code = e.code() & 0xff;
                out.named = e.message().contains(QStringLiteral("VALUES (?, 2, ?)"));
            }
            // The next record goes on, as on the files.
            DeferredWrite(d, ok, {4, 4});
            group.Commit();
            out.stored = storedSeqs(d);
            return out;
        };
        BothOffices offices;
        const Outcome files = outcomeOn(*offices.files), server = outcomeOn(*offices.server);
        // Step 2 is the refused write itself, on the files; step 5 is the record's commit, on the
        // server. What is compared besides is the code, the statement named and the rows left.
        QCOMPARE(files.raisedAt, 2);
        QCOMPARE(server.raisedAt, 5);
        QCOMPARE(files.code, SQLITE_CONSTRAINT);
        QCOMPARE(server.code, files.code);
        QVERIFY(files.named);
        QVERIFY(server.named);
        QCOMPARE(files.stored, QStringLiteral("1,4"));
        QCOMPARE(server.stored, files.stored);
    }

    // A batch's items send what they deferred ahead of the next item without waiting for the
    // replies: the server works on them meanwhile (seen from another session as their subtransactions'
    // locks), and what is stored, which item's failure is found, and what a rollback takes back are
    // as when they waited for the next statement.
    void writesSentAheadAnswerAsTheOnesThatWaited_data()
    {
        // The first column names the way the batch ends, the second the keys left in the table.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("stored");
        // Each item writes four keys, ten times its number plus 0 to 3: item 5 writes 50 to 53 and
        // item 20 writes 200 to 203. The second list leaves out item 5. Around them stand 1 from
        // the outer transaction, 500 from the group and 777 from item 3, which sort before and
        // after.
        QStringList every, butFifth;
        for (int item = 1; item <= 20; ++item)
            for (int j = 0; j < 4; ++j) {
                every << QString::number(item * 10 + j);
                if (item != 5)
                    butFifth << QString::number(item * 10 + j);
            }
        QTest::newRow("every item stored") << QStringLiteral("sound") << (QStringLiteral("1,") + every.join(u',') + QStringLiteral(",500,777"));
        QTest::newRow("an item's write refused") << QStringLiteral("refused") << (QStringLiteral("1,") + butFifth.join(u',') + QStringLiteral(",500,777"));
        // What the group wrote goes, with the items in it; the row written before it in the outer
        // transaction stays.
        QTest::newRow("the group rolled back") << QStringLiteral("group back") << QStringLiteral("1");
        QTest::newRow("the transaction rolled back") << QStringLiteral("all back") << QString();
        QTest::newRow("a refusal before the group's savepoint") << QStringLiteral("refused before") << QString();
    }
    void writesSentAheadAnswerAsTheOnesThatWaited()
    {
        QFETCH(QString, how);
        QFETCH(QString, stored);
        BothOffices offices;
        Database& d = *offices.server;
        const QString ok = QStringLiteral("INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (?, 1, ?)");
        {
            // Prepared on the server, and so deferred from here on.
            Transaction warm(d);
            for (int seq : {901, 902})
                DeferredWrite(d, ok, {seq, seq});
            warm.Commit();
        }
        d.Execute(QStringLiteral("DELETE FROM dbupdates"));
        // The number of the server process behind this connection, by which the other session
        // recognises its waits.
        const qint64 pid = d.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        // A second session on plain libpq, outside the program's layer. The deleter closes it on
        // every way out of the test. PQconnectdb gives an object even when connecting fails, so
        // the status has to be checked.
        std::unique_ptr<PGconn, decltype(&PQfinish)> outside(PQconnectdb(offices.address.toUtf8().constData()), &PQfinish);
        QCOMPARE(PQstatus(outside.get()), CONNECTION_OK);
        // Another session holds a key the third item writes: the server, working on what went
        // ahead, waits for it while the program goes on making the items after it.
        const auto outsideRuns = [&](const char* sql) {
            // Gives the first field of the first row, or nothing for a command that returns no
            // rows, such as ROLLBACK.
            std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(outside.get(), sql), &PQclear);
            return PQntuples(r.get()) > 0 ? QByteArray(PQgetvalue(r.get(), 0, 0)) : QByteArray();
        };
        // The key 777 is inserted and left uncommitted. Another session that inserts the same key
        // has to wait until this one commits or rolls back, because PostgreSQL cannot tell before
        // that whether the key is taken.
        outsideRuns("SET search_path TO main; BEGIN; INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (777, 1, 777)");
        // A lock asked for and not yet granted to the program's process: it shows that the server
        // is already working on writes whose replies the program has not read.
        const QByteArray waits = "SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = " + QByteArray::number(pid);
        QString raised;
        bool waited = false, held = true;
        try {
            // Both are optional so that they can be ended at a chosen place by reset(). The group
            // is declared second, so when an exception passes it is rolled back before the
            // transaction around it.
            std::optional<Transaction> outer(std::in_place, d), group;
            DeferredWrite(d, ok, {1, 1});
            if (how == u"refused before")
                DeferredWrite(d, ok, {1, 2});   // the key of the row before it
            if (how != u"all back") {
                group.emplace(d);
                DeferredWrite(d, ok, {500, 500});
            }
            // If an exception leaves the batch, the connection must not stay marked as being
            // inside an item. On the ordinary way out the guard is dismissed and the same is done
            // by hand, before the commits.
            auto batchEnds = qScopeGuard([&] { d.SetBatchItem(0); });
            qint64 next = 1;
            // The failure tells the number of the item it belongs to, which may lie well before
            // the one being made. That item is undone and the count goes back to the one after it,
            // so the items that followed are made again.
            const auto undo = [&](const EarlierItemFailed& failed) {
                raised += QString::number(failed.item) + u' ';
                d.UndoFailedItem();
                next = failed.item + 1;   // the items after it go again
            };
            for (;;) {
                while (next <= 20) {
                    try {
                        // Tells the connection which item the next writes belong to. It stands
                        // inside the try because an earlier item's failure may be raised here too,
                        // before the new record begins.
                        d.SetBatchItem(next);
                        Transaction record(d);
                        for (int j = 0; j < 4; ++j)
                            DeferredWrite(d, ok, {next * 10 + j, next * 10 + j});
                        if (next == 3)
                            DeferredWrite(d, ok, {777, 777});
                        if (how == u"refused" && next == 5)
                            DeferredWrite(d, ok, {1, 5});   // the key of the transaction's first row
                        record.Commit();
                        // Reached when the record was committed without an exception. If one came,
                        // the record has already been rolled back when undo() runs, and undo()
                        // sets the number itself.
                        ++next;
                    } catch (const EarlierItemFailed& failed) {
                        undo(failed);
                    }
                    // (Past a refusal before it the server does nothing more.)
                    if (next == 13 && held && how != u"refused before") {
                        // Twelve items have been made while the server stands still at item 3. The
                        // loop asks until the wait is seen or the time is up, and then the other
                        // session gives up its key so that item 3 can go through. The flag keeps
                        // this to one time, as a failure at item 5 makes the count pass 13 again.
                        QDeadlineTimer deadline(TestWaitMillis);
                        while (!(waited = outsideRuns(waits.constData()) == "1") && !deadline.hasExpired())
                            QThread::msleep(5);
                        outsideRuns("ROLLBACK");
                        held = false;
                    }
                }
                // The others end with what went ahead unread.
                if (how != u"sound" && how != u"refused")
                    break;
                // Number 21 lies past the last item. What is still deferred is sent now, and a
                // failure that comes to light goes through undo() and back into the loop to repeat
                // the items after it. Without a failure the batch is complete.
                try {
                    d.SetBatchItem(21);
                    d.SendDeferred();
                    break;
                } catch (const EarlierItemFailed& failed) {
                    undo(failed);
                }
            }
            batchEnds.dismiss();
            d.SetBatchItem(0);
            // What a refusal before the group left unsent or unread is not waited on past the
            // other session's hold of the third item's key (the server's lock wait, 10 s).
            if (held) {
                outsideRuns("ROLLBACK");
                held = false;
            }
            // In the case "group back" the commit is left out and the reset that follows rolls the
            // group back. In "all back" the group was never begun.
            if (how == u"sound" || how == u"refused")
                group->Commit();
            group.reset();   // rolled back unless committed
            if (how == u"all back")
                outer.reset();
            else
                outer->Commit();
        } catch (const DatabaseError& e) {
            raised += e.message();
        }
        // The wait was observed, so the writes did go ahead of their replies. The case with a
        // refusal before the group is exempt, as the server stops at that refusal and does not
        // come to item 3.
        QVERIFY(waited || how == u"refused before");
        QCOMPARE(storedSeqs(d), stored);
        // "5 " means that one failure was reported, once and for the right item, although the
        // items after 5 had been made and had to be made again. In the other cases without a
        // refusal nothing is raised.
        if (how == u"refused")
            QCOMPARE(raised, QStringLiteral("5 "));
        else if (how == u"refused before")
            QVERIFY2(raised.contains(QStringLiteral("VALUES (?, 1, ?)")), qPrintable(raised));
        else
            QCOMPARE(raised, QString());
        // The connection goes on as before.
        QCOMPARE(d.Scalar(QStringLiteral("SELECT count(*) FROM dbupdates")).toInt(), stored.isEmpty() ? 0 : int(stored.count(u',')) + 1);
    }

    // Rows gathered in a transaction are written many to a statement, 64 as soon as they are held and
    // the rest at its Write(), as they would have been one by one: the keys a table counts follow the
    // order the rows came in, across the sizes of statement a long run is cut into, and removals and
    // changes find every row they name. Ended without Write() the gathering writes nothing it still
    // holds; outside one, a row is written at once.
    void gatheredRowsAreWrittenAsOneByOne()
    {
        BothOffices offices;
        // The same steps and the same numbers for both engines; the engine's name is kept for the
        // message of the last check.
        for (Database* d : {offices.files.get(), offices.server.get()}) {
            const char* engine = d == offices.server.get() ? "server" : "files";
            const QStringList notice{QStringLiteral("obj_name"), QStringLiteral("obj_id")};
            // Gives the first two fields of each row as "a:b", which serves for the rows in their
            // order and for the keys with their ids alike.
            const auto stored = [d](const QString& sql) {
                QStringList rows;
                for (auto rs = d->OpenRecordset(sql); !rs->isEOF(); rs->MoveNext())
                    rows << rs->Fields(0).toString() + u':' + rs->Fields(1).toString();
                return rows;
            };
            Transaction tr(*d);
            {
                // This gathering ends without Write(), so its row with id -1 is dropped. It must
                // be missing from the list below, which begins with "1:0".
                GatheredWrites dropped(*d);
                GatheredInsert(*d, QStringLiteral("dbupdates"), notice, {1, -1});
            }
            GatheredInsert(*d, QStringLiteral("dbupdates"), notice, {1, 0});
            {
                GatheredWrites gathered(*d);
                // 64 + 32 + 4 rows, and 33 + 1 removals (one of a row that is not there) between them.
                for (int i = 1; i <= 100; ++i) {
                    // At every third row a removal is gathered as well: i = 3 removes row 1 and i
                    // = 99 removes row 33. The rows removed were gathered earlier than their
                    // removal, so the order between the two has to be kept.
                    GatheredInsert(*d, QStringLiteral("dbupdates"), notice, {2, i});
                    if (i % 3 == 0)
                        GatheredDelete(*d, QStringLiteral("dbupdates"), notice, {2, i / 3});
                }
                GatheredDelete(*d, QStringLiteral("dbupdates"), notice, {2, 1000});
                // 64 + 4 + 2 changes, 9 of rows that are not there.
                for (int i = 40; i < 110; ++i)
                    GatheredUpdate(*d, QStringLiteral("dbupdates"), QStringLiteral("obj_action=7"), QStringLiteral("obj_id"), i);
                // 64 rows held go at once, after those of their table held before them: all but the
                // last 6 changes are written (33 removals found their row, the 64 changes of rows 40
                // to 103 found 61).
                QCOMPARE(d->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates")).toInt(), 1 + 100 - 33);
                QCOMPARE(d->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates WHERE obj_action=7")).toInt(), 61);
                // Sends what is still held: the changes of ids 104 to 109, which find no row. That
                // is why the count of changed rows is 61 both before and after.
                gathered.Write();
            }
            tr.Commit();
            // The rows of a table and what they are done, each in the order they came first.
            QStringList expected{QStringLiteral("1:0")};
            // Rows 1 to 33 were removed, and 34 to 100 remain in the order they were gathered.
            for (int i = 34; i <= 100; ++i)
                expected << QStringLiteral("2:%1").arg(i);
            QCOMPARE(stored(QStringLiteral("SELECT obj_name, obj_id FROM dbupdates ORDER BY seq")), expected);
            QCOMPARE(d->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates WHERE obj_action=7")).toInt(), 61);
            // The changes began at 40, so rows 34 to 39 keep the value they had.
            QCOMPARE(d->Scalar(QStringLiteral("SELECT min(obj_id) FROM dbupdates WHERE obj_action=7")).toInt(), 40);
            // Ordered by id, the counted keys must grow strictly from one row to the next. A key
            // given out of turn where one statement ends and the next begins would break the
            // chain.
            const QStringList seqs = stored(QStringLiteral("SELECT seq, obj_id FROM dbupdates WHERE obj_name = 2 ORDER BY obj_id"));
            for (qsizetype i = 1; i < seqs.size(); ++i)
                QVERIFY2(seqs.at(i).section(u':', 0, 0).toLongLong() > seqs.at(i - 1).section(u':', 0, 0).toLongLong(),
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engine), seqs.join(u' '))));
        }
    }

    // One-row INSERTs of parameters alone, written one after another in a transaction, go to the
    // server many rows to a statement; what is stored, and in what order its keys count, is what
    // the files store, a write between them keeps its place, and a row refused among them fails the
    // transaction and leaves nothing, as on the files.
    void adjacentRowsOfAnInsertGoAsOneStatement()
    {
        BothOffices offices;
        // The trigger fires once for a statement, however many rows it brings, and adds one row
        // here. The number of rows in this table is thus the number of INSERT statements the
        // server ran on dbupdates.
        offices.server->Execute(QStringLiteral("CREATE TABLE main.statements (n int)"));
        offices.server->Execute(QStringLiteral("CREATE FUNCTION main.count_statement() RETURNS trigger LANGUAGE plpgsql AS "
                                               "$f$ BEGIN INSERT INTO main.statements VALUES (1); RETURN NULL; END $f$"));
        offices.server->Execute(QStringLiteral("CREATE TRIGGER counted AFTER INSERT ON main.dbupdates "
                                               "FOR EACH STATEMENT EXECUTE FUNCTION main.count_statement()"));
        // The first statement leaves its key to the counter, the second brings it along, so that a
        // repeated key can be forced.
        const QString add = QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id) VALUES (?, ?)");
        const QString keyed = QStringLiteral("INSERT INTO dbupdates (seq, obj_name, obj_id) VALUES (?, ?, ?)");
        for (Database* d : {offices.files.get(), offices.server.get()}) {
            const bool server = d == offices.server.get();
            const char* engine = server ? "server" : "files";
            {
                // Each has run twice, as a receive's statements have: the server holds it prepared.
                Transaction warm(*d);
                // The given keys are 910 and 920. The counted key that follows 910 is 911, so it
                // does not meet the next given one.
                for (int i : {1, 2}) {
                    DeferredWrite(*d, add, {9, i});
                    DeferredWrite(*d, keyed, {900 + 10 * i, 9, i});
                }
                warm.Commit();
            }
            // The rows of the preparation go, and on the server so do the statements counted for
            // them.
            d->Execute(QStringLiteral("DELETE FROM dbupdates"));
            if (server)
                d->Execute(QStringLiteral("DELETE FROM main.statements"));
            {
                Transaction tr(*d);
                // The removal of row 10 comes between rows 50 and 51. Sent ahead of the rows
                // gathered before it, it would find nothing and row 10 would still be there.
                for (int i = 1; i <= 100; ++i) {
                    DeferredWrite(*d, add, {2, i});
                    if (i == 50)
                        DeferredWrite(*d, QStringLiteral("DELETE FROM dbupdates WHERE obj_id=?"), {10});
                }
                tr.Commit();
            }
            QStringList ids;
            for (auto rs = d->OpenRecordset(QStringLiteral("SELECT obj_id FROM dbupdates ORDER BY seq")); !rs->isEOF(); rs->MoveNext())
                ids << rs->Fields(0).toString();
            // Rows 1 to 100 without 10, in the order of their counted keys: joining rows into one
            // statement must not change which row gets which number.
            QStringList expected;
            for (int i = 1; i <= 100; ++i)
                if (i != 10)
                    expected << QString::number(i);
            QVERIFY2(ids == expected, engine);
            // 50 rows as 32 + 16 + 2, the removal, and again.
            if (server)
                QCOMPARE(d->Scalar(QStringLiteral("SELECT count(*) FROM main.statements")).toInt(), 6);

            d->Execute(QStringLiteral("DELETE FROM dbupdates"));
            // Row 30 carries key 20, which row 20 already has. The files refuse it at that write,
            // the server when the statement that contains it is run; in both cases the exception
            // leaves the block without a commit.
            QString refused;
            try {
                Transaction tr(*d);
                for (int i = 1; i <= 40; ++i)
                    DeferredWrite(*d, keyed, {i == 30 ? 20 : i, 3, i});   // the key of a row before it
                tr.Commit();
            } catch (const DatabaseError& e) {
                refused = e.message();
            }
            // The error must tell of the INSERT, on either engine, and an empty text would mean
            // that nothing was refused.
            QVERIFY2(refused.contains(QStringLiteral("INSERT INTO dbupdates")), qPrintable(QString::fromLatin1(engine) + QStringLiteral(": ") + refused));
            // The rows before the refused one are gone too, as the whole transaction was rolled
            // back.
            QCOMPARE(d->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates")).toInt(), 0);
        }
    }

    // The server's INSERT answers the new row's version with its key, where the table keeps one: a
    // save reads it from there, and from the row itself after any other statement.
    void anInsertTellsItsRowsVersionUntilTheNextStatement()
    {
        BothOffices offices;
        for (Database* d : {offices.files.get(), offices.server.get()}) {
            const bool server = d == offices.server.get();
            Transaction tr(*d);
            // No client has the id 0, so the dynaset opens empty and serves for adding alone.
            auto rs = d->OpenRecordset(QStringLiteral("SELECT * FROM clients WHERE cl_id=?"), {0}, RecordsetType::Dynaset);
            rs->AddNew();
            rs->SetField(QStringLiteral("cl_uid"), QStringLiteral("{A}"));
            rs->SetField(QStringLiteral("cl_lastname"), QStringLiteral("Άλφα"));
            rs->Update();
            const qint64 id = rs->LastModifiedId();
            // Reads the version from the table itself. This is a statement of its own, so the
            // remembered version is asked for before it is called.
            const auto stored = [&] {
                return d->Scalar(QStringLiteral("SELECT row_version FROM clients WHERE cl_id=?"), {id}).toLongLong();
            };
            // The server has it at once from the INSERT's answer; the files have none and give
            // nothing, which tells the caller to read the row.
            const std::optional<qint64> written = d->WrittenRowVersion(QStringLiteral("clients"), QStringLiteral("cl_id"), id);
            QCOMPARE(written.has_value(), server);
            // The remembered version belongs to one row of one table. The id after it, or another
            // table with the same id, gets no answer rather than this row's version.
            QCOMPARE(d->WrittenRowVersion(QStringLiteral("clients"), QStringLiteral("cl_id"), id + 1), std::nullopt);
            QCOMPARE(d->WrittenRowVersion(QStringLiteral("estates"), QStringLiteral("cl_id"), id), std::nullopt);
            if (server)
                QCOMPARE(*written, stored());
            d->Execute(QStringLiteral("UPDATE clients SET cl_lastname=? WHERE cl_id=?"), {QStringLiteral("Βήτα"), id});
            // The UPDATE may have given the row a new version, so the remembered one is no longer
            // answered.
            QCOMPARE(d->WrittenRowVersion(QStringLiteral("clients"), QStringLiteral("cl_id"), id), std::nullopt);
            tr.Commit();
        }
    }

    // A new row's dynaset reads the table's columns once: each further new record is added with
    // no read before its INSERT, until a change of the schema, after which the columns are read again.
    void aNewRowsColumnsAreReadOnceUntilTheSchemaChanges()
    {
        // No row of t has the id 0, so the statement opens an empty set and is used for its
        // columns.
        const QString sql = QStringLiteral("SELECT * FROM t WHERE id=?");
        const auto add = [&](const QString& name) {
            // The difference of the two counts is the number of statements that opening the set
            // alone sent, before the INSERT.
            const qint64 before = db->StatementCount();
            auto rs = db->OpenForNewRow(sql, {0});
            const qint64 read = db->StatementCount() - before;
            if (!rs->isEOF())
                return std::pair{read, QStringList()};
            rs->AddNew();
            rs->SetField(QStringLiteral("name"), name);
            rs->Update();
            return std::pair{read, rs->FieldNames()};
        };
        const QStringList columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("n"), QStringLiteral("price"),
                                  QStringLiteral("data")};
        // init() has just made the table anew, so the columns are not known yet and one statement
        // reads them. The second row needs none.
        QCOMPARE(add(QStringLiteral("α")), std::pair(qint64(1), columns));
        QCOMPARE(add(QStringLiteral("β")), std::pair(qint64(0), columns));
        db->Execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra text"));
        // The change of the table makes what was known about its columns out of date, so they are
        // read once more and the new column is among them. The row after that again needs no read.
        QCOMPARE(add(QStringLiteral("γ")), std::pair(qint64(1), columns + QStringList{QStringLiteral("extra")}));
        QCOMPARE(add(QStringLiteral("δ")).first, qint64(0));
        QStringList names;
        for (auto rs = db->OpenRecordset(QStringLiteral("SELECT name FROM t ORDER BY id")); !rs->isEOF(); rs->MoveNext())
            names << rs->Fields(0).toString();
        // The four rows are really stored, in order, also those added without reading the table
        // first.
        QCOMPARE(names.join(u','), QStringLiteral("α,β,γ,δ"));
    }

    // The first statement of an inner transaction goes to the server with the inner transaction's
    // savepoint, which stands for its own: when it fails, it alone is undone, and the inner
    // transaction goes on and commits what follows, as on the files.
    void aStatementThatFailsFirstInAnInnerTransactionUndoesOnlyItself()
    {
        BothOffices offices;
        const QString insert = QStringLiteral("INSERT INTO dbupdates (seq, obj_name) VALUES (?, ?)");
        for (Database* program : {offices.files.get(), offices.server.get()}) {
            {
                Transaction outer(*program);
                // Takes key 1 in the outer transaction, so that the first statement of the inner
                // one collides with it.
                program->Execute(insert, {1, 1});
                {
                    Transaction inner(*program);
                    try {
                        program->Execute(insert, {1, 2});
                        QFAIL("a second row of key 1 was taken");
                    } catch (const DatabaseError& e) {
                        QCOMPARE(e.code() & 0xff, SQLITE_CONSTRAINT);
                    }
                    // The inner transaction still accepts a row after the failure, and its commit
                    // keeps it.
                    program->Execute(insert, {2, 2});
                    inner.Commit();
                }
                outer.Commit();
            }
            // The rows stored have the same number in both columns: 1 with 1 and 2 with 2. A count
            // of 2 shows that the failure undid neither the row before it nor the one after.
            QCOMPARE(program->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates WHERE seq = obj_name")).toInt(), 2);
        }
    }

    // A transaction that adds many rows, as a move or a laptop's replay does, does not write the
    // counter's row for each one: its versions would pile up under one key, each add slower than
    // the last.
    void manyAddsInOneTransactionLeaveTheCounterRowAlone()
    {
        // A database of its own; the local variable hides the member of the same name, which is
        // left as it is.
        auto office = Database::Open(ServerCluster::Shared().officeDatabase());
        Transaction tr(*office);
        for (int i = 0; i < 2000; ++i)
            office->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES (?)"), {QString::number(i)});
        // The numbers so far run to 2000. This row brings 5000 and is deleted again right after,
        // so that no remaining row shows how far the numbers have come.
        office->Execute(QStringLiteral("INSERT INTO clients (cl_id, cl_lastname) VALUES (5000, 'far')"));
        office->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id > 1000"));
        office->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('next')"));
        // The next number is 5001 although the highest row left is 1000: a deleted number is not
        // given again.
        QCOMPARE(office->Scalar(QStringLiteral("SELECT cl_id FROM clients WHERE cl_lastname = 'next'")).toLongLong(), 5001);
        // The view counts the changes of the current transaction, so it has to be read before the
        // commit. More than 2000 rows were added, and the counter's row may have been updated once
        // at most.
        QVERIFY2(office->Scalar(QStringLiteral("SELECT n_tup_upd FROM pg_stat_xact_user_tables "
                                               "WHERE schemaname = 'main' AND relname = 'orvalis_counters'"))
                         .toLongLong()
                     <= 1,
                 "the counter's row was written for each row added");
        tr.Commit();
        QCOMPARE(office->CounterValue(QStringLiteral("clients")), 5001);

        // A server made before the counters kept the highest deleted number this way is brought
        // up to date when the office opens.
        office->Execute(QStringLiteral("DROP TRIGGER clients_counter_gone ON clients"));
        // The check lists by name what the office lacks, here the one trigger just dropped, and
        // lists nothing once ApplySchema() has run.
        QCOMPARE(MissingSchemaObjects(*office, DbFile::Main), QStringList{QStringLiteral("clients_counter_gone")});
        ApplySchema(*office, DbFile::Main);
        QCOMPARE(MissingSchemaObjects(*office, DbFile::Main), QStringList());
        // Deleting the highest row puts the restored trigger to work: it has to keep 5001 in mind,
        // so that the next row is 5002.
        office->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id = 5001"));
        office->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('after')"));
        QCOMPARE(office->Scalar(QStringLiteral("SELECT cl_id FROM clients WHERE cl_lastname = 'after'")).toLongLong(), 5002);
    }

    // An office's server made by an earlier version, whose functions answered in other types, is
    // brought up to date by the upgrade instead of stopping it.
    // The counter finds the highest row by the key's index whatever the table's statistics say: a
    // session plans its look-up at the first row it adds, and planned while they said the table was
    // empty (emptied and vacuumed, as expired change notices leave it) it read the whole table for
    // each row. An office whose counter is an earlier version's has it made again when it opens.
    void anEmptiedTableIsNotReadWholeForEachRowItGains()
    {
        BothOffices offices;
        Database& office = *offices.server;
        // Sessions are opened on plain libpq, and a new one for each purpose, because a function's
        // plans are kept for the session that made them.
        const auto session = [&] {
            std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(offices.address.toUtf8().constData()), &PQfinish);
            PQclear(PQexec(c.get(), "SET search_path TO main"));
            return c;
        };
        // Gives the first field, or the error's text if there are no rows. A command that succeeds
        // without rows therefore gives an empty array, which is what the checks on commands
        // compare with.
        const auto run = [](PGconn* c, const char* sql) {
            std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c, sql), &PQclear);
            return PQntuples(r.get()) > 0 ? QByteArray(PQgetvalue(r.get(), 0, 0)) : QByteArray(PQresultErrorMessage(r.get()));
        };
        // The whole-table reads of the notices while a fresh session adds 300, and how it numbered them.
        const auto scansAdding = [&](QByteArray& numbered) {
            // The table is emptied and vacuumed first, so that its statistics say it is empty when
            // the next session plans its look-up. VACUUM cannot run inside a transaction and
            // therefore has a session without one.
            office.Execute(QStringLiteral("DELETE FROM dbupdates"));
            auto emptied = session();
            run(emptied.get(), "VACUUM ANALYZE dbupdates");
            auto adding = session();
            run(adding.get(), "BEGIN");
            // One statement with 300 rows. The trigger that numbers them runs for each row, so a
            // plan that reads the whole table would do so 300 times.
            run(adding.get(), "INSERT INTO dbupdates (obj_name, obj_id) SELECT 1, g FROM generate_series(1, 300) g");
            // The counts are those of the transaction still open, so they are read before it is
            // rolled back.
            const int scans = run(adding.get(), "SELECT seq_scan FROM pg_stat_xact_user_tables "
                                                "WHERE schemaname = 'main' AND relname = 'dbupdates'").toInt();
            // "300 299" means 300 different numbers whose highest and lowest are 299 apart, so
            // they follow one another without a gap.
            numbered = run(adding.get(), "SELECT count(DISTINCT seq) || ' ' || (max(seq) - min(seq)) FROM dbupdates");
            run(adding.get(), "ROLLBACK");
            return scans;
        };
        QByteArray numbered;
        QCOMPARE(scansAdding(numbered), 0);
        QCOMPARE(numbered, QByteArray("300 299"));

        // Puts an older form of the trigger's function in place, without the settings that keep it
        // to the index. Replacing a function drops the settings it had unless the new definition
        // states them.
        auto earlier = session();
        QCOMPARE(run(earlier.get(),
                     "CREATE OR REPLACE FUNCTION main.dbupdates_counter() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                     "PERFORM 1 FROM main.orvalis_counters WHERE name = 'dbupdates' FOR UPDATE; "
                     "IF NEW.seq IS NULL THEN SELECT greatest(c.last, (SELECT max(seq) FROM main.dbupdates)) + 1 INTO NEW.seq "
                     "FROM main.orvalis_counters c WHERE c.name = 'dbupdates'; END IF; RETURN NEW; END $f$"),
                 QByteArray());
        // The older form does read the table once for each row, which shows that the measure above
        // can tell the two apart.
        QVERIFY(scansAdding(numbered) >= 300);
        // A station of a user who does not own the office can not make it again: it opens and goes on
        // with it as it is.
        for (const char* sql : {"DO $$ BEGIN CREATE ROLE counterclerk LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$",
                                "GRANT USAGE ON SCHEMA main, \"user\" TO counterclerk",
                                "GRANT ALL ON ALL TABLES IN SCHEMA main, \"user\" TO counterclerk"})
            QCOMPARE(run(earlier.get(), sql), QByteArray());
        {
            // The same database under another user. Roles belong to the whole cluster and not to
            // one database, so the role may exist from an earlier run. The check that the address
            // changed makes sure the test does not go on as the owner.
            const QString clerkAddress = QString(offices.address).replace(QStringLiteral("user=orvalis"), QStringLiteral("user=counterclerk"));
            QVERIFY(clerkAddress != offices.address);
            auto clerk = Database::Open(clerkAddress);
            // For a user who could not repair it the older counter is not reported as missing, and
            // ApplySchema() passes without an error. The row added afterwards shows that such a
            // station can still write.
            QCOMPARE(MissingSchemaObjects(*clerk, DbFile::Main), QStringList());
            ApplySchema(*clerk, DbFile::Main);
            clerk->Execute(QStringLiteral("INSERT INTO dbupdates (obj_name, obj_id) VALUES (1, 1)"));
        }
        // The owner does see the older function as missing. After ApplySchema() nothing is missing
        // and adding reads the table no more.
        QCOMPARE(MissingSchemaObjects(office, DbFile::Main), QStringList{QStringLiteral("dbupdates_counter")});
        ApplySchema(office, DbFile::Main);
        QCOMPARE(MissingSchemaObjects(office, DbFile::Main), QStringList());
        QCOMPARE(scansAdding(numbered), 0);
        QCOMPARE(numbered, QByteArray("300 299"));
        // A counter kept from whole-table scans but not from reads of its whole key is made again too.
        QCOMPARE(run(earlier.get(), "ALTER FUNCTION main.dbupdates_counter() RESET enable_bitmapscan"), QByteArray());
        // The function's text is unchanged and one of its settings is gone. That too counts as
        // missing, and the settings read back afterwards are both there.
        QCOMPARE(MissingSchemaObjects(office, DbFile::Main), QStringList{QStringLiteral("dbupdates_counter")});
        ApplySchema(office, DbFile::Main);
        QCOMPARE(run(earlier.get(), "SELECT array_to_string(proconfig, ' ') FROM pg_proc WHERE proname = 'dbupdates_counter'"),
                 QByteArray("enable_seqscan=off enable_bitmapscan=off"));
    }

    void functionsOfAnEarlierVersionAreMadeAgain()
    {
        db->Execute(QStringLiteral("DROP FUNCTION main.instr(text, text)"));
        db->Execute(QStringLiteral("CREATE FUNCTION main.instr(a text, b text) RETURNS bigint LANGUAGE sql AS 'SELECT 0::bigint'"));
        db->Execute(QStringLiteral("DROP FUNCTION main.jetlike(text, text)"));
        db->Execute(QStringLiteral("CREATE FUNCTION main.jetlike(v text, p text) RETURNS integer LANGUAGE sql AS 'SELECT 0'"));
        InstallServerFunctions(*db);
        // The type and the value are read in one text: "integer3" says that the result is a 32-bit
        // number and that γ is the third character, where the old function would give "bigint0".
        QCOMPARE(db->Scalar(QStringLiteral("SELECT pg_typeof(instr('αβγ', 'γ'))::text || instr('αβγ', 'γ')")).toString(),
                 QStringLiteral("integer3"));
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM (SELECT 'Άλφα' AS v) AS o WHERE jetlike(v, 'άλφ*')")).toInt(), 1);
    }

    void greekCollationIgnoresCaseNotAccents()
    {
        // Two of the words differ in an accent alone, one without it and one with it, so the
        // counts below can tell case from accent.
        for (const char* n : {"ΑΛΦΑ", "βήτα", "άλφα", "Γάμμα", "alpha"})
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::fromUtf8(n)});
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name=?"), {QStringLiteral("γάμμα")}).toInt(), 1);
        // The word without an accent finds the one in capitals and not the accented one: one row,
        // not two.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name=?"), {QStringLiteral("αλφα")}).toInt(), 1);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT name FROM t ORDER BY name"));
        QStringList order;
        for (; !rs->isEOF(); rs->MoveNext())
            order << rs->Fields(0).toString();
        // The server's order is sorted again by GreekCompare(), the program's own comparison, and
        // must not change. No two of the five words are equal in it, so the sorted order is the
        // only one possible.
        QStringList expected = order;
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return GreekCompare(a, b) < 0; });
        QCOMPARE(order, expected);
    }

    // The rows give no expected answer. JetLike(), which runs in the program, gives it, and the
    // server's function has to agree, also on patterns whose meaning is less plain, such as a
    // class that is not closed.
    void jetLikeAgreesWithTheFiles_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("star") << "Παπαδόπουλος" << "παπα*";
        QTest::newRow("greek case") << "ΑΘΗΝΑ" << "αθηνα";
        QTest::newRow("final sigma") << "ΚΩΣΤΑΣ" << "κωστας";
        QTest::newRow("accent counts") << "Αθήνα" << "αθηνα";
        QTest::newRow("question") << "abc" << "a?c";
        QTest::newRow("hash digit") << "a1c" << "a#c";
        QTest::newRow("hash letter") << "abc" << "a#c";
        QTest::newRow("class") << "b" << "[abc]";
        QTest::newRow("negated class") << "b" << "[!abc]";
        QTest::newRow("range") << "m" << "[a-z]";
        // A closing bracket right after the opening one is taken as a member of the class; in the
        // row after it a dash at the end stands for itself.
        QTest::newRow("bracket first in class") << "]" << "[]a]";
        QTest::newRow("dash last in class") << "-" << "[a-]";
        QTest::newRow("unclosed class") << "a" << "[a";
        QTest::newRow("whole value") << "abcd" << "abc";
        QTest::newRow("empty") << "" << "*";
        // These signs have a meaning in regular expressions and none in these patterns, so they
        // must be matched as they are; the next row checks the same for a dot that should not
        // match another letter.
        QTest::newRow("signs of expressions") << "a.b(c)+$^|\\" << "a.b(c)+$^|\\";
        QTest::newRow("dot is no wildcard") << "axb" << "a.b";
        QTest::newRow("line break") << "a\nb" << "a*b";
    }
    void jetLikeAgreesWithTheFiles()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT jetlike(?, ?)"), {value, pattern}).toInt(), JetLike(value, pattern) ? 1 : 0);
    }

    // The files' LIKE folds ASCII letters only, on a Greek column too, which the server refuses
    // to compare with LIKE as it stands.
    void likeAgreesWithTheFiles_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("prefix") << "Παπαδόπουλος" << "Παπα%";
        QTest::newRow("ascii case") << "Alpha" << "aLPHA";
        QTest::newRow("greek case") << "ΑΘΗΝΑ" << "αθηνα";
        QTest::newRow("one character") << "Ωμέγα" << "_μέγα";
        // In the C++ text the two backslashes are one, so the pattern is \_% with a backslash as
        // its escape: a real underscore followed by anything. The row after it has a letter in
        // that place and does not match.
        QTest::newRow("escaped underscore") << "_κρυφός" << "\\_%";
        QTest::newRow("underscore escaped, letter") << "Ακρυφός" << "\\_%";
        QTest::newRow("no match") << "abc" << "abd";
    }
    void likeAgreesWithTheFiles()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {value});
        // A plain SQLite database in memory, without the program's functions or collations, gives
        // the answer to expect. It needs no table, as both sides of LIKE are parameters.
        sqlite3* files = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &files), SQLITE_OK);
        const auto close = qScopeGuard([files] { sqlite3_close(files); });
        // NOT LIKE is translated in another way than LIKE, so each pair of texts is asked both
        // ways.
        for (const bool negated : {false, true}) {
            const QString no = negated ? QStringLiteral("NOT ") : QString();
            // The table holds the one row inserted above, so the count is 1 or 0 and can be
            // compared with SQLite's own truth value.
            const QString sql = QStringLiteral("SELECT count(*) FROM t WHERE name %1LIKE ? ESCAPE '\\'").arg(no);
            const QString fileSql = QStringLiteral("SELECT ?1 %1LIKE ?2 ESCAPE '\\'").arg(no);
            sqlite3_stmt* st = nullptr;
            const QByteArray text = fileSql.toUtf8();
            QCOMPARE(sqlite3_prepare_v2(files, text.constData(), -1, &st, nullptr), SQLITE_OK);
            // The bytes are named variables and bound as copies with SQLITE_TRANSIENT, so the
            // statement does not depend on how long they live. The length -1 means up to the
            // closing zero.
            const QByteArray v = value.toUtf8(), p = pattern.toUtf8();
            sqlite3_bind_text(st, 1, v.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, p.constData(), -1, SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            const int expected = sqlite3_column_int(st, 0);
            // The statement is finalised in each round, since sqlite3_close() refuses a connection
            // that still has statements.
            sqlite3_finalize(st);
            QCOMPARE(db->Scalar(sql, {pattern}).toInt(), expected);
        }
    }

    // The files' JSON lists and their code-point comparison, written once: the same rows of the
    // same types from both engines.
    void filesDialectAnswersAsOnTheFiles_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        // The list holds 99, which no row has, and leaves out 2. The names come back for -7, 1 and
        // 3, whatever the order in the list.
        QTest::newRow("numbers against a whole column")
            << "SELECT name FROM t WHERE n IN (SELECT CAST(value AS INTEGER) FROM json_each(?)) ORDER BY n"
            << QVariantList{"[3,1,-7,99]"};
        // A quote inside a text, a null and an empty text: the last two must stay different from
        // each other.
        QTest::newRow("texts and null") << "SELECT value FROM json_each(?)" << QVariantList{"[\"Αθήνα\",\"a\\\"b\",null,\"\"]"};
        QTest::newRow("empty list") << "SELECT count(*) FROM json_each(?)" << QVariantList{"[]"};
        // Place 9 lies past the end of both inner lists and gives Null, as the null written in the
        // second list does. The CAST makes the number a whole number on both engines.
        QTest::newRow("places of rows")
            << "SELECT json_extract(value, '$[0]'), CAST(json_extract(value, '$[1]') AS INTEGER), "
               "json_extract(value, '$[2]'), json_extract(value, '$[9]') FROM json_each(?)"
            << QVariantList{"[[\"{a-1}\",7,\"Όνομα, με \\\"εισαγωγικά\\\"\"],[\"u2\",-8,null]]"};
        // The second object has no name c, which gives Null rather than an error.
        QTest::newRow("names of a list") << "SELECT json_extract(?, '$.b[1]'), json_extract(?, '$.c')"
                                         << QVariantList{"{\"b\":[\"x\",\"ψ\"]}", "{\"b\":1}"};
        QTest::newRow("joined and written")
            << "UPDATE t SET name=json_extract(j.value, '$[1]') FROM json_each(?) AS j "
               "WHERE t.n=CAST(json_extract(j.value, '$[0]') AS INTEGER)"
            << QVariantList{"[[1,\"ένα\"],[3,\"τρία\"]]"};
        // Three names are equal to the parameter in the Greek collation of the column. By code
        // point it is the first alone, so the answer is the row with n = 1.
        QTest::newRow("code points, not the Greek collation")
            << "SELECT n FROM t WHERE name=? COLLATE BINARY ORDER BY n" << QVariantList{"Άλφα"};
        // jetlike() stands as a condition without a comparison, and AND binds closer than OR: the
        // second part concerns the row with n below zero.
        QTest::newRow("pattern as a condition")
            << "SELECT n FROM t WHERE jetlike(name, ?) OR NOT jetlike(name, ?) AND n < 0 ORDER BY n"
            << QVariantList{"άλφ*", "[α-ω]*"};
        QTest::newRow("texts joined") << "SELECT group_concat(name), group_concat(name, ?) FROM (SELECT name FROM t ORDER BY n) AS o"
                                      << QVariantList{" | "};
        // In 'Άλφα' λ is the second character and α without an accent the fourth, so the length is
        // 4 + 1 - 2 = 3 and the result 'λφα'. In the word in capitals neither is found and both
        // places are 0.
        QTest::newRow("places in a text")
            << "SELECT substr(name, instr(name, ?), instr(name, ?) + length(?) - instr(name, ?)) FROM t ORDER BY n"
            << QVariantList{"λ", "α", "α", "λ"};
        QTest::newRow("pattern as a number") << "SELECT jetlike(name, ?) FROM t ORDER BY n" << QVariantList{"άλφ*"};
        // With no rows to join the answer is one row holding Null, not an empty text and not an
        // empty result.
        QTest::newRow("nothing joined") << "SELECT group_concat(name) FROM t WHERE n > 100" << QVariantList{};
        // Where the empty values go is the statement's to say: the engines' own places differ.
        QTest::newRow("nulls first going up") << "SELECT n FROM t ORDER BY CAST(nullif(n, 3) AS INTEGER) NULLS FIRST, n" << QVariantList{};
        // The two orders set aside different rows. The window puts 2 last and numbers 3, 1, -7, 2
        // from 1 to 4; the statement puts 1 last, so the rows come as 3, 2, -7, 1 with the numbers
        // 1, 4, 3, 2.
        QTest::newRow("nulls last going down, a window")
            << "SELECT n, row_number() OVER (ORDER BY CAST(nullif(n, ?) AS INTEGER) DESC NULLS LAST) FROM t ORDER BY CAST(nullif(n, 1) AS INTEGER) DESC NULLS LAST, n"
            << QVariantList{2};
        QTest::newRow("nulls first going down")
            << "SELECT n FROM t ORDER BY CAST(nullif(n, 1) AS INTEGER) DESC NULLS FIRST, n" << QVariantList{};
        // The order inside decides which rows the limit keeps: -7 counts as Null and comes first,
        // then 1. Placed last, -7 would have been cut off.
        QTest::newRow("nulls in a subquery cut short")
            << "SELECT n FROM (SELECT n FROM t ORDER BY CAST(nullif(n, -7) AS INTEGER) NULLS FIRST LIMIT ?) AS o ORDER BY n" << QVariantList{2};
        QTest::newRow("a missing value's stand-in") << "SELECT ifnull(NULL, ?), ifnull(name, ?) FROM t ORDER BY n"
                                                    << QVariantList{"x", "y"};
    }
    void filesDialectAnswersAsOnTheFiles()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QTemporaryDir dir;
        auto files = Database::Create(dir.filePath(QStringLiteral("t.db")));
        // The files get a table of the same name with the columns these statements use. The
        // server's t comes from init(), with the same collation on name.
        files->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT COLLATE GREEKCI, n INTEGER)"));
        // Fills t and runs the statement, on either engine. An UPDATE returns no rows itself, so
        // the whole table is read after it in place of a result.
        const auto rowsOf = [&sql, &params](Database& on) {
            for (const auto& [name, n] : {std::pair{"Άλφα", 1}, {"ΆΛΦΑ", 2}, {"άλφα", 3}, {"Βήτα", -7}})
                on.Execute(QStringLiteral("INSERT INTO t (name, n) VALUES (?, ?)"), {QString::fromUtf8(name), n});
            QList<QVariantList> rows;
            if (sql.startsWith(QLatin1String("UPDATE"))) {
                on.Execute(sql, params);
                for (auto rs = on.OpenRecordset(QStringLiteral("SELECT n, name FROM t ORDER BY n")); !rs->isEOF(); rs->MoveNext())
                    rows << QVariantList{rs->Fields(0), rs->Fields(1)};
                return rows;
            }
            for (auto rs = on.OpenRecordset(sql, params); !rs->isEOF(); rs->MoveNext()) {
                QVariantList row;
                for (int c = 0; c < rs->FieldCount(); ++c)
                    row << rs->Fields(c);
                rows << row;
            }
            return rows;
        };
        const QList<QVariantList> expected = rowsOf(*files);
        const QList<QVariantList> got = rowsOf(*db);
        QCOMPARE(got, expected);
        // Two QVariants that hold the same number in different types can compare equal, so the
        // types are compared separately. Callers that look at typeId() would notice the
        // difference.
        for (qsizetype r = 0; r < got.size(); ++r)
            for (qsizetype c = 0; c < got[r].size(); ++c)
                QCOMPARE(got[r][c].typeId(), expected[r][c].typeId());
        // Two empty results would agree without showing anything.
        QVERIFY(!expected.isEmpty());
    }

    // A result's columns are named as the files name them, though the server keeps every name in
    // lower case; a quoted name finds its column in any case, as on the files.
    void namesReadAsTheFilesSpellThem_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("every column") << "SELECT * FROM clients";
        // The column is declared InDate. However the statement writes it, the result has to carry
        // the name that the files give, which the server with its lowered names cannot supply by
        // itself.
        QTest::newRow("named in another case") << "SELECT indate, INDATE, clients.indate, cl_ID FROM clients";
        QTest::newRow("aliases") << "SELECT indate AS inDATE, cl_id AS ClientId, cl_id AS \"Quoted\", 1 AS One FROM clients";
        QTest::newRow("alias without AS") << "SELECT cl_id ClientId, InDate Entered FROM clients";
        // PostgreSQL takes a quoted name letter by letter, while SQLite finds it in any case. The
        // same holds for the table's name here.
        QTest::newRow("quoted in another case") << "SELECT \"INDATE\", \"Cl_Id\" FROM \"Clients\"";
        QTest::newRow("another table") << "SELECT * FROM est_terms";
    }
    void namesReadAsTheFilesSpellThem()
    {
        QFETCH(QString, sql);
        QTemporaryDir dir;
        // The office on files is made in one call and then opened like one already in use; the
        // server's comes ready made.
        CreateDatabaseFile(dir.filePath(QStringLiteral("Orvalis.MDB")), DbFile::Main);
        auto files = Database::Open(dir.filePath(QStringLiteral("Orvalis.MDB")));
        const QString address = ServerCluster::Shared().officeDatabase();
        {
            // The block closes the server connection before the database is dropped.
            auto office = Database::Open(address);
            QCOMPARE(office->OpenRecordset(sql)->FieldNames(), files->OpenRecordset(sql)->FieldNames());
            // A dynaset reads through another path than a plain recordset and may need a key to
            // find its rows, so its names are compared as well.
            QCOMPARE(office->OpenRecordset(sql, {}, RecordsetType::Dynaset)->FieldNames(),
                     files->OpenRecordset(sql, {}, RecordsetType::Dynaset)->FieldNames());
            QCOMPARE(office->FieldNames(QStringLiteral("clients")), files->FieldNames(QStringLiteral("clients")));
            QVERIFY(office->FieldExists(QStringLiteral("clients"), QStringLiteral("InDate")));
            // The name as a result gives it writes the column.
            auto rs = office->OpenRecordset(QStringLiteral("SELECT * FROM clients"), {}, RecordsetType::Dynaset);
            rs->AddNew();
            rs->SetField(QStringLiteral("InDate"), QStringLiteral("2024-05-01"));
            rs->Update();
            // The value written under the name InDate is read back by the quoted name, which shows
            // that both reach the same column.
            QCOMPARE(office->Scalar(QStringLiteral("SELECT \"InDate\" FROM clients")).toString(), QStringLiteral("2024-05-01"));
        }
        ServerCluster::Shared().drop(address);
    }

    // The columns of every table asked at once, as a backup's walk asks them, are each table's own as
    // the files spell and order them; a table that is not there has none.
    void everyTablesColumnsAtOnceAreEachTablesOwn()
    {
        QTemporaryDir dir;
        CreateDatabaseFile(dir.filePath(QStringLiteral("Orvalis.MDB")), DbFile::Main);
        auto files = Database::Open(dir.filePath(QStringLiteral("Orvalis.MDB")));
        const QString address = ServerCluster::Shared().officeDatabase();
        {
            auto office = Database::Open(address);
            // A name that no table has is added to those of the files, to see what is answered for
            // it.
            const QStringList tables = files->TableNames() << QStringLiteral("Not_There");
            // Makes sure that the comparison covers a real schema: two short or empty lists would
            // agree too easily.
            QVERIFY(tables.size() > 20);
            // All tables are asked for in one call. Below, each entry is held against the answer
            // for that one table, from the files and from the server.
            const QHash<QString, QStringList> onServer = office->ListedTablesFields(tables);
            QCOMPARE(onServer, files->ListedTablesFields(tables));
            for (const QString& table : tables) {
                QCOMPARE(onServer.value(table), files->ListedTableFields(table));
                QCOMPARE(onServer.value(table), office->ListedTableFields(table));
            }
            // The unknown table has an entry, and the entry is empty; a caller can look up a name
            // it asked for without finding it missing.
            QVERIFY(onServer.contains(QStringLiteral("Not_There")));
            QVERIFY(onServer.value(QStringLiteral("Not_There")).isEmpty());
            QVERIFY(onServer.value(QStringLiteral("clients")).contains(QStringLiteral("InDate")));
        }
        ServerCluster::Shared().drop(address);
    }

    // A writer outside the program (an administrator's import in psql or the sqlite3 shell) adds
    // rows while the program adds rows: each gets a number of its own, in the order they commit,
    // and a number it chose itself moves the program's next one past it.
    void anOutsideWriterAndTheProgramNumberInTurn_data()
    {
        onBothEngines();
    }
    void anOutsideWriterAndTheProgramNumberInTurn()
    {
        QFETCH(bool, server);
        QTemporaryDir dir;
        // The same variable holds a server's address or a file's path, as Database::Open() takes
        // either.
        const QString address = server ? ServerCluster::Shared().officeDatabase() : dir.filePath(QStringLiteral("Orvalis.MDB"));
        std::unique_ptr<Database> program;
        if (server) {
            program = Database::Open(address);
        } else {
            program = Database::Create(address);
            ApplySchema(*program, DbFile::Main);
        }
        // A name that is not stored gives Null, which reads as 0, so a missing row cannot pass for
        // one of the expected ids.
        const auto idOf = [&program](const QString& name) {
            return program->Scalar(QStringLiteral("SELECT cl_id FROM clients WHERE cl_lastname = ?"), {name}).toLongLong();
        };

        if (server) {
            std::unique_ptr<PGconn, decltype(&PQfinish)> outside(PQconnectdb(address.toUtf8().constData()), &PQfinish);
            QCOMPARE(PQstatus(outside.get()), CONNECTION_OK);
            // Gives an empty text for success and the server's message otherwise. It expects a
            // command, not a query, as the status shows.
            const auto outsideRuns = [&outside](const char* sql) {
                std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(outside.get(), sql), &PQclear);
                return PQresultStatus(res.get()) == PGRES_COMMAND_OK ? QString() : QString::fromUtf8(PQresultErrorMessage(res.get()));
            };
            {
                // The outside insert comes while the program's own is not yet committed: it waits for it.
                Transaction tr(*program);
                program->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('program 1')"));
                // Sent without waiting for the answer. The insert stays blocked until the program
                // commits, and the commit comes later on this same thread, so a call that waited
                // here would not return.
                QVERIFY(PQsendQuery(outside.get(), "INSERT INTO main.clients (cl_lastname) VALUES ('outside 1')"));
                QDeadlineTimer deadline(30000);
                // Waits until the server reports a lock that is asked for and not granted, so the
                // commit below happens while the outside writer is really waiting. The program's
                // session can still ask this, as it is the holder and not the one blocked.
                while (program->Scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted")).toLongLong() == 0) {
                    QVERIFY2(!deadline.hasExpired(), "the outside writer never met the program's insert");
                    QThread::msleep(5);
                }
                tr.Commit();
            }
            QString error;
            // Blocks until the outside insert is finished, and goes on until there is no result
            // left: libpq takes no new command on a connection before that.
            while (PGresult* res = PQgetResult(outside.get())) {
                if (PQresultStatus(res) != PGRES_COMMAND_OK)
                    error = QString::fromUtf8(PQresultErrorMessage(res));
                PQclear(res);
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            program->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('program 2')"));
            // This number is not the counter's but chosen by the writer, and the program's next
            // row has to come after it.
            const QString chosen = outsideRuns("INSERT INTO main.clients (cl_id, cl_lastname) VALUES (100, 'outside 2')");
            QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
        } else {
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(address).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            const auto closing = qScopeGuard([raw] { sqlite3_close(raw); });
            // The raw connection waits up to 30 seconds for a lock instead of failing at once.
            sqlite3_busy_timeout(raw, 30000);
            {
                // On the files the program commits before the outside writer starts. Both run on
                // one thread here, and a writer waiting for SQLite's lock would keep the holder
                // from ever letting go.
                Transaction tr(*program);
                program->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('program 1')"));
                tr.Commit();
            }
            QCOMPARE(sqlite3_exec(raw, "INSERT INTO clients (cl_lastname) VALUES ('outside 1')", nullptr, nullptr, nullptr), SQLITE_OK);
            program->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('program 2')"));
            QCOMPARE(sqlite3_exec(raw, "INSERT INTO clients (cl_id, cl_lastname) VALUES (100, 'outside 2')", nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        // The rows are numbered 1, 2, 3, 100 and 101: program and outsider in turn, then the
        // chosen number, then the one after it. Five different ids for five rows show that none
        // was given twice.
        program->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('program 3')"));
        QCOMPARE(idOf(QStringLiteral("program 1")), 1);
        QCOMPARE(idOf(QStringLiteral("outside 1")), 2);
        QCOMPARE(idOf(QStringLiteral("program 2")), 3);
        QCOMPARE(idOf(QStringLiteral("program 3")), 101);
        QCOMPARE(program->Scalar(QStringLiteral("SELECT count(DISTINCT cl_id) FROM clients")).toLongLong(), 5);
        // The connection is closed before the server's database is dropped or the directory
        // removed.
        program.reset();
        if (server)
            ServerCluster::Shared().drop(address);
    }

    // The objects a fresh office holds, as the engine keeps them (the files' statements, the
    // server's tables, keys, indexes, triggers with their functions, views and the counters), are
    // those the offices already in use hold: an upgrade that named or wrote one otherwise would
    // give those offices a second set beside the first. Upgrading again changes none of them.
    // ORVALIS_WRITE_CATALOGUE=folder writes the catalogues anew there, for a schema changed on purpose.
    void aFreshOfficeHoldsTheObjectsOfTheOfficesInUse_data()
    {
        onBothEngines();
    }
    void aFreshOfficeHoldsTheObjectsOfTheOfficesInUse()
    {
        QFETCH(bool, server);
        const QString fixture = server ? QStringLiteral("office-catalogue-server.txt") : QStringLiteral("office-catalogue-files.txt");
        QTemporaryDir dir;
        const QString address = server ? ServerCluster::Shared().officeDatabase() : QString();
        // The files of an office are three, whereas the server keeps the parts as schemas of one
        // database.
        const std::pair<DbFile, QString> files[] = {{DbFile::Main, QStringLiteral("Orvalis.MDB")},
                                                    {DbFile::User, QStringLiteral("User.MDB")},
                                                    {DbFile::Appointments, QStringLiteral("Apprem.MDB")}};
        if (!server)
            for (const auto& [file, name] : files)
                CreateDatabaseFile(dir.filePath(name), file);
        // Describes the office as lines of text, and is called twice: on the fresh office and
        // after the schema has been applied again. The lists are ordered by name, so they do not
        // depend on the order in which the objects were made.
        const auto catalogue = [&]() {
            QStringList lines;
            if (server) {
                std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(address.toUtf8().constData()), &PQfinish);
                // A failed check leaves only this inner function, not the test. That is why the
                // test asks afterwards whether something has failed.
                const auto rows = [&c, &lines](const char* heading, const char* sql) {
                    std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(c.get(), sql), &PQclear);
                    QVERIFY2(PQresultStatus(res.get()) == PGRES_TUPLES_OK, PQresultErrorMessage(res.get()));
                    lines << QString::fromLatin1(heading);
                    for (int r = 0; r < PQntuples(res.get()); ++r) {
                        QStringList fields;
                        for (int f = 0; f < PQnfields(res.get()); ++f)
                            fields << QString::fromUtf8(PQgetvalue(res.get(), r, f));
                        // Definitions of functions and views run over several lines. They are cut
                        // at the line breaks, because the text kept beside the test is read line
                        // by line.
                        lines << fields.join(QStringLiteral(" | ")).split(QLatin1Char('\n'));
                    }
                };
                // Tables, views and sequences with their columns. Positions above 0 leave out the
                // server's own hidden columns, and dropped ones are passed over. The outer joins
                // keep columns that have no collation, default or comment, which are then shown as
                // empty.
                rows("-- columns",
                     "SELECT n.nspname, c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod), "
                     "coalesce(cn.nspname || '.' || co.collname, ''), a.attnotnull, a.attgenerated, "
                     "coalesce(pg_get_expr(d.adbin, d.adrelid), ''), coalesce(col_description(c.oid, a.attnum), '') "
                     "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                     "LEFT JOIN pg_collation co ON co.oid = a.attcollation LEFT JOIN pg_namespace cn ON cn.oid = co.collnamespace "
                     "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
                     "WHERE n.nspname IN ('main', 'user') AND c.relkind IN ('r', 'v', 'S') ORDER BY 1, 2, a.attnum");
                rows("-- constraints",
                     "SELECT n.nspname, c.relname, k.conname, pg_get_constraintdef(k.oid) FROM pg_constraint k "
                     "JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE n.nspname IN ('main', 'user') ORDER BY 1, 2, 3");
                rows("-- indexes",
                     "SELECT schemaname, tablename, indexname, indexdef FROM pg_indexes "
                     "WHERE schemaname IN ('main', 'user') ORDER BY 1, 2, 3");
                // Triggers that PostgreSQL makes itself for constraints are left out. The function
                // is listed with the trigger, so a change in its body is noticed and not just one
                // in the trigger.
                rows("-- triggers",
                     "SELECT n.nspname, c.relname, t.tgname, pg_get_triggerdef(t.oid), pg_get_functiondef(t.tgfoid) "
                     "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE n.nspname IN ('main', 'user') AND NOT t.tgisinternal ORDER BY 1, 2, 3");
                rows("-- views",
                     "SELECT n.nspname, c.relname, pg_get_viewdef(c.oid) FROM pg_class c "
                     "JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE n.nspname IN ('main', 'user') AND c.relkind = 'v' ORDER BY 1, 2");
                rows("-- counters", "SELECT name, last FROM main.orvalis_counters ORDER BY name");
            } else {
                for (const auto& [file, name] : files) {
                    lines << QStringLiteral("-- ") + name;
                    auto db = Database::Open(dir.filePath(name));
                    // SQLite keeps the statement that made each object, so its table of objects
                    // already is the description.
                    const auto rs = db->OpenRecordset(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
                    for (const QVariantList& row : rs->rows()) {
                        QStringList fields;
                        for (const QVariant& v : row)
                            fields << v.toString();
                        lines << fields.join(QStringLiteral(" | ")).split(QLatin1Char('\n'));
                    }
                }
            }
            return lines;
        };
        const QStringList fresh = catalogue();
        // The list may be incomplete if a query failed, and it must not be compared or written out
        // as the new catalogue.
        if (QTest::currentTestFailed())
            return;
        const QString writeTo = qEnvironmentVariable("ORVALIS_WRITE_CATALOGUE");
        if (!writeTo.isEmpty()) {
            QFile out(QDir(writeTo).filePath(fixture));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write((fresh.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        QFile in(QFINDTESTDATA(QStringLiteral("data/") + fixture));
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(fixture));
        QStringList held = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        // The text ends with a line break, so cutting it leaves an empty piece at the end: "a",
        // "b" and "" for two lines. That piece is removed to match the list made above.
        held.removeLast();
        QCOMPARE(fresh, held);

        if (server) {
            auto main = Database::Open(address);
            ApplySchema(*main, DbFile::Main, true);
            // The user's part lies in the same database as the main one, under the schema "user",
            // and is reached through the open main connection.
            auto user = main->Attach(address, QStringLiteral("user"));
            ApplySchema(*user, DbFile::User, true);
        } else {
            for (const auto& [file, name] : files) {
                auto db = Database::Open(dir.filePath(name));
                ApplySchema(*db, file, true);
            }
        }
        // The second description is held against the same stored text, so an object that was
        // added, renamed or written anew by the second run would show.
        QCOMPARE(catalogue(), held);
        if (server)
            ServerCluster::Shared().drop(address);
    }

    // An office an earlier version made, which lacks a column and the triggers that watch it,
    // gets them back at the next open: the column named as the files spell it, and a change of it
    // giving the row a new version.
    void aColumnAnEarlierOfficeLackedIsAddedAndWatched_data()
    {
        onBothEngines();
    }
    void aColumnAnEarlierOfficeLackedIsAddedAndWatched()
    {
        QFETCH(bool, server);
        QTemporaryDir dir;
        const QString address = server ? ServerCluster::Shared().officeDatabase() : dir.filePath(QStringLiteral("Orvalis.MDB"));
        if (!server)
            CreateDatabaseFile(address, DbFile::Main);
        {
            auto older = Database::Open(address);
            // The triggers go first, because neither engine lets a column go that a trigger still
            // names.
            DropVersionTriggers(*older, DbFile::Main);
            older->Execute(QStringLiteral("ALTER TABLE clients DROP COLUMN InDate"));
            // Confirms that the office now really lacks something; otherwise the repair below
            // would pass without having done anything.
            QVERIFY(!MissingSchemaObjects(*older, DbFile::Main).isEmpty());
        }
        // A new connection, so that nothing remembered about the columns by the one that dropped
        // them is used.
        auto office = Database::Open(address);
        ApplySchema(*office, DbFile::Main);
        QCOMPARE(MissingSchemaObjects(*office, DbFile::Main), QStringList());
        QVERIFY(office->FieldExists(QStringLiteral("clients"), QStringLiteral("InDate")));
        office->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('a')"));
        // The version before and after a change of the restored column alone. It changes only if
        // the triggers were made again and watch this column too.
        const QVariant before = office->Scalar(QStringLiteral("SELECT row_version FROM clients"));
        office->Execute(QStringLiteral("UPDATE clients SET InDate = '01/05/2024'"));
        QVERIFY(office->Scalar(QStringLiteral("SELECT row_version FROM clients")) != before);
        office.reset();
        if (server)
            ServerCluster::Shared().drop(address);
    }

    void failuresSayWhatWentWrong()
    {
        try {
            // Two rows with one key in a single statement. The code is SQLite's, on the server as
            // well, so callers need to know just one set of codes.
            db->Execute(QStringLiteral("INSERT INTO t (id) VALUES (7), (7)"));
            QFAIL("a duplicate key was stored");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.code(), SQLITE_CONSTRAINT);
        }
        // The address carries a password and then points to a directory that does not exist, so
        // connecting fails. The message must not repeat the password, as it may be shown to the
        // user or written to a log.
        const QString withPassword = address + QStringLiteral("&password=secret");
        try {
            Database::Open(QString(withPassword).replace(QStringLiteral("host=/"), QStringLiteral("host=/nonexistent/")));
            QFAIL("a server that is not there answered");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.code(), SQLITE_CANTOPEN);
            QVERIFY2(!e.message().contains(QStringLiteral("secret")), qPrintable(e.message()));
        }
        // A database of the server that the program never made is no office.
        const QString foreign = ServerCluster::Shared().emptyDatabase();
        try {
            Database::Open(foreign);
            QFAIL("a database without the program's schema opened");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.code(), SQLITE_NOTADB);
        }
        ServerCluster::Shared().drop(foreign);
    }
    // A station that names the office's certificate authority reaches the server only when its
    // certificate is the authority's and names the host the station asked for; a server with
    // another's certificate is refused, and the user told why. Last: the server restarts for it.
    void theOfficesAuthorityProvesItsServer()
    {
        // Holds the authority, the two servers' keys and certificates, and the file the station is
        // told to trust.
        QTemporaryDir certs;
        // Runs the tool in that directory, so the file names in the arguments need no path. Its
        // error output is merged into the rest, so that a failure shows what it said. A failed
        // check leaves this inner function alone, hence the question after the calls.
        const auto openssl = [&certs](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(certs.path());
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("openssl"), args);
            QVERIFY2(p.waitForFinished(60000) && p.exitCode() == 0, p.readAll().constData());
        };
        // Makes the authority: a certificate signed with its own key, valid for two days, with the
        // key left unencrypted so that nothing is asked for.
        openssl({u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-keyout"_qs, u"ca.key"_qs, u"-out"_qs,
                 u"ca.crt"_qs, u"-days"_qs, u"2"_qs, u"-subj"_qs, u"/CN=Office authority"_qs});
        // Both servers' certificates are signed by the same authority and differ in the name. The
        // refusal tested first can thus come from the name alone.
        for (const QString& name : {u"localhost"_qs, u"other.example"_qs}) {
            openssl({u"req"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-keyout"_qs, name + u".key"_qs, u"-out"_qs,
                     name + u".csr"_qs, u"-subj"_qs, u"/CN="_qs + name});
            openssl({u"x509"_qs, u"-req"_qs, u"-in"_qs, name + u".csr"_qs, u"-CA"_qs, u"ca.crt"_qs, u"-CAkey"_qs, u"ca.key"_qs,
                     u"-CAcreateserial"_qs, u"-out"_qs, name + u".crt"_qs, u"-days"_qs, u"2"_qs});
        }
        if (QTest::currentTestFailed())
            return;
        // The server is restarted below, which would cut this connection. It is closed beforehand,
        // and cleanupTestCase() finds it empty.
        db.reset();
        // The path of the address is the database's name after a slash, which is cut off.
        const QString database = QUrl(ServerCluster::Shared().officeDatabase()).path().mid(1);
        ServerPlace place;
        place.host = QStringLiteral("localhost");
        place.database = database;
        place.user = QStringLiteral("orvalis");
        place.caFile = certs.filePath(QStringLiteral("ca.crt"));

        // The server first shows the certificate made for other.example while the station asks for
        // localhost.
        place.port = ServerCluster::Shared().listenWithTls(certs.filePath(u"other.example.crt"_qs), certs.filePath(u"other.example.key"_qs));
        // Naming the authority's file is enough for the address to ask for the full check, of the
        // signature and of the host's name. Reading the address back gives the same file.
        const QString named = AddressOf(place);
        QVERIFY2(named.contains(u"sslmode=verify-full"_qs), qPrintable(named));
        QCOMPARE(PlaceOf(named)->caFile, place.caFile);
        // As typed after --office: the authority alone asks for the whole check, and so it does
        // beside any weaker mode the address names.
        const QString typed = QStringLiteral("postgresql://localhost:%1/%2?user=orvalis&sslrootcert=%3").arg(place.port).arg(database, place.caFile);
        QStringList addresses{named, typed};   // the same port after the server's restart
        // These modes ask for less than the full check, down to no encryption at all. Written
        // after the authority in the address they must not weaken it.
        for (const QString& mode : {u"require"_qs, u"verify-ca"_qs, u"prefer"_qs, u"allow"_qs, u"disable"_qs})
            addresses << typed + u"&sslmode="_qs + mode;
        for (const QString& address : std::as_const(addresses)) {
            try {
                Database::Open(address);
                QFAIL(qPrintable(u"a server with another host's certificate was taken for the office's: "_qs + address));
            } catch (const ServerFault& e) {
                // The failure has a reason of its own, apart from a server that cannot be reached,
                // so the user can be told what is wrong.
                QCOMPARE(e.reason(), ServerFault::Reason::Untrusted);
                // The reason: the name the certificate is for.
                QVERIFY2(DescribeForUser(e).contains(u"για το όνομα \"other.example\""_qs), qPrintable(DescribeForUser(e)));
            }
        }
        // The same authority, now with the name the station asks for. The addresses are used again
        // unchanged, as the port is the same.
        place.port = ServerCluster::Shared().listenWithTls(certs.filePath(u"localhost.crt"_qs), certs.filePath(u"localhost.key"_qs));
        for (const QString& address : std::as_const(addresses)) {
            auto office = Database::Open(address);
            // The server itself says that this session is encrypted, also for the address that
            // asked for none.
            QVERIFY2(office->Scalar(u"SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"_qs).toBool(), qPrintable(address));
        }
        // Over the network the server also drops a station it no longer hears from, before a
        // station waiting for its lock gives up, and long before the system's hours.
        auto office = Database::Open(typed);
        // A silent station is probed after 5 seconds and then three times a second apart, which
        // makes 8 seconds; data left unanswered ends the connection after 8000 ms as well. Both
        // are below the 10 seconds a writer waits for the lock.
        QCOMPARE(office->Scalar(u"SELECT string_agg(name || '=' || setting, ' ' ORDER BY name) FROM pg_settings "
                                "WHERE name LIKE 'tcp%'"_qs).toString(),
                 u"tcp_keepalives_count=3 tcp_keepalives_idle=5 tcp_keepalives_interval=1 tcp_user_timeout=8000"_qs);
    }
};

// Runs with a QCoreApplication and without a display: nothing in this class opens a window.
QTEST_GUILESS_MAIN(tst_ServerDatabase)
#include "tst_serverdatabase.moc"
