// An office a newer version of the program brought to a schema this one does not know, as a station
// not yet upgraded meets it: every way in says so and that this computer's program is to be
// upgraded, ends with a failure, offers no restore, and leaves the office and its backups as they
// were. The commands run as the program itself, over the office's real files or the test server.
#include "backup/Backup.h"
#include "backup/BackupSchedule.h"
#include "backup/BackupStore.h"
#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "core/User.h"
#include "platform/engines/Database.h"
#include "support/FixturePasswords.h"
#include "support/ProgramRun.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Newer = u"από νεότερη έκδοση του προγράμματος"_s;

// What a restore or a write would change: the clients, both versions, and a folder's bytes.
QString officeState(const TestFolder& folder)
{
    const QString place = settings().DBFolder;
    const bool server = !folder.serverAddress().isEmpty();
    auto main = Database::Open(server ? place : folder.file(u"Orvalis.MDB"_s));
    auto user = main->Attach(server ? place : folder.file(u"User.MDB"_s), u"user"_s);
    QString state = u"%1 %2 %3"_s.arg(main->Scalar(u"SELECT group_concat(cl_lastname) FROM clients"_s).toString())
                        .arg(main->SchemaVersion())
                        .arg(user->SchemaVersion());
    if (!server)
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s}) {
            QFile file(folder.file(name));
            if (file.open(QIODevice::ReadOnly))
                state += u' ' + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
    return state;
}

// The station's program beside its settings (and, for a server's office, its backups), the
// administrator's password "σωστός" and one client, 'Πριν'.
bool stationWithAClient(const TestFolder& folder)
{
    if (!SaveSettings() || !QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), folder.file(u"Orvalis"_s)))
        return false;
    dbMain->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
    dbMain->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Πριν')"_s);
    return true;
}

} // namespace

class tst_NewerOffice : public QObject
{
    Q_OBJECT

private slots:
    // Either database of the office a version ahead, by each command a script or an administrator runs.
    void eachCommandTellsANewerOfficeAndChangesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("userFile");
        QTest::addColumn<QByteArray>("input");
        const QByteArray administrator = "Διαχειριστής\nσωστός\n"_ba;
        // OrvalisSetup names the station's folder and the office (OFFICE) instead of Orvalis's options.
        QTest::newRow("OrvalisSetup") << QStringList{u"OrvalisSetup"_s} << false << QByteArray();
        QTest::newRow("OrvalisSetup, the user file newer") << QStringList{u"OrvalisSetup"_s} << true << QByteArray();
        QTest::newRow("--backup") << QStringList{u"--backup"_s} << false << QByteArray();
        QTest::newRow("--backup, the user file newer") << QStringList{u"--backup"_s} << true << QByteArray();
        QTest::newRow("--restore, the list") << QStringList{u"--restore"_s} << false << QByteArray();
        QTest::newRow("--restore latest") << QStringList{u"--restore"_s, u"latest"_s} << false << administrator;
        QTest::newRow("--restore latest, the user file newer") << QStringList{u"--restore"_s, u"latest"_s} << true << administrator;
        QTest::newRow("--export") << QStringList{u"--export"_s, u"EXPORT"_s} << false << QByteArray();
        QTest::newRow("--move-office-to") << QStringList{u"--move-office-to"_s, u"TARGET"_s} << false << administrator;
    }
    void eachCommandTellsANewerOfficeAndChangesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, userFile);
        QFETCH(QByteArray, input);
        TestFolder folder;
        QVERIFY(stationWithAClient(folder));
        folder.closeDatabases();
        BackupOptions options;
        options.now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        const QString backups = CurrentBackupFolder();
        const BackupResult taken = TakeBackup(CurrentBackupSources(), backups, options);
        QVERIFY2(taken.ok, qPrintable(taken.error));
        // The other stations worked on after their program brought the office a version further.
        folder.openDatabases();
        dbMain->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Μετά')"_s);
        (userFile ? dbUser : dbMain)->SetSchemaVersion(SchemaVersion + 1);
        folder.closeDatabases();
        const QString before = officeState(folder);

        QTemporaryDir elsewhere;
        const QString exported = elsewhere.filePath(u"clients.vcf"_s);
        const QString target = elsewhere.filePath(u"office"_s);
        QVERIFY(QDir().mkpath(target));
        arguments.replaceInStrings(u"EXPORT"_s, exported).replaceInStrings(u"TARGET"_s, target);
        const ProgramRun run =
            arguments.value(0) == u"OrvalisSetup"_s
                ? RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, folder.path(), u"--office"_s, CurrentBackupSources().databaseFolder})
                : RunProgram(folder.file(u"Orvalis"_s), arguments, {}, QProcessEnvironment::systemEnvironment(), input);
        const QString said = u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err);
        QVERIFY2(run.exitCode > 0, qPrintable(said));
        QVERIFY2(run.err.contains(Newer), qPrintable(said));
        QVERIFY2(run.err.contains(u"έκδοση βάσης %1"_s.arg(SchemaVersion + 1)), qPrintable(said));
        // Never told as damaged, never a backup offered or listed as one to take.
        for (const QString& damaged : {u"κατεστραμμένο"_s, u"Επαναφέρετε"_s, u"επαναφέρετέ"_s, u"Σωστό"_s, u"ακέραιο"_s, u"--restore"_s})
            QVERIFY2(!(run.out + run.err).contains(damaged), qPrintable(said));
        QCOMPARE(officeState(folder), before);
        QCOMPARE(ListBackups(backups).size(), size_t(1));
        QVERIFY(!QFile::exists(exported));
        QCOMPARE(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // A backup taken before the office's upgrade, restored over it by an administrator at a terminal:
    // asked with both versions, «όχι» or no answer leaves the office as it is, «ναι» restores the
    // backup and brings it up to date.
    void anOlderBackupIsRestoredOnlyOnYes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("restored");
        QTest::newRow("no") << "όχι\n"_ba << false;
        QTest::newRow("no answer") << QByteArray() << false;
        QTest::newRow("yes") << "ναι\n"_ba << true;
    }
    void anOlderBackupIsRestoredOnlyOnYes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, restored);
        TestFolder folder;
        QVERIFY(stationWithAClient(folder));
        dbMain->SetSchemaVersion(SchemaVersion - 1);
        dbUser->SetSchemaVersion(SchemaVersion - 1);
        folder.closeDatabases();
        BackupSources sources = CurrentBackupSources();
        // This program brings a server's rows up to date as it reads them into a backup: the older
        // program's backup is its rows in files of that program's schema.
        QTemporaryDir olderProgramsCopy;
        if (!folder.serverAddress().isEmpty()) {
            const QString main = olderProgramsCopy.filePath(u"Orvalis.MDB"_s), user = olderProgramsCopy.filePath(u"User.MDB"_s);
            QCOMPARE(OfficeCopy::Of(sources.databaseFolder)->ToFiles(main, user), QString());
            Database::Open(main)->SetSchemaVersion(SchemaVersion - 1);
            Database::Open(user)->SetSchemaVersion(SchemaVersion - 1);
            sources.databaseFolder = olderProgramsCopy.path();
        }
        BackupOptions options;
        options.now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        const BackupResult taken = TakeBackup(sources, CurrentBackupFolder(), options);
        QVERIFY2(taken.ok, qPrintable(taken.error));
        // The upgraded program's first start, then a day's work.
        folder.openDatabases();
        QCOMPARE(ApplySchema(*dbMain, DbFile::Main), SchemaVersion - 1);
        ApplySchema(*dbUser, DbFile::User);
        dbMain->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Μετά')"_s);
        folder.closeDatabases();
        const QString before = officeState(folder);

        const ProgramRun run = RunProgram(folder.file(u"Orvalis"_s), {u"--restore"_s, u"latest"_s}, {},
                                          QProcessEnvironment::systemEnvironment(), "Διαχειριστής\nσωστός\n"_ba + answer);
        const QString said = u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err);
        if (!restored) {
            QVERIFY2(run.exitCode == 1, qPrintable(said));
            QVERIFY2(run.err.contains(u"(έκδοση βάσης %1), ενώ το γραφείο είναι τώρα στην έκδοση βάσης %2"_s
                                          .arg(SchemaVersion - 1)
                                          .arg(SchemaVersion)),
                     qPrintable(said));
            QCOMPARE(officeState(folder), before);
            if (answer.isEmpty())
                QVERIFY2(run.err.contains(u"σε τερματικό και απαντήστε «ναι»"_s), qPrintable(said));
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(said));
        QVERIFY2(officeState(folder).startsWith(u"Πριν "_s), qPrintable(officeState(folder)));
        // The next start brings it up to date.
        folder.openDatabases();
        ApplySchema(*dbMain, DbFile::Main);
        ApplySchema(*dbUser, DbFile::User);
        QCOMPARE(dbMain->SchemaVersion(), SchemaVersion);
        QCOMPARE(dbUser->SchemaVersion(), SchemaVersion);
    }

    // The start tells it as the commands do, ends the program with a failure and offers no restore.
    void theStartTellsANewerOfficeAndEnds_data()
    {
        QTest::addColumn<bool>("userFile");
        QTest::newRow("the main file newer") << false;
        QTest::newRow("the user file newer") << true;
    }
    void theStartTellsANewerOfficeAndEnds()
    {
        QFETCH(bool, userFile);
        TestFolder folder;
        (userFile ? dbUser : dbMain)->SetSchemaVersion(SchemaVersion + 1);
        folder.closeDatabases();
        const QString before = officeState(folder);
        int offered = 0;
        const auto savedOffer = StartupHooks::Get().offerRestore;
        StartupHooks::Get().offerRestore = [&offered] { ++offered; };
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        ScopedAppExit exits;
        int code = 0;
        try {
            OpenDatabases();
        } catch (const AppExitCalled& e) {
            code = e.code;
        }
        StartupHooks::Get().offerRestore = savedOffer;
        QCOMPARE(code, 1);
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.shown().first().icon, MsgIcon::Critical);
        QVERIFY2(msgs.lastText().contains(Newer), qPrintable(msgs.lastText()));
        QVERIFY2(!msgs.lastText().contains(u"κατεστραμμένο"_s), qPrintable(msgs.lastText()));
        QCOMPARE(offered, 0);
        QVERIFY(!dbMain && !dbUser);
        QCOMPARE(officeState(folder), before);
    }
};

QTEST_MAIN(tst_NewerOffice)
#include "tst_neweroffice.moc"
