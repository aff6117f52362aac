/*
 * Checks how the program opens, verifies and upgrades its database files, and the lookups and name
 * lists that read from them. A test typically sets up a TestFolder, closes the databases to damage
 * or replace a file, queues the answers to message boxes in ScriptedMessages, and then runs
 * OpenDatabases and UpgradeDatabase in that order. Results show in the shared globals dbMain,
 * dbUser and settings(), in the recorded messages and in the files themselves. The name lists are
 * kept between calls and follow the events raised through DBEvents, so those checks depend on the
 * order of writes and events.
 */
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/StartupHooks.h"
#include "core/DbEvents.h"
#include "core/Schema.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "platform/engines/DatabaseErrorText.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The superuser may write anywhere: for the length of a check the process looks at files as an
// ordinary user does (the real user is what the access check asks about).
class AsOrdinaryUser
{
public:
    // Changes the real uid alone; the effective and saved uids stay 0, which is what permits the
    // way back in the destructor. Under a user other than root nothing is changed.
    AsOrdinaryUser() : m_root(getuid() == 0)
    {
        // After a failed change there is nothing to restore, so the flag is dropped and the
        // destructor leaves the uids as they are.
        if (m_root && setresuid(65534, 0, 0) != 0)
            m_root = false;
    }
    ~AsOrdinaryUser()
    {
        if (m_root)
            (void)setresuid(0, 0, 0);
    }
    // A copy would put the uid back when it is destroyed, while the first object still counts on
    // the change.
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool m_root;
};
} // namespace

// The private static functions build files and lists for the tests. Qt Test runs the private slots
// in the order they are declared, once for each row where a _data function supplies rows.
class tst_DatabaseAccess : public QObject
{
    Q_OBJECT

private:
    // A file with the tables and columns a file of that schema version held, and nothing more.
    static std::unique_ptr<Database> makeFileOfVersion(const QString& path, DbFile file, int version)
    {
        // Starts from no file, so that tables of an earlier one cannot collide with the CREATE
        // TABLE statements below.
        QFile::remove(path);
        auto db = Database::Create(path);
        // Tables alone are made here, without indexes, triggers or views, so an upgrade of such a
        // file has to add those too.
        for (const TableDecl& t : TablesAtVersion(file, version)) {
            QStringList columns;
            for (const ColumnDecl& c : t.columns)
                columns << c.name + QLatin1Char(' ') + c.type;
            // SQLite has no table without columns, so a table with none declared gets a
            // placeholder.
            if (columns.isEmpty())
                columns << QStringLiteral("design_column INTEGER");   // a table whose columns the program never used
            db->Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, columns.join(QStringLiteral(", "))));
        }
        db->Execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
        // The connection is handed over open; a caller that lets go of the pointer closes the
        // file.
        return db;
    }

    // The main database as an older installation left it: no view rights, no journal, no stamps on adverts.
    static void makeOldMainDatabase(const QString& path)
    {
        auto db = makeFileOfVersion(path, DbFile::Main, 0);
        // These three checks are preconditions: if the declarations gave version 0 these objects,
        // the upgrade would have nothing to add and the test built on this file would prove
        // nothing.
        QVERIFY(!db->TableExists(QStringLiteral("lan_sync")));
        QVERIFY(!db->FieldExists(QStringLiteral("users"), QStringLiteral("clients_view")));
        QVERIFY(!db->FieldExists(QStringLiteral("est_advertise"), QStringLiteral("last_update")));
        // An administrator and an ordinary user, since both must come out of the upgrade with the
        // view rights.
        db->Execute(QStringLiteral("INSERT INTO users (user_name, user_isadmin) VALUES ('a', 1), ('b', 0)"));
        // The second start copies these stamps to the adverts. Estate 2 has none, so the copy also
        // meets a NULL.
        db->Execute(QStringLiteral("INSERT INTO estates (est_id, last_update) VALUES (1, 2201010000), (2, NULL)"));
        db->Execute(QStringLiteral("INSERT INTO requests (req_id, last_update) VALUES (7, 2305051230)"));
        db->Execute(QStringLiteral("INSERT INTO est_advertise (est_id) VALUES (1), (2)"));
        db->Execute(QStringLiteral("INSERT INTO req_advertise (req_id) VALUES (7)"));
    }

    // A null QVariant for the name or the occupation stores NULL. No event is raised here, so a
    // test that wants the remembered lists to follow must raise one with the returned id.
    static qint32 addClient(const QVariant& first, const QVariant& occupation)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname, cl_firstname, cl_occup) VALUES (?, 'Χ', ?, ?)"),
                        {NewUID(), first, occupation});
        return qint32(dbMain->LastInsertId());
    }
    static qint32 addCoworker(const QVariant& first, const QVariant& occupation)
    {
        dbUser->Execute(QStringLiteral("INSERT INTO coworkers (co_uid, co_lname, co_fname, co_occup) VALUES (?, 'Ψ', ?, ?)"),
                        {NewUID(), first, occupation});
        return qint32(dbUser->LastInsertId());
    }
    static QStringList items(const QComboBox& combo)
    {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            out << combo.itemText(i);
        return out;
    }
    // Upper case on both sides of a comparison hides which spelling the engine picked but keeps
    // accents: Νίκος becomes ΝΊΚΟΣ, which still differs from ΝΙΚΟΣ.
    static QStringList upper(QStringList list)
    {
        for (QString& s : list)
            s = s.toUpper();
        return list;
    }
    // The list as the design's two queries make it, in upper case: which of two spellings that differ
    // only in case stands for both is the engine's choice.
    static QStringList queried(const QString& clientColumn, const QString& coworkerColumn)
    {
        // Rebuilds the expected list from the tables at each call, so it can serve as the
        // yardstick for lists that the program remembers. The blank first entry matches the one
        // that the fill functions add when their flag is true.
        QComboBox combo;
        combo.addItem(QString());
        // Clients come sorted by the query and are appended as they are. GROUP BY puts NULLs into
        // one group of their own, which the IsNull check leaves out; an empty string is a value
        // and stays.
        for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT %1 FROM clients GROUP BY %1 ORDER BY %1").arg(clientColumn));
             !rs->isEOF(); rs->MoveNext())
            if (!IsNull(rs->Fields(0)))
                combo.addItem(rs->Fields(0).toString());
        // Coworkers come from the other file and are inserted into the clients' list one by one,
        // each at its place; a name already there in another case is not added again.
        for (auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT %1 FROM coworkers GROUP BY %1").arg(coworkerColumn));
             !rs->isEOF(); rs->MoveNext())
            if (!IsNull(rs->Fields(0)))
                AddComboItemSorted(&combo, rs->Fields(0).toString());
        return upper(items(combo));
    }
    static QStringList filled(void (*fill)(QComboBox*, bool))
    {
        // A new combo box for each call shows what an editor opened at that moment would offer.
        QComboBox combo;
        fill(&combo, true);
        return upper(items(combo));
    }
    static void expectQueried()
    {
        // A failed QCOMPARE marks the test as failed but returns from this helper alone, so the
        // calling test goes on.
        QCOMPARE(filled(FillFirstNames), queried(QStringLiteral("cl_firstname"), QStringLiteral("co_fname")));
        QCOMPARE(filled(FillOccupations), queried(QStringLiteral("cl_occup"), QStringLiteral("co_occup")));
    }

private slots:
    void openDatabasesReportsAMissingFileAndCreatesNothing()
    {
        // The false leaves the folder without database files; the default TestFolder has both
        // files made and open.
        TestFolder folder(false);
        // The user file beside it: the folder is the office's, and its main file was lost.
        CreateDatabaseFile(folder.file(QStringLiteral("User.MDB")), DbFile::User);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QVERIFY(!OpenDatabases());
        QVERIFY(settings().DBUnavailable);
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.shown().first().icon, MsgIcon::Critical);
        const QStringList lines = msgs.lastText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QStringLiteral("Το πρόγραμμα δεν μπόρεσε να ανοίξει το αρχείο ") + folder.path()
                                  + QStringLiteral("Orvalis.MDB."));
        QCOMPARE(lines.at(2), QStringLiteral("Ανοίξτε τις επιλογές του προγράμματος και στην καρτέλα \"Βάση δεδομένων\""));
        // SQLite creates a missing file on opening unless told not to, so this shows that the
        // failed start left no empty file behind.
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("Orvalis.MDB"))));
    }

    void openDatabasesRefusesAFileThatIsNoDatabase()
    {
        TestFolder folder(false);
        for (const char* name : {"Orvalis.MDB", "User.MDB"}) {
            // The QFile closes at the end of each pass, so the bytes are in the file before
            // OpenDatabases reads it.
            QFile f(folder.file(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Standard Jet DB and then some bytes that are no SQLite header at all.........");
        }
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QVERIFY(!OpenDatabases());
        QVERIFY(settings().DBUnavailable);
    }

    // Where the main window can show the restore, the message about a damaged or missing file
    // offers it at once, and opens it on a yes, with nobody logged in.
    void aDamagedOrMissingFileOffersTheRestore_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("damaged") << false;
        QTest::newRow("missing") << true;
    }
    void aDamagedOrMissingFileOffersTheRestore()
    {
        QFETCH(bool, missing);
        TestFolder folder;
        // TestFolder has the files open; they are closed first so that OpenDatabases starts from
        // what is on disk.
        folder.closeDatabases();
        if (missing) {
            QVERIFY(QFile::remove(folder.file(QStringLiteral("Orvalis.MDB"))));
        } else {
            QFile main(folder.file(QStringLiteral("Orvalis.MDB")));
            QVERIFY(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Overwrites the file with a byte that cannot begin an SQLite header, which starts
            // with the text "SQLite format 3".
            main.write(QByteArray(8192, '\x7f'));
        }
        int offered = 0;
        bool unavailableWhenOffered = false;
        // Setting the hook turns the message into a question answered with Yes; a damaged file met
        // without the hook gives a plain message answered with Ok.
        StartupHooks::Get().offerRestore = [&] {
            ++offered;
            // Read inside the hook, because the databases must already be marked as unavailable
            // when the restore opens, not after it returns.
            unavailableWhenOffered = settings().DBUnavailable;
        };
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Yes);
        QVERIFY(!OpenDatabases());
        // The hook holds references to locals of this test, so it has to be gone before they are.
        StartupHooks::Get().offerRestore = nullptr;
        QCOMPARE(msgs.count(), 1);
        QVERIFY(msgs.lastText().endsWith(QStringLiteral("Να ανοίξει τώρα η επαναφορά από αντίγραφο ασφαλείας;")));
        QCOMPARE(offered, 1);
        QVERIFY(unavailableWhenOffered);
    }

    // The office's share not mounted: its mount point is an empty folder the station may write.
    // The station is told so and may try again once it is connected; no restore is offered into it
    // and nothing is written there.
    void anEmptyFolderWhereTheOfficeWasAsksForTheShare_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected, then tried again") << true;
        QTest::newRow("given up") << false;
    }
    void anEmptyFolderWhereTheOfficeWasAsksForTheShare()
    {
        QFETCH(bool, connected);
        TestFolder folder;
        folder.closeDatabases();
        QTemporaryDir share;
        // Both files go. With User.MDB left behind, the start would report the main file as lost,
        // as in openDatabasesReportsAMissingFileAndCreatesNothing, and would not ask for the
        // share.
        for (const char* name : {"Orvalis.MDB", "User.MDB"})
            QVERIFY(QFile::rename(folder.file(QString::fromLatin1(name)), share.filePath(QString::fromLatin1(name))));
        const auto entries = [&folder] { return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
        // Taken after the move, so the comparison allows for whatever else TestFolder keeps in the
        // folder.
        const QStringList before = entries();
        int offered = 0;
        StartupHooks::Get().offerRestore = [&offered] { ++offered; };
        ScriptedMessages msgs;
        QStringList leftInTheFolder;
        // Runs while a message is up, before its answer takes effect. The folder is listed first
        // and the files are moved back afterwards, so leftInTheFolder shows the state that the
        // start itself had left. The count already includes the message being shown, so 1 means
        // the first.
        msgs.onShow([&](const MsgRequest&) {
            leftInTheFolder = entries();
            if (connected && msgs.count() == 1)
                for (const char* name : {"Orvalis.MDB", "User.MDB"})
                    QFile::rename(share.filePath(QString::fromLatin1(name)), folder.file(QString::fromLatin1(name)));
        });
        // Connected: the retry finds the files, and one message is enough. Given up: the retry
        // meets the same empty folder, the message comes again and Cancel ends it, which makes
        // two.
        msgs.expect(MsgResult::Retry);
        if (!connected)
            msgs.expect(MsgResult::Cancel);
        QCOMPARE(OpenDatabases(), connected);
        StartupHooks::Get().offerRestore = nullptr;
        QCOMPARE(offered, 0);
        QCOMPARE(msgs.count(), connected ? 1 : 2);
        QCOMPARE(leftInTheFolder, before);
        for (const MsgRequest& told : msgs.shown()) {
            QVERIFY2(told.text.startsWith(QStringLiteral("Τα αρχεία του γραφείου δεν βρίσκονται στο \"%1\": είναι συνδεδεμένος ο "
                                                         "κοινόχρηστος φάκελος;")
                                              .arg(QDir::toNativeSeparators(DatabaseFolder()))),
                     qPrintable(told.text));
            QCOMPARE(told.buttons, MsgButtons::RetryCancel);
        }
        QCOMPARE(bool(dbMain), connected);
        QCOMPARE(settings().DBUnavailable, !connected);
        // In the connected case the files are back, so the listing rightly differs from the
        // earlier one.
        if (!connected)
            QCOMPARE(entries(), before);
        CloseDatabases();
    }

    void aDamagedUserFileIsNamedAndSaysWhatToDo()
    {
        TestFolder folder;
        folder.closeDatabases();
        QFile user(folder.file(QStringLiteral("User.MDB")));
        QVERIFY(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
        user.write(QByteArray(8192, '\x7f'));
        // Closed by hand because user stays in scope: otherwise buffered bytes might not have
        // reached the file when OpenDatabases reads it.
        user.close();
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QVERIFY(!OpenDatabases());
        QVERIFY(settings().DBUnavailable);
        const QStringList lines = msgs.lastText().split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Το πρόγραμμα δεν μπόρεσε να ανοίξει το αρχείο ") + folder.path()
                                  + QStringLiteral("User.MDB."));
        // 26 is SQLite's result code for a file that is not a database.
        QCOMPARE(lines.at(1), DatabaseErrorText(26));
        // The main file is intact, so naming it would send the user to the wrong file.
        QVERIFY(!msgs.lastText().contains(QStringLiteral("Orvalis.MDB")));
    }

    void aFileThatIsNotTheProgramsIsRefusedAndLeftAsItIs_data()
    {
        // The make column picks the damage that the test applies to the file called name. The
        // files differ in how far they resemble the program's own, from no tables at all to the
        // right columns with a wrong key.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("make");
        QTest::newRow("empty main file") << "Orvalis.MDB" << "empty";
        QTest::newRow("another program's main file") << "Orvalis.MDB" << "foreign";
        QTest::newRow("main file without its tables") << "Orvalis.MDB" << "dropped";
        QTest::newRow("main file of an unknown version") << "Orvalis.MDB" << "version";
        QTest::newRow("empty user file") << "User.MDB" << "empty";
        QTest::newRow("another program's user file") << "User.MDB" << "foreign";
        QTest::newRow("main file with a table rebuilt with other columns") << "Orvalis.MDB" << "rebuilt";
        QTest::newRow("user file of the current version lacking a table") << "User.MDB" << "lacking";
        QTest::newRow("user file of version 3 lacking a table it had") << "User.MDB" << "lacking at 3";
        QTest::newRow("main file of version 0, five tables of a column each") << "Orvalis.MDB" << "thin";
        QTest::newRow("main file of version 1 lacking a column it had") << "Orvalis.MDB" << "narrow at 1";
        QTest::newRow("main file with a table where a view belongs") << "Orvalis.MDB" << "view is a table";
        QTest::newRow("main file whose clients table lost its key") << "Orvalis.MDB" << "no key";
        QTest::newRow("main file whose clients columns are all BLOB") << "Orvalis.MDB" << "blob";
        QTest::newRow("main file whose client ids are reused") << "Orvalis.MDB" << "no counter";
    }
    void aFileThatIsNotTheProgramsIsRefusedAndLeftAsItIs()
    {
        QFETCH(QString, name);
        QFETCH(QString, make);
        TestFolder folder;
        folder.closeDatabases();
        const QString path = folder.file(name);
        if (make == QStringLiteral("empty") || make == QStringLiteral("foreign")) {
            QFile::remove(path);
            // SQLite accepts a file of zero bytes as an empty database, so the refusal has to come
            // from the program's own check of the contents.
            QFile(path).open(QIODevice::WriteOnly);
        }
        // The foreign file starts from the empty one made above. The connection is a temporary, so
        // it is closed at the end of the statement and the change is in the file.
        if (make == QStringLiteral("foreign"))
            Database::Open(path)->Execute(QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"));
        if (make == QStringLiteral("dropped"))
            Database::Open(path)->Execute(QStringLiteral("DROP TABLE est_advertise"));
        // SQLite stores user_version as a signed number, so it takes -7 without complaint.
        if (make == QStringLiteral("version"))
            Database::Open(path)->Execute(QStringLiteral("PRAGMA user_version = -7"));
        if (make == QStringLiteral("rebuilt")) {
            // The table name is right and the version still says current, but columns such as
            // cl_lastname are gone.
            auto db = Database::Open(path);
            db->Execute(QStringLiteral("DROP TABLE clients"));
            db->Execute(QStringLiteral("CREATE TABLE clients (cl_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_uid TEXT, cl_name TEXT)"));
        }
        if (make == QStringLiteral("lacking"))
            Database::Open(path)->Execute(QStringLiteral("DROP TABLE sync_log"));
        if (make == QStringLiteral("lacking at 3")) {
            auto db = Database::Open(path);
            db->Execute(QStringLiteral("DROP TABLE sync_log"));
            // The older version does not excuse the gap, because files of version 3 already had
            // sync_log.
            db->Execute(QStringLiteral("PRAGMA user_version = 3"));
        }
        if (make == QStringLiteral("thin")) {
            QFile::remove(path);
            // The new file keeps SQLite's default user_version of 0. All five table names are
            // there with one column each, so a check by table names alone would let it pass.
            auto db = Database::Create(path);
            for (const char* table : {"users (user_id)", "estates (est_id)", "requests (req_id)", "est_advertise (est_id)",
                                      "req_advertise (req_id)"})
                db->Execute(QStringLiteral("CREATE TABLE ") + QString::fromLatin1(table));
        }
        if (make == QStringLiteral("narrow at 1")) {
            // The file is complete for version 1 until est_code is dropped, so that column is what
            // brings the refusal.
            auto db = makeFileOfVersion(path, DbFile::Main, 1);
            db->Execute(QStringLiteral("ALTER TABLE estates DROP COLUMN est_code"));
        }
        if (make == QStringLiteral("no key") || make == QStringLiteral("blob") || make == QStringLiteral("no counter")) {
            // The table made again with its columns and rows, as a repair tool or another program
            // would make it: the same names, another key or other types.
            auto db = Database::Open(path);
            QStringList columns;
            // The name and declared type read here do not include the key, so a table rebuilt from
            // these two loses its primary key; for "no key" that is the whole damage.
            const auto info = db->OpenRecordset(QStringLiteral("SELECT name, type FROM pragma_table_info('clients')"));
            for (const QVariantList& row : info->rows()) {
                const QString name = row.at(0).toString();
                QString type = row.at(1).toString();
                // For "blob" each type is replaced. For "no counter" the key comes back without
                // AUTOINCREMENT, and SQLite may then give the id of a deleted last row to a new
                // one.
                if (make == QStringLiteral("blob"))
                    type = QStringLiteral("BLOB");
                else if (name == QStringLiteral("cl_id") && make == QStringLiteral("no counter"))
                    type = QStringLiteral("INTEGER PRIMARY KEY");
                columns << name + QLatin1Char(' ') + type;
            }
            db->Execute(QStringLiteral("CREATE TABLE clients_again (%1)").arg(columns.join(QStringLiteral(", "))));
            db->Execute(QStringLiteral("INSERT INTO clients_again SELECT * FROM clients"));
            db->Execute(QStringLiteral("DROP TABLE clients"));
            // The view client_names still refers to clients, which does not exist at this moment.
            // Outside the legacy mode SQLite checks views during a rename and would refuse it.
            db->Execute(QStringLiteral("PRAGMA legacy_alter_table = ON"));
            db->Execute(QStringLiteral("ALTER TABLE clients_again RENAME TO clients"));
        }
        if (make == QStringLiteral("view is a table")) {
            auto db = Database::Open(path);
            db->Execute(QStringLiteral("DROP VIEW client_names"));
            // The name is present again but belongs to a table, so a check that looks for the name
            // without its kind would miss this.
            db->Execute(QStringLiteral("CREATE TABLE client_names (cl_id INTEGER, cl_name TEXT)"));
        }
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // Taken after the damage is done and before the start, for the comparison at the end: a
        // refused file must not be upgraded, stamped or repaired.
        const QByteArray bytes = before.readAll();
        before.close();

        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QVERIFY(!OpenDatabases());
        QVERIFY(settings().DBUnavailable);
        // Both are checked because the other file is intact: it must not stay open when its
        // partner is refused.
        QVERIFY(!dbMain && !dbUser);
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.shown().first().icon, MsgIcon::Critical);
        const QStringList lines = msgs.lastText().split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Το πρόγραμμα δεν μπόρεσε να ανοίξει το αρχείο ") + path + QStringLiteral("."));
        // The engine's sentence for a file that is not the program's, with what it lacks named where
        // the check can name it.
        const QString lead = QStringLiteral("Το αρχείο είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος");
        QVERIFY(DatabaseErrorText(26).startsWith(lead));
        // The sentence is compared by its start and its end, since the part between may name what
        // the file lacks.
        QVERIFY2(lines.at(1).startsWith(lead) && lines.at(1).endsWith(QStringLiteral("Επαναφέρετε το αρχείο από ένα αντίγραφο ασφαλείας.")),
                 qPrintable(lines.at(1)));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // A journal the engine would open before the first read, which is a pipe or a folder: the start
    // names it for removal, where the engine alone would hang or blame the disk.
    void aJournalThatIsNoFileIsNamedForRemoval_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pipe");
        QTest::newRow("a pipe beside the main file") << "Orvalis.MDB-journal" << true;
        QTest::newRow("a folder beside the main file") << "Orvalis.MDB-journal" << false;
        QTest::newRow("a pipe beside the user file") << "User.MDB-journal" << true;
    }
    void aJournalThatIsNoFileIsNamedForRemoval()
    {
        QFETCH(QString, name);
        QFETCH(bool, pipe);
        TestFolder folder;
        folder.closeDatabases();
        const QString journal = folder.file(name);
        const QByteArray encoded = QFile::encodeName(journal);
        // Both calls return 0 on success. Opening a pipe for reading waits for a writer, so a
        // start that let the engine open it might not return.
        QCOMPARE(pipe ? ::mkfifo(encoded.constData(), 0600) : ::mkdir(encoded.constData(), 0700), 0);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QVERIFY(!OpenDatabases());
        QVERIFY(settings().DBUnavailable);
        const QString text = msgs.lastText();
        // The full path in quotes and the request to remove it must both be in the message, so
        // that the user knows which entry to delete.
        QVERIFY2(text.contains(QLatin1Char('"') + journal + QLatin1Char('"')) && text.contains(QStringLiteral("Αφαιρέστε το")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("δίσκο")), qPrintable(text));
    }

    // A file of the current version may hold tables and columns that a newer build added; an
    // older file lacks what its upgrade adds.
    void aFileMayHoldMoreThanTheProgramDeclaresOrLessWhenItIsOlder()
    {
        TestFolder folder;
        folder.closeDatabases();
        {
            // The enclosing block closes both connections before the start opens the files.
            auto db = Database::Open(folder.file(QStringLiteral("Orvalis.MDB")));
            db->Execute(QStringLiteral("CREATE TABLE later_table (id INTEGER)"));
            db->Execute(QStringLiteral("ALTER TABLE clients ADD COLUMN later_column TEXT"));
            auto user = Database::Open(folder.file(QStringLiteral("User.MDB")));
            // SQLite refuses to drop a column that a trigger uses, so the triggers go first.
            user->Execute(QStringLiteral("DROP TRIGGER coworkers_row_version_added"));
            user->Execute(QStringLiteral("DROP TRIGGER coworkers_row_version_changed"));
            user->Execute(QStringLiteral("ALTER TABLE coworkers DROP COLUMN row_version"));
            // Under version 3 the missing row_version counts as an upgrade still to come; under
            // the current version it would be a gap and the file would be refused.
            user->Execute(QStringLiteral("PRAGMA user_version = 3"));
        }
        ScriptedMessages msgs;
        QVERIFY(OpenDatabases());
        UpgradeDatabase();
        QCOMPARE(msgs.count(), 0);
        QVERIFY(dbUser->FieldExists(QStringLiteral("coworkers"), QStringLiteral("row_version")));
    }

    // Every version's file as it was opens, and is brought up to date, through the start's own steps.
    void aFileOfEveryEarlierVersionOpensAndCatchesUp()
    {
        // Version 0 is left to oldSchemaUpgradesInTwoStarts, because its first upgrade ends the
        // program; a file of the current version has nothing to catch up on.
        for (int version = 1; version < SchemaVersion; ++version) {
            TestFolder folder(false);
            // The temporary connection lives until the end of the statement, so the row is written
            // and the file closed before the start. The row is there to show that the upgrade
            // keeps existing data.
            makeFileOfVersion(folder.file(QStringLiteral("Orvalis.MDB")), DbFile::Main, version)
                ->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname) VALUES ('U1', 'Παλιός')"));
            makeFileOfVersion(folder.file(QStringLiteral("User.MDB")), DbFile::User, version);
            ScriptedMessages msgs;
            QVERIFY2(OpenDatabases(), qPrintable(msgs.lastText()));
            UpgradeDatabase();
            QCOMPARE(msgs.count(), 0);
            QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_lastname FROM clients WHERE cl_uid='U1'")).toString(), QStringLiteral("Παλιός"));
            QVERIFY(dbMain->TableExists(QStringLiteral("web_posted")));
            // The file began with tables alone, so an empty list here means that the upgrade also
            // made the indexes, triggers and views.
            QCOMPARE(MissingSchemaObjects(*dbMain, DbFile::Main), QStringList());
            QCOMPARE(MissingSchemaObjects(*dbUser, DbFile::User), QStringList());
            CloseDatabases();
        }
    }

    // What a station relies on beyond the tables holds no data: the start makes it again.
    void theStartMakesAgainTheIndexesTriggersAndViewsAFileLost_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("drop");
        QTest::newRow("the clients' change trigger") << "Orvalis.MDB" << "DROP TRIGGER clients_row_version_changed";
        QTest::newRow("the clients' insert trigger") << "Orvalis.MDB" << "DROP TRIGGER clients_row_version_added";
        QTest::newRow("the partner agents' change trigger") << "User.MDB" << "DROP TRIGGER coworkers_row_version_changed";
        QTest::newRow("the clients' names view") << "Orvalis.MDB" << "DROP VIEW client_names";
        QTest::newRow("the index of the clients' uids") << "Orvalis.MDB" << "DROP INDEX ix_clients_cl_uid";
    }
    void theStartMakesAgainTheIndexesTriggersAndViewsAFileLost()
    {
        QFETCH(QString, file);
        QFETCH(QString, drop);
        TestFolder folder;
        folder.closeDatabases();
        Database::Open(folder.file(file))->Execute(drop);

        ScriptedMessages msgs;
        // Unlike a missing table, a lost index, trigger or view does not stop the opening.
        QVERIFY(OpenDatabases());
        UpgradeDatabase();
        QCOMPARE(msgs.count(), 0);
        QCOMPARE(MissingSchemaObjects(*dbMain, DbFile::Main), QStringList());
        QCOMPARE(MissingSchemaObjects(*dbUser, DbFile::User), QStringList());
        // A save elsewhere changes the row's version, so a stale save still asks.
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname) VALUES ('U1', 'Α')"));
        // The INSERT names no row_version, so a value here comes from the insert trigger; the
        // UPDATE below relies on the change trigger to give another one.
        const QVariant added = dbMain->Scalar(QStringLiteral("SELECT row_version FROM clients WHERE cl_uid='U1'"));
        QVERIFY(!IsNull(added));
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_lastname='Β' WHERE cl_uid='U1'"));
        QVERIFY(dbMain->Scalar(QStringLiteral("SELECT row_version FROM clients WHERE cl_uid='U1'")) != added);
        // Reads through the view, which must exist again; the client has no first name, so the
        // last name is all that it shows.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_name FROM client_names")).toString(), QStringLiteral("Β"));
        // Nothing else is written at the next start.
        CloseDatabases();
        QVERIFY(OpenDatabases());
        UpgradeDatabase();
        // total_changes() counts the rows written since the connection was opened, which is why
        // the databases are reopened before this second start.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT total_changes()")).toInt(), 0);
    }

    void aWritableFolderIsNotReported()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        QVERIFY(IsDatabaseFolderWritable());
        ReportReadOnlyDatabaseFolder();
        QCOMPARE(msgs.count(), 0);
    }

    // The warning says once that nothing will be saved, and then what to check.
    void aReadOnlyFolderIsReportedOnce()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        const QFile::Permissions before = QFile::permissions(folder.path());
        // Write permission is taken from everyone, but the right to list and enter stays, so the
        // folder can still be read and the warning is about writing alone.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        {
            // Permission bits do not bind root, so a run as root needs another real uid for the
            // folder to look read-only. The block limits the change to the report itself.
            const AsOrdinaryUser user;
            ReportReadOnlyDatabaseFolder();
        }
        // Put back before the checks, since a failed check returns at once and would leave a
        // folder whose files cannot be deleted.
        QFile::setPermissions(folder.path(), before);
        QCOMPARE(msgs.count(), 1);
        const QString text = msgs.lastText();
        QCOMPARE(text.count(QStringLiteral("δεν επιτρέπει την εγγραφή")), 1);
        QVERIFY(text.contains(QStringLiteral("\"") + DatabaseFolder() + QStringLiteral("\"")));
        QVERIFY(text.contains(QStringLiteral("Ελέγξτε τα δικαιώματα πρόσβασης")));
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
    }

    void appointmentsDatabaseMissingEndsTheProgram()
    {
        TestFolder folder(false);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // Turns the program's exit into the exception AppExitCalled, so the test process lives on
        // and can read the message and the number of calls.
        ScopedAppExit exit;
        QVERIFY_THROWS_EXCEPTION(AppExitCalled, OpenAppointmentsDatabase());
        QCOMPARE(msgs.lastText(), QStringLiteral("Η εφαρμογή δεν μπόρεσε να ανοίξει το αρχείο \"Apprem.MDB\"."));
        QCOMPARE(exit.calls(), 1);
    }

    void currentSchemaUpgradesWithoutAStatementThatWrites()
    {
        TestFolder folder;
        // Joins the stored CREATE statements into one string; a table, column, index, trigger or
        // view added by the upgrade would change it.
        const QString before = dbMain->Scalar(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).toString();
        UpgradeDatabase();
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")).toString(), before);
        // Covers the rows as well: an UPDATE that set a column to the value it already had would
        // still be counted.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT total_changes()")).toInt(), 0);
    }

    void oldSchemaUpgradesInTwoStarts()
    {
        TestFolder folder(false);
        makeOldMainDatabase(folder.file(QStringLiteral("Orvalis.MDB")));
        makeFileOfVersion(folder.file(QStringLiteral("User.MDB")), DbFile::User, 0);
        ScriptedMessages msgs;
        {
            // The exit is replaced for the first start alone; in the second, UpgradeDatabase must
            // return normally.
            ScopedAppExit exit;
            QVERIFY(OpenDatabases());
            msgs.expect(MsgResult::Ok);
            QVERIFY_THROWS_EXCEPTION(AppExitCalled, UpgradeDatabase());
            QCOMPARE(msgs.lastText(), QStringLiteral("Έγινε ενημέρωση της βάσης δεδομένων με νέα στοιχεία.\n"
                                                     "Το πρόγραμμα θα τερματιστεί για να υσχίσουν οι αλλαγές.\n"
                                                     "Παρακαλώ εκτελέστε ξανά την εφαρμογή."));
            QCOMPARE(msgs.shown().last().icon, MsgIcon::Information);
        }
        // The databases are still open after the exception, so the work of the first start can be
        // read before they are closed.
        QVERIFY(dbMain->TableExists(QStringLiteral("lan_sync")));
        // The first start makes lan_sync without obj_order; that column comes with the second.
        QVERIFY(!dbMain->FieldExists(QStringLiteral("lan_sync"), QStringLiteral("obj_order")));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM users WHERE clients_view=1 AND history_view=1")).toInt(), 2);
        QVERIFY(dbMain->FieldExists(QStringLiteral("est_advertise"), QStringLiteral("adv_title")));
        CloseDatabases();

        // The second start finishes the upgrade and goes on; an estate without a stamp does not stop it.
        QVERIFY(OpenDatabases());
        UpgradeDatabase();
        QVERIFY(dbMain->FieldExists(QStringLiteral("lan_sync"), QStringLiteral("obj_order")));
        // Each advert takes the stamp of its own estate or request. The value is read with
        // toLongLong because 2201010000 is above 2147483647 and does not fit 32 bits.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT last_update FROM est_advertise WHERE est_id=1")).toLongLong(), 2201010000LL);
        // Estate 2 had no stamp, so its advert stays NULL instead of getting a made-up one.
        QVERIFY(IsNull(dbMain->Scalar(QStringLiteral("SELECT last_update FROM est_advertise WHERE est_id=2"))));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT last_update FROM req_advertise WHERE req_id=7")).toLongLong(), 2305051230LL);
        QCOMPARE(msgs.count(), 1);
        // What the program declares beyond the design's format is there now.
        QVERIFY(dbMain->TableExists(QStringLiteral("web_posted")));
        QVERIFY(dbMain->FieldExists(QStringLiteral("dbupdates"), QStringLiteral("src_run")));
        QVERIFY(dbUser->FieldExists(QStringLiteral("coworkers"), QStringLiteral("row_version")));
    }

    void journalRowsAreNumberedByPriority()
    {
        TestFolder folder;
        // A journal table without obj_order puts the file back to the point where the upgrade adds
        // and numbers that column.
        dbMain->Execute(QStringLiteral("DROP TABLE lan_sync"));
        dbMain->Execute(QStringLiteral("CREATE TABLE lan_sync (obj_id INTEGER, obj_uid TEXT, obj_type INTEGER, obj_priority INTEGER, obj_action INTEGER, obj_date INTEGER)"));
        // Priorities 12, 1 and 8 for ids 1, 2 and 3: in rising order of priority the ids are 2, 3,
        // 1, unlike the order of insertion.
        dbMain->Execute(QStringLiteral("INSERT INTO lan_sync (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date) VALUES (1, 'a', 2, 12, 1, 0), (2, 'b', 10, 1, 1, 0), (3, 'c', 1, 8, 1, 0)"));
        UpgradeDatabase();
        auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT obj_id FROM lan_sync ORDER BY obj_order"));
        QList<int> ids;
        for (; !rs->isEOF(); rs->MoveNext())
            ids << rs->Fields(0).toInt();
        QCOMPARE(ids, QList<int>({2, 3, 1}));
    }

    void firstValueAndUidLookup()
    {
        TestFolder folder;
        // No user has this id: a query without rows gives an empty value, not an error.
        QCOMPARE(GetFirstValue(*dbMain, QStringLiteral("SELECT user_name FROM users WHERE user_id=?"), {999}).toString(), QString());
        QCOMPARE(GetFirstValue(*dbMain, QStringLiteral("SELECT user_pass FROM users WHERE user_id=1")).toString(), QString());
        QCOMPARE(GetFirstValue(*dbMain, QStringLiteral("SELECT user_isadmin FROM users WHERE user_id=1")).toInt(), 1);

        const qint64 before = dbMain->StatementCount();
        // An empty uid is answered with 0 before the database is asked, as the unchanged statement
        // count proves.
        QCOMPARE(GetIDByUID(*dbMain, QString(), ObjectKind::Client), 0);
        QCOMPARE(dbMain->StatementCount(), before);
        // A uid from outside that is no uid finds nothing and reaches no statement.
        QCOMPARE(GetIDByUID(*dbMain, QStringLiteral("\" OR 1=1 --"), ObjectKind::Client), 0);
        QCOMPARE(dbMain->StatementCount(), before);
        // The uid has a valid form, 32 hexadecimal digits, so it passes the check of its form and
        // the exception comes from the kind 5.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, GetIDByUID(*dbMain, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), ObjectKind(5)));
    }

    void addComboItemSorted_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Duplicates are found without regard to case, and the spelling already in the list stays.
        QTest::newRow("duplicate in other case") << QStringList{"Anna", "Maria"} << "ANNA" << QStringList{"Anna", "Maria"};
        QTest::newRow("between two") << QStringList{"Anna", "Maria"} << "Eleni" << QStringList{"Anna", "Eleni", "Maria"};
        // Order, unlike the search for duplicates, heeds case: 'b' (0x62) comes after 'M' (0x4D),
        // so bob follows Maria.
        QTest::newRow("lower case after upper case") << QStringList{"Anna", "Maria"} << "bob" << QStringList{"Anna", "Maria", "bob"};
        QTest::newRow("greek duplicate") << QStringList{"Νίκος"} << "νίκος" << QStringList{"Νίκος"};
    }
    void addComboItemSorted()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QComboBox combo;
        combo.addItems(entries);
        AddComboItemSorted(&combo, text);
        QStringList got;
        for (int i = 0; i < combo.count(); ++i)
            got << combo.itemText(i);
        QCOMPARE(got, expected);
    }

    void nameListsAreReadOnceAndFollowChanges()
    {
        TestFolder folder;
        // The set holds two spellings that differ in case, a name that two clients share, an empty
        // name, and one in Latin letters that a coworker has in another case.
        for (const char* name : {"Νίκος", "νίκος", "Άννα", "Βασίλης", "Γιώργος", "Γιώργος", "Ελένη", "", "zoe"})
            addClient(QString::fromUtf8(name), QStringLiteral("Ιατρός"));
        // Stores NULL as the first name, which the lists leave out, unlike the empty string above.
        const qint32 nameless = addClient(QVariant(), QStringLiteral("μηχανικός"));
        const qint32 vasilis = addClient(QStringLiteral("Βασίλειος"), QStringLiteral("Μηχανικός"));
        const qint32 coworker = addCoworker(QStringLiteral("Zoe"), QStringLiteral("Δικηγόρος"));
        addCoworker(QStringLiteral("ΝΙΚΟΣ"), QVariant());
        addCoworker(QStringLiteral("Αλέξης"), QStringLiteral("Συμβολαιογράφος"));
        expectQueried();
        QComboBox editor;
        FillFirstNames(&editor, false);
        QCOMPARE(editor.itemText(0), QStringLiteral(""));   // a stored empty name, not the offered empty entry
        // Νίκος and νίκος share one entry. The coworker's ΝΙΚΟΣ has no accent and does not match
        // the filter, so it does not add to the count.
        QCOMPARE(items(editor).filter(QStringLiteral("νίκος"), Qt::CaseInsensitive).size(), 1);

        // Read once: another editor opens without a statement.
        const qint64 main = dbMain->StatementCount(), user = dbUser->StatementCount();
        // The fills above have already read the lists; the results are dropped here, as the
        // statement counts are what matters.
        filled(FillFirstNames);
        filled(FillOccupations);
        QCOMPARE(dbMain->StatementCount(), main);
        QCOMPARE(dbUser->StatementCount(), user);

        // Saves and deletes here and at other stations reach the lists through the hub.
        const qint32 added = addClient(QStringLiteral("Ωρίων"), QStringLiteral("Ναυτικός"));
        DBEvents.RaiseClientEvent(added, ChangeAction::Added);
        // The SQL goes past the program's own saving, so the lists learn of the change from the
        // event, raised after the row is written. Μηχανικός stays among the occupations through
        // the nameless client, who has it in lower case.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname='Αλέκος', cl_occup=NULL WHERE cl_id=?"), {vasilis});
        DBEvents.RaiseClientEvent(vasilis, ChangeAction::Changed);
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname='Ιάσονας' WHERE cl_id=?"), {nameless});
        DBEvents.RaiseClientEvent(nameless, ChangeAction::Changed);
        // Two clients are called Γιώργος; MIN picks one of them, so its deletion must not take the
        // name out of the list.
        const qint32 giorgos = dbMain->Scalar(QStringLiteral("SELECT MIN(cl_id) FROM clients WHERE cl_firstname='Γιώργος'")).toInt();
        dbMain->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id=?"), {giorgos});
        DBEvents.RaiseClientEvent(giorgos, ChangeAction::Deleted);
        // The coworker's Zoe goes, but the client's zoe keeps that name in the list.
        dbUser->Execute(QStringLiteral("UPDATE coworkers SET co_fname='Ζωή', co_occup=NULL WHERE co_id=?"), {coworker});
        DBEvents.RaiseCoworkerEvent(coworker, ChangeAction::Changed);
        expectQueried();
        const QStringList first = filled(FillFirstNames);
        QVERIFY(first.contains(QStringLiteral("ΓΙΏΡΓΟΣ")));   // one of the two is left
        QVERIFY(!first.contains(QStringLiteral("ΒΑΣΊΛΕΙΟΣ")));

        // A station that missed notices reads everything again, and so does a reopened database.
        addClient(QStringLiteral("Ορέστης"), QVariant());
        // No event was raised for this client, so the list must still lack the name; this shows
        // that it is the reload event that brings it in.
        QVERIFY(!filled(FillFirstNames).contains(QStringLiteral("ΟΡΈΣΤΗΣ")));
        DBEvents.RaiseReloadAllEvent();
        QVERIFY(filled(FillFirstNames).contains(QStringLiteral("ΟΡΈΣΤΗΣ")));
        addCoworker(QStringLiteral("Πέτρος"), QVariant());
        // No event was raised for Πέτρος either, so the reopening itself has to make the lists be
        // read again.
        folder.openDatabases();
        expectQueried();
    }
};

// QComboBox is a widget and needs a QApplication, so a main without a GUI would not do here.
QTEST_MAIN(tst_DatabaseAccess)
#include "tst_databaseaccess.moc"
