// Every refusal of the office's server told as the server's, wherever a station meets it: at the
// start, in a save, in a backup from the command line and in the setup step. None is told as a
// damaged file, whose advice (a restore) would put an older backup over a sound office.
#include "core/Databases.h"
#include "core/OfficeDetailsDialog.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/engines/OfficePlace.h"
#include "support/ProgramRun.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"
#include "support/WireProxy.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection connectTo(const QString& address)
{
    return Connection(PQconnectdb(address.toUtf8().constData()), &PQfinish);
}

// A statement of the server's administrator, on a connection of its own.
void administer(const QString& address, const QString& sql)
{
    const Connection c = connectTo(address);
    std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(c.get(), sql.toUtf8().constData()), &PQclear);
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK && PQresultStatus(res.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(sql.toStdString() + ": " + PQresultErrorMessage(res.get()));
}

QString databaseOf(const QString& address)
{
    return QUrl(address).path().mid(1);
}

// The words of the damaged-file advice, which none of these faults may give.
const QStringList DamageAdvice = {u"κατεστραμμένο"_s, u"Επαναφέρετε"_s};

} // namespace

class tst_ServerFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir certs;
    int port = 0;
    // The office of the row, as its administrator (the cluster's own role) and as the station reach it.
    QString admin, station;
    // A connection that takes the last one the office's database allows.
    Connection held{nullptr, &PQfinish};

    QString certificate(const QString& name) const { return certs.filePath(name + u".crt"_s); }
    QString key(const QString& name) const { return certs.filePath(name + u".key"_s); }

    void openssl(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(certs.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(u"openssl"_s, args);
        QVERIFY2(p.waitForFinished(60000) && p.exitCode() == 0, p.readAll().constData());
    }

    // A fresh office whose user "clerk" has every right on the program's tables, as an
    // administrator gives them, or, for a move cut short, the new place as the move left it.
    void makeOffice(const QString& fault)
    {
        ServerCluster& cluster = ServerCluster::Shared();
        if (fault == u"a move cut short"_s) {
            // The move's mark was written, then the move was killed before the user's schema was made.
            admin = station = cluster.emptyDatabase();
            OfficePlace::Of(admin)->WriteNote(OfficePlace::Note::MovingFrom, u"/srv/office"_s);
            return;
        }
        if (fault == u"a move cut after its tables"_s) {
            // Made whole and marked: what a move killed while it copied or checked leaves.
            admin = station = cluster.emptyDatabase();
            OfficePlace::Of(admin)->WriteNote(OfficePlace::Note::MovingFrom, u"/srv/office"_s);
            CreateServerDatabase(admin);
            return;
        }
        if (fault == u"an empty schema, no mark"_s) {
            // What a move of an earlier version left when it was killed between the schema and its mark.
            admin = station = cluster.emptyDatabase();
            administer(admin, u"CREATE SCHEMA main"_s);
            return;
        }
        admin = cluster.officeDatabase();
        for (const QString& grant : {u"GRANT USAGE ON SCHEMA main, \"user\" TO clerk"_s,
                                     u"GRANT ALL ON ALL TABLES IN SCHEMA main, \"user\" TO clerk"_s,
                                     u"GRANT ALL ON ALL SEQUENCES IN SCHEMA main, \"user\" TO clerk"_s})
            administer(admin, grant);
        const QString database = databaseOf(admin);
        station = fault.contains(u"certificate"_s)
                      ? u"postgresql://localhost:%1/%2?user=clerk&sslrootcert=%3"_s.arg(port).arg(database, certificate(u"ca"_s))
                      : QString(admin).replace(u"user=orvalis"_s, u"user=clerk"_s);
    }

    // What the administrator or the network does to the office while the station works.
    void makeFault(const QString& fault)
    {
        const QString database = databaseOf(admin);
        if (fault == u"no right to the tables"_s)
            administer(admin, u"REVOKE ALL ON ALL TABLES IN SCHEMA main FROM clerk"_s);
        else if (fault == u"no right to the schema"_s)
            administer(admin, u"REVOKE USAGE ON SCHEMA main FROM clerk"_s);
        else if (fault == u"no free connection"_s) {
            // The station's own connection ends (as in a restart of the server), and another takes the last one.
            administer(admin, u"ALTER DATABASE %1 CONNECTION LIMIT 1"_s.arg(database));
            administer(admin, u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND usename = 'clerk'"_s
                                  .arg(database));
            held = connectTo(admin);
            QCOMPARE(PQstatus(held.get()), CONNECTION_OK);
        } else if (fault == u"a certificate for another name"_s)
            ServerCluster::Shared().listenWithTls(certificate(u"other.example"_s), key(u"other.example"_s));
        else if (fault == u"a certificate of another authority"_s)
            ServerCluster::Shared().listenWithTls(certificate(u"stranger"_s), key(u"stranger"_s));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(certs.isValid());
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.crt"_s,
                 u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Office authority"_s});
        for (const QString& name : {u"localhost"_s, u"other.example"_s}) {
            openssl({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, name + u".key"_s, u"-out"_s,
                     name + u".csr"_s, u"-subj"_s, u"/CN="_s + name});
            openssl({u"x509"_s, u"-req"_s, u"-in"_s, name + u".csr"_s, u"-CA"_s, u"ca.crt"_s, u"-CAkey"_s, u"ca.key"_s,
                     u"-CAcreateserial"_s, u"-out"_s, name + u".crt"_s, u"-days"_s, u"2"_s});
        }
        // The right name, but signed by nobody the office knows.
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, u"stranger.key"_s, u"-out"_s,
                 u"stranger.crt"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=localhost"_s});
        port = ServerCluster::Shared().listenWithTls(certificate(u"localhost"_s), key(u"localhost"_s));
        // A user of the office's own, as an administrator makes one for the stations; not the owner.
        administer(ServerCluster::Shared().officeDatabase(), u"CREATE ROLE clerk LOGIN"_s);
    }

    void cleanup()
    {
        CloseDatabases();
        held.reset();
        if (QTest::currentDataTag() && QByteArray(QTest::currentDataTag()).contains("certificate"))
            ServerCluster::Shared().listenWithTls(certificate(u"localhost"_s), key(u"localhost"_s));
    }

    void eachFaultIsToldAsTheServers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("told");   // what the user reads holds each

        const QString clerk = u"Ο χρήστης \"clerk\" του διακομιστή του γραφείου"_s;
        const QString setupRight = u"δεν έχει δικαίωμα πρόσβασης στη βάση δεδομένων \"office"_s;
        const struct
        {
            const char* fault;
            QStringList told, setupTold;
        } faults[] = {
            {"no right to the tables", {clerk, u"δεν έχει δικαίωμα πρόσβασης στον πίνακα \""_s}, {clerk, setupRight}},
            {"no right to the schema", {clerk, u"δεν έχει δικαίωμα πρόσβασης στο σχήμα \"main\""_s}, {clerk, setupRight}},
            {"no free connection", {u"δεν έχει ελεύθερες συνδέσεις"_s}, {}},
            {"a certificate for another name", {u"είναι για το όνομα \"other.example\", όχι για το \"localhost\""_s}, {}},
            {"a move cut short", {u"Η μεταφορά του γραφείου από το \"/srv/office\""_s, u"δεν ολοκληρώθηκε"_s, u"--move-office-to"_s}, {}},
            {"a move cut after its tables", {u"Η μεταφορά του γραφείου από το \"/srv/office\""_s, u"δεν ολοκληρώθηκε"_s, u"--move-office-to"_s}, {}},
            // Not prepared, or a move that did not finish: never a damaged file, and no office made there.
            {"an empty schema, no mark", {u"δεν είναι βάση του προγράμματος"_s, u"--move-office-to"_s},
             {u"δεν φτιάχτηκαν ολόκληρα"_s, u"--move-office-to"_s}},
        };
        for (const auto& f : faults)
            for (const char* where : {"start", "save", "backup", "setup"}) {
                // No station saves into a place a move left unfinished: it never opens there.
                if (QByteArray(f.fault).startsWith("a move cut") && qstrcmp(where, "save") == 0)
                    continue;
                if (qstrcmp(f.fault, "an empty schema, no mark") == 0 && qstrcmp(where, "save") == 0)
                    continue;
                const bool setup = qstrcmp(where, "setup") == 0;
                QTest::addRow("%s, %s", f.fault, where)
                    << QString::fromLatin1(f.fault) << QString::fromLatin1(where) << (setup && !f.setupTold.isEmpty() ? f.setupTold : f.told);
            }
        QTest::newRow("a certificate of another authority, start")
            << u"a certificate of another authority"_s << u"start"_s
            << QStringList{u"δεν είναι υπογεγραμμένο από την αρχή πιστοποίησης του αρχείου \"%1\""_s.arg(certificate(u"ca"_s))};
    }
    void eachFaultIsToldAsTheServers()
    {
        QFETCH(QString, fault);
        QFETCH(QString, where);
        QFETCH(QStringList, told);
        makeOffice(fault);
        QString text;
        if (where == u"start"_s) {
            makeFault(fault);
            TestFolder folder(false);
            settings().DBFolder = station;
            ScriptedMessages messages;
            messages.answerAllWith(MsgResult::Cancel);
            QVERIFY(!OpenDatabases());
            QVERIFY(!dbMain);
            QCOMPARE(messages.count(), 1);
            text = messages.lastText();
        } else if (where == u"save"_s) {
            TestFolder folder(false);
            settings().DBFolder = station;
            ScriptedMessages messages;
            // The station works before the fault: its rights are enough for the program.
            QVERIFY(OpenDatabases());
            OfficeDetailsDialog details;
            QCOMPARE(messages.count(), 0);
            makeFault(fault);
            details.findChild<QLineEdit*>(u"fldText(0)"_s)->setText(u"Ακίνητα Παπαδοπούλου"_s);
            messages.answerAllWith(MsgResult::Ok);
            details.findChild<QPushButton*>(u"cmdSave"_s)->click();
            QCOMPARE(messages.count(), 1);
            text = messages.lastText();
            held.reset();
            CloseDatabases();
            QTest::qWait(0);
        } else {
            makeFault(fault);
            QTemporaryDir home;
            const bool setup = where == u"setup"_s;
            const QString stationFolder = home.filePath(u"station"_s);
            const ProgramRun run = setup ? RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, stationFolder, u"--office"_s, station})
                                         : RunProgram(u"Orvalis"_s, {u"--office"_s, station, u"--backup"_s}, {}, FreshHome(home.path()));
            QVERIFY2(run.exitCode == 1, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
            text = run.err;
            if (setup) {
                // Nothing names the place that refused.
                QVERIFY(!QFileInfo::exists(stationFolder + u"/Orvalis.SET"_s));
                QVERIFY2(text.contains(u"Το αρχείο ρυθμίσεων «%1/Orvalis.SET» δεν φτιάχτηκε."_s.arg(stationFolder)), qPrintable(text));
                QVERIFY2(!text.contains(u"permission denied"_s) && !text.contains(u"FATAL"_s), qPrintable(text));
            }
        }
        for (const QString& phrase : told)
            QVERIFY2(text.contains(phrase), qPrintable(u"«%1» not in:\n%2"_s.arg(phrase, text)));
        // A place that is no office yet is left as it was: the setup step made nothing there.
        if (fault == u"an empty schema, no mark"_s) {
            const Connection c = connectTo(admin);
            std::unique_ptr<PGresult, decltype(&PQclear)> res(
                PQexec(c.get(), "SELECT count(*) FROM pg_tables WHERE schemaname IN ('main', 'user')"), &PQclear);
            QCOMPARE(QByteArray(PQgetvalue(res.get(), 0, 0)), QByteArray("0"));
        }
        for (const QString& advice : DamageAdvice)
            QVERIFY2(!text.contains(advice), qPrintable(text));
        // Nothing of the save was stored.
        if (where == u"save"_s) {
            const Connection c = connectTo(admin);
            std::unique_ptr<PGresult, decltype(&PQclear)> res(
                PQexec(c.get(), "SELECT count(*) FROM main.info WHERE comp_name = 'Ακίνητα Παπαδοπούλου'"), &PQclear);
            QCOMPARE(QByteArray(PQgetvalue(res.get(), 0, 0)), QByteArray("0"));
        }
    }

    // "--restore" where the office's server refuses this station (down, the office's schema or its
    // database closed to the station's user, no connection left) tells the server's refusal and
    // exits with 1: never a backup not found, and never the office's own backups listed as
    // another office's.
    void theRestoreTellsTheServersRefusal_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("the server down, the list") << u"down"_s << QStringList{u"--restore"_s} << u"δεν απαντά"_s;
        QTest::newRow("the server down, latest") << u"down"_s << QStringList{u"--restore"_s, u"latest"_s} << u"δεν απαντά"_s;
        QTest::newRow("no right to the schema") << u"no right to the schema"_s << QStringList{u"--restore"_s, u"latest"_s}
                                                << u"δεν έχει δικαίωμα πρόσβασης στο σχήμα \"main\""_s;
        QTest::newRow("no right to connect") << u"no right to connect"_s << QStringList{u"--restore"_s, u"latest"_s}
                                             << u"δεν έχει δικαίωμα πρόσβασης"_s;
        QTest::newRow("no free connection") << u"no free connection"_s << QStringList{u"--restore"_s, u"latest"_s}
                                            << u"δεν έχει ελεύθερες συνδέσεις"_s;
    }
    void theRestoreTellsTheServersRefusal()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        makeOffice(QString());
        // The proxy reaches the server by the socket of its port, which the server's TLS listener chose.
        QTemporaryDir sockets;
        const QDir cluster(ServerCluster::Shared().socketFolder());
        const QStringList socket = cluster.entryList({u".s.PGSQL.*"_s}, QDir::System | QDir::Hidden).filter(QRegularExpression(u"\\.[0-9]+$"_s));
        QVERIFY2(socket.size() == 1, qPrintable(socket.join(u' ')));
        QVERIFY(QFile::link(cluster.filePath(socket[0]), sockets.filePath(u".s.PGSQL.5432"_s)));
        auto network = std::make_unique<WireProxy>(sockets.path());
        const QString office = network->through(station);
        QTemporaryDir home;
        const ProgramRun backup = RunProgram(u"Orvalis"_s, {u"--office"_s, office, u"--backup"_s}, {}, FreshHome(home.path()));
        QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
        if (fault == u"down"_s)
            network.reset();
        else if (fault == u"no right to connect"_s)
            administer(admin, u"REVOKE CONNECT ON DATABASE %1 FROM PUBLIC"_s.arg(databaseOf(admin)));
        else
            makeFault(fault);
        const ProgramRun run =
            RunProgram(u"Orvalis"_s, QStringList{u"--office"_s, office} + arguments, {}, FreshHome(home.path()), "Διαχειριστής\nσωστός\n"_ba);
        const QString said = u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err);
        QVERIFY2(run.exitCode == 1, qPrintable(said));
        QVERIFY2(run.err.contains(told), qPrintable(said));
        for (const QString& wrong : {u"δεν βρέθηκε"_s, u"άλλου γραφείου"_s, u"Επαναφέρθηκαν"_s})
            QVERIFY2(!said.contains(wrong), qPrintable(said));
        if (fault == u"no right to connect"_s)
            administer(admin, u"GRANT CONNECT ON DATABASE %1 TO PUBLIC"_s.arg(databaseOf(admin)));
    }

    // The move at a terminal tells a server's refusal in Greek alone, as the backup does: what the
    // client library said goes to the log the last sentence names.
    void theMoveCommandTellsTheServersRefusalInGreekAlone()
    {
        QTemporaryDir station;
        const ProgramRun setup = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path()});
        QVERIFY2(setup.exitCode == 0, qPrintable(setup.err));
        const QString program = station.filePath(u"Orvalis"_s);
        QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program));
        QProcess move;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        move.setProcessEnvironment(env);
        move.start(program, {u"--move-office-to"_s, ServerCluster::Shared().address(u"no_such_office"_s)});
        move.write(u"Διαχειριστής\n\n"_s.toUtf8());
        move.closeWriteChannel();
        QVERIFY(move.waitForFinished(60000));
        const QString err = QString::fromUtf8(move.readAllStandardError());
        QCOMPARE(move.exitCode(), 1);
        QVERIFY2(err.contains(u"Η βάση δεδομένων που ορίσατε δεν υπάρχει στον διακομιστή του γραφείου"_s), qPrintable(err));
        for (const QString& english : {u"database error"_s, u"move of the office failed"_s, u"FATAL"_s, u"does not exist"_s})
            QVERIFY2(!err.contains(english), qPrintable(err));
        QVERIFY2(err.contains(station.filePath(u"Orvalis.log"_s)), qPrintable(err));
    }

    // A station moved from an address that names the office's certificate authority to one that
    // does not is told that its server is no longer verified; one that keeps it is told nothing.
    void theSetupStepSaysWhenTheServerIsNoLongerVerified()
    {
        // As the office's owner, who may upgrade its schemas.
        const QString database = databaseOf(ServerCluster::Shared().officeDatabase());
        const QString unverified = u"postgresql://localhost:%1/%2?user=orvalis"_s.arg(port).arg(database);
        const QString verified = unverified + u"&sslrootcert="_s + certificate(u"ca"_s);
        QTemporaryDir home;
        const QString stationFolder = home.filePath(u"station"_s);
        ProgramRun run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, stationFolder, u"--office"_s, verified});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, stationFolder, u"--office"_s, unverified});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"ο σταθμός δεν ελέγχει πια ότι ο διακομιστής είναι του γραφείου"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(certificate(u"ca"_s)), qPrintable(run.out));
        run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, stationFolder, u"--office"_s, verified});
        QVERIFY2(run.exitCode == 0 && !run.out.contains(u"δεν ελέγχει πια"_s), qPrintable(run.out + run.err));
    }
};

QTEST_MAIN(tst_ServerFaults)
#include "tst_serverfaults.moc"
