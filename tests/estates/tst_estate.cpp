/*
 * Exercises Estate against the real tables of a PartyWorld that is built anew for each test. A
 * test fills an Estate, calls Save, Load, Delete or SyncUpdate, and then compares the object, the
 * rows, the signals and the entries that world->rec collected. In those entries the first number
 * is 2 for an estate and 1 for a client, then comes the id, then 1 for added, 2 for changed or 3
 * for deleted. Messages received from other stations sit in sync_get of the user database, and
 * deletions to pass on sit in sync_removed.
 */
#include "parties/PartyFixture.h"
#include "adverts/Advert.h"
#include "core/DbEvents.h"
#include "estates/Estate.h"
#include "estates/InstallEstates.h"
#include "parties/Client.h"
#include "platform/desktop/AppServices.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "images/ImageFiles.h"
#include "images/ImageList.h"
#include "support/ScriptedMessages.h"

#include <QDir>
#include <QFile>

#include <QSignalSpy>
#include <QTest>

class tst_Estate : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // The table and column names are pasted into the SQL because placeholders can stand only for
    // values. It works for tables keyed by est_id; type_values uses estate_id and needs its own
    // query.
    static QVariant column(const QString& table, qint32 id, const QString& name)
    {
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE est_id=?").arg(name, table), {id});
    }
    static int count(const QString& sql, const QVariantList& params = {})
    {
        return dbMain->Scalar(sql, params).toInt();
    }
    // Writes the row with plain SQL instead of Client::Save. All role flags start at 0, so a 1
    // found later was put there by saving an estate.
    static qint32 addClient(const QString& name, qint32 userId = 1)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, isseller, isbuyer, islessor, "
                                       "islessee, isfinal) VALUES (?, ?, ?, 0, 0, 0, 0, 0)"),
                        {NewUID(), userId, name});
        return qint32(dbMain->LastInsertId());
    }
    // Returns the flags in the order of the ClientRoleFlags indexes, which is the order the
    // expected lists in clientRoleFlags_data must follow.
    static QList<int> flags(qint32 clientId)
    {
        QList<int> out;
        for (int i = 0; i < ClientRoleFlags::Count; ++i)
            out << dbMain->Scalar(QStringLiteral("SELECT %1 FROM clients WHERE cl_id=?").arg(ClientRoleFlags::Column(i)),
                                  {clientId}).toInt();
        return out;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so ids, logs and
    // tables start afresh. The world must exist before PhotosFolder is set, because the folder
    // lies inside it, which keeps stored pictures among the test's own files.
    void init()
    {
        world.emplace();
        settings().PhotosFolder = world->folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(settings().PhotosFolder);
    }
    void cleanup()
    {
        world.reset();
    }

    // The date and user that the constructor fills in do not count as changes. Saving then writes
    // no row, and NewSaved stays silent, yet Changed and the hub event are still sent, the latter
    // with id 0 and action 0.
    void freshEstateSavedUnchangedWritesNothing()
    {
        Estate e;
        QCOMPARE(e.InDate, Today().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(e.UserID, CurrentUser.ID);
        QVERIFY(!e.IsDirty());
        QSignalSpy hub(&DBEvents, &DbEvents::EstateChanged);
        QSignalSpy changed(&e, &Estate::Changed);
        QSignalSpy added(&e, &Estate::NewSaved);
        e.Save();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM estates")), 0);
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub.at(0).at(0).toInt(), 0);
        QCOMPARE(hub.at(0).at(1).toInt(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(added.count(), 0);
    }

    // The first half checks what one save of a full record writes and announces; the second loads
    // it into another object, so the values compared come from the database and not from memory.
    void saveAndLoadRoundTripEveryField()
    {
        Estate e;
        e.Code = QStringLiteral("Α'12");
        e.typeID = 3;
        e.ScopeID = EstateScope::Rent;
        e.ClientName = QStringLiteral("Παπάς");
        e.SM = 100.5f;
        e.Address = QStringLiteral("Οδός 1");
        e.LocID = 4;
        e.Price = 1200.125;
        e.fPrice = 1100;
        e.Notes = QStringLiteral("σημ\nείωση");
        e.OwLowyerID = 5;
        e.ClLowyerID = 6;
        e.NotaryID = 7;
        e.CoworkID = 8;
        e.IsDone = 2;
        e.InDate = QStringLiteral("01/02/24");
        e.DoneDate = QStringLiteral("03/04/24");
        e.DeadLine = QStringLiteral("05/06/24");
        e.Briefing = QStringLiteral("07/08/24");
        e.Guaranty = 500;
        e.Stamp = 3.6f;
        e.IncType = 1;
        e.Increase = 2.5f;
        e.IncRate = 2;
        e.IncStart = 1;
        e.Contract = QStringLiteral("3 έτη");
        e.Terms = QStringLiteral("  όροι \n\n");
        QSignalSpy hub(&DBEvents, &DbEvents::EstateChanged);
        QSignalSpy added(&e, &Estate::NewSaved);
        e.Save();
        QVERIFY(e.ID > 0);
        QCOMPARE(added.count(), 1);
        // A first save may raise more than one hub event. Only the last one has to carry the new
        // id and Added, so listeners must not count on a single event.
        QVERIFY(hub.count() >= 2);
        QCOMPARE(hub.last().at(0).toInt(), e.ID);
        QCOMPARE(hub.last().at(1).toInt(), int(ChangeAction::Added));
        // Terms are trimmed on their way to the table, while the object that was saved keeps its
        // spaces and line breaks. The trimmed text shows up only after a load, as the check on
        // d.Terms confirms.
        QCOMPARE(column(QStringLiteral("est_terms"), e.ID, QStringLiteral("Terms")).toString(), QStringLiteral("όροι"));
        QCOMPARE(e.Terms, QStringLiteral("  όροι \n\n"));
        QCOMPARE(world->rec.notices().first(), Entry(2, e.ID, 1));
        QVERIFY(world->rec.journal().contains(Entry(2, e.ID, 1)));

        Estate d;
        QSignalSpy clientChanged(&d, &Estate::ClientChanged);
        QVERIFY(d.Load(e.ID));
        QCOMPARE(clientChanged.count(), 1);
        QCOMPARE(d.UID(), e.UID());
        QCOMPARE(d.Code, e.Code);
        QCOMPARE(d.SM, e.SM);
        QCOMPARE(d.Price, e.Price);
        QCOMPARE(d.Notes, e.Notes);
        QCOMPARE(d.Terms, QStringLiteral("όροι"));
        QCOMPARE(d.Stamp, e.Stamp);
        QCOMPARE(d.Increase, e.Increase);
        QCOMPARE(d.Contract, e.Contract);
        QCOMPARE(d.DeadLine, e.DeadLine);
        QCOMPARE(d.Briefing, e.Briefing);
        QCOMPARE(d.DoneDate, e.DoneDate);
        QCOMPARE(d.IsDone, 2);
        QCOMPARE(d.LastUpdate, e.LastUpdate);
        QVERIFY(!d.IsDirty());

        // A clean save of a stored estate still tells the hub, with no action.
        hub.clear();
        QSignalSpy changed(&d, &Estate::Changed);
        d.Save();
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub.at(0).at(1).toInt(), 0);
        QCOMPARE(changed.count(), 1);
    }

    // A failed load returns false but still takes over the id asked for, sends Changed and leaves
    // the record not dirty, even though Code was set by hand before. A caller has to look at the
    // result, since the other fields keep their former values.
    void loadOfMissingRowChangesOnlyTheId()
    {
        Estate e;
        e.Code = QStringLiteral("X");
        QSignalSpy changed(&e, &Estate::Changed);
        QVERIFY(!e.Load(77));
        QCOMPARE(e.ID, 77);
        QCOMPARE(e.Code, QStringLiteral("X"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!e.IsDirty());
    }

    // In the automatic rows the code follows the id that comes after the one in before. With 41
    // the next is 42, padded to 0042; with 12344 it is 12345, which has five digits and is not
    // cut. The mark counts only in capitals, so the lower-case form is stored as typed.
    void codes_data()
    {
        QTest::addColumn<qint32>("before");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("auto short") << 41 << QStringLiteral("<AUTO>") << QVariant(QStringLiteral("0042"));
        QTest::newRow("auto long") << 12344 << QStringLiteral("<AUTO>") << QVariant(QStringLiteral("12345"));
        QTest::newRow("typed") << 0 << QStringLiteral("<auto>") << QVariant(QStringLiteral("<auto>"));
        QTest::newRow("empty") << 0 << QString() << QVariant();
    }
    void codes()
    {
        QFETCH(qint32, before);
        QFETCH(QString, code);
        QFETCH(QVariant, stored);
        if (before > 0) {
            // Inserting a row with a chosen id and deleting it moves the id counter on while
            // leaving the table empty. The expected codes depend on the database not handing out a
            // deleted id again.
            dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id) VALUES (?)"), {before});
            dbMain->Execute(QStringLiteral("DELETE FROM estates"));
        }
        Estate e;
        e.Code = code;
        // Gives the save something to write. In the row with the empty code nothing else would
        // differ from a fresh estate, and an unchanged estate writes no row.
        e.Address = QStringLiteral("a");
        e.Save();
        const QVariant value = column(QStringLiteral("estates"), e.ID, QStringLiteral("est_code"));
        // A NULL and an empty text both turn into an empty string, so the test for NULL has to be
        // made separately. An empty code must be stored as NULL.
        QCOMPARE(value.isNull(), stored.isNull());
        QCOMPARE(value.toString(), stored.toString());
        QCOMPARE(e.Code, stored.toString());
        QVERIFY(!e.IsDirty());
    }

    // A save never makes again an estate another station deleted, under a new id or its old uid.
    void anEstateDeletedElsewhereIsNotMadeAgain()
    {
        Estate e;
        e.Address = QStringLiteral("a");
        e.Save();
        const qint32 first = e.ID;
        dbMain->Execute(QStringLiteral("DELETE FROM estates"));
        e.Address = QStringLiteral("b");
        QSignalSpy added(&e, &Estate::NewSaved);
        // The object still has the id of a row that is gone. The save has to fail instead of
        // inserting, and the id must stay as it was so that the object does not pass for a new
        // estate.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, e.Save());
        QCOMPARE(e.ID, first);
        QCOMPARE(added.count(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates")).toInt(), 0);
    }

    // A typed name of 45 letters is cut to 40, in the object as well as in the column. Once
    // ClientID points to a stored client the typed name is no longer kept, and the column becomes
    // NULL.
    void finalClientName()
    {
        Estate e;
        e.ClientName = QString(45, u'ν');
        e.Save();
        QCOMPARE(e.ClientName, QString(40, u'ν'));
        QCOMPARE(column(QStringLiteral("estates"), e.ID, QStringLiteral("est_clientname")).toString(), QString(40, u'ν'));
        e.ClientID = addClient(QStringLiteral("Κ"));
        e.Save();
        QVERIFY(column(QStringLiteral("estates"), e.ID, QStringLiteral("est_clientname")).isNull());
    }

    // The est_terms row exists for the rental and is deleted when the scope turns to sale. The
    // object keeps its Guaranty of 300 all the while, so going back to rent writes the same amount
    // again without its being entered anew.
    void termsFollowTheDisposition()
    {
        Estate e;
        e.ScopeID = EstateScope::Rent;
        e.Guaranty = 300;
        e.Save();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_terms WHERE est_id=?"), {e.ID}), 1);
        e.ScopeID = EstateScope::Sale;
        e.Save();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_terms")), 0);
        e.ScopeID = EstateScope::Rent;
        e.Save();
        QCOMPARE(column(QStringLiteral("est_terms"), e.ID, QStringLiteral("Guaranty")).toDouble(), 300.0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_terms")), 1);
    }

    // Notes made only of spaces and line breaks count as none: the row is deleted instead of being
    // left with empty text. Unlike Terms, the field in the object is cleaned by the save too.
    void blankNotesDeleteTheirRow()
    {
        Estate e;
        e.Notes = QStringLiteral("κάτι");
        e.Save();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_notes")), 1);
        e.Notes = QStringLiteral("  \n \n ");
        e.Save();
        QCOMPARE(e.Notes, QString());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_notes")), 0);
    }

    // An ordinary save stamps the record from the clock, as two digits each for year, month, day,
    // hour and minute: 6 May 2024 at 07:08 gives 2405060708. In SyncMode the stamp that came with
    // the record is kept, here an older one, and update_mode is 2 instead of 0. Stamping it anew
    // would make a received record look newer than its source.
    void syncModeKeepsTheReceivedStamp()
    {
        SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8)); });
        Estate e;
        e.Address = QStringLiteral("a");
        e.Save();
        QCOMPARE(e.LastUpdate, Q_INT64_C(2405060708));
        QCOMPARE(column(QStringLiteral("estates"), e.ID, QStringLiteral("update_mode")).toInt(), 0);
        Estate r;
        r.SyncMode = true;
        r.LastUpdate = 2301010000;
        r.Address = QStringLiteral("b");
        r.Save();
        SetClock({});
        QCOMPARE(column(QStringLiteral("estates"), r.ID, QStringLiteral("last_update")).toLongLong(), 2301010000);
        QCOMPARE(column(QStringLiteral("estates"), r.ID, QStringLiteral("update_mode")).toInt(), 2);
    }

    // Flags in role order: seller, buyer, lessor, lessee, final.
    void clientRoleFlags_data()
    {
        QTest::addColumn<qint32>("scope");
        QTest::addColumn<QList<int>>("owner");
        QTest::addColumn<QList<int>>("client");
        QTest::newRow("sale") << EstateScope::Sale << QList<int>{1, 0, 0, 0, 0} << QList<int>{0, 1, 0, 0, 1};
        QTest::newRow("rent") << EstateScope::Rent << QList<int>{0, 0, 1, 0, 0} << QList<int>{0, 0, 0, 1, 1};
        // A scope that is neither sale nor rent gives no role to either side, but the client is
        // still marked as final.
        QTest::newRow("other") << 5 << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 1};
    }
    void clientRoleFlags()
    {
        QFETCH(qint32, scope);
        QFETCH(QList<int>, owner);
        QFETCH(QList<int>, client);
        const qint32 ownerId = addClient(QStringLiteral("Ι"));
        const qint32 clientId = addClient(QStringLiteral("Τ"));
        world->rec.clearLogs();
        Estate e;
        e.ScopeID = scope;
        e.OwnerID = ownerId;
        e.ClientID = clientId;
        QSignalSpy flagsChanged(&DBEvents, &DbEvents::ClientFlagsChanged);
        e.Save();
        QCOMPARE(flags(ownerId), owner);
        QCOMPARE(flags(clientId), client);
        // One event goes out for the owner and one for the client, whatever was written. In the
        // row with scope 5 the owner gets no flag and is announced all the same.
        QCOMPARE(flagsChanged.count(), 2);
        // The final-client flag alone is journaled without a notice.
        const bool ownerMarked = owner.contains(1), clientRole = client.count(1) == 2;
        QCOMPARE(world->rec.notices().contains(Entry(1, ownerId, 2)), ownerMarked);
        QCOMPARE(world->rec.notices().contains(Entry(1, clientId, 2)), clientRole);
        QVERIFY(world->rec.journal().contains(Entry(1, clientId, 2)));

        // Flags already set: nothing written about the clients, the event all the same.
        world->rec.clearLogs();
        flagsChanged.clear();
        e.Address = QStringLiteral("νέα");
        e.Save();
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(2, e.ID, 2)});
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(2, e.ID, 2)});
        QCOMPARE(flagsChanged.count(), 2);
    }

    void failedSaveLeavesNoRowAndRestoresTheRecord()
    {
        Estate e;
        e.Code = Estate::AutoCodeMark();
        e.Notes = QStringLiteral("σημείωση");
        // Takes away the table that the notes need, so that the save fails on a real database
        // error. The save has to be undone as a whole: no estate row, id back to 0, the automatic
        // mark back in Code so that a later attempt can number it, still dirty, and no event sent.
        dbMain->Execute(QStringLiteral("DROP TABLE est_notes"));
        QSignalSpy hub(&DBEvents, &DbEvents::EstateChanged);
        QVERIFY_THROWS_EXCEPTION(std::exception, e.Save());
        QCOMPARE(e.ID, 0);
        QCOMPARE(e.Code, Estate::AutoCodeMark());
        QVERIFY(e.IsDirty());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM estates")), 0);
        QCOMPARE(hub.count(), 0);
    }

    // The first row has both reasons to refuse and expects the one about rights, so ownership is
    // checked before publication. A deletion received from another station skips both checks, as
    // the third row shows with the same owner and advert.
    void deleteRefusals_data()
    {
        QTest::addColumn<qint32>("owner");
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("syncMode");
        QTest::addColumn<QString>("refusal");
        const QString rights = QStringLiteral("Δέν έχετε το δικαίωμα να διαγράψετε το ακίνητο με αρ. μητρώου \"Κ1\".\n");
        const QString web = QStringLiteral("Το ακίνητο με αρ. μητρώου \"Κ1\" δεν διαγράφεται γιατί είναι δημοσιευμένο "
                                           "στο web.\nΓια να το διαγράψετε θα πρέπει πρώτα να καταργήσετε την αγγελία του.");
        QTest::newRow("another user's, published") << 2 << true << false << rights;
        QTest::newRow("own, published") << 1 << true << false << web;
        QTest::newRow("received deletion") << 2 << true << true << QString();
        QTest::newRow("own") << 1 << false << false << QString();
    }
    void deleteRefusals()
    {
        QFETCH(qint32, owner);
        QFETCH(bool, published);
        QFETCH(bool, syncMode);
        QFETCH(QString, refusal);
        Estate e;
        e.Code = QStringLiteral("Κ1");
        e.UserID = owner;
        e.Save();
        // Set only after the save, so that the record itself is stored as a local one and SyncMode
        // affects nothing but the deletion.
        e.SyncMode = syncMode;
        if (published)
            e.Adv().LastPost = QStringLiteral("01/01/2024");
        // An id of 0 means the estate the object already holds. LastPost was set after the save
        // and never stored, so the refusal has to come from the advert in memory. An empty result
        // means the estate was deleted.
        QCOMPARE(e.Delete(0), refusal);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM estates")), refusal.isEmpty() ? 0 : 1);
    }

    void deleteRemovesEveryRowAndJournalsFirst()
    {
        // With a workgroup the deletion must also leave a row in sync_removed.
        // deleteWithoutWorkgroupLeavesNoRemovalRow covers the other case.
        settings().HasWorkgroup = true;
        Estate e;
        e.Code = QStringLiteral("Κ2");
        e.ScopeID = EstateScope::Rent;
        e.Notes = QStringLiteral("ν");
        e.Save();
        const qint32 id = e.ID;
        // These rows are planted with SQL so that each dependent table has something to delete. An
        // empty table would pass the counts below without proving anything.
        dbMain->Execute(QStringLiteral("INSERT INTO est_promotions (est_id) VALUES (?)"), {id});
        dbMain->Execute(QStringLiteral("INSERT INTO type_values (estate_id) VALUES (?)"), {id});
        dbMain->Execute(QStringLiteral("INSERT INTO est_history (est_id) VALUES (?)"), {id});
        world->rec.clearLogs();
        Estate d;
        QSignalSpy hub(&DBEvents, &DbEvents::EstateChanged);
        // Called with an id on an object that was never loaded. The uid and code found in
        // sync_removed further down therefore have to be fetched by Delete itself before the row
        // is gone.
        QCOMPARE(d.Delete(id), QString());
        for (const char* table : {"estates", "est_terms", "est_notes", "est_promotions", "est_history"})
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table))), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM type_values")), 0);
        QCOMPARE(world->rec.journal(), QList<Entry>{Entry(2, id, 3)});
        QCOMPARE(world->rec.notices(), QList<Entry>{Entry(2, id, 3)});
        QCOMPARE(hub.count(), 1);
        auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT item_uid, item_id, item_desc, item_type FROM sync_removed"));
        QVERIFY(!rs->isEOF());
        QCOMPARE(rs->Fields(0).toString(), e.UID());
        QCOMPARE(rs->Fields(1).toInt(), id);
        QCOMPARE(rs->Fields(2).toString(), QStringLiteral("Κ2"));
        QCOMPARE(rs->Fields(3).toInt(), 2);

        // Deleted already, here or at another station: nothing more is written.
        world->rec.clearLogs();
        QCOMPARE(d.Delete(id), QString());
        QVERIFY(world->rec.notices().isEmpty());
        QVERIFY(world->rec.journal().isEmpty());
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 1);
    }

    // Follows one picture and one advert text through save, load and delete. The picked file lies
    // in the world's folder, outside PHOTOS/, and the pictures are written only when the estate is
    // saved, since their rows need its id.
    void advertAndPicturesTravelWithTheEstate()
    {
        const QString source = world->folder.file(QStringLiteral("pick.jpg"));
        QVERIFY(ImageFiles::Write(source, 64, 48, "jpeg"));
        Estate e;
        e.Address = QStringLiteral("a");
        e.Adv().SetText(QStringLiteral("GR"), QStringLiteral("Πωλείται"));
        auto image = std::make_unique<Image>();
        image->ImgName = QStringLiteral("pick.jpg");
        image->imgPath = world->folder.file(QString());
        image->IsDirty = true;
        e.Images().Add(std::move(image));
        e.Save();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_advertise WHERE est_id=?"), {e.ID}), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_images WHERE est_id=?"), {e.ID}), 1);

        Estate d;
        QVERIFY(d.Load(e.ID));
        QCOMPARE(d.Adv().Text(QStringLiteral("GR")), QStringLiteral("Πωλείται"));
        QCOMPARE(d.Images().ListCount(), 1);
        // List counts from 1. The path is taken before the deletion, because afterwards the
        // picture can no longer be asked for it, and the file has to disappear from the disk along
        // with the rows.
        const QString file = d.Images().List(1).FilePath();
        QVERIFY(QFile::exists(file));
        QCOMPARE(d.Delete(0), QString());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_advertise")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM est_images")), 0);
    }

    // The counterpart of deleteRemovesEveryRowAndJournalsFirst, where HasWorkgroup is switched on
    // and one removal row is expected.
    void deleteWithoutWorkgroupLeavesNoRemovalRow()
    {
        Estate e;
        e.Address = QStringLiteral("a");
        e.Save();
        QCOMPARE(e.Delete(0), QString());
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 0);
    }

    void clientDeletedWithHisEstates()
    {
        InstallEstates();
        Client c;
        c.LName = QStringLiteral("Ιδιοκτήτης");
        QVERIFY(c.Save());
        Estate e;
        e.OwnerID = c.ID;
        e.ScopeID = EstateScope::Sale;
        e.Save();
        // Saving the estate as a sale set the seller flag in the client's row behind the back of
        // this object. Loading again brings c in line with the table before it is used further.
        QVERIFY(c.Load(c.ID));
        const QString file = PartyHooks::Get().clientEstatesDocument(c.ID);
        QVERIFY(file.startsWith(QStringLiteral("<div align='center' class='textb'>ΑΚΙΝΗΤΑ ΠΕΛΑΤΗ<hr>")));
        QCOMPARE(file.count(QStringLiteral("Αρ. Μητρώου:")), 1);
        // Deleting the client with true has to take his estates along; an empty result means there
        // was no refusal.
        QCOMPARE(c.Delete(true), QString());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM estates")), 0);
    }

    // Puts a message in the queue as an estate, type 2, with action 1. SyncUpdate is given the
    // data directly as well, so the row serves to show the outcome: it is removed once the message
    // is dealt with and stays when handling failed.
    static void queue(const QString& uid, const QString& data)
    {
        dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data) VALUES (?, 2, 1, ?)"),
                        {uid, data});
    }
    static int queued()
    {
        return dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get")).toInt();
    }

    void receivedEstateIsStoredWithWhatItCouldResolve()
    {
        // The numbers in the message are written with a decimal comma. Under the Greek locale
        // 100,5 is read as 100.5 and 1200,50 as 1200.5.
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        const QString uid = NewUID(), typeUid = NewUID(), fieldUid = NewUID();
        // Only this type and this field are known here. The scope, the owner, the notary and the
        // second field get fresh uids that match nothing, which is what makes the result
        // incomplete.
        dbMain->Execute(QStringLiteral("INSERT INTO types (type_uid) VALUES (?)"), {typeUid});
        const qint32 typeId = qint32(dbMain->LastInsertId());
        dbMain->Execute(QStringLiteral("INSERT INTO type_fields (field_uid, type_id) VALUES (?, ?)"), {fieldUid, typeId});
        const qint32 fieldId = qint32(dbMain->LastInsertId());
        const QString data =
            QStringLiteral("<update>2401020304</update><code>Ρ1</code><type>%1</type><scope>%2</scope>"
                           "<owner><uid>%3</uid><name>Γιάννης</name></owner><client><uid></uid><name>Τελικός</name></client>"
                           "<sm>100,5</sm><price>1200,50</price><notary><uid>%4</uid><name>Συμβ</name></notary>"
                           "<indate>01/02/24</indate><terms><guaranty>300</guaranty><text>όροι</text></terms>"
                           "<advertisment><text>&lt;GR&gt;κείμενο</text><template>a &amp; b</template>"
                           "<postaction>4</postaction><lastpost>01/02/2024</lastpost></advertisment>"
                           "<promotion><firstpage>1</firstpage><allpages>0</allpages><postaction>1</postaction></promotion>"
                           "<fields><field><fuid>%5</fuid><fvalue>\"3\"</fvalue></field>"
                           "<field><fuid>%6</fuid><fvalue>x</fvalue></field></fields>")
                .arg(typeUid, NewUID(), NewUID(), NewUID(), fieldUid, NewUID());
        queue(uid, data);
        Estate e;
        const QString result = e.SyncUpdate(uid, ChangeAction::Added, data);
        // One line is expected for each of scope, owner and notary, in this order. The client is
        // not reported, because his uid is blank and his name is simply kept as ClientName. The
        // unknown field is dropped without a word.
        QCOMPARE(result, QStringLiteral("Η καταχώρηση του ακινήτου με αρ. μητρώου \"Ρ1\" είναι ελλιπής.\r\n"
                                        "- Η διάθεση δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς διάθεση.\r\n"
                                        "- Ο ιδιοκτήτης \"Γιάννης\" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς ιδιοκτήτη.\r\n"
                                        "- Ο συμβολαιογράφος \"Συμβ\" δεν βρέθηκε. Το ακίνητο καταχωρήθηκε χωρίς "
                                        "συμβολαιογράφο.\r\n"));
        // An incomplete estate still counts as handled, so its message leaves the queue and the
        // text returned is the only trace of what was left out.
        QCOMPARE(queued(), 0);
        Estate d;
        QVERIFY(d.Load(e.ID));
        QCOMPARE(d.UID(), uid);
        QCOMPARE(d.typeID, typeId);
        QCOMPARE(d.ClientName, QStringLiteral("Τελικός"));
        QCOMPARE(d.SM, 100.5f);
        QCOMPARE(d.Price, 1200.5);
        QCOMPARE(d.LastUpdate, Q_INT64_C(2401020304));
        QCOMPARE(d.UserID, CurrentUser.ID);
        QCOMPARE(d.Adv().Template, QStringLiteral("a & b"));
        QCOMPARE(d.Adv().PostAction, PostState::Published);
        QCOMPARE(column(QStringLiteral("estates"), e.ID, QStringLiteral("update_mode")).toInt(), 2);
        QCOMPARE(column(QStringLiteral("est_promotions"), e.ID, QStringLiteral("prom_postaction")).toInt(), 1);
        QCOMPARE(column(QStringLiteral("est_promotions"), e.ID, QStringLiteral("on_first_page")).toInt(), 1);
        // Two fields were sent and one is stored, the one whose uid is known. Its value keeps the
        // quotation marks it came with.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM type_values WHERE estate_id=?"), {e.ID}), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT field_value FROM type_values WHERE field_id=?"), {fieldId}).toString(),
                 QStringLiteral("\"3\""));
        QLocale::setDefault(QLocale::c());
    }

    void receivedEstateAppliesOnlyWhenNewer()
    {
        const qint32 owner = addClient(QStringLiteral("Ι"));
        Estate local;
        local.Code = QStringLiteral("L");
        local.OwnerID = owner;
        local.ClientName = QStringLiteral("Κάποιος");
        // SyncMode makes the save keep the stamp given here. Otherwise the clock would set it, and
        // the comparison with the two messages below would have no fixed starting point.
        local.SyncMode = true;
        local.LastUpdate = 2401010000;
        local.Save();
        const QString same = QStringLiteral("<update>2401010000</update><code>Χ</code>");
        queue(local.UID(), same);
        // An equal stamp is not newer, so nothing is applied and the code stays L. The message is
        // still taken off the queue, as it has nothing left to give.
        QCOMPARE(Estate().SyncUpdate(local.UID(), ChangeAction::Changed, same), QString());
        QCOMPARE(queued(), 0);
        QCOMPARE(column(QStringLiteral("estates"), local.ID, QStringLiteral("est_code")).toString(), QStringLiteral("L"));

        // Newer: what it carries overwrites, the owner it does not carry stays, the final client goes.
        const QString newer = QStringLiteral("<update>2401010001</update><code>Χ</code>");
        QCOMPARE(Estate().SyncUpdate(local.UID(), ChangeAction::Changed, newer), QString());
        Estate d;
        QVERIFY(d.Load(local.ID));
        QCOMPARE(d.Code, QStringLiteral("Χ"));
        QCOMPARE(d.OwnerID, owner);
        QVERIFY(d.ClientName.isEmpty());
    }

    // A price that is present but blank is an error, unlike a price that is left out. The user
    // sees a message with the uid, nothing is stored and the queue row stays. The result is an
    // empty string just as after a full success, so a caller can't tell the two apart by it.
    void receivedEstateWithABlankPriceIsReportedAndKept()
    {
        ScriptedMessages messages;
        // Scripts the answer to the error message, which would otherwise have to be given by a
        // user.
        messages.expect(MsgResult::Ok);
        const QString uid = NewUID();
        const QString data = QStringLiteral("<update>2401010000</update><code>Β</code><price> </price>");
        queue(uid, data);
        QCOMPARE(Estate().SyncUpdate(uid, ChangeAction::Added, data), QString());
        QCOMPARE(queued(), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM estates")), 0);
        QVERIFY(messages.texts().value(0).startsWith(
            QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων ακινήτου από την παραλαβή.\n"
                           "Κωδικός αντικειμένου: ") + uid));
    }

    void loadOwner()
    {
        const qint32 ownerId = addClient(QStringLiteral("Παπαδόπουλος"));
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname='Γιώργος', cl_phone1='210', cl_mobile='697' "
                                       "WHERE cl_id=?"),
                        {ownerId});
        Estate e;
        QSignalSpy owner(&e, &Estate::OwnerChanged);
        e.LoadOwner(ownerId, false);
        QCOMPARE(e.OwnerName, QStringLiteral("Παπαδόπουλος Γιώργος"));
        QCOMPARE(e.OwnerPhones, QStringLiteral("210, 697"));
        QCOMPARE(owner.count(), 1);
        // Clearing the name shows whether the second call does any work. Since the same owner is
        // already loaded, it must return without reading him again: no second signal, and the name
        // stays empty.
        e.OwnerName.clear();
        e.LoadOwner(ownerId, false);
        QCOMPARE(owner.count(), 1);
        QVERIFY(e.OwnerName.isEmpty());
    }

    void documentRows()
    {
        // The expected text has numbers in Greek form: 100.5 appears as 100,5 and 1200 as
        // 1.200,00.
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        const qint32 ownerId = addClient(QStringLiteral("Α<Β>"));
        Estate e;
        e.Code = QStringLiteral("Κ&1");
        // Only the id is set and LoadOwner is not called, so GetDocument has to find the owner's
        // name by itself. The name and the code contain characters with a meaning in HTML, which
        // must come out escaped.
        e.OwnerID = ownerId;
        e.Address = QStringLiteral("Οδός");
        e.SM = 100.5f;
        e.Price = 1200;
        e.InDate = QStringLiteral("01/02/24");
        e.DeadLine = QStringLiteral("03/04/24");
        const QString expected =
            QStringLiteral("<tr>  <td class='cell'><b>Αρ. Μητρώου:</b> Κ&amp;1</td>  <td class='cell' colspan='2'>"
                           "<b>Είδος:</b> </td>  <td class='cell'><b>Διάθεση:</b> </td></tr>"
                           "<tr>  <td class='cell' colspan='2'><b>Ιδιωκτήτης:</b> Α&lt;Β&gt;</td>  <td class='cell' "
                           "colspan='2'><b>Τηλέφωνα:</b> </td></tr>"
                           "<tr>  <td  class='cell' colspan='2'><b>Διεύθυνση:</b> Οδός</td>  <td  class='cell' "
                           "colspan='2'><b>Τοποθεσία:</b> </td></tr>"
                           "<tr>  <td class='cell'><b>Τ.μ.:</b> 100,5</td>  <td class='cell'><b>Τιμή:</b> 1.200,00</td>"
                           "  <td class='cell'><b>Καταχώρηση:</b> 01/02/24</td>  <td class='cell'><b>Λήξη εντολής: </b>"
                           "03/04/24</td></tr>"
                           "<tr>  <td colspan='4' height='1'><hr size='2' noshade></td></tr>");
        QCOMPARE(e.GetDocument(), expected);

        // Another user's client, for a user who may not see other users' clients.
        const qint32 hidden = addClient(QStringLiteral("Κρυφός"), 2);
        CurrentUser.VIEW_CLIENTS = false;
        e.OwnerID = hidden;
        const QString doc = e.GetDocument();
        QVERIFY(!doc.contains(QStringLiteral("Κρυφός")));
        // The label stays and its cell is left empty, so the table keeps its shape and the hidden
        // name does not appear.
        QVERIFY(doc.contains(QStringLiteral("<b>Ιδιωκτήτης:</b> </td>")));
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_MAIN(tst_Estate)
#include "tst_estate.moc"
