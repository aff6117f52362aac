// Every statement the program sends, compiled on both engines and run on neither: the statement
// texts written in the source, and every statement the test runs recorded (ORVALIS_STATEMENT_LOG,
// a folder that ctest gives every test). A statement one engine takes and the other refuses is a
// fault that waits for the first office on the other engine.
#include "platform/engines/Database.h"
#include "platform/engines/ServerEngine.h"
#include "platform/engines/StatementText.h"
#include "core/Schema.h"
#include "support/ServerCluster.h"
#include "support/SourceStatements.h"
#include "support/WholeOffice.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVALIS_SOURCE_TREE
#error "the build names the source tree the census reads"
#endif

namespace {

QString unescapeRecord(const QByteArray& line)
{
    QByteArray out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '\\' && i + 1 < line.size()) {
            const char e = line.at(++i);
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += line.at(i);
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

class tst_StatementCensus : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString recorded;   // the folder the test runs recorded into
    std::unique_ptr<Database> files, filesUser, filesAppointments;
    std::unique_ptr<Database> office, officeAppointments;
    PGconn* server = nullptr;

    // Compiles sql on the files; empty when it compiles, else why not.
    QString onFiles(const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(files->handle(), text.constData(), int(text.size()), &st, nullptr);
        sqlite3_finalize(st);
        return rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(files->handle()));
    }

    // Compiles sql on the server as the layer sends it; empty when it compiles, else why not. A
    // parameter the statement leaves without a type is typed by the layer from its value.
    QString onServer(const QString& sql)
    {
        const QByteArray text = server::Translate(sql);
        PGresult* res = PQprepare(server, "", text.constData(), 0, nullptr);
        const auto cleared = qScopeGuard([res] { PQclear(res); });
        if (PQresultStatus(res) == PGRES_COMMAND_OK)
            return {};
        const QByteArray state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (state == "42P18")
            return {};
        return QString::fromUtf8(PQresultErrorMessage(res)).trimmed() + QStringLiteral(" [") + QString::fromUtf8(text)
            + u']';
    }

    struct Tally
    {
        int both = 0, oneEngine = 0, arguments = 0, ownTables = 0, refused = 0;
        QStringList faults;
    };

    // One statement: whichever engine takes it, the other takes it too. A recorded definition or
    // transaction command is the form the schema and the layer make for the engine it went to.
    void tryOnBoth(const QString& sql, const QString& from, Tally& tally, bool recorded = false)
    {
        static const QByteArrayList ownForm{"CREATE", "ALTER", "DROP", "COMMENT", "BEGIN", "SAVEPOINT",
                                            "RELEASE", "COMMIT", "ROLLBACK", "END", "ATTACH", "DETACH"};
        const OneEngine* only = OneEngineOf(sql);
        const statement::Shape shape = statement::ShapeOf(sql.toUtf8());
        if (only || (recorded && ownForm.contains(shape.verb))) {
            ++tally.oneEngine;
            return;
        }
        // A shape that answers apart, which the layer refuses on both engines: a test's, sent to
        // see it refused; never the program's.
        if (!shape.refused.isEmpty()) {
            ++tally.refused;
            if (!recorded)
                tally.faults << QStringLiteral("%1: refused on both engines: %2").arg(from, shape.refused);
            return;
        }
        const QString files = onFiles(sql);
        const QString server = onServer(sql);
        if (files.isEmpty() && server.isEmpty()) {
            ++tally.both;
        } else if (!files.isEmpty() && !server.isEmpty()) {
            // Of a test's own tables, or a piece of a statement the code completes.
            ++tally.ownTables;
        } else if (files.isEmpty()) {
            tally.faults << QStringLiteral("%1: the files take it, the server says %2:\n  %3").arg(from, server, sql);
        } else {
            static const QRegularExpression notHere(
                QStringLiteral("^no such (table|index|trigger|view)|already exists|^duplicate column name"));
            if (notHere.match(files).hasMatch())
                ++tally.ownTables;   // the server only reads a definition's words before it runs
            else
                tally.faults << QStringLiteral("%1: the server takes it, the files say %2:\n  %3").arg(from, files, sql);
        }
    }

    static void report(const char* what, const Tally& t)
    {
        qInfo().noquote() << QStringLiteral("%1: %2 compiled on both engines, %3 of one engine only, %4 with arguments "
                                            "filled as they run (recorded by the test runs instead), %5 on neither "
                                            "(a test's own tables, or pieces the code completes), %6 refused on both (shapes that answer apart)")
                                 .arg(QLatin1String(what)).arg(t.both).arg(t.oneEngine).arg(t.arguments).arg(t.ownTables)
                                 .arg(t.refused);
    }

private slots:
    void initTestCase()
    {
        // The census's own statements are not the program's.
        recorded = qEnvironmentVariable("ORVALIS_STATEMENT_LOG");
        if (!qEnvironmentVariableIsEmpty("ORVALIS_CENSUS_RECORD_ONLY"))
            return;
        qunsetenv("ORVALIS_STATEMENT_LOG");
        MakeWholeFilesOffice(dir.path(), files, filesUser, filesAppointments);
        // And on a server: its office, and the appointments a station keeps, which the census
        // tries there too.
        const QString address = ServerCluster::Shared().officeDatabase();
        Database::CreateServerSchema(address, QStringLiteral("appointments"));
        office = Database::Open(address);
        officeAppointments = office->Attach(address, QStringLiteral("appointments"));
        ApplySchema(*officeAppointments, DbFile::Appointments);
        server = PQconnectdb(address.toUtf8().constData());
        QCOMPARE(PQstatus(server), CONNECTION_OK);
        PQclear(PQexec(server, "SET search_path TO main, \"user\", appointments"));
    }
    void cleanupTestCase()
    {
        PQfinish(server);
        filesAppointments.reset();
        filesUser.reset();
        files.reset();
        officeAppointments.reset();
        office.reset();
    }

    void sourceStatementsCompileOnBothEngines()
    {
        const auto [statements, pieces] = ReadSourceStatements(QStringLiteral(ORVALIS_SOURCE_TREE));
        // The reader finds what is written: a statement of one line, one of joined lines, one raw.
        QVERIFY(statements.contains(QStringLiteral("SELECT * FROM types ORDER BY type_order NULLS FIRST, type_id")));
        QVERIFY(statements.contains(QStringLiteral("SELECT * FROM sync_stations WHERE wg_id=? ORDER BY entry_id")));
        Tally tally;
        for (auto it = statements.cbegin(); it != statements.cend(); ++it) {
            if (FilledAsItRuns(it.key())) {
                ++tally.arguments;
                continue;
            }
            tryOnBoth(it.key(), it.value(), tally);
        }
        qInfo().noquote() << QStringLiteral("%1 pieces of statements the code completes as it runs (recorded by the "
                                            "test runs instead)").arg(pieces.size());
        report("written in the source", tally);
        for (const QString& fault : tally.faults)
            qWarning().noquote() << fault;
        QVERIFY2(tally.faults.isEmpty(), "a statement compiles on one engine only: see above");
    }

    void recordedStatementsCompileOnBothEngines()
    {
        const QString& place = recorded;
        if (place.isEmpty() || !QFileInfo(place).isDir())
            QSKIP("no statements recorded: ORVALIS_STATEMENT_LOG names no folder");
        QHash<QString, QString> statements;   // text -> the program that sent it, and to which engine
        QStringList read;
        for (const QFileInfo& log : QDir(place).entryInfoList({QStringLiteral("*.sql")}, QDir::Files)) {
            QFile f(log.filePath());
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            read << f.fileName();
            const QString program = log.fileName().section(u'-', 0, -2);
            for (QByteArray line : f.readAll().split('\n')) {
                if (line.size() < 3)
                    continue;
                const QString text = unescapeRecord(line.mid(2));
                if (!statements.contains(text))
                    statements.insert(text, program + (line.startsWith('S') ? QStringLiteral(" (server)") : QString()));
            }
        }
        if (statements.isEmpty())
            QSKIP("no statements recorded: run the other tests first");
        Tally tally;
        for (auto it = statements.cbegin(); it != statements.cend(); ++it)
            tryOnBoth(it.key(), it.value(), tally, true);
        report("recorded by the test runs", tally);
        for (const QString& fault : tally.faults)
            qWarning().noquote() << fault;
        QVERIFY2(tally.faults.isEmpty(), "a statement compiles on one engine only: see above");
        // Tried: the next run records afresh, and a statement since changed is not tried again.
        for (const QString& name : read)
            QFile::remove(name);
    }

    // The record itself: each text once per program, whatever its line breaks and backslashes.
    void aRunRecordsEachStatementOnce()
    {
        if (!qEnvironmentVariableIsEmpty("ORVALIS_CENSUS_RECORD_ONLY"))
            QSKIP("the recording run itself");
        const QString log = dir.filePath(QStringLiteral("own.sql"));
        QProcess self;
        self.setProcessEnvironment([&log] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORVALIS_STATEMENT_LOG"), log);
            env.insert(QStringLiteral("ORVALIS_CENSUS_RECORD_ONLY"), QStringLiteral("1"));
            return env;
        }());
        self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("recordOnly")});
        QVERIFY(self.waitForFinished(60000));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("F SELECT 1\nF SELECT 'a\\\\b',\\n  2\nS SELECT 1\n"));
    }
    void recordOnly()
    {
        if (qEnvironmentVariableIsEmpty("ORVALIS_CENSUS_RECORD_ONLY"))
            QSKIP("run by aRunRecordsEachStatementOnce");
        for (int i = 0; i < 2; ++i) {
            statement::Record(QStringLiteral("SELECT 1"), false);
            statement::Record(QStringLiteral("SELECT 'a\\b',\n  2"), false);
            statement::Record(QStringLiteral("SELECT 1"), true);
        }
    }
};

QTEST_GUILESS_MAIN(tst_StatementCensus)
#include "tst_statementcensus.moc"
