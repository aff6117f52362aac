/*
 * Exercises the stored client record, from defaults through saving, loading and deleting to the
 * printed document and the right to see it. Each test works in its own PartyWorld, made before it
 * and dropped after it, so rows, notices and changed globals do not leak into the next. A typical
 * test sets fields on a Client, calls Save, Load or Delete, then reads the tables by SQL, past the
 * object, so that a value left only in memory cannot pass for a stored one. Signals, dbupdates and
 * lan_sync show who was told of a change. Tests that raise a message box script its answer first.
 */
#include "PartyFixture.h"
#include "core/DbEvents.h"
#include "core/OthersOnTables.h"
#include "core/Settings.h"
#include "parties/Client.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "support/ScriptedMessages.h"

#include <QSignalSpy>
#include <QTest>

class tst_Client : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // Reads one stored value past the Client object. A column name cannot be a bound parameter, so
    // it is pasted into the statement and must be a literal of the test; the id is bound.
    QVariant column(qint32 id, const QString& name)
    {
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM clients WHERE cl_id=?").arg(name), {id});
    }

private slots:
    // QtTest calls this before each test function and again before each data row, so both rows of
    // a data-driven test start with an empty world.
    void init()
    {
        world.emplace();
    }
    // Runs even when a check has ended the test early, which is why the globals are put back from
    // here and not at the end of each test.
    void cleanup()
    {
        world.reset();
    }

    void newClientDefaults()
    {
        // Set before the client is constructed, because the constructor copies the current user
        // into UserID. The fixture's own user is 1, so 7 can only come from this line.
        CurrentUser.ID = 7;
        Client c;
        QCOMPARE(c.ID, 0);
        QCOMPARE(c.UserID, 7);
        QCOMPARE(c.InDate, Today());
        QVERIFY(IsValidUID(c.UID));
        // The UID and InDate filled in by the constructor do not count as changes: an untouched
        // client is clean, and Save returns false instead of storing an empty row.
        QVERIFY(!c.IsDirty());
        QVERIFY(!c.Save());
    }

    void saveAndLoadRoundTripAllFields()
    {
        Client c;
        QSignalSpy added(&c, &Client::NewAdded);
        // The apostrophe, double quotes and asterisk would upset a statement or pattern built by
        // pasting text, so they must come back unchanged.
        c.LName = QStringLiteral("Ο'Μπράιαν \"*\"");
        c.FName = QStringLiteral("Γιώργος");
        c.AFM = QStringLiteral("123456789");
        c.DOY = QStringLiteral("Α' Αθηνών");
        c.ADT = QStringLiteral("ΑΒ123");
        c.Occup = QStringLiteral("Μηχανικός");
        c.SetPhone(0, QStringLiteral("210 1111"));
        c.SetPhone(1, QStringLiteral("210 2222"));
        c.Fax = QStringLiteral("210 3333");
        c.Mobile = QStringLiteral("697 000");
        c.Email = QStringLiteral("a@b.gr");
        c.Address = QStringLiteral("Οδός 1");
        c.City = QStringLiteral("Αθήνα");
        c.Zip = QStringLiteral("11111");
        c.Notes = QStringLiteral("α\nβ");
        c.SetFlags(ClientRoleFlags::Seller, true);
        c.SetFlags(ClientRoleFlags::Lessee, true);
        c.InDate = QDate(1999, 12, 31);
        QVERIFY(c.Save());
        QVERIFY(c.ID > 0);
        QCOMPARE(added.count(), 1);
        // An ordinary save marks the row 0; a save in SyncMode marks it 2, as
        // syncModeKeepsTheReceivedStamp shows.
        QCOMPARE(column(c.ID, QStringLiteral("update_mode")).toInt(), 0);
        QVERIFY(c.LastUpdate > 0);

        // A second object is loaded, so the values compared below can only have come through the
        // database.
        Client d;
        QSignalSpy changed(&d, &Client::Changed);
        QVERIFY(d.Load(c.ID));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(d.UID, c.UID);
        QCOMPARE(d.LName, c.LName);
        QCOMPARE(d.DOY, c.DOY);
        QCOMPARE(d.Phone(1), c.Phone(1));
        QCOMPARE(d.Notes, c.Notes);
        QCOMPARE(d.InDate, c.InDate);
        QCOMPARE(d.LastUpdate, c.LastUpdate);
        QVERIFY(d.Flags(ClientRoleFlags::Seller) && d.Flags(ClientRoleFlags::Lessee) && !d.Flags(ClientRoleFlags::Buyer));
        // Load takes what it read as the new baseline, so a record just loaded has nothing to
        // save.
        QVERIFY(!d.IsDirty());

        // Nothing changed: no statement, no event.
        const qint64 before = dbMain->StatementCount();
        QSignalSpy updated(&d, &Client::Updated);
        QVERIFY(!d.Save());
        QCOMPARE(dbMain->StatementCount(), before);
        QCOMPARE(updated.count(), 0);
    }

    void everyFieldMakesTheRecordDirty_data()
    {
        QTest::addColumn<int>("field");
        // The 22 rows are 13 texts (0-12), 2 phones (13-14), 5 role flags (15-19), InDate (20) and
        // LastUpdate (21). A field added to the record needs a higher count here and a place in
        // the test below.
        for (int i = 0; i < 22; ++i)
            QTest::addRow("field %d", i) << i;
    }
    void everyFieldMakesTheRecordDirty()
    {
        QFETCH(int, field);
        Client c;
        QString* texts[] = {&c.LName, &c.FName, &c.AFM, &c.DOY, &c.ADT, &c.Occup, &c.Fax, &c.Mobile,
                            &c.Email, &c.Address, &c.City, &c.Zip, &c.Notes};
        // Each range is shifted back to start at zero: field 14 becomes phone 1, field 17 becomes
        // flag 2. The first bound must equal the length of texts, or the index runs past the
        // array.
        if (field < 13)
            *texts[field] = QStringLiteral("x");
        else if (field < 15)
            c.SetPhone(field - 13, QStringLiteral("1"));
        else if (field < 20)
            c.SetFlags(field - 15, true);
        else if (field == 20)
            c.InDate = c.InDate.addDays(1);
        else
            c.LastUpdate = 5;
        QVERIFY(c.IsDirty());
    }

    // "AB" with an empty first name and "A" with "B" give the same text when joined. A dirty check
    // that strung the fields together without marking their borders would see no change and lose
    // this edit.
    void textMovedBetweenNeighboursIsSaved()
    {
        Client c;
        c.LName = QStringLiteral("AB");
        QVERIFY(c.Save());
        c.LName = QStringLiteral("A");
        c.FName = QStringLiteral("B");
        QVERIFY(c.IsDirty());
        QVERIFY(c.Save());
        QCOMPARE(column(c.ID, QStringLiteral("cl_firstname")).toString(), QStringLiteral("B"));
    }

    void saveCutsAndNulls()
    {
        Client c;
        c.FName = QString(25, u'φ');
        c.Occup = QString(45, u'ο');
        c.Notes = QStringLiteral("\n\n  σημείωση  \n");
        QVERIFY(c.Save());
        // The cut is written back to the object, so memory and row agree: 25 letters become 20,
        // and 45 become 40.
        QCOMPARE(c.FName, QString(20, u'φ'));
        QCOMPARE(c.Occup, QString(40, u'ο'));
        // Notes are treated differently from the cut fields: only the stored copy is trimmed,
        // while the object keeps its blank lines and spaces.
        QCOMPARE(c.Notes, QStringLiteral("\n\n  σημείωση  \n"));
        QCOMPARE(column(c.ID, QStringLiteral("cl_notes")).toString(), QStringLiteral("σημείωση"));
        QCOMPARE(column(c.ID, QStringLiteral("cl_firstname")).toString(), QString(20, u'φ'));
        // An empty last name is stored as an empty string, whereas an empty cl_afm is stored as
        // NULL. Queries that test either column for emptiness depend on this difference.
        const QVariant lname = column(c.ID, QStringLiteral("cl_lastname"));
        QVERIFY(!lname.isNull());
        QCOMPARE(lname.toString(), QString());
        QVERIFY(column(c.ID, QStringLiteral("cl_afm")).isNull());
        // Clean although the notes in memory still differ from the trimmed ones in the row, so a
        // second save would not be triggered by the trimming.
        QVERIFY(!c.IsDirty());
    }

    void storedLongValuesStayWholeUntilChanged()
    {
        Client c;
        c.LName = QStringLiteral("Άλφα");
        QVERIFY(c.Save());
        // Written by another program: longer than the widths a save keeps.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname=?, cl_occup=? WHERE cl_id=?"),
                        {QString(25, u'φ'), QString(45, u'ο'), c.ID});
        Client d;
        QVERIFY(d.Load(c.ID));
        d.City = QStringLiteral("Πάτρα");
        // Only the city was edited, so the 25 and 45 letter values must survive this save
        // untouched.
        QVERIFY(d.Save());
        QCOMPARE(column(c.ID, QStringLiteral("cl_firstname")).toString(), QString(25, u'φ'));
        QCOMPARE(column(c.ID, QStringLiteral("cl_occup")).toString(), QString(45, u'ο'));
        // Now the first name itself is edited, and the cut applies to it alone: 24 letters are
        // stored as 20, while the occupation nobody touched keeps its 45.
        d.FName = QString(24, u'χ');
        QVERIFY(d.Save());
        QCOMPARE(column(c.ID, QStringLiteral("cl_firstname")).toString(), QString(20, u'χ'));
        QCOMPARE(column(c.ID, QStringLiteral("cl_occup")).toString(), QString(45, u'ο'));
    }

    void aFailingListenerCanNotMakeAStoredSaveLookFailed()
    {
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        Client c;
        c.LName = QStringLiteral("Α");
        // The listener throws from inside Save, after the row is written. Save must still return
        // true and leave the client with an id and clean; the error reaches the user as the one
        // message expected above.
        const auto failing = connect(&DBEvents, &DbEvents::ClientChanged, this,
                                     [] { throw DatabaseError(5, QStringLiteral("a list failed")); });
        QVERIFY(c.Save());
        // The test object lives for the whole run, so without this the throwing listener would
        // stay connected and disturb the saves of later tests.
        disconnect(failing);
        QVERIFY(c.ID > 0);
        QVERIFY(!c.IsDirty());
        QCOMPARE(msgs.count(), 1);
        // Nothing is left to save, so nothing is stored twice.
        QVERIFY(!c.Save());
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients WHERE cl_uid=?"), {c.UID}).toInt(), 1);
    }

    void noticeAndJournalFollowTheWrite()
    {
        Client c;
        c.LName = QStringLiteral("Α");
        QSignalSpy hub(&DBEvents, &DbEvents::ClientChanged);
        QVERIFY(c.Save());
        // Kind 1 is a client, and the actions seen in these tests are 1 for added, 2 for changed
        // and 3 for deleted. The journal row appears because the fixture sets LanSync with
        // LanOnline off.
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(1, c.ID, 1)});
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(1, c.ID, 1)});
        QCOMPARE(hub.count(), 1);
        c.City = QStringLiteral("Πάτρα");
        QVERIFY(c.Save());
        QCOMPARE(world->rec.notices().last(), Entry(1, c.ID, 2));
    }

    void aClientDeletedElsewhereIsNotMadeAgain()
    {
        Client c;
        c.LName = QStringLiteral("Παπάς");
        QVERIFY(c.Save());
        const qint32 first = c.ID;
        // Removes the row behind the object's back; c still holds its old id and fields.
        dbMain->Execute(QStringLiteral("DELETE FROM clients"));
        QSignalSpy changed(&c, &Client::Changed);
        // Loading id 0 succeeds and emits Changed, but leaves the fields as they were, so the
        // client can still be edited afterwards.
        QVERIFY(c.Load(0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.LName, QStringLiteral("Παπάς"));
        c.City = QStringLiteral("Βόλος");
        // An update that finds no row must throw. Inserting the client again would revive a record
        // deleted elsewhere, and returning quietly would lose the city. The id stays as it was.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.Save());
        QCOMPARE(c.ID, first);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 0);
    }

    void aSaveAnothersTriggerSwallowsIsAFailureNamingIt_data()
    {
        QTest::addColumn<bool>("added");
        QTest::newRow("a new client's row") << true;
        QTest::newRow("a stored client's change") << false;
    }
    void aSaveAnothersTriggerSwallowsIsAFailureNamingIt()
    {
        QFETCH(bool, added);
        Client c;
        c.LName = QStringLiteral("Παπάς");
        // This save comes before the trigger exists, so that in the changed case only the later
        // save is swallowed.
        if (!added)
            QVERIFY(c.Save());
        const bool server = dbMain->IsServer();
        // What a bulk load or an audit of the administrator's may leave behind: the row goes nowhere.
        const QString event = added ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
        // On the server, a BEFORE row trigger returning NULL skips the row; in SQLite,
        // RAISE(IGNORE) does the same. Neither raises an error, so the statement looks successful
        // and Save has to notice that no row was written.
        if (server) {
            dbMain->Execute(QStringLiteral("CREATE FUNCTION main.swallow() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'"));
            dbMain->Execute(QStringLiteral("CREATE TRIGGER swallow BEFORE %1 ON main.clients FOR EACH ROW EXECUTE FUNCTION main.swallow()").arg(event));
        } else {
            dbMain->Execute(QStringLiteral("CREATE TRIGGER swallow BEFORE %1 ON clients BEGIN SELECT RAISE(IGNORE); END").arg(event));
        }
        const int before = dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt();
        c.City = QStringLiteral("Βόλος");
        try {
            c.Save();
            QFAIL("a save that stored nothing was told stored");
        } catch (const DatabaseError& e) {
            const QString told = DescribeForUser(e);
            // Both engines must name the table, but the trigger's name is expected only from the
            // server.
            QVERIFY2(told.contains(QStringLiteral("δεν αποθηκεύτηκε")) && told.contains(QStringLiteral("\"clients\"")), qPrintable(told));
            if (server)
                QVERIFY2(told.contains(QStringLiteral("το έναυσμα (trigger) \"swallow\" του πίνακα \"clients\"")), qPrintable(told));
        }
        // A new client that was not stored must keep ID 0, or a later save would take it for an
        // existing row. A stored one keeps the id it had.
        QCOMPARE(c.ID == 0, added);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), before);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients WHERE cl_city = ?"), {QStringLiteral("Βόλος")}).toInt(), 0);

        // The start names it before any save meets it, as the restore's question does.
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        TellOthersActingOnOffice();
        if (server)
            QVERIFY2(msgs.lastText().contains(QStringLiteral("το έναυσμα (trigger) \"swallow\" του πίνακα \"clients\"")), qPrintable(msgs.lastText()));
        else
            QCOMPARE(msgs.count(), 0);
    }

    // A record received from elsewhere keeps the LastUpdate it came with instead of getting a
    // fresh stamp.
    void syncModeKeepsTheReceivedStamp()
    {
        Client c;
        c.SyncMode = true;
        c.LName = QStringLiteral("Α");
        c.LastUpdate = 912311200;
        QVERIFY(c.Save());
        QCOMPARE(column(c.ID, QStringLiteral("last_update")).toLongLong(), 912311200);
        QCOMPARE(column(c.ID, QStringLiteral("update_mode")).toInt(), 2);
    }

    void deleteKeepingEstatesAndRequests()
    {
        // Turned on so that the delete also leaves a row in sync_removed; the next test leaves it
        // off and expects none.
        settings().HasWorkgroup = true;
        Client c;
        c.LName = QStringLiteral("Κ\"ώστας");
        c.FName = QStringLiteral("Νίκος");
        c.SetPhone(0, QStringLiteral("210"));
        c.Mobile = QStringLiteral("697");
        QVERIFY(c.Save());
        for (int i = 0; i < 2; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_ownerid) VALUES (?)"), {c.ID});
        // An estate of another owner, as a control: detaching must reach the two estates of this
        // client and not this one.
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_ownerid) VALUES (999)"));
        dbMain->Execute(QStringLiteral("INSERT INTO requests (client_id) VALUES (?)"), {c.ID});
        for (int i = 0; i < 3; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO est_history (cl_id) VALUES (?)"), {c.ID});
        // Drops the entries written by the save, so what the logs show below comes from the
        // delete.
        world->rec.clearLogs();
        QSignalSpy changed(&c, &Client::Changed);
        // An empty string means success. With false, the client's estates and requests stay and
        // their owner id becomes 0.
        QCOMPARE(c.Delete(false), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE est_ownerid=0")).toInt(), 2);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE est_ownerid=999")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT client_id FROM requests")).toInt(), 0);
        // History rows lose the id but keep the name and phones as text. The unset second phone is
        // skipped, giving "210, 697" with no empty place between the commas.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM est_history WHERE cl_id=0 AND cl_name=? AND cl_phones=?"),
                                {QStringLiteral("Κ\"ώστας Νίκος"), QStringLiteral("210, 697")}).toInt(), 3);
        // Journal of the client before its notice; history entries are journaled only.
        // The journal entry was written while the row could still give its uid.
        QVERIFY(world->rec.journal().contains(Entry(1, c.ID, 3)));
        QCOMPARE(world->rec.notices().last(), Entry(1, c.ID, 3));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT item_desc FROM sync_removed WHERE item_uid=? AND item_type=1"), {c.UID})
                     .toString(), QStringLiteral("Κ\"ώστας Νίκος"));
    }

    void deleteWithoutPhonesOrWorkgroup()
    {
        Client c;
        c.LName = QStringLiteral("Λ");
        QVERIFY(c.Save());
        dbMain->Execute(QStringLiteral("INSERT INTO est_history (cl_id) VALUES (?)"), {c.ID});
        QCOMPARE(c.Delete(false), QString());
        // With no phones at all the column is NULL, not an empty string.
        QVERIFY(dbMain->Scalar(QStringLiteral("SELECT cl_phones FROM est_history")).isNull());
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 0);
    }

    void deleteAllRefusesWithoutTheEstateDeleter()
    {
        Client c;
        c.LName = QStringLiteral("Μ");
        QVERIFY(c.Save());
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_ownerid) VALUES (?)"), {c.ID});
        // With true, the estates are to be deleted through the deleteEstate hook, which this test
        // does not set. Delete must then answer with a reason and change nothing, neither
        // detaching the estate nor removing the client.
        const QString refused = c.Delete(true);
        QVERIFY(!refused.isEmpty());
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_ownerid FROM estates")).toInt(), c.ID);
    }

    void deleteAllKeepsTheClientWhenAnEstateRefuses()
    {
        Client c;
        c.LName = QStringLiteral("Ν");
        QVERIFY(c.Save());
        for (int i = 0; i < 2; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_ownerid) VALUES (?)"), {c.ID});
        dbMain->Execute(QStringLiteral("INSERT INTO requests (client_id) VALUES (?)"), {c.ID});
        const qint32 published = qint32(dbMain->Scalar(QStringLiteral("SELECT min(est_id) FROM estates")).toInt());
        // The hook's contract is that an empty string means deleted and other text is the reason
        // for refusing. The id is captured by value because the hook stays installed until
        // cleanup(), after this function's locals are gone.
        PartyHooks::Get().deleteEstate = [published](qint32 id) {
            if (id == published)
                return QStringLiteral("Το ακίνητο 1 είναι δημοσιευμένο. ");
            dbMain->Execute(QStringLiteral("DELETE FROM estates WHERE est_id=?"), {id});
            return QString();
        };
        PartyHooks::Get().deleteRequest = [](qint32 id) {
            dbMain->Execute(QStringLiteral("DELETE FROM requests WHERE req_id=?"), {id});
            return QString();
        };
        // The refusal comes back word for word and keeps the client, but does not undo or stop the
        // rest: one of two estates remains and the request is gone.
        QCOMPARE(c.Delete(true), QStringLiteral("Το ακίνητο 1 είναι δημοσιευμένο. "));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM requests")).toInt(), 0);
    }

    void documentRowsRolesAndEscaping()
    {
        Client c;
        c.LName = QStringLiteral("<b>Χ</b>");
        c.SetFlags(ClientRoleFlags::Seller, true);
        c.SetFlags(ClientRoleFlags::Lessor, true);
        const QString doc = c.GetDocument();
        QVERIFY(doc.startsWith(QStringLiteral("<table width='100%' border='0' cellspacing='3' cellpadding='0' align='center'>")));
        // The markup is compared literally, spaces included, so a change of layout shows up here.
        // Each role is followed by a line break, even the last.
        QVERIFY(doc.contains(QStringLiteral("    <td class='textb'>ΕΙΔΟΣ ΠΕΛΑΤΗ:</td>    <td class='text'>Πωλητής<br>Εκμισθωτής<br></td>  </tr>")));
        QVERIFY(doc.contains(QStringLiteral("&lt;b&gt;Χ&lt;/b&gt;")));
        QVERIFY(!doc.contains(QStringLiteral("ΣΗΜΕΙΩΣΕΙΣ:")));
        c.Notes = QStringLiteral("α\nβ");
        QVERIFY(c.GetDocument().contains(QStringLiteral("ΣΗΜΕΙΩΣΕΙΣ:</td>    <td class='text'>α<br>β</td>")));
        // The role row is printed with an empty cell when no role is set, unlike the notes row,
        // which is left out when there are no notes.
        Client none;
        QVERIFY(none.GetDocument().contains(QStringLiteral("ΕΙΔΟΣ ΠΕΛΑΤΗ:</td>    <td class='text'></td>")));
    }

    // Without VIEW_CLIENTS, user 2 sees clients of user 2 and those with a null owner, but not
    // those of user 3. The right opens the others as well.
    void rightsOfTheUser()
    {
        CurrentUser.ID = 2;
        CurrentUser.VIEW_CLIENTS = false;
        QVERIFY(CanSeeClientOf(2));
        QVERIFY(CanSeeClientOf(QVariant()));
        QVERIFY(!CanSeeClientOf(3));
        CurrentUser.VIEW_CLIENTS = true;
        QVERIFY(CanSeeClientOf(3));
    }
};

// The test class has Q_OBJECT and is defined in a .cpp, so its generated meta-object code has to
// be included at the end of this same source.
QTEST_MAIN(tst_Client)
#include "tst_client.moc"
