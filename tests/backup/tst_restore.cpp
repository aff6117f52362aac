#include "backup/Backup.h"
#include "backup/BackupRestore.h"
#include "backup/BackupStore.h"
#include "backup/RestoreCommand.h"
#include "ScriptedInput.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "platform/DatabaseErrorText.h"
#include "platform/ProgramPresence.h"
#include "support/FileBytes.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>

#include <deque>
#include <optional>
#include <sqlite3.h>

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
        ProgramPresence presence(folder, u"Orvalis"_s);
        std::printf(presence.held() ? "ready\n" : "failed\n");
        std::fflush(stdout);
        std::getchar();   // until the test closes the pipe or ends the process
        return 0;
    }
    DBFolder = folder;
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
    void start(const QStringList& args)
    {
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

    QString backups() const { return folder->file(u"Backup"_s); }
    BackupSources sources() const { return {folder->path(), folder->file(u"Apprem.MDB"_s), folder->file(u"PHOTOS"_s), u"ΣΤΑΘΜΟΣ-1"_s, u"ST-1"_s}; }
    QString live(const QString& name) const { return folder->file(name); }
    qint64 clients() const { return Database::OpenReadOnly(live(u"Orvalis.MDB"_s))->Scalar(u"SELECT count(*) FROM clients"_s).toLongLong(); }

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

private slots:
    void init()
    {
        folder.emplace();
        QDir().mkpath(folder->file(u"PHOTOS"_s));
        dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('c1', 'Παπαδόπουλος')"_s);
        dbMain->Execute(u"UPDATE info SET comp_name = 'Γραφείο Α' WHERE info_id = 1"_s);
        dbMain->Execute(u"INSERT INTO users (user_name, user_pass, user_isadmin) VALUES ('admin', ?, 1), ('maria', ?, 0)"_s,
                        {HashPassword(u"σωστός"_s), HashPassword(u"δικός της"_s)});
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
        const BackupEntry entry = takeOne();
        // The current users no longer count: only the backup's.
        dbMain->Execute(u"UPDATE users SET user_pass = ?"_s, {HashPassword(u"νέος"_s)});
        QCOMPARE(IsBackupAdministrator(entry, name, password), proven);
    }

    // Another office's backup is named with both offices; this office's asks nothing.
    void otherOffice_data()
    {
        QTest::addColumn<QString>("backupCode");
        QTest::addColumn<QString>("backupOffice");
        QTest::addColumn<bool>("asked");
        QTest::newRow("this office") << u"ST-1"_s << u"Γραφείο Α"_s << false;
        QTest::newRow("backup of an earlier version") << QString() << u"Γραφείο Α"_s << false;
        QTest::newRow("another station code") << u"ST-9"_s << u"Γραφείο Α"_s << true;
        QTest::newRow("another office name") << u"ST-1"_s << u"Γραφείο Β"_s << true;
    }
    void otherOffice()
    {
        QFETCH(QString, backupCode);
        QFETCH(QString, backupOffice);
        QFETCH(bool, asked);
        BackupEntry entry;
        entry.manifest.time = T0;
        entry.manifest.stationCode = backupCode;
        BackupCounts counts;
        counts.office = backupOffice;
        const QString q = OtherOfficeQuestion(entry, counts, u"ST-1"_s, u"Γραφείο Α"_s);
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
        ScriptedInput none;
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s}, os, es, none), 0);
        const QStringList rows = out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(list[0].name) && rows[0].contains(u"2 πελάτες"_s), qPrintable(out));
        QVERIFY(rows[1].startsWith(list[1].name));

        ScriptedInput wrong;
        wrong.lines = {u"admin"_s, u"λάθος"_s};
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"latest"_s}, os, es, wrong), 3);
        QCOMPARE(clients(), 0);
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, u"Orvalis_1999-01-01_000000"_s}, os, es, none), 2);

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
