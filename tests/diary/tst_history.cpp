/*
 * Drives History, an entry that ties an estate to a client or to a visitor known only by name,
 * through loading, saving, deleting and applying records received from partners. A fresh
 * HistoryWorld surrounds every test and every data row. Results are checked in the rows of dbMain
 * and dbUser, in the signals of the entry and of the shared DBEvents, and in the notices and
 * journal recorded by the fixture. An Entry there holds the object kind, the id and the action: 15
 * is a history entry and 1 a client, while 1, 2 and 3 stand for added, changed and deleted.
 */
#include "HistoryFixture.h"
#include "core/DbEvents.h"
#include "core/Settings.h"
#include "diary/History.h"
#include "support/ServerCluster.h"
#include "support/ScriptedMessages.h"

#include <QSignalSpy>
#include <QTest>

// Several expectations rest on a clock fixed at 5 March 2024, 17:30:45, from which a new entry
// takes its date, time and stamp.
class tst_History : public QObject
{
    Q_OBJECT

    std::optional<HistoryWorld> world;

    // Builds the tagged text that SyncUpdate reads. An empty clUid makes the entry a visitor's,
    // and name is then all that identifies him. The stamp is filled in first and the other four in
    // a single pass, so a percent sign in a name is not taken for a placeholder.
    static QString record(const QString& estUid, const QString& clUid, const QString& name, qint64 stamp,
                          const QString& code = QStringLiteral("Κ1"))
    {
        return QStringLiteral("<update>%1</update><estuid>%2</estuid><estcode>%3</estcode><cluid>%4</cluid>"
                              "<clname>%5</clname><clphones>210</clphones><date>01/02/24</date><time>10:15:00</time>"
                              "<notes>σημ</notes>")
            .arg(stamp)
            .arg(estUid, code, clUid, name);
    }
    // Table and column names cannot be bound as parameters, so they are put into the statement's
    // text and have to be literals from the tests. The id is bound.
    static QString uidOf(const char* table, const char* column, const char* idColumn, qint32 id)
    {
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                  .arg(QLatin1String(column), QLatin1String(table), QLatin1String(idColumn)),
                              {id})
            .toString();
    }
    // Puts a history entry in the list of objects waiting to be received, which SyncUpdate is
    // expected to clear.
    static void queue(const QString& uid)
    {
        dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type) VALUES (?, 15)"), {uid});
    }
    // Zero after SyncUpdate means the waiting record was consumed, whether it was applied or not.
    static int queued(const QString& uid)
    {
        return dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get WHERE obj_uid=?"), {uid}).toInt();
    }

private slots:
    // Qt Test calls this before each data row too, so rows never see each other's records.
    void init() { world.emplace(); }
    void cleanup() { world.reset(); }

    // Date and time are read independently; a row pairs them only to save rows. A null QDate or
    // QTime is the expected answer for text that cannot be read.
    void readsTheFormsStationsAndPartnersWrite_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QDate>("expectDate");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QTime>("expectTime");
        QTest::newRow("written here") << "05/03/24" << QDate(2024, 3, 5) << "17:30:45" << QTime(17, 30, 45);
        QTest::newRow("short forms") << "5/3/24" << QDate(2024, 3, 5) << "9:05" << QTime(9, 5);
        QTest::newRow("four-digit year, dashes") << "5-3-2024" << QDate(2024, 3, 5) << "9:05:07" << QTime(9, 5, 7);
        QTest::newRow("iso with dots") << "2024.03.05" << QDate(2024, 3, 5) << "5:30:00 μμ" << QTime(17, 30);
        // Two-digit years fall in either century: 99 gives 1999, while 29 further down gives 2029.
        // Ten past twelve with the morning marker is 00:10.
        QTest::newRow("old century") << "05/03/99" << QDate(1999, 3, 5) << "12:10 πμ" << QTime(0, 10);
        // Twelve with the afternoon marker stays 12 and does not become 24.
        QTest::newRow("dotted markers") << "31/12/29" << QDate(2029, 12, 31) << "12:10:00 μ.μ." << QTime(12, 10);
        QTest::newRow("capital marker") << "1.1.2000" << QDate(2000, 1, 1) << "11:00 Π.Μ." << QTime(11, 0);
        // An hour above 12 contradicts the marker, so the time is refused and not read as 13:00.
        QTest::newRow("not a date or time") << "αύριο" << QDate() << "13:00 μμ" << QTime();
        QTest::newRow("empty") << "" << QDate() << "25:00" << QTime();
    }
    void readsTheFormsStationsAndPartnersWrite()
    {
        QFETCH(QString, date);
        QFETCH(QDate, expectDate);
        QFETCH(QString, time);
        QFETCH(QTime, expectTime);
        QCOMPARE(ReadHistoryDate(date), expectDate);
        QCOMPARE(ReadHistoryTime(time), expectTime);
    }

    // Follows a visitor's entry from its defaults to the stored row, then saves it a second time
    // without a change.
    void newEntryIsStoredJournaledAndAnnounced()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 3);
        History h;
        QCOMPARE(h.EventDate, QStringLiteral("05/03/2024"));
        QCOMPARE(h.EventTime, QStringLiteral("17:30:45"));
        // The date and time filled in by the constructor do not count as an edit; loading an
        // estate does.
        QVERIFY(!h.IsDirty());
        // With an empty code the estate is looked up by its id.
        QVERIFY(h.LoadEstate({}, estate));
        QVERIFY(h.IsDirty());
        h.ClientName = QStringLiteral("Επισκέπτης");
        h.Notes = QStringLiteral("\n  x  \n\n");
        QSignalSpy added(&h, &History::NewSaved);
        QSignalSpy changed(&h, &History::Changed);
        QSignalSpy hub(&DBEvents, &DbEvents::HistoryChanged);
        QSignalSpy flags(&DBEvents, &DbEvents::ClientFlagsChanged);
        QVERIFY(h.Save());
        QVERIFY(h.ID > 0);
        QCOMPARE(added.count(), 1);
        // The first save raises NewSaved alone; Changed is kept for an entry that already has an
        // id.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub.at(0).at(0).toInt(), h.ID);
        QCOMPARE(hub.at(0).at(1).toInt(), int(ChangeAction::Added));
        QCOMPARE(flags.count(), 0);   // a visitor has no flags
        QCOMPARE(world->party.rec.notices(), (QList<Entry>{{15, h.ID, 1}}));
        QCOMPARE(world->party.rec.journal(), (QList<Entry>{{15, h.ID, 1}}));
        QCOMPARE(world->column(h.ID, QStringLiteral("hist_notes")).toString(), QStringLiteral("x"));
        // Trimming applies to the stored value only, so the text in the object stays as it was
        // typed.
        QCOMPARE(h.Notes, QStringLiteral("\n  x  \n\n"));
        // Phones left empty are stored as NULL, not as an empty string.
        QVERIFY(world->column(h.ID, QStringLiteral("cl_phones")).isNull());
        QCOMPARE(world->column(h.ID, QStringLiteral("cl_name")).toString(), QStringLiteral("Επισκέπτης"));
        QCOMPARE(world->column(h.ID, QStringLiteral("hist_uid")).toString(), h.UID);
        // The stamp is year, month, day, hour and minute with two digits each: 24 03 05 17 30. The
        // seconds are dropped.
        QCOMPARE(world->column(h.ID, QStringLiteral("last_update")).toLongLong(), 2403051730LL);
        // Mode 0 marks an entry saved here; one received from a partner gets 2.
        QCOMPARE(world->column(h.ID, QStringLiteral("update_mode")).toInt(), 0);

        // Saved again unchanged: nothing is written, and the window still hears of it.
        world->party.rec.clearLogs();
        QVERIFY(h.Save());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(added.count(), 1);
        QVERIFY(world->party.rec.notices().isEmpty());
        QVERIFY(world->party.rec.journal().isEmpty());
        QCOMPARE(world->count(QStringLiteral("SELECT count(*) FROM est_history")), 1);
    }

    // For a known client only the id is stored, and Load takes name and phones from the clients
    // table. A later change of name therefore shows in old entries as well.
    void clientEntryKeepsNoNameAndShowsTheCurrentOne()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 3);
        const qint32 client = world->addClient(QStringLiteral("Παπάς"), QStringLiteral("Γιώργος"), QStringLiteral("210"),
                                               1, QStringLiteral("69"));
        History h;
        h.LoadClient(client);
        QCOMPARE(h.ClientName, QStringLiteral("Παπάς Γιώργος"));
        QCOMPARE(h.ClientPhones, QStringLiteral("210, 69"));
        h.LoadEstate({}, estate);
        h.Save();
        QVERIFY(world->column(h.ID, QStringLiteral("cl_name")).isNull());
        QVERIFY(world->column(h.ID, QStringLiteral("cl_phones")).isNull());
        // Written straight to the table, so the new name can reach the entry only through the next
        // Load.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_lastname='Νέος' WHERE cl_id=?"), {client});
        History again;
        QVERIFY(again.Load(h.ID));
        QCOMPARE(again.ClientName, QStringLiteral("Νέος Γιώργος"));
        // Filling in the client's current name while loading must not make the entry look edited.
        QVERIFY(!again.IsDirty());
        QCOMPARE(again.estCode, QStringLiteral("Κ1"));
        QCOMPARE(again.estAddress, QStringLiteral("Οδός Κ1"));

        // A client deleted meanwhile leaves a visitor without a name.
        dbMain->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id=?"), {client});
        History gone;
        gone.Load(h.ID);
        QCOMPARE(gone.ClientID, 0);
        QVERIFY(gone.ClientName.isEmpty());
        // An id that does not exist makes Load return false.
        QVERIFY(!History().Load(9999));
    }

    // Disposition 1 marks the client as buyer and 2 as lessee. With 3 no flag is set, yet the
    // event is still raised. In the last row only the estate's id is known, so there is no
    // disposition to go by and neither flag nor event follows.
    void savingMarksTheClientByDisposition_data()
    {
        QTest::addColumn<qint32>("scope");
        QTest::addColumn<bool>("visitor");
        QTest::addColumn<bool>("estateLoaded");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("flagEvents");
        QTest::newRow("sale") << 1 << false << true << "isbuyer" << 1;
        QTest::newRow("rent") << 2 << false << true << "islessee" << 1;
        QTest::newRow("other disposition") << 3 << false << true << "" << 1;
        QTest::newRow("visitor") << 1 << true << true << "" << 0;
        QTest::newRow("estate never loaded") << 1 << false << false << "" << 0;
    }
    void savingMarksTheClientByDisposition()
    {
        QFETCH(qint32, scope);
        QFETCH(bool, visitor);
        QFETCH(bool, estateLoaded);
        QFETCH(QString, flag);
        QFETCH(int, flagEvents);
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), scope);
        const qint32 client = world->addClient(QStringLiteral("Παπάς"));
        History h;
        // The client exists in the visitor row too but is not tied to the entry, so both of his
        // flags must stay 0.
        if (visitor)
            h.ClientName = QStringLiteral("Επισκέπτης");
        else
            h.LoadClient(client);
        if (estateLoaded)
            h.LoadEstate({}, estate);
        else
            h.EstateID = estate;
        QSignalSpy flags(&DBEvents, &DbEvents::ClientFlagsChanged);
        h.Save();
        QCOMPARE(flags.count(), flagEvents);
        // Both columns are checked each time, so setting the wrong flag fails as surely as setting
        // none. An empty flag name expects 0 in both.
        for (const QString& column : {QStringLiteral("isbuyer"), QStringLiteral("islessee")})
            QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT %1 FROM clients WHERE cl_id=?").arg(column), {client}).toInt(),
                     column == flag ? 1 : 0);
        const bool marked = !flag.isEmpty();
        // Marking a client is a change to the client himself, so it needs its own notice and
        // journal line beside those of the entry.
        QCOMPARE(world->party.rec.notices().contains(Entry(1, client, 2)), marked);
        QCOMPARE(world->party.rec.journal().contains(Entry(1, client, 2)), marked);

        // A later save finds the flag set: nothing more is written, the event comes again.
        world->party.rec.clearLogs();
        // The changed note makes this a real save, unlike saving again with nothing edited.
        h.Notes = QStringLiteral("ξανά");
        h.Save();
        QCOMPARE(flags.count(), 2 * flagEvents);
        QVERIFY(!world->party.rec.notices().contains(Entry(1, client, 2)));
    }

    // Both estates have the same owner and disposition and differ in code and in the last
    // argument, 1 or 2. Without the right to see clients, the owner is shown for the first only.
    void ownerShownByTheRightToSeeClients()
    {
        const qint32 owner = world->addClient(QStringLiteral("Ιδιοκτήτης"), {}, QStringLiteral("210"), 2);
        const qint32 own = world->addEstate(QStringLiteral("Κ1"), 1, owner, 1);
        const qint32 other = world->addEstate(QStringLiteral("Κ2"), 1, owner, 2);
        CurrentUser.VIEW_CLIENTS = false;
        History h;
        QVERIFY(h.LoadEstate({}, own));
        QVERIFY(h.OwnerVisible);
        QCOMPARE(h.estOwner, QStringLiteral("Ιδιοκτήτης"));
        QCOMPARE(h.estOwnerPhones, QStringLiteral("210"));
        // The same object is used again, so what the previous estate allowed must not carry over.
        QVERIFY(h.LoadEstate({}, other));
        QVERIFY(!h.OwnerVisible);
        // By code the code decides, whatever the id; an unknown code leaves no estate.
        QVERIFY(h.LoadEstate(QStringLiteral("κ1"), other));
        // Lower-case κ1 finds Κ1, so case does not matter, and the id of Κ2 passed along with it
        // is ignored.
        QCOMPARE(h.EstateID, own);
        QSignalSpy shown(&h, &History::EstateChanged);
        // The whole text, quote included, is looked up as a code and matches nothing. The estate
        // loaded before is dropped and EstateChanged stays silent.
        QVERIFY(!h.LoadEstate(QStringLiteral("Κ1\" OR 1=1 --"), 0));
        QCOMPARE(h.EstateID, 0);
        QCOMPARE(shown.count(), 0);
    }

    // The rows column is the number of lines expected in sync_removed, the list of deletions to
    // pass on. The quote in the first code must be stored as it stands. A deletion that itself
    // came from a partner is not passed on again.
    void deleteTellsPartnersOnlyWithAWorkgroup_data()
    {
        QTest::addColumn<bool>("workgroup");
        QTest::addColumn<bool>("syncMode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rows");
        QTest::newRow("workgroup") << true << false << "Κ\"1" << 1;
        QTest::newRow("estate without code") << true << false << "" << 1;
        QTest::newRow("received deletion") << true << true << "Κ1" << 0;
        QTest::newRow("no workgroup") << false << false << "Κ1" << 0;
    }
    void deleteTellsPartnersOnlyWithAWorkgroup()
    {
        QFETCH(bool, workgroup);
        QFETCH(bool, syncMode);
        QFETCH(QString, code);
        QFETCH(int, rows);
        settings().HasWorkgroup = workgroup;
        const qint32 estate = world->addEstate(code);
        // Turns the empty code into NULL, which the deletion must carry over as NULL too.
        if (code.isEmpty())
            dbMain->Execute(QStringLiteral("UPDATE estates SET est_code=NULL WHERE est_id=?"), {estate});
        const qint32 id = world->addEntry(estate, 0, QStringLiteral("01/02/24"), QStringLiteral("10:00:00"),
                                          QStringLiteral("Επισκέπτης"));
        History h;
        QVERIFY(h.Load(id));
        // Set after Load, this makes the object act as if it were applying a partner's deletion.
        h.SyncMode = syncMode;
        QSignalSpy hub(&DBEvents, &DbEvents::HistoryChanged);
        h.Delete(0);
        QCOMPARE(world->count(QStringLiteral("SELECT count(*) FROM est_history")), 0);
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub.at(0).at(1).toInt(), int(ChangeAction::Deleted));
        // The journal line is expected in every row, with or without a workgroup; only
        // sync_removed depends on it.
        QVERIFY(world->party.rec.journal().contains(Entry(15, id, 3)));
        auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT item_uid, item_id, item_desc, item_type, rem_date FROM sync_removed"));
        QCOMPARE(rs->RecordCount(), rows);
        if (rows == 1) {
            QCOMPARE(rs->Fields(0).toString(), h.UID);
            QCOMPARE(rs->Fields(1).toInt(), id);
            QCOMPARE(rs->Fields(2), code.isEmpty() ? QVariant() : QVariant(code));
            QCOMPARE(rs->Fields(3).toInt(), 15);
            QCOMPARE(rs->Fields(4).toLongLong(), 2403051730LL);
        }
    }

    // A record is applied when it is new here or carries a later stamp than the stored row. One
    // with an equal stamp is skipped but still leaves the queue.
    void receivedEntryAppliesWhenNewer()
    {
        ScriptedMessages messages;
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 1);
        const qint32 client = world->addClient(QStringLiteral("Παπάς"), {}, QStringLiteral("210"));
        const QString estUid = uidOf("estates", "est_uid", "est_id", estate);
        const QString clUid = uidOf("clients", "cl_uid", "cl_id", client);
        const QString uid = NewUID();
        queue(uid);
        {
            History h;
            // An empty answer means there is nothing to report to the user.
            QCOMPARE(h.SyncUpdate(uid, ChangeAction::Added, record(estUid, clUid, {}, 2402011000)), QString());
            QVERIFY(h.ID > 0);
        }
        const qint32 id = GetIDByUID(*dbMain, uid, ObjectKind::History);
        QVERIFY(id > 0);
        QCOMPARE(queued(uid), 0);
        // The stamp is the sender's, not the local clock's 2403051730; otherwise later comparisons
        // of age would go wrong.
        QCOMPARE(world->column(id, QStringLiteral("last_update")).toLongLong(), 2402011000LL);
        QCOMPARE(world->column(id, QStringLiteral("update_mode")).toInt(), 2);
        QCOMPARE(world->column(id, QStringLiteral("cl_id")).toInt(), client);
        QCOMPARE(world->column(id, QStringLiteral("hist_date")).toString(), QStringLiteral("01/02/24"));
        // Receiving an entry for an estate on sale marks the client as a buyer, just as saving one
        // here does.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT isbuyer FROM clients WHERE cl_id=?"), {client}).toInt(), 1);

        // The same stamp again: not applied, yet consumed.
        dbMain->Execute(QStringLiteral("UPDATE est_history SET hist_notes='τοπικά' WHERE hist_id=?"), {id});
        queue(uid);
        QCOMPARE(History().SyncUpdate(uid, ChangeAction::Changed, record(estUid, clUid, {}, 2402011000)), QString());
        QCOMPARE(world->column(id, QStringLiteral("hist_notes")).toString(), QStringLiteral("τοπικά"));
        QCOMPARE(queued(uid), 0);
        QCOMPARE(messages.count(), 0);
    }

    // Takes three records that cannot be applied in full. A missing estate refuses the entry, a
    // missing name only adds a warning, and a malformed uid ends in a message box.
    void receivedEntryRefusedOrIncomplete()
    {
        ScriptedMessages messages;
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 1);
        const QString estUid = uidOf("estates", "est_uid", "est_id", estate);

        // No local estate: nothing written, the message names the code.
        const QString lost = NewUID();
        queue(lost);
        QCOMPARE(History().SyncUpdate(lost, ChangeAction::Added, record(NewUID(), {}, QStringLiteral("Χ"), 2402011000, QStringLiteral("Ζ9"))),
                 QStringLiteral("Μία καταχώρηση ιστορικού απέτυχε. Το ακίνητο με αρ. μητρώου \"Ζ9 στο οποίο ανήκει η "
                                "καταχώρηση δεν βρέθηκε."));
        QCOMPARE(world->count(QStringLiteral("SELECT count(*) FROM est_history")), 0);
        // A refused record is consumed as well, so it is not waiting again at the next reception.
        QCOMPARE(queued(lost), 0);

        // A visitor without a name is stored and reported.
        const QString nameless = NewUID();
        QCOMPARE(History().SyncUpdate(nameless, ChangeAction::Added, record(estUid, {}, {}, 2402011000)),
                 QStringLiteral("Σε μία από τις καταχωρήσεις ιστορικού δεν βρέθηκε ο ενδιαφερόμενος πελάτης."));
        const qint32 id = GetIDByUID(*dbMain, nameless, ObjectKind::History);
        QVERIFY(id > 0);
        // With no client to look the phones up from, those in the record are kept in the entry's
        // own row.
        QCOMPARE(world->column(id, QStringLiteral("cl_phones")).toString(), QStringLiteral("210"));

        // A uid that is no uid never reaches the statements.
        const QString bad = QStringLiteral("\" OR 1=1 --");
        queue(bad);
        // The answer has to be lined up before the call that opens the message box.
        messages.expect(MsgResult::Ok);
        QCOMPARE(History().SyncUpdate(bad, ChangeAction::Added, record(estUid, {}, QStringLiteral("Χ"), 2402011000)), QString());
        // The one row is the nameless visitor's from the step before.
        QCOMPARE(world->count(QStringLiteral("SELECT count(*) FROM est_history")), 1);
        QVERIFY(messages.lastText().startsWith(
            QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ιστορικού από την παραλαβή.")));
    }

    // The database refuses the insert, and the exception must leave no trace: no id, no signal, no
    // journal line. The entry stays dirty, so the same object can be saved again.
    void failedSaveLeavesTheEntryAsItWas()
    {
        const qint32 estate = world->addEstate(QStringLiteral("Κ1"), 1);
        History h;
        h.LoadEstate({}, estate);
        h.ClientName = QStringLiteral("Επισκέπτης");
        QSignalSpy added(&h, &History::NewSaved);
        QSignalSpy hub(&DBEvents, &DbEvents::HistoryChanged);
        CreateRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON est_history"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, h.Save());
        QCOMPARE(h.ID, 0);
        QVERIFY(h.IsDirty());
        QCOMPARE(added.count(), 0);
        QCOMPARE(hub.count(), 0);
        QVERIFY(world->party.rec.journal().isEmpty());
        DropRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("est_history"));
        // With the trigger gone the retry succeeds, and it still counts as a new entry because the
        // failed attempt left the id at 0.
        QVERIFY(h.Save());
        QCOMPARE(added.count(), 1);
    }
};

// The moc output is included after this because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_MAIN(tst_History)
#include "tst_history.moc"
