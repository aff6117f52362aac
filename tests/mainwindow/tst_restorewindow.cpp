#include "backup/BackupStore.h"
#include "backup/BackupCommand.h"
#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/ProgramPresence.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/StartupHooks.h"
#include "core/User.h"
#include "mainwindow/InstallMainWindow.h"
#include "mainwindow/OptionsDialog.h"
#include "mainwindow/RestoreDialog.h"
#include "platform/desktop/AppServices.h"
#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"
#include "support/DecayedBackup.h"
#include "support/DialogDriver.h"
#include "support/OthersOnServer.h"
#include "support/OtherOffice.h"
#include "support/ScreenWalk.h"
#include "platform/engines/OfficePlace.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/FixturePasswords.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>
#include <QTreeWidget>

#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// The restore window and the backup options, as an administrator sees them.
class tst_RestoreWindow : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    std::optional<ScriptedMessages> messages;

private slots:
    void init()
    {
        folder.emplace();
        messages.emplace();
        QDir().mkpath(folder->file(u"PHOTOS"_s));
        CurrentUser.IsAdmin = true;
        settings().BackupFolder.clear();
        settings().BackupPeriod = 60;
        settings().StationCode = u"ST-1"_s;
        for (int hour = 0; hour < 2; ++hour) {
            // A change between them: an unchanged file would be shared by both backups.
            dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES (?)"_s, {u"c%1"_s.arg(hour)});
            BackupOptions o;
            o.now = QDateTime(QDate(2024, 3, 4), QTime(10 + hour, 0));
            QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        }
    }
    void cleanup()
    {
        // A backup taken by the window starts a re-check of the stored ones at the lowest priority,
        // which on a busy machine is still reading when the test's folder is removed.
        BackupSchedule::shared().stopRecheck();
        messages.reset();
        folder.reset();
    }

    // Newest first; a backup that no longer passes its check is marked and can not be chosen; a
    // second station still running stops the restore before anything is closed.
    void listsAndRefuses()
    {
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        const BackupFile& main = *list[1].manifest.file(u"main"_s);
        QFile(backup::isPacked(main) ? list[1].path + u"/"_s + backup::chunkFolder(main) + u"/"_s + backup::chunkName(0)
                                     : list[1].path + u"/"_s + main.name)
            .resize(100);
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        auto* restore = dialog.findChild<QPushButton*>(u"cmdRestore"_s);
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(0)->text(0), u"04/03/2024 11:00:00"_s);
        QCOMPARE(rows->topLevelItem(0)->text(8), u"Ελέγχθηκε ακέραιο στις 04/03/2024 11:00:00"_s);
        QVERIFY(rows->topLevelItem(1)->text(8).startsWith(u"Δεν περνά τον έλεγχο"_s));
        QVERIFY(restore->isEnabled());
        SCREEN_LOOK(&dialog, u"restore-window"_s);
        rows->setCurrentItem(rows->topLevelItem(1));
        QVERIFY(!restore->isEnabled());
        rows->setCurrentItem(rows->topLevelItem(0));

        // Another program of the office, in a process of its own, holding its announcement.
        const QString announced = QDir(DatabaseFolder()).filePath(u"Orvalis.station.GRAFEIO-2.maria.4242"_s);
        QFile file(announced);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"ΓΡΑΦΕΙΟ-2\nmaria\nOrvalis\n"_s.toUtf8());
        file.close();
        QProcess other;
        other.start(u"flock"_s, {u"-s"_s, announced, u"-c"_s, u"echo held; sleep 60"_s});
        QVERIFY(other.waitForReadyRead(ProgramWaitMillis));
        messages->expect(MsgResult::Ok);
        restore->click();
        other.kill();
        other.waitForFinished();
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"ΓΡΑΦΕΙΟ-2 (χρήστης maria, Orvalis)"_s), qPrintable(messages->lastText()));
        QVERIFY(dbMain);
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(2));
    }

    // A place the office was moved away from is no office to restore into: the window says where it
    // went, as the start does, and closes nothing nor keeps anything as a backup.
    void aPlaceTheOfficeLeftIsNotRestoredInto()
    {
        OfficePlace::Of(DatabaseFolder())->WriteNote(OfficePlace::Note::MovedTo, u"/srv/office"_s);
        RestoreDialog dialog;
        dialog.show();
        messages->expect(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"μεταφέρθηκε στο \"/srv/office\""_s), qPrintable(messages->lastText()));
        QVERIFY(dbMain);
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(2));
    }

    // A backup dated after now is listed below the others, marked, and never chosen first; one found
    // decayed is marked and can not be chosen: the newest sound one is.
    void futureAndDecayedAreMarked()
    {
        BackupOptions o;
        o.now = QDateTime(QDate(2099, 1, 1), QTime(12, 0));
        QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        QCOMPARE(list.size(), size_t(3));
        backup::markDecayed(list[1].path, u"το μέρος 1 του αρχείου \"QZ\" δεν έχει πια τα δεδομένα που γράφτηκαν"_s);
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        auto* restore = dialog.findChild<QPushButton*>(u"cmdRestore"_s);
        QCOMPARE(rows->topLevelItemCount(), 3);
        QVERIFY2(rows->topLevelItem(0)->text(8).contains(u"βρέθηκε αλλοιωμένο"_s), qPrintable(rows->topLevelItem(0)->text(8)));
        QCOMPARE(rows->topLevelItem(1)->text(0), u"04/03/2024 10:00:00"_s);
        QVERIFY2(rows->topLevelItem(2)->text(0).startsWith(u"01/01/2099"_s) && rows->topLevelItem(2)->text(8).contains(u"μεταγενέστερη"_s),
                 qPrintable(rows->topLevelItem(2)->text(8)));
        QCOMPARE(rows->currentItem(), rows->topLevelItem(1));
        QVERIFY(restore->isEnabled());
        SCREEN_LOOK(&dialog, u"restore-window-marked"_s);
        rows->setCurrentItem(rows->topLevelItem(0));
        QVERIFY(!restore->isEnabled());
    }

    // The window shows what the copies hold, not what a manifest claims; a backup of another office
    // is listed as such, never chosen first, and restored only after a question that names both offices.
    void countsFromTheCopiesAndOtherOffice()
    {
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        const QString manifest = list[0].path + u"/"_s + backup::ManifestName;
        QFile file(manifest);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        file.close();
        json.replace("\"estates\": 0", "\"estates\": 999999").replace("\"estates\":0", "\"estates\":999999");
        QVERIFY(json.contains("999999"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        // Another office: another identity (a station code of its own alone would be a second station).
        const QString identity = OfficeIdentity(*dbMain);
        SetOfficeIdentity(*dbMain, NewUID());
        dbMain->Execute(u"UPDATE info SET comp_name = 'Γραφείο Β' WHERE info_id = 1"_s);
        const QString code = settings().StationCode;
        settings().StationCode = u"ΑΛΛΟΣ-ΚΩΔΙΚΟΣ"_s;
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        QCOMPARE(rows->topLevelItem(0)->text(3), u"0"_s);
        QVERIFY2(rows->topLevelItem(0)->text(1).startsWith(u"Άλλο γραφείο (χωρίς όνομα"_s), qPrintable(rows->topLevelItem(0)->text(1)));
        QCOMPARE(rows->currentItem(), nullptr);
        rows->setCurrentItem(rows->topLevelItem(0));
        messages->expect(MsgResult::No);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        settings().StationCode = code;
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"ΑΛΛΟΣ-ΚΩΔΙΚΟΣ"_s) && messages->lastText().contains(u"ST-1"_s)
                     && messages->lastText().contains(u"«Γραφείο Β»"_s) && messages->lastText().contains(u"χωρίς όνομα"_s),
                 qPrintable(messages->lastText()));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates"_s).toInt(), 1);
        SetOfficeIdentity(*dbMain, identity);
    }

    // A backup this station took where no office was whole (no identity, no records) is listed
    // apart and never chosen first; chosen by hand, its restore over the office's records asks
    // with both counts, and «Όχι» leaves them.
    void anEmptyBackupIsNeverChosenFirst()
    {
        QTemporaryDir nowhere;
        CreateDatabaseFile(nowhere.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(nowhere.filePath(u"User.MDB"_s), DbFile::User);
        Database::Open(nowhere.filePath(u"Orvalis.MDB"_s))->Execute(u"UPDATE info SET office_uid = NULL"_s);
        BackupSources there = CurrentBackupSources();
        there.databaseFolder = nowhere.path();
        there.appointments.clear();
        there.photosFolder.clear();
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 3, 4), QTime(12, 0));
        QVERIFY(TakeBackup(there, CurrentBackupFolder(), o).ok);
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        QCOMPARE(rows->topLevelItemCount(), 3);
        QCOMPARE(rows->currentItem(), rows->topLevelItem(0));
        QCOMPARE(rows->topLevelItem(0)->text(0), u"04/03/2024 11:00:00"_s);
        QCOMPARE(rows->topLevelItem(2)->text(0), u"04/03/2024 12:00:00"_s);
        QVERIFY2(rows->topLevelItem(2)->text(1).startsWith(u"Άλλο γραφείο"_s), qPrintable(rows->topLevelItem(2)->text(1)));
        rows->setCurrentItem(rows->topLevelItem(2));
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::No);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 2);
        QVERIFY2(messages->lastText().contains(u"0 ακίνητα, 0 ζητήσεις, 0 πελάτες"_s) && messages->lastText().contains(u"2 πελάτες"_s),
                 qPrintable(messages->lastText()));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 2);
    }

    // A backup taken before the office's upgrade is asked about with both versions, and «Όχι», the
    // default, keeps the office as it is.
    void anOlderBackupIsAskedAboutWithBothVersions()
    {
        dbMain->SetSchemaVersion(SchemaVersion - 1);
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 3, 4), QTime(12, 0));
        QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        dbMain->SetSchemaVersion(SchemaVersion);
        dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES ('after')"_s);
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        QCOMPARE(rows->currentItem()->text(0), u"04/03/2024 12:00:00"_s);
        messages->answerNextByKey(ScriptedMessages::BoxKey::Enter);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"(έκδοση βάσης %1), ενώ το γραφείο είναι τώρα στην έκδοση βάσης %2"_s
                                                   .arg(SchemaVersion - 1)
                                                   .arg(SchemaVersion)),
                 qPrintable(messages->lastText()));
        QVERIFY(dbMain);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 3);
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(3));
    }

    // Each row names the station and the account that took it; the files restores kept aside
    // follow the backups with their time and their names, and are not restored from here.
    void takenByAndKeptAside()
    {
        const QString aside = u"-before-restore-2024-03-04_100000"_s;
        QVERIFY(QFile::copy(folder->file(u"User.MDB"_s), folder->file(u"User.MDB.kept"_s + aside)));
        QFile damaged(folder->file(u"Orvalis.MDB.damaged"_s + aside));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(5000, 'x'));
        damaged.close();
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        QCOMPARE(rows->topLevelItemCount(), 3);
        QCOMPARE(rows->topLevelItem(0)->text(1), u"%1, χρήστης %2"_s.arg(QSysInfo::machineHostName(), ThisUser()));
        QTreeWidgetItem* kept = rows->topLevelItem(2);
        QCOMPARE(kept->text(1), u"Φυλαγμένα πριν από επαναφορά"_s);
        QCOMPARE(kept->text(8), u"Orvalis.MDB (κατεστραμμένο), User.MDB"_s);
        QVERIFY2(kept->toolTip(8).contains(folder->file(u"User.MDB.kept"_s + aside)), qPrintable(kept->toolTip(8)));
        QVERIFY(dialog.findChild<QLabel*>(u"lblFolder"_s)->text().contains(u"κανόνες διατήρησης"_s));
        SCREEN_LOOK(&dialog, u"restore-window-kept-aside"_s);
        rows->setCurrentItem(kept);
        QVERIFY(!dialog.findChild<QPushButton*>(u"cmdRestore"_s)->isEnabled());
    }

    // Where the databases do not open, nobody is logged in: the restore goes on only for a name and
    // password of an administrator of the backup itself.
    void backupAdministratorWhereNobodyCanLogIn()
    {
        // Few rounds: what is tested is whose password opens the backup, not the hash's cost.
        const FixtureHashing quick;
        dbMain->Execute(u"INSERT INTO users (user_name, user_pass, user_isadmin) VALUES ('admin', ?, 1)"_s,
                        {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 3, 4), QTime(12, 0));
        QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        CurrentUser.IsAdmin = false;
        settings().DBUnavailable = true;
        RestoreDialog dialog;
        dialog.show();
        DialogDriver driver;
        const auto answer = [&](const QString& password) {
            driver.then<QDialog>([password](QDialog* d) {
                d->findChild<QLineEdit*>(u"txtAdminName"_s)->setText(u"admin"_s);
                d->findChild<QLineEdit*>(u"txtAdminPassword"_s)->setText(password);
                if (password == u"σωστός"_s)
                    SCREEN_LOOK(d, u"restore-administrator"_s);
                d->accept();
            });
        };
        answer(u"λάθος"_s);
        messages->expect(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QVERIFY2(messages->lastText().contains(u"διαχειριστή"_s), qPrintable(messages->lastText()));
        answer(u"σωστός"_s);
        messages->expect(MsgResult::No);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 2);
        QVERIFY2(messages->lastText().contains(u"Να γίνει η επαναφορά"_s), qPrintable(messages->lastText()));
        QCOMPARE(driver.pending(), 0);
        settings().DBUnavailable = false;
    }

    // Into a server's office, what the administrator made on the program's tables is listed before
    // the restore would empty or set it off: «Όχι», the answer of Enter, Esc and the close box,
    // leaves the server as it was; «Ναι» restores, and the restore's note says what went.
    void aServerRestoreAsksBeforeTakingWhatOthersMade()
    {
        folder->closeDatabases();
        const QString files = settings().DBFolder;
        const QString server = ServerCluster::Shared().officeDatabase();
        {
            OfficePair o(server);
            for (int i = 1; i <= 20; ++i)
                o.main->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Ιωάννου')"_s, {u"C%1"_s.arg(i)});
        }
        AddOthersOnServer(server);
        settings().DBFolder = server;
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 3, 4), QTime(13, 0));
        QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        OfficePair(server).main->Execute(u"INSERT INTO clients (cl_uid) VALUES ('later')"_s);
        const QStringList before = OthersStateOnServer(server);
        const size_t backups = ListBackups(CurrentBackupFolder()).size();
        RestoreDialog dialog;
        dialog.show();
        messages->expect(MsgResult::No);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 1);
        const MsgRequest asked = messages->shown().last();
        QVERIFY2(asked.text.contains(u"η στήλη \"clients.his_note\" (20 τιμές) θα αδειάσει"_s)
                     && asked.text.contains(u"\"reports.client_calls\""_s) && asked.text.contains(u"\"count_fired\""_s),
                 qPrintable(asked.text));
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(asked.defaultAnswer, MsgResult::No);
        QCOMPARE(asked.escapeAnswer, MsgResult::No);
        QCOMPARE(OthersStateOnServer(server), before);
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), backups);

        // His tool adds a call while the question is on the screen: the restore finds one row more
        // than was agreed to go, and the window asks again, counting it.
        bool added = false;
        messages->onShow([&](const MsgRequest& shown) {
            if (added || !shown.text.contains(u"θα χάσει 5 εγγραφές"_s))
                return;
            added = true;
            OfficePair(server).main->Execute(
                u"INSERT INTO reports.client_calls SELECT cl_id, 'κλήση' FROM main.clients ORDER BY cl_id OFFSET 5 LIMIT 1"_s);
        });
        for (int i = 0; i < 3; ++i)
            messages->expect(MsgResult::Yes);
        QStringList started;
        const ProcessStarter starter = SetProcessStarter([&](const QString& program, const QStringList&) {
            started << program;
            return true;
        });
        ScopedAppExit exits;
        bool ended = false;
        try {
            dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        } catch (const AppExitCalled&) {
            ended = true;
        }
        SetProcessStarter(starter);
        messages->onShow({});
        settings().DBFolder = files;
        QVERIFY2(ended, qPrintable(messages->lastText()));
        QVERIFY2(messages->shown().last().text.contains(u"θα χάσει 6 εγγραφές"_s), qPrintable(messages->shown().last().text));
        QCOMPARE(started.size(), 1);
        const QStringList after = OthersStateOnServer(server);
        QVERIFY2(!after[0].contains(u"σημείωση"_s), qPrintable(after[0]));
        QCOMPARE(after[1], QString());
        QVERIFY(after[3].toInt() > before[3].toInt());
        messages->expect(MsgResult::Ok);
        ReportRestore();
        QVERIFY2(messages->lastText().contains(u"άδειασε η στήλη \"clients.his_note\" (20 τιμές)"_s)
                     && messages->lastText().contains(u"έχασε 6 εγγραφές"_s),
                 qPrintable(messages->lastText()));
    }

    // What restores kept of a server's office that had lost a table (one whole restore, one cut
    // right after its copy) is listed for what it is and never chosen first: the good backup is;
    // chosen by hand, it is asked about, naming what it lacks, and «Όχι» leaves the office as it is.
    void aCopyOfTheDamagedOfficeIsNeverChosenFirst()
    {
        folder->closeDatabases();
        const QString files = settings().DBFolder;
        const auto back = qScopeGuard([&] { settings().DBFolder = files; });
        const QString server = ServerCluster::Shared().officeDatabase();
        for (int i = 1; i <= 12; ++i)
            OfficePair(server).main->Execute(u"INSERT INTO clients (cl_uid) VALUES (?)"_s, {u"C%1"_s.arg(i)});
        OfficePair(server).main->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('E1', 'Α-1')"_s);
        settings().DBFolder = server;
        const BackupSources sources = CurrentBackupSources();
        const QDate day(2024, 3, 4);
        QVERIFY(TakeBackup(sources, CurrentBackupFolder(), {.now = QDateTime(day, QTime(12, 0))}).ok);
        const BackupEntry good = ListBackups(CurrentBackupFolder()).front();
        struct Cut {};
        for (const int hour : {13, 14}) {
            OfficePair(server).main->Execute(u"DROP TABLE main.clients CASCADE"_s);
            try {
                const RestoreResult r = RestoreBackup(good, sources, CurrentBackupFolder(), QDateTime(day, QTime(hour, 0)), [&](RestoreStep s) {
                    if (hour == 14 && s == RestoreStep::CurrentKept)
                        throw Cut{};
                });
                QVERIFY2(r.ok, qPrintable(r.text));
            } catch (const Cut&) {
            }
        }
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        QCOMPARE(rows->topLevelItem(2)->text(0), u"04/03/2024 12:00:00"_s);
        QCOMPARE(rows->currentItem(), rows->topLevelItem(2));
        for (int row : {0, 1}) {
            QVERIFY2(rows->topLevelItem(row)->text(1).endsWith(u"(πριν από την επαναφορά — χωρίς τον πίνακα \"clients\")"_s),
                     qPrintable(rows->topLevelItem(row)->text(1)));
            QVERIFY2(rows->topLevelItem(row)->text(8).contains(u"πάρθηκε από γραφείο που δεν ήταν ακέραιο"_s),
                     qPrintable(rows->topLevelItem(row)->text(8)));
        }
        rows->setCurrentItem(rows->topLevelItem(0));
        messages->expect(MsgResult::No);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"14:00:00 πάρθηκε από το γραφείο όπως ήταν όταν δεν ήταν ακέραιο, χωρίς τον πίνακα \"clients\""_s),
                 qPrintable(messages->lastText()));
        QCOMPARE(messages->shown().last().defaultAnswer, MsgResult::No);
        QVERIFY(!OfficePair(server).main->TableExists(u"clients"_s));
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(5));
    }

    // The main file zeroed and office B's User.MDB beside it, or B's whole main file in place of A's
    // where this station remembers A, while the backups taken here say A: the window says the office
    // is in doubt, names the offices with their newest backups, and chooses none first.
    void anOfficeInDoubtHasNoBackupChosenFirst_data()
    {
        QTest::addColumn<bool>("mainReplaced");
        QTest::newRow("main file zeroed, user file of B") << false;
        QTest::newRow("main file of B") << true;
    }
    void anOfficeInDoubtHasNoBackupChosenFirst()
    {
        QFETCH(bool, mainReplaced);
        if (ServerCluster::Selected())
            QSKIP("the office here is the folder's files");
        QTemporaryDir other;
        CreateDatabaseFile(other.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(other.filePath(u"User.MDB"_s), DbFile::User);
        {
            DatabasePair b(other.filePath(u"Orvalis.MDB"_s), other.filePath(u"User.MDB"_s));
            GiveOfficeIdentity(*b.main);
            b.main->Execute(u"INSERT INTO clients (cl_uid) VALUES ('b1')"_s);
            KeepIdentityCopy(*b.main, *b.user);
        }
        RememberIdentity(DatabaseFolder(), OfficeIdentity(*dbMain));
        folder->closeDatabases();
        const QString replaced = mainReplaced ? u"Orvalis.MDB"_s : u"User.MDB"_s;
        QVERIFY(QFile::remove(folder->file(replaced)) && QFile::copy(other.filePath(replaced), folder->file(replaced)));
        if (!mainReplaced) {
            QFile main(folder->file(u"Orvalis.MDB"_s));
            QVERIFY(main.open(QIODevice::ReadWrite));
            main.write(QByteArray(4096, '\0'));
            main.close();
        }
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        const QString said = dialog.findChild<QLabel*>(u"lblFolder"_s)->text();
        QVERIFY2(said.contains(u"Δεν είναι βέβαιο ποιο γραφείο"_s) && said.contains(ListBackups(CurrentBackupFolder()).front().name), qPrintable(said));
        QCOMPARE(rows->currentItem(), nullptr);
        QVERIFY(!dialog.findChild<QPushButton*>(u"cmdRestore"_s)->isEnabled());
        SCREEN_LOOK(&dialog, mainReplaced ? u"restore-window-main-file-of-another-office"_s : u"restore-window-office-in-doubt"_s);
    }

    // A backup of this moment asked for from the window: the schedule's own, shown under way, listed
    // once checked, its stored files the office's bytes; no restore while it reads them. Refused in
    // Greek where backups are off or a restore holds the files.
    void aBackupOnRequest()
    {
        // An hour after the last: the keeping rules hold all three.
        SetClock([] { return QDateTime(QDate(2024, 3, 4), QTime(12, 0)); });
        const auto clock = qScopeGuard([] { SetClock({}); });
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c-now', 'Παπαδάκη')"_s);
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        auto* restore = dialog.findChild<QPushButton*>(u"cmdRestore"_s);
        auto* now = dialog.findChild<QPushButton*>(u"cmdBackupNow"_s);
        QVERIFY(now && now->isEnabled());
        QCOMPARE(now->text(), u"&Λήψη αντιγράφου ασφαλείας τώρα"_s);
        SCREEN_LOOK(&dialog, u"restore-window-backup-now"_s);

        messages->expect(MsgResult::Ok);
        now->click();
        ProgressDialog* progress = ProgressWindow();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->windowTitle(), u"Αντίγραφο ασφαλείας"_s);
        // A step the backup reached before the test could watch the bar (a busy machine) is on it already.
        auto* bar = progress->findChild<QProgressBar*>(u"prgBar"_s);
        QVERIFY(bar);
        QList<int> steps;
        if (bar->value() > 0)
            steps << bar->value();
        connect(bar, &QProgressBar::valueChanged, this, [&steps](int value) { steps << value; });
        QVERIFY(!restore->isEnabled() && !now->isEnabled());
        rows->setCurrentItem(rows->topLevelItem(1));
        QVERIFY(!restore->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(messages->count(), 1, 120000);
        QVERIFY(!ProgressWindow());
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        QCOMPARE(list.size(), size_t(3));
        const BackupEntry& taken = list.front();
        QCOMPARE(messages->lastText(), u"Το αντίγραφο ασφαλείας ελέγχθηκε και φυλάχτηκε στον κατάλογο \"%1\"."_s.arg(taken.path));
        QCOMPARE(int(messages->shown().last().icon), int(MsgIcon::Information));
        // Every step on the bar, the keeping rules last.
        QCOMPARE(steps, (QList<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(taken.manifest.kind, u"requested"_s);
        QCOMPARE(taken.manifest.clients, qint64(3));
        // What it keeps is the office's files as they are, byte for byte.
        const std::pair<const char*, QString> files[] = {{"main", folder->file(u"Orvalis.MDB"_s)}, {"user", folder->file(u"User.MDB"_s)},
                                                         {"appointments", DataFolder() + u"Apprem.MDB"_s}};
        for (const auto& [role, live] : files) {
            const BackupFile* stored = taken.manifest.file(QString::fromLatin1(role));
            QVERIFY2(stored, role);
            QTemporaryFile back;
            QVERIFY(back.open());
            QCOMPARE(backup::readBackupFile(taken.path, *stored, back.handle()), QString());
            QFile office(live);
            QVERIFY(office.open(QIODevice::ReadOnly));
            back.seek(0);
            QVERIFY2(back.readAll() == office.readAll(), role);
            QCOMPARE(stored->size, office.size());
        }
        // Listed at once, first, and chosen; the restore may go again.
        QCOMPARE(rows->topLevelItemCount(), 3);
        QCOMPARE(rows->topLevelItem(0)->text(0), BackupTimeText(taken.manifest.time));
        QCOMPARE(rows->topLevelItem(0)->text(5), u"3"_s);
        QVERIFY(restore->isEnabled() && now->isEnabled());

        // A restore at another station holds the files: nothing is taken, and the user is told why.
        {
            RestoreLock restoring(DatabaseFolder(), u"ΓΡΑΦΕΙΟ-2, χρήστης eleni"_s, 0);
            QVERIFY(restoring.held());
            messages->expect(MsgResult::Ok);
            now->click();
            QTRY_COMPARE_WITH_TIMEOUT(messages->count(), 2, 60000);
        }
        QVERIFY2(messages->lastText().contains(u"γίνεται αυτή τη στιγμή μια επαναφορά"_s)
                     && messages->lastText().contains(u"ΓΡΑΦΕΙΟ-2"_s) && messages->lastText().endsWith(u"και αντίγραφο ασφαλείας δεν πάρθηκε."_s),
                 qPrintable(messages->lastText()));
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(3));
        QVERIFY(now->isEnabled());

        // With the schedule at «Ποτέ» (an office backed up by a system timer), one is taken by hand
        // all the same, into the folder the options name.
        settings().BackupPeriod = 0;
        const auto scheduled = qScopeGuard([] { settings().BackupPeriod = 60; });
        SetClock([] { return QDateTime(QDate(2024, 3, 4), QTime(12, 30)); });
        messages->expect(MsgResult::Ok);
        now->click();
        QTRY_COMPARE_WITH_TIMEOUT(messages->count(), 3, 120000);
        const std::vector<BackupEntry> more = ListBackups(CurrentBackupFolder());
        QCOMPARE(more.size(), size_t(4));
        QCOMPARE(messages->lastText(), u"Το αντίγραφο ασφαλείας ελέγχθηκε και φυλάχτηκε στον κατάλογο \"%1\"."_s.arg(more.front().path));
        QCOMPARE(more.front().manifest.time, QDateTime(QDate(2024, 3, 4), QTime(12, 30)));
        QVERIFY(!ProgressWindow());
        QVERIFY(restore->isEnabled() && now->isEnabled());
    }

    // Seven bytes of a stored main file two backups share, changed in place: the list says only when
    // each was last proven whole, never that it is sound; the restore's whole check refuses the newest,
    // and then both are marked in the list and the newest still proven is chosen.
    void aSharedDecayedFileMarksBoth()
    {
        // Unchanged since 11:00: the 11:30 backup shares its stored files.
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 3, 4), QTime(11, 30));
        QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        QCOMPARE(list.size(), size_t(3));
        QCOMPARE(DecayStoredMain(list[0]), nlink_t(2));

        SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 0)); });
        const auto clock = qScopeGuard([] { SetClock({}); });
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        auto* checked = dialog.findChild<QLabel*>(u"lblChecked"_s);
        QCOMPARE(rows->topLevelItem(0)->text(8), u"Ελέγχθηκε ακέραιο στις 04/03/2024 11:30:00"_s);
        QCOMPARE(rows->topLevelItem(1)->text(8), u"Ελέγχθηκε ακέραιο στις 04/03/2024 11:00:00"_s);
        QCOMPARE(rows->currentItem(), rows->topLevelItem(0));
        QCOMPARE(checked->text(), u"Έλεγχος: Ελέγχθηκε ακέραιο στις 04/03/2024 11:30:00"_s);

        messages->expect(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdRestore"_s)->click();
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"δεν πέρασε τον έλεγχο"_s), qPrintable(messages->lastText()));
        for (int row : {0, 1})
            QVERIFY2(rows->topLevelItem(row)->text(8).startsWith(u"Δεν περνά τον έλεγχο: βρέθηκε αλλοιωμένο"_s),
                     qPrintable(rows->topLevelItem(row)->text(8)));
        QCOMPARE(rows->currentItem(), rows->topLevelItem(2));
        QCOMPARE(rows->topLevelItem(2)->text(0), u"04/03/2024 10:00:00"_s);
        // Whatever the width of its column, the chosen backup's check is read in full below the list.
        rows->setCurrentItem(rows->topLevelItem(1));
        QCOMPARE(checked->text(), u"Έλεγχος: "_s + rows->topLevelItem(1)->text(8));
        SCREEN_LOOK(&dialog, u"restore-window-shared-decay"_s);
    }

    // The newest backup decayed since its proof, where another week's backup keeps its own sound copy
    // of the same bytes: the click its check refuses mends it and says so, and the next click goes on
    // to restore it, so that nobody takes an older backup and loses the days between.
    void aRefusalThatMendedSaysSo()
    {
        // Unchanged since 11:00 but of the next week: it keeps a copy of its own of the same bytes.
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 3, 12), QTime(9, 0));
        QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        QCOMPARE(DecayStoredMain(list[0]), nlink_t(1));
        SetClock([] { return QDateTime(QDate(2024, 3, 12), QTime(10, 0)); });
        const auto clock = qScopeGuard([] { SetClock({}); });
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        auto* restore = dialog.findChild<QPushButton*>(u"cmdRestore"_s);
        QCOMPARE(rows->currentItem(), rows->topLevelItem(0));
        messages->expect(MsgResult::Ok);
        restore->click();
        QCOMPARE(messages->count(), 1);
        const QString told = messages->lastText();
        QVERIFY2(told.contains(u"δεν πέρασε τον έλεγχο"_s) && told.contains(u"μπορεί τώρα να επαναφερθεί"_s)
                     && !told.contains(u"δεν μπορεί να επαναφερθεί"_s),
                 qPrintable(told));
        QCOMPARE(int(messages->shown().last().icon), int(MsgIcon::Information));
        QCOMPARE(CheckBackupDatabases(list[0]), QString());
        QCOMPARE(rows->currentItem(), rows->topLevelItem(0));
        QVERIFY2(!rows->topLevelItem(0)->text(8).startsWith(u"Δεν περνά"_s), qPrintable(rows->topLevelItem(0)->text(8)));
        messages->expect(MsgResult::No);
        restore->click();
        QCOMPARE(messages->count(), 2);
        QVERIFY2(messages->lastText().contains(u"Να γίνει η επαναφορά;"_s), qPrintable(messages->lastText()));
    }

    // A damaged office met at the start offers the restore before the main window has read the
    // options: the window lists the backups where the options keep them (a disk of their own) and
    // chooses the newest sound one there, never an older one left in the folder beside the office.
    void aDamagedStartListsTheOptionsFolder()
    {
        QTemporaryDir disk;
        const QString elsewhere = disk.filePath(u"Αντίγραφα"_s);
        dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES ('c-december')"_s);
        BackupOptions o;
        o.now = QDateTime(QDate(2024, 12, 1), QTime(9, 0));
        QVERIFY(TakeBackup(CurrentBackupSources(), elsewhere, o).ok);
        settings().BackupFolder = elsewhere;
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        settings().BackupFolder.clear();
        folder->closeDatabases();
        dbAppointments.reset();
        {
            QFile main(folder->file(u"Orvalis.MDB"_s));
            QVERIFY(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
            main.write(QByteArray(8192, '\x7f'));
        }
        // The start's own wiring of the restore; nothing else of the main window.
        const StartupHooks before = StartupHooks::Get();
        const auto hooks = qScopeGuard([&before] {
            StartupHooks::Get() = before;
            settings().DBUnavailable = false;
        });
        InstallMainWindow();
        StartupHooks& parts = StartupHooks::Get();
        for (std::function<void()>* step : {&parts.showSplash, &parts.closeSplash, &parts.showMainWindow, &parts.initLanguages,
                                            &parts.loadLocations, &parts.loadTypes, &parts.loadScopes})
            *step = nullptr;
        QString shownFolder, chosen;
        int rows = -1;
        DialogDriver driver;
        driver.then<RestoreDialog>([&](RestoreDialog* d) {
            shownFolder = d->findChild<QLabel*>(u"lblFolder"_s)->text();
            auto* list = d->findChild<QTreeWidget*>(u"lstBackups"_s);
            rows = list->topLevelItemCount();
            chosen = list->currentItem() ? list->currentItem()->text(0) : QString();
            d->reject();
        });
        messages->expect(MsgResult::Yes);
        Main();
        QVERIFY(settings().DBUnavailable);
        QCOMPARE(driver.pending(), 0);
        QVERIFY2(messages->lastText().endsWith(u"Να ανοίξει τώρα η επαναφορά από αντίγραφο ασφαλείας;"_s), qPrintable(messages->lastText()));
        QVERIFY2(shownFolder.contains(u"\"%1\""_s.arg(elsewhere)), qPrintable(shownFolder));
        QCOMPARE(rows, 1);
        QCOMPARE(chosen, u"01/12/2024 09:00:00"_s);
    }

    // Office B's whole main file in place of office A's, at a station that remembers nothing of the
    // folder, while A's copy in User.MDB and the backups taken here say A: the start opens B as it is
    // and says so once, naming both offices and how to restore one by name; neither the start nor
    // "--backup" after it makes the copy or the station's memory B, and "latest" still asks.
    void aStartOverAnotherOfficesMainFileTellsIt()
    {
        if (ServerCluster::Selected())
            QSKIP("the office here is the folder's files");
        const QString a = OfficeIdentity(*dbMain);
        QTemporaryDir other;
        const QString b = MakeOtherOffice(other.path());
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        QCOMPARE(IdentityCopy(*dbUser), a);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        folder->closeDatabases();
        dbAppointments.reset();
        QFile::remove(DataFolder() + u"Orvalis.offices"_s);
        QVERIFY(QFile::remove(folder->file(u"Orvalis.MDB"_s)) && QFile::copy(other.filePath(u"Orvalis.MDB"_s), folder->file(u"Orvalis.MDB"_s)));
        const auto stillA = [&] {
            return PlaceIdentityCopy(DatabaseFolder()) == a && !RememberedIdentities(DatabaseFolder()).contains(b);
        };

        const StartupHooks before = StartupHooks::Get();
        const auto hooks = qScopeGuard([&before] { StartupHooks::Get() = before; });
        InstallMainWindow();
        StartupHooks& parts = StartupHooks::Get();
        for (std::function<void()>* step : {&parts.showSplash, &parts.closeSplash, &parts.showMainWindow, &parts.initLanguages,
                                            &parts.loadLocations, &parts.loadTypes, &parts.loadScopes})
            *step = nullptr;
        messages->answerAllWith(MsgResult::Ok);
        Main();
        QVERIFY(!settings().DBUnavailable);
        QCOMPARE(OfficeIdentity(*dbMain), b);
        QVERIFY(stillA());
        QCOMPARE(messages->count(), 1);
        const QString told = messages->lastText();
        QVERIFY2(told.contains(u"«Γραφείο Β» (ταυτότητα %1)"_s.arg(b)) && told.contains(u"User.MDB: %1"_s.arg(a))
                     && told.contains(ListBackups(CurrentBackupFolder()).front().name) && told.contains(u"2 πελάτες"_s)
                     && told.contains(u"Orvalis --restore "_s) && told.contains(u"ανοίγει τώρα όπως είναι"_s),
                 qPrintable(told));
        QCOMPARE(int(messages->shown().last().icon), int(MsgIcon::Warning));

        folder->closeDatabases();
        dbAppointments.reset();
        QString out, err;
        QTextStream os(&out), es(&err);
        QCOMPARE(RunBackupCommand(os, es), 0);
        QVERIFY2(stillA(), qPrintable(RememberedIdentities(DatabaseFolder()).join(u' ')));
        const std::vector<BackupEntry> all = ListBackups(CurrentBackupFolder());
        const BackupOffice office = CurrentOffice(CurrentBackupSources(), all);
        QCOMPARE(NewestOfOffice(all, Now(), office), nullptr);
        QVERIFY2(IdentityDoubtText(all, Now(), office, DatabaseFolder()).contains(u"«Γραφείο Β» (ταυτότητα %1)"_s.arg(b)),
                 qPrintable(office.doubt));
        folder->openDatabases();
    }

    void refusedWithoutTheRight()
    {
        CurrentUser.IsAdmin = false;
        messages->expect(MsgResult::Ok);
        RestoreDialog::ShowRestore(nullptr);
        QCOMPARE(messages->count(), 1);
        QVERIFY(messages->lastText().contains(u"διαχειριστή"_s));
    }

    // The options page names the folder, says once that it lies on the database's disk, and
    // writes what the user chose.
    void optionsPage()
    {
        OptionsDialog dialog;
        dialog.show();
        auto* tabs = dialog.findChild<QTabWidget*>(u"TabStrip"_s);
        tabs->setCurrentIndex(tabs->count() - 1);
        auto* folderBox = dialog.findChild<QLineEdit*>(u"txtBackupFolder"_s);
        QCOMPARE(folderBox->text(), CurrentBackupFolder());
        auto* disk = dialog.findChild<QLabel*>(u"lblBackupDisk"_s);
        QVERIFY(disk->isVisible() && disk->text().contains(u"ίδιο δίσκο"_s));
        SCREEN_LOOK(&dialog, u"backup-options"_s);
        auto* period = dialog.findChild<QComboBox*>(u"cmbBackupPeriod"_s);
        period->setCurrentIndex(period->findData(0));
        folderBox->setText(folder->file(u"Αλλού"_s));
        messages->answerAllWith(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
        QCOMPARE(settings().BackupPeriod, 0);
        QCOMPARE(settings().BackupFolder, folder->file(u"Αλλού"_s));
        QVERIFY(BackupSchedule::shared().StatusText().contains(u"απενεργοποιημένα"_s));
        settings().BackupFolder.clear();
        settings().BackupPeriod = 60;
    }

    // A user who is not an administrator sees the page and changes nothing on it: the controls are
    // off, and the options' own save refuses what a script of the controls would have changed.
    void optionsPageIsTheAdministrators()
    {
        CurrentUser.IsAdmin = false;
        OptionsDialog dialog;
        dialog.show();
        auto* folderBox = dialog.findChild<QLineEdit*>(u"txtBackupFolder"_s);
        auto* period = dialog.findChild<QComboBox*>(u"cmbBackupPeriod"_s);
        QVERIFY(!folderBox->isEnabled() && !period->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>(u"lblBackupRights"_s)->isHidden());
        auto* tabs = dialog.findChild<QTabWidget*>(u"TabStrip"_s);
        tabs->setCurrentIndex(tabs->count() - 1);
        SCREEN_LOOK(&dialog, u"backup-options-plain-user"_s);
        folderBox->setText(folder->file(u"Δικός μου"_s));
        period->setCurrentIndex(period->findData(0));
        messages->answerAllWith(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
        QVERIFY(settings().BackupFolder.isEmpty());
        QCOMPARE(settings().BackupPeriod, 60);
        QVERIFY(messages->lastText().contains(u"διαχειριστή"_s));
    }
};

QTEST_MAIN(tst_RestoreWindow)
#include "tst_restorewindow.moc"
