/*
 * Runs Coworker through saving, loading and deleting, then reads the outcome back by plain SQL, by
 * signal counts and from the recorder in PartyWorld. Coworker rows are in dbUser and the estates
 * that refer to them in dbMain, so a save or a delete is checked on both sides. init builds a new
 * world before each test and cleanup drops it, so row counts can be compared with exact numbers.
 */
#include "PartyFixture.h"
#include "core/DbEvents.h"
#include "core/Settings.h"
#include "parties/Coworker.h"
#include "support/ReadLock.h"

#include <QSignalSpy>
#include <QTest>

class tst_Coworker : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // A column name cannot be bound as a parameter, so it is pasted into the text while the id is
    // bound. The raw QVariant is returned so that a caller can tell NULL from empty text.
    QVariant column(qint32 id, const QString& name)
    {
        return dbUser->Scalar(QStringLiteral("SELECT %1 FROM coworkers WHERE co_id=?").arg(name), {id});
    }
    // Ids go in unchecked, so 0 stands for no link and 99 may refer to nobody. The new id has to
    // be read before another insert on dbMain.
    qint32 estate(int coworker, int ownerLawyer, int clientLawyer, int notary)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_coworkerid, est_ownerlowyer, est_clientlowyer, est_notary) "
                                       "VALUES (?, ?, ?, ?)"),
                        {coworker, ownerLawyer, clientLawyer, notary});
        return qint32(dbMain->LastInsertId());
    }

private slots:
    void init()
    {
        world.emplace();
    }
    void cleanup()
    {
        world.reset();
    }

    void saveInsertsOnceWithItsRules()
    {
        Coworker co;
        QSignalSpy saved(&co, &Coworker::NewSaved);
        // Nothing has been set yet, so this Save announces nothing, and the one NewSaved counted
        // later belongs to the second Save.
        co.Save();
        QCOMPARE(saved.count(), 0);
        co.LName = QStringLiteral("Δικηγόρος \"Ο'Κ*\"");
        // One character over the 30 that are kept. Save shortens the member as well as the stored
        // text.
        co.Occup = QString(31, u'ο');
        // Unlike Occup, Notes is cleaned only on its way to the row: "x" is stored while the
        // object keeps its blanks and line break.
        co.Notes = QStringLiteral("  x\n");
        co.Save();
        QVERIFY(co.ID > 0);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(co.Occup, QString(30, u'ο'));
        QCOMPARE(column(co.ID, QStringLiteral("co_occup")).toString(), QString(30, u'ο'));
        QCOMPARE(column(co.ID, QStringLiteral("co_notes")).toString(), QStringLiteral("x"));
        QCOMPARE(co.Notes, QStringLiteral("  x\n"));
        QVERIFY(column(co.ID, QStringLiteral("co_fname")).isNull());
        // The entry holds the type number 4, the row id and the action, 1 for an insert. Comparing
        // whole lists also shows that one save makes one entry.
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(4, co.ID, 1)});
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(4, co.ID, 1)});

        Coworker back;
        QVERIFY(back.Load(co.ID));
        QCOMPARE(back.LName, co.LName);
        // Taken after the load and the column reads, so a statement run by saving an unchanged
        // record would show as a difference.
        const qint64 before = dbUser->StatementCount();
        QSignalSpy changed(&back, &Coworker::Changed);
        back.Save();
        QCOMPARE(dbUser->StatementCount(), before);
        QCOMPARE(changed.count(), 0);
        back.FName = QStringLiteral("Β");
        back.Save();
        QCOMPARE(changed.count(), 1);
    }

    void emptySurnameIsStoredAsEmptyText()
    {
        Coworker co;
        co.Company = QStringLiteral("Εταιρεία");
        co.Save();
        const QVariant lname = column(co.ID, QStringLiteral("co_lname"));
        // A null QVariant also converts to an empty string, so the text comparison alone would
        // pass for NULL.
        QVERIFY(!lname.isNull());
        QCOMPARE(lname.toString(), QString());
    }

    void loadOfMissingRow()
    {
        Coworker co;
        co.LName = QStringLiteral("Κρατημένο");
        QSignalSpy changed(&co, &Coworker::Changed);
        QVERIFY(!co.Load(42));
        // A failed Load still takes the requested id and emits Changed, but leaves the other
        // fields alone. Callers have to look at the return value.
        QCOMPARE(co.ID, 42);
        QCOMPARE(co.LName, QStringLiteral("Κρατημένο"));
        QCOMPARE(changed.count(), 1);
    }

    void deleteUnlinksEveryEstateOnce()
    {
        Coworker co;
        co.LName = QStringLiteral("Νομικός");
        co.Save();
        // This estate names the coworker twice and the next one once: three links on two estates,
        // hence two EstateChanged signals, one per estate.
        const qint32 a = estate(0, co.ID, 0, co.ID);
        const qint32 b = estate(co.ID, 0, 0, 0);
        const qint32 other = estate(99, 99, 99, 99);
        world->rec.clearLogs();
        QSignalSpy deleted(&DBEvents, &DbEvents::CoworkerChanged);
        QSignalSpy estates(&DBEvents, &DbEvents::EstateChanged);
        co.Delete();
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers")).toInt(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_ownerlowyer + est_notary FROM estates WHERE est_id=?"), {a}).toInt(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_coworkerid FROM estates WHERE est_id=?"), {b}).toInt(), 0);
        // The control row keeps its links to 99, and 99 + 99 gives 198.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_coworkerid + est_notary FROM estates WHERE est_id=?"), {other}).toInt(), 198);
        QCOMPARE(estates.count(), 2);
        // One Delete raises CoworkerChanged twice, so a listener has to cope with the repeat.
        QCOMPARE(deleted.count(), 2);
        QVERIFY(world->rec.journal().contains(Entry(4, co.ID, 3)));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 0);
    }

    void aRefusedCommitLeavesBothFilesAndTheRecordAsTheyWere_data()
    {
        QTest::addColumn<QString>("lockedFile");
        QTest::newRow("main file read elsewhere") << QStringLiteral("Orvalis.MDB");
        QTest::newRow("user file read elsewhere") << QStringLiteral("User.MDB");
    }
    void aRefusedCommitLeavesBothFilesAndTheRecordAsTheyWere()
    {
        QFETCH(QString, lockedFile);
        dbMain->SetBusyTimeout(50);
        Coworker co;
        co.LName = QStringLiteral("Συνεργάτης");
        co.Occup = QString(31, u'ο');
        const QString uid = co.UID;
        if (world->folder.serverAddress().isEmpty()) {
            // The lock ends with this block. Held any longer, it would also stand in the way of
            // the retry below.
            ReadLock reader(world->folder.file(lockedFile));
            QVERIFY(reader.held());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, co.Save());
        } else {
            // A server refuses a commit on its own grounds: a check left to the commit fails there,
            // after every statement of the save succeeded, on the schema of the file named.
            const bool main = lockedFile == QStringLiteral("Orvalis.MDB");
            Database& db = main ? *dbMain : *dbUser;
            const QString table = db.Qualified(main ? QStringLiteral("dbupdates") : QStringLiteral("coworkers"));
            db.Execute(QStringLiteral("CREATE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                      "$f$ BEGIN RAISE EXCEPTION 'refused at the commit'; END $f$"));
            // PostgreSQL can defer only constraint triggers. An ordinary trigger would raise at
            // the insert, and the commit would not be reached.
            db.Execute(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_commit AFTER INSERT ON %1 DEFERRABLE INITIALLY "
                                      "DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_commit()").arg(table));
            QVERIFY_THROWS_EXCEPTION(DatabaseError, co.Save());
            db.Execute(QStringLiteral("DROP TRIGGER refuse_commit ON %1").arg(table));
        }
        // A successful save would have set the id and cut Occup to 30 characters, so both must be
        // back as they were. The record must also stay dirty, since Save skips a clean one and the
        // retry would store nothing.
        QCOMPARE(co.ID, 0);
        QCOMPARE(co.UID, uid);
        QCOMPARE(co.Occup, QString(31, u'ο'));
        QCOMPARE(co.LastUpdate, 0);
        QVERIFY(co.IsDirty());
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers")).toInt(), 0);
        QCOMPARE(world->rec.notices(), QList<Entry>{});
        QCOMPARE(world->rec.journal(), QList<Entry>{});
        // The retry stores the partner agent once, under the uid he was given.
        co.Save();
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers WHERE co_uid=?"), {uid}).toInt(), 1);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers")).toInt(), 1);
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(4, co.ID, 1)});
    }

    void aPartnerAgentDeletedElsewhereIsNotMadeAgain()
    {
        Coworker co;
        co.LName = QStringLiteral("Σβησμένος");
        co.Save();
        const qint32 id = co.ID;
        dbUser->Execute(QStringLiteral("DELETE FROM coworkers WHERE co_id=?"), {id});
        // Without a change Save would run no statement and so could not notice that the row is
        // gone.
        co.Notes = QStringLiteral("αλλαγή");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, co.Save());
        QCOMPARE(co.ID, id);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers")).toInt(), 0);
    }

    void deleteWritesTheRemovalOnlyForAWorkgroup_data()
    {
        QTest::addColumn<bool>("workgroup");
        QTest::addColumn<bool>("syncMode");
        QTest::addColumn<int>("rows");
        QTest::newRow("workgroup") << true << false << 1;
        QTest::newRow("received deletion") << true << true << 0;
        QTest::newRow("no workgroup") << false << false << 0;
    }
    void deleteWritesTheRemovalOnlyForAWorkgroup()
    {
        QFETCH(bool, workgroup);
        QFETCH(bool, syncMode);
        QFETCH(int, rows);
        settings().HasWorkgroup = workgroup;
        Coworker co;
        co.LName = QStringLiteral("Μόνο\"Επώνυμο");
        co.Save();
        // Set after Save, so that only the deletion runs as one received from elsewhere.
        co.SyncMode = syncMode;
        co.Delete();
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed WHERE item_uid=? AND item_desc=? AND item_type=4"),
                                {co.UID, QStringLiteral("Μόνο\"Επώνυμο")}).toInt(), rows);
    }
};

QTEST_MAIN(tst_Coworker)
#include "tst_coworker.moc"
