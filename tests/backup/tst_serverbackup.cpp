#include "backup/Backup.h"
#include "backup/BackupRestore.h"
#include "backup/MoveCommand.h"
#include "backup/RestoreCommand.h"
#include "ScriptedInput.h"
#include "core/Databases.h"
#include "core/OfficeMove.h"
#include "core/Settings.h"
#include "core/User.h"
#include "core/OfficeCopy.h"
#include "core/Schema.h"
#include "platform/ServerPresence.h"
#include "support/OfficePair.h"
#include "support/ServerCluster.h"
#include "core/OfficeIdentity.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime T0(QDate(2024, 3, 4), QTime(10, 0, 0));

// Rows of the kinds a copy can get wrong: Greek text with quotes, Nulls, reals, the user file's.
void fill(const QString& place, int clients)
{
    OfficePair o(place);
    Transaction tr(*o.main);
    for (int i = 1; i <= clients; ++i)
        o.main->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_firstname) VALUES (?, ?, ?)"_s,
                        {u"C%1"_s.arg(i), u"Ιωάννου «%1»"_s.arg(i), i % 2 ? QVariant(u"Ντίνα"_s) : QVariant()});
    o.main->Execute(u"INSERT INTO estates (est_uid, est_code, est_sm) VALUES ('E1', 'Α-1', 72.25)"_s);
    o.user->Execute(u"INSERT INTO %1 (co_uid, co_lname) VALUES ('W1', 'Συμβολαιογράφος')"_s.arg(o.user->Qualified(u"coworkers"_s)));
    tr.Commit();
}

// The backup's own files and the office at `place` hold the same rows.
QString differs(const BackupEntry& entry, const QString& place)
{
    auto main = Database::OpenReadOnly(QDir(entry.path).filePath(entry.manifest.file(u"main"_s)->name));
    auto user = Database::OpenReadOnly(QDir(entry.path).filePath(entry.manifest.file(u"user"_s)->name));
    OfficePair o(place);
    const QString fault = CompareTallies(TallyOf(*main, *o.main), TallyOf(*o.main, *main), u"(main)"_s);
    return fault.isEmpty() ? CompareTallies(TallyOf(*user, *o.user), TallyOf(*o.user, *user), u"(user)"_s) : fault;
}

} // namespace

class tst_ServerBackup : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> backupDir;
    QString backups() const { return backupDir->path(); }

    BackupSources sources(const TestFolder& folder, const QString& place) const
    {
        return {place, folder.file(u"Apprem.MDB"_s), folder.file(u"PHOTOS"_s), u"ΣΤΑΘΜΟΣ-1"_s, u"CODE-1"_s};
    }
    BackupEntry taken(const BackupResult& r) const
    {
        for (const BackupEntry& e : ListBackups(backups()))
            if (e.path == r.path)
                return e;
        return {};
    }

private slots:
    void init()
    {
        backupDir.emplace();
    }
    void aBackupRestoresIntoEitherEngine_data()
    {
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<bool>("intoServer");
        QTest::newRow("server into server") << true << true;
        QTest::newRow("server into folder") << true << false;
        QTest::newRow("folder into server") << false << true;
    }
    void aBackupRestoresIntoEitherEngine()
    {
        QFETCH(bool, fromServer);
        QFETCH(bool, intoServer);
        TestFolder folder;
        folder.closeDatabases();
        // This station's appointments come back with the office, whichever engine holds it.
        dbAppointments->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES ('Υπογραφή', '2024-03-05', '10:00:00')"_s);
        dbAppointments.reset();
        const QString files = folder.path().chopped(1);
        const QString from = fromServer ? ServerCluster::Shared().officeDatabase() : files;
        fill(from, 40);

        const BackupResult backup = TakeBackup(sources(folder, from), backups(), {.now = T0});
        QVERIFY2(backup.ok, qPrintable(backup.error));
        const BackupEntry entry = taken(backup);
        QCOMPARE(entry.manifest.clients, qint64(40));
        QCOMPARE(entry.manifest.schema, SchemaVersion);
        QCOMPARE(differs(entry, from), QString());
        // The backup names the office it was taken of, whichever engine held it.
        QVERIFY(!entry.manifest.identity.isEmpty());
        QCOMPARE(entry.manifest.identity, OfficeIdentity(*OfficePair(from).main));

        // The place restored into has moved on since, or is another office's fresh one.
        QString into = from;
        if (intoServer != fromServer)
            into = intoServer ? ServerCluster::Shared().officeDatabase() : files;
        fill(into, 3);
        QVERIFY(!differs(entry, into).isEmpty());
        const auto appointments = [&] {
            auto db = Database::OpenReadOnly(folder.file(u"Apprem.MDB"_s));
            return db->Scalar(u"SELECT group_concat(app_subject) FROM appointments"_s).toString();
        };
        Database::Open(folder.file(u"Apprem.MDB"_s))->Execute(u"UPDATE appointments SET app_subject = 'Άλλο'"_s);

        const RestoreResult restored = RestoreBackup(entry, sources(folder, into), backups(), T0.addSecs(3600));
        QVERIFY2(restored.ok, qPrintable(restored.text));
        QCOMPARE(differs(entry, into), QString());
        QCOMPARE(appointments(), u"Υπογραφή"_s);
        QVERIFY2(restored.text.contains(u"1 ραντεβού"_s), qPrintable(restored.text));
        // What the place held before is kept as one more backup, with the appointments it replaced.
        QCOMPARE(int(ListBackups(backups()).size()), 2);
        for (const BackupEntry& e : ListBackups(backups()))
            QVERIFY2(e.manifest.file(u"appointments"_s), qPrintable(e.manifest.kind));
        OfficePair o(into);
        QCOMPARE(o.main->CounterValue(u"clients"_s), qint64(40));
        // The office restored is the backup's, identity and all.
        QCOMPARE(OfficeIdentity(*o.main), entry.manifest.identity);
    }

    // Tables, columns, views and functions someone else added to the server's office (a reporting
    // tool, an audit add-on), in either of its schemas, stop no backup, restore or move: the
    // program's own are copied, the others left as they are.
    void whatOthersAddedToTheServerStopsNothing()
    {
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 5);
        {
            OfficePair o(server);
            for (const char* sql : {"CREATE TABLE main.office_notes (note text NOT NULL)",
                                    "INSERT INTO main.office_notes VALUES ('κρατιέται')",
                                    "ALTER TABLE main.clients ADD COLUMN audit text DEFAULT 'εξωτερική'",
                                    "CREATE VIEW main.audit_view AS SELECT cl_id, audit FROM main.clients",
                                    "CREATE FUNCTION main.audit_count() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM main.clients'",
                                    "CREATE TABLE \"user\".station_notes (note text)",
                                    "ALTER TABLE \"user\".coworkers ADD COLUMN audit text"})
                o.main->Execute(QString::fromUtf8(sql));
        }
        const BackupResult backup = TakeBackup(sources(folder, server), backups(), {.now = T0});
        QVERIFY2(backup.ok, qPrintable(backup.error));
        const BackupEntry entry = taken(backup);
        QCOMPARE(entry.manifest.clients, qint64(5));
        QCOMPARE(differs(entry, server), QString());

        fill(server, 2);
        const RestoreResult restored = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600));
        QVERIFY2(restored.ok, qPrintable(restored.text));
        QCOMPARE(differs(entry, server), QString());
        {
            OfficePair o(server);
            QCOMPARE(o.main->Scalar(u"SELECT note FROM main.office_notes"_s).toString(), u"κρατιέται"_s);
            QCOMPARE(o.main->Scalar(u"SELECT main.audit_count()"_s).toInt(), 5);
        }

        const QString files = folder.path().chopped(1);
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s})
            QFile::remove(QDir(files).filePath(name));
        const MoveResult moved = MoveOffice(server, files);
        QVERIFY2(moved.ok, qPrintable(moved.text));
        QCOMPARE(OfficePair(files).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 5);
        QVERIFY(!OfficePair(files).main->FieldExists(u"clients"_s, u"audit"_s));

        // And back onto a server that has others' tables and columns of its own.
        const QString other = ServerCluster::Shared().officeDatabase();
        OfficePair(other).main->Execute(u"ALTER TABLE main.clients ADD COLUMN audit text"_s);
        OfficePair(other).main->Execute(u"CREATE TABLE main.office_notes (note text NOT NULL)"_s);
        OfficePair(other).main->Execute(u"INSERT INTO main.office_notes VALUES ('δική του')"_s);
        QFile::remove(QDir(files).filePath(u"Orvalis.MDB.moved"_s));
        const MoveResult back = MoveOffice(files, other);
        QVERIFY2(back.ok, qPrintable(back.text));
        QCOMPARE(OfficePair(other).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 5);
        QCOMPARE(OfficePair(other).main->Scalar(u"SELECT note FROM main.office_notes"_s).toString(), u"δική του"_s);
    }

    void aRestoreIntoTheServerIsRefusedWhileAProgramHasItOpen()
    {
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 5);
        const BackupResult backup = TakeBackup(sources(folder, server), backups(), {.now = T0});
        QVERIFY2(backup.ok, qPrintable(backup.error));
        fill(server, 2);
        auto station = Database::Open(server);
        AnnounceOnServer(*station, u"Orvalis"_s, u"STATION-2"_s);
        QCOMPARE(ProgramsInTheWay(taken(backup), sources(folder, server)).size(), 1);
        const RestoreResult refused = RestoreBackup(taken(backup), sources(folder, server), backups(), T0.addSecs(60));
        QVERIFY(!refused.ok);
        QVERIFY2(refused.text.contains(u"STATION-2"_s), qPrintable(refused.text));
        QCOMPARE(OfficePair(server).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 7);
    }

    // "--move-office-to" sends every station elsewhere: only the office's administrator moves it,
    // and this station's settings then name the new place.
    void theMoveCommandIsTheAdministratorsAlone()
    {
        TestFolder folder;
        dbMain->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s)});
        fill(folder.path(), 2);
        const QString identity = OfficeIdentity(*dbMain);
        folder.closeDatabases();
        QVERIFY(SaveSettings());
        const QString server = ServerCluster::Shared().emptyDatabase();
        QString out, err;
        QTextStream os(&out), es(&err);

        ScriptedInput wrong;
        wrong.lines = {u"Διαχειριστής"_s, u"λάθος"_s};
        QCOMPARE(RunMoveOfficeCommand(server, os, es, wrong), 3);
        QCOMPARE(OfficeMovedTo(folder.path()), QString());

        ScriptedInput right;
        right.lines = {u"διαχειριστής"_s, u"σωστός"_s};
        QCOMPARE(RunMoveOfficeCommand(server, os, es, right), 0);
        QCOMPARE(DBFolder, server);
        QVERIFY(ReadSettings());
        QCOMPARE(DBFolder, server);
        QCOMPARE(OfficePair(server).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 2);
        // The office moved is the same office: its identity went with its rows.
        QCOMPARE(OfficeIdentity(*OfficePair(server).main), identity);
    }
};

QTEST_MAIN(tst_ServerBackup)
#include "tst_serverbackup.moc"
