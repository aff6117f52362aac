// An office on a server checked as the program makes it: every trigger there and on, every index,
// key and sequence, the counters' table, every view and every column's type. What holds no rows is
// named by the start (which opens no office without it), by the backup (which is taken all the
// same) and by the setup step, which makes it again; a column's type is named and never changed.
#include "core/DatabaseCheck.h"
#include "core/Databases.h"
#include "core/OfficeIdentity.h"
#include "core/RecordSave.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "parties/Client.h"
#include "platform/engines/Database.h"
#include "support/ProgramRun.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The start of a station of this version on the office: what it told, and whether it opened it.
struct Start
{
    bool opened = false;
    QList<MsgRequest> told;
};

// The start of the station whose program folder (and data) is `folder`.
Start startAt(const QString& address, TestFolder& folder)
{
    folder.closeDatabases();
    dbAppointments.reset();
    settings().DBFolder = address;
    settings().StationCode = u"00000000-0000-0000-0000-000000000001"_s;
    Start start;
    if (!SaveSettings())
        return start;
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    Main();
    start.opened = dbMain && !settings().DBUnavailable;
    start.told = messages.shown();
    if (start.opened)
        CloseDatabases();
    return start;
}

Start startOn(const QString& address)
{
    TestFolder folder;
    return startAt(address, folder);
}

// What a start told of the administrator's triggers and rules on the program's tables.
QStringList toldOfOthers(const Start& start)
{
    QStringList texts;
    for (const MsgRequest& m : start.told)
        if (m.text.startsWith(u"Στους πίνακες του γραφείου υπάρχουν"_s))
            texts << m.text;
    return texts;
}

QString says(const ProgramRun& run)
{
    return u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err);
}

QStringList differing(const QString& address)
{
    auto main = Database::Open(address);
    auto user = main->Attach(address, u"user"_s);
    return DifferingSchemaObjects(*main, DbFile::Main) + DifferingSchemaObjects(*user, DbFile::User);
}

} // namespace

class tst_OfficeObjects : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QTemporaryDir station;   // the program's copy, whose own folder keeps the backups
    QString program;

    ProgramRun backup(const QString& address)
    {
        return RunProgram(program, {u"--office"_s, address, u"--backup"_s}, {}, FreshHome(home.path()));
    }
    ProgramRun setup(const QString& address)
    {
        QTemporaryDir folder;
        return RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, folder.path(), u"--office"_s, address}, {}, FreshHome(home.path()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid() && station.isValid());
        program = station.filePath(u"Orvalis"_s);
        QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program));
    }

    void whatHoldsNoRowsIsNamedEverywhereAndMadeAgainBySetup_data()
    {
        QTest::addColumn<QString>("broken");   // statements of their own, one a line
        QTest::addColumn<QString>("named");
        for (const char* trigger : {"clients_row_version_added", "clients_row_version_changed", "clients_counter",
                                    "clients_counter_gone"}) {
            const QString name = QString::fromLatin1(trigger);
            QTest::addRow("%s off", trigger) << u"ALTER TABLE main.clients DISABLE TRIGGER %1"_s.arg(name)
                                             << u"το έναυσμα (trigger) \"main.%1\" είναι απενεργοποιημένο"_s.arg(name);
            QTest::addRow("%s dropped", trigger) << u"DROP TRIGGER %1 ON main.clients"_s.arg(name)
                                                 << u"λείπει το έναυσμα (trigger) \"main.%1\""_s.arg(name);
        }
        QTest::newRow("the notices' trigger off") << u"ALTER TABLE main.dbupdates DISABLE TRIGGER dbupdates_notify"_s
                                                  << u"\"main.dbupdates_notify\" είναι απενεργοποιημένο"_s;
        QTest::newRow("the notices' trigger firing for replicas only")
            << u"ALTER TABLE main.dbupdates ENABLE REPLICA TRIGGER dbupdates_notify"_s
            << u"\"main.dbupdates_notify\" είναι απενεργοποιημένο"_s;
        QTest::newRow("a partner agent's trigger off")
            << u"ALTER TABLE \"user\".coworkers DISABLE TRIGGER coworkers_row_version_changed"_s
            << u"το έναυσμα (trigger) \"user.coworkers_row_version_changed\" είναι απενεργοποιημένο"_s;
        QTest::newRow("every trigger of a table off") << u"ALTER TABLE main.estates DISABLE TRIGGER USER"_s
                                                      << u"\"main.estates_row_version_changed\" είναι απενεργοποιημένο"_s;
        QTest::newRow("an index") << u"DROP INDEX main.ix_est_terms_est_id"_s
                                  << u"λείπει το ευρετήριο (index) \"main.ix_est_terms_est_id\""_s;
        QTest::newRow("a sequence") << u"DROP SEQUENCE main.est_terms_rowid_seq CASCADE"_s
                                    << u"λείπει η ακολουθία (sequence) \"main.est_terms_rowid_seq\""_s;
        // Set back by hand: the next row of the table would be refused as a second one.
        const QString behind = u"η ακολουθία (sequence) \"main.est_terms_rowid_seq\" δίνει αριθμούς που έχουν ήδη εγγραφές του πίνακά της"_s;
        QTest::newRow("a sequence whose next number a row holds") << u"SELECT setval('main.est_terms_rowid_seq', 1, false)"_s << behind;
        QTest::newRow("a sequence set back below the rows")
            << u"INSERT INTO main.est_terms (est_id, guaranty) VALUES (1, 2.5)\nSELECT setval('main.est_terms_rowid_seq', 1)"_s << behind;
        QTest::newRow("the counters' table") << u"DROP TABLE main.orvalis_counters"_s
                                             << u"λείπει ο πίνακας \"main.orvalis_counters\""_s;
        QTest::newRow("the estates' keys")
            << u"ALTER TABLE main.estates DROP CONSTRAINT estates_pkey\nALTER TABLE main.estates DROP CONSTRAINT estates_rowid_key"_s
            << u"λείπει το ευρετήριο (index) \"main.estates_pkey\""_s;
        QTest::newRow("a view") << u"DROP VIEW main.client_names"_s << u"λείπει η προβολή (view) \"main.client_names\""_s;
    }
    void whatHoldsNoRowsIsNamedEverywhereAndMadeAgainBySetup()
    {
        QFETCH(QString, broken);
        QFETCH(QString, named);
        const QString address = ServerCluster::Shared().officeDatabase();
        const auto dropping = qScopeGuard([&address] { ServerCluster::Shared().drop(address); });
        qint64 client = 0;
        {
            auto main = Database::Open(address);
            main->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Παπαδοπούλου')"_s);
            client = main->Scalar(u"SELECT max(cl_id) FROM clients"_s).toLongLong();
            main->Execute(u"INSERT INTO estates (est_ownerid) VALUES (?)"_s, {client});
            main->Execute(u"INSERT INTO est_terms (est_id, guaranty) VALUES (1, 1.5)"_s);
            for (const QString& statement : broken.split(u'\n'))
                main->Execute(statement);
        }
        QVERIFY(!differing(address).isEmpty());

        const Start refused = startOn(address);
        QVERIFY(!refused.opened);
        QCOMPARE(refused.told.size(), 1);
        QCOMPARE(refused.told.first().icon, MsgIcon::Critical);
        QVERIFY2(refused.told.first().text.contains(named) && refused.told.first().text.contains(u"«OrvalisSetup --office "_s),
                 qPrintable(refused.told.first().text));

        // The rows are whole: the backup is taken, what keeps the stations out named with it.
        const ProgramRun backedUp = backup(address);
        QVERIFY2(backedUp.exitCode == 0, qPrintable(says(backedUp)));
        QVERIFY2(backedUp.out.contains(named) && backedUp.out.contains(u"«OrvalisSetup --office "_s), qPrintable(says(backedUp)));

        const ProgramRun mended = setup(address);
        QVERIFY2(mended.exitCode == 0, qPrintable(says(mended)));
        QVERIFY2(mended.out.contains(u"φτιάχτηκαν ξανά ή ενεργοποιήθηκαν ξανά"_s) && mended.out.contains(named), qPrintable(says(mended)));
        QCOMPARE(differing(address), QStringList());
        // Made again, and working: new rows numbered past the old ones, a change gives a new version,
        // a notice is written, and the next setup finds nothing to say.
        {
            auto main = Database::Open(address);
            QCOMPARE(MissingSchemaObjects(*main, DbFile::Main), QStringList());
            main->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Νέα')"_s);
            QCOMPARE(main->Scalar(u"SELECT max(cl_id) FROM clients"_s).toLongLong(), client + 1);
            const int terms = main->Scalar(u"SELECT count(*) FROM est_terms"_s).toInt();
            main->Execute(u"INSERT INTO est_terms (est_id, guaranty) VALUES (2, 2.5)"_s);
            QCOMPARE(main->Scalar(u"SELECT count(DISTINCT rowid) FROM est_terms"_s).toInt(), terms + 1);
            const QVariant version = main->Scalar(u"SELECT row_version FROM clients WHERE cl_id = ?"_s, {client});
            main->Execute(u"UPDATE clients SET cl_lastname = 'Άλλη' WHERE cl_id = ?"_s, {client});
            QVERIFY(main->Scalar(u"SELECT row_version FROM clients WHERE cl_id = ?"_s, {client}) != version);
            QCOMPARE(main->Scalar(u"SELECT count(*) FROM client_names"_s).toInt(), 2);
            QVERIFY_THROWS_EXCEPTION(DatabaseError, main->Execute(u"INSERT INTO estates (est_id) VALUES (1)"_s));
        }
        const ProgramRun again = setup(address);
        QVERIFY2(again.exitCode == 0 && !again.out.contains(u"ξανά"_s), qPrintable(says(again)));
        const Start opened = startOn(address);
        QVERIFY(opened.opened);
        QCOMPARE(opened.told.size(), 0);
    }

    // A key the rows do not allow is named, and the rows stay as they are.
    void aKeyTheRowsDoNotAllowIsNamedAndNotMade()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        const auto dropping = qScopeGuard([&address] { ServerCluster::Shared().drop(address); });
        {
            auto main = Database::Open(address);
            main->Execute(u"ALTER TABLE main.estates DROP CONSTRAINT estates_pkey"_s);
            main->Execute(u"ALTER TABLE main.estates DROP CONSTRAINT estates_rowid_key"_s);
            main->Execute(u"INSERT INTO estates (est_id, est_address) VALUES (7, 'α')"_s);
            main->Execute(u"INSERT INTO estates (est_id, est_address) VALUES (7, 'β')"_s);
        }
        const ProgramRun run = setup(address);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"δεν μπόρεσαν να φτιαχτούν ξανά: "_s) && run.err.contains(u"λείπει το ευρετήριο (index) \"main.estates_pkey\""_s)
                     && run.err.contains(u"λείπει το ευρετήριο (index) \"main.estates_rowid_key\""_s),
                 qPrintable(says(run)));
        QCOMPARE(Database::Open(address)->Scalar(u"SELECT count(*) FROM estates WHERE est_id = 7"_s).toInt(), 2);
        QVERIFY(!startOn(address).opened);
    }

    // A column whose type an administrator changed is named with the statement that gives it back;
    // nothing changes it, and no backup takes the office as whole.
    void aColumnsTypeIsNamedAndNeverChanged()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        const auto dropping = qScopeGuard([&address] { ServerCluster::Shared().drop(address); });
        const auto typeOf = [&address] {
            return Database::Open(address)
                ->Scalar(u"SELECT format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = 'main.est_terms'::regclass "
                         "AND attname = 'guaranty'"_s)
                .toString();
        };
        Database::Open(address)->Execute(u"ALTER TABLE main.est_terms ALTER COLUMN guaranty TYPE integer"_s);
        const QString named = u"«integer», ενώ το πρόγραμμα τη φτιάχνει με τον τύπο «double precision»"_s;
        const QString wayOn = u"ALTER TABLE main.est_terms ALTER COLUMN guaranty TYPE double precision;"_s;

        const Start refused = startOn(address);
        QVERIFY(!refused.opened);
        QCOMPARE(refused.told.size(), 1);
        QVERIFY2(refused.told.first().text.contains(named) && refused.told.first().text.contains(wayOn), qPrintable(refused.told.first().text));
        const ProgramRun backedUp = backup(address);
        QVERIFY2(backedUp.exitCode != 0 && (backedUp.out + backedUp.err).contains(named), qPrintable(says(backedUp)));
        const ProgramRun setUp = setup(address);
        QVERIFY2(setUp.exitCode == 1 && setUp.err.contains(named) && setUp.err.contains(wayOn), qPrintable(says(setUp)));
        QCOMPARE(typeOf(), u"integer"_s);
    }

    // The administrator's own trigger or rule on a program table is told at the first start of a
    // station that finds it, not at every start after; one added since is told again, with the one
    // told before. The station's memory of its office stays beside it.
    void othersTriggersAreToldOnceForEachSetFound()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        const auto dropping = qScopeGuard([&address] { ServerCluster::Shared().drop(address); });
        const auto administer = [&address](const QString& sql) { Database::Open(address)->Execute(sql); };
        administer(u"CREATE FUNCTION main.audit() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'"_s);
        administer(u"CREATE TRIGGER audit BEFORE UPDATE ON main.clients FOR EACH ROW EXECUTE FUNCTION main.audit()"_s);
        const QString trigger = u"το έναυσμα (trigger) \"audit\" του πίνακα \"clients\""_s;
        const QString rule = u"ο κανόνας (rule) \"keep\" του πίνακα \"estates\" (ON DELETE)"_s;
        {
            TestFolder station;
            const Start first = startAt(address, station);
            QVERIFY(first.opened);
            QCOMPARE(toldOfOthers(first).size(), 1);
            QVERIFY2(toldOfOthers(first).first().contains(trigger), qPrintable(toldOfOthers(first).first()));
            const Start second = startAt(address, station);
            QVERIFY(second.opened);
            QCOMPARE(second.told.size(), 0);
            QCOMPARE(RememberedIdentities(address).size(), 1);

            administer(u"CREATE RULE keep AS ON DELETE TO main.estates DO ALSO NOTIFY estates_gone"_s);
            const Start third = startAt(address, station);
            QCOMPARE(toldOfOthers(third).size(), 1);
            QVERIFY2(toldOfOthers(third).first().contains(trigger) && toldOfOthers(third).first().contains(rule),
                     qPrintable(toldOfOthers(third).first()));
            QCOMPARE(startAt(address, station).told.size(), 0);
            QCOMPARE(RememberedIdentities(address).size(), 1);
        }
        // Another station has told nothing yet.
        QCOMPARE(toldOfOthers(startOn(address)).size(), 1);
    }

    // With the change trigger left off no station opens the office; once the setup step turned it
    // back on, two stations' saves of one client never overwrite each other unseen.
    void twoStationsNeverSaveOverEachOtherUnseen()
    {
        const QString address = ServerCluster::Shared().officeDatabase();
        const auto dropping = qScopeGuard([&address] { ServerCluster::Shared().drop(address); });
        Database::Open(address)->Execute(u"ALTER TABLE main.clients DISABLE TRIGGER clients_row_version_changed"_s);
        QVERIFY(!startOn(address).opened);
        const ProgramRun mended = setup(address);
        QVERIFY2(mended.exitCode == 0, qPrintable(says(mended)));

        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        settings().DBFolder = address;
        QVERIFY(SaveSettings());
        ScriptedMessages messages;
        QVERIFY(OpenDatabases());
        const auto closing = qScopeGuard([] { CloseDatabases(); });
        Client added;
        added.LName = u"Παπαδοπούλου"_s;
        QVERIFY(added.Save());
        Client a, b;
        QVERIFY(a.Load(added.ID));
        QVERIFY(b.Load(added.ID));
        a.LName = u"Παπαδοπούλου-Νικολάου"_s;
        QVERIFY(a.Save());
        b.Notes = u"Θέλει διαμέρισμα στο κέντρο"_s;
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, b.Save());
        Client read;
        QVERIFY(read.Load(added.ID));
        QCOMPARE(read.LName, u"Παπαδοπούλου-Νικολάου"_s);
    }
};

QTEST_MAIN(tst_OfficeObjects)
#include "tst_officeobjects.moc"
