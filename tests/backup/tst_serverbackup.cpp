#include "backup/Backup.h"
#include "backup/BackupCommand.h"
#include "backup/BackupRestore.h"
#include "backup/BackupServer.h"
#include "backup/MoveCommand.h"
#include "backup/RestoreCommand.h"
#include "core/AppState.h"
#include "ScriptedInput.h"
#include "core/Databases.h"
#include "core/OfficeMove.h"
#include "core/Settings.h"
#include "core/User.h"
#include "core/OfficeCopy.h"
#include "core/Schema.h"
#include "platform/files/CommandLog.h"
#include "platform/engines/ServerPresence.h"
#include "support/OfficePair.h"
#include "support/OthersOnServer.h"
#include "support/ServerCluster.h"
#include "core/OfficeIdentity.h"
#include "support/TestFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <optional>
#include <fcntl.h>
#include <sys/ioctl.h>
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

// "Orvalis --backup" or "--restore …" of the program in a test's folder, in a process of its own,
// run as main runs it at a terminal: its standard input a terminal of the test's (a
// pseudo-terminal, which is also the process's own) or, without one, a pipe.
//   command FOLDER LOG ARGUMENTS…
int childMain(const QStringList& args)
{
    SetAppFolder(args.value(2));
    SetAppExeName(u"Orvalis"_s);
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

    Command(const QString& folder, const QStringList& arguments, bool atTerminal)
    {
        QByteArray slave;
        if (atTerminal) {
            terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0)
                slave = ::ptsname(terminal);
            ::fcntl(terminal, F_SETFL, O_NONBLOCK);
            // A session of its own whose terminal is the pseudo-terminal, as a login's shell has.
            process.setChildProcessModifier([slave] {
                ::setsid();
                const int fd = ::open(slave.constData(), O_RDWR);
                ::ioctl(fd, TIOCSCTTY, 0);
                ::dup2(fd, STDIN_FILENO);
                ::close(fd);
            });
        }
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
        for (QDeadlineTimer t(300000); !t.hasExpired() && !process.waitForFinished(100);)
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
        QCOMPARE(backup::LossKeys(losses), (QStringList{u"column:main.clients.audit"_s, u"column:user.coworkers.audit"_s}));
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
