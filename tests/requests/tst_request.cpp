/*
 * Runs Request against test databases: saving, loading, automatic codes, conflicts between
 * stations, deletion, the printed document and requests received from partners. init builds a new
 * RequestWorld before each run and cleanup drops it, so a test can count on known rows and
 * counters. Most tests act through a Request and then check from outside it, by reading rows
 * through dbMain or dbUser, by loading into another Request or by counting signals. Spies and
 * clearLogs come after the set-up and before the action under test, because whatever happened
 * earlier would be counted too.
 */
#include "RequestFixture.h"
#include "adverts/Advert.h"
#include "catalogues/LocationRecords.h"
#include "core/DbEvents.h"
#include "parties/Client.h"
#include "core/RecordSave.h"
#include "core/Settings.h"
#include "estates/InstallEstates.h"
#include "requests/InstallRequests.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"

#include <QSignalSpy>
#include <QTest>

class tst_Request : public QObject
{
    Q_OBJECT

    std::optional<RequestWorld> world;

    // Pads a number with zeros on the left to 32 characters, the length of a uid, so place(12) is
    // thirty zeros followed by 12. The received request below names location 12 this way.
    static QString place(qint32 id) { return QString::number(id).rightJustified(32, u'0'); }
    // Puts one received item in the user database. The type and action are fixed at 3 and 1, even
    // where the test then hands ChangeAction::Changed to SyncUpdate, which gets its action and
    // data as arguments.
    static void queue(const QString& uid, const QString& data)
    {
        dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data) VALUES (?, 3, 1, ?)"),
                        {uid, data});
    }
    // Counts the whole table and not one uid, so a test that relies on it must keep track of
    // everything it has queued itself.
    static int queued() { return dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get")).toInt(); }

private slots:
    // Qt calls this before every data row too, not just once per function. That is why each of the
    // three rows of codes() can expect the same ID, 42.
    void init() { world.emplace(); }
    void cleanup() { world.reset(); }

    void freshRequestSavedUnchangedWritesNothing()
    {
        Request r;
        QCOMPARE(r.InDate, Today().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(r.UserID, CurrentUser.ID);
        QCOMPARE(r.AutoSetCode, 1);
        // The defaults checked above (date, user, automatic code) do not count as changes. If they
        // did, the unforced save below would store an empty request.
        QVERIFY(!r.IsDirty());
        r.Adv().SetText(QStringLiteral("GR"), QStringLiteral("Ζητείται"));
        QSignalSpy hub(&DBEvents, &DbEvents::RequestChanged);
        QSignalSpy changed(&r, &Request::Changed);
        QSignalSpy added(&r, &Request::NewSaved);
        QVERIFY(r.Save(false));
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), 0);
        // The advertisement of a request not stored would be filed under no request.
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM req_advertise")), 0);
        QCOMPARE(hub.count(), 0);
        // True from Save means that nothing failed, not that a row exists. The object still raises
        // Changed once, while NewSaved and the hub's RequestChanged stay silent because nothing
        // was stored.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(added.count(), 0);
    }

    // One object saves and a second one loads, so the comparisons show what went through the
    // database and not what the first object still had in memory. Type slot 0 and location slot 1
    // are left empty, which means loading has to keep positions: types 0, 3, 6 and locations 12,
    // 0, 40, not a closed-up list.
    void saveAndLoadRoundTripEveryField()
    {
        const qint32 client = RequestWorld::addClient(QStringLiteral("Πελάτης"));
        Request r;
        r.Code = QStringLiteral("Ζ'1");
        r.ClientID = client;
        r.ScopeID = 2;
        r.SMFrom = 50.5f;
        r.SMTo = 120;
        r.Price = 1200.125;
        r.Notes = QStringLiteral("  σημ\nείωση \n\n");
        r.InDate = QStringLiteral("01/02/2024");
        r.IsDone = 1;
        r.SetTypeID(1, 3);
        r.SetTypeID(2, 6);
        r.SetLocID(0, 12);
        r.SetLocID(2, 40);
        r.Adv().SetText(QStringLiteral("GR"), QStringLiteral("Ζητείται"));
        QVERIFY(r.IsDirty());
        QSignalSpy hub(&DBEvents, &DbEvents::RequestChanged);
        QSignalSpy added(&r, &Request::NewSaved);
        QVERIFY(r.Save(false));
        QVERIFY(r.ID > 0);
        QVERIFY(!r.IsDirty());
        QCOMPARE(added.count(), 1);
        // The number of hub signals is left open, but the first one must carry the new ID and
        // Added. A listener can therefore find the request from the first signal on.
        QVERIFY(hub.count() >= 1);
        QCOMPARE(hub.first().at(0).toInt(), r.ID);
        QCOMPARE(hub.first().at(1).toInt(), int(ChangeAction::Added));
        // The test never sets LastUpdate: an ordinary save supplies the stamp itself and writes it
        // back into the object. With SyncMode the stamp already in the object is kept instead.
        QCOMPARE(r.LastUpdate, TypeFixture::Stamp);
        // Trimming applies to the stored value alone. The outer blanks and line ends are gone from
        // the column while the inner line break stays, and r.Notes still holds the text as it was
        // given.
        QCOMPARE(RequestWorld::column(r.ID, QStringLiteral("req_notes")).toString(), QStringLiteral("σημ\nείωση"));
        QCOMPARE(r.Notes, QStringLiteral("  σημ\nείωση \n\n"));
        QCOMPARE(RequestWorld::column(r.ID, QStringLiteral("update_mode")).toInt(), 0);
        // The middle value is the request ID and the last one the kind of change: 1 after an
        // insert here, 3 after the deletion further down. The journal is searched with contains,
        // so other entries may stand beside this one.
        QCOMPARE(world->rec.notices().first(), Entry(3, r.ID, 1));
        QVERIFY(world->rec.journal().contains(Entry(3, r.ID, 1)));
        // The test makes no save call on the advertisement. The request's own Save files it, under
        // the ID that the request has just received.
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM req_advertise WHERE req_id=?"), {r.ID}), 1);

        Request d;
        QSignalSpy changed(&d, &Request::Changed);
        QSignalSpy loaded(&d, &Request::Loaded);
        // Loading raises each signal once for the whole record, however many fields it fills.
        QVERIFY(d.Load(r.ID));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(d.UID(), r.UID());
        QCOMPARE(d.Key(), QStringLiteral("ID") + QString::number(r.ID));
        QCOMPARE(d.Code, r.Code);
        QCOMPARE(d.ClientID, client);
        QCOMPARE(d.ScopeID, 2);
        QCOMPARE(d.SMFrom, 50.5f);
        QCOMPARE(d.SMTo, 120.0f);
        QCOMPARE(d.Price, 1200.125);
        QCOMPARE(d.Notes, QStringLiteral("σημ\nείωση"));
        QCOMPARE(d.InDate, r.InDate);
        QCOMPARE(d.IsDone, 1);
        QCOMPARE(d.typeID(0), 0);
        QCOMPARE(d.typeID(1), 3);
        QCOMPARE(d.typeID(2), 6);
        QCOMPARE(d.LocID(0), 12);
        QCOMPARE(d.LocID(1), 0);
        QCOMPARE(d.LocID(2), 40);
        QCOMPARE(d.LastUpdate, r.LastUpdate);
        QCOMPARE(d.AutoSetCode, 0);
        QCOMPARE(d.Adv().Text(QStringLiteral("GR")), QStringLiteral("Ζητείται"));
        QVERIFY(!d.IsDirty());
        // Load brings the client's ID but not the name. The name and phones are filled by
        // LoadClient, tested further down.
        QVERIFY(d.ClientName.isEmpty());

        // A missing row changes nothing and raises nothing.
        Request m;
        m.Code = QStringLiteral("X");
        QSignalSpy none(&m, &Request::Changed);
        // The typed code survives, so Load must not clear the fields before it knows that the row
        // exists.
        QVERIFY(!m.Load(r.ID + 100));
        QCOMPARE(m.Code, QStringLiteral("X"));
        QCOMPARE(none.count(), 0);
    }

    // The stored column is a QVariant so that a row can ask for NULL, which is not the same as an
    // empty string. The row "none" expects NULL in req_code.
    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("autoSet");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("automatic") << QString() << 1 << QVariant(QStringLiteral("0042"));
        QTest::newRow("none") << QString() << 0 << QVariant();
        QTest::newRow("typed") << QStringLiteral("Κ7") << 1 << QVariant(QStringLiteral("Κ7"));
    }
    void codes()
    {
        QFETCH(QString, code);
        QFETCH(int, autoSet);
        QFETCH(QVariant, stored);
        // Inserting ID 41 and deleting it leaves the table empty but moves its counter on. The
        // next request gets 42, whose automatic code is the ID padded to four digits: 0042.
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id) VALUES (41)"));
        dbMain->Execute(QStringLiteral("DELETE FROM requests"));
        Request r;
        r.Code = code;
        r.AutoSetCode = autoSet;
        // The save must be forced. The row "automatic" leaves the request as it was constructed,
        // and an unforced save of such a request stores nothing.
        QVERIFY(r.Save(true));
        QCOMPARE(r.ID, 42);
        const QVariant value = RequestWorld::column(r.ID, QStringLiteral("req_code"));
        // Null is compared separately because a null QVariant also turns into an empty string. The
        // text comparison alone would accept an empty code where NULL is expected.
        QCOMPARE(value.isNull(), stored.isNull());
        QCOMPARE(value.toString(), stored.toString());
        QCOMPARE(r.Code, stored.toString());

        // A stored request without a code gets one at its next forced save.
        Request d;
        QVERIFY(d.Load(r.ID));
        // AutoSetCode is derived while loading: 1 when no code is stored, otherwise 0. In the row
        // "none" the 0 of the first save is thus forgotten, and the second save turns NULL into
        // 0042. A typed code such as Κ7 stays.
        QCOMPARE(d.AutoSetCode, stored.isNull() ? 1 : 0);
        QVERIFY(d.Save(true));
        QCOMPARE(d.Code, stored.isNull() ? QStringLiteral("0042") : stored.toString());
    }

    void syncModeKeepsTheReceivedStamp()
    {
        Request r;
        r.SyncMode = true;
        // This stamp is above 2147483647, the largest signed 32-bit value, so it has to be carried
        // and read back as a 64-bit integer.
        r.LastUpdate = 2301010000;
        QVERIFY(r.Save(true));
        QCOMPARE(RequestWorld::column(r.ID, QStringLiteral("last_update")).toLongLong(), 2301010000);
        // The column tells the two kinds of save apart: 2 after a save in SyncMode, 0 after an
        // ordinary one as in the round trip above.
        QCOMPARE(RequestWorld::column(r.ID, QStringLiteral("update_mode")).toInt(), 2);
    }

    // Two stations load one request; the second to save is asked before it overwrites the first.
    void aSaveDoesNotOverwriteAnotherStationsChanges()
    {
        const qint32 id = RequestWorld::addRequest(QStringLiteral("Κ1"), 0);
        Request here, there;
        QVERIFY(here.Load(id));
        QVERIFY(there.Load(id));
        there.Notes = QStringLiteral("εκεί");
        // Moves the clock before the other station saves, so that its stamp can differ from the
        // one both objects have loaded.
        SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 25)); });
        QVERIFY(there.Save());
        here.Notes = QStringLiteral("εδώ");
        // A conflict leaves Save as an exception, unlike the failures in the next test, which
        // return false. Code that calls Save directly has to handle both ways out.
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, here.Save());
        QCOMPARE(RequestWorld::column(id, QStringLiteral("req_notes")).toString(), QStringLiteral("εκεί"));
        // The refused object must stay dirty. Were it marked as saved, a second unforced attempt
        // would have nothing to write and the user's text would be lost.
        QVERIFY(here.IsDirty());
        ScriptedMessages messages;
        messages.expect(MsgResult::Yes);
        // The helper is given the save as a callable because it may have to run it again after the
        // answer. On Yes the save goes through with this station's text, and the last callable,
        // which reloads, must not run.
        QVERIFY(SaveAskingOnConflict([&here] { return here.Save(); }, here.OverwriteVersion, [] { QFAIL("reloaded"); }));
        QCOMPARE(messages.count(), 1);
        // The permission to overwrite holds for one save. Left set, it would let a later save
        // replace a further change from another station without asking.
        QVERIFY(!here.OverwriteVersion);
        QCOMPARE(RequestWorld::column(id, QStringLiteral("req_notes")).toString(), QStringLiteral("εδώ"));
    }

    // A failed save reports false with the reason, writes nothing and leaves the record as it was.
    void failedSaveReturnsFalseAndRestoresTheRecord()
    {
        const qint32 id = RequestWorld::addRequest(QStringLiteral("Κ1"), 0);
        Request r;
        QVERIFY(r.Load(id));
        const qint64 stamp = r.LastUpdate;
        // Removing the row behind the object's back plays a deletion at another station. The logs
        // are emptied next so that the checks for silence below judge the failed save alone.
        dbMain->Execute(QStringLiteral("DELETE FROM requests"));
        world->rec.clearLogs();
        r.Notes = QStringLiteral("νέο");
        QSignalSpy hub(&DBEvents, &DbEvents::RequestChanged);
        QVERIFY(!r.Save());
        // Deleted at another station: the user reads so, not a database error.
        QCOMPARE(r.LastError, QStringLiteral("Η εγγραφή έχει διαγραφεί από άλλο σταθμό εργασίας και δεν αποθηκεύτηκε."));
        QCOMPARE(r.ID, id);
        QCOMPARE(r.LastUpdate, stamp);
        QVERIFY(r.IsDirty());
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), 0);
        QVERIFY(world->rec.notices().isEmpty());
        QCOMPARE(hub.count(), 0);

        // Second case: a new request that fails on a later step. The advertisement's table is
        // gone, so the request row must not remain either, and the object goes back to ID 0 and an
        // empty code. With an ID left in it, it would pass for a stored request.
        Request n;
        n.Code = QString();
        dbMain->Execute(QStringLiteral("DROP TABLE req_advertise"));
        n.Adv().SetText(QStringLiteral("GR"), QStringLiteral("κείμενο"));
        QVERIFY(!n.Save(true));
        QCOMPARE(n.ID, 0);
        QVERIFY(n.Code.isEmpty());
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), 0);
    }

    // The refusal column holds what Delete returns: an empty string when the deletion went
    // through, otherwise the text for the user. The test derives the expected row counts from it.
    void deleteRefusals_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("syncMode");
        QTest::addColumn<QString>("refusal");
        const QString web = QStringLiteral("Η ζήτηση με αρ. μητρώου \"Ζ1\" δεν διαγράφεται γιατί είναι δημοσιευμένη στο "
                                           "web.\nΓια να διαγράψετε την ζήτηση θα πρέπει πρώτα να καταργήσετε την "
                                           "αγγελία της.");
        QTest::newRow("published") << true << false << web;
        QTest::newRow("received deletion of a published one") << true << true << QString();
        QTest::newRow("not published") << false << false << QString();
    }
    void deleteRefusals()
    {
        QFETCH(bool, published);
        QFETCH(bool, syncMode);
        QFETCH(QString, refusal);
        // With the workgroup off, no deletion is noted in sync_removed, and the count below would
        // be 0 whatever the case.
        settings().HasWorkgroup = true;
        const qint32 id = RequestWorld::addRequest(QStringLiteral("Ζ1"), 0);
        if (published) {
            Request p;
            QVERIFY(p.Load(id));
            // Saves the advertisement directly under the request's ID, with a last posting date
            // and a text. This is all that separates the published cases from the last one.
            p.Adv().SyncMode = true;
            p.Adv().LastPost = QStringLiteral("01/01/2024");
            p.Adv().SetText(QStringLiteral("GR"), QStringLiteral("κείμενο"));
            p.Adv().Save(id);
        }
        // Nothing is loaded into this object. Delete works from the ID and has to find the code
        // quoted in the refusal, and the published advertisement, in the database.
        Request r;
        r.SyncMode = syncMode;
        QCOMPARE(r.Delete(id), refusal);
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), refusal.isEmpty() ? 0 : 1);
        // A deletion is noted for the partners when it took place and did not itself come from
        // one. The three rows give 0, 0 and 1.
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(),
                 refusal.isEmpty() && !syncMode ? 1 : 0);
    }

    void deleteJournalsFirstAndTellsThePartners()
    {
        settings().HasWorkgroup = true;
        const qint32 id = RequestWorld::addRequest(QStringLiteral("Ζ2"), 0);
        Request saved;
        QVERIFY(saved.Load(id));
        saved.Adv().SetText(QStringLiteral("GR"), QStringLiteral("κείμενο"));
        QVERIFY(saved.Save());
        // The save above writes entries of its own. They have to go because the lists below are
        // compared whole and allow exactly one entry each.
        world->rec.clearLogs();
        Request d;
        QSignalSpy hub(&DBEvents, &DbEvents::RequestChanged);
        QCOMPARE(d.Delete(id), QString());
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), 0);
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM req_advertise")), 0);
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(3, id, 3)});
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(3, id, 3)});
        QCOMPARE(hub.count(), 1);
        auto rs = dbUser->OpenRecordset(
            QStringLiteral("SELECT item_uid, item_id, item_desc, item_type, rem_date FROM sync_removed"));
        QVERIFY(!rs->isEOF());
        // The note for the partners must carry uid, ID and code itself, since the request's row
        // can no longer be looked up. The expected uid comes from the object loaded before the
        // deletion.
        QCOMPARE(rs->Fields(0).toString(), saved.UID());
        QCOMPARE(rs->Fields(1).toInt(), id);
        QCOMPARE(rs->Fields(2).toString(), QStringLiteral("Ζ2"));
        QCOMPARE(rs->Fields(3).toInt(), 3);
        QCOMPARE(rs->Fields(4).toLongLong(), TypeFixture::Stamp);

        // Deleted already, here or at another station: nothing more is written.
        world->rec.clearLogs();
        // An ID without a row counts as success, with an empty result, so deleting twice does no
        // harm. The one row in sync_removed is still that of the first deletion.
        QCOMPARE(Request().Delete(id), QString());
        QVERIFY(world->rec.notices().isEmpty());
        QVERIFY(world->rec.journal().isEmpty());
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 1);

        // Without a workgroup the partners hear nothing.
        settings().HasWorkgroup = false;
        QCOMPARE(Request().Delete(RequestWorld::addRequest(QStringLiteral("Ζ3"), 0)), QString());
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 1);
    }

    void registeredForClientsAndLocationMoves()
    {
        InstallRequests();
        // With the estate side there too, the location window offers the move.
        InstallEstates();
        QVERIFY(LocationRecordsRegistered());
        Client c;
        c.LName = QStringLiteral("Ενδιαφερόμενος");
        QVERIFY(c.Save());
        // Locations 13, 12 and 13: the place to be moved fills two slots with another between
        // them, so the move must treat each slot by itself.
        const qint32 mine = RequestWorld::addRequest(QStringLiteral("Ζ1"), c.ID, 0, {}, {13, 12, 13});

        auto record = NewRequestLocationRecord();
        QVERIFY(record);
        QCOMPARE(record->SlotCount(), 3);
        QVERIFY(record->Load(mine));
        // The record is changed through the slot interface that the location side uses, without
        // touching Request. 13, 12, 13 becomes 40, 12, 40, and a separate Request confirms it from
        // the database.
        for (int slot = 0; slot < 3; ++slot)
            if (record->LocID(slot) == 13)
                record->SetLocID(slot, 40);
        QVERIFY(record->Save());
        Request moved;
        QVERIFY(moved.Load(mine));
        QCOMPARE(moved.LocID(0), 40);
        QCOMPARE(moved.LocID(1), 12);
        QCOMPARE(moved.LocID(2), 40);

        QVERIFY(c.Load(c.ID));
        // Deleting the client takes its requests along, and the empty result says that nothing
        // stood in the way.
        QCOMPARE(c.Delete(true), QString());
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), 0);
    }

    void loadClient()
    {
        const qint32 client = RequestWorld::addClient(QStringLiteral("Παπαδόπουλος"));
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname='Γιώργος', cl_phone1='210', cl_mobile='697' "
                                       "WHERE cl_id=?"),
                        {client});
        Request r;
        r.LoadClient(client);
        QCOMPARE(r.ClientID, client);
        QCOMPARE(r.ClientName, QStringLiteral("Παπαδόπουλος Γιώργος"));
        QCOMPARE(r.ClientPhones, QStringLiteral("210, 697"));
        // An unknown client still replaces ClientID, but the name of the client loaded before
        // stays. After such a call the two do not belong together.
        r.LoadClient(client + 50);
        QCOMPARE(r.ClientID, client + 50);
        QCOMPARE(r.ClientName, QStringLiteral("Παπαδόπουλος Γιώργος"));
    }

    // A bound of 0 means not given and drops out of the text; with both at 0 the text is empty.
    // The row "large" fixes the number format: a decimal comma and no thousands separator, 1500,5.
    void areaText_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << 50.0f << 100.0f << QStringLiteral("από 50 έως 100");
        QTest::newRow("lower") << 50.0f << 0.0f << QStringLiteral("από 50");
        QTest::newRow("upper") << 0.0f << 120.0f << QStringLiteral("έως 120");
        QTest::newRow("none") << 0.0f << 0.0f << QString();
        QTest::newRow("large") << 1500.5f << 0.0f << QStringLiteral("από 1500,5");
    }
    void areaText()
    {
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(QString, text);
        QCOMPARE(Request::AreaText(from, to), text);
    }

    // The request is never saved. GetDocument works from the fields in memory and looks up the
    // client, scope, types and location by their IDs, although ClientName has not been loaded.
    void documentRows()
    {
        const qint32 client = RequestWorld::addClient(QStringLiteral("Α<Β>"));
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_phone1='210' WHERE cl_id=?"), {client});
        Request r;
        r.Code = QStringLiteral("Ζ&1");
        r.ClientID = client;
        r.ScopeID = 1;
        r.SMTo = 120;
        r.Price = 1200;
        r.InDate = QStringLiteral("01/02/2024");
        r.IsDone = 1;
        // Type slot 0 stays empty. The text must join the two filled slots with one bullet and put
        // none in front for the gap.
        r.SetTypeID(1, 2);
        r.SetTypeID(2, 6);
        r.SetLocID(0, 40);
        // The row is compared character by character, including the double blank in one of the td
        // tags. The code and the client's name contain &, < and >, which must come out escaped, as
        // in Ζ&amp;1.
        const QString expected = QStringLiteral(
            "<tr>  <td class='cell'><b>Αρ. Μητρώου:</b> Ζ&amp;1</td>  <td class='cell' colspan='2'><b>Είδος:</b> "
            "Διαμέρισμα • Κατάστημα</td>  <td class='cell'><b>Διάθεση:</b> Πώληση</td></tr>"
            "<tr>  <td class='cell'><b>Τ.μ.:</b> έως 120</td>  <td  class='cell' colspan='2'><b>Τοποθεσία:</b> "
            "Κολωνάκι</td>  <td class='cell'><b>Τιμή:</b> 1.200,00</td></tr>"
            "<tr>  <td class='cell' colspan='2'><b>Ενδιαφερόμενος:</b> Α&lt;Β&gt;</td>  <td class='cell' "
            "colspan='2'><b>Τηλέφωνα:</b> 210</td></tr>"
            "<tr>  <td class='cell'><b>Καταχώρηση:</b> 01/02/2024</td>  <td class='cellb' colspan='2'>Ολοκληρώθηκε"
            "</td></tr>"
            "<tr>  <td colspan='4'><hr size='2' noshade></td></tr>");
        QCOMPARE(r.GetDocument(), expected);
    }

    // References resolved by uid; what is missing here is dropped, in place, and reported in order.
    void receivedRequestIsStoredWithWhatItCouldResolve()
    {
        const QString uid = NewUID();
        // Location 2 and the scope can be resolved here; the client, locations 1 and 3 and type 2
        // carry new uids that match nothing. The empty type1 names nothing and so is not reported,
        // which leaves four lines in the result.
        const QString data =
            QStringLiteral("<update>2401020304</update><client><uid>%1</uid><name>Γιάννης</name></client>"
                           "<scope>4EB887EE535940C0B915E297A9A15D91</scope><loc1>%2</loc1><loc2>%3</loc2>"
                           "<loc3>%4</loc3><type1></type1><type2>%5</type2><code></code><fromsm>50,5</fromsm>"
                           "<tosm>100</tosm><price>1200,50</price><notes>σημ</notes><done>1</done>"
                           "<indate>01/02/2024</indate><advertisment><text><GR>κείμενο</GR></text>"
                           "<postaction>4</postaction><lastpost>01/02/2024</lastpost></advertisment>")
                .arg(NewUID(), NewUID(), place(12), NewUID(), NewUID());
        queue(uid, data);
        Request r;
        const QString result = r.SyncUpdate(uid, ChangeAction::Added, data);
        QCOMPARE(result, QStringLiteral("Η ζήτηση με αρ. μητρώου \"%1\" αποθηκεύτηκε με ελλιπή στοιχεία.\r\n"
                                        "- O ενδιαφερόμενος πελάτης \"Γιάννης\" δεν βρέθηκε. Η ζήτηση καταχωρήθηκε "
                                        "χωρίς πελάτη.\r\n"
                                        "- Η τοποθεσία δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς τοποθεσία.\r\n"
                                        "- Η τοποθεσία δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς τοποθεσία.\r\n"
                                        "- Το είδος ακινήτου δεν βρέθηκε. Η ζήτηση καταχωρήθηκε χωρίς είδος.\r\n")
                             .arg(Request::AutoCode(r.ID)));
        // A request stored with gaps counts as dealt with and leaves the queue. The gaps are told
        // through the returned text alone.
        QCOMPARE(queued(), 0);
        Request d;
        QVERIFY(d.Load(r.ID));
        QCOMPARE(d.UID(), uid);
        QCOMPARE(d.Code, Request::AutoCode(r.ID));
        QCOMPARE(d.ClientID, 0);
        QCOMPARE(d.ScopeID, 2);
        // Unresolved places become 0 where they stand. Location 12 stays in slot 1 and does not
        // move up.
        QCOMPARE(d.LocID(0), 0);
        QCOMPARE(d.LocID(1), 12);
        QCOMPARE(d.LocID(2), 0);
        QCOMPARE(d.typeID(0), 0);
        QCOMPARE(d.typeID(1), 0);
        // Received numbers use a decimal comma: 50,5 is read as 50.5 and 1200,50 as 1200.5.
        QCOMPARE(d.SMFrom, 50.5f);
        QCOMPARE(d.Price, 1200.5);
        QCOMPARE(d.IsDone, 1);
        QCOMPARE(d.LastUpdate, Q_INT64_C(2401020304));
        QCOMPARE(d.UserID, CurrentUser.ID);
        QCOMPARE(RequestWorld::column(r.ID, QStringLiteral("update_mode")).toInt(), 2);
        QCOMPARE(d.Adv().PostAction, PostState::Published);
        QCOMPARE(d.Adv().LastPost, QStringLiteral("01/02/2024"));
        QCOMPARE(d.Adv().Text(QStringLiteral("GR")), QStringLiteral("κείμενο"));
        QVERIFY(world->rec.journal().contains(Entry(3, r.ID, 1)));
    }

    void receivedRequestAppliesOnlyWhenNewer()
    {
        const qint32 client = RequestWorld::addClient(QStringLiteral("Κ"));
        Request local;
        local.Code = QStringLiteral("L");
        local.ClientID = client;
        // SyncMode fixes the local stamp at exactly 2401010000; an ordinary save would replace it
        // and the comparisons below would mean nothing.
        local.SyncMode = true;
        local.LastUpdate = 2401010000;
        QVERIFY(local.Save(true));
        const QString same = QStringLiteral("<update>2401010000</update><code>Χ</code>");
        queue(local.UID(), same);
        // An equal stamp is not newer. The item leaves the queue as done, but its code is not
        // taken over and L stays.
        QCOMPARE(Request().SyncUpdate(local.UID(), ChangeAction::Changed, same), QString());
        QCOMPARE(queued(), 0);
        QCOMPARE(RequestWorld::column(local.ID, QStringLiteral("req_code")).toString(), QStringLiteral("L"));

        // Newer: what it carries overwrites, a missing client element clears the client without a word.
        const QString newer = QStringLiteral("<update>2401010001</update><code>Χ</code>");
        QCOMPARE(Request().SyncUpdate(local.UID(), ChangeAction::Changed, newer), QString());
        Request d;
        QVERIFY(d.Load(local.ID));
        QCOMPARE(d.Code, QStringLiteral("Χ"));
        QCOMPARE(d.ClientID, 0);
        QCOMPARE(d.UserID, local.UserID);
    }

    // Price shows where the limit lies: an element with just a blank in it fails, while a missing
    // one is accepted, as in the test above. The second row has readable data and fails at the
    // insert.
    void receivedRequestThatCannotBeStoredStaysQueued_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("breakSave");
        QTest::newRow("blank price") << QStringLiteral("<update>2401010000</update><price> </price>") << false;
        QTest::newRow("refused save") << QStringLiteral("<update>2401010000</update><code>Β</code>") << true;
    }
    void receivedRequestThatCannotBeStoredStaysQueued()
    {
        QFETCH(QString, data);
        QFETCH(bool, breakSave);
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        if (breakSave)
            CreateRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON requests"));
        const QString uid = NewUID();
        queue(uid, data);
        // The empty result is the same as after a complete success. What tells a failure is the
        // message box and the item still in the queue, where it can be tried again.
        QCOMPARE(Request().SyncUpdate(uid, ChangeAction::Added, data), QString());
        QCOMPARE(queued(), 1);
        QCOMPARE(RequestWorld::count(QStringLiteral("SELECT count(*) FROM requests")), 0);
        QCOMPARE(messages.texts().size(), 1);
        // Only the start and end of the message are fixed; the error text between them may vary
        // with the cause.
        QVERIFY(messages.texts().value(0).startsWith(
            QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ζήτησης από την παραλαβή.\n"
                           "Κωδικός αντικειμένου: ") + uid));
        QVERIFY(messages.texts().value(0).endsWith(QStringLiteral("Πηγή σφάλματος: Request::SyncUpdate")));
    }
};

QTEST_MAIN(tst_Request)
#include "tst_request.moc"
