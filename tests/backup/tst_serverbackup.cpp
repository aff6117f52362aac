#include "backup/Backup.h"
#include "backup/BackupCommand.h"
#include "backup/BackupRecheck.h"
#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "backup/BackupServer.h"
#include "backup/MoveCommand.h"
#include "backup/RestoreCommand.h"
#include "core/AppState.h"
#include "ScriptedInput.h"
#include "core/Databases.h"
#include "core/OfficeMove.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "core/User.h"
#include "core/OfficeCopy.h"
#include "core/Schema.h"
#include "platform/files/CommandLog.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"
#include "platform/engines/ServerPresence.h"
#include "support/FileBytes.h"
#include "support/OfficePair.h"
#include "support/OthersOnServer.h"
#include "support/ProgramRun.h"
#include "support/ServerCluster.h"
#include "support/ServerSessions.h"
#include "core/OfficeIdentity.h"
#include "core/SystemHelpers.h"
#include "support/TestFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <csignal>
#include <libpq-fe.h>
#include <QThread>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime T0(QDate(2024, 3, 4), QTime(10, 0, 0));
// Few rounds of the administrator's password hash: each check of it, in the test and in every
// command it starts, is the same at a small part of its time under the sanitizers.
constexpr int FixtureHashRounds = 1000;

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

// A station's sources for the office at `place`, its data folder `folder`.
BackupSources stationSources(const QString& folder, const QString& place)
{
    return {place, QDir(folder).filePath(u"Apprem.MDB"_s), QDir(folder).filePath(u"PHOTOS"_s), u"ΣΤΑΘΜΟΣ-1"_s, u"CODE-1"_s};
}

// The server as its administrator sees it: every schema of the database but the system's, each
// relation with its kind and columns, each trigger (enabled or not) and rule, and each table's rows.
QStringList serverState(const QString& server)
{
    auto db = Database::Open(server);
    QStringList state;
    for (const char* sql : {"SELECT string_agg(nspname, ',' ORDER BY nspname) FROM pg_namespace WHERE nspname !~ '^pg_' "
                            "AND nspname <> 'information_schema'",
                            "SELECT string_agg(tgrelid::regclass::text || '.' || tgname || ':' || tgenabled::text, ',' ORDER BY 1) "
                            "FROM pg_trigger WHERE NOT tgisinternal",
                            "SELECT string_agg(schemaname || '.' || tablename || '.' || rulename, ',' ORDER BY 1) FROM pg_rules "
                            "WHERE schemaname !~ '^pg_'"})
        state << db->Scalar(QString::fromUtf8(sql)).toString();
    const auto rs = db->OpenRecordset(
        u"SELECT n.nspname, c.relname, c.relkind::text, (SELECT string_agg(a.attname, ',' ORDER BY a.attnum) FROM pg_attribute a "
        "WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema' ORDER BY 1, 2"_s);
    for (const QVariantList& row : rs->rows()) {
        QString line = row.at(0).toString() + u'.' + row.at(1).toString() + u':' + row.at(2).toString() + u':' + row.at(3).toString();
        if (row.at(2).toString() == u"r"_s)
            line += u" rows "_s + db->Scalar(u"SELECT count(*) FROM ONLY \"%1\".\"%2\""_s.arg(row.at(0).toString(), row.at(1).toString())).toString();
        state << line;
    }
    return state;
}

// "Orvalis --backup" or "--restore …" of the program in a test's folder, in a process of its own,
// run as main runs it at a terminal: its standard input a terminal of the test's (a
// pseudo-terminal, which is also the process's own) or, without one, a pipe.
//   command FOLDER LOG ARGUMENTS…
// Or the restore of one backup into the office at PLACE, agreed to all it takes from others, the
// process killed at one of its steps:
//   command FOLDER LOG --restore-killed STEP PLACE BACKUPS BACKUP
int childMain(const QStringList& args)
{
    SetAppFolder(args.value(2));
    if (args.value(4) == u"--restore-killed"_s) {
        const int step = args.value(5).toInt();
        const BackupSources into = stationSources(args.value(2), args.value(6));
        for (const BackupEntry& e : ListBackups(args.value(7))) {
            if (e.path != args.value(8))
                continue;
            const RestoreResult r = RestoreBackup(e, into, args.value(7), T0.addSecs(3600), [step](RestoreStep s) {
                if (int(s) == step)
                    ::raise(SIGKILL);
            }, backup::LossKeys(backup::ServerRestoreLosses(e, into)));
            std::fprintf(stderr, "%s\n", qPrintable(r.text));
            return r.ok ? 0 : 1;
        }
        return 2;
    }
    SetAppExeName(u"Orvalis"_s);
    // A "--backup"'s re-check at the lowest priority waits for the rest of a loaded machine.
    SetRecheckPriorityKept(true);
    const QStringList arguments = QStringList{u"Orvalis"_s} + args.mid(4);
    return RunAtTerminal(args.value(3), [&](QTextStream& out, QTextStream& err) {
        return arguments.contains(u"--backup"_s) ? RunBackupCommand(out, err) : RunRestoreCommand(arguments, out, err);
    });
}

struct Command
{
    QProcess process;
    int terminal = -1;   // the pseudo-terminal's side the test types at
    QByteArray said;     // what the command wrote so far, both outputs

    // `fileSizeLimit`: above 0, the process writes no file past it, as on a full disk.
    Command(const QString& folder, const QStringList& arguments, bool atTerminal, rlim_t fileSizeLimit = 0)
    {
        QByteArray slave;
        if (atTerminal) {
            terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0)
                slave = ::ptsname(terminal);
            ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        }
        process.setChildProcessModifier([slave, fileSizeLimit] {
            if (fileSizeLimit > 0) {
                // A write past it fails (EFBIG) instead of ending the process.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (slave.isEmpty())
                return;
            // A session of its own whose terminal is the pseudo-terminal, as a login's shell has.
            ::setsid();
            const int fd = ::open(slave.constData(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, STDIN_FILENO);
            ::close(fd);
        });
        process.start(QCoreApplication::applicationFilePath(),
                      QStringList{u"--child"_s, folder, QDir(folder).filePath(u"logs/Orvalis.log"_s)} + arguments);
        process.waitForStarted();
    }
    ~Command()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        if (terminal >= 0)
            ::close(terminal);
    }
    // Waits until the command wrote `text`; false when it ended or went silent first.
    bool awaits(const QString& text)
    {
        for (QDeadlineTimer t(120000); !t.hasExpired();) {
            process.waitForReadyRead(50);
            said += process.readAllStandardOutput() + process.readAllStandardError();
            if (said.contains(text.toUtf8()))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            drainTerminal();
        }
        return false;
    }
    // Types a line at the terminal, once its prompt was seen: the password's prompt throws away
    // anything typed before it.
    void type(const QString& line)
    {
        const QByteArray bytes = (line + u'\n').toUtf8();
        QCOMPARE(::write(terminal, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // The terminal's echo, read so that it never fills.
    void drainTerminal()
    {
        char buffer[4096];
        while (terminal >= 0 && ::read(terminal, buffer, sizeof buffer) > 0) {
        }
    }
    int finish()
    {
        // A child that ended before this call is no longer waited for: Qt says no to a wait on it.
        for (QDeadlineTimer t(300000);
             !t.hasExpired() && process.state() != QProcess::NotRunning && !process.waitForFinished(100);)
            drainTerminal();
        said += process.readAllStandardOutput() + process.readAllStandardError();
        return process.exitCode();
    }
    QString text() const { return QString::fromUtf8(said); }
};

} // namespace

class tst_ServerBackup : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> backupDir;
    QString backups() const { return backupDir->path(); }

    BackupSources sources(const TestFolder& folder, const QString& place) const
    {
        return stationSources(folder.path(), place);
    }
    // Photo `i` of a test's office in `folder`: its path and bytes.
    static std::pair<QString, QByteArray> photoIn(const QString& folder, int i)
    {
        return {QDir(folder).filePath(u"p%1.jpg"_s.arg(i)), QByteArray(1000 * (i + 1), char('a' + i))};
    }
    // An office on `server` with `count` photos in `photosFolder` and this station's appointments
    // backed up; since then the office lost its clients and photos and the station its appointments.
    BackupEntry photosBackedUpThenLost(const TestFolder& folder, const QString& server, const QString& photosFolder, int count) const
    {
        fill(server, 5);
        BackupSources from = sources(folder, server);
        from.photosFolder = photosFolder;
        QDir().mkpath(photosFolder);
        for (int i = 0; i < count; ++i) {
            OfficePair(server).main->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES (?, 1, ?)"_s,
                                             {u"I%1"_s.arg(i), u"p%1.jpg"_s.arg(i)});
            WriteFileBytes(photoIn(photosFolder, i).first, photoIn(photosFolder, i).second);
        }
        const BackupEntry entry = taken(TakeBackup(from, backups(), {.now = T0}));
        OfficePair(server).main->Execute(u"DELETE FROM clients"_s);
        Database::Open(folder.file(u"Apprem.MDB"_s))->Execute(u"DELETE FROM appointments"_s);
        for (int i = 0; i < count; ++i)
            QFile::remove(photoIn(photosFolder, i).first);
        return entry;
    }
    // The server's office filled with `clients` and backed up at T0; an entry without a path where
    // the backup failed, its reason told.
    BackupEntry filledBackup(const TestFolder& folder, const QString& server, int clients) const
    {
        fill(server, clients);
        const BackupResult backup = TakeBackup(sources(folder, server), backups(), {.now = T0});
        if (!backup.ok)
            qWarning("the backup failed: %s", qPrintable(backup.error));
        return backup.ok ? taken(backup) : BackupEntry{};
    }

    BackupEntry taken(const BackupResult& r) const
    {
        for (const BackupEntry& e : ListBackups(backups()))
            if (e.path == r.path)
                return e;
        return {};
    }

    // A server's office of `clients` (or, `inFolder`, the test folder's own files) whose
    // administrator's password is "σωστός", the station's settings naming it, and one backup of it
    // taken by "--backup"; its address.
    QString officeBackedUpByItsCommand(TestFolder& folder, int clients, bool inFolder = false)
    {
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = inFolder ? folder.path().chopped(1) : ServerCluster::Shared().officeDatabase();
        fill(server, clients);
        OfficePair(server).main->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        settings().DBFolder = server;
        if (!SaveSettings() || !SaveIniSettings(false))
            qFatal("the station's settings were not written");
        Command backup(folder.path(), {u"--backup"_s}, false);
        if (backup.finish() != 0)
            qFatal("no backup: %s", qPrintable(backup.text()));
        return server;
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

    // What the administrator made on the program's tables (a column of clients, tables whose keys
    // point at it, a trigger on it) is listed before a restore would empty or set it off, and the
    // restore takes it only when each was agreed to: anything unasked leaves the server as it was,
    // value by value and the trigger's count too. Agreed, the result says what went.
    void aRestoreAsksBeforeTakingWhatOthersMade()
    {
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 20);
        AddOthersOnServer(server);
        const BackupResult backup = TakeBackup(sources(folder, server), backups(), {.now = T0});
        QVERIFY2(backup.ok, qPrintable(backup.error));
        // The backup says what of his it does not hold.
        QVERIFY2(backup.leftOut.contains(u"η στήλη \"clients.his_note\""_s), qPrintable(backup.leftOut));
        const BackupEntry entry = taken(backup);
        fill(server, 2);

        const std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        QStringList keys = backup::LossKeys(losses);
        keys.sort();
        QStringList expected = OthersOnServerKeys();
        expected.sort();
        QCOMPARE(keys, expected);
        const QString question = backup::OthersLossQuestion(losses, server);
        for (const QString& said : {u"η στήλη \"clients.his_note\" (20 τιμές) θα αδειάσει"_s,
                                    u"ο πίνακας \"reports.client_calls\", που δείχνει στον πίνακα \"clients\" (ON DELETE CASCADE), θα χάσει 5 εγγραφές"_s,
                                    u"στον πίνακα \"reports.client_visits\", που δείχνει στον πίνακα \"clients\" (ON DELETE SET NULL), θα χαθεί η αναφορά σε 3 εγγραφές"_s,
                                    u"το έναυσμα (trigger) \"count_fired\" του πίνακα \"clients\""_s,
                                    u"δεν θα τα περιέχει"_s})
            QVERIFY2(question.contains(said), qPrintable(question));
        QVERIFY2(!question.contains(u"client_refusals"_s), qPrintable(question));

        // Not asked, or asked about all but one: nothing is written, no backup of what is there taken.
        const QStringList before = OthersStateOnServer(server);
        const auto clients = [&] {
            QStringList uids;
            OfficePair o(server);
            const auto rs = o.main->OpenRecordset(u"SELECT cl_uid FROM clients ORDER BY cl_uid"_s);
            for (const QVariantList& row : rs->rows())
                uids << row.at(0).toString();
            return uids;
        };
        const QStringList clientsBefore = clients();
        QCOMPARE(clientsBefore.size(), 22);
        for (const QStringList& accepted : {QStringList(), OthersOnServerKeys().mid(0, 3)}) {
            const RestoreResult refused = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, accepted);
            QVERIFY(!refused.ok);
            QVERIFY2(refused.text.contains(u"χωρίς να το έχει εγκρίνει ο διαχειριστής"_s), qPrintable(refused.text));
            QVERIFY2(refused.text.contains(u"count_fired"_s), qPrintable(refused.text));
            QCOMPARE(refused.text.contains(u"his_note"_s), accepted.isEmpty());
            QCOMPARE(OthersStateOnServer(server), before);
            QCOMPARE(clients(), clientsBefore);
            QCOMPARE(int(ListBackups(backups()).size()), 1);
        }

        const RestoreResult restored = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY2(restored.ok, qPrintable(restored.text));
        QCOMPARE(differs(entry, server), QString());
        for (const QString& said : {u"άδειασε η στήλη \"clients.his_note\" (20 τιμές)"_s,
                                    u"ο πίνακας \"reports.client_calls\", που δείχνει στον πίνακα \"clients\", έχασε 5 εγγραφές"_s,
                                    u"χάθηκε η αναφορά σε 3 εγγραφές"_s,
                                    u"εκτελέστηκε το έναυσμα (trigger) \"count_fired\" του πίνακα \"clients\""_s,
                                    u"Το αντίγραφο ασφαλείας δεν περιέχει"_s})
            QVERIFY2(restored.text.contains(said), qPrintable(restored.text));
        const QStringList after = OthersStateOnServer(server);
        QVERIFY2(!after[0].contains(u"σημείωση"_s), qPrintable(after[0]));
        QCOMPARE(after[1], QString());
        QCOMPARE(after[2], u"-,-,-"_s);
        QVERIFY(after[3].toInt() > before[3].toInt());
        qInfo("agreed: his column %lld values -> %lld, his cascading table %lld rows -> %lld, his trigger fired %d times",
              before[0].count(u"σημείωση"_s), after[0].count(u"σημείωση"_s), before[1].count(u"κλήση"_s), after[1].count(u"κλήση"_s),
              after[3].toInt() - before[3].toInt());
    }

    // A table of his that two cascading keys reach (one to the clients, one to the estates), and
    // his table below it: the question counts every row any path takes, and the count it told is
    // the count that went. A key of his set to a default that names a row the cascade leaves is
    // asked about, never refused.
    void theRowsACascadeTakesAreCountedOverEveryPath()
    {
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        const BackupEntry entry = filledBackup(folder, server, 2);
        QVERIFY(!entry.path.isEmpty());
        {
            OfficePair o(server);
            o.main->Execute(u"INSERT INTO estates (est_address) VALUES ('Οδός 1')"_s);
            o.main->Execute(uR"sql(DO $h$ BEGIN
                CREATE SCHEMA office;
                CREATE TABLE office.links (id bigint PRIMARY KEY, cl_id bigint REFERENCES main.clients (cl_id) ON DELETE CASCADE,
                                           est_id bigint REFERENCES main.estates (est_id) ON DELETE CASCADE);
                CREATE TABLE office.link_notes (link_id bigint REFERENCES office.links (id) ON DELETE CASCADE, note text);
                INSERT INTO office.links SELECT 1, min(cl_id), NULL FROM main.clients;
                INSERT INTO office.links SELECT 2, NULL, min(est_id) FROM main.estates;
                INSERT INTO office.link_notes VALUES (1, 'του πελάτη');
                INSERT INTO office.link_notes SELECT 2, 'του ακινήτου ' || g FROM generate_series(1, 10) g;
                INSERT INTO office.links VALUES (0, NULL, NULL);
                CREATE TABLE office.link_marks (link_id bigint DEFAULT 0 REFERENCES office.links (id) ON DELETE SET DEFAULT);
                INSERT INTO office.link_marks VALUES (1);
                CREATE TABLE office.tags (code text PRIMARY KEY, cl_id bigint REFERENCES main.clients (cl_id) ON DELETE CASCADE);
                INSERT INTO office.tags SELECT 'του πελάτη', min(cl_id) FROM main.clients;
                INSERT INTO office.tags VALUES ('του O''Neil', NULL);
                CREATE TABLE office.tag_marks (code text DEFAULT 'του O''Neil' REFERENCES office.tags (code) ON DELETE SET DEFAULT);
                INSERT INTO office.tag_marks VALUES ('του πελάτη');
            END $h$)sql"_s);
        }
        const std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        const QString question = backup::OthersLossQuestion(losses, server);
        for (const QString& said : {u"ο πίνακας \"office.links\", που δείχνει στους πίνακες \"clients\", \"estates\" (ON DELETE CASCADE), θα χάσει 2 εγγραφές"_s,
                                    u"ο πίνακας \"office.link_notes\", που δείχνει στον πίνακα \"office.links\" (ON DELETE CASCADE), θα χάσει 11 εγγραφές"_s})
            QVERIFY2(question.contains(said), qPrintable(question));
        const RestoreResult restored = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY2(restored.ok, qPrintable(restored.text));
        QVERIFY2(restored.text.contains(u"ο πίνακας \"office.link_notes\", που δείχνει στον πίνακα \"office.links\", έχασε 11 εγγραφές"_s),
                 qPrintable(restored.text));
        OfficePair o(server);
        QCOMPARE(o.main->Scalar(u"SELECT count(*) FROM office.link_notes"_s).toInt(), 0);
        // The link no program row holds stays, and the mark its default names passes to it.
        QCOMPARE(o.main->Scalar(u"SELECT string_agg(id::text, ',') FROM office.links"_s).toString(), u"0"_s);
        QCOMPARE(o.main->Scalar(u"SELECT string_agg(link_id::text, ',') FROM office.link_marks"_s).toString(), u"0"_s);
        // So too a text default, quote and all.
        QCOMPARE(o.main->Scalar(u"SELECT string_agg(code, ',') FROM office.tag_marks"_s).toString(), u"του O'Neil"_s);
    }

    // A key of his the restore could not pass (one that sets a default naming a client the restore
    // deletes, one that waits for the commit) is named before anything is asked, and the office
    // stays as it was.
    void aKeyTheRestoreCouldNotPassIsRefusedBeforeTheQuestion_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("ON DELETE SET DEFAULT") << u"bigint DEFAULT 1 REFERENCES main.clients (cl_id) ON DELETE SET DEFAULT"_s;
        QTest::newRow("DEFERRABLE INITIALLY DEFERRED") << u"bigint REFERENCES main.clients (cl_id) DEFERRABLE INITIALLY DEFERRED"_s;
    }
    void aKeyTheRestoreCouldNotPassIsRefusedBeforeTheQuestion()
    {
        QFETCH(QString, key);
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        const BackupEntry entry = filledBackup(folder, server, 3);
        QVERIFY(!entry.path.isEmpty());
        const auto state = [&server] {
            OfficePair o(server);
            QStringList values;
            for (const QString& sql : {u"SELECT cl_uid FROM main.clients ORDER BY cl_uid"_s, u"SELECT cl_id FROM office.his_links ORDER BY cl_id"_s}) {
                for (auto rs = o.main->OpenRecordset(sql); !rs->isEOF(); rs->MoveNext())
                    values << rs->Fields(0).toString();
                values << u"|"_s;
            }
            return values.join(u',');
        };
        {
            OfficePair o(server);
            o.main->Execute(u"CREATE SCHEMA office"_s);
            o.main->Execute(u"CREATE TABLE office.his_links (cl_id %1)"_s.arg(key));
            o.main->Execute(u"INSERT INTO office.his_links SELECT cl_id FROM main.clients"_s);
        }
        const QString before = state();
        const std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        bool stops = false;
        for (const OthersLoss& l : losses)
            stops = stops || (l.stops && l.ask.contains(u"\"office.his_links\""_s));
        QVERIFY(stops);
        const RestoreResult refused = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY(!refused.ok);
        QVERIFY2(refused.text.contains(u"Η επαναφορά δεν μπορεί να γίνει"_s) && refused.text.contains(u"office.his_links"_s)
                     && refused.text.contains(u"ON DELETE CASCADE ή ON DELETE SET NULL"_s),
                 qPrintable(refused.text));
        QCOMPARE(state(), before);
        QCOMPARE(int(ListBackups(backups()).size()), 1);
    }

    // The office's database lost and made anew as the refusal advises (its schemas gone, the setup
    // step's made in their place, empty, under a new identity): the station that backed it up lists
    // those backups as the office's, and "latest" takes the newest after the one question whether
    // the office is theirs, never calling the same station code another office's.
    // The main schema's office details emptied: a station that never knew the office reads its
    // identity from the "user" schema's copy, and "latest" restores the office's own newest backup,
    // which brings the identity back to the main schema.
    void aDamagedServerOfficeIsKnownByItsIdentityCopy()
    {
        TestFolder folder;
        const QString server = officeBackedUpByItsCommand(folder, 3);
        const QString identity = OfficeIdentity(*OfficePair(server).main);
        QVERIFY(!identity.isEmpty());
        QCOMPARE(IdentityCopy(*OfficePair(server).user), identity);
        OfficePair(server).main->Execute(u"DELETE FROM info"_s);
        QFile::remove(folder.path() + u"Orvalis.offices"_s);
        QCOMPARE(CurrentOffice(sources(folder, server)).identity, identity);
        Command latest(folder.path(), {u"--restore"_s, u"latest"_s}, false);
        latest.process.write("διαχειριστής\nσωστός\n");
        latest.process.closeWriteChannel();
        QVERIFY2(latest.finish() == 0 && !latest.text().contains(u"άλλου γραφείου"_s) && latest.text().contains(u"3 πελάτες"_s),
                 qPrintable(latest.text()));
        OfficePair o(server);
        QCOMPARE(OfficeIdentity(*o.main), identity);
        QCOMPARE(IdentityCopy(*o.user), identity);
    }

    // An office server of the version before the copy: the schema step gives the "user" schema the
    // main one's identity.
    void theUpgradeCopiesTheIdentityIntoTheUserSchema()
    {
        const QString server = ServerCluster::Shared().officeDatabase();
        {
            OfficePair o(server);
            SetOfficeIdentity(*o.main, NewUID());
            o.user->Execute(u"DROP TABLE %1"_s.arg(o.user->Qualified(u"office_identity"_s)));
            o.user->SetSchemaVersion(IdentityCopyVersion - 1);
        }
        OfficePair o(server);
        ApplySchema(*o.user, DbFile::User);
        QCOMPARE(IdentityCopy(*o.user), OfficeIdentity(*o.main));
        ServerCluster::Shared().drop(server);
    }

    void anOfficeMadeAnewKnowsItsBackups()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 4);
        {
            OfficePair o(server);
            SetOfficeIdentity(*o.main, NewUID());
            o.main->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        }
        const QString identity = OfficeIdentity(*OfficePair(server).main);
        settings().DBFolder = server;
        settings().StationCode = u"3A39"_s;
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        {
            Command backup(folder.path(), {u"--backup"_s}, false);
            QVERIFY2(backup.finish() == 0, qPrintable(backup.text()));
        }
        {
            OfficePair o(server);
            o.main->Execute(u"DROP SCHEMA main CASCADE"_s);
            o.main->Execute(u"DROP SCHEMA \"user\" CASCADE"_s);
        }
        CreateServerDatabase(server);
        QVERIFY(OfficeIdentity(*OfficePair(server).main) != identity);
        {
            Command list(folder.path(), {u"--restore"_s}, false);
            QVERIFY2(list.finish() == 0 && !list.text().contains(u"άλλου γραφείου"_s) && list.text().contains(u"4 πελάτες"_s),
                     qPrintable(list.text()));
        }
        for (const QString& answer : {QString(), u"ναι"_s}) {
            Command latest(folder.path(), {u"--restore"_s, u"latest"_s}, false);
            latest.process.write((u"διαχειριστής\nσωστός\n"_s + answer + u'\n').toUtf8());
            latest.process.closeWriteChannel();
            const int code = latest.finish();
            // Told only when it stops the restore, with how to answer it without a terminal: a pipe is
            // shown no question.
            QVERIFY2(latest.text().contains(u"φτιάχτηκε από την αρχή"_s) == answer.isEmpty() && !latest.text().contains(u"άλλου γραφείου"_s),
                     qPrintable(latest.text()));
            QVERIFY2(latest.text().contains(u"χωρίς τερματικό, δώστε στην είσοδό της μια γραμμή «ναι»"_s) == answer.isEmpty(),
                     qPrintable(latest.text()));
            QVERIFY2(code == (answer.isEmpty() ? 1 : 0), qPrintable(latest.text()));
        }
        OfficePair o(server);
        QCOMPARE(OfficeIdentity(*o.main), identity);
        QCOMPARE(o.main->Scalar(u"SELECT count(*) FROM clients"_s).toLongLong(), qint64(4));
    }

    // "Orvalis --restore" asks the same at the terminal: «όχι», or no terminal at all (whatever the
    // pipe says), leaves the server as it was and says how to go on; «ναι» typed at the terminal
    // restores and says what went. "--backup" names what its backup does not hold.
    void theRestoreCommandAsksAtTheTerminalAlone()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 20);
        OfficePair(server).main->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        AddOthersOnServer(server);
        settings().DBFolder = server;
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        {
            Command backup(folder.path(), {u"--backup"_s}, false);
            QCOMPARE(backup.finish(), 0);
            QVERIFY2(backup.text().contains(u"Το αντίγραφο ασφαλείας δεν περιέχει όσα πρόσθεσαν άλλοι"_s), qPrintable(backup.text()));
            QVERIFY2(backup.text().contains(u"η στήλη \"clients.his_note\""_s), qPrintable(backup.text()));
        }
        fill(server, 2);
        const QStringList before = OthersStateOnServer(server);
        const QStringList restore{u"--restore"_s, u"latest"_s};
        {
            Command piped(folder.path(), restore, false);
            piped.process.write(u"διαχειριστής\nσωστός\nναι\n"_s.toUtf8());
            piped.process.closeWriteChannel();
            QCOMPARE(piped.finish(), 1);
            QVERIFY2(piped.text().contains(u"η στήλη \"clients.his_note\" (20 τιμές) θα αδειάσει"_s), qPrintable(piped.text()));
            QVERIFY2(piped.text().contains(u"σε τερματικό και απαντήστε «ναι»"_s), qPrintable(piped.text()));
        }
        QCOMPARE(OthersStateOnServer(server), before);
        for (const QString& answer : {u"όχι"_s, u"ναι"_s}) {
            Command typed(folder.path(), restore, true);
            QVERIFY2(typed.awaits(u"Όνομα διαχειριστή: "_s), qPrintable(typed.text()));
            typed.type(u"διαχειριστής"_s);
            QVERIFY2(typed.awaits(u"Κωδικός: "_s), qPrintable(typed.text()));
            typed.type(u"σωστός"_s);
            QVERIFY2(typed.awaits(u"(ναι/όχι) "_s), qPrintable(typed.text()));
            QVERIFY2(typed.text().contains(u"ο πίνακας \"reports.client_calls\""_s), qPrintable(typed.text()));
            typed.type(answer);
            const int code = typed.finish();
            if (answer == u"όχι"_s) {
                QVERIFY2(code == 1, qPrintable(typed.text()));
                QVERIFY2(typed.text().contains(u"ο διακομιστής έμεινε όπως ήταν"_s), qPrintable(typed.text()));
                QCOMPARE(OthersStateOnServer(server), before);
            } else {
                QVERIFY2(code == 0, qPrintable(typed.text()));
                QVERIFY2(typed.text().contains(u"άδειασε η στήλη \"clients.his_note\" (20 τιμές)"_s), qPrintable(typed.text()));
                const QStringList after = OthersStateOnServer(server);
                QCOMPARE(after[1], QString());
                QVERIFY(after[3].toInt() > before[3].toInt());
            }
        }
        QCOMPARE(OfficePair(server).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 20);
    }

    // Tables, columns, views and functions someone else added to the server's office (a reporting
    // tool, an audit add-on), in either of its schemas, stop no backup, move, or restore that the
    // administrator agreed to: the program's own are copied, the others left as they are, and
    // each result names what it left out.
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
        for (const QString& named : {u"ο πίνακας \"office_notes\""_s, u"η στήλη \"clients.audit\""_s, u"ο πίνακας \"station_notes\""_s,
                                     u"η στήλη \"coworkers.audit\""_s})
            QVERIFY2(backup.leftOut.contains(named), qPrintable(backup.leftOut));

        fill(server, 2);
        const std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        QCOMPARE(backup::LossKeys(losses), (QStringList{u"column:main.clients.audit#7"_s, u"column:user.coworkers.audit#0"_s}));
        const RestoreResult restored = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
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
        QVERIFY2(moved.text.contains(u"έμειναν μόνο στην παλιά θέση: η στήλη \"clients.audit\", ο πίνακας \"office_notes\""_s),
                 qPrintable(moved.text));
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

    // An office that lost a table or the user schema of the program (an administrator's slip, a
    // partial restore of the server's own) is restored from a good backup with every row, what it
    // lost made again as the schema makes it. What of his stands where a table of the program goes
    // (a view, a thin table of his own) is named and refused before anything is done, not even a
    // backup of what is there taken; where the rows do not all arrive (a trigger of his swallows
    // them), the restore fails, says why, and the server stays as it was, catalogue and all.
    void anOfficeThatLostAProgramTableGetsEveryRowBack_data()
    {
        QTest::addColumn<QStringList>("his");   // what the administrator made once the table was dropped, or beside it
        QTest::addColumn<QString>("said");      // the restore's refusal; empty: restored
        QTest::addColumn<QString>("remade");    // what of the program's the restore says it made again; empty: nothing said
        QTest::newRow("the table dropped") << QStringList{u"DROP TABLE main.clients CASCADE"_s} << QString()
                                           << u"λείπει το έναυσμα (trigger) \"main.clients_row_version_changed\""_s;
        QTest::newRow("the user schema dropped") << QStringList{u"DROP SCHEMA \"user\" CASCADE"_s} << QString() << QString();
        QTest::newRow("a trigger of the program off")
            << QStringList{u"ALTER TABLE main.clients DISABLE TRIGGER clients_row_version_changed"_s} << QString()
            << u"το έναυσμα (trigger) \"main.clients_row_version_changed\" είναι απενεργοποιημένο"_s;
        QTest::newRow("a view of his in its place")
            << QStringList{u"DROP TABLE main.clients CASCADE"_s, u"CREATE VIEW main.clients AS SELECT 1 AS his"_s}
            << u"στη θέση πινάκων του προγράμματος βρίσκονται όσα δεν έφτιαξε το πρόγραμμα: η προβολή (view) \"clients\""_s << QString();
        QTest::newRow("a table of his in its place")
            << QStringList{u"DROP TABLE main.estates CASCADE"_s, u"CREATE TABLE main.estates (his_code text, his_price numeric)"_s,
                           u"INSERT INTO main.estates VALUES ('Χ-1', 100), ('Χ-2', 200)"_s}
            << u"στη θέση πινάκων του προγράμματος βρίσκονται όσα δεν έφτιαξε το πρόγραμμα: ο πίνακας \"estates\" (με τις στήλες "
                 "his_code, his_price)"_s
            << QString();
        QTest::newRow("a trigger of his swallows the rows")
            << QStringList{u"CREATE FUNCTION main.swallow() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RETURN NULL; END $f$"_s,
                           u"CREATE TRIGGER swallow BEFORE INSERT ON main.clients FOR EACH ROW EXECUTE FUNCTION main.swallow()"_s}
            << u"ο πίνακας \"clients\" στη νέα θέση έχει 0 εγγραφές αντί για 30"_s << QString();
    }
    void anOfficeThatLostAProgramTableGetsEveryRowBack()
    {
        QFETCH(QStringList, his);
        QFETCH(QString, said);
        QFETCH(QString, remade);
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        const BackupEntry entry = filledBackup(folder, server, 30);
        QVERIFY(!entry.path.isEmpty());
        {
            auto db = Database::Open(server);
            db->Execute(u"UPDATE clients SET cl_lastname = 'Άλλος'"_s);
            for (const QString& sql : his)
                db->Execute(sql);
        }
        const QStringList before = serverState(server);
        const RestoreResult r = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {},
                                              backup::LossKeys(backup::ServerRestoreLosses(entry, sources(folder, server))));
        if (said.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.text));
            QVERIFY2(r.text.contains(u"30 πελάτες"_s), qPrintable(r.text));
            QVERIFY2(!r.text.contains(u"δεν τα έφτιαξε το πρόγραμμα"_s), qPrintable(r.text));
            // Named in one sentence after the counts, only where there was something to make again.
            const qsizetype told = r.text.indexOf(u"Η επαναφορά έφτιαξε ξανά ή ενεργοποίησε ξανά στο γραφείο \""_s);
            QVERIFY2(remade.isEmpty() ? told < 0 : told > r.text.indexOf(u"30 πελάτες"_s) && r.text.indexOf(remade, told) > told,
                     qPrintable(r.text));
            QCOMPARE(differs(entry, server), QString());
            OfficePair o(server);
            QCOMPARE(MissingFromSchema(*o.main, DbFile::Main), QStringList());
            QCOMPARE(MissingFromSchema(*o.user, DbFile::User), QStringList());
            // Made with its counter: a station's next client is numbered after the backup's.
            o.main->Execute(u"INSERT INTO clients (cl_uid) VALUES ('C31')"_s);
            QCOMPARE(o.main->Scalar(u"SELECT cl_id FROM clients WHERE cl_uid = 'C31'"_s).toInt(), 31);
            return;
        }
        QVERIFY(!r.ok);
        QVERIFY2(r.text.contains(said), qPrintable(r.text));
        QVERIFY2(r.text.contains(u"έμειναν όπως ήταν"_s), qPrintable(r.text));
        QCOMPARE(serverState(server), before);
        // Refused before anything was done: what is there was not even kept as a backup.
        QCOMPARE(int(ListBackups(backups()).size()), said.contains(u"στη θέση"_s) ? 1 : 2);
    }

    // Every way the restore reaches what the administrator made is named before it: a table of his
    // that inherits clients (its rows neither taken into the backup as the office's nor emptied),
    // his rules on delete and on insert, a cascade to its end and his rule and trigger on a table
    // it reaches two keys away, and a plain key that would stop the restore, named with what to do
    // before anything is done. «Όχι» leaves all as it was, and an agreement holds for the rows the
    // question counted: more since then is asked again.
    void aRestoreNamesEveryWayItReachesOthersData()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 20);
        const auto run = [&](const char* sql) { OfficePair(server).main->Execute(QString::fromUtf8(sql)); };
        for (const char* sql : {"CREATE SCHEMA extra",
                                "CREATE TABLE extra.vip_clients (vip text) INHERITS (main.clients)",
                                "INSERT INTO extra.vip_clients (cl_id, cl_uid, cl_lastname, vip) VALUES (1001, 'V1', 'Α', 'ναι'), (1002, 'V2', 'Β', 'ναι'), (1003, 'V3', 'Γ', 'ναι')",
                                "CREATE TABLE extra.notes (cl_uid text, said text)",
                                "INSERT INTO extra.notes SELECT cl_uid, 'σημείωση' FROM ONLY main.clients ORDER BY cl_id LIMIT 6",
                                "CREATE RULE drop_notes AS ON DELETE TO main.clients DO ALSO DELETE FROM extra.notes WHERE cl_uid = OLD.cl_uid",
                                "CREATE TABLE extra.log (cl_uid text)",
                                "CREATE RULE log_adds AS ON INSERT TO main.clients DO ALSO INSERT INTO extra.log VALUES (NEW.cl_uid)",
                                "CREATE TABLE extra.calls (call_id bigint PRIMARY KEY, cl_id bigint REFERENCES main.clients (cl_id) ON DELETE CASCADE)",
                                "INSERT INTO extra.calls SELECT cl_id, cl_id FROM ONLY main.clients ORDER BY cl_id LIMIT 5",
                                "CREATE TABLE extra.call_notes (call_id bigint REFERENCES extra.calls ON DELETE CASCADE, said text)",
                                "INSERT INTO extra.call_notes SELECT call_id, 'σημείωμα' FROM extra.calls, generate_series(1, 8)",
                                // His rule and his trigger on the table the cascade reaches second.
                                "CREATE TABLE extra.gone_notes (said text)",
                                "CREATE RULE keep_gone AS ON DELETE TO extra.call_notes DO ALSO INSERT INTO extra.gone_notes VALUES (OLD.said)",
                                "CREATE TABLE extra.fired (n bigint NOT NULL)",
                                "INSERT INTO extra.fired VALUES (0)",
                                "CREATE FUNCTION extra.count_gone() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                "UPDATE extra.fired SET n = n + 1; RETURN NULL; END $f$",
                                "CREATE TRIGGER count_gone AFTER DELETE ON extra.call_notes FOR EACH ROW EXECUTE FUNCTION extra.count_gone()",
                                "CREATE TABLE extra.contracts (cl_id bigint REFERENCES main.clients (cl_id))",
                                "INSERT INTO extra.contracts SELECT cl_id FROM ONLY main.clients ORDER BY cl_id LIMIT 2"})
            run(sql);
        OfficePair(server).main->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        // The backup holds the office's 20 clients, not his 3 beside them.
        const BackupResult backup = TakeBackup(sources(folder, server), backups(), {.now = T0});
        QVERIFY2(backup.ok, qPrintable(backup.error));
        const BackupEntry entry = taken(backup);
        QCOMPARE(entry.manifest.clients, qint64(20));
        QCOMPARE(Database::OpenReadOnly(QDir(entry.path).filePath(entry.manifest.file(u"main"_s)->name))->CounterValue(u"clients"_s),
                 qint64(20));
        fill(server, 2);
        const auto his = [&] {
            OfficePair o(server);
            QStringList state;
            for (const char* sql : {"SELECT count(*) FROM main.clients",
                                    "SELECT count(*) FROM extra.vip_clients", "SELECT count(*) FROM extra.notes",
                                    "SELECT count(*) FROM extra.log", "SELECT count(*) FROM extra.calls",
                                    "SELECT count(*) FROM extra.call_notes", "SELECT count(*) FROM extra.contracts",
                                    "SELECT count(*) FROM extra.gone_notes", "SELECT n FROM extra.fired"})
                state << o.main->Scalar(QString::fromUtf8(sql)).toString();
            return state;
        };

        // His plain key would refuse the delete: named, with what to do, and nothing is done.
        std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        const QString stop = backup::OthersStopText(losses, server);
        for (const QString& named : {u"ο πίνακας \"extra.contracts\" δείχνει με 2 εγγραφές στον πίνακα \"clients\""_s,
                                     u"ON DELETE CASCADE ή ON DELETE SET NULL"_s})
            QVERIFY2(stop.contains(named), qPrintable(stop));
        QStringList before = his();
        RestoreResult r = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY(!r.ok);
        QCOMPARE(r.text, stop);
        QCOMPARE(his(), before);
        QCOMPARE(int(ListBackups(backups()).size()), 1);
        settings().DBFolder = server;
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        const QStringList command{u"Orvalis"_s, u"--restore"_s, entry.path};
        {
            // "--restore" says it before any question it could not act on.
            ScriptedInput input;
            input.lines = {u"διαχειριστής"_s, u"σωστός"_s, u"ναι"_s};
            QString out, err;
            QTextStream os(&out), es(&err);
            QCOMPARE(RunRestoreCommand(command, os, es, input), 1);
            es.flush();
            QVERIFY2(err.contains(stop), qPrintable(err));
            QCOMPARE(input.prompts.filter(u"(ναι/όχι)"_s).size(), 0);
            QCOMPARE(his(), before);
        }
        run("DELETE FROM extra.contracts");

        losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        QCOMPARE(backup::OthersStopText(losses, server), QString());
        const QString question = backup::OthersLossQuestion(losses, server);
        for (const QString& named : {u"ο πίνακας \"extra.vip_clients\" κληρονομεί (INHERITS) τον πίνακα \"clients\": οι 3 εγγραφές"_s,
                                     u"ο κανόνας (rule) \"drop_notes\" του πίνακα \"clients\" (ON DELETE)"_s,
                                     u"ο κανόνας (rule) \"log_adds\" του πίνακα \"clients\" (ON INSERT)"_s,
                                     u"ο πίνακας \"extra.calls\", που δείχνει στον πίνακα \"clients\" (ON DELETE CASCADE), θα χάσει 5 εγγραφές"_s,
                                     u"ο πίνακας \"extra.call_notes\", που δείχνει στον πίνακα \"extra.calls\" (ON DELETE CASCADE), θα χάσει 40 εγγραφές"_s,
                                     u"ο κανόνας (rule) \"keep_gone\" του πίνακα \"extra.call_notes\" (ON DELETE)"_s,
                                     u"το έναυσμα (trigger) \"count_gone\" του πίνακα \"extra.call_notes\""_s})
            QVERIFY2(question.contains(named), qPrintable(question));
        QVERIFY2(!question.contains(u"contracts"_s), qPrintable(question));

        // «Όχι» at the terminal, and then a «ναι» to a question that counted fewer rows than there
        // are by the time the restore runs (his tool adds a call meanwhile): asked again, refused.
        struct Meanwhile : ScriptedInput
        {
            std::function<void()> onQuestion;
            std::optional<QString> line(const QString& prompt, bool secret) override
            {
                if (prompt.contains(u"(ναι/όχι)"_s) && onQuestion)
                    std::exchange(onQuestion, {})();
                return ScriptedInput::line(prompt, secret);
            }
        };
        before = his();
        for (const bool meanwhile : {false, true}) {
            Meanwhile input;
            input.lines = {u"διαχειριστής"_s, u"σωστός"_s};
            input.lines.push_back(meanwhile ? u"ναι"_s : u"όχι"_s);
            if (meanwhile) {
                input.lines.push_back(u"όχι"_s);
                input.onQuestion = [&] {
                    run("INSERT INTO extra.calls SELECT cl_id, cl_id FROM ONLY main.clients ORDER BY cl_id OFFSET 5 LIMIT 1");
                    run("INSERT INTO extra.call_notes SELECT 6, 'σημείωμα' FROM generate_series(1, 8)");
                };
            }
            QString out, err;
            QTextStream os(&out), es(&err);
            QCOMPARE(RunRestoreCommand(command, os, es, input), 1);
            es.flush();
            QCOMPARE(input.prompts.filter(u"(ναι/όχι)"_s).size(), meanwhile ? 2 : 1);
            if (meanwhile) {
                QVERIFY2(input.prompts.last().contains(u"θα χάσει 48 εγγραφές"_s), qPrintable(input.prompts.last()));
                QVERIFY2(err.contains(u"χωρίς να το έχει εγκρίνει ο διαχειριστής"_s), qPrintable(err));
                before[4] = u"6"_s;
                before[5] = u"48"_s;
            }
            QCOMPARE(his(), before);
        }
        QCOMPARE(int(ListBackups(backups()).size()), 1);

        // Agreed as counted now: the office's rows are the backup's, his child's stay beside them.
        losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        r = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY2(r.ok, qPrintable(r.text));
        QCOMPARE(differs(entry, server), QString());
        QVERIFY2(r.text.contains(u"20 πελάτες"_s), qPrintable(r.text));
        for (const QString& said : {u"εκτελέστηκε ο κανόνας (rule) \"drop_notes\""_s,
                                    u"ο πίνακας \"extra.call_notes\", που δείχνει στον πίνακα \"extra.calls\", έχασε 48 εγγραφές"_s,
                                    u"οι 3 εγγραφές του πίνακα \"extra.vip_clients\""_s})
            QVERIFY2(r.text.contains(said), qPrintable(r.text));
        const QStringList after = his();
        // His rule and his trigger, agreed to, acted on each of the 48 notes the cascade took.
        QCOMPARE(after.mid(1), (QStringList{u"3"_s, u"0"_s, u"22"_s, u"0"_s, u"0"_s, u"0"_s, u"48"_s, u"48"_s}));
    }

    // Rows a cascade reaches by two keys, and the rows below them, are told once each: the count
    // asked is the count gone. His table "links" points at clients and at estates, his
    // "link_notes" at the links, most of them at a link of an estate alone.
    void aCascadeReachedTwiceIsCountedAsItGoes()
    {
        TestFolder folder;
        const QString server = officeBackedUpByItsCommand(folder, 20);
        const BackupEntry entry = ListBackups(CurrentBackupFolder()).front();
        for (const char* sql : {"CREATE SCHEMA office",
                                "CREATE TABLE office.links (link_id bigint PRIMARY KEY, "
                                "cl_id bigint REFERENCES main.clients (cl_id) ON DELETE CASCADE, "
                                "est_id bigint REFERENCES main.estates (est_id) ON DELETE CASCADE)",
                                "INSERT INTO office.links SELECT cl_id, cl_id, (SELECT min(est_id) FROM main.estates) FROM ONLY main.clients "
                                "ORDER BY cl_id LIMIT 4",
                                "INSERT INTO office.links SELECT 100, NULL, min(est_id) FROM main.estates",
                                "INSERT INTO office.links VALUES (200, NULL, NULL)",
                                "CREATE TABLE office.link_notes (link_id bigint REFERENCES office.links ON DELETE CASCADE, said text)",
                                "INSERT INTO office.link_notes SELECT 100, 'σημείωμα' FROM generate_series(1, 10)",
                                "INSERT INTO office.link_notes SELECT min(link_id), 'σημείωμα' FROM office.links",
                                "INSERT INTO office.link_notes VALUES (200, 'μένει')"})
            OfficePair(server).main->Execute(QString::fromUtf8(sql));
        const std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        QCOMPARE(backup::OthersStopText(losses, server), QString());
        const QString question = backup::OthersLossQuestion(losses, server);
        for (const QString& asked : {u"ο πίνακας \"office.links\", που δείχνει στους πίνακες \"clients\", \"estates\" (ON DELETE CASCADE), θα χάσει 5 εγγραφές"_s,
                                     u"ο πίνακας \"office.link_notes\", που δείχνει στον πίνακα \"office.links\" (ON DELETE CASCADE), θα χάσει 11 εγγραφές"_s})
            QVERIFY2(question.contains(asked), qPrintable(question));
        const RestoreResult r = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY2(r.ok, qPrintable(r.text));
        for (const QString& told : {u"ο πίνακας \"office.links\", που δείχνει στους πίνακες \"clients\", \"estates\", έχασε 5 εγγραφές"_s,
                                    u"ο πίνακας \"office.link_notes\", που δείχνει στον πίνακα \"office.links\", έχασε 11 εγγραφές"_s})
            QVERIFY2(r.text.contains(told), qPrintable(r.text));
        OfficePair o(server);
        QCOMPARE(o.main->Scalar(u"SELECT count(*) FROM office.links"_s).toLongLong(), 1);
        QCOMPARE(o.main->Scalar(u"SELECT string_agg(said, ',') FROM office.link_notes"_s).toString(), u"μένει"_s);
    }

    // What of others would make the restore fail is named with the way on before anything is
    // asked, and the office stays as it was, every row of every table: a key whose default names a
    // client the restore removes, or a row its cascade takes, a key checked at the commit (whatever points, even nothing: the
    // checks each delete leaves waiting stop the restore's schema step), a rule that takes the
    // place of the restore's delete.
    void whatWouldStopTheRestoreIsRefusedBeforeTheQuestion_data()
    {
        QTest::addColumn<QStringList>("his");
        QTest::addColumn<QString>("named");
        QTest::newRow("a key set to its default")
            << QStringList{u"CREATE TABLE office.holds (cl_id bigint DEFAULT 1 REFERENCES main.clients (cl_id) ON DELETE SET DEFAULT)"_s,
                           u"INSERT INTO office.holds SELECT cl_id FROM ONLY main.clients ORDER BY cl_id DESC LIMIT 3"_s}
            << u"ο πίνακας \"office.holds\" δείχνει με 3 εγγραφές στον πίνακα \"clients\" (ON DELETE SET DEFAULT)"_s;
        QTest::newRow("a key set to its default, beyond a cascade")
            << QStringList{u"CREATE TABLE office.links (id bigint PRIMARY KEY, cl_id bigint REFERENCES main.clients (cl_id) ON DELETE CASCADE)"_s,
                           u"INSERT INTO office.links SELECT cl_id, cl_id FROM ONLY main.clients"_s,
                           u"CREATE TABLE office.notes (link_id bigint DEFAULT 1 REFERENCES office.links (id) ON DELETE SET DEFAULT)"_s,
                           u"INSERT INTO office.notes SELECT id FROM office.links ORDER BY id DESC LIMIT 2"_s}
            << u"ο πίνακας \"office.notes\" δείχνει με 2 εγγραφές στον πίνακα \"office.links\" (ON DELETE SET DEFAULT)"_s;
        QTest::newRow("a key checked at the commit")
            << QStringList{u"CREATE TABLE office.pending (cl_id bigint REFERENCES main.clients (cl_id) DEFERRABLE INITIALLY DEFERRED)"_s,
                           u"INSERT INTO office.pending SELECT cl_id FROM ONLY main.clients ORDER BY cl_id LIMIT 3"_s,
                           u"INSERT INTO office.pending SELECT max(cl_id) FROM ONLY main.clients"_s}
            << u"ο πίνακας \"office.pending\" δείχνει στον πίνακα \"clients\" με τον περιορισμό \"pending_cl_id_fkey\" (DEFERRABLE INITIALLY DEFERRED), που ο διακομιστής ελέγχει στο τέλος της επαναφοράς και γι' αυτό τη σταματά, όσες εγγραφές κι αν δείχνουν (τώρα 4 εγγραφές)"_s;
        QTest::newRow("a key checked at the commit, no row pointing")
            << QStringList{u"CREATE TABLE office.pending (cl_id bigint REFERENCES main.clients (cl_id) DEFERRABLE INITIALLY DEFERRED)"_s}
            << u"ο πίνακας \"office.pending\" δείχνει στον πίνακα \"clients\" με τον περιορισμό \"pending_cl_id_fkey\" (DEFERRABLE INITIALLY DEFERRED)"_s;
        QTest::newRow("a rule in place of the delete")
            << QStringList{u"CREATE RULE keep_clients AS ON DELETE TO main.clients DO INSTEAD NOTHING"_s}
            << u"ο κανόνας (rule) \"keep_clients\" του πίνακα \"clients\" (ON DELETE DO INSTEAD)"_s;
    }
    void whatWouldStopTheRestoreIsRefusedBeforeTheQuestion()
    {
        QFETCH(QStringList, his);
        QFETCH(QString, named);
        TestFolder folder;
        const QString server = officeBackedUpByItsCommand(folder, 20);
        const BackupEntry entry = ListBackups(CurrentBackupFolder()).front();
        // A client the backup does not have.
        fill(server, 1);
        OfficePair(server).main->Execute(u"CREATE SCHEMA office"_s);
        for (const QString& sql : his)
            OfficePair(server).main->Execute(sql);
        // Every table's rows, counted and hashed.
        const auto office = [&] {
            auto db = Database::Open(server);
            QStringList state = serverState(server);
            const auto rs = db->OpenRecordset(u"SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                              "WHERE c.relkind = 'r' AND n.nspname IN ('main', 'user', 'office') ORDER BY 1, 2"_s);
            for (const QVariantList& row : rs->rows())
                state << db->Scalar(u"SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY t::text COLLATE BINARY), '')) FROM ONLY \"%1\".\"%2\" t"_s
                                        .arg(row.at(0).toString(), row.at(1).toString()))
                             .toString();
            return state;
        };
        const QStringList before = office();
        const std::vector<OthersLoss> losses = backup::ServerRestoreLosses(entry, sources(folder, server));
        const QString stop = backup::OthersStopText(losses, server);
        QVERIFY2(stop.contains(named), qPrintable(stop));
        QVERIFY2(stop.contains(u"ο διαχειριστής να"_s), qPrintable(stop));
        // At the terminal: told before any question, nothing done.
        ScriptedInput input;
        input.lines = {u"διαχειριστής"_s, u"σωστός"_s, u"ναι"_s, u"ναι"_s};
        QString out, err;
        QTextStream os(&out), es(&err);
        QCOMPARE(RunRestoreCommand({u"Orvalis"_s, u"--restore"_s, entry.path}, os, es, input), 1);
        es.flush();
        QVERIFY2(err.contains(stop), qPrintable(err));
        QCOMPARE(input.prompts.filter(u"(ναι/όχι)"_s).size(), 0);
        QCOMPARE(office(), before);
        // Agreed to all the same, the restore refuses it as it did.
        const RestoreResult r = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), {}, backup::LossKeys(losses));
        QVERIFY(!r.ok);
        QCOMPARE(r.text, stop);
        QCOMPARE(office(), before);
    }

    // A restore that stops after it began leaves the office as it was, catalogue and rows: the part
    // of the program it lost still lost, nothing of the backup's there. Its backup of what is there
    // refused by a full backup folder (the process may write no file as large as the office's
    // rows), or the process killed as the gate is held, once what is there was kept, and once the
    // rows were written and not yet committed. Then it runs whole, and the office is the backup's.
    void aRestoreStoppedOnTheWayChangesNothing_data()
    {
        QTest::addColumn<QString>("lost");
        QTest::newRow("a table lost") << u"DROP TABLE main.estates CASCADE"_s;
        QTest::newRow("the user schema lost") << u"DROP SCHEMA \"user\" CASCADE"_s;
    }
    void aRestoreStoppedOnTheWayChangesNothing()
    {
        QFETCH(QString, lost);
        TestFolder folder;
        const QString server = officeBackedUpByItsCommand(folder, 30);
        const QString backupFolder = CurrentBackupFolder();
        const BackupEntry entry = ListBackups(backupFolder).front();
        // The backup's files, as large as the restore writes them back for its check and its copy.
        rlim_t largest = 0;
        QTemporaryDir work;
        for (const QString& role : {u"main"_s, u"user"_s}) {
            const QString path = QDir(work.path()).filePath(role);
            QVERIFY(ExtractBackupFile(entry, role, path));
            largest = qMax(largest, rlim_t(QFileInfo(path).size()));
        }
        {
            auto db = Database::Open(server);
            // Some megabytes more than the backup holds: the copy of what is there can not be written.
            db->Execute(u"INSERT INTO clients (cl_uid, cl_notes) SELECT 'N' || n, repeat('σημείωση ', 400) FROM generate_series(1, 1000) n"_s);
            db->Execute(lost);
        }
        const QStringList before = serverState(server);
        const QStringList restore{u"--restore"_s, entry.path};
        {
            Command full(folder.path(), restore, false, largest + (1 << 20));
            full.process.write(u"διαχειριστής\nσωστός\n"_s.toUtf8());
            full.process.closeWriteChannel();
            QCOMPARE(full.finish(), 1);
            QVERIFY2(full.text().contains(u"η επαναφορά δεν έγινε"_s), qPrintable(full.text()));
        }
        QCOMPARE(serverState(server), before);
        const auto gateLetGo = [&] {
            auto db = Database::Open(server);
            for (QDeadlineTimer t(60000); !t.hasExpired(); QThread::msleep(20))
                if (db->Scalar(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"_s).toInt() == 0)
                    return true;
            return false;
        };
        for (const RestoreStep step : {RestoreStep::Checked, RestoreStep::CurrentKept, RestoreStep::CopiesWritten}) {
            Command killed(folder.path(), {u"--restore-killed"_s, QString::number(int(step)), server, backupFolder, entry.path}, false);
            killed.finish();
            QVERIFY2(killed.process.exitStatus() == QProcess::CrashExit, qPrintable(killed.text()));
            QVERIFY(gateLetGo());
            QCOMPARE(serverState(server), before);
        }
        // The last kill left its journal, of a transaction that never committed: nothing to finish.
        QVERIFY(QFileInfo::exists(folder.file(u"Orvalis.restore-journal"_s)));
        Command again(folder.path(), restore, false);
        again.process.write(u"διαχειριστής\nσωστός\n"_s.toUtf8());
        again.process.closeWriteChannel();
        QVERIFY2(again.finish() == 0, qPrintable(again.text()));
        QVERIFY2(!again.text().contains(u"διακοπεί"_s), qPrintable(again.text()));
        QVERIFY2(again.text().contains(u"30 πελάτες"_s), qPrintable(again.text()));
        QCOMPARE(differs(entry, server), QString());
        OfficePair o(server);
        QCOMPARE(MissingFromSchema(*o.main, DbFile::Main), QStringList());
        QCOMPARE(MissingFromSchema(*o.user, DbFile::User), QStringList());
    }

    // What a restore keeps of a damaged office before it replaces it (the server's copy of it as it
    // is, the table it lost an empty part) is never taken for the office: a second "latest", after a
    // whole restore or one killed right after that copy, brings the good backup's rows; the lists
    // say what the copy is, and naming it asks, naming what it lacks. A folder's office keeps its
    // damaged files aside instead, and "latest" is the good backup there too.
    void aCopyOfTheDamagedOfficeIsNeverLatest_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("killed");   // after the copy of what was there, else restored whole
        QTest::newRow("server, restored") << false << false;
        QTest::newRow("server, killed after its copy") << false << true;
        QTest::newRow("folder, restored") << true << false;
        QTest::newRow("folder, killed after its copy") << true << true;
    }
    void aCopyOfTheDamagedOfficeIsNeverLatest()
    {
        QFETCH(bool, inFolder);
        QFETCH(bool, killed);
        if (inFolder && ServerCluster::Selected())
            QSKIP("a test folder of the server's run holds no office files: the plain run restores the folder's");
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString place = inFolder ? folder.path().chopped(1) : ServerCluster::Shared().officeDatabase();
        fill(place, 30);
        OfficePair(place).main->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        settings().DBFolder = place;
        QVERIFY(SaveSettings() && SaveIniSettings(false));
        const QString backupFolder = CurrentBackupFolder();
        const BackupResult taken = TakeBackup(CurrentBackupSources(), backupFolder, {.now = T0});
        QVERIFY2(taken.ok, qPrintable(taken.error));
        const BackupEntry good = ListBackups(backupFolder).front();
        OfficePair(place).main->Execute(inFolder ? u"DROP TABLE clients"_s : u"DROP TABLE main.clients CASCADE"_s);

        const auto restore = [&](const QString& word) {
            auto command = std::make_unique<Command>(folder.path(), QStringList{u"--restore"_s, word}, false);
            command->process.write("διαχειριστής\nσωστός\n");
            command->process.closeWriteChannel();
            command->finish();
            return command;
        };
        if (killed) {
            Command cut(folder.path(), {u"--restore-killed"_s, QString::number(int(RestoreStep::CurrentKept)), place, backupFolder, good.path},
                        false);
            cut.finish();
            QVERIFY2(cut.process.exitStatus() == QProcess::CrashExit, qPrintable(cut.text()));
        } else {
            const auto whole = restore(good.name);
            QVERIFY2(whole->process.exitCode() == 0 && whole->text().contains(u"30 πελάτες"_s), qPrintable(whole->text()));
            QCOMPARE(differs(good, place), QString());
            // The office damaged again the same way: only the good backup can bring it back.
            OfficePair(place).main->Execute(inFolder ? u"DROP TABLE clients"_s : u"DROP TABLE main.clients CASCADE"_s);
        }
        const std::vector<BackupEntry> after = ListBackups(backupFolder);
        QCOMPARE(int(after.size()), inFolder ? 1 : 2);
        if (!inFolder) {
            const BackupEntry& copy = after.front();
            QCOMPARE(copy.manifest.kind, u"before-restore"_s);
            QCOMPARE(copy.manifest.lacks, QStringList{u"table:clients"_s});
            Command list(folder.path(), {u"--restore"_s}, false);
            list.process.closeWriteChannel();
            QCOMPARE(list.finish(), 0);
            QVERIFY2(list.text().contains(copy.name + u'\t') && list.text().contains(u"(πριν από την επαναφορά — χωρίς τον πίνακα \"clients\")"_s),
                     qPrintable(list.text()));
            // Named without an answer: refused, naming what it lacks, and the office left as it is.
            const QStringList before = serverState(place);
            const auto named = restore(copy.name);
            QVERIFY2(named->process.exitCode() == 1 && named->text().contains(u"χωρίς τον πίνακα \"clients\""_s)
                         && named->text().contains(u"Δεν έγινε επαναφορά"_s),
                     qPrintable(named->text()));
            QCOMPARE(serverState(place), before);
        }
        const auto latest = restore(u"latest"_s);
        QVERIFY2(latest->process.exitCode() == 0 && latest->text().contains(u"30 πελάτες"_s), qPrintable(latest->text()));
        QCOMPARE(differs(good, place), QString());
        // The same command again finds the office whole and still takes the good backup.
        const auto again = restore(u"latest"_s);
        QVERIFY2(again->process.exitCode() == 0 && again->text().contains(good.manifest.time.toString(u"dd/MM/yyyy HH:mm:ss"_s)),
                 qPrintable(again->text()));
        QCOMPARE(OfficePair(place).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 30);
    }

    // An office of an earlier release, whole at its version, is no damaged office: the restore's
    // copy of it as it is lacks nothing, and is the newest backup "latest" may take.
    void aCopyOfAnEarlierOfficeLacksNothing()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        const BackupEntry entry = filledBackup(folder, server, 5);
        QVERIFY(!entry.path.isEmpty());
        {
            // As the release before the identity's copy left the user file.
            OfficePair o(server);
            o.user->Execute(u"DROP TABLE %1"_s.arg(o.user->Qualified(u"office_identity"_s)));
            o.user->SetSchemaVersion(IdentityCopyVersion - 1);
        }
        const RestoreResult restored = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600));
        QVERIFY2(restored.ok, qPrintable(restored.text));
        const BackupEntry copy = ListBackups(backups()).front();
        QCOMPARE(copy.manifest.kind, u"before-restore"_s);
        QCOMPARE(copy.manifest.lacks, QStringList());
    }

    // A restore into the server killed once it committed, as this station's appointments were
    // written beside their file or between its photos: the next "--restore" finishes it from its
    // journal, every photo back and counted, the appointments in place, and no journal left.
    // A failure after the rows committed leaves the server restored and the rest to be finished:
    // what the restore says is that, never an office left as it was.
    void aFailureAfterTheCommitIsToldAsSuch()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        const BackupEntry entry = filledBackup(folder, server, 5);
        QVERIFY(!entry.path.isEmpty());
        OfficePair(server).main->Execute(u"DELETE FROM clients WHERE cl_uid = 'C1'"_s);
        QVERIFY(!differs(entry, server).isEmpty());
        const RestoreResult restored = RestoreBackup(entry, sources(folder, server), backups(), T0.addSecs(3600), [](RestoreStep s) {
            if (s == RestoreStep::Swapped)
                throw DatabaseError(10, u"disk I/O error"_s);
        });
        QVERIFY(!restored.ok);
        QVERIFY2(restored.text.contains(u"μπήκαν στον διακομιστή"_s) && !restored.text.contains(u"έμειναν όπως ήταν"_s),
                 qPrintable(restored.text));
        QCOMPARE(differs(entry, server), QString());
    }

    void aServerRestoreCutAfterItsCommitIsFinished_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("appointments written beside") << int(RestoreStep::AppointmentsWritten);
        QTest::newRow("one photo restored") << int(RestoreStep::PhotoRestored);
    }
    void aServerRestoreCutAfterItsCommitIsFinished()
    {
        QFETCH(int, step);
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES ('Υπογραφή', '2024-03-05', '10:00:00')"_s);
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        const BackupSources from = sources(folder, server);
        const auto photo = [&](int i) { return photoIn(from.photosFolder, i); };
        const BackupEntry entry = photosBackedUpThenLost(folder, server, from.photosFolder, 3);
        QCOMPARE(int(entry.manifest.photos.size()), 3);
        settings().DBFolder = server;
        settings().StationCode = from.stationCode;
        const auto cleared = qScopeGuard([] { settings().StationCode.clear(); });
        QVERIFY(SaveSettings() && SaveIniSettings(false));

        Command killed(folder.path(), {u"--restore-killed"_s, QString::number(step), server, backups(), entry.path}, false);
        killed.finish();
        QVERIFY2(killed.process.exitStatus() == QProcess::CrashExit, qPrintable(killed.text()));
        const QString journal = folder.file(u"Orvalis.restore-journal"_s);
        QVERIFY(QFileInfo::exists(journal));
        QCOMPARE(int(QDir(from.photosFolder).entryList(QDir::Files).size()), step == int(RestoreStep::PhotoRestored) ? 1 : 0);

        Command next(folder.path(), {u"--restore"_s}, false);
        next.process.closeWriteChannel();
        next.finish();
        QVERIFY2(next.text().contains(u"ολοκληρώθηκε τώρα: 3 φωτογραφίες"_s), qPrintable(next.text()));
        QCOMPARE(next.text().contains(u"1 ραντεβού"_s), step == int(RestoreStep::AppointmentsWritten));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(FileBytes(photo(i).first), photo(i).second);
        QCOMPARE(Database::OpenReadOnly(folder.file(u"Apprem.MDB"_s))->Scalar(u"SELECT count(*) FROM appointments"_s).toInt(), 1);
        QCOMPARE(differs(entry, server), QString());
        QVERIFY(!QFileInfo::exists(journal));
        QVERIFY(!QFileInfo::exists(folder.file(u"Apprem.MDB.restoring"_s)));
    }

    // A restore into the server cut after its commit, then finished by the same station once its
    // settings reach the shared photos folder by another path (the one the restore wrote through
    // gone): the photos go to the settings' folder and nothing is made at the old path; an
    // appointment and a photo saved since the cut are kept, the backup's versions beside them.
    void aServerRestoreFinishedKeepsWhatWasSavedSince()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES ('Υπογραφή', '2024-03-05', '10:00:00')"_s);
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        QTemporaryDir share;
        const QString photos = share.filePath(u"photos"_s), other = share.filePath(u"other-mount"_s);
        QVERIFY(QDir().mkpath(photos) && QFile::link(photos, other));
        const BackupSources from = sources(folder, server);
        const auto photo = [&](int i) { return photoIn(photos, i); };
        const BackupEntry entry = photosBackedUpThenLost(folder, server, photos, 2);
        QCOMPARE(int(entry.manifest.photos.size()), 2);
        // The station's own path to the share, which the restore writes through.
        QVERIFY(QFile::link(photos, from.photosFolder));
        settings().DBFolder = server;
        settings().StationCode = from.stationCode;
        settings().ServerPhotosFolder = other;
        const auto cleared = qScopeGuard([] {
            settings().StationCode.clear();
            settings().ServerPhotosFolder.clear();
        });
        QVERIFY(SaveSettings() && SaveIniSettings(false));

        Command killed(folder.path(), {u"--restore-killed"_s, QString::number(int(RestoreStep::Swapped)), server, backups(), entry.path}, false);
        killed.finish();
        QVERIFY2(killed.process.exitStatus() == QProcess::CrashExit, qPrintable(killed.text()));
        QVERIFY(QFile::remove(from.photosFolder));
        Database::Open(folder.file(u"Apprem.MDB"_s))
            ->Execute(u"INSERT INTO appointments (app_subject, app_date, app_time) VALUES ('Νέο', '2024-03-06', '11:00:00')"_s);
        WriteFileBytes(photo(0).first, "saved since");

        const auto next = [&] {
            Command c(folder.path(), {u"--restore"_s}, false);
            c.process.closeWriteChannel();
            c.finish();
            return c.text();
        };
        const QString aside = u".from-backup-2024-03-04_100000"_s;
        // The share not mounted at the settings' path: told, nothing made there, the photos owed.
        QVERIFY(QFile::remove(other));
        QString told = next();
        QVERIFY2(told.contains(u"δεν ολοκληρώθηκε ακόμη"_s) && told.contains(u"δεν υπάρχει"_s) && told.contains(u"Apprem.MDB"_s + aside),
                 qPrintable(told));
        QVERIFY(!QFileInfo::exists(other) && !QFileInfo(other).isSymLink());
        QVERIFY(QFileInfo::exists(folder.file(u"Orvalis.restore-journal"_s)));
        QVERIFY(QFile::link(photos, other));
        told = next();
        QVERIFY2(told.contains(u"ολοκληρώθηκε τώρα: 1 φωτογραφία"_s) && told.contains(u"p0.jpg"_s + aside), qPrintable(told));
        QCOMPARE(FileBytes(photo(0).first), QByteArray("saved since"));
        QCOMPARE(FileBytes(photo(0).first + aside), photo(0).second);
        QCOMPARE(FileBytes(photo(1).first), photo(1).second);
        QVERIFY(!QFileInfo::exists(from.photosFolder));
        const auto subjects = [](const QString& path) {
            return Database::OpenReadOnly(path)->Scalar(u"SELECT group_concat(app_subject) FROM appointments"_s).toString();
        };
        QCOMPARE(subjects(folder.file(u"Apprem.MDB"_s)), u"Νέο"_s);
        QCOMPARE(subjects(folder.file(u"Apprem.MDB"_s + aside)), u"Υπογραφή"_s);
        QVERIFY(!QFileInfo::exists(folder.file(u"Orvalis.restore-journal"_s)));
    }

    // A move onto a server whose schema lacks a table of the program (half made there, or dropped)
    // makes it and carries its rows: it is never left behind as someone else's.
    void aMoveMakesATableTheNewPlaceLacks()
    {
        TestFolder folder;
        dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name) VALUES ('XX', 'Δοκιμαστική')"_s);
        const qint64 languages = dbMain->Scalar(u"SELECT count(*) FROM languages"_s).toLongLong();
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        OfficePair(server).main->Execute(u"DROP TABLE main.languages"_s);
        const MoveResult moved = MoveOffice(folder.path().chopped(1), server);
        QVERIFY2(moved.ok, qPrintable(moved.text));
        QVERIFY2(!moved.text.contains(u"languages"_s), qPrintable(moved.text));
        OfficePair o(server);
        QCOMPARE(o.main->Scalar(u"SELECT count(*) FROM languages"_s).toLongLong(), languages);
        QCOMPARE(MissingFromSchema(*o.main, DbFile::Main), QStringList());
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

    // A damaged office is never kept as a sound one, nor made whole by emptying what it lost: with a
    // table or a column of the program gone, on the server or in the folder's files, "--backup"
    // refuses naming it and the restore as the way on, and leaves no backup "latest" could take;
    // OrvalisSetup, the office named or read from the station's settings, refuses as well and makes
    // nothing, and a move refuses to carry it; "--restore latest" then brings back every row of the
    // good backup.
    void aDamagedOfficeIsNeitherBackedUpNorMadeWholeEmpty_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("stillLost");   // asked of the main database: 1 while the damage is there
        const QString noClients = u"SELECT CASE WHEN to_regclass('main.clients') IS NULL THEN 1 ELSE 0 END"_s;
        QTest::newRow("server, a table dropped") << false << u"DROP TABLE main.clients CASCADE"_s << u"λείπει ο πίνακας \"clients\""_s
                                                 << noClients;
        QTest::newRow("server, a column dropped")
            << false << u"ALTER TABLE main.clients DROP COLUMN cl_notes CASCADE"_s << u"λείπει η στήλη \"clients.cl_notes\""_s
            << u"SELECT CASE WHEN EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'main' "
               "AND table_name = 'clients' AND column_name = 'cl_notes') THEN 0 ELSE 1 END"_s;
        QTest::newRow("server, a table of the user schema dropped")
            << false << u"DROP TABLE \"user\".coworkers CASCADE"_s << u"λείπει ο πίνακας \"coworkers\""_s
            << u"SELECT CASE WHEN to_regclass('\"user\".coworkers') IS NULL THEN 1 ELSE 0 END"_s;
        QTest::newRow("server, the user schema dropped")
            << false << u"DROP SCHEMA \"user\" CASCADE"_s << u"λείπει το σχήμα «user» του προγράμματος"_s
            << u"SELECT CASE WHEN to_regnamespace('user') IS NULL THEN 1 ELSE 0 END"_s;
        QTest::newRow("server, its version emptied")
            << false << u"DELETE FROM main.schema_version"_s << u"ο πίνακας \"main.schema_version\" είναι άδειος"_s
            << u"SELECT CASE WHEN EXISTS (SELECT 1 FROM main.schema_version) THEN 0 ELSE 1 END"_s;
        QTest::newRow("folder, a table dropped") << true << u"DROP TABLE clients"_s << u"λείπει ο πίνακας \"clients\""_s
                                                 << u"SELECT count(*) = 0 FROM sqlite_master WHERE name = 'clients'"_s;
        QTest::newRow("folder, a column dropped") << true << u"ALTER TABLE clients DROP COLUMN cl_notes"_s
                                                  << u"λείπει η στήλη \"clients.cl_notes\""_s
                                                  << u"SELECT count(*) = 0 FROM pragma_table_info('clients') WHERE name = 'cl_notes'"_s;
    }
    void aDamagedOfficeIsNeitherBackedUpNorMadeWholeEmpty()
    {
        QFETCH(bool, inFolder);
        QFETCH(QString, damage);
        QFETCH(QString, named);
        QFETCH(QString, stillLost);
        TestFolder folder;
        const QString office = officeBackedUpByItsCommand(folder, 30, inFolder);
        const QString backupFolder = CurrentBackupFolder();
        QCOMPARE(ListBackups(backupFolder).size(), qsizetype(1));
        {
            OfficePair o(office);
            (damage.contains(u"coworkers"_s) ? o.user : o.main)->Execute(damage);
        }
        const auto lost = [&] {
            return Database::Open(inFolder ? QDir(office).filePath(u"Orvalis.MDB"_s) : office)->Scalar(stillLost).toInt() == 1;
        };
        QVERIFY(lost());

        // The first start's check of the place, as the setup step tells it: the restore, never the setup.
        if (!inFolder) {
            const QString fault = OfficeServerFault(office);
            for (const QString& said : {named, u"--restore latest"_s})
                QVERIFY2(fault.contains(said), qPrintable(fault));
            QVERIFY2(!fault.contains(u"OrvalisSetup --office"_s), qPrintable(fault));
        }

        Command backup(folder.path(), {u"--backup"_s}, false);
        QCOMPARE(backup.finish(), 1);
        for (const QString& said : {named, u"Δεν πάρθηκε αντίγραφο ασφαλείας"_s, u"--restore latest"_s})
            QVERIFY2(backup.text().contains(said), qPrintable(backup.text()));
        // The schedule's backup and the one asked for by hand alike, told as the office's own damage.
        const BackupResult scheduled = TakeBackup(sources(folder, office), backupFolder, {.now = QDateTime::currentDateTime()});
        QVERIFY2(!scheduled.ok && scheduled.liveDamaged && scheduled.error.contains(named), qPrintable(scheduled.error));
        QCOMPARE(ListBackups(backupFolder).size(), qsizetype(1));
        QVERIFY(lost());

        // The setup step, told the office or reading it from the station's settings.
        QTemporaryDir station;
        for (const QStringList& arguments : {QStringList{u"--folder"_s, station.path(), u"--office"_s, office},
                                             QStringList{u"--folder"_s, folder.path()}}) {
            const ProgramRun setup = RunProgram(u"OrvalisSetup"_s, arguments);
            QVERIFY2(setup.exitCode == 1, qPrintable(arguments.join(u' ') + u": "_s + setup.out + setup.err));
            for (const QString& said : {named, u"Δεν φτιάχτηκε τίποτα"_s, u"--restore latest"_s})
                QVERIFY2(setup.err.contains(said), qPrintable(setup.err));
            QVERIFY(lost());
        }
        // Nor moved, as whole, elsewhere.
        const MoveResult moved = MoveOffice(office, ServerCluster::Shared().emptyDatabase());
        QVERIFY2(!moved.ok && moved.text.contains(named), qPrintable(moved.text));

        Command restore(folder.path(), {u"--restore"_s, u"latest"_s}, false);
        restore.process.write(u"διαχειριστής\nσωστός\n"_s.toUtf8());
        restore.process.closeWriteChannel();
        QVERIFY2(restore.finish() == 0, qPrintable(restore.text()));
        QVERIFY(!lost());
        OfficePair o(office);
        QCOMPARE(o.main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 30);
        QCOMPARE(o.user->Scalar(u"SELECT count(*) FROM %1"_s.arg(o.user->Qualified(u"coworkers"_s))).toInt(), 1);
    }

    // "--backup" started while another station restores the office into the server (its gate held,
    // the tables it replaces locked in its transaction) says at the terminal, within its first
    // seconds, that it waits and for whose restore; once the restore ends, it takes its backup.
    void aBackupDuringAServerRestoreSaysSoAtTheTerminal()
    {
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 3);
        settings().DBFolder = server;
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(false));
        std::unique_ptr<PGconn, decltype(&PQfinish)> restore(PQconnectdb(server.toUtf8().constData()), &PQfinish);
        QCOMPARE(PQstatus(restore.get()), CONNECTION_OK);
        const auto run = [&](const char* sql) {
            std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(restore.get(), sql), &PQclear);
            return PQresultStatus(res.get()) == PGRES_COMMAND_OK || PQresultStatus(res.get()) == PGRES_TUPLES_OK;
        };
        QVERIFY(run("SET application_name = 'Orvalis-restore/ST-3/maria/1'"));
        QVERIFY(run("SELECT pg_advisory_lock(1330795074, 2)"));
        QVERIFY(run("BEGIN"));
        QVERIFY(run("LOCK TABLE main.clients IN ACCESS EXCLUSIVE MODE"));
        Command backup(folder.path(), {u"--backup"_s}, false);
        QVERIFY2(backup.awaits(u"ST-3 (χρήστης maria)"_s), qPrintable(backup.text()));
        QVERIFY2(backup.text().contains(u"επαναφορά"_s) && backup.text().contains(u"περιμένει"_s), qPrintable(backup.text()));
        QVERIFY(backup.process.state() != QProcess::NotRunning);
        restore.reset();
        QVERIFY2(backup.finish() == 0, qPrintable(backup.text()));
    }

    // A server's office keeps its photos in the folder the stations share, which a backup finds only
    // where its settings name it: one that does not find the photos the records name says so, counts
    // them in its manifest, and the restore list shows it; named and reached, they are held.
    void aServerBackupWithoutThePhotosFolderSaysSo()
    {
        TestFolder folder;
        folder.closeDatabases();
        const QString server = ServerCluster::Shared().officeDatabase();
        fill(server, 2);
        OfficePair(server).main->Execute(
            u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('I1', 1, 'E1-1.jpg'), ('I2', 1, 'E1-2.jpg'), ('I3', 1, 'E1-2.jpg')"_s);
        BackupSources from = sources(folder, server);
        QVERIFY(!QFileInfo::exists(from.photosFolder));
        const BackupResult without = TakeBackup(from, backups(), {.now = T0});
        QVERIFY2(without.ok, qPrintable(without.error));
        for (const QString& said : {u"δεν περιέχει 2 φωτογραφίες που ονομάζουν οι εγγραφές του γραφείου"_s, from.photosFolder,
                                    u"Photos Folder = "_s})
            QVERIFY2(without.leftOut.contains(said), qPrintable(without.leftOut));
        const BackupEntry entry = taken(without);
        QCOMPARE(entry.manifest.photosMissing, qint64(2));
        QVERIFY2(CheckedText(entry, QString()).contains(u"χωρίς 2 φωτογραφίες του γραφείου"_s), qPrintable(CheckedText(entry, QString())));

        // The shared folder named: every photo held, nothing said.
        QTemporaryDir shared;
        for (const QString& name : {u"E1-1.jpg"_s, u"E1-2.jpg"_s}) {
            QFile photo(QDir(shared.path()).filePath(name));
            QVERIFY(photo.open(QIODevice::WriteOnly) && photo.write("jpeg") == 4);
        }
        from.photosFolder = shared.path();
        const BackupResult with = TakeBackup(from, backups(), {.now = T0.addSecs(3600)});
        QVERIFY2(with.ok, qPrintable(with.error));
        QCOMPARE(with.leftOut, QString());
        QCOMPARE(taken(with).manifest.photosMissing, qint64(0));
        QCOMPARE(int(taken(with).manifest.photos.size()), 2);
    }

    // An office whose user database holds no copy of its identity (a user file made alone, or one
    // emptied) gets it from the setup step and from "--backup" as from a window's start: a damage of
    // its main file after that still leaves the office known.
    void everyProgramThatOpensTheOfficeKeepsTheIdentityCopy_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("setup");
        QTest::newRow("server, the setup step") << false << true;
        QTest::newRow("server, --backup") << false << false;
        QTest::newRow("folder, the setup step") << true << true;
        QTest::newRow("folder, --backup") << true << false;
    }
    void everyProgramThatOpensTheOfficeKeepsTheIdentityCopy()
    {
        QFETCH(bool, inFolder);
        QFETCH(bool, setup);
        TestFolder folder;
        folder.closeDatabases();
        dbAppointments.reset();
        QTemporaryDir files;
        if (inFolder) {
            CreateDatabaseFile(QDir(files.path()).filePath(u"Orvalis.MDB"_s), DbFile::Main);
            CreateDatabaseFile(QDir(files.path()).filePath(u"User.MDB"_s), DbFile::User);
        }
        const QString place = inFolder ? files.path() : ServerCluster::Shared().officeDatabase();
        fill(place, 2);
        {
            OfficePair o(place);
            o.user->Execute(u"DELETE FROM %1"_s.arg(o.user->Qualified(u"office_identity"_s)));
            QCOMPARE(IdentityCopy(*o.user), QString());
            QVERIFY(!OfficeIdentity(*o.main).isEmpty());
        }
        if (setup) {
            QTemporaryDir station;
            const ProgramRun run = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, place});
            QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        } else {
            settings().DBFolder = place;
            QVERIFY(SaveSettings() && SaveIniSettings(false));
            Command backup(folder.path(), {u"--backup"_s}, false);
            QVERIFY2(backup.finish() == 0, qPrintable(backup.text()));
        }
        OfficePair o(place);
        QCOMPARE(IdentityCopy(*o.user), OfficeIdentity(*o.main));
    }

    // The setup step makes again only what holds no rows (a view), and never advises removing a
    // schema that holds rows: an office that lost its "user" schema is one to restore, and schemas
    // of others named as the program's are nobody's to remove on the program's word.
    void theSetupStepEmptiesNothingAndAdvisesNoRemoval_data()
    {
        QTest::addColumn<bool>("office");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("said");   // empty: done
        QTest::newRow("a view dropped") << true << QStringList{u"DROP VIEW main.client_names"_s} << QString();
        QTest::newRow("the user schema dropped") << true << QStringList{u"DROP SCHEMA \"user\" CASCADE"_s}
                                                 << u"λείπει το σχήμα «user» του προγράμματος"_s;
        QTest::newRow("others' schemas of the program's names")
            << false << QStringList{u"CREATE SCHEMA main"_s, u"CREATE TABLE main.his (x int)"_s, u"INSERT INTO main.his VALUES (1)"_s}
            << u"δεν τα έφτιαξε το πρόγραμμα και έχουν εγγραφές"_s;
    }
    void theSetupStepEmptiesNothingAndAdvisesNoRemoval()
    {
        QFETCH(bool, office);
        QFETCH(QStringList, sql);
        QFETCH(QString, said);
        const QString server = office ? ServerCluster::Shared().officeDatabase() : ServerCluster::Shared().emptyDatabase();
        if (office)
            fill(server, 3);
        using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
        const Connection admin(PQconnectdb(server.toUtf8().constData()), &PQfinish);
        const auto run = [&admin](const QString& statement) {
            std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(admin.get(), statement.toUtf8().constData()), &PQclear);
            return QString::fromUtf8(PQntuples(res.get()) > 0 ? PQgetvalue(res.get(), 0, 0) : PQresultErrorMessage(res.get()));
        };
        for (const QString& statement : sql)
            QCOMPARE(run(statement), QString());
        const QString rows = office ? u"SELECT count(*) FROM main.clients"_s : u"SELECT count(*) FROM main.his"_s;
        const QString before = run(rows);
        QTemporaryDir station;
        const ProgramRun setup = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, server});
        QCOMPARE(run(rows), before);
        if (said.isEmpty()) {
            QVERIFY2(setup.exitCode == 0, qPrintable(setup.out + setup.err));
            QCOMPARE(run(u"SELECT count(*) FROM pg_views WHERE schemaname = 'main' AND viewname = 'client_names'"_s), u"1"_s);
            return;
        }
        QVERIFY2(setup.exitCode == 1 && setup.err.contains(said) && !setup.err.contains(u"αφαιρέσει"_s), qPrintable(setup.err));
        QCOMPARE(run(u"SELECT count(*) FROM pg_namespace WHERE nspname = 'user'"_s), u"0"_s);
    }

    // A folder's office that lost one of its two files is one to restore: the setup step makes no
    // empty one beside the other.
    void theSetupStepMakesNoFileAnOfficeLost()
    {
        TestFolder folder;
        folder.closeDatabases();
        const QString user = folder.file(u"User.MDB"_s);
        QVERIFY(QFile::remove(user));
        QTemporaryDir station;
        const ProgramRun setup = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station.path(), u"--office"_s, folder.path()});
        QVERIFY2(setup.exitCode == 1 && setup.err.contains(u"υπάρχει το αρχείο Orvalis.MDB, αλλά λείπει το User.MDB"_s)
                     && setup.err.contains(u"--restore latest"_s),
                 qPrintable(setup.out + setup.err));
        QVERIFY(!QFileInfo::exists(user));
    }

    // A place a move left is no office: "--backup" takes nothing there and "--restore" writes nothing
    // there, each saying why with the move's words and exiting with 1, as no station opens it.
    void aPlaceAMoveLeftIsNeitherBackedUpNorRestoredInto_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("told");
        QTest::newRow("a move into it not finished") << int(OfficePlace::Note::MovingFrom) << u"δεν ολοκληρώθηκε"_s;
        QTest::newRow("the office moved away") << int(OfficePlace::Note::MovedTo) << u"μεταφέρθηκε στο \"/srv/office\""_s;
    }
    void aPlaceAMoveLeftIsNeitherBackedUpNorRestoredInto()
    {
        QFETCH(int, note);
        QFETCH(QString, told);
        TestFolder folder;
        const QString server = officeBackedUpByItsCommand(folder, 20);
        const QString backupFolder = CurrentBackupFolder();
        const qsizetype before = ListBackups(backupFolder).size();
        QCOMPARE(before, qsizetype(1));
        fill(server, 2);
        OfficePlace::Of(server)->WriteNote(OfficePlace::Note(note), u"/srv/office"_s);

        Command backup(folder.path(), {u"--backup"_s}, false);
        QCOMPARE(backup.finish(), 1);
        QVERIFY2(backup.text().contains(told) && backup.text().contains(u"Δεν πάρθηκε αντίγραφο ασφαλείας."_s), qPrintable(backup.text()));
        Command restore(folder.path(), {u"--restore"_s, u"latest"_s}, false);
        restore.process.write(u"διαχειριστής\nσωστός\n"_s.toUtf8());
        restore.process.closeWriteChannel();
        QCOMPARE(restore.finish(), 1);
        QVERIFY2(restore.text().contains(told) && restore.text().contains(u"Δεν έγινε επαναφορά."_s), qPrintable(restore.text()));
        // Nothing was taken there, not even a backup of what it holds before a restore, and nothing written.
        QCOMPARE(ListBackups(backupFolder).size(), before);
        QCOMPARE(OfficePair(server).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 22);
    }

    // A restore into the server whose process stops while it writes the rows (a laptop's lid shut)
    // for longer than the server lets a silent transaction live goes on when the process does, and
    // finishes. The bound is the program's own, and the stop outlasts it by 3 s: a shorter one would
    // end a transaction of the restore before it says it may stay silent, on a busy machine that
    // stalls it for a while between two statements.
    void aRestorePausedWhileItWritesStillFinishes()
    {
        TestFolder folder;
        const QString server = officeBackedUpByItsCommand(folder, 40);
        fill(server, 2);
        // The clients' rows kept from writers (not from readers) until the restore is stopped at
        // its write of them.
        using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
        const Connection admin(PQconnectdb(server.toUtf8().constData()), &PQfinish);
        QCOMPARE(PQstatus(admin.get()), CONNECTION_OK);
        const auto run = [&admin](const char* sql) {
            std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(admin.get(), sql), &PQclear);
            return QByteArray(PQntuples(res.get()) > 0 ? PQgetvalue(res.get(), 0, 0) : PQresultErrorMessage(res.get()));
        };
        run("BEGIN");
        run("LOCK TABLE main.clients IN SHARE MODE");
        const int bound = SilenceBoundMs(*Database::Open(server));
        QVERIFY2(bound > 0, "a station's session sets no bound on a silent transaction");
        Command restore(folder.path(), {u"--restore"_s, u"latest"_s}, false);
        restore.process.write(u"διαχειριστής\nσωστός\n"_s.toUtf8());
        restore.process.closeWriteChannel();
        bool waiting = false;
        for (QDeadlineTimer t(60000); !waiting && !t.hasExpired() && restore.process.state() != QProcess::NotRunning;) {
            QTest::qWait(20);
            waiting = run("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'main.clients'::regclass") != "0";
        }
        QVERIFY2(waiting, qPrintable(restore.text()));
        const pid_t child = pid_t(restore.process.processId());
        QCOMPARE(::kill(child, SIGSTOP), 0);
        run("COMMIT");
        QThread::msleep(bound + 3000);
        QCOMPARE(::kill(child, SIGCONT), 0);
        const int code = restore.finish();
        QVERIFY2(code == 0, qPrintable(restore.text()));
        QVERIFY2(!restore.text().contains(u"παράθυρο"_s), qPrintable(restore.text()));
        // A command whose connection did break is not told of a window that keeps what was typed.
        QVERIFY(!DatabaseFaultText(ServerFault(ServerFault::Reason::Lost, u"lost"_s)).contains(u"παράθυρο"_s));
        QCOMPARE(OfficePair(server).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 40);
    }

    // "--move-office-to" sends every station elsewhere: only the office's administrator moves it,
    // and this station's settings then name the new place.
    void theMoveCommandIsTheAdministratorsAlone()
    {
        TestFolder folder;
        dbMain->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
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
        os.flush();
        // The photos stay where they were, and the result says where and how the stations find them.
        QVERIFY2(out.contains(u"έμειναν στον φάκελο \"%1PHOTOS/\""_s.arg(folder.path())) && out.contains(u"Photos Folder = "_s), qPrintable(out));
        QCOMPARE(settings().DBFolder, server);
        QVERIFY(ReadSettings());
        QCOMPARE(settings().DBFolder, server);
        QCOMPARE(OfficePair(server).main->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 2);
        // The office moved is the same office: its identity went with its rows.
        QCOMPARE(OfficeIdentity(*OfficePair(server).main), identity);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments());
    tst_ServerBackup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverbackup.moc"
