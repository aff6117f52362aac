#include "backup/Backup.h"
#include "backup/BackupRestore.h"
#include "backup/BackupMend.h"
#include "backup/BackupStore.h"
#include "backup/BackupCommand.h"
#include "backup/BackupRecheck.h"
#include "backup/RestoreCommand.h"
#include "backup/RestoreSteps.h"
#include "backup/MoveCommand.h"
#include "ScriptedInput.h"
#include "backup/BackupSchedule.h"
#include "core/DatabaseSwap.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "core/User.h"
#include "platform/files/CommandLog.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/ProgramPresence.h"
#include "support/DecayedBackup.h"
#include "support/FileBytes.h"
#include "support/OtherAccount.h"
#include "support/OtherOffice.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <deque>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QDateTime T0(QDate(2024, 3, 4), QTime(10, 0, 0));
const QString AsideTime = u"2024-03-04_100000"_s;

// The bytes of a backup's database file, read back as the restore reads them; empty when they can not be.
QByteArray backupBytes(const BackupEntry& e, const QString& role)
{
    QTemporaryFile out;
    if (!e.manifest.file(role) || !out.open() || !backup::readBackupFile(e.path, *e.manifest.file(role), out.handle()).isEmpty())
        return QByteArray();
    out.seek(0);
    return out.readAll();
}

// A program of the office in a process of its own: this test's executable in a mode of its own.
//   hold FOLDER: announces itself as Orvalis, says "ready", and runs until it is ended.
//   save FOLDER N: opens the databases as the program does, then saves N clients, one transaction
//   each, and prints "saved UID" for each save that was stored.
int childMain(const QStringList& args)
{
    const QString mode = args.value(2), folder = args.value(3);
    if (mode == u"hold"_s) {
        // hold FOLDER [PROGRAM]: as Orvalis, or as the program named (Brinomel).
        ProgramPresence presence(folder, args.value(4, u"Orvalis"_s));
        std::printf(presence.held() ? "ready\n" : "failed\n");
        std::fflush(stdout);
        std::getchar();   // until the test closes the pipe or ends the process
        return 0;
    }
    if (mode == u"command"_s || mode == u"killed-at-mark"_s) {
        // command FOLDER LOG ARGUMENTS…: "Orvalis --backup", "--restore" or "--move-office-to" of the program in FOLDER, as
        // main runs them at a terminal. killed-at-mark FOLDER LOG ARGUMENTS… BACKUP: the same, ended as
        // a crash ends it the moment BACKUP is marked decayed, before anything is told.
        static QString marked;
        if (mode == u"killed-at-mark"_s) {
            marked = args.last();
            backup::SetMendStepHook([] {
                if (!backup::decayedMark(marked).isEmpty())
                    ::_exit(9);
            });
        }
        SetAppFolder(folder);
        SetAppExeName(u"Orvalis"_s);
        SetRecheckPriorityKept(true);
        const QStringList arguments = QStringList{u"Orvalis"_s} + args.mid(5, mode == u"command"_s ? -1 : args.size() - 6);
        return RunAtTerminal(args.value(4), [&](QTextStream& out, QTextStream& err) {
            if (const qsizetype to = arguments.indexOf(u"--move-office-to"_s); to > 0)
                return RunMoveOfficeCommand(arguments.value(to + 1), out, err, TerminalInput());
            return arguments.contains(u"--backup"_s) ? RunBackupCommand(out, err) : RunRestoreCommand(arguments, out, err);
        });
    }
    if (mode == u"extract"_s) {
        // extract FOLDER BACKUP: the main file of BACKUP written back beside FOLDER's main file, and
        // its photo p0.jpg over FOLDER/PHOTOS's, as a restore writes them, and what they tell.
        const std::optional<BackupManifest> manifest = backup::readManifest(args.value(4));
        QStringList told;
        const BackupEntry entry{args.value(4), QFileInfo(args.value(4)).fileName(), manifest.value_or(BackupManifest())};
        if (!manifest || !ExtractBackupFile(entry, u"main"_s, folder + u"/restored"_s, folder + u"/Orvalis.MDB"_s, &told))
            return 2;
        const QString photos = folder + u"/PHOTOS"_s;
        told << PhotosBackText(RestorePhotos(entry, {FileBeforeAt(photos + u"/p0.jpg"_s, u"p0.jpg"_s)}, photos, manifest->identity));
        std::printf("%s\n", qPrintable(told.join(u'\n')));
        return 0;
    }
    if (mode == u"restore-killed"_s) {
        // restore-killed FOLDER BACKUP STEP: the restore of BACKUP into the office in FOLDER, as this
        // station (ST-1) runs it, ended as a crash ends it at STEP.
        SetAppFolder(folder);
        const QString path = args.value(4);
        const std::optional<BackupManifest> manifest = backup::readManifest(path);
        if (!manifest)
            return 2;
        const int at = args.value(5).toInt();
        // At a step of the swap itself: "marked", or the file whose copy was just renamed.
        static QString swapCut;
        swapCut = args.value(6);
        SetSwapStepHook([](SwapStep s, const QString& file) {
            if ((s == SwapStep::Marked && swapCut == u"marked"_s) || (s == SwapStep::Renamed && swapCut == file))
                ::_exit(9);
        });
        const RestoreResult r = RestoreBackup({path, QFileInfo(path).fileName(), *manifest},
                                              {folder, folder + u"Apprem.MDB"_s, folder + u"PHOTOS"_s, u"ΣΤΑΘΜΟΣ-1"_s, u"ST-1"_s},
                                              QFileInfo(path).path(), T0.addSecs(60), [at](RestoreStep s) {
                                                  if (int(s) == at)
                                                      ::_exit(9);
                                              });
        std::fprintf(stderr, "%s\n", qPrintable(r.text));
        return 1;
    }
    if (mode == u"start"_s) {
        // start FOLDER: the program's start up to its databases open, its messages on stderr.
        SetAppFolder(folder);
        SetAppExeName(u"Orvalis"_s);
        if (!ReadSettings())
            return 2;
        ReadIniSettings();
        ScriptedMessages messages;
        std::fprintf(stderr, "%s\n", qPrintable(FinishCutRestore(CurrentBackupSources())));
        const bool opened = OpenDatabases();
        std::fprintf(stderr, "%s\n", qPrintable(messages.texts().join(u'\n')));
        CloseDatabases();
        return opened ? 0 : 3;
    }
    if (mode == u"backup"_s) {
        // backup FOLDER BACKUPS WAIT [HOLDMS]: a backup of another station, as "--backup" (WAIT 1) or
        // the schedule (WAIT 0) takes it; with HOLDMS, it pauses that long once the files are copied
        // and then says "held".
        BackupOptions o;
        o.now = T0.addSecs(7200);
        const int holdMs = args.value(6).toInt();
        o.onStep = [holdMs](BackupStep s) {
            if (s == BackupStep::Locked) {
                std::printf("locked\n");
                std::fflush(stdout);
            }
            if (s == BackupStep::DatabasesCopied && holdMs > 0) {
                QThread::msleep(holdMs);
                // Said while the files are still held: a restore that waited for them reads it.
                std::printf("held\n");
                std::fflush(stdout);
            }
        };
        const BackupResult r = TakeBackup({folder, folder + u"/Apprem.MDB"_s, folder + u"/PHOTOS"_s, u"ΣΤΑΘΜΟΣ-2"_s, u"ST-2"_s},
                                          args.value(4), o, args.value(5) == u"1"_s);
        std::printf("%s %s\n", r.ok ? "taken" : r.skipped ? "skipped" : "failed", qPrintable(r.ok ? r.path : r.error));
        return r.ok ? 0 : r.skipped ? 4 : 1;
    }
    settings().DBFolder = folder;
    if (!OpenDatabases())
        return 3;
    for (int i = 0; i < args.value(4).toInt(); ++i) {
        const QString uid = u"child-%1-%2"_s.arg(::getpid()).arg(i);
        try {
            Transaction tr(*dbMain);
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Νέος')"_s, {uid});
            tr.Commit();
            std::printf("saved %s\n", qPrintable(uid));
        } catch (const DatabaseError& e) {
            std::printf("refused %d\n", e.code());
        }
        std::fflush(stdout);
    }
    return 0;
}

struct Child
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    void start(const QStringList& args, const OtherAccount* as = nullptr, gid_t group = gid_t(-1))
    {
        if (as)
            as->start(*process, QStringList{u"--child"_s} + args, group);
        else
            process->start(QCoreApplication::applicationFilePath(), QStringList{u"--child"_s} + args);
        process->waitForStarted();
    }
    // Waits for text on either output; false when it never came.
    bool awaits(const QByteArray& text, bool onErr = false, int ms = 20000)
    {
        QByteArray seen;
        for (QDeadlineTimer t(ms); !t.hasExpired();) {
            process->waitForReadyRead(50);
            seen += onErr ? process->readAllStandardError() : process->readAllStandardOutput();
            if (seen.contains(text)) {
                buffered += seen;
                return true;
            }
            if (process->state() == QProcess::NotRunning)
                break;
        }
        buffered += seen;
        return false;
    }
    QByteArray buffered;
    ~Child()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
};

} // namespace

// The restore as the office meets it: over damaged and missing files, with other programs running
// or starting while it runs, and from the command line.
class tst_Restore : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    // Hashing a password is slow on purpose (most of all under the sanitizers): each user's is made once.
    static constexpr int FixtureHashRounds = 1000;
    QString adminHash, mariaHash;
    std::optional<QTemporaryDir> adminBackups;
    std::optional<BackupEntry> adminBackup;

    QString backups() const { return folder->file(u"Backup"_s); }
    BackupSources sources() const { return {folder->path(), folder->file(u"Apprem.MDB"_s), folder->file(u"PHOTOS"_s), u"ΣΤΑΘΜΟΣ-1"_s, u"ST-1"_s}; }
    QString live(const QString& name) const { return folder->file(name); }
    // The office changed in both its files since `entry`, so that a pair of one file of each is told
    // apart; then a restore of `entry` by ST-1, ended as a crash ends it inside its swap at `cut`
    // ("marked", or the file whose copy was just renamed), or right after the swap when `cut` is empty.
    void restoreKilledInItsSwap(const BackupEntry& entry, const QString& cut)
    {
        dbMain->Execute(u"DELETE FROM clients"_s);
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('since', 'Μετά')"_s);
        settings().StationCode = u"ST-1"_s;
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        folder->closeDatabases();
        dbAppointments.reset();
        Child killed;
        killed.start({u"restore-killed"_s, folder->path(), entry.path,
                      QString::number(int(cut.isEmpty() ? RestoreStep::Swapped : RestoreStep::Count)), cut});
        QVERIFY(killed.process->waitForFinished(120000));
        QVERIFY2(killed.process->exitCode() == 9, killed.process->readAllStandardError().constData());
    }
    int coworkersSince() const
    {
        return Database::OpenReadOnly(live(u"User.MDB"_s))->Scalar(u"SELECT count(*) FROM coworkers WHERE co_uid = 'since'"_s).toInt();
    }
    // The backups in the folder now that were not among `before` (the keeping rules may have
    // removed some of those).
    std::vector<BackupEntry> newBackups(const std::vector<BackupEntry>& before) const
    {
        std::vector<BackupEntry> made;
        for (const BackupEntry& e : ListBackups(backups()))
            if (std::none_of(before.begin(), before.end(), [&e](const BackupEntry& b) { return b.path == e.path; }))
                made.push_back(e);
        return made;
    }
    qint64 clients() const { return Database::OpenReadOnly(live(u"Orvalis.MDB"_s))->Scalar(u"SELECT count(*) FROM clients"_s).toLongLong(); }

    // The lines of "Orvalis --restore" without a backup's name, its whole output kept in `out`; empty
    // when it did not end well.
    static QStringList listed(QString& out)
    {
        QString err;
        QTextStream os(&out), es(&err);
        ScriptedInput none;
        if (RunRestoreCommand({u"Orvalis"_s, u"--restore"_s}, os, es, none) != 0)
            return {};
        os.flush();
        return out.split(u'\n', Qt::SkipEmptyParts);
    }

    // A backup this station takes a minute after T0 of an office of no records made anew, its main
    // file as `shape` leaves it (a move's place, or the office's records gone).
    BackupResult takeEmpty(const std::function<void(Database& main)>& shape)
    {
        QTemporaryDir made;
        CreateDatabaseFile(made.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(made.filePath(u"User.MDB"_s), DbFile::User);
        shape(*Database::Open(made.filePath(u"Orvalis.MDB"_s)));
        BackupOptions o;
        o.now = T0.addSecs(60);
        return TakeBackup({made.path(), QString(), QString(), u"ΣΤΑΘΜΟΣ-1"_s, u"ST-1"_s}, backups(), o);
    }

    BackupEntry takeOne(qint64 packFrom = BackupOptions().packFrom)
    {
        BackupOptions o;
        o.now = T0;
        o.packFrom = packFrom;
        const BackupResult r = TakeBackup(sources(), backups(), o);
        if (!r.ok)
            qWarning("%s", qPrintable(r.error));
        return ListBackups(backups()).front();
    }

    // The settings saved for the command, a backup of one client at T0 and one of two at `second`,
    // then the clients gone and the databases closed, as a restore finds them.
    std::vector<BackupEntry> twoBackupsThenEmptied(const QDateTime& second)
    {
        if (!SaveSettings() || !SaveIniSettings(false))
            return {};
        takeOne();
        BackupOptions o;
        o.now = second;
        dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES ('c2')"_s);
        if (!TakeBackup(sources(), backups(), o).ok)
            return {};
        const std::vector<BackupEntry> list = ListBackups(backups());
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        return list;
    }

    static QByteArray photoBytes(int i) { return QByteArray(1000 * (i + 1), char('a' + i)); }

    // An office of three photos and an appointment backed up, then its photos, appointments and
    // clients gone and its databases closed, as a restore finds it.
    BackupEntry threePhotosThenEmptied()
    {
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        for (int i = 0; i < 3; ++i) {
            dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, ?)"_s, {u"p%1.jpg"_s.arg(i)});
            WriteFileBytes(live(u"PHOTOS/p%1.jpg"_s.arg(i)), photoBytes(i));
        }
        dbAppointments->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES ('Υπογραφή', '2024-03-05', '10:00:00')"_s);
        const BackupEntry entry = takeOne();
        dbAppointments->Execute(u"DELETE FROM appointments"_s);
        for (int i = 0; i < 3; ++i)
            QFile::remove(live(u"PHOTOS/p%1.jpg"_s.arg(i)));
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        return entry;
    }

    // The restore of `entry` by station ST-1 of the office at `office` (the folder, or a path that
    // reaches it), ended as a crash ends it at `step`.
    static bool restoreKilledAt(const QString& office, const BackupEntry& entry, RestoreStep step)
    {
        Child killed;
        killed.start({u"restore-killed"_s, office, entry.path, QString::number(int(step))});
        return killed.process->waitForFinished(120000) && killed.process->exitCode() == 9;
    }

    // "Orvalis --restore" (the list) run by the program in `programFolder`: what it told, and its
    // exit code in `rc`.
    static QString listCommand(const QString& programFolder, int& rc)
    {
        Child c;
        c.start({u"command"_s, programFolder, programFolder + u"logs/Orvalis.log"_s, u"--restore"_s});
        c.process->waitForFinished(120000);
        rc = c.process->exitCode();
        return QString::fromUtf8(c.process->readAllStandardError());
    }

    // "Orvalis ARGUMENTS" run by the program in `programFolder` with `input` on its input: its exit
    // code and all it told.
    static std::pair<int, QString> commandAt(const QString& programFolder, const QString& log, const QStringList& arguments,
                                             const QByteArray& input)
    {
        Child c;
        c.start(QStringList{u"command"_s, programFolder, log} + arguments);
        c.process->write(input);
        c.process->closeWriteChannel();
        c.process->waitForFinished(120000);
        return std::pair(c.process->exitCode(), QString::fromUtf8(c.process->readAll() + c.process->readAllStandardError()));
    }

    static qint64 appointmentsIn(const QString& path, const QString& subject)
    {
        return Database::OpenReadOnly(path)->Scalar(u"SELECT count(*) FROM appointments WHERE app_subject = ?"_s, {subject}).toLongLong();
    }

private slots:
    // A backup the restore's whole check refuses is marked at once, with the backup that shares its
    // decayed file: neither is offered as sound again, by "latest" or the lists.
    void aRefusedBackupIsMarkedWithThoseSharingItsFile()
    {
        takeOne();
        BackupOptions o;
        o.now = T0.addSecs(1800);
        QVERIFY(TakeBackup(sources(), backups(), o).ok);   // unchanged: it shares the stored files
        const std::vector<BackupEntry> list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(DecayStoredMain(list[0]), nlink_t(2));
        folder->closeDatabases();
        dbAppointments.reset();
        const RestoreResult r = RestoreBackup(list[0], sources(), backups(), T0.addSecs(3600));
        QVERIFY(!r.ok);
        QVERIFY2(r.text.contains(u"δεν πέρασε τον έλεγχο"_s), qPrintable(r.text));
        for (const BackupEntry& e : list)
            QVERIFY2(!backup::decayedMark(e.path).isEmpty(), qPrintable(e.path));
        folder->openDatabases();
    }

    void initTestCase()
    {
        // Few rounds of the hash: each check of a password (a restore's administrator, at every step
        // of a command) is the same test at a small part of its time, under the sanitizers too.
        adminHash = HashPassword(u"σωστός"_s, FixtureHashRounds);
        mariaHash = HashPassword(u"δικός της"_s, FixtureHashRounds);
        // A "--backup"'s re-check at the lowest priority waits for the rest of a loaded machine.
        SetRecheckPriorityKept(true);
    }

    void init()
    {
        folder.emplace();
        QDir().mkpath(folder->file(u"PHOTOS"_s));
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c1', 'Παπαδόπουλος')"_s);
        dbMain->Execute(u"UPDATE info SET comp_name = 'Γραφείο Α' WHERE info_id = 1"_s);
        dbMain->Execute(u"INSERT INTO users (user_name, user_pass, user_isadmin) VALUES ('admin', ?, 1), ('maria', ?, 0)"_s,
                        {adminHash, mariaHash});
    }
    void cleanup() { folder.reset(); }

    // A second program of the same host and user stops the restore, named by station and user;
    // once it has ended, nothing is in the way.
    void secondInstanceRefuses()
    {
        const BackupEntry entry = takeOne();
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        const QByteArray before = FileBytes(live(u"Orvalis.MDB"_s));
        Child other;
        other.start({u"hold"_s, folder->path()});
        QVERIFY(other.awaits("ready"));
        RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60));
        QVERIFY(!r.ok);
        QVERIFY2(r.text.contains(ThisStation()) && r.text.contains(ThisUser()) && r.text.contains(u"Orvalis"_s), qPrintable(r.text));
        QCOMPARE(ProgramsInTheWay(entry, sources()).size(), 1);
        QCOMPARE(FileBytes(live(u"Orvalis.MDB"_s)), before);
        QCOMPARE(ListBackups(backups()).size(), size_t(1));

        other.process->closeWriteChannel();
        QVERIFY(other.process->waitForFinished());
        r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        QCOMPARE(clients(), 1);
    }

    // A program started at each step of a running restore waits for it (and says so), then opens
    // the restored files: every save it reports is in them.
    void startedAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("locked") << int(RestoreStep::Locked);
        QTest::newRow("checked") << int(RestoreStep::Checked);
        QTest::newRow("current kept") << int(RestoreStep::CurrentKept);
        QTest::newRow("copies written") << int(RestoreStep::CopiesWritten);
        QTest::newRow("swapped") << int(RestoreStep::Swapped);
        QTest::newRow("photos restored") << int(RestoreStep::PhotosRestored);
    }
    void startedAtEachStep()
    {
        QFETCH(int, step);
        const BackupEntry entry = takeOne();
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        Child saver;
        bool waited = false;
        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60), [&](RestoreStep s) {
            if (int(s) != step)
                return;
            saver.start({u"save"_s, folder->path(), u"5"_s});
            waited = saver.awaits("επαναφορά", true);
            // Nothing was saved while the restore held the folder.
            waited = waited && !saver.process->readAllStandardOutput().contains("saved");
        });
        QVERIFY2(r.ok, qPrintable(r.text));
        QVERIFY2(waited, saver.buffered.constData());
        QVERIFY(saver.process->waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(saver.buffered + saver.process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QStringList saved;
        for (const QString& line : lines)
            if (line.startsWith(u"saved "_s))
                saved << line.mid(6);
        QCOMPARE(saved.size(), 5);
        auto db = Database::OpenReadOnly(live(u"Orvalis.MDB"_s));
        for (const QString& uid : saved)
            QVERIFY2(db->Scalar(u"SELECT count(*) FROM clients WHERE cl_uid = ?"_s, {uid}).toInt() == 1, qPrintable(uid));
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM clients WHERE cl_uid = 'c1'"_s).toInt(), 1);
    }

    // A backup started at a step of a running restore: "--backup" waits for it and then holds the
    // restored pair, both files as they are now; the schedule's is skipped with a note. Neither ever
    // holds a main file of one moment beside a user file of another.
    void backupDuringARestore_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("wait");
        QTest::newRow("locked, waits") << int(RestoreStep::Locked) << true;
        QTest::newRow("copies written, waits") << int(RestoreStep::CopiesWritten) << true;
        QTest::newRow("swapped, waits") << int(RestoreStep::Swapped) << true;
        QTest::newRow("copies written, skipped") << int(RestoreStep::CopiesWritten) << false;
    }
    void backupDuringARestore()
    {
        QFETCH(int, step);
        QFETCH(bool, wait);
        const BackupEntry entry = takeOne();
        // What is there before the restore differs from the backup in both files.
        dbMain->Execute(u"DELETE FROM clients"_s);
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('before', 'Πριν')"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        Child backup;
        bool heldBack = false;
        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60), [&](RestoreStep s) {
            if (int(s) != step)
                return;
            backup.start({u"backup"_s, folder->path(), backups(), wait ? u"1"_s : u"0"_s});
            if (wait) {
                // Still at the gate a while later: it never began to copy.
                heldBack = !backup.process->waitForFinished(1500) && !backup.awaits("locked", false, 10);
            } else {
                heldBack = backup.process->waitForFinished(30000) && backup.process->exitCode() == 4;
            }
        });
        QVERIFY2(r.ok, qPrintable(r.text));
        QVERIFY2(heldBack, backup.buffered.constData());
        QVERIFY(backup.process->state() == QProcess::NotRunning || backup.process->waitForFinished(60000));
        const QString said = QString::fromUtf8(backup.buffered + backup.process->readAllStandardOutput());
        if (!wait) {
            QVERIFY2(said.startsWith(u"skipped"_s) && said.contains(u"επαναφορά"_s), qPrintable(said));
            QCOMPARE(ListBackups(backups()).front().manifest.kind, u"before-restore"_s);
            return;
        }
        QVERIFY2(backup.process->exitCode() == 0, qPrintable(said));
        const BackupEntry taken = ListBackups(backups()).front();
        QCOMPARE(taken.manifest.station, u"ΣΤΑΘΜΟΣ-2"_s);
        QCOMPARE(backupBytes(taken, u"main"_s), FileBytes(live(u"Orvalis.MDB"_s)));
        QCOMPARE(backupBytes(taken, u"user"_s), FileBytes(live(u"User.MDB"_s)));
        QCOMPARE(backupBytes(taken, u"user"_s), backupBytes(entry, u"user"_s));
    }

    // A restore waits for a backup that is reading the files, then goes on; the backup holds the
    // pair as it was before the restore.
    void restoreWaitsForABackup()
    {
        const BackupEntry entry = takeOne();
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        const QByteArray main = FileBytes(live(u"Orvalis.MDB"_s)), user = FileBytes(live(u"User.MDB"_s));
        Child backup;
        backup.start({u"backup"_s, folder->path(), backups(), u"1"_s, u"2500"_s});
        QVERIFY(backup.awaits("locked"));
        // The backup said it still held the files before it let them go: a restore that takes
        // them only then finds it said, however slow either is.
        bool waited = false;
        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60), [&](RestoreStep s) {
            if (s == RestoreStep::Locked)
                waited = backup.awaits("held", false, 1);
        });
        QVERIFY2(r.ok, qPrintable(r.text));
        QVERIFY2(waited, backup.buffered.constData());
        QVERIFY(backup.process->waitForFinished(60000));
        QCOMPARE(backup.process->exitCode(), 0);
        QCOMPARE(clients(), 1);
        std::optional<BackupEntry> taken;
        for (const BackupEntry& e : ListBackups(backups()))
            if (e.manifest.station == u"ΣΤΑΘΜΟΣ-2"_s)
                taken = e;
        QVERIFY(taken);
        QCOMPARE(backupBytes(*taken, u"main"_s), main);
        QCOMPARE(backupBytes(*taken, u"user"_s), user);
    }

    // The announcement of a program that was killed stays behind it: it is not taken for a running
    // program, and the next program that starts clears it.
    void killedProgramIsCleared()
    {
        folder->closeDatabases();
        dbAppointments.reset();
        Child killed;
        killed.start({u"hold"_s, folder->path()});
        QVERIFY(killed.awaits("ready"));
        const QList<RunningProgram> running = RunningPrograms(folder->path());
        QCOMPARE(running.size(), 1);
        const QString file = running[0].file;
        ::kill(pid_t(killed.process->processId()), SIGKILL);
        QVERIFY(killed.process->waitForFinished());
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(RunningPrograms(folder->path()).isEmpty());
        {
            ProgramPresence next(folder->path(), u"Orvalis"_s);
            QVERIFY(next.held());
            QVERIFY(!QFileInfo::exists(file));
        }
        folder->openDatabases();
    }

    // Another account of the office whose restore lock it may not open (made readable only to its
    // maker by an earlier version under umask 077) refuses to open the office and says why, naming
    // the file; once a program of the office has given the lock the databases' group and modes, that
    // account announces itself under its own umask 077 and every account sees it.
    void anAccountThatCanNotAnnounceOpensNothing()
    {
        const OtherAccount account;
        if (!account.valid())
            QSKIP("needs root to act as a second account");
        folder->closeDatabases();
        dbAppointments.reset();
        const auto share = [&](const QString& path, mode_t mode) {
            QVERIFY(::chown(QFile::encodeName(path).constData(), 0, account.gid()) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        };
        share(folder->path(), 0770);
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s, u"Apprem.MDB"_s})
            share(live(name), 0660);
        const QString lock = live(u"Orvalis.restore-lock"_s);
        WriteFileBytes(lock, "");
        QVERIFY(::chown(QFile::encodeName(lock).constData(), 1, 1) == 0 && ::chmod(QFile::encodeName(lock).constData(), 0600) == 0);
        const mode_t umaskBefore = ::umask(077);
        Child refused;
        refused.start({u"save"_s, folder->path(), u"1"_s}, &account);
        ::umask(umaskBefore);
        QVERIFY(refused.process->waitForFinished(60000));
        const QString said = QString::fromUtf8(refused.process->readAllStandardError());
        QCOMPARE(refused.process->exitCode(), 3);
        QVERIFY2(said.contains(u"Orvalis.restore-lock"_s) && said.contains(u"διαχειριστή"_s), qPrintable(said));
        QVERIFY(!refused.process->readAllStandardOutput().contains("saved"));
        QCOMPARE(clients(), 1);

        QVERIFY(QFile::remove(lock));
        ::umask(077);
        { ProgramPresence mine(folder->path(), u"Orvalis"_s); }
        Child other;
        other.start({u"hold"_s, folder->path()}, &account);
        ::umask(umaskBefore);
        QVERIFY2(other.awaits("ready"), other.buffered.constData());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(lock).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0660);
        QCOMPARE(st.st_gid, account.gid());
        const QList<RunningProgram> running = RunningPrograms(folder->path());
        QCOMPARE(running.size(), 1);
        QCOMPARE(running[0].user, u"nobody"_s);
        QVERIFY(::stat(QFile::encodeName(running[0].file).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0660);
        QCOMPARE(st.st_gid, account.gid());
        other.process->closeWriteChannel();
        QVERIFY(other.process->waitForFinished());
        folder->openDatabases();
    }

    // An office two accounts share through a group (a setgid folder, files of the first account,
    // of the group, 0660), restored by the second from a backup whose stored copies are that
    // account's alone: the restored files are the first account's and the group's as before, a photo
    // put back over one of that account's too, and one the office had lost takes the photos folder's
    // group and modes narrowed to read and write, as a new database file does; the first account
    // opens the office, saves and backs it up after the restore.
    void aRestoreKeepsWhoMayOpenTheOffice()
    {
        const OtherAccount first;
        const group* office = ::getgrnam("users");
        if (!first.valid() || !office || office->gr_gid == first.gid())
            QSKIP("needs root to act as a second account, and a group \"users\"");
        const gid_t shared = office->gr_gid;
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        for (int i = 0; i < 2; ++i) {
            dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, ?)"_s, {u"p%1.jpg"_s.arg(i)});
            WriteFileBytes(live(u"PHOTOS/p%1.jpg"_s.arg(i)), photoBytes(i));
        }
        const BackupEntry entry = takeOne();
        WriteFileBytes(live(u"PHOTOS/p0.jpg"_s), photoBytes(2));
        QVERIFY(QFile::remove(live(u"PHOTOS/p1.jpg"_s)));
        QDirIterator stored(entry.path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (stored.hasNext()) {
            const QByteArray path = QFile::encodeName(stored.next());
            QVERIFY(::chown(path.constData(), 0, 0) == 0);
            QVERIFY(::chmod(path.constData(), stored.fileInfo().isDir() ? 0700 : 0600) == 0);
        }
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        const auto share = [&](const QString& path, mode_t mode) {
            QVERIFY(::chown(QFile::encodeName(path).constData(), first.uid(), shared) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        };
        share(folder->path(), 02770);
        share(live(u"PHOTOS"_s), 02775);
        const QStringList files{u"Orvalis.MDB"_s, u"User.MDB"_s, u"Apprem.MDB"_s};
        for (const QString& name : files)
            share(live(name), 0660);
        share(live(u"PHOTOS/p0.jpg"_s), 0640);

        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        const struct
        {
            QString name;
            uid_t owner;
            mode_t mode;
        } expected[] = {{u"Orvalis.MDB"_s, first.uid(), 0660}, {u"User.MDB"_s, first.uid(), 0660}, {u"Apprem.MDB"_s, first.uid(), 0660},
                        {u"PHOTOS/p0.jpg"_s, first.uid(), 0640}, {u"PHOTOS/p1.jpg"_s, ::geteuid(), 0660}};
        for (const auto& [name, owner, mode] : expected) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(live(name)).constData(), &st) == 0);
            QVERIFY2(st.st_uid == owner && st.st_gid == shared && (st.st_mode & 07777) == mode,
                     qPrintable(u"%1 %2:%3 %4"_s.arg(name).arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8)));
        }
        for (int i = 0; i < 2; ++i)
            QCOMPARE(FileBytes(live(u"PHOTOS/p%1.jpg"_s.arg(i))), photoBytes(i));
        QCOMPARE(clients(), 1);

        Child saver;
        saver.start({u"save"_s, folder->path(), u"1"_s}, &first, shared);
        QVERIFY(saver.process->waitForFinished(60000));
        QVERIFY2(saver.process->exitCode() == 0 && saver.process->readAllStandardOutput().startsWith("saved"),
                 saver.process->readAllStandardError().constData());
        QCOMPARE(clients(), 2);
        QTemporaryDir theirs;
        QVERIFY(::chown(QFile::encodeName(theirs.path()).constData(), first.uid(), shared) == 0);
        Child backup;
        backup.start({u"backup"_s, folder->path(), theirs.filePath(u"Backup"_s), u"1"_s}, &first, shared);
        QVERIFY(backup.process->waitForFinished(60000));
        const QByteArray said = backup.process->readAllStandardOutput();
        QVERIFY2(backup.process->exitCode() == 0 && said.contains("\ntaken "), said.constData());
        folder->openDatabases();

        // An account that may not give the office's group (not in it, no setgid folder) is told so,
        // naming the group and the file, a database's or a photo's, and the file stays its own alone.
        QTemporaryDir readable;
        QVERIFY(::chmod(QFile::encodeName(readable.path()).constData(), 0755) == 0);
        QVERIFY(QProcess::execute(u"cp"_s, {u"-a"_s, entry.path, readable.path()}) == 0);
        QVERIFY(QProcess::execute(u"chmod"_s, {u"-R"_s, u"a+rX"_s, readable.path()}) == 0);
        const QString own = readable.filePath(u"office"_s);
        QVERIFY(QDir().mkpath(own));
        QVERIFY(::chown(QFile::encodeName(own).constData(), first.uid(), first.gid()) == 0);
        QVERIFY(QFile::copy(live(u"Orvalis.MDB"_s), own + u"/Orvalis.MDB"_s));
        share(own + u"/Orvalis.MDB"_s, 0660);
        QVERIFY(QDir().mkpath(own + u"/PHOTOS"_s));
        QVERIFY(::chown(QFile::encodeName(own + u"/PHOTOS"_s).constData(), first.uid(), first.gid()) == 0);
        WriteFileBytes(own + u"/PHOTOS/p0.jpg"_s, photoBytes(2));
        share(own + u"/PHOTOS/p0.jpg"_s, 0640);
        Child extract;
        extract.start({u"extract"_s, own, readable.filePath(entry.name)}, &first);
        QVERIFY(extract.process->waitForFinished(60000));
        const QString told = QString::fromUtf8(extract.process->readAllStandardOutput());
        QVERIFY2(extract.process->exitCode() == 0, extract.process->readAllStandardError().constData());
        for (const QString& file : {u"Orvalis.MDB"_s, u"PHOTOS/p0.jpg"_s})
            QVERIFY2(told.contains(u"Το αρχείο \"%1/%2\" δεν δόθηκε στην ομάδα \"users\""_s.arg(own, file)), qPrintable(told));
        QCOMPARE(FileBytes(own + u"/PHOTOS/p0.jpg"_s), photoBytes(0));
        for (const QString& file : {u"restored"_s, u"PHOTOS/p0.jpg"_s}) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(own + u"/"_s + file).constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 07777), 0600);
            QCOMPARE(st.st_gid, first.gid());
        }
    }

    // "--backup" and "--restore" at a terminal, over a damaged main file: every line the terminal
    // gets is a Greek sentence; the engine's details are in the log that the last one names.
    void terminalHearsGreekOnly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("backup") << QStringList{u"--backup"_s} << 1;
        QTest::newRow("restore") << QStringList{u"--restore"_s, u"latest"_s} << 0;
    }
    void terminalHearsGreekOnly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        takeOne();
        folder->closeDatabases();
        dbAppointments.reset();
        QByteArray damaged = FileBytes(live(u"Orvalis.MDB"_s));
        for (qsizetype at = 4096; at < damaged.size(); at += 7)
            damaged[at] = char(0x5a);
        WriteFileBytes(live(u"Orvalis.MDB"_s), damaged);
        const QString log = folder->file(u"logs/Orvalis.log"_s);
        Child command;
        command.start(QStringList{u"command"_s, folder->path(), log} + arguments);
        command.process->write(u"admin\nσωστός\n"_s.toUtf8());
        command.process->closeWriteChannel();
        QVERIFY(command.process->waitForFinished(120000));
        const QString terminal = QString::fromUtf8(command.process->readAllStandardOutput() + command.process->readAllStandardError());
        QVERIFY2(command.process->exitCode() == exitCode, qPrintable(terminal));
        static const QRegularExpression greek(u"[\u0386-\u03ce]"_s);
        for (const QString& line : terminal.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.contains(greek), qPrintable(terminal));
        QVERIFY2(terminal.contains(log), qPrintable(terminal));
        QVERIFY(FileBytes(log).size() > 0);
        if (exitCode == 0)
            folder->openDatabases();
    }

    // A command at a terminal that must wait for a restore another station runs says so there, naming
    // the station, before the restore ends; then it does its work. Beside a running station,
    // "--restore" is refused naming it before any backup is read: even with every backup gone.
    void aCommandThatWaitsSaysSoAtTheTerminal()
    {
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        takeOne();
        folder->closeDatabases();
        dbAppointments.reset();
        const QString log = folder->file(u"logs/Orvalis.log"_s);
        auto restore = std::make_unique<RestoreLock>(folder->path(), GateHolderText(GateWork::Restore, u"ΣΤΑΘΜΟΣ-3"_s, u"maria"_s));
        QVERIFY(restore->held());
        Child backup;
        backup.start({u"command"_s, folder->path(), log, u"--backup"_s});
        QVERIFY2(backup.awaits("ΣΤΑΘΜΟΣ-3", true), backup.buffered.constData());
        QVERIFY(backup.buffered.contains("maria"));
        QVERIFY(backup.process->state() != QProcess::NotRunning);
        restore.reset();
        QVERIFY(backup.process->waitForFinished(120000));
        QVERIFY2(backup.process->exitCode() == 0, backup.buffered.constData());

        Child station;
        station.start({u"hold"_s, folder->path()});
        QVERIFY(station.awaits("ready"));
        QVERIFY(QDir(backups()).removeRecursively());
        // Nothing typed: the move is refused before it asks for the password.
        QTemporaryDir elsewhere;
        for (const QStringList& arguments : {QStringList{u"--restore"_s, u"latest"_s}, QStringList{u"--move-office-to"_s, elsewhere.path()}}) {
            Child refused;
            refused.start(QStringList{u"command"_s, folder->path(), log} + arguments);
            refused.process->closeWriteChannel();
            QVERIFY(refused.process->waitForFinished(120000));
            const QString said = QString::fromUtf8(refused.process->readAllStandardError());
            QVERIFY2(refused.process->exitCode() == 1, qPrintable(said));
            QVERIFY2(said.contains(ThisStation()) && said.contains(u"Κλείστε τα"_s), qPrintable(said));
        }
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 0);
        folder->openDatabases();
    }

    // "--backup" of an office whose records name a photo it could not read is taken and told, and
    // exits with a code of its own, so that a timer's OnFailure= hears it; with the photo back, 0.
    void aBackupShortOfThePhotosExitsWithItsOwnCode_data()
    {
        QTest::addColumn<bool>("folderGone");
        QTest::newRow("a photo gone") << false;
        QTest::newRow("the photos' folder gone") << true;
    }
    void aBackupShortOfThePhotosExitsWithItsOwnCode()
    {
        QFETCH(bool, folderGone);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, 'p0.jpg')"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        if (folderGone)
            QVERIFY(QDir(live(u"PHOTOS"_s)).removeRecursively());
        const auto backup = [&] {
            Child c;
            c.start({u"command"_s, folder->path(), folder->file(u"logs/Orvalis.log"_s), u"--backup"_s});
            c.process->waitForFinished(120000);
            return std::pair(c.process->exitCode(), QString::fromUtf8(c.process->readAllStandardError()));
        };
        const auto [code, said] = backup();
        QVERIFY2(code == BackupShortExit, qPrintable(u"exit %1: %2"_s.arg(code).arg(said)));
        QVERIFY2(said.contains(u"1 φωτογραφία"_s) && said.contains(u"κωδικός εξόδου %1"_s.arg(BackupShortExit)), qPrintable(said));
        QVERIFY(QDir().mkpath(live(u"PHOTOS"_s)));
        WriteFileBytes(live(u"PHOTOS/p0.jpg"_s), QByteArray(3000, 'a'));
        const auto [whole, told] = backup();
        QVERIFY2(whole == 0, qPrintable(told));
        folder->openDatabases();
    }

    // "--backup" ended, as a crash ends it, the moment its re-check marked a backup whose stored main
    // file decayed with no sound copy anywhere (another office's, in the same folder, which this
    // office's backup never mends): the next "--backup", whose re-check is not due again, still exits
    // with 3 and says why, and so does every later one while the decay remains.
    void aMarkLeftByAKilledRunStillExitsThree()
    {
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        QTemporaryDir other;
        CreateDatabaseFile(other.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(other.filePath(u"User.MDB"_s), DbFile::User);
        BackupOptions o;
        o.now = T0;
        QVERIFY(TakeBackup({other.path(), QString(), QString(), u"ΣΤΑΘΜΟΣ-9"_s, u"ST-9"_s}, backups(), o).ok);
        const BackupEntry decayed = ListBackups(backups()).front();
        QCOMPARE(DecayStoredMain(decayed), nlink_t(1));
        folder->closeDatabases();
        dbAppointments.reset();
        const QString log = folder->file(u"logs/Orvalis.log"_s);
        Child killed;
        killed.start({u"killed-at-mark"_s, folder->path(), log, u"--backup"_s, decayed.path});
        QVERIFY(killed.process->waitForFinished(120000));
        QVERIFY2(killed.process->exitCode() == 9, killed.process->readAllStandardError().constData());
        QVERIFY(!backup::decayedMark(decayed.path).isEmpty());
        for (int run = 0; run < 2; ++run) {
            Child next;
            next.start({u"command"_s, folder->path(), log, u"--backup"_s});
            QVERIFY(next.process->waitForFinished(120000));
            const QString said = QString::fromUtf8(next.process->readAllStandardError());
            QVERIFY2(next.process->exitCode() == BackupDecayedExit, qPrintable(said));
            QVERIFY2(said.contains(u"που δεν μπόρεσαν να γραφτούν ξανά ακέραια (κωδικός εξόδου 3)."_s), qPrintable(said));
        }
        folder->openDatabases();
    }

    // A connection left open across a restore (a program that never announced itself) is told
    // its files were replaced the moment it begins to write, and writes nothing into the old ones.
    void swappedUnderAnOpenConnection()
    {
        const BackupEntry entry = takeOne();
        auto stale = Database::Open(live(u"Orvalis.MDB"_s));
        folder->closeDatabases();
        dbAppointments.reset();
        QVERIFY(RestoreBackup(entry, sources(), backups(), T0.addSecs(60)).ok);
        try {
            Transaction tr(*stale);
            stale->Execute(u"INSERT INTO clients (cl_uid) VALUES ('lost')"_s);
            tr.Commit();
            QFAIL("a write went into a replaced file");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.code(), SQLITE_READONLY_DBMOVED);
            QVERIFY(DatabaseErrorText(e.code()).contains(u"αντικαταστάθηκαν"_s));
        }
        QCOMPARE(stale->TransactionDepth(), 0);
    }

    // A damaged, foreign or missing current file is no reason to refuse: it is kept aside in its
    // folder, untouched and named as such (its sound partner too, as no backup holds them), never
    // in the backup folder, and the backup's files are back.
    void overDamagedOrMissing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::newRow("damaged main") << u"Orvalis.MDB"_s << u"garbage"_s;
        QTest::newRow("damaged user") << u"User.MDB"_s << u"garbage"_s;
        QTest::newRow("main of another program") << u"Orvalis.MDB"_s << u"foreign"_s;
        QTest::newRow("missing main") << u"Orvalis.MDB"_s << u"missing"_s;
        QTest::newRow("missing user") << u"User.MDB"_s << u"missing"_s;
        QTest::newRow("main lacking a table") << u"Orvalis.MDB"_s << u"table"_s;
    }
    void overDamagedOrMissing()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        const BackupEntry entry = takeOne();
        folder->closeDatabases();
        dbAppointments.reset();
        const QString path = live(file);
        const QString partner = live(file == u"User.MDB"_s ? u"Orvalis.MDB"_s : u"User.MDB"_s);
        if (damage == u"missing"_s) {
            QVERIFY(QFile::remove(path));
        } else if (damage == u"foreign"_s) {
            QFile::remove(path);
            Database::Create(path)->Execute(u"CREATE TABLE notes (t TEXT)"_s);
        } else if (damage == u"table"_s) {
            Database::Open(path)->Execute(u"DROP TABLE clients"_s);
        } else {
            QByteArray bytes = FileBytes(path);
            bytes.replace(100, 3000, QByteArray(3000, 'x'));
            WriteFileBytes(path, bytes);
        }
        const QByteArray damaged = damage == u"missing"_s ? QByteArray() : FileBytes(path);
        const QByteArray sound = FileBytes(partner);

        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        QCOMPARE(clients(), 1);
        QCOMPARE(FileBytes(path), backupBytes(entry, file == u"User.MDB"_s ? u"user"_s : u"main"_s));
        const QString damagedAside = path + u".damaged-before-restore-"_s + AsideTime;
        const QString keptAside = partner + u".kept-before-restore-"_s + AsideTime;
        if (damage == u"missing"_s) {
            QVERIFY(!QFile::exists(damagedAside));
            QVERIFY2(r.text.contains(u"έλειπε"_s), qPrintable(r.text));
        } else {
            QCOMPARE(FileBytes(damagedAside), damaged);
            QVERIFY2(r.text.contains(QFileInfo(damagedAside).fileName()), qPrintable(r.text));
        }
        QCOMPARE(FileBytes(keptAside), sound);
        // No backup was made of them, and nothing of them lies in the backup folder.
        QCOMPARE(ListBackups(backups()).size(), size_t(1));
        QCOMPARE(QDir(backups()).entryList({u"*before-restore*"_s}, QDir::AllEntries | QDir::Hidden).size(), 0);
        folder->openDatabases();
    }

    // A restore whose copies can not be written beside the office's files (the backup's file gone
    // since its check) leaves the folder as it was: the damaged file in place, nothing kept aside.
    void unwrittenCopiesLeaveTheFolderAsItWas()
    {
        const BackupEntry entry = takeOne();
        folder->closeDatabases();
        dbAppointments.reset();
        QByteArray bytes = FileBytes(live(u"Orvalis.MDB"_s));
        bytes.replace(100, 3000, QByteArray(3000, 'x'));
        WriteFileBytes(live(u"Orvalis.MDB"_s), bytes);
        const QStringList before = QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60), [&](RestoreStep s) {
            if (s == RestoreStep::CurrentKept)
                QFile::remove(QDir(entry.path).filePath(entry.manifest.file(u"user"_s)->name));
        });
        QVERIFY(!r.ok);
        QVERIFY2(r.text.contains(u"δεν μπόρεσαν να γραφτούν"_s), qPrintable(r.text));
        QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QCOMPARE(FileBytes(live(u"Orvalis.MDB"_s)), bytes);
    }

    // A sound pair is still kept as a checked backup, named for what it was.
    void soundPairBecomesABackup()
    {
        const BackupEntry entry = takeOne();
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        const std::vector<BackupEntry> list = ListBackups(backups());
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].manifest.kind, u"before-restore"_s);
        QCOMPARE(CountBackup(list[0])->clients, 0);
        QVERIFY(QDir(folder->path()).entryList({u"*before-restore*"_s}).isEmpty());
    }

    // A second station of the office (another station code, the same host name, as two accounts
    // of one computer have) restores the first station's backup without the other office's
    // question, and keeps its own appointments; the first station gets its own back.
    void secondStationKeepsItsAppointments()
    {
        const auto addAppointment = [](const QString& file, const QString& subject) {
            Database::Open(file)->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES (?, '2024-03-05', '10:00:00')"_s,
                                          {subject});
        };
        const auto appointments = [](const QString& file) {
            return Database::OpenReadOnly(file)->Scalar(u"SELECT count(*) FROM appointments"_s).toLongLong();
        };
        addAppointment(live(u"Apprem.MDB"_s), u"Πρώτου σταθμού"_s);
        const BackupEntry entry = takeOne();
        QCOMPARE(entry.manifest.identity, CurrentOffice(sources()).identity);
        QVERIFY(!entry.manifest.user.isEmpty());
        QVERIFY(TakenBy(entry.manifest).contains(entry.manifest.user));
        dbMain->Execute(u"DELETE FROM clients"_s);
        addAppointment(live(u"Apprem.MDB"_s), u"Πρώτου σταθμού, μετά"_s);

        BackupSources second = sources();
        second.stationCode = u"ST-2"_s;
        second.appointments = folder->file(u"Apprem-2.MDB"_s);
        CreateDatabaseFile(second.appointments, DbFile::Appointments);
        addAppointment(second.appointments, u"Δεύτερου σταθμού"_s);
        const QByteArray secondsOwn = FileBytes(second.appointments);
        QVERIFY(!RestoresAppointments(entry, second));
        QCOMPARE(OtherOfficeQuestion(entry, *CountBackup(entry), CurrentOffice(second)), QString());

        folder->closeDatabases();
        dbAppointments.reset();
        RestoreResult r = RestoreBackup(entry, second, backups(), T0.addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        QCOMPARE(clients(), 1);
        QCOMPARE(FileBytes(second.appointments), secondsOwn);
        QCOMPARE(appointments(live(u"Apprem.MDB"_s)), 2);
        QVERIFY2(!r.text.contains(u"ραντεβού"_s), qPrintable(r.text));

        r = RestoreBackup(entry, sources(), backups(), T0.addSecs(120));
        QVERIFY2(r.ok, qPrintable(r.text));
        QCOMPARE(appointments(live(u"Apprem.MDB"_s)), 1);
        QCOMPARE(FileBytes(second.appointments), secondsOwn);
        folder->openDatabases();
    }

    // An office made by an earlier version gets its identity at its first start, keeps it through
    // a restore of a backup that has none, and its older backups, matched by this station's code,
    // still count as its own for the keeping rules.
    void olderOfficeGetsItsIdentity()
    {
        dbMain->Execute(u"ALTER TABLE info DROP COLUMN office_uid"_s);
        dbMain->SetSchemaVersion(IdentitySchemaVersion - 1);
        QStringList older;
        for (int day = 0; day < 3; ++day) {
            BackupOptions o;
            o.now = T0.addDays(day);
            const BackupResult r = TakeBackup(sources(), backups(), o);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.office.identity, QString());
            older << r.path;
        }
        QCOMPARE(ListBackups(backups()).front().manifest.identity, QString());

        // The first start of this version.
        folder->closeDatabases();
        QVERIFY(OpenDatabases());
        UpgradeDatabase();
        const QString identity = OfficeIdentity(*dbMain);
        QVERIFY(!identity.isEmpty());
        folder->closeDatabases();
        QVERIFY(OpenDatabases());
        UpgradeDatabase();
        QCOMPARE(OfficeIdentity(*dbMain), identity);

        BackupOptions o;
        o.now = T0.addDays(3);
        const BackupResult now = TakeBackup(sources(), backups(), o);
        QVERIFY2(now.ok, qPrintable(now.error));
        QCOMPARE(now.office.identity, identity);
        QCOMPARE(ListBackups(backups()).front().manifest.identity, identity);
        const BackupEntry oldest = ListBackups(backups()).back();
        QCOMPARE(OtherOfficeQuestion(oldest, *CountBackup(oldest), CurrentOffice(sources())), QString());

        // A backup without an identity brought back leaves the office the one it was.
        folder->closeDatabases();
        dbAppointments.reset();
        const RestoreResult r = RestoreBackup(oldest, sources(), backups(), T0.addDays(3).addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        folder->openDatabases();
        QCOMPARE(OfficeIdentity(*dbMain), identity);

        const PruneReport report = PruneBackups(backups(), T0.addYears(2), KeepRules{}, now.office);
        QVERIFY(report.done);
        QCOMPARE(report.foreign, QStringList());
        for (const QString& path : std::as_const(older))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(ListBackups(backups()).size(), size_t(1));
    }

    // A second station of the office backed up by an earlier version: its backups carry no identity,
    // another station code and no office name to match. The identity a later backup of that station
    // carries makes them the office's: counted and pruned by the rules, never "another office". And
    // "--backup" alone gives an office of an earlier version its identity, as the window's start does.
    void secondStationsOlderBackupsAreTheOffices()
    {
        dbMain->Execute(u"UPDATE info SET comp_name = NULL WHERE info_id = 1"_s);
        dbMain->Execute(u"ALTER TABLE info DROP COLUMN office_uid"_s);
        dbMain->SetSchemaVersion(IdentitySchemaVersion - 1);
        BackupSources second = sources();
        second.stationCode = u"ST-2"_s;
        second.appointments.clear();
        QStringList older;
        for (int day = 0; day < 3; ++day) {
            BackupOptions o;
            o.now = T0.addDays(day);
            const BackupResult r = TakeBackup(second, backups(), o);
            QVERIFY2(r.ok && r.office.identity.isEmpty(), qPrintable(r.error));
            older << r.path;
        }
        // This station's "--backup" at the office's first backup by this version.
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        folder->closeDatabases();
        dbAppointments.reset();
        {
            auto restoreClock = qScopeGuard([] { SetClock({}); });
            SetClock([] { return T0.addDays(3); });
            QString out, err;
            QTextStream os(&out), es(&err);
            QCOMPARE(RunBackupCommand(os, es), 0);
        }
        const QString identity = CurrentOffice(sources()).identity;
        QVERIFY(!identity.isEmpty());
        QCOMPARE(ListBackups(backups()).front().manifest.identity, identity);
        // The second station's first backup by this version.
        BackupOptions o;
        o.now = T0.addDays(4);
        const BackupResult now = TakeBackup(second, backups(), o);
        QVERIFY2(now.ok, qPrintable(now.error));
        QCOMPARE(now.office.identity, identity);

        const std::vector<BackupEntry> all = ListBackups(backups());
        for (const BackupEntry& e : all)
            QVERIFY2(OfOffice(e, all, CurrentOffice(sources())), qPrintable(e.name));
        const PruneReport report = PruneBackups(backups(), T0.addYears(2), KeepRules{}, CurrentOffice(sources()));
        QVERIFY(report.done);
        QCOMPARE(report.others, QStringList());
        for (const QString& path : std::as_const(older))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(ListBackups(backups()).size(), size_t(1));
        folder->openDatabases();
    }

    // Two offices backing up into one folder, the other's backup the newer: "latest" of each is its
    // own, with no other office's question; the list shows the other's apart, under its office.
    void twoOfficesEachTheirOwnLatest()
    {
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        takeOne();
        QTemporaryDir other;
        CreateDatabaseFile(other.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(other.filePath(u"User.MDB"_s), DbFile::User);
        Database::Open(other.filePath(u"Orvalis.MDB"_s))->Execute(u"UPDATE info SET comp_name = 'Γραφείο Β' WHERE info_id = 1"_s);
        const BackupSources b{other.path(), QString(), QString(), u"ΣΤΑΘΜΟΣ-9"_s, u"ST-9"_s};
        BackupOptions o;
        o.now = T0.addSecs(3600);
        const BackupResult theirs = TakeBackup(b, backups(), o);
        QVERIFY2(theirs.ok, qPrintable(theirs.error));
        const std::vector<BackupEntry> all = ListBackups(backups());
        QCOMPARE(all.front().path, theirs.path);
        QCOMPARE(NewestOfOffice(all, T0.addDays(1), CurrentOffice(b))->path, theirs.path);
        QVERIFY(NewestOfOffice(all, T0.addDays(1), CurrentOffice(sources()))->path != theirs.path);

        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        QString out, err;
        QTextStream os(&out), es(&err);
        const QStringList rows = listed(out);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith(all[1].name) && rows[1].contains(u"άλλου γραφείου"_s) && rows[1].contains(u"Γραφείο Β"_s)
                     && rows[2].startsWith(theirs.path.section(u'/', -1)),
                 qPrintable(out));
        ScriptedInput right;
        right.lines = {u"admin"_s, u"σωστός"_s};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, right), 0);
        QCOMPARE(right.prompts.size(), 2);   // no other office's question
        QCOMPARE(clients(), 1);
        folder->openDatabases();
    }

    // A backup of no records and no identity, or of an identity of its own, taken by this station
    // where no office was whole (a move's place), is never "latest" nor listed as this office's,
    // whether the office is read or its main file is damaged at a station that never knew it; chosen by
    // name over an office that has records, it is asked about with both counts, «όχι» unless said.
    void anEmptyBackupIsNeverTakenForTheOffice_data()
    {
        QTest::addColumn<bool>("identity");
        QTest::newRow("no identity") << false;
        QTest::newRow("an identity of its own") << true;
    }
    void anEmptyBackupIsNeverTakenForTheOffice()
    {
        QFETCH(bool, identity);
        settings().StationCode = u"ST-1"_s;
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const BackupEntry own = takeOne();
        const BackupResult made = takeEmpty([&](Database& main) {
            main.Execute(u"INSERT INTO users (user_name, user_pass, user_isadmin) VALUES ('admin', ?, 1)"_s, {adminHash});
            if (!identity)
                main.Execute(u"UPDATE info SET office_uid = NULL"_s);
        });
        QVERIFY2(made.ok, qPrintable(made.error));
        const std::vector<BackupEntry> all = ListBackups(backups());
        QCOMPARE(all.front().path, made.path);
        QCOMPARE(all.front().manifest.identity.isEmpty(), !identity);
        const BackupOffice here = CurrentOffice(sources(), all);
        QVERIFY(!OfOffice(all.front(), all, here));
        QCOMPARE(NewestOfOffice(all, T0.addDays(1), here)->path, own.path);

        // The main file damaged, at a station that never knew the office.
        folder->closeDatabases();
        dbAppointments.reset();
        const QByteArray whole = FileBytes(live(u"Orvalis.MDB"_s));
        WriteFileBytes(live(u"Orvalis.MDB"_s), QByteArray(4096, '\0') + whole.mid(4096));
        BackupSources stranger = sources();
        stranger.stationCode = u"ST-7"_s;
        QVERIFY(QFile::remove(live(u"Orvalis.offices"_s)));
        // The backups taken of this very place tell the office, whichever station took them.
        const BackupOffice unknown = CurrentOffice(stranger, all);
        QCOMPARE(unknown.identity, own.manifest.identity);
        QCOMPARE(NewestOfOffice(all, T0.addDays(1), unknown)->path, own.path);
        WriteFileBytes(live(u"Orvalis.MDB"_s), whole);

        QString out, err;
        QTextStream os(&out), es(&err);
        ScriptedInput input;
        input.lines = {u"admin"_s, u"σωστός"_s, u"ναι"_s, QString()};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, made.path.section(u'/', -1)}, os, es, input), 1);
        QCOMPARE(input.prompts.size(), 4);
        const QString other = input.prompts[2], empty = input.prompts[3];
        QVERIFY2(!other.contains(u"ST-1"_s), qPrintable(other));
        QVERIFY2(empty.contains(u"0 ακίνητα, 0 ζητήσεις, 0 πελάτες"_s) && empty.contains(u"1 πελάτης"_s), qPrintable(empty));
        QCOMPARE(clients(), 1);
        folder->openDatabases();
    }

    // The office's own backup that holds no records (taken while its records were gone) is never
    // "latest" while the office holds records: the newest one with records is.
    void theOfficesOwnEmptyBackupIsNotItsLatest()
    {
        const BackupEntry own = takeOne();
        const BackupResult made = takeEmpty([](Database& main) { SetOfficeIdentity(main, OfficeIdentity(*dbMain)); });
        QVERIFY2(made.ok, qPrintable(made.error));
        const std::vector<BackupEntry> all = ListBackups(backups());
        QCOMPARE(all.front().path, made.path);
        const BackupOffice here = CurrentOffice(sources(), all);
        QVERIFY(here.holdsRecords());
        QVERIFY(OfOffice(all.front(), all, here));
        QCOMPARE(NewestOfOffice(all, T0.addDays(1), here)->path, own.path);
    }

    // The office's main file zeroed where it begins, or emptied, with another office's newer backup
    // in the same folder: a second station lists the office's backups as its own and restores its
    // newest by "latest", in processes of their own, with no other office's question, and the office
    // keeps its identity; whether the station knew the office, never opened it (a computer replaced),
    // or backs up the other office itself, its own backups there the newest. A new station that
    // reaches the share by another path than the backups name knows the office by the copy of its
    // identity in User.MDB alone.
    void aDamagedOfficeKnowsItsOwnBackups_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("knew");
        QTest::addColumn<QString>("otherStation");
        QTest::addColumn<bool>("otherPath");
        QTest::newRow("its first 4 KB zeroed") << false << true << u"ST-9"_s << false;
        QTest::newRow("emptied") << true << true << u"ST-9"_s << false;
        QTest::newRow("a new station") << true << false << u"ST-9"_s << false;
        QTest::newRow("the other office's station") << false << false << u"ST-2"_s << false;
        QTest::newRow("a new station, the share by another path") << false << false << u"ST-9"_s << true;
        QTest::newRow("the other office's station, by another path") << true << false << u"ST-2"_s << true;
    }
    void aDamagedOfficeKnowsItsOwnBackups()
    {
        QFETCH(bool, emptied);
        QFETCH(bool, knew);
        QFETCH(QString, otherStation);
        QFETCH(bool, otherPath);
        QVERIFY(SaveSettings());
        takeOne();
        dbMain->Execute(u"INSERT INTO clients (cl_uid) VALUES ('c2')"_s);
        BackupOptions o;
        o.now = T0.addSecs(3600);
        QVERIFY(TakeBackup(sources(), backups(), o).ok);
        QTemporaryDir other;
        CreateDatabaseFile(other.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(other.filePath(u"User.MDB"_s), DbFile::User);
        {
            auto db = Database::Open(other.filePath(u"Orvalis.MDB"_s));
            db->Execute(u"UPDATE info SET comp_name = 'Γραφείο Β' WHERE info_id = 1"_s);
            db->Execute(u"INSERT INTO clients (cl_uid) VALUES ('b1')"_s);
        }
        o.now = T0.addSecs(7200);
        QVERIFY(TakeBackup({other.path(), QString(), QString(), u"ΣΤΑΘΜΟΣ-9"_s, otherStation}, backups(), o).ok);
        const std::vector<BackupEntry> all = ListBackups(backups());
        QCOMPARE(all.size(), size_t(3));
        const QString identity = all[1].manifest.identity;
        QVERIFY(!identity.isEmpty() && identity != all[0].manifest.identity);

        // The second station's own settings, with a code of its own, in a folder of its own.
        QTemporaryDir station;
        const QString second = station.path() + u'/';
        SetAppFolder(second);
        settings().StationCode = u"ST-2"_s;
        const QString shared = settings().DBFolder;
        if (otherPath) {
            QVERIFY(QFile::link(folder->path(), second + u"share"_s));
            settings().DBFolder = second + u"share/"_s;
        }
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        settings().StationCode.clear();
        settings().DBFolder = shared;
        SetAppFolder(folder->path());
        const auto command = [&](const QStringList& arguments, const QByteArray& input) {
            Child c;
            c.start(QStringList{u"command"_s, second, second + u"Orvalis.log"_s, u"--restore"_s} + arguments);
            c.process->write(input);
            c.process->closeWriteChannel();
            c.process->waitForFinished(120000);
            return std::pair(c.process->exitCode(), QString::fromUtf8(c.process->readAll() + c.process->readAllStandardError()));
        };
        if (knew)
            QCOMPARE(command({}, {}).first, 0);

        folder->closeDatabases();
        dbAppointments.reset();
        QByteArray bytes = FileBytes(live(u"Orvalis.MDB"_s));
        bytes.replace(0, 4096, QByteArray(4096, '\0'));
        WriteFileBytes(live(u"Orvalis.MDB"_s), emptied ? QByteArray() : bytes);
        const auto [listedCode, list] = command({}, {});
        QCOMPARE(listedCode, 0);
        const QStringList rows = list.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(rows.size() == 4 && rows[0].startsWith(all[1].name) && rows[1].startsWith(all[2].name)
                     && rows[2].contains(u"άλλου γραφείου («Γραφείο Β»)"_s) && rows[3].startsWith(all[0].name),
                 qPrintable(list));
        const auto [code, said] = command({u"latest"_s}, "admin\nσωστός\n");
        QVERIFY2(code == 0 && !said.contains(u"άλλου γραφείου"_s) && said.contains(u"2 πελάτες"_s), qPrintable(said));
        QCOMPARE(clients(), 2);
        QCOMPARE(OfficeIdentity(*Database::OpenReadOnly(live(u"Orvalis.MDB"_s))), identity);
        QCOMPARE(IdentityCopy(*Database::OpenReadOnly(live(u"User.MDB"_s))), identity);
        folder->openDatabases();
    }

    // Office B's User.MDB in office A's folder and A's main file zeroed, with backups of both that
    // name no place (of the version before places): what is left of the identity says B, or says B
    // where this station remembers A. "latest" restores neither: it names both offices with their
    // newest backups and counts and how to name one, and the office stays as it is; the backup
    // named by hand is restored.
    void anOfficeInDoubtIsRestoredOnlyByName_data()
    {
        QTest::addColumn<bool>("knew");
        QTest::newRow("this station knew office A") << true;
        QTest::newRow("a new station") << false;
    }
    void anOfficeInDoubtIsRestoredOnlyByName()
    {
        QFETCH(bool, knew);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const BackupEntry ours = takeOne();
        QTemporaryDir other;
        CreateDatabaseFile(other.filePath(u"Orvalis.MDB"_s), DbFile::Main);
        CreateDatabaseFile(other.filePath(u"User.MDB"_s), DbFile::User);
        {
            DatabasePair b(other.filePath(u"Orvalis.MDB"_s), other.filePath(u"User.MDB"_s));
            b.main->Execute(u"UPDATE info SET comp_name = 'Γραφείο Β' WHERE info_id = 1"_s);
            b.main->Execute(u"INSERT INTO clients (cl_uid) VALUES ('b1'), ('b2'), ('b3')"_s);
            KeepIdentityCopy(*b.main, *b.user);
        }
        BackupOptions o;
        o.now = T0.addSecs(3600);
        QVERIFY(TakeBackup({other.path(), QString(), QString(), u"ΣΤΑΘΜΟΣ-9"_s, u"ST-9"_s}, backups(), o).ok);
        for (const BackupEntry& e : ListBackups(backups())) {
            BackupManifest m = e.manifest;
            m.place.clear();
            WriteFileBytes(QDir(e.path).filePath(backup::ManifestName), backup::toJson(m));
        }
        const auto command = [&](const QStringList& arguments, const QByteArray& input) {
            return commandAt(folder->path(), live(u"Orvalis.log"_s), QStringList{u"--restore"_s} + arguments, input);
        };
        folder->closeDatabases();
        dbAppointments.reset();
        if (knew)
            QCOMPARE(command({}, {}).first, 0);
        else
            QFile::remove(live(u"Orvalis.offices"_s));
        QVERIFY(QFile::remove(live(u"User.MDB"_s)) && QFile::copy(other.filePath(u"User.MDB"_s), live(u"User.MDB"_s)));
        QByteArray zeroed = FileBytes(live(u"Orvalis.MDB"_s));
        zeroed.replace(0, 4096, QByteArray(4096, '\0'));
        WriteFileBytes(live(u"Orvalis.MDB"_s), zeroed);
        const QByteArray user = FileBytes(live(u"User.MDB"_s));

        const auto [code, said] = command({u"latest"_s}, "admin\nσωστός\nναι\n");
        QVERIFY2(code == 1 && said.contains(u"Δεν είναι βέβαιο ποιο γραφείο"_s) && said.contains(u"Δεν έγινε επαναφορά"_s), qPrintable(said));
        const std::vector<BackupEntry> all = ListBackups(backups());
        for (const BackupEntry& e : all)
            QVERIFY2(said.contains(u"\"%1\", της %2"_s.arg(e.name, BackupTimeText(e.manifest.time))), qPrintable(said));
        QVERIFY2(said.contains(u"«Γραφείο Α»"_s) && said.contains(u"1 πελάτης"_s) && said.contains(u"«Γραφείο Β»"_s)
                     && said.contains(u"3 πελάτες"_s) && said.contains(u"Orvalis --restore "_s),
                 qPrintable(said));
        QCOMPARE(all.size(), size_t(2));
        QCOMPARE(FileBytes(live(u"Orvalis.MDB"_s)), zeroed);
        QCOMPARE(FileBytes(live(u"User.MDB"_s)), user);

        const auto [named, restored] = command({ours.name}, "admin\nσωστός\nναι\n");
        QVERIFY2(named == 0 && restored.contains(u"1 πελάτης"_s), qPrintable(restored));
        QCOMPARE(clients(), 1);
        QCOMPARE(OfficeIdentity(*Database::OpenReadOnly(live(u"Orvalis.MDB"_s))), ours.manifest.identity);
        QCOMPARE(IdentityCopy(*Database::OpenReadOnly(live(u"User.MDB"_s))), ours.manifest.identity);
        folder->openDatabases();
    }

    // Office B's whole main file in place of office A's, A's backups taken of this folder: the main
    // file alone would have B's newest restored as this office. "latest" restores neither while this
    // station remembers A, or, on a new station, while the copy and the backups taken here say A:
    // it names both offices and how to name one, and nothing changes, even after a "--backup" of
    // the folder as it is. The backup of A named by hand brings A back, and settles it: a second
    // "latest" finds no doubt and restores at once.
    void aMainFileOfAnotherOfficeIsRestoredOnlyByName_data() { anOfficeInDoubtIsRestoredOnlyByName_data(); }
    void aMainFileOfAnotherOfficeIsRestoredOnlyByName()
    {
        QFETCH(bool, knew);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const BackupEntry ours = takeOne();
        const QString a = ours.manifest.identity;
        QTemporaryDir other;
        const QString b = MakeOtherOffice(other.path());
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        const auto command = [&](const QStringList& arguments, const QByteArray& input) {
            return commandAt(folder->path(), live(u"Orvalis.log"_s), arguments, input);
        };
        folder->closeDatabases();
        dbAppointments.reset();
        if (knew)
            QCOMPARE(command({u"--restore"_s}, {}).first, 0);
        else
            QFile::remove(live(u"Orvalis.offices"_s));
        QVERIFY(QFile::remove(live(u"Orvalis.MDB"_s)) && QFile::copy(other.filePath(u"Orvalis.MDB"_s), live(u"Orvalis.MDB"_s)));
        // What opens the office as it is keeps what still tells A: the copy and the memory.
        if (knew) {
            const auto [code, said] = command({u"--backup"_s}, {});
            QVERIFY2(code == 0, qPrintable(said));
            QCOMPARE(IdentityCopy(*Database::OpenReadOnly(live(u"User.MDB"_s))), a);
            QCOMPARE(RememberedIdentities(folder->path()).value(0), a);
        }
        const QByteArray main = FileBytes(live(u"Orvalis.MDB"_s));
        const QByteArray user = FileBytes(live(u"User.MDB"_s));
        const size_t backupsBefore = ListBackups(backups()).size();

        const auto [code, said] = command({u"--restore"_s, u"latest"_s}, "admin\nσωστός\nναι\n");
        QVERIFY2(code == 1 && said.contains(u"Δεν είναι βέβαιο ποιο γραφείο"_s) && said.contains(u"Δεν έγινε επαναφορά"_s)
                     && said.contains(u"«Γραφείο Β» (ταυτότητα %1)"_s.arg(b)) && said.contains(u"«Γραφείο Α»"_s)
                     && said.contains(u"\"%1\", της %2"_s.arg(ours.name, BackupTimeText(ours.manifest.time)))
                     && said.contains(u"1 πελάτης"_s) && said.contains(u"Orvalis --restore "_s),
                 qPrintable(said));
        QCOMPARE(FileBytes(live(u"Orvalis.MDB"_s)), main);
        QCOMPARE(FileBytes(live(u"User.MDB"_s)), user);
        QCOMPARE(ListBackups(backups()).size(), backupsBefore);

        const auto [named, restored] = command({u"--restore"_s, ours.name}, "admin\nσωστός\nναι\n");
        QVERIFY2(named == 0 && restored.contains(u"1 πελάτης"_s), qPrintable(restored));
        QCOMPARE(clients(), 1);
        QCOMPARE(OfficeIdentity(*Database::OpenReadOnly(live(u"Orvalis.MDB"_s))), a);
        QCOMPARE(IdentityCopy(*Database::OpenReadOnly(live(u"User.MDB"_s))), a);

        const auto [again, saidAgain] = command({u"--restore"_s, u"latest"_s}, "admin\nσωστός\nναι\n");
        QVERIFY2(again == 0 && !saidAgain.contains(u"Δεν είναι βέβαιο"_s) && !saidAgain.contains(u"άλλου γραφείου"_s), qPrintable(saidAgain));
        QCOMPARE(clients(), 1);
        QCOMPARE(OfficeIdentity(*Database::OpenReadOnly(live(u"Orvalis.MDB"_s))), a);
        folder->openDatabases();
    }

    // An office of the version before the copy: the schema step gives its User.MDB the main file's
    // identity as it opens beside it; a user file made alone gets it at the office's first start.
    void theUpgradeCopiesTheIdentityBesideTheMainFile()
    {
        const QString identity = OfficeIdentity(*dbMain);
        QVERIFY(!identity.isEmpty());
        dbUser->Execute(u"DROP TABLE office_identity"_s);
        dbUser->SetSchemaVersion(IdentityCopyVersion - 1);
        folder->closeDatabases();
        {
            DatabasePair pair(live(u"Orvalis.MDB"_s), live(u"User.MDB"_s));
            ApplySchema(*pair.user, DbFile::User);
            QCOMPARE(IdentityCopy(*pair.user), identity);
        }
        QFile::remove(live(u"User.MDB"_s));
        CreateDatabaseFile(live(u"User.MDB"_s), DbFile::User);
        QCOMPARE(IdentityCopy(*Database::OpenReadOnly(live(u"User.MDB"_s))), QString());
        folder->openDatabases();
        UpgradeDatabase();
        QCOMPARE(IdentityCopy(*dbUser), identity);
    }

    // What restores over damaged files kept aside in the database folder is listed with the time it
    // was kept, and the keeping rules remove it as a backup of that time; nothing else of the folder.
    void keptAsideFilesAreListedAndKept()
    {
        // Dated ahead of the machine's clock, so that each restore's time is its backup's.
        const QDateTime t(QDate(2031, 5, 6), QTime(9, 0, 0));
        const auto takeAt = [&](const QDateTime& when) {
            BackupOptions o;
            o.now = when;
            return TakeBackup(sources(), backups(), o);
        };
        QVERIFY(takeAt(t).ok);
        QVERIFY(takeAt(t.addSecs(3600)).ok);
        const std::vector<BackupEntry> list = ListBackups(backups());
        folder->closeDatabases();
        dbAppointments.reset();
        const auto damageAndRestore = [&](const BackupEntry& entry, const QDateTime& when) {
            QByteArray bytes = FileBytes(live(u"Orvalis.MDB"_s));
            bytes.replace(100, 3000, QByteArray(3000, 'x'));
            WriteFileBytes(live(u"Orvalis.MDB"_s), bytes);
            return RestoreBackup(entry, sources(), backups(), when).ok;
        };
        QVERIFY(damageAndRestore(list[1], t.addSecs(7200)));
        QVERIFY(damageAndRestore(list[0], t.addSecs(7260)));
        const QString decoy = live(u"Orvalis.MDB.kept-before-restore-2031-05-06_090000.txt"_s);
        WriteFileBytes(decoy, "mine");
        QVERIFY(QFile::link(live(u"User.MDB"_s), live(u"User.MDB.kept-before-restore-2031-05-06_090000-7"_s)));

        const std::vector<KeptAside> kept = FilesKeptAside(KeptAsideFolders(sources()));
        QCOMPARE(kept.size(), size_t(2));
        QCOMPARE(kept[0].time, t.addSecs(3600));
        QCOMPARE(kept[1].time, t);
        for (const KeptAside& k : kept) {
            QVERIFY(k.damaged);
            QCOMPARE(k.files.size(), 3);   // the damaged main file, the user file, this station's appointments
            QVERIFY(k.size > 0);
        }

        // Two years on, the older goes as a backup of its time would; the newest stays, as the
        // newest backup does.
        const BackupOffice here = CurrentOffice(sources());
        QVERIFY(PruneBackups(backups(), t.addYears(2), KeepRules{}, here).done);
        const std::vector<KeptAside> after = FilesKeptAside(KeptAsideFolders(sources()));
        QCOMPARE(after.size(), size_t(1));
        QCOMPARE(after[0].files, kept[0].files);
        for (const QString& gone : kept[1].files)
            QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(QFileInfo::exists(decoy));
        QVERIFY(QFileInfo(live(u"User.MDB.kept-before-restore-2031-05-06_090000-7"_s)).isSymLink());
        folder->openDatabases();
    }

    // A backup with every file packed, and one an earlier version wrote, each database a plain file
    // beside its manifest: listed, checked, counted and restored, its administrator known; the
    // backup of the current files links the file that did not change to the backup's, in its form.
    void restoresEitherForm_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("packed") << false;
        QTest::newRow("plain, of an earlier version") << true;
    }
    void restoresEitherForm()
    {
        QFETCH(bool, plain);
        BackupEntry entry = takeOne(0);
        QVERIFY(backup::isPacked(*entry.manifest.file(u"main"_s)));
        for (BackupFile& f : entry.manifest.files) {
            if (!plain)
                break;
            QFile file(entry.path + u"/"_s + f.name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(backup::readBackupFile(entry.path, f, file.handle()), QString());
            file.close();
            QVERIFY(QDir(entry.path + u"/"_s + backup::chunkFolder(f)).removeRecursively());
            f.chunkSize = 0;
            f.chunks.clear();
        }
        if (plain) {
            QVERIFY(QFile::remove(entry.path + u"/manifest.json"_s));
            WriteFileBytes(entry.path + u"/manifest.json"_s, backup::toJson(entry.manifest));
        }
        const std::vector<BackupEntry> listed = ListBackups(backups());
        QCOMPARE(listed.size(), size_t(1));
        entry = listed.front();
        QCOMPARE(backup::isPacked(*entry.manifest.file(u"main"_s)), !plain);
        QCOMPARE(QuickBackupFault(entry), QString());
        QCOMPARE(CheckBackup(entry), QString());
        QCOMPARE(CountBackup(entry)->clients, 1);
        QVERIFY(IsBackupAdministrator(entry, u"admin"_s, u"σωστός"_s));

        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        const RestoreResult r = RestoreBackup(entry, sources(), backups(), T0.addSecs(60));
        QVERIFY2(r.ok, qPrintable(r.text));
        QCOMPARE(clients(), 1);
        const BackupEntry before = ListBackups(backups()).front();
        QCOMPARE(before.manifest.kind, u"before-restore"_s);
        QCOMPARE(backup::isPacked(*before.manifest.file(u"user"_s)), !plain);
        QCOMPARE(CheckBackup(before), QString());
        QCOMPARE(CountBackup(before)->clients, 0);
        folder->openDatabases();
    }

    // Where nobody can log in, the backup's own administrators may restore it.
    void administratorOfTheBackup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("proven");
        QTest::newRow("administrator") << u"admin"_s << u"σωστός"_s << true;
        QTest::newRow("name in other case") << u"ADMIN"_s << u"σωστός"_s << true;
        QTest::newRow("wrong password") << u"admin"_s << u"λάθος"_s << false;
        QTest::newRow("no password") << u"admin"_s << QString() << false;
        QTest::newRow("not an administrator") << u"maria"_s << u"δικός της"_s << false;
        QTest::newRow("no such user") << u"κανείς"_s << QString() << false;
    }
    void administratorOfTheBackup()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, proven);
        // Every row asks the same backup of the office init() makes: taken once, into a folder that
        // outlasts the rows, each of which only reads it.
        if (!adminBackup) {
            adminBackups.emplace();
            BackupOptions o;
            o.now = T0;
            const BackupResult r = TakeBackup(sources(), adminBackups->path(), o);
            QVERIFY2(r.ok, qPrintable(r.error));
            adminBackup = ListBackups(adminBackups->path()).front();
        }
        // The current users no longer count: only the backup's.
        dbMain->Execute(u"UPDATE users SET user_pass = ?"_s, {HashPassword(u"νέος"_s, FixtureHashRounds)});
        QCOMPARE(IsBackupAdministrator(*adminBackup, name, password), proven);
    }

    // Another office is another identity, never another station of the office nor two empty
    // names; a backup of an earlier version, which carries none, is the office's by its station
    // code or its office's name.
    void otherOffice_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("backupCode");
        QTest::addColumn<QString>("backupOffice");
        QTest::addColumn<bool>("asked");
        QTest::newRow("this office") << u"ID-A"_s << u"ST-1"_s << u"Γραφείο Α"_s << false;
        QTest::newRow("another station of it") << u"ID-A"_s << u"ST-2"_s << u"Γραφείο Α"_s << false;
        QTest::newRow("renamed since") << u"ID-A"_s << u"ST-2"_s << u"Γραφείο Β"_s << false;
        QTest::newRow("another office of the same name") << u"ID-B"_s << u"ST-1"_s << u"Γραφείο Α"_s << true;
        QTest::newRow("earlier version, this station") << QString() << u"ST-1"_s << u"Γραφείο Β"_s << false;
        QTest::newRow("earlier version, this name") << QString() << u"ST-9"_s << u"Γραφείο Α"_s << false;
        QTest::newRow("earlier version, neither") << QString() << u"ST-9"_s << u"Γραφείο Β"_s << true;
        QTest::newRow("earlier version, nothing to tell") << QString() << QString() << QString() << false;
    }
    void otherOffice()
    {
        QFETCH(QString, identity);
        QFETCH(QString, backupCode);
        QFETCH(QString, backupOffice);
        QFETCH(bool, asked);
        BackupEntry entry;
        entry.manifest.time = T0;
        entry.manifest.stationCode = backupCode;
        entry.manifest.identity = identity;
        BackupCounts counts;
        counts.office = backupOffice;
        counts.identity = identity;
        BackupOffice here;
        here.identity = u"ID-A"_s;
        here.name = u"Γραφείο Α"_s;
        here.stationCode = u"ST-1"_s;
        const QString q = OtherOfficeQuestion(entry, counts, here);
        QCOMPARE(!q.isEmpty(), asked);
        if (asked)
            QVERIFY2(q.contains(u"Γραφείο Α"_s) && q.contains(backupOffice) && (backupCode == u"ST-1"_s || q.contains(backupCode)),
                     qPrintable(q));
    }

    // "--restore" lists what can be restored, newest first; "latest" restores the newest for the
    // backup's administrator only; a name that is no backup is told.
    void commandLine()
    {
        const std::vector<BackupEntry> list = twoBackupsThenEmptied(T0.addSecs(3600));
        QCOMPARE(list.size(), size_t(2));

        QString out, err;
        QTextStream os(&out), es(&err);
        const QStringList rows = listed(out);
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(list[0].name) && rows[0].contains(u"2 πελάτες"_s), qPrintable(out));
        QVERIFY(rows[1].startsWith(list[1].name));

        ScriptedInput wrong;
        wrong.lines = {u"admin"_s, u"λάθος"_s};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, wrong), 3);
        QCOMPARE(clients(), 0);
        ScriptedInput noAnswers;
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"Orvalis_1999-01-01_000000"_s}, os, es, noAnswers), 2);

        ScriptedInput right;
        right.lines = {u"admin"_s, u"σωστός"_s};
        out.clear();
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, right), 0);
        QCOMPARE(clients(), 2);
        QVERIFY2(out.contains(u"2 πελάτες"_s), qPrintable(out));
        // A backup named by its path; the restore just made keeps what was there as the newest.
        right.lines = {u"admin"_s, u"σωστός"_s};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, list[1].path}, os, es, right), 0);
        QCOMPARE(clients(), 1);
        QCOMPARE(ListBackups(backups()).front().manifest.kind, u"before-restore"_s);
        folder->openDatabases();
    }

    // A restore ended as a crash ends it after its swap: the next command finishes it from its journal,
    // the photos brought back and counted and this station's appointments put in place; where the
    // backup went since, it tells what the office holds and how to go on, at every command until then;
    // another station finishes the photos and leaves the appointments to the station that ran it. No
    // appointments' ".restoring" copy stays behind.
    void cutAfterTheSwap_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("station");
        QTest::addColumn<bool>("backupGone");
        QTest::newRow("swapped") << int(RestoreStep::Swapped) << u"ST-1"_s << false;
        QTest::newRow("appointments written beside") << int(RestoreStep::AppointmentsWritten) << u"ST-1"_s << false;
        QTest::newRow("appointments restored") << int(RestoreStep::AppointmentsRestored) << u"ST-1"_s << false;
        QTest::newRow("one photo restored") << int(RestoreStep::PhotoRestored) << u"ST-1"_s << false;
        QTest::newRow("photos restored") << int(RestoreStep::PhotosRestored) << u"ST-1"_s << false;
        QTest::newRow("appointments written beside, another station next") << int(RestoreStep::AppointmentsWritten) << u"ST-7"_s
                                                                          << false;
        QTest::newRow("swapped, another station next") << int(RestoreStep::Swapped) << u"ST-7"_s << false;
        QTest::newRow("swapped, the backup gone since") << int(RestoreStep::Swapped) << u"ST-1"_s << true;
    }
    void cutAfterTheSwap()
    {
        QFETCH(int, step);
        QFETCH(QString, station);
        QFETCH(bool, backupGone);
        const auto photo = &tst_Restore::photoBytes;
        const BackupEntry entry = threePhotosThenEmptied();
        QCOMPARE(entry.manifest.appointments, qint64(1));
        QVERIFY(restoreKilledAt(folder->path(), entry, RestoreStep(step)));
        QCOMPARE(clients(), 1);
        const int photosBefore = int(QDir(live(u"PHOTOS"_s)).entryList(QDir::Files).size());
        QCOMPARE(photosBefore, step == int(RestoreStep::PhotoRestored) ? 1 : step == int(RestoreStep::PhotosRestored) ? 3 : 0);
        if (backupGone)
            QVERIFY(QDir(entry.path).removeRecursively());
        settings().StationCode = station;
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        int rc = -1;
        const auto next = [&] { return listCommand(folder->path(), rc); };
        const QString journal = live(u"Orvalis.restore-journal"_s);
        const QString told = next();
        if (backupGone) {
            QVERIFY2(told.contains(u"δεν διαβάζεται πια"_s) && told.contains(u"1 πελάτης"_s)
                         && told.contains(u"Βάλτε το αντίγραφο ξανά στη θέση του"_s) && rc == 1,
                     qPrintable(told));
            QVERIFY(QFileInfo::exists(journal));
            QVERIFY2(next().contains(u"δεν διαβάζεται πια"_s), "told again");
        } else {
            QVERIFY2(told.contains(u"ολοκληρώθηκε τώρα: 3 φωτογραφίες"_s), qPrintable(told));
            for (int i = 0; i < 3; ++i)
                QCOMPARE(FileBytes(live(u"PHOTOS/p%1.jpg"_s.arg(i))), photo(i));
            const bool owed = station != u"ST-1"_s && step < int(RestoreStep::AppointmentsRestored);
            // The station that ran it has its appointments back; the half-written copy beside them
            // stays for that station alone to finish.
            if (station == u"ST-1"_s)
                QCOMPARE(Database::OpenReadOnly(live(u"Apprem.MDB"_s))->Scalar(u"SELECT count(*) FROM appointments"_s).toInt(), 1);
            QCOMPARE(told.contains(u"επαναφέρονται όταν ξεκινήσει εκεί το πρόγραμμα"_s), owed);
            QCOMPARE(QFileInfo::exists(journal), owed);
            if (!owed)
                QVERIFY2(!next().contains(u"διακοπεί"_s), "told once");
        }
        QCOMPARE(QFileInfo::exists(live(u"Apprem.MDB.restoring"_s)),
                 station != u"ST-1"_s && step == int(RestoreStep::AppointmentsWritten));
        folder->openDatabases();
    }

    // A restore cut after its swap by a station that reached the office's share at another path (its
    // mount point, here a link, gone from this computer): finished by another station that reaches it
    // at its own, into the office's own photos folder, with nothing made at the other station's path;
    // then nothing more is told, by this station or another with nothing to do.
    void aCutRestoreIsFinishedAtTheOfficesOwnPaths()
    {
        const BackupEntry entry = threePhotosThenEmptied();
        QTemporaryDir mounts;
        const QString there = mounts.filePath(u"there"_s), here = mounts.filePath(u"here"_s);
        const QString office = QDir(folder->path()).canonicalPath();
        QVERIFY(QFile::link(office, there) && QFile::link(office, here));
        QVERIFY(restoreKilledAt(there + u'/', entry, RestoreStep::Swapped));
        QVERIFY(QFile::remove(there));
        const QString shared = settings().DBFolder;
        settings().DBFolder = here + u'/';
        settings().StationCode = u"ST-7"_s;
        const auto restored = qScopeGuard([&] {
            settings().DBFolder = shared;
            settings().StationCode.clear();
        });
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        int rc = -1;
        const QString told = listCommand(here + u'/', rc);
        QVERIFY2(told.contains(u"ολοκληρώθηκε τώρα: 3 φωτογραφίες"_s) && rc == 0, qPrintable(told));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(FileBytes(live(u"PHOTOS/p%1.jpg"_s.arg(i))), photoBytes(i));
        QVERIFY2(!QFileInfo::exists(there) && !QFileInfo(there).isSymLink(), "made at the other station's path");
        // The appointments stay owed to the station that ran it, which alone brings them back.
        QVERIFY(QFileInfo::exists(live(u"Orvalis.restore-journal"_s)));
        QVERIFY2(!listCommand(here + u'/', rc).contains(u"διακοπ"_s), "told again");
    }

    // A journal of another office, copied in with files of its folder: never acted on here, told
    // once naming that office, and kept aside under a name that says whose it is.
    void anotherOfficesJournalIsNotActedOn()
    {
        const BackupEntry entry = threePhotosThenEmptied();
        QJsonArray photos;
        photos.append(QJsonArray{u"p0.jpg"_s, QString()});
        const QJsonObject journal{{u"backup"_s, entry.path},
                                  {u"time"_s, entry.manifest.time.toString(Qt::ISODateWithMs)},
                                  {u"stagedMain"_s, u"Orvalis.MDB.staged"_s},
                                  {u"stationCode"_s, u"ST-9"_s},
                                  {u"photosFolder"_s, live(u"PHOTOS"_s)},
                                  {u"identity"_s, u"0b5e2c1a-another-office"_s},
                                  {u"office"_s, u"Γραφείο Β"_s},
                                  {u"photos"_s, photos}};
        WriteFileBytes(live(u"Orvalis.restore-journal"_s), QJsonDocument(journal).toJson());
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        int rc = -1;
        const QString told = listCommand(folder->path(), rc);
        QVERIFY2(told.contains(u"«Γραφείο Β»"_s) && told.contains(u"0b5e2c1a-another-office"_s)
                     && told.contains(u"δεν έγινε τίποτα"_s) && !told.contains(u"ολοκληρώθηκε"_s),
                 qPrintable(told));
        QVERIFY(QDir(live(u"PHOTOS"_s)).isEmpty());
        QVERIFY(!QFileInfo::exists(live(u"Orvalis.restore-journal"_s)));
        QVERIFY(QFileInfo::exists(live(u"Orvalis.restore-journal.not-of-this-office"_s)));
        QVERIFY2(!listCommand(folder->path(), rc).contains(u"Γραφείο Β"_s), "told again");
        folder->openDatabases();
    }

    // Saved after the cut, before the backup folder came back: an appointment (by the window or
    // Brinomel) and a photo's new bytes are kept, the backup's versions beside them and told; a
    // photo added since is not counted as missing from the backup. Never while Brinomel has the
    // appointments open; a photo that could not be written is told with why, fails the command, and
    // is written by the next.
    void whatWasSavedSinceTheCutIsKept()
    {
        const BackupEntry entry = threePhotosThenEmptied();
        QVERIFY(restoreKilledAt(folder->path(), entry, RestoreStep::Swapped));
        Database::Open(live(u"Apprem.MDB"_s))
            ->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES ('Νέο', '2024-03-06', '11:00:00')"_s);
        WriteFileBytes(live(u"PHOTOS/p0.jpg"_s), "new bytes of the office");
        {
            auto main = Database::Open(live(u"Orvalis.MDB"_s));
            main->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, 'added.jpg')"_s);
        }
        WriteFileBytes(live(u"PHOTOS/added.jpg"_s), "added since");
        // The second photo's place taken by what is no file of the program's, until it is cleared.
        QVERIFY(QDir().mkpath(live(u"PHOTOS/p1.jpg.restoring/x"_s)));
        settings().StationCode = u"ST-1"_s;
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        Child brinomel;
        brinomel.start({u"hold"_s, folder->path(), u"Brinomel"_s});
        QVERIFY(brinomel.awaits("ready"));
        int rc = -1;
        QString told = listCommand(folder->path(), rc);
        QVERIFY2(rc == 1 && told.contains(u"δεν ολοκληρώθηκε ακόμη"_s) && told.contains(u"Brinomel"_s)
                     && told.contains(u"\"p1.jpg\" ("_s) && !told.contains(u"δεν υπήρχ"_s),
                 qPrintable(told));
        QCOMPARE(appointmentsIn(live(u"Apprem.MDB"_s), u"Νέο"_s), 1);
        QCOMPARE(FileBytes(live(u"PHOTOS/p0.jpg"_s)), QByteArray("new bytes of the office"));
        QCOMPARE(FileBytes(live(u"PHOTOS/p0.jpg.from-backup-%1"_s.arg(AsideTime))), photoBytes(0));
        QCOMPARE(FileBytes(live(u"PHOTOS/p2.jpg"_s)), photoBytes(2));
        QVERIFY(!QFileInfo::exists(live(u"PHOTOS/p1.jpg"_s)));
        QCOMPARE(FileBytes(live(u"PHOTOS/added.jpg"_s)), QByteArray("added since"));
        QVERIFY(QFileInfo::exists(live(u"Orvalis.restore-journal"_s)));

        brinomel.process->closeWriteChannel();
        QVERIFY(brinomel.process->waitForFinished(20000));
        QVERIFY(QDir(live(u"PHOTOS/p1.jpg.restoring"_s)).removeRecursively());
        told = listCommand(folder->path(), rc);
        QVERIFY2(rc == 0 && told.contains(u"ολοκληρώθηκε τώρα: 2 φωτογραφίες"_s) && told.contains(u"άλλαξε μετά τη διακοπή"_s)
                     && told.contains(u"Apprem.MDB.from-backup-%1"_s.arg(AsideTime)) && !told.contains(u"δεν υπήρχ"_s),
                 qPrintable(told));
        QCOMPARE(FileBytes(live(u"PHOTOS/p1.jpg"_s)), photoBytes(1));
        QCOMPARE(FileBytes(live(u"PHOTOS/p0.jpg"_s)), QByteArray("new bytes of the office"));
        QCOMPARE(appointmentsIn(live(u"Apprem.MDB"_s), u"Νέο"_s), 1);
        QCOMPARE(appointmentsIn(live(u"Apprem.MDB"_s), u"Υπογραφή"_s), 0);
        QCOMPARE(appointmentsIn(live(u"Apprem.MDB.from-backup-%1"_s.arg(AsideTime)), u"Υπογραφή"_s), 1);
        QVERIFY(!QFileInfo::exists(live(u"Orvalis.restore-journal"_s)));
        QVERIFY2(!listCommand(folder->path(), rc).contains(u"διακοπ"_s), "told again");
        folder->openDatabases();
    }

    // A restore cut inside its swap (its marker written, the main file renamed, both) or right after
    // it: the next start, "--backup" or "--restore" finishes it without waiting on itself, and a
    // backup keeps the restored pair, never the backup's main file beside the user file of before.
    // The same program run again finds nothing left.
    void aCutSwapIsFinishedByTheNextProgram_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("next");
        const std::pair<const char*, QString> cuts[] = {
            {"marked", u"marked"_s}, {"main renamed", u"Orvalis.MDB"_s}, {"both renamed", u"User.MDB"_s}, {"swapped", QString()}};
        for (const char* next : {"start", "--backup", "--restore"})
            for (const auto& [name, cut] : cuts)
                QTest::addRow("%s, then %s", name, next) << cut << QString::fromLatin1(next);
    }
    void aCutSwapIsFinishedByTheNextProgram()
    {
        QFETCH(QString, cut);
        QFETCH(QString, next);
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, 'p.jpg')"_s);
        WriteFileBytes(live(u"PHOTOS/p.jpg"_s), QByteArray(2000, 'p'));
        const BackupEntry entry = takeOne();
        const QByteArray restoredUser = backupBytes(entry, u"user"_s);
        QVERIFY(!restoredUser.isEmpty());
        QVERIFY(QFile::remove(live(u"PHOTOS/p.jpg"_s)));
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        restoreKilledInItsSwap(entry, cut);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QFileInfo::exists(live(u"Orvalis.swap"_s)), !cut.isEmpty());
        // Inside the swap the folder may hold one file of each: the backup's main, the user file of before.
        if (cut == u"Orvalis.MDB"_s)
            QVERIFY(clients() == 1 && coworkersSince() == 1);
        const auto run = [&](QString& told) {
            Child c;
            c.start(next == u"start"_s ? QStringList{u"start"_s, folder->path()}
                                       : QStringList{u"command"_s, folder->path(), folder->file(u"logs/Orvalis.log"_s), next});
            // The wait it once entered lasted ten minutes; anything near that is a hang.
            if (!c.process->waitForFinished(120000))
                return -1;
            told = QString::fromUtf8(c.process->readAllStandardError());
            return c.process->exitCode();
        };
        const std::vector<BackupEntry> before = ListBackups(backups());
        QString told;
        QCOMPARE(run(told), 0);
        QVERIFY2(told.contains(u"ολοκληρώθηκε τώρα: 1 φωτογραφία"_s), qPrintable(told));
        QVERIFY(!QFileInfo::exists(live(u"Orvalis.swap"_s)));
        QCOMPARE(clients(), 1);
        QCOMPARE(coworkersSince(), 0);
        QCOMPARE(FileBytes(live(u"PHOTOS/p.jpg"_s)), QByteArray(2000, 'p'));
        const std::vector<BackupEntry> taken = newBackups(before);
        QCOMPARE(taken.size(), size_t(next == u"--backup"_s ? 1 : 0));
        if (next == u"--backup"_s) {
            // The stored pair is the one the folder holds now, the backup's user file with its main.
            QCOMPARE(backupBytes(taken[0], u"main"_s), FileBytes(live(u"Orvalis.MDB"_s)));
            QCOMPARE(backupBytes(taken[0], u"user"_s), FileBytes(live(u"User.MDB"_s)));
            QCOMPARE(backupBytes(taken[0], u"user"_s), restoredUser);
        }
        QString again;
        QCOMPARE(run(again), 0);
        QVERIFY2(!again.contains(u"διακοπεί"_s), qPrintable(again));
        QCOMPARE(clients(), 1);
        QCOMPARE(coworkersSince(), 0);
        folder->openDatabases();
    }

    // A swap's marker with no restore to finish it (its journal lost): a backup finishes the swap
    // before it reads the files, or refuses, naming the marker, where the swap can not be finished;
    // it never keeps one file of each.
    void aBackupNeverKeepsAHalfSwap_data()
    {
        QTest::addColumn<bool>("userCopyDamaged");
        QTest::newRow("finished first") << false;
        QTest::newRow("refused") << true;
    }
    void aBackupNeverKeepsAHalfSwap()
    {
        QFETCH(bool, userCopyDamaged);
        const BackupEntry entry = takeOne();
        const QByteArray restoredUser = backupBytes(entry, u"user"_s);
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        restoreKilledInItsSwap(entry, u"Orvalis.MDB"_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::remove(RestoreJournalPath(folder->path())));
        const QStringList copies = QDir(folder->path()).entryList({u"User.MDB.*.new"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        if (userCopyDamaged)
            WriteFileBytes(live(copies[0]), QByteArray(4096, 'x'));
        const QByteArray halfMain = FileBytes(live(u"Orvalis.MDB"_s)), oldUser = FileBytes(live(u"User.MDB"_s));
        const std::vector<BackupEntry> before = ListBackups(backups());
        Child c;
        c.start({u"command"_s, folder->path(), folder->file(u"logs/Orvalis.log"_s), u"--backup"_s});
        QVERIFY(c.process->waitForFinished(120000));
        const QString told = QString::fromUtf8(c.process->readAllStandardError());
        const std::vector<BackupEntry> taken = newBackups(before);
        if (userCopyDamaged) {
            QCOMPARE(c.process->exitCode(), 1);
            QVERIFY2(told.contains(u"\"Orvalis.swap\""_s) && told.contains(u"Αντίγραφο ασφαλείας δεν πάρθηκε"_s), qPrintable(told));
            QCOMPARE(taken.size(), size_t(0));
            // Nothing of the folder moved.
            QCOMPARE(FileBytes(live(u"Orvalis.MDB"_s)), halfMain);
            QCOMPARE(FileBytes(live(u"User.MDB"_s)), oldUser);
            QVERIFY(QFileInfo::exists(live(u"Orvalis.swap"_s)));
        } else {
            QVERIFY2(c.process->exitCode() == 0, qPrintable(told));
            QCOMPARE(taken.size(), size_t(1));
            QCOMPARE(backupBytes(taken[0], u"user"_s), restoredUser);
            QCOMPARE(backupBytes(taken[0], u"main"_s), FileBytes(live(u"Orvalis.MDB"_s)));
            QVERIFY(!QFileInfo::exists(live(u"Orvalis.swap"_s)));
        }
        folder->openDatabases();
    }

    // "--restore NAME" waiting at its login while another station's keeping rules remove NAME: told
    // that the backup went, not that the password is wrong, and nothing restored.
    void aBackupRemovedWhileTheLoginWaits()
    {
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const BackupEntry entry = takeOne();
        dbMain->Execute(u"DELETE FROM clients"_s);
        folder->closeDatabases();
        dbAppointments.reset();
        struct PrunedMeanwhile : ScriptedInput
        {
            QString backup;
            std::optional<QString> line(const QString& prompt, bool secret) override
            {
                if (secret)
                    QDir(backup).removeRecursively();
                return ScriptedInput::line(prompt, secret);
            }
        } input;
        input.backup = entry.path;
        input.lines = {u"admin"_s, u"σωστός"_s};
        QString out, err;
        QTextStream os(&out), es(&err);
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, entry.name}, os, es, input), 2);
        es.flush();
        QVERIFY2(err.contains(u"δεν βρίσκεται πια στον κατάλογο"_s) && !err.contains(u"κωδικός"_s), qPrintable(err));
        QCOMPARE(clients(), 0);
        folder->openDatabases();
    }

    // The office's photos decayed in place, each with its size and time kept, as a disk's decay
    // leaves them: "latest" writes the backup's sound bytes back and counts them; one whose stored
    // copy decayed too is named, and the office's file of it stays as it was.
    void decayedOfficePhotosComeBack()
    {
        dbMain->Execute(u"INSERT INTO estates (est_uid) VALUES ('e1')"_s);
        const QByteArray sound[] = {QByteArray(3000, 'a'), QByteArray(4000, 'b'), QByteArray(5000, 'c')};
        for (int i = 0; i < 3; ++i) {
            dbMain->Execute(u"INSERT INTO est_images (est_id, img_name) VALUES (1, ?)"_s, {u"p%1.jpg"_s.arg(i)});
            QFile f(live(u"PHOTOS/p%1.jpg"_s.arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(sound[i]) == sound[i].size());
        }
        const std::vector<BackupEntry> list = twoBackupsThenEmptied(T0.addSecs(3600));
        QCOMPARE(list.size(), size_t(2));
        // One byte changed in place: the same size, the same time of change.
        const auto decay = [](const QString& path) {
            struct stat st {};
            QFile f(path);
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !f.open(QIODevice::ReadWrite) || !f.seek(st.st_size / 2)
                || !f.putChar('#'))
                return false;
            f.close();
            const timespec times[2] = {st.st_atim, st.st_mtim};
            return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
        };
        for (int i = 0; i < 3; ++i)
            QVERIFY(decay(live(u"PHOTOS/p%1.jpg"_s.arg(i))));
        // p2's one stored copy, every backup's: nothing sound to bring back.
        QVERIFY(decay(list[0].path + u"/PHOTOS/p2.jpg"_s));
        const QByteArray p2Decayed = FileBytes(live(u"PHOTOS/p2.jpg"_s));

        QString out, err;
        QTextStream os(&out), es(&err);
        ScriptedInput right;
        right.lines = {u"admin"_s, u"σωστός"_s};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, right), 0);
        os.flush();
        QCOMPARE(FileBytes(live(u"PHOTOS/p0.jpg"_s)), sound[0]);
        QCOMPARE(FileBytes(live(u"PHOTOS/p1.jpg"_s)), sound[1]);
        QCOMPARE(FileBytes(live(u"PHOTOS/p2.jpg"_s)), p2Decayed);
        QVERIFY2(out.contains(u", 2 φωτογραφίες."_s) && out.contains(u"Η φωτογραφία \"p2.jpg\" ήταν αλλοιωμένη"_s), qPrintable(out));

        // Put back whole, the office's photos are proven equal by the next restore, and counted.
        right.lines = {u"admin"_s, u"σωστός"_s};
        out.clear();
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, list[1].path}, os, es, right), 0);
        os.flush();
        QCOMPARE(FileBytes(live(u"PHOTOS/p1.jpg"_s)), sound[1]);
        QVERIFY2(out.contains(u", 2 φωτογραφίες."_s), qPrintable(out));
        folder->openDatabases();
    }

    // Where the office's folder holds none of its files (a share not mounted leaves its mount point
    // so), a restore there makes the office live there only when the administrator says so.
    void intoAFolderThatHeldNoOffice_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("restored");
        QTest::newRow("Enter") << QString() << false;
        QTest::newRow("no") << u"όχι"_s << false;
        QTest::newRow("yes") << u"ναι"_s << true;
    }
    void intoAFolderThatHeldNoOffice()
    {
        QFETCH(QString, answer);
        QFETCH(bool, restored);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        takeOne();
        folder->closeDatabases();
        dbAppointments.reset();
        for (const QString& file : {u"Orvalis.MDB"_s, u"User.MDB"_s})
            QVERIFY(QFile::remove(live(file)));
        QVERIFY(!NoOfficeHereQuestion(sources()).isEmpty());

        QString out, err;
        QTextStream os(&out), es(&err);
        ScriptedInput input;
        input.lines = {u"admin"_s, u"σωστός"_s, answer};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, input), restored ? 0 : 1);
        QVERIFY2(input.prompts.size() == 3 && input.prompts.last().contains(u"δεν βρίσκονται τα αρχεία του γραφείου"_s),
                 qPrintable(input.prompts.join(u'|')));
        QCOMPARE(QFile::exists(live(u"Orvalis.MDB"_s)), restored);
        QCOMPARE(QFile::exists(live(u"User.MDB"_s)), restored);
        if (restored)
            folder->openDatabases();
    }

    // A backup dated after now (a clock set wrong when it was taken) is listed after the others,
    // marked, and "latest" never takes it.
    void futureBackupNeverFirst()
    {
        const std::vector<BackupEntry> list = twoBackupsThenEmptied(QDateTime(QDate(2099, 1, 1), QTime(12, 0)));
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list.front().manifest.time.date().year(), 2099);

        QString out, err;
        QTextStream os(&out), es(&err);
        ScriptedInput none;
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s}, os, es, none), 0);
        const QStringList rows = out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(list[1].name) && !rows[0].contains(u"μεταγενέστερη"_s), qPrintable(out));
        QVERIFY2(rows[1].startsWith(list[0].name) && rows[1].contains(u"μεταγενέστερη"_s), qPrintable(out));
        ScriptedInput right;
        right.lines = {u"admin"_s, u"σωστός"_s};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, right), 0);
        QCOMPARE(clients(), 1);
        folder->openDatabases();
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return childMain(app.arguments());
    }
    QCoreApplication app(argc, argv);
    tst_Restore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restore.moc"
